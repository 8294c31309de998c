/*
 * Builds the stock hub page and the animated cards it is made of; a tap on a card pushes another
 * screen onto the global navigator. Pointer events set a card's hovered and pressed flags, aim()
 * turns the flags into a target size, and two tweens carry the size and the hover look there. On a
 * tween step paintEvent() draws the border and ground at full size, then the graphics effect takes
 * that picture, scales it and lays the shadow beneath it. The page sets no layout on itself:
 * resizeEvent() places its one column by hand.
 */
#include "stock/inventory_screen.h"

#include <QEasingCurve>
#include <QEnterEvent>
#include <QGraphicsEffect>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "ingredients/ingredients_palette.h"
#include "ingredients/widgets/ingredient_history_screen.h"
#include "ingredients/widgets/ingredient_list_screen.h"
#include "ingredients/widgets/ingredient_receive_screen.h"
#include "stock/widgets/stock_report_screens.h"
#include "ui/app_icons.h"
#include "ui/layout.h"
#include "ui/navigator.h"
#include "ui/soft_shadow.h"
#include "ui/theme_tokens.h"
#include "ui/tween.h"
#include "ui/widgets/form_kit.h"
#include "ui/zarvopos_page_header.h"
#include "stock/stock_palette.h"

namespace qv::stock {

namespace pal = ingredients_palette;

namespace {
// The standard ease-in-out: cubic Bézier (0.42, 0) (0.58, 1).
QEasingCurve hubEaseInOut() {
  QEasingCurve c(QEasingCurve::BezierSpline);
  // The inner control points sit at heights 0 and 1, so the curve doesn't overshoot, and the
  // colours, alphas and sizes mixed with it stay between their two ends.
  c.addCubicBezierSegment(QPointF(0.42, 0.0), QPointF(0.58, 1.0), QPointF(1.0, 1.0));
  return c;
}
// Mixes each channel on its own, alpha included: t = 0 gives from and t = 1 gives to. Nothing
// clamps t, so callers must keep it within 0 to 1.
QColor hubMix(QRgb from, QRgb to, double t) {
  const QColor a = QColor::fromRgba(from), b = QColor::fromRgba(to);
  return QColor::fromRgbF(
      float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
      float(a.blueF() + (b.blueF() - a.blueF()) * t), float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}
double hubLerp(double a, double b, double t) { return a + (b - a) * t; }
constexpr double kCardRadius = 18;
constexpr double kShadowReach = 24;  // beyond the card: the deepest shadow's blur and drop
}  // namespace

// Draws the card at its scale about its centre over its shadow (which lies
// partly outside the card, where an effect may paint).
class ModernInteractiveCard::Effect : public QGraphicsEffect {
 public:
  explicit Effect(ModernInteractiveCard* owner) : QGraphicsEffect(owner), owner_(owner) {}
  // Has to cover whatever draw() paints, as Qt takes the repaint area from it: a deeper shadow
  // needs a larger kShadowReach, or its edge gets cut off. A 300 by 70 card yields 348 by 118.
  QRectF boundingRectFor(const QRectF& rect) const override {
    return rect.adjusted(-kShadowReach, -kShadowReach, kShadowReach, kShadowReach);
  }

 protected:
  void draw(QPainter* painter) override {
    QPoint offset;
    // NoPad leaves the shadow's margin out of the picture; offset receives the place where the
    // picture's top left corner belongs.
    const QPixmap shot = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
    const QRectF box = sourceBoundingRect(Qt::LogicalCoordinates);
    const double s = owner_->scale(), d = owner_->hoverDepth();
    painter->save();
    // The scale applies to the shadow and the picture alike, so they grow and shrink together.
    // Only the painting changes: the card's geometry, its neighbours and the rect() tested on
    // release stay as they are.
    ui::scaleAboutCentre(*painter, box, s);
    // Slate 900 at 2 %, 3 down, blur 12; hovered at 6 %, 8 down, blur 20.
    QColor shade = QColor::fromRgba(ui::colors::kSlate900);
    shade.setAlphaF(float(hubLerp(0.02, 0.06, d)));
    // The shadow goes down first so that the card covers its middle. Halfway into a hover (d =
    // 0.5) it has alpha 0.04, blur 16 and drop 5.5.
    ui::paintSoftShadow(*painter, box.adjusted(1, 1, -1, -1), kCardRadius,
                        ui::SoftShadow::blurred(shade, hubLerp(12, 20, d), hubLerp(3, 8, d)));
    painter->drawPixmap(offset, shot);
    painter->restore();
  }

 private:
  ModernInteractiveCard* owner_;
};

ModernInteractiveCard::ModernInteractiveCard(QWidget* child, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent),
      onTap_(std::move(onTap)),
      scaleTween_(new ui::Tween(kScaleMs, hubEaseInOut(), this)),
      hoverTween_(new ui::Tween(kHoverMs, hubEaseInOut(), this)),
      effect_(new Effect(this)) {
  setCursor(Qt::PointingHandCursor);
  setAttribute(Qt::WA_Hover);
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(14, 12, 14, 12);
  // The layout makes child a child of this card, which then owns it, so callers may pass a widget
  // without a parent.
  lay->addWidget(child);
  setGraphicsEffect(effect_);
  scaleTween_->setProgress(1);
  // Both redraws are needed: the effect's for the scale and the shadow, the widget's for the
  // border and ground, whose colours follow the hover tween.
  for (ui::Tween* t : {scaleTween_, hoverTween_})
    connect(t, &ui::Tween::valueChanged, this, [this] {
      effect_->update();
      update();
    });
}

ModernInteractiveCard::~ModernInteractiveCard() = default;

double ModernInteractiveCard::scale() const { return hubLerp(scaleFrom_, scaleTo_, scaleTween_->value()); }
double ModernInteractiveCard::hoverDepth() const { return hoverTween_->value(); }
QColor ModernInteractiveCard::borderColor() const {
  return hubMix(stock_palette::kHubCardBorder, ui::scale::kStone300, hoverDepth());
}
QColor ModernInteractiveCard::groundColor() const {
  return hubMix(ui::scale::kWhite, stock_palette::kHubCardHover, hoverDepth());
}

void ModernInteractiveCard::aim() {
  // Pressed wins over hovered, so a card held down under the pointer shrinks. The exact comparison
  // below works because both sides come from the same three constants; an unchanged target leaves
  // a running tween alone.
  const double target = pressed_ ? kPressedScale : hovered_ ? kHoveredScale : 1.0;
  if (target == scaleTo_) return;
  // Must be read before scaleTo_ changes, since scale() uses both ends. Starting from the size
  // drawn now avoids a jump: a press halfway through the growth runs from 1.004 to 0.975.
  scaleFrom_ = scale();
  scaleTo_ = target;
  scaleTween_->start();
}

void ModernInteractiveCard::enterEvent(QEnterEvent*) {
  hovered_ = true;
  hoverTween_->forward();
  aim();
}
void ModernInteractiveCard::leaveEvent(QEvent*) {
  hovered_ = false;
  hoverTween_->reverse();
  aim();
}
// The base class isn't called, so the event stays accepted and the press doesn't travel on to the
// parent widget.
void ModernInteractiveCard::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  pressed_ = true;
  aim();
}
void ModernInteractiveCard::mouseReleaseEvent(QMouseEvent* e) {
  // The flag is cleared and the size aimed before the tap runs, because the card may no longer
  // exist afterwards.
  const bool was = pressed_;
  pressed_ = false;
  aim();
  // A press that slid off the card is cancelled.
  if (was && e->button() == Qt::LeftButton && rect().contains(e->pos()) && onTap_) {
    // Calling a copy keeps the function and its captures alive even if onTap_ is destroyed with
    // the card while it runs. For the same reason no member may be touched after the call.
    const std::function<void()> tap = onTap_;  // the tap may take this card away
    tap();
  }
}
void ModernInteractiveCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(borderColor(), 1));
  p.setBrush(groundColor());
  // The half-pixel inset centres the 1-wide pen inside the widget; on the bare rect() half of the
  // line would fall outside and be clipped.
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kCardRadius, kCardRadius);
}

namespace {
// Made without a parent because it is built as an argument to the card's base constructor, before
// the card exists; the card's layout adopts it.
QWidget* tileContent(const QString& emoji, QRgb ground, const QString& title, const QString& subtitle) {
  auto* inner = new QWidget;
  auto* t = ui::form::label(title, {15, QFont::Bold, ui::scale::kStone800}, inner, ui::form::Fit::OneLine);
  auto* s = ui::form::label(subtitle, {12, QFont::Normal, ui::colors::kSlate500}, inner, ui::form::Fit::Wrap);
  inner->setLayout(ui::row(
      {ui::form::mark(ui::form::emojiMark(emoji, ground, 44, 13, 20), inner), ui::item(ui::column({t, s}, 2), 1),
       ui::form::label(QStringLiteral("›"), {20, QFont::Bold, ui::scale::kSlate400}, inner)},
      12));
  return inner;
}

OperationActionItem* tile(const QString& emoji, QRgb ground, const QString& title, const QString& subtitle,
                          std::function<void()> tap, const QString& name, QWidget* parent) {
  auto* card = new OperationActionItem(emoji, ground, title, subtitle, std::move(tap), parent);
  card->setObjectName(name);
  return card;
}
}  // namespace

OperationActionItem::OperationActionItem(const QString& emoji, QRgb ground, const QString& title,
                                         const QString& subtitle, std::function<void()> onTap, QWidget* parent)
    : ModernInteractiveCard(tileContent(emoji, ground, title, subtitle), std::move(onTap), parent) {
  // The title is drawn by a child label, so the card needs a name of its own for screen readers.
  setAccessibleName(title);
}

InventoryScreen::InventoryScreen(QWidget* parent) : QWidget(parent) {
  setObjectName("InventoryScreen");
  column_ = new QWidget(this);
  // The drawer's button on a root page, a back arrow above another.
  auto* menu = new ui::WayOutButton(
      {}, [] { openAppDrawer(QStringLiteral("inventory")); }, QColor::fromRgba(ui::colors::kSuccess), column_);
  menu->setObjectName("hub_menu");
  menu->setFixedSize(44, 44);
  menu->setAutoRaise(false);
  menu->setStyleSheet(QStringLiteral("QToolButton{background:white;border:1px solid %1;border-radius:22px;}")
                          .arg(ui::css(ui::scale::kSlate200)));
  auto* title = ui::form::label(kTitle, {20, 800, ui::scale::kStone800, QStringLiteral("Kanit")}, column_);
  auto* sub = ui::form::label(QStringLiteral("จัดการสต็อกสินค้าและวัตถุดิบทั้งหมดในหน้าเดียว"),
                              {12, QFont::Normal, ui::colors::kSlate500}, column_);
  auto* section =
      ui::form::label(QStringLiteral("🍴 วัตถุดิบ & สูตรในห้องครัว"), {15, QFont::Bold, ui::scale::kStone800}, column_);
  auto* tag = ui::form::pill(QStringLiteral("ในครัว"), ui::colors::kSuccess, ui::scale::kGreen50, column_);
  // Takes a function that makes the screen, not the screen itself, so a fresh one is built on each
  // tap, and none when there is no navigator.
  const auto push = [](QWidget* (*make)()) {
    return [make] {
      if (Navigator* nav = Navigator::global()) nav->push(make());
    };
  };
  // The lambda's explicit QWidget* return type is required: one returning the derived pointer
  // would not convert to the plain function pointer that push takes.
  auto* list =
      tile(QStringLiteral("🌿"), ui::colors::kSuccess, kIngredientTile,
           QStringLiteral("ดูยอดคงเหลือ รับเข้าสต็อก ตัดของเสีย และเพิ่มวัตถุดิบในหน้าเดียว"),
           push([]() -> QWidget* { return new ingredients::IngredientListScreen; }), "tile_ingredients", column_);
  auto* history =
      tile(QStringLiteral("🧾"), ui::scale::kViolet50, kHistoryTile,
           QStringLiteral("ดูรายการรับเข้า ขาย ตัดสต็อกตามสูตร และปรับยอดวัตถุดิบย้อนหลัง"),
           push([]() -> QWidget* { return new ingredients::IngredientHistoryScreen; }), "tile_history", column_);
  // The shop floor's ready-to-sell goods.
  auto* shopSection =
      ui::form::label(QStringLiteral("🏪 สินค้าสำเร็จรูป (พร้อมขาย)"), {15, QFont::Bold, ui::scale::kStone800}, column_);
  auto* shopTag = ui::form::pill(QStringLiteral("หน้าร้าน"), ui::scale::kSky700, ui::scale::kSky50, column_);
  // Builds the screen from its route name and pushes it under that name; a null screen is not
  // pushed. The pointer is kept until the tap, so route must be a string literal or live as long.
  const auto pushNamed = [](const char* route) {
    return [route] {
      if (Navigator* nav = Navigator::global())
        if (QWidget* screen = buildNamedRoute(QString::fromLatin1(route)))
          nav->push(screen, QString::fromLatin1(route));
    };
  };
  auto* balance = tile(QStringLiteral("📦"), ui::scale::kSky50, kBalanceTile,
                       QStringLiteral("เช็คสต็อกสินค้า คัดกรองของใกล้หมด และวิเคราะห์สุขภาพคลัง"),
                       push([]() -> QWidget* { return new StockBalanceScreen(QStringLiteral("all")); }),
                       "tile_stock_balance", column_);
  auto* receive = tile(QStringLiteral("▦"), ui::colors::kSuccess, kReceiveTile,
                       QStringLiteral("สแกนรับสินค้าเข้าคลัง ตัดของเสีย หรือปรับปรุงยอดในหน้าเดียว"), pushNamed("/receive"),
                       "tile_receive_stock", column_);
  auto* imports = tile(QStringLiteral("🕘"), ui::colors::kSlate100, kImportHistoryTile,
                       QStringLiteral("ตรวจสอบล็อตและบิลการรับสินค้าย้อนหลังทั้งหมดอย่างละเอียด"),
                       push([]() -> QWidget* { return new StockImportHistoryScreen; }), "tile_stock_history", column_);
  auto* receipt =
      tile(QStringLiteral("🧾"), ui::scale::kEmerald50, kReceiptTile,
           QStringLiteral("ถ่ายรูปบิล Makro, Lotus หรือตลาดสด เพื่ออ่านและรับเข้าหลายรายการอัตโนมัติ"),
           push([]() -> QWidget* { return new ingredients::IngredientReceiveScreen(false); }), "tile_receipt", column_);
  // This order, not the order of creation above, is what the user sees. The closing stretch takes
  // the spare height, keeping the tiles together at the top.
  column_->setLayout(
      ui::column({ui::row({menu, ui::column({title, sub}, 2), ui::stretch()}, 12), ui::space(12),
                  ui::row({section, ui::stretch(), tag}, 8), list, receipt, history, ui::space(10),
                  ui::row({shopSection, ui::stretch(), shopTag}, 8), balance, receive, imports, ui::stretch()},
                 10));
}

void InventoryScreen::resizeEvent(QResizeEvent*) {
  // Wide windows get a centred column: at 1280 by 800 it is 680 wide, starts at x = 300 and ends
  // 24 above the bottom edge.
  if (width() >= 1024) {
    const int w = qMin(680, width() - 56);
    column_->setGeometry((width() - w) / 2, 12, w, height() - 36);
  } else {
    // Narrower windows use the full width less 16 on each side, so 400 gives a column of 368.
    column_->setGeometry(16, 8, width() - 32, height() - 28);
  }
}

void InventoryScreen::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), QColor::fromRgba(pal::kPage));
}

}  // namespace qv::stock
