/*
 * Builds the pieces that the editors share: the styled header, fields, labels and card, a picture
 * box, and the steps that turn a picture source into a cropped square. The form helpers only fill
 * in a look and leave construction to the form kit, so a change of look here reaches each caller.
 * The picture box is driven from outside: its owner calls show() for each change of state, and the
 * box reports clicks through onTap. The picture coroutines keep their context in a QPointer and
 * test it after each wait, because the editor may close while a sheet, picker or cropper is open.
 */
#include "menu/editor_parts.h"

#include <algorithm>

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <QMouseEvent>

#include "core/value_reader.h"
#include "menu/menu_log.h"
#include "ui/colour_scale.h"
#include "ui/cors_safe_network_image.h"
#include "ui/glyph_tile.h"
#include "ui/progress_ring.h"
#include "ui/theme_tokens.h"
#include "ui/tween.h"
#include "ui/widgets/image_cropper_helper.h"

namespace qv::menu {

EditorHeader editorHeader(QWidget* parent, ui::Glyph glyph, QColor iconColor, QColor iconGround, const QString& title,
                          const QString& subtitle, const QString& closeName) {
  ui::form::HeaderLook look;
  look.title = ui::form::TextLook{17, QFont::DemiBold, ui::scale::kStone800, QStringLiteral("Kanit")};
  look.subtitle = ui::form::TextLook{12.5, QFont::Normal, ui::scale::kStone500, QStringLiteral("Sarabun")};
  look.titleFit = ui::form::Fit::Natural;
  look.subtitleFit = ui::form::Fit::Wrap;
  look.spacing = 12;
  look.textSpacing = 2;
  look.closeSize = 31;
  look.closeRadius = 16;
  look.closeGround = ui::scale::kStone100;
  look.closeInk = ui::scale::kStone500;
  // rgba() carries the alpha of both colours into the mark; rgb() would turn a translucent ground
  // opaque.
  return ui::form::header(parent, ui::form::glyphMark(glyph, iconColor.rgba(), iconGround.rgba(), 44, 12, 22), title,
                          subtitle, look, closeName);
}

namespace {

// Line fields and the combo box style sheet both take this look, so the two kinds of field stay
// alike when a value changes here.
ui::form::FieldLook editorFieldLook() {
  ui::form::FieldLook look;
  look.height = 0;
  look.ground = ui::scale::kWhite;
  look.border = ui::scale::kStone200;
  look.focusBorder = 0;
  look.radius = 12;
  look.padding = QStringLiteral("8px 10px");
  look.font = ui::form::TextLook{14, QFont::Normal, ui::scale::kStone800, QStringLiteral("Sarabun")};
  return look;
}

}  // namespace

QLabel* editorText(const QString& text, double px, int weight, QRgb colour, QWidget* parent, ui::form::Fit fit) {
  return ui::form::label(text, ui::form::TextLook(px, weight, colour, QStringLiteral("Sarabun")), parent, fit);
}

QString editorFieldStyle() { return ui::form::fieldSheet(editorFieldLook(), QStringLiteral("QLineEdit,QComboBox")); }

QLineEdit* editorLineField(const QString& objectName, const QString& hint, QWidget* parent, bool centred) {
  QLineEdit* f = ui::form::lineField(hint, editorFieldLook(), {}, {}, parent);
  f->setObjectName(objectName);
  if (centred) f->setAlignment(Qt::AlignCenter);
  return f;
}

// Appends without clearing, so a caller that refills a box must empty it first. The placeholder
// carries no id: while it is current, currentData() is an invalid QVariant.
void fillCategoryBox(QComboBox* box, const QList<QVariantMap>& choices) {
  for (const QVariantMap& c : choices) box->addItem(read::text(c.value("name")), read::text(c.value("id")));
  if (!choices.isEmpty()) return;
  box->addItem(QStringLiteral("ยังไม่มีรายการ"));
  // Item 0 is the placeholder only if the box was empty on entry. A box with another kind of model
  // keeps the entry selectable.
  if (auto* model = qobject_cast<QStandardItemModel*>(box->model())) model->item(0)->setEnabled(false);
}

// Call it from the widget's own paintEvent, since the painter opens directly on the widget.
void paintEditorCard(QWidget* widget, bool topCornersOnly) {
  QPainter p(widget);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor::fromRgba(ui::scale::kStone50));
  const QRectF r(widget->rect());
  constexpr double kRadius = 24;
  QPainterPath path;
  path.addRoundedRect(r, kRadius, kRadius);
  if (topCornersOnly) path.addRect(r.adjusted(0, kRadius, 0, 0));
  p.drawPath(path.simplified());
}

EditorPictureBox::EditorPictureBox(QString name, QWidget* parent) : QWidget(parent), name_(std::move(name)) {
  setObjectName(name_);
  setCursor(Qt::PointingHandCursor);
  lay_ = new QVBoxLayout(this);
  lay_->setContentsMargins(0, 0, 0, 0);
}

// Replaces the whole content on each call. Uploading wins over a picked picture, which wins over
// the address. The picked picture is dropped while uploading, so the owner must pass it again
// afterwards to see it. This name hides QWidget::show() for callers that hold an EditorPictureBox.
void EditorPictureBox::show(bool uploading, const std::optional<QByteArray>& picked, const QString& address) {
  // Deleting the old body also takes it out of lay_ and destroys its children, so pointers to an
  // earlier ring or loaded image must not be kept across calls.
  delete body_;
  body_ = new QWidget(this);
  // Clicks pass through the body and its children to this widget, where mouseReleaseEvent handles
  // them.
  body_->setAttribute(Qt::WA_TransparentForMouseEvents);
  auto* v = new QVBoxLayout(body_);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(4);
  uploading_ = uploading;
  if (uploading) {
    v->addStretch(1);
    v->addWidget(new ui::ProgressRing(26, QColor::fromRgba(ui::scale::kStone800), body_), 0, Qt::AlignCenter);
    auto* l = editorText(QStringLiteral("กำลังอัปโหลด..."), 11.5, QFont::Normal, ui::scale::kStone500, body_);
    l->setAlignment(Qt::AlignCenter);
    v->addWidget(l);
    v->addStretch(1);
  } else if (picked) {
    // The body stays empty here because paintEvent draws this picture itself. Bytes that cannot be
    // decoded give a null image, which leaves just the frame and badge.
    picked_ = QImage::fromData(*picked);
  } else if (!address.isEmpty()) {
    auto* fallback = new ui::GlyphTile(ui::Glyph::BrokenImage, 36, QColor::fromRgba(ui::scale::kStone400),
                                       Qt::transparent, 0, 30, nullptr);
    auto* image = ui::corsSafeNetworkImage(fallback, address, body_);
    image->setObjectName(name_ + QStringLiteral("_image"));
    image->setFit(ui::CorsSafeNetworkImage::Fit::Cover);
    image->setCornerRadius(18);
    v->addWidget(image, 1);
  } else {
    v->addStretch(1);
    v->addWidget(
        new ui::GlyphTile(ui::Glyph::Image, 32, QColor::fromRgba(ui::scale::kStone400), Qt::transparent, 0, 28, body_),
        0, Qt::AlignCenter);
    auto* l = editorText(QStringLiteral("เพิ่มรูป 1:1"), 12, QFont::DemiBold, ui::scale::kStone500, body_);
    l->setAlignment(Qt::AlignCenter);
    v->addWidget(l);
    v->addStretch(1);
  }
  // Without this, paintEvent would go on drawing the earlier pick beneath the ring, the loaded
  // image or the empty hint.
  if (!picked || uploading) picked_ = QImage();
  lay_->addWidget(body_);
  update();
}

// The release must fall inside the box, so dragging off before letting go cancels the tap.
void EditorPictureBox::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && !uploading_ && onTap) onTap();
}

void EditorPictureBox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The inset of one pixel keeps the dashed outline from being cut at the widget's edge.
  const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
  p.setPen(QPen(QColor::fromRgba(ui::scale::kStone300), 1, Qt::DashLine));
  p.setBrush(QColor::fromRgba(ui::scale::kWhite));
  p.drawRoundedRect(r, 18, 18);
  if (!picked_.isNull()) {
    QPainterPath clip;
    clip.addRoundedRect(r, 18, 18);
    p.setClipPath(clip);
    // Fills the box and centres the surplus: a 400x300 picture in a 120 box becomes 160x120, drawn
    // from x = -20, losing 20 on each side.
    const QImage scaled = picked_.scaled(size(), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    p.drawImage(QPointF((width() - scaled.width()) / 2.0, (height() - scaled.height()) / 2.0), scaled);
    p.setClipping(false);
  }
  if (!uploading_) {
    const QRectF badge(width() - 30, height() - 30, 24, 24);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(ui::scale::kStone800));
    p.drawEllipse(badge);
    ui::paintGlyph(p, badge.adjusted(5, 5, -5, -5), ui::Glyph::Camera, Qt::white);
  }
}

QCoro::Task<std::optional<ui::ProcessedImage>> pickSquarePicture(QPointer<QWidget> context, QString title,
                                                                 QString subtitle, QString cropTitle) {
  if (!context) co_return std::nullopt;
  auto sheet = ui::ImageCropperHelper::showSourcePicker(context, title, subtitle);
  const std::optional<ui::ImageSource> source = co_await std::move(sheet);
  if (!context || !source) co_return std::nullopt;
  auto picking = pickAndCropSquare(context, *source, cropTitle, QStringLiteral("the product picture"));
  co_return co_await std::move(picking);
}

// Exceptions from the picker and cropper end here as a log line and an empty result, so callers
// need to handle only "no picture".
QCoro::Task<std::optional<ui::ProcessedImage>> pickAndCropSquare(QPointer<QWidget> context, ui::ImageSource source,
                                                                 QString cropTitle, QString what) {
  std::optional<QString> path;
  try {
    auto picking = ui::ImageCropperHelper::pickImage(context, source);
    path = co_await std::move(picking);
  } catch (const std::exception& e) {
    qCWarning(lcMenu).noquote() << "[Menu] Picking" << what << "failed:" << e.what();
  }
  // A camera that fails hands over to the picture library.
  if (context && !path && source == ui::ImageSource::Camera) {
    // The second attempt stands after the handler because co_await is not allowed inside a catch
    // block. It also runs when the camera returns no path without throwing.
    try {
      auto picking = ui::ImageCropperHelper::pickImage(context, ui::ImageSource::Gallery);
      path = co_await std::move(picking);
    } catch (const std::exception& e) {
      qCWarning(lcMenu).noquote() << "[Menu] Picking" << what << "failed:" << e.what();
    }
  }
  if (!context || !path) co_return std::nullopt;
  std::optional<ui::ProcessedImage> image;
  try {
    auto cropping = ui::ImageCropperHelper::cropAndProcessImage(context, *path, cropTitle, 1.0);
    image = co_await std::move(cropping);
  } catch (const std::exception& e) {
    qCWarning(lcMenu).noquote() << "[Menu] Cropping" << what << "failed:" << e.what();
  }
  // A finished crop is dropped too if the context went away meanwhile.
  if (!context) co_return std::nullopt;
  co_return image;
}

void glideToEnd(QScrollArea* scroll) {
  if (!scroll) return;
  QPointer<QScrollArea> area(scroll);
  QTimer::singleShot(0, scroll, [area] {
    if (!area || !area->isVisible()) return;
    QScrollBar* bar = area->verticalScrollBar();
    // Owned by the area, so it dies with it if the editor closes mid-glide.
    auto* tween = new ui::Tween(350, QEasingCurve::OutCubic, area);
    const int from = bar->value();
    QObject::connect(tween, &ui::Tween::valueChanged, area, [bar, from](double t) {
      // The maximum is read again at each step, so rows still growing are followed. The extra 200
      // makes the glide arrive early and then hold: from 100 with a maximum of 500, t = 0.5 gives
      // 400, and from about t = 0.67 the value stays at 500.
      const int to = bar->maximum() + 200;
      bar->setValue(std::min(bar->maximum(), int(from + (to - from) * t)));
    });
    QObject::connect(tween, &ui::Tween::finished, tween, &QObject::deleteLater);
    tween->start();
  });
}

}  // namespace qv::menu
