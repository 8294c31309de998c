/*
 * Draws the two-option chooser and closes the surrounding modal with the user's choice. Each card
 * paints itself whole, without child widgets, and turns a left release inside it, or Return, Enter
 * or Space, into tap(), which runs the callback given at construction. The sheet's two callbacks
 * finish the modal with a string, while the close button finishes it with an invalid QVariant, so
 * the opener can tell a choice from a dismissal.
 */
#include "menu/quick_add_chooser_sheet.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "menu/editor_parts.h"
#include "ui/colour_scale.h"
#include "ui/responsive_modal.h"
#include "ui/theme_tokens.h"

namespace qv::menu {

namespace {
constexpr QRgb kDark = ui::scale::kStone800;
constexpr QRgb kMuted = ui::scale::kStone500;
constexpr QRgb kLine = ui::scale::kStone200;
}  // namespace

// ------------------------------------------------------------------ option card

QuickAddOptionCard::QuickAddOptionCard(ui::Glyph icon, QColor accent, QColor iconGround, QString badge, QString title,
                                       QString description, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent),
      icon_(icon),
      accent_(accent),
      ground_(iconGround),
      badge_(std::move(badge)),
      title_(std::move(title)),
      description_(std::move(description)),
      onTap_(std::move(onTap)) {
  setObjectName(QStringLiteral("quick_add_option"));
  // The text is painted rather than held in labels, so assistive tools get the title from this
  // name.
  setAccessibleName(title_);
  setCursor(Qt::PointingHandCursor);
  // StrongFocus takes focus by Tab as well as by click; keyPressEvent needs it, and paintEvent
  // shows it as an accent-coloured border.
  setFocusPolicy(Qt::StrongFocus);
  setMinimumHeight(92);
}

void QuickAddOptionCard::tap() {
  if (onTap_) onTap_();
}

void QuickAddOptionCard::mouseReleaseEvent(QMouseEvent* e) {
  // A press that is dragged off the card and released there does nothing, so the user can still
  // back out.
  if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) tap();
}

void QuickAddOptionCard::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space)
    tap();
  else
    QWidget::keyPressEvent(e);
}

void QuickAddOptionCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The half-pixel inset puts the centre of the 1 px border on pixel centres, so the line is sharp
  // and not cut at the widget's edge.
  const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  p.setPen(QPen(hasFocus() ? accent_ : ui::color(kLine), 1));
  p.setBrush(Qt::white);
  p.drawRoundedRect(r, 18, 18);
  // Icon on its ground.
  const QRectF iconBox(r.left() + 16, r.center().y() - 24, 48, 48);
  p.setPen(Qt::NoPen);
  p.setBrush(ground_);
  p.drawRoundedRect(iconBox, 14, 14);
  ui::paintGlyph(p, iconBox.adjusted(12, 12, -12, -12), icon_, accent_);
  // Title with its badge pill, the description under it.
  const double x = iconBox.right() + 14;
  // The 40 px hold the arrow, which spans from 32 to 14 px before the right edge, and leave an 8
  // px gap to the text.
  const double right = r.right() - 40;
  const QFont titleFont = ui::appFont(15, QFont::DemiBold, "Kanit");
  const QFont badgeFont = ui::appFont(10.5, QFont::DemiBold);
  const QFont descFont = ui::appFont(12);
  const QFontMetricsF tfm(titleFont), bfm(badgeFont);
  const double top = r.top() + 18;
  p.setFont(titleFont);
  p.setPen(ui::color(kDark));
  // A long title gives way to the badge: the 24 covers the 8 px gap, the pill's 14 px of padding
  // and 2 px to spare.
  const QString title = tfm.elidedText(title_, Qt::ElideRight, right - x - bfm.horizontalAdvance(badge_) - 24);
  p.drawText(QPointF(x, top + tfm.ascent()), title);
  // Centres the pill on the title line: with a title height of 24 and a badge height of 14 the
  // pill is 18 high and starts 3 px below top.
  const QRectF pill(x + tfm.horizontalAdvance(title) + 8, top + (tfm.height() - bfm.height() - 4) / 2,
                    bfm.horizontalAdvance(badge_) + 14, bfm.height() + 4);
  QColor pillGround = accent_;
  pillGround.setAlpha(28);
  p.setPen(Qt::NoPen);
  p.setBrush(pillGround);
  p.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
  p.setFont(badgeFont);
  p.setPen(accent_);
  p.drawText(pill, Qt::AlignCenter, badge_);
  p.setFont(descFont);
  p.setPen(ui::color(kMuted));
  // The box starts 4 px under the title and ends 8 px above the card's bottom border.
  p.drawText(QRectF(x, top + tfm.height() + 4, right - x, r.bottom() - top - tfm.height() - 12),
             Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, description_);
  ui::paintGlyph(p, QRectF(r.right() - 32, r.center().y() - 9, 18, 18), ui::Glyph::ArrowForward, ui::color(kMuted));
}

// ------------------------------------------------------------------ chooser

QuickAddChooserSheet::QuickAddChooserSheet(bool asSheet, QWidget* parent) : QWidget(parent), asSheet_(asSheet) {
  setObjectName(QStringLiteral("quick_add_chooser"));
  setAttribute(Qt::WA_TranslucentBackground);
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(20, asSheet ? 10 : 20, 20, 20);
  lay->setSpacing(12);

  handle_ = new QWidget(this);
  handle_->setObjectName(QStringLiteral("quick_add_handle"));
  handle_->setFixedSize(44, 5);
  handle_->setStyleSheet(QStringLiteral("background:%1;border-radius:2px;").arg(ui::css(ui::scale::kStone300)));
  lay->addWidget(handle_, 0, Qt::AlignHCenter);
  // The handle is created in both forms, so dragHandle() has a widget to return; hidden in a
  // dialog, it takes no room in the layout.
  handle_->setVisible(asSheet);

  const EditorHeader header =
      editorHeader(this, ui::Glyph::Store, Qt::white, ui::color(kDark), QStringLiteral("เพิ่มรายการขายด่วน"),
                   QStringLiteral("เลือกรูปแบบสินค้าที่ต้องการเพิ่มเข้าหน้าขาย"), QStringLiteral("quick_add_close"));
  close_ = header.close;
  lay->addLayout(header.layout);
  connect(close_, &QAbstractButton::clicked, this, [this] { ui::ResponsiveModal::finish(this, QVariant()); });

  food_ = new QuickAddOptionCard(
      ui::Glyph::Restaurant, QColor::fromRgba(ui::colors::kInfo), QColor::fromRgba(ui::scale::kBlue50),
      QStringLiteral("เมนูหน้าร้าน"), QStringLiteral("เพิ่มอาหาร / เครื่องดื่ม"),
      QStringLiteral("สร้างเมนูอาหาร ตัวเลือกเสริม ท็อปปิ้ง และราคาขายพิเศษ/จัมโบ้"),
      [this] { ui::ResponsiveModal::finish(this, QStringLiteral("food")); }, this);
  master_ = new QuickAddOptionCard(
      ui::Glyph::Barcode, QColor::fromRgba(ui::scale::kEmerald600), QColor::fromRgba(ui::scale::kEmerald50),
      QStringLiteral("บาร์โค้ด / สต็อก"), QStringLiteral("เพิ่มสินค้าหลัก"),
      QStringLiteral("เพิ่มสินค้าพร้อมรหัส SKU / บาร์โค้ด ต้นทุน และสต็อกเข้าคลังหลัก"),
      [this] { ui::ResponsiveModal::finish(this, QStringLiteral("master")); }, this);
  lay->addWidget(food_);
  lay->addWidget(master_);
}

void QuickAddChooserSheet::paintEvent(QPaintEvent*) {
  // The modal's ground is transparent: the chooser draws its own card.
  paintEditorCard(this, asSheet_);
}

}  // namespace qv::menu
