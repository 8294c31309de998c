/*
 * Draws the panel where a staff picture is chosen and turns a picked image file into an uploaded
 * JPEG. What it shows comes from selectedUrl_, isUploading_ and role_; after changing one of them
 * the methods call rebuild(), which throws the content frame away and makes a new one. Taps go
 * through selectAvatar(), which also tells onChanged_, while setInitialUrl() and setRole() carry
 * values in from the owner and report nothing. pickAndUpload() waits twice, for the picker and for
 * the server, and the panel may be destroyed during either wait, so it checks a QPointer after
 * each.
 */
#include "staff/widgets/staff_avatar_picker.h"

#include <QBuffer>
#include <QDateTime>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "staff/staff_forms.h"
#include "staff/staff_requests.h"
#include "staff/widgets/staff_form_parts.h"
#include "core/start_detached.h"
#include "core/value_reader.h"
#include "ui/colour_scale.h"
#include "ui/avatar_tile.h"
#include "ui/progress_ring.h"
#include "ui/theme_tokens.h"
#include "ui/widgets/image_cropper_helper.h"

namespace qv {

StaffAvatarPicker::StaffAvatarPicker(std::optional<QString> initialUrl, QString brandId, QString role,
                                     std::function<void(std::optional<QString>)> onChanged,
                                     std::function<void(QString, bool)> onMessage, QWidget* parent)
    : QWidget(parent),
      initialUrl_(initialUrl),
      brandId_(std::move(brandId)),
      role_(std::move(role)),
      onChanged_(std::move(onChanged)),
      onMessage_(std::move(onMessage)),
      selectedUrl_(initialUrl) {
  setObjectName("staff_avatar_picker");
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  rebuild();
}

void StaffAvatarPicker::setInitialUrl(const std::optional<QString>& url) {
  // Compared with the last value from outside, not with the current choice. After a start with A
  // and a pick of B, passing A again changes nothing and B stays, while passing C replaces B.
  if (url == initialUrl_) return;
  initialUrl_ = url;
  selectedUrl_ = url;
  rebuild();
}

// The role only decides the placeholder drawn when there is no picture, so the selection is kept.
void StaffAvatarPicker::setRole(const QString& role) {
  if (role == role_) return;
  role_ = role;
  rebuild();
}

// Shared by the presets and the clear link, which passes no value. The panel is redrawn before
// onChanged_ runs, so it already shows the choice when the owner hears of it.
void StaffAvatarPicker::selectAvatar(std::optional<QString> url) {
  selectedUrl_ = url;
  rebuild();
  if (onChanged_) onChanged_(url);
}

QCoro::Task<> StaffAvatarPicker::pickAndUpload() {
  QPointer<StaffAvatarPicker> self(this);
  auto pick = ui::ImageCropperHelper::pickImage(this, ui::ImageSource::Gallery);
  const std::optional<QString> path = co_await std::move(pick);
  // No path, or a panel destroyed meanwhile, ends it here. The uploading flag isn't set yet, so
  // there is nothing to put back.
  if (!self || !path) co_return;
  const ui::PickedFile file = ui::ImageCropperHelper::readPickedFile(this, *path);
  if (file.status == ui::PickedFile::Status::TooLarge) co_return;
  isUploading_ = true;
  rebuild();
  // Copied into the coroutine, so a failure can still be reported after the panel is gone.
  const auto report = onMessage_;
  try {
    // Thrown inside the try block so that an unreadable file takes the same way out as a failed
    // upload: one message, then the flag is cleared at the end.
    if (file.status != ui::PickedFile::Status::Read) throw std::runtime_error("อ่านไฟล์รูปไม่ได้");
    // At most 600 by 600 at quality 85, as the gallery picker would give.
    QImage img;
    img.loadFromData(file.bytes);
    if (img.isNull()) throw std::runtime_error("ไฟล์นี้ไม่ใช่รูปภาพ");
    // Scaling runs only downwards and keeps the proportions: 1200 by 800 becomes 600 by 400, and
    // 500 by 300 is left as it is.
    if (img.width() > 600 || img.height() > 600)
      img = img.scaled(600, 600, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QByteArray jpeg;
    {
      QBuffer buf(&jpeg);
      buf.open(QIODevice::WriteOnly);
      // JPEG has no alpha channel, so the image is brought to a format without one first.
      img.convertToFormat(QImage::Format_RGB32).save(&buf, "JPEG", 85);
    }
    const QString name = QStringLiteral("staff_%1.jpg").arg(QDateTime::currentMSecsSinceEpoch());
    auto job = staff_http::uploadPicture(jpeg, staffUploadFolder(brandId_), name);
    const JsonReply r = co_await std::move(job);
    const QVariant url = r.body.value("url");
    // The reply counts as a success only when it carries a url; otherwise its error text goes to
    // the message callback.
    if (url.isValid() && !url.isNull()) {
      const QString u = read::text(url);
      if (self) {
        // Not done through selectAvatar(), so that the new picture appears and the ring goes in a
        // single rebuild().
        self->selectedUrl_ = u;
        self->isUploading_ = false;
        self->rebuild();
        if (self->onChanged_) self->onChanged_(u);
      }
    } else if (report) {
      report(QStringLiteral("อัปโหลดรูปไม่สำเร็จ: ") + staff_http::errorText(r.body, QString()), true);
    }
  } catch (const std::exception& e) {
    if (report) report(QStringLiteral("เกิดข้อผิดพลาดในการอัปโหลด: ") + exceptionText(e), true);
  }
  // Failures arrive here with the flag still set and get the upload button back; after a success
  // it is already clear and no second redraw is made.
  if (self && self->isUploading_) {
    self->isUploading_ = false;
    self->rebuild();
  }
}

void StaffAvatarPicker::rebuild() {
  // Deleted later, not at once: the click that led here may come from a button inside this very
  // frame, which must survive until its handler returns.
  if (content_) content_->deleteLater();
  content_ = new QFrame(this);
  content_->setObjectName("avatar_panel");
  content_->setStyleSheet(QStringLiteral("#avatar_panel{background:%1;border:1px solid %2;border-radius:14px;}")
                              .arg(ui::css(ui::scale::kSlate50), ui::css(ui::scale::kSlate200)));
  layout()->addWidget(content_);
  auto* col = new QVBoxLayout(content_);
  col->setContentsMargins(12, 10, 12, 10);
  col->setSpacing(8);
  auto* head = new QHBoxLayout;
  auto* caption = new QLabel(QStringLiteral("◉  รูปโปรไฟล์พนักงาน (เลือกได้อิสระ)"), content_);
  caption->setStyleSheet(QStringLiteral("font-weight:700;font-size:12px;color:%1;").arg(ui::css(ui::scale::kSlate700)));
  head->addWidget(caption, 1);
  if (selectedUrl_) {
    auto* clear = new QPushButton(QStringLiteral("ล้างรูป"), content_);
    clear->setObjectName("avatar_clear");
    clear->setFlat(true);
    clear->setCursor(Qt::PointingHandCursor);
    clear->setStyleSheet(
        QStringLiteral("QPushButton{color:%1;font-size:12px;border:none;}").arg(ui::css(ui::colors::kError)));
    connect(clear, &QPushButton::clicked, this, [this] { selectAvatar(std::nullopt); });
    head->addWidget(clear);
  }
  col->addLayout(head);

  auto* row = new QHBoxLayout;
  row->setSpacing(10);
  auto* preview = new QFrame(content_);
  preview->setObjectName("avatar_preview");
  preview->setFixedSize(52, 52);
  preview->setStyleSheet(QStringLiteral("#avatar_preview{border:2px solid %1;border-radius:12px;background:white;}")
                             .arg(selectedUrl_ ? ui::css(ui::colors::kBrandGreen) : ui::css(ui::scale::kSlate300)));
  auto* pl = new QVBoxLayout(preview);
  pl->setContentsMargins(2, 2, 2, 2);
  if (selectedUrl_) {
    auto* tile = new ui::AvatarTile(44, 10, QColor::fromRgba(ui::colors::kSlate100),
                                    QColor::fromRgba(ui::scale::kSlate400), preview);
    tile->setObjectName("avatar_preview_picture");
    tile->showAvatar(QImage(), *selectedUrl_);
    pl->addWidget(tile);
  } else {
    auto* ph = new QLabel(role_ == QLatin1String("chef") ? QStringLiteral("🍲") : QStringLiteral("👤"), preview);
    ph->setObjectName(role_ == QLatin1String("chef") ? "avatar_placeholder_chef" : "avatar_placeholder_person");
    ph->setAlignment(Qt::AlignCenter);
    ph->setStyleSheet(QStringLiteral("font-size:20px;color:%1;border:none;").arg(ui::css(ui::scale::kSlate400)));
    pl->addWidget(ph);
  }
  row->addWidget(preview);

  auto* strip = new QScrollArea(content_);
  strip->setFixedHeight(52);
  strip->setFrameShape(QFrame::NoFrame);
  strip->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  strip->setWidgetResizable(true);
  auto* tiles = new QWidget(strip);
  tiles->setStyleSheet("background:transparent;");
  auto* tl = new QHBoxLayout(tiles);
  tl->setContentsMargins(0, 2, 0, 2);
  tl->setSpacing(8);
  auto* upload = new QPushButton(tiles);
  upload->setObjectName("avatar_upload");
  upload->setFixedSize(48, 48);
  upload->setToolTip(QStringLiteral("อัปโหลดรูปของตนเอง"));
  upload->setEnabled(!isUploading_);
  upload->setStyleSheet(
      QStringLiteral("QPushButton{background:white;border:1px solid %1;border-radius:10px;font-size:10px;}")
          .arg(ui::css(ui::scale::kSlate300)));
  if (isUploading_) {
    auto* ring = new ui::ProgressRing(20, QColor::fromRgba(ui::colors::kBrandGreen), upload);
    // Centres the ring of 20 in the button of 48: (48 - 20) / 2 = 14.
    ring->move(14, 14);
  } else {
    upload->setText(QStringLiteral("📷\nอัปโหลด"));
  }
  connect(upload, &QPushButton::clicked, this, [this] {
    if (!isUploading_) startDetached(pickAndUpload());
  });
  tl->addWidget(upload);
  const QStringList presets = staffAvatarPresets();
  for (int i = 0; i < presets.size(); ++i) {
    const QString url = presets[i];
    const bool sel = isPresetSelected(selectedUrl_, url);
    auto* frame = new TapFrame(tiles);
    frame->setObjectName(QStringLiteral("avatar_preset_%1").arg(i + 1));
    frame->setProperty("selected", sel);
    frame->setFixedSize(48, 48);
    // Qt style sheets write the namespace separator as two dashes, so this selector matches
    // qv::TapFrame and not the widgets inside it.
    frame->setStyleSheet(
        sel ? QStringLiteral("qv--TapFrame{border:2.5px solid %1;border-radius:10px;background:white;}")
                  .arg(ui::css(ui::colors::kBrandGreen))
            : QStringLiteral("qv--TapFrame{border:1px solid %1;border-radius:10px;background:white;}")
                  .arg(ui::css(ui::scale::kSlate200)));
    auto* fl = new QVBoxLayout(frame);
    fl->setContentsMargins(2, 2, 2, 2);
    auto* pic = new ui::AvatarTile(40, 8, QColor::fromRgba(ui::colors::kSlate100),
                                   QColor::fromRgba(ui::scale::kSlate400), frame);
    // Lets taps on the picture through to the frame, which holds the handler.
    pic->setAttribute(Qt::WA_TransparentForMouseEvents);
    pic->showAvatar(QImage(), url);
    fl->addWidget(pic);
    if (sel) {
      auto* badge = new QLabel(QStringLiteral("✓"), frame);
      // 32 + 14 = 46, so the badge sits 2 pixels inside the right and bottom edges; a radius of 7
      // makes it round.
      badge->setGeometry(32, 32, 14, 14);
      badge->setAlignment(Qt::AlignCenter);
      badge->setStyleSheet(QStringLiteral("background:%1;color:white;border-radius:7px;font-size:9px;")
                               .arg(ui::css(ui::colors::kBrandGreen)));
    }
    frame->onTap = [this, url] { selectAvatar(url); };
    tl->addWidget(frame);
  }
  tl->addStretch(1);
  strip->setWidget(tiles);
  row->addWidget(strip, 1);
  col->addLayout(row);
}

}  // namespace qv
