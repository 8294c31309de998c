#include "printing/widgets/receipt_settings_card.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/soft_shadow.h"
#include "ui/theme_tokens.h"

namespace qv {

namespace {

}  // namespace

class ReceiptSettingsCard::IconTile : public QWidget {
 public:
  IconTile(ui::Glyph g, QRgb tile, QRgb ink, QWidget* parent) : QWidget(parent), glyph(g), tile(tile), ink(ink) {
    setFixedSize(42, 42);
  }
  ui::Glyph glyph;
  QRgb tile, ink;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(tile));
    p.drawRoundedRect(rect(), 12, 12);
    ui::paintGlyph(p, QRectF(10, 10, 22, 22), glyph, QColor::fromRgba(ink));
  }
};

ReceiptSettingsCard::ReceiptSettingsCard(ui::Glyph icon, QRgb tile, QRgb ink, const QString& title,
                                         const QString& subtitle, QWidget* trailing, QWidget* parent)
    : QWidget(parent) {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(18, 18, 18, 18);
  outer->setSpacing(18);
  auto* head = new QHBoxLayout;
  head->setSpacing(12);
  tile_ = new IconTile(icon, tile, ink, this);
  head->addWidget(tile_, 0, Qt::AlignTop);
  auto* words = new QVBoxLayout;
  words->setSpacing(2);
  title_ = receipt_ui::text(title, 16, 700);
  title_->setObjectName(QStringLiteral("card_title"));
  subtitle_ = receipt_ui::text(subtitle, 12.5, 400, receipt_ui::kGrey);
  subtitle_->setWordWrap(true);
  subtitle_->setMaximumHeight(QFontMetrics(subtitle_->font()).lineSpacing() * 2 + 2);
  words->addWidget(title_);
  words->addWidget(subtitle_);
  head->addLayout(words, 1);
  if (trailing) head->addWidget(trailing, 0, Qt::AlignVCenter);
  outer->addLayout(head);
  content_ = new QVBoxLayout;
  content_->setContentsMargins(0, 0, 0, 0);
  content_->setSpacing(10);
  outer->addLayout(content_);
}

void ReceiptSettingsCard::setTitle(const QString& title) { title_->setText(title); }
void ReceiptSettingsCard::setSubtitle(const QString& subtitle) { subtitle_->setText(subtitle); }
void ReceiptSettingsCard::setIcon(ui::Glyph icon, QRgb tile, QRgb ink) {
  tile_->glyph = icon;
  tile_->tile = tile;
  tile_->ink = ink;
  tile_->update();
}

void ReceiptSettingsCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF box = QRectF(rect()).adjusted(3, 2, -3, -5);
  ui::SoftShadow shadow;
  shadow.color = QColor(0, 0, 0, 10);
  shadow.layers = 4;
  shadow.offsetY = 2;
  ui::paintSoftShadow(p, box, 24, shadow);
  p.setPen(QPen(QColor::fromRgba(receipt_ui::kBorder), 1));
  p.setBrush(Qt::white);
  p.drawRoundedRect(box, 24, 24);
}

ReceiptToggleSwitch::ReceiptToggleSwitch(QRgb onColor, QWidget* parent) : QAbstractButton(parent), on_(onColor) {
  setCheckable(true);
  setCursor(Qt::PointingHandCursor);
  setFixedSize(46, 26);
}

void ReceiptToggleSwitch::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(isChecked() ? QColor::fromRgba(on_) : QColor(0xD6, 0xD3, 0xD1));
  p.drawRoundedRect(rect(), 13, 13);
  p.setBrush(Qt::white);
  const double x = isChecked() ? width() - 23 : 3;
  p.drawEllipse(QRectF(x, 3, 20, 20));
}

namespace receipt_ui {

QLabel* text(const QString& t, double px, int weight, QRgb color, QWidget* parent) {
  auto* l = new QLabel(t, parent);
  // Wrapped, so that no text sets a narrow window's minimum width.
  l->setWordWrap(true);
  l->setFont(ui::appFont(px, weight));
  QPalette pal = l->palette();
  pal.setColor(QPalette::WindowText, QColor::fromRgba(color));
  l->setPalette(pal);
  return l;
}

QPushButton* primaryButton(const QString& label, QWidget* parent) {
  auto* b = new QPushButton(ui::glyphIcon(ui::Glyph::Receipt, Qt::white), label, parent);
  b->setMinimumHeight(44);
  b->setCursor(Qt::PointingHandCursor);
  b->setFont(ui::appFont(14, 700));
  b->setStyleSheet(
      QStringLiteral("QPushButton{background:%1;color:white;border:none;border-radius:14px;padding:0 14px;}"
                     "QPushButton:disabled{background:#A8A29E;color:#F5F5F4;}")
          .arg(ui::argbName(kDark)));
  return b;
}

QPushButton* secondaryButton(ui::Glyph icon, const QString& label, QWidget* parent) {
  auto* b = new QPushButton(ui::glyphIcon(icon, QColor::fromRgba(kDark)), label, parent);
  b->setMinimumHeight(36);
  b->setCursor(Qt::PointingHandCursor);
  b->setFont(ui::appFont(13, 600));
  b->setStyleSheet(QStringLiteral("QPushButton{background:white;color:%1;border:1px solid #D6D3D1;border-radius:12px;"
                                  "padding:0 12px;}")
                       .arg(ui::argbName(kDark)));
  return b;
}

void styleSaveButton(QPushButton* b, bool unsaved) {
  const QRgb c = unsaved ? kAmber : kDark;
  b->setIcon(ui::glyphIcon(unsaved ? ui::Glyph::Lock : ui::Glyph::CheckCircle, Qt::white));
  b->setStyleSheet(
      QStringLiteral("QPushButton{background:%1;color:white;border:none;border-radius:12px;padding:0 14px;}")
          .arg(ui::argbName(c)));
  b->setProperty("unsaved", unsaved);
}

void styleChip(QPushButton* chip, bool selected, QRgb accent, QRgb tint) {
  chip->setCursor(Qt::PointingHandCursor);
  chip->setProperty("selected", selected);
  chip->setStyleSheet(
      selected ? QStringLiteral("QPushButton{background:%1;color:white;border:1px solid %1;border-radius:10px;"
                                "padding:4px 6px;}")
                     .arg(ui::argbName(accent))
               : QStringLiteral("QPushButton{background:%1;color:%2;border:1px solid %3;border-radius:10px;"
                                "padding:4px 6px;}")
                     .arg(ui::argbName(tint), ui::argbName(accent), ui::withAlpha(accent, 0.45).name(QColor::HexArgb)));
}

QString fieldStyle() {
  return QStringLiteral(
      "QLineEdit,QComboBox{background:#FAFAF9;border:1px solid #D6D3D1;border-radius:12px;"
      "padding:6px 10px;min-height:26px;}"
      "QLineEdit:focus,QComboBox:focus{border:1px solid #292524;}");
}

QWidget* divider(QWidget* parent) {
  auto* line = new QWidget(parent);
  line->setFixedHeight(1);
  line->setStyleSheet(QStringLiteral("background:#F0EFEE;"));
  return line;
}

QWidget* switchBox(ui::Glyph icon, QRgb iconColor, const QString& title, const QString& hint,
                   ReceiptToggleSwitch* toggle, QWidget* parent) {
  auto* box = new QFrame(parent);
  box->setObjectName(QStringLiteral("switch_box"));
  box->setStyleSheet(
      QStringLiteral("QFrame#switch_box{background:#FAFAF9;border:1px solid #EEEDEC;border-radius:14px;}"));
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(12, 10, 12, 10);
  row->setSpacing(10);
  auto* icn = new QLabel(box);
  icn->setPixmap(ui::glyphIcon(icon, QColor::fromRgba(iconColor)).pixmap(22, 22));
  row->addWidget(icn);
  auto* words = new QVBoxLayout;
  words->setSpacing(1);
  words->addWidget(text(title, 14, 700));
  auto* h = text(hint, 12, 400, kGrey);
  h->setWordWrap(true);
  words->addWidget(h);
  row->addLayout(words, 1);
  row->addWidget(toggle);
  return box;
}

QLabel* badge(const QString& t, QRgb ink, QRgb ground, QWidget* parent) {
  auto* l = text(t, 11.5, 700, ink, parent);
  l->setWordWrap(false);
  l->setStyleSheet(QStringLiteral("background:%1;border-radius:8px;padding:2px 8px;").arg(ui::argbName(ground)));
  return l;
}

RoleStyle roleStyle(ReceiptSettingsScreenState::Role role) {
  using Role = ReceiptSettingsScreenState::Role;
  switch (role) {
    case Role::kitchen:
      return {0xFFD97706,
              0xFFFEF3C7,
              ui::Glyph::Restaurant,
              QStringLiteral("ห้องครัว (ใบออเดอร์)"),
              QStringLiteral("192.168.1.200"),
              QStringLiteral("Wi-Fi ห้องครัว"),
              QStringLiteral("ใบเข้าครัว")};
    case Role::bar:
      return {0xFF7C3AED,
              0xFFEDE9FE,
              ui::Glyph::Sparkles,
              QStringLiteral("บาร์น้ำ (เครื่องดื่ม)"),
              QStringLiteral("192.168.1.201"),
              QStringLiteral("Wi-Fi บาร์น้ำ"),
              QStringLiteral("เครื่องดื่ม")};
    case Role::cashier: break;
  }
  return {0xFF0284C7,
          0xFFE0F2FE,
          ui::Glyph::Store,
          QStringLiteral("หน้าร้าน (ใบเสร็จ)"),
          QStringLiteral("192.168.1.100"),
          QStringLiteral("USB / Wi-Fi หน้าร้าน"),
          QStringLiteral("ใบเสร็จลูกค้า")};
}

}  // namespace receipt_ui

}  // namespace qv
