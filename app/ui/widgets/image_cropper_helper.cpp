/*
 * Takes a picture from choice to upload-ready bytes: a bottom sheet asks for the source, the
 * toolkit's file chooser gives a path, and a crop dialog turns the file into PNG bytes that are
 * re-encoded as a smaller JPEG. showSourcePicker, pickImage and cropAndProcessImage are separate
 * steps that don't call each other; each is a coroutine and reports "nothing chosen" as an empty
 * optional. The JPEG work runs on a worker thread, and if it fails the cropped PNG is handed back
 * instead. The steps share one piece of state, the folder of the last pick, which lasts as long as
 * the process.
 */
#include "ui/widgets/image_cropper_helper.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImage>
#include <QImageWriter>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStandardPaths>
#include <QVBoxLayout>
#include <QVariantList>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include "quorvane/channel.h"
#include "ui/app_toast.h"
#include "ui/app_icons.h"
#include "ui/responsive_modal.h"
#include "ui/theme_tokens.h"
#include "ui/toolkit_thai.h"
#include "ui/ui_log.h"
#include "ui/colour_scale.h"
#include "ui/widgets/app_crop_dialog.h"

namespace qv::ui {

namespace {

// The numbers a tile closes the sheet with; showSourcePicker turns them back into an ImageSource.
// They only need to differ, since a sheet closed without a choice yields no number at all.
constexpr int kCamera = 0;
constexpr int kGallery = 1;

// One of the two tiles of the source sheet.
QPushButton* sourceTile(Glyph icon, const QString& title, const QString& line, bool enabled) {
  auto* b = new QPushButton;
  b->setEnabled(enabled);
  b->setCursor(enabled ? Qt::PointingHandCursor : Qt::ForbiddenCursor);
  // A push button sizes itself from its own text and icon, both empty here, and not from a layout
  // placed on it; without this height the labels would be squeezed.
  b->setMinimumHeight(118);
  // The disabled rule stands last: with equal weight the later rule wins, so a disabled tile keeps
  // its dashed look under the pointer.
  b->setStyleSheet(QStringLiteral("QPushButton{background:%1; border:1px solid %2; border-radius:16px;}"
                                  "QPushButton:hover{background:%3;}"
                                  "QPushButton:disabled{background:%1; border:1px dashed %4;}")
                       .arg(ui::css(ui::scale::kSlate50), ui::css(ui::scale::kSlate200), ui::css(ui::colors::kSlate100),
                            ui::css(ui::scale::kSlate300)));
  auto* v = new QVBoxLayout(b);
  v->setContentsMargins(10, 14, 10, 12);
  v->setSpacing(4);
  auto* mark = new QLabel;
  mark->setAlignment(Qt::AlignCenter);
  mark->setPixmap(glyphIcon(icon, enabled ? color(colors::kSlate900) : color(colors::kSlate500)).pixmap(30, 30));
  auto* t = new QLabel(title);
  t->setAlignment(Qt::AlignCenter);
  t->setFont(appFont(14, QFont::Bold));
  t->setStyleSheet(enabled ? QStringLiteral("color:%1;").arg(ui::css(ui::colors::kSlate900))
                           : QStringLiteral("color:%1;").arg(ui::css(ui::scale::kSlate400)));
  auto* s = new QLabel(line);
  s->setAlignment(Qt::AlignCenter);
  s->setWordWrap(true);
  s->setFont(appFont(12));
  s->setStyleSheet(QStringLiteral("color:%1;").arg(ui::css(ui::colors::kSlate500)));
  for (QLabel* l : {mark, t, s}) {
    // Mouse events pass through the labels to the button beneath, so the whole tile presses and
    // hovers as one.
    l->setAttribute(Qt::WA_TransparentForMouseEvents);
    v->addWidget(l);
  }
  return b;
}

// Builds the sheet shown by showSourcePicker. The card is at most 440 wide, so in a wider host it
// sits centred in the bare outer widget; the modal's transparent background keeps the sides clear.
QWidget* sourceSheet(const QString& title, const QString& subtitle) {
  auto* outer = new QWidget;
  auto* h = new QHBoxLayout(outer);
  h->setContentsMargins(0, 0, 0, 0);
  auto* card = new QWidget;
  card->setObjectName(QStringLiteral("image_source_sheet"));
  card->setAttribute(Qt::WA_StyledBackground);
  // Keyed by the object name, so the ground and the rounded top corners don't reach the labels and
  // tiles inside.
  card->setStyleSheet(
      QStringLiteral("#image_source_sheet{background:white; border-top-left-radius:24px;"
                     "border-top-right-radius:24px;}"));
  card->setMaximumWidth(440);
  h->addWidget(card);
  auto* v = new QVBoxLayout(card);
  v->setContentsMargins(20, 10, 20, 24);
  v->setSpacing(8);
  auto* handle = new QWidget;
  handle->setFixedSize(40, 4);
  handle->setStyleSheet(QStringLiteral("background:%1; border-radius:2px;").arg(ui::css(ui::scale::kSlate300)));
  v->addWidget(handle, 0, Qt::AlignHCenter);
  auto* t = new QLabel(title);
  t->setAlignment(Qt::AlignCenter);
  t->setFont(appFont(17, QFont::Bold, QStringLiteral("Kanit")));
  auto* s = new QLabel(subtitle);
  s->setAlignment(Qt::AlignCenter);
  s->setWordWrap(true);
  s->setFont(appFont(12));
  s->setStyleSheet(QStringLiteral("color:%1;").arg(ui::css(ui::colors::kSlate500)));
  v->addWidget(t);
  v->addWidget(s);
  auto* tiles = new QHBoxLayout;
  tiles->setSpacing(12);
  const bool camera = ImageCropperHelper::cameraAvailable();
  auto* cameraTile = sourceTile(Glyph::Camera, QStringLiteral("ถ่ายภาพ (กล้อง)"),
                                camera ? QStringLiteral("เปิดกล้องถ่ายใหม่") : QStringLiteral("เครื่องนี้ไม่มีกล้อง"), camera);
  cameraTile->setObjectName(QStringLiteral("image_source_camera"));
  auto* galleryTile =
      sourceTile(Glyph::PhotoLibrary, QStringLiteral("คลังรูปภาพ"), QStringLiteral("เลือกรูปในเครื่อง"), true);
  galleryTile->setObjectName(QStringLiteral("image_source_gallery"));
  QObject::connect(cameraTile, &QPushButton::clicked, card, [card] { ResponsiveModal::finish(card, kCamera); });
  QObject::connect(galleryTile, &QPushButton::clicked, card, [card] { ResponsiveModal::finish(card, kGallery); });
  tiles->addWidget(cameraTile, 1);
  tiles->addWidget(galleryTile, 1);
  v->addSpacing(6);
  v->addLayout(tiles);
  return outer;
}

}  // namespace

// While this is false the sheet greys out its camera tile and pickImage answers Camera with
// nothing. With true, pickImage would open the file chooser for Camera too, since it looks at the
// source nowhere else.
bool ImageCropperHelper::cameraAvailable() { return false; }

namespace {
// Where the last picture of this run was picked.
QString& lastPictureFolder() {
  // Handed out by reference so that callers read, set and clear the same string. No lock guards
  // it, so keep its callers on one thread.
  static QString folder;
  return folder;
}
}  // namespace

void ImageCropperHelper::forgetPictureFolder() { lastPictureFolder().clear(); }

// Tries the last folder, then the system's pictures folder, then home. The first two are checked
// on disk at each call, because a remembered folder may have been removed or unmounted since.
QString ImageCropperHelper::pictureStartFolder() {
  const QString last = lastPictureFolder();
  if (!last.isEmpty() && QDir(last).exists()) return last;
  const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
  if (!pictures.isEmpty() && QDir(pictures).exists()) return pictures;
  return QDir::homePath();
}

QCoro::Task<std::optional<ImageSource>> ImageCropperHelper::showSourcePicker(QWidget* context, QString title,
                                                                             QString subtitle) {
  ResponsiveModalOptions options;
  options.asDialog = false;
  options.mobileBackgroundColor = Qt::transparent;
  // The builder holds its own copies of both texts, so it doesn't depend on how long the caller's
  // strings live.
  auto shown = showResponsiveModalAs<int>(
      context, [title, subtitle] { return sourceSheet(title, subtitle); }, 100000, options);
  const std::optional<int> choice = co_await std::move(shown);
  if (!choice) co_return std::nullopt;
  if (*choice == kCamera) co_return ImageSource::Camera;
  if (*choice == kGallery) co_return ImageSource::Gallery;
  co_return std::nullopt;
}

// An unavailable camera, a failed call and a cancelled chooser all give an empty result; only the
// failed call is logged, so callers can't tell them apart.
QCoro::Task<std::optional<QString>> ImageCropperHelper::pickImage(QWidget* context, ImageSource source) {
  Q_UNUSED(context);
  if (source == ImageSource::Camera && !cameraAvailable()) co_return std::nullopt;
  const QVariantMap pictures{
      {QStringLiteral("label"), QStringLiteral("รูปภาพ")},
      {QStringLiteral("extensions"),
       QVariantList{QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"), QStringLiteral("webp"),
                    QStringLiteral("heic"), QStringLiteral("heif"), QStringLiteral("gif"), QStringLiteral("bmp")}}};
  const QVariantMap args{{QStringLiteral("acceptedTypes"), QVariantList{pictures}},
                         {QStringLiteral("initialDirectory"), pictureStartFolder()}};
  installToolkitThai();
  auto call = quorvane::Messenger::instance().invokeMethod(QStringLiteral("quorvane/file_selector"),
                                                           QStringLiteral("openFile"), args);
  const quorvane::MethodReply reply = co_await std::move(call);
  if (!reply.ok()) {
    qCWarning(lcUi).noquote() << "image picker failed:" << quorvane::describe(reply);
    co_return std::nullopt;
  }
  const QString path = reply.value.toString();
  if (path.isEmpty()) co_return std::nullopt;
  // Reached only with a real path, so a cancelled or failed pick leaves the remembered folder as
  // it was.
  lastPictureFolder() = QFileInfo(path).absolutePath();
  co_return path;
}

QString ImageCropperHelper::tooLargeText() {
  // Whole-number division: a cap of 5242880 bytes would read as 5, and a part of a megabyte would
  // be dropped.
  return QStringLiteral("ไฟล์รูปใหญ่เกินไป (เกิน %1 MB) กรุณาเลือกไฟล์ที่เล็กกว่านี้").arg(kMaxPickedFileBytes / (1024 * 1024));
}

PickedFile ImageCropperHelper::readPickedFile(QWidget* context, const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {PickedFile::Status::Unreadable, {}};
  QByteArray bytes;
  // A file over the cap is never loaded. Asking for one byte more than the cap exposes a file that
  // grew after the size test or reports too small a size: the extra byte makes the next test
  // refuse it.
  if (file.size() <= kMaxPickedFileBytes) bytes = file.read(kMaxPickedFileBytes + 1);
  if (file.size() > kMaxPickedFileBytes || bytes.size() > kMaxPickedFileBytes) {
    qCWarning(lcUi).noquote() << "picked picture refused: larger than" << kMaxPickedFileBytes << "bytes:" << path;
    AppToast::error(context, tooLargeText());
    return {PickedFile::Status::TooLarge, {}};
  }
  // A read that fails midway still returns the bytes it got, so the error must be checked before
  // they count as a picture. Unlike TooLarge, this shows no toast; the caller has to react.
  if (file.error() != QFileDevice::NoError) return {PickedFile::Status::Unreadable, {}};
  return {PickedFile::Status::Read, bytes};
}

// Uses the same 1.8 limit as compressInIsolate: 2.0 is a banner, 1.0 a square. Change both
// together, or the text and the output size will disagree.
QString ImageCropperHelper::defaultSubtitle(double aspectRatio) {
  return aspectRatio >= 1.8 ? QStringLiteral("จัดตำแหน่งภาพแบนเนอร์ (2:1)")
                            : QStringLiteral("จัดตำแหน่งภาพให้อยู่ในกรอบ (1:1)");
}

// Cuts the folder first, so a dot in a folder name does no harm, then replaces only the last
// extension: "/a.b/cat.v2.heic" with "jpg" gives "cat.v2.jpg". A name without a dot just gains the
// extension.
QString ImageCropperHelper::processedFileName(const QString& pickedFile, const QString& ext) {
  QString name = pickedFile.section(QLatin1Char('/'), -1);
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  if (dot >= 0) name.truncate(dot);
  return name + QLatin1Char('.') + ext;
}

// Bytes, file name and MIME type are chosen together, so they agree whichever format wins.
ProcessedImage ImageCropperHelper::resultFor(const QString& pickedFile, const QByteArray& png,
                                             const std::optional<QByteArray>& jpeg) {
  if (jpeg && !jpeg->isEmpty())
    return {*jpeg, processedFileName(pickedFile, QStringLiteral("jpg")), QStringLiteral("image/jpeg")};
  return {png, processedFileName(pickedFile, QStringLiteral("png")), QStringLiteral("image/png")};
}

// Runs on a pool thread, so it must touch no widgets; it works on its argument and local images
// alone. An empty result tells cropAndProcessImage to keep the PNG.
std::optional<QByteArray> ImageCropperHelper::compressInIsolate(const CompressArgs& args) {
  QImage image = QImage::fromData(args.bytes);
  if (image.isNull()) {
    qCWarning(lcUi).noquote() << "Isolate compress error: the picture cannot be decoded";
    return std::nullopt;
  }
  const bool banner = args.aspectRatio >= 1.8;
  const int limit = banner ? 1400 : 900;
  if (image.width() > limit || image.height() > limit) {
    // A banner becomes 1400 wide with its height in proportion: 2800x1400 gives 1400x700, the
    // product taken in 64 bits so it can't overflow. Anything else becomes exactly 900x900, which
    // keeps its shape only if the crop is square. A picture with both sides within the limit skips
    // this.
    const QSize target = banner ? QSize(1400, int(qint64(image.height()) * 1400 / image.width())) : QSize(900, 900);
    image = image.scaled(target, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    if (image.isNull()) {
      qCWarning(lcUi).noquote() << "Isolate compress error: the picture cannot be resized";
      return std::nullopt;
    }
  }
  // JPEG has no transparency: what is transparent becomes white.
  if (image.hasAlphaChannel()) {
    QImage flat(image.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    // The temporary painter ends with this statement, so the drawing is finished before flat is
    // assigned to image.
    QPainter(&flat).drawImage(0, 0, image);
    image = flat;
  }
  QByteArray out;
  QBuffer buf(&out);
  buf.open(QIODevice::WriteOnly);
  // The format is named because a memory buffer has no file extension to take it from.
  QImageWriter writer(&buf, "jpeg");
  writer.setQuality(85);
  writer.setProgressiveScanWrite(false);
  writer.setOptimizedWrite(false);
  if (!writer.write(image) || out.isEmpty()) {
    qCWarning(lcUi).noquote() << "Isolate compress error: " + writer.errorString();
    return std::nullopt;
  }
  return out;
}

// Gives nothing when the file is too large (the toast is already shown), the context is gone or
// the crop is cancelled; an unreadable file throws ImageReadError to whoever awaits the task. The
// by-value parameters live in the coroutine, so pickedFile is still valid after the waits.
QCoro::Task<std::optional<ProcessedImage>> ImageCropperHelper::cropAndProcessImage(QWidget* context, QString pickedFile,
                                                                                   QString title, double aspectRatio,
                                                                                   std::optional<QString> subtitle) {
  // Turns null if the widget is deleted, so the dialog is never opened on a dead context. Nothing
  // after the dialog uses the context.
  QPointer<QWidget> ctx(context);
  const PickedFile file = readPickedFile(context, pickedFile);
  if (file.status == PickedFile::Status::TooLarge) co_return std::nullopt;
  if (file.status != PickedFile::Status::Read) throw ImageReadError(("cannot read " + pickedFile).toStdString());
  const QByteArray& bytes = file.bytes;
  if (!ctx) co_return std::nullopt;
  const QString sub = subtitle.value_or(defaultSubtitle(aspectRatio));
  auto dialog = showAppCropDialog(ctx, bytes, title, sub, aspectRatio);
  const std::optional<QByteArray> png = co_await std::move(dialog);
  if (!png || png->isEmpty()) co_return std::nullopt;
  std::optional<QByteArray> jpeg;
  try {
    const CompressArgs args{*png, aspectRatio};
    // The task carries its own copy of the arguments, so the worker refers to nothing in this
    // coroutine.
    auto work = QtConcurrent::run([args] { return compressInIsolate(args); });
    jpeg = co_await std::move(work);
  } catch (const std::exception& e) {
    // The crop isn't lost: jpeg stays empty and resultFor falls back to the PNG.
    qCWarning(lcUi).noquote() << QStringLiteral("Desktop compress fallback to PNG: ") + QString::fromUtf8(e.what());
  }
  co_return resultFor(pickedFile, *png, jpeg);
}

}  // namespace qv::ui
