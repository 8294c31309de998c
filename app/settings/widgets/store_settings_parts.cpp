#include "settings/widgets/store_settings_parts.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "settings/store_settings_screen_state.h"
#include "ui/glyph_tile.h"
#include "ui/image_loader.h"
#include "ui/progress_ring.h"
#include "ui/responsive_modal.h"
#include "ui/theme_tokens.h"

static void initStoreSettingsAssets() { Q_INIT_RESOURCE(store_settings_assets); }

namespace qv {

using ui::Glyph;

namespace store_settings_ui {

namespace {

QLabel* label(const QString& text, const char* style) {
  auto* l = new QLabel(text);
  l->setStyleSheet(QString::fromLatin1(style));
  l->setWordWrap(true);
  return l;
}

QFrame* box(const char* id, ui::Glyph glyph, QWidget* input, bool top) {
  auto* frame = new QFrame;
  frame->setObjectName(QString::fromLatin1(id) + "_box");
  frame->setProperty("fieldBox", true);
  auto* row = new QHBoxLayout(frame);
  row->setContentsMargins(12, 4, 12, 4);
  row->setSpacing(10);
  row->addWidget(new ui::GlyphTile(glyph, 20, ui::color(ui::colors::kSlate500), Qt::transparent, 0, 18), 0,
                 top ? Qt::AlignTop : Qt::AlignVCenter);
  row->addWidget(input, 1);
  input->setObjectName(QString::fromLatin1(id));
  input->setProperty("fieldBox", false);
  return frame;
}

void styleBox(QWidget* frame, bool enabled) {
  frame->setStyleSheet(QStringLiteral("QFrame#%1{background:%2;border:1px solid #CBD5E1;border-radius:12px;}"
                                      "QLineEdit,QPlainTextEdit{background:transparent;border:none;font-size:14px;"
                                      "color:%3;}")
                           .arg(frame->objectName(), enabled ? "white" : "#F1F5F9", enabled ? "#0F172A" : "#64748B"));
}

QWidget* labelled(const QString& text, QFrame* frame) {
  auto* w = new QWidget;
  auto* col = new QVBoxLayout(w);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(6);
  col->addWidget(label(text, kLabelStyle));
  col->addWidget(frame);
  styleBox(frame, false);
  return w;
}

}  // namespace

QWidget* card(const char* id, Glyph glyph, const QString& title) {
  auto* frame = new QFrame;
  frame->setObjectName(QString::fromLatin1(id));
  frame->setStyleSheet(QStringLiteral("QFrame#%1{background:white;border:1px solid #E2E8F0;border-radius:18px;}")
                           .arg(frame->objectName()));
  auto* col = new QVBoxLayout(frame);
  col->setContentsMargins(20, 18, 20, 20);
  col->setSpacing(14);
  auto* head = new QHBoxLayout;
  head->setSpacing(10);
  head->addWidget(new ui::GlyphTile(glyph, 34, ui::color(ui::colors::kBrandGreenDark),
                                    ui::color(ui::colors::kBrandGreenPale), 10, 18));
  auto* t = label(title, "color:#0F172A;font-size:16px;font-weight:700;background:transparent;");
  t->setObjectName(QString::fromLatin1(id) + "_title");
  head->addWidget(t, 1);
  col->addLayout(head);
  return frame;
}

QWidget* textField(const char* id, const QString& text, QLineEdit* edit, const QString& hint, Glyph glyph) {
  edit->setPlaceholderText(hint);
  edit->setMinimumHeight(36);
  return labelled(text, box(id, glyph, edit, false));
}

QWidget* textArea(const char* id, const QString& text, QPlainTextEdit* edit, const QString& hint, Glyph glyph) {
  edit->setPlaceholderText(hint);
  edit->setTabChangesFocus(true);
  // Two lines of text.
  const int line = edit->fontMetrics().lineSpacing();
  edit->setFixedHeight(line * 2 + 16);
  return labelled(text, box(id, glyph, edit, true));
}

void setFieldEnabled(QWidget* input, bool enabled) {
  if (auto* line = qobject_cast<QLineEdit*>(input)) line->setReadOnly(!enabled);
  if (auto* area = qobject_cast<QPlainTextEdit*>(input)) area->setReadOnly(!enabled);
  input->setEnabled(enabled);
  if (QWidget* frame = input->parentWidget()) styleBox(frame, enabled);
}

QPushButton* menuButton(const QString& text, Glyph glyph) {
  auto* button = new QPushButton;
  button->setCursor(Qt::PointingHandCursor);
  button->setMinimumHeight(96);
  button->setStyleSheet(
      "QPushButton{background:white;border:1px solid #E2E8F0;border-radius:16px;}"
      "QPushButton:hover{background:#F8FAFC;}QPushButton:pressed{background:#F1F5F9;}");
  auto* col = new QVBoxLayout(button);
  col->setContentsMargins(8, 12, 8, 10);
  col->setSpacing(8);
  auto* tile = new ui::GlyphTile(glyph, 44, ui::color(ui::colors::kBrandGreenDark),
                                 ui::color(ui::colors::kBrandGreenPale), 12, 24);
  tile->setAttribute(Qt::WA_TransparentForMouseEvents);
  col->addWidget(tile, 0, Qt::AlignHCenter);
  auto* l = new QLabel(text);
  l->setAlignment(Qt::AlignCenter);
  l->setStyleSheet("color:#0F172A;font-size:14px;font-weight:600;background:transparent;border:none;");
  l->setAttribute(Qt::WA_TransparentForMouseEvents);
  col->addWidget(l);
  return button;
}

QPushButton* switchRow(QVBoxLayout* into, const QString& title, const QString& subtitle) {
  auto* row = new QHBoxLayout;
  row->setSpacing(12);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(4);
  texts->addWidget(label(title, "color:#0F172A;font-size:14px;font-weight:600;background:transparent;"));
  texts->addWidget(label(subtitle, "color:#64748B;font-size:12px;background:transparent;"));
  row->addLayout(texts, 1);
  auto* toggle = new QPushButton;
  toggle->setCheckable(true);
  toggle->setFixedSize(52, 30);
  toggle->setCursor(Qt::PointingHandCursor);
  toggle->setStyleSheet(
      "QPushButton{border:none;border-radius:15px;background:#CBD5E1;}"
      "QPushButton:checked{background:#16A34A;}");
  // The knob follows the checked state.
  auto* knob = new QWidget(toggle);
  knob->setFixedSize(24, 24);
  knob->setStyleSheet("background:white;border-radius:12px;");
  knob->setAttribute(Qt::WA_TransparentForMouseEvents);
  auto place = [toggle, knob] { knob->move(toggle->isChecked() ? 25 : 3, 3); };
  QObject::connect(toggle, &QPushButton::toggled, knob, place);
  place();
  row->addWidget(toggle, 0, Qt::AlignVCenter);
  into->addLayout(row);
  return toggle;
}

QWidget* leaveDialog() {
  auto* w = new QWidget;
  w->setObjectName("store_settings_leave_dialog");
  w->setStyleSheet("#store_settings_leave_dialog{background:white;border-radius:20px;}");
  auto* col = new QVBoxLayout(w);
  col->setContentsMargins(24, 24, 24, 20);
  col->setSpacing(10);
  col->addWidget(new ui::GlyphTile(Glyph::Exclamation, 56, ui::color(ui::colors::kWarning), QColor(0xFEF3C7), -1, 30),
                 0, Qt::AlignHCenter);
  auto* heading = label("", "color:#0F172A;font-size:18px;font-weight:700;background:transparent;");
  heading->setText(QStringLiteral("ยังไม่ได้บันทึกข้อมูล"));
  heading->setAlignment(Qt::AlignCenter);
  col->addWidget(heading);
  auto* line = label("", "color:#334155;font-size:14px;background:transparent;");
  line->setText(QStringLiteral("มีการเปลี่ยนแปลงที่ยังไม่ได้บันทึก"));
  line->setAlignment(Qt::AlignCenter);
  col->addWidget(line);
  auto* question = label("", "color:#64748B;font-size:13px;background:transparent;");
  question->setText(QStringLiteral("ต้องการบันทึกก่อนออกจากหน้านี้หรือไม่?"));
  question->setAlignment(Qt::AlignCenter);
  col->addWidget(question);
  col->addSpacing(8);
  auto* row = new QHBoxLayout;
  row->setSpacing(10);
  auto* discard = new QPushButton(QStringLiteral("ทิ้งการเปลี่ยนแปลง"));
  discard->setObjectName("leave_discard");
  discard->setMinimumHeight(44);
  discard->setStyleSheet(
      "QPushButton{background:#F1F5F9;color:#334155;border:none;border-radius:12px;font-weight:600;}");
  auto* save = new QPushButton(QStringLiteral("บันทึก"));
  save->setObjectName("leave_save");
  save->setMinimumHeight(44);
  save->setStyleSheet("QPushButton{background:#16A34A;color:white;border:none;border-radius:12px;font-weight:600;}");
  QObject::connect(discard, &QPushButton::clicked, w,
                   [w] { ui::ResponsiveModal::finish(w, QStringLiteral("discard")); });
  QObject::connect(save, &QPushButton::clicked, w, [w] { ui::ResponsiveModal::finish(w, QStringLiteral("save")); });
  row->addWidget(discard, 1);
  row->addWidget(save, 1);
  col->addLayout(row);
  return w;
}

}  // namespace store_settings_ui

// ----------------------------------------------------------- logo picker

StoreLogoPicker::StoreLogoPicker(StoreSettingsScreenState* state, QWidget* parent) : QWidget(parent), state_(state) {
  setFixedSize(72, 72);
  spinner_ = new ui::ProgressRing(22, ui::color(ui::colors::kBrandGreen), this);
  spinner_->move(25, 25);
  spinner_->hide();
}

StoreLogoPicker::Shown StoreLogoPicker::shown() const {
  const StoreSettingsScreenState& s = *state_;
  if (s.uploadingLogo) return Shown::Spinner;
  if (s.pickedLogo) return Shown::Picked;
  const bool file = s.localLogoPath && QFileInfo(*s.localLogoPath).isFile();
  const bool link = s.logoUrl && !s.logoUrl->trimmed().isEmpty();
  if (!file && !link) return Shown::AppLogo;
  if (file) return Shown::LocalFile;
  return Shown::Network;
}

QString StoreLogoPicker::imageKey() const {
  const StoreSettingsScreenState& s = *state_;
  switch (shown()) {
    case Shown::Spinner: return {};
    case Shown::Picked:
      return QStringLiteral("pending-") +
             QString::fromLatin1(QCryptographicHash::hash(*s.pickedLogo, QCryptographicHash::Sha1).toHex());
    case Shown::AppLogo: return QStringLiteral("app-logo");
    case Shown::LocalFile:
      return QStringLiteral("local-") + *s.localLogoPath + QLatin1Char('-') + s.logoUrl.value_or(QString());
    case Shown::Network: return QStringLiteral("net-") + *s.logoUrl;
  }
  return {};
}

QImage StoreLogoPicker::pictureFor(const QString& key) {
  const StoreSettingsScreenState& s = *state_;
  const auto appLogo = [] {
    initStoreSettingsAssets();
    return QImage(QStringLiteral(":/settings/assets/app_logo.png"));
  };
  switch (shown()) {
    case Shown::Spinner: return {};
    case Shown::Picked: return ui::ImageLoader::decode(*s.pickedLogo, 144);
    case Shown::AppLogo: return appLogo();
    case Shown::LocalFile: {
      // Read afresh: the file is replaced in place when the logo changes.
      QFile f(*s.localLogoPath);
      const QImage img = f.open(QIODevice::ReadOnly) ? ui::ImageLoader::decode(f.readAll(), 144) : QImage();
      return img.isNull() ? appLogo() : img;
    }
    case Shown::Network: {
      const QString url = s.logoUrl->trimmed();
      if (url == failedUrl_) return appLogo();
      const QImage cached = ui::ImageLoader::cached(url, 144);
      if (!cached.isNull()) return cached;
      if (fetchingUrl_ != url) {
        fetchingUrl_ = url;
        QPointer<StoreLogoPicker> self(this);
        ui::ImageLoader::fetch(url, 144, 15000, this, [self, url, key](const QImage& img) {
          if (!self) return;
          self->fetchingUrl_.clear();
          if (img.isNull()) self->failedUrl_ = url;
          self->drawnKey_.clear();
          self->update();
        });
      }
      return appLogo();
    }
  }
  return {};
}

void StoreLogoPicker::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  QPainterPath clip;
  clip.addRoundedRect(r, 16, 16);
  p.fillPath(clip, ui::color(ui::colors::kSlate100));
  const Shown now = shown();
  spinner_->setVisible(now == Shown::Spinner);
  if (now != Shown::Spinner) {
    const QString key = imageKey();
    if (key != drawnKey_) {
      drawn_ = pictureFor(key);
      drawnKey_ = fetchingUrl_.isEmpty() ? key : QString();
    }
    if (!drawn_.isNull()) {
      p.save();
      p.setClipPath(clip);
      // Covering the box.
      const QSizeF size = QSizeF(drawn_.size()).scaled(r.size(), Qt::KeepAspectRatioByExpanding);
      const QRectF target(r.center() - QPointF(size.width() / 2, size.height() / 2), size);
      p.drawImage(target, drawn_);
      p.restore();
    }
  }
  p.setPen(QPen(QColor(0xE2E8F0), 1));
  p.drawPath(clip);
  if (state_->isOwner && now != Shown::Spinner) {
    // The edit badge at the lower left corner.
    const QRectF badge(2, height() - 24, 22, 22);
    p.setPen(QPen(Qt::white, 2));
    p.setBrush(ui::color(ui::colors::kSlate900));
    p.drawEllipse(badge);
    // A pencil, drawn across the badge.
    p.save();
    p.translate(badge.center());
    p.rotate(-45);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(-4.5, -1.8, 7.5, 3.6), 1, 1);
    QPainterPath tip;
    tip.moveTo(3.8, -1.8);
    tip.lineTo(6.5, 0);
    tip.lineTo(3.8, 1.8);
    tip.closeSubpath();
    p.drawPath(tip);
    p.restore();
  }
}

void StoreLogoPicker::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton && rect().contains(e->pos()) && state_->isOwner && !state_->uploadingLogo)
    emit tapped();
}

// -------------------------------------------------------- branch selector

BranchSelector::BranchSelector(QWidget* parent) : QWidget(parent), motion_(new QVariantAnimation(this)) {
  setMinimumHeight(48);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  motion_->setDuration(150);
  motion_->setEasingCurve(QEasingCurve::OutCubic);
  connect(motion_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    position_ = v.toDouble();
    update();
  });
}

void BranchSelector::setState(bool headOffice, bool enabled) {
  enabled_ = enabled;
  setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
  if (headOffice != headOffice_) {
    headOffice_ = headOffice;
    motion_->stop();
    motion_->setStartValue(position_);
    motion_->setEndValue(headOffice ? 0.0 : 1.0);
    if (isVisible())
      motion_->start();
    else
      position_ = headOffice ? 0.0 : 1.0;
  }
  update();
}

QRectF BranchSelector::segment(bool headOffice) const {
  const QRectF inner = QRectF(rect()).adjusted(4, 4, -4, -4);
  const double half = inner.width() / 2;
  return headOffice ? QRectF(inner.left(), inner.top(), half, inner.height())
                    : QRectF(inner.left() + half, inner.top(), half, inner.height());
}

void BranchSelector::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(ui::color(ui::colors::kSlate100));
  p.drawRoundedRect(QRectF(rect()), 14, 14);
  const QRectF a = segment(true), b = segment(false);
  const QRectF raised(a.left() + (b.left() - a.left()) * position_, a.top(), a.width(), a.height());
  p.setBrush(QColor(0, 0, 0, 18));
  p.drawRoundedRect(raised.translated(0, 1.5), 11, 11);
  p.setBrush(Qt::white);
  p.drawRoundedRect(raised, 11, 11);
  const struct {
    QRectF box;
    Glyph glyph;
    QString text;
    bool selected;
  } parts[] = {
      {a, Glyph::Store, QStringLiteral("สำนักงานใหญ่ (00000)"), headOffice_},
      {b, Glyph::Cart, QStringLiteral("สาขา (ระบุรหัส)"), !headOffice_},
  };
  for (const auto& part : parts) {
    const QColor ink = part.selected ? ui::color(ui::colors::kSlate900) : ui::color(ui::colors::kSlate500);
    QFont f = font();
    f.setPixelSize(14);
    f.setWeight(part.selected ? QFont::DemiBold : QFont::Normal);
    const double room = part.box.width() - 16 - 24;
    // The caption shrinks until it fits one line.
    while (f.pixelSize() > 8 && QFontMetricsF(f).horizontalAdvance(part.text) > room) f.setPixelSize(f.pixelSize() - 1);
    const double textW = QFontMetricsF(f).horizontalAdvance(part.text);
    const double total = 18 + 6 + textW;
    const double x = part.box.center().x() - total / 2;
    ui::paintGlyph(p, QRectF(x, part.box.center().y() - 9, 18, 18), part.glyph, ink);
    p.setFont(f);
    p.setPen(ink);
    p.drawText(QRectF(x + 24, part.box.top(), textW + 2, part.box.height()), Qt::AlignVCenter | Qt::AlignLeft,
               part.text);
  }
}

void BranchSelector::mouseReleaseEvent(QMouseEvent* e) {
  if (!enabled_ || e->button() != Qt::LeftButton) return;
  if (segment(true).contains(e->position()))
    emit chosen(true);
  else if (segment(false).contains(e->position()))
    emit chosen(false);
}

}  // namespace qv
