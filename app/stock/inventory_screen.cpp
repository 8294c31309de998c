#include "stock/inventory_screen.h"

#include <QEnterEvent>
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
#include "ui/theme_tokens.h"
#include "ui/widgets/form_kit.h"
#include "ui/zarvopos_page_header.h"

namespace qv::stock {

namespace pal = ingredients_palette;

ModernInteractiveCard::ModernInteractiveCard(QWidget* child, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), onTap_(std::move(onTap)) {
  setCursor(Qt::PointingHandCursor);
  setAttribute(Qt::WA_Hover);
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(14, 12, 14, 12);
  lay->addWidget(child);
}

void ModernInteractiveCard::enterEvent(QEnterEvent*) {
  hovered_ = true;
  update();
}
void ModernInteractiveCard::leaveEvent(QEvent*) {
  hovered_ = false;
  pressed_ = false;
  update();
}
void ModernInteractiveCard::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  pressed_ = true;
  update();
}
void ModernInteractiveCard::mouseReleaseEvent(QMouseEvent* e) {
  const bool was = pressed_;
  pressed_ = false;
  update();
  // A press that slid off the card is cancelled.
  if (was && e->button() == Qt::LeftButton && rect().contains(e->pos()) && onTap_) onTap_();
}
void ModernInteractiveCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const double inset = pressed_ ? 3 : 1;
  p.setPen(QPen(QColor::fromRgba(hovered_ ? pal::kStone300 : 0xFFF0EEEA), 1));
  p.setBrush(QColor::fromRgba(hovered_ ? 0xFFFFFEFC : pal::kWhite));
  p.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), 18, 18);
}

namespace {
QWidget* tile(const QString& emoji, QRgb ground, const QString& title, const QString& subtitle, std::function<void()> tap,
              const QString& name, QWidget* parent) {
  auto* inner = new QWidget;
  auto* t = ui::form::label(title, {15, QFont::Bold, pal::kStone800}, inner, ui::form::Fit::OneLine);
  auto* s = ui::form::label(subtitle, {12, QFont::Normal, ui::colors::kSlate500}, inner, ui::form::Fit::Wrap);
  inner->setLayout(ui::row({ui::form::mark(ui::form::emojiMark(emoji, ground, 44, 13, 20), inner),
                            ui::item(ui::column({t, s}, 2), 1),
                            ui::form::label(QStringLiteral("›"), {20, QFont::Bold, pal::kSlate400}, inner)},
                           12));
  auto* card = new ModernInteractiveCard(inner, std::move(tap), parent);
  card->setObjectName(name);
  card->setAccessibleName(title);
  return card;
}
}  // namespace

InventoryScreen::InventoryScreen(QWidget* parent) : QWidget(parent) {
  setObjectName("InventoryScreen");
  column_ = new QWidget(this);
  // The drawer's button on a root page, a back arrow above another.
  auto* menu = new ui::WayOutButton({}, [] { openAppDrawer(QStringLiteral("inventory")); },
                                    QColor::fromRgba(ui::colors::kSuccess), column_);
  menu->setObjectName("hub_menu");
  menu->setFixedSize(44, 44);
  menu->setAutoRaise(false);
  menu->setStyleSheet(QStringLiteral("QToolButton{background:white;border:1px solid %1;border-radius:22px;}").arg(ui::css(pal::kSlate200)));
  auto* title = ui::form::label(kTitle, {20, 800, pal::kStone800, QStringLiteral("Kanit")}, column_);
  auto* sub = ui::form::label(QStringLiteral("จัดการสต็อกสินค้าและวัตถุดิบทั้งหมดในหน้าเดียว"), {12, QFont::Normal, ui::colors::kSlate500},
                              column_);
  auto* section = ui::form::label(QStringLiteral("🍴 วัตถุดิบ & สูตรในห้องครัว"), {15, QFont::Bold, pal::kStone800}, column_);
  auto* tag = ui::form::pill(QStringLiteral("ในครัว"), ui::colors::kSuccess, pal::kGreen50, column_);
  const auto push = [](QWidget* (*make)()) {
    return [make] {
      if (Navigator* nav = Navigator::global()) nav->push(make());
    };
  };
  auto* list = tile(QStringLiteral("🌿"), ui::colors::kSuccess, kIngredientTile,
                    QStringLiteral("ดูยอดคงเหลือ รับเข้าสต็อก ตัดของเสีย และเพิ่มวัตถุดิบในหน้าเดียว"),
                    push([]() -> QWidget* { return new ingredients::IngredientListScreen; }), "tile_ingredients", column_);
  auto* history = tile(QStringLiteral("🧾"), pal::kViolet50, kHistoryTile,
                       QStringLiteral("ดูรายการรับเข้า ขาย ตัดสต็อกตามสูตร และปรับยอดวัตถุดิบย้อนหลัง"),
                       push([]() -> QWidget* { return new ingredients::IngredientHistoryScreen; }), "tile_history", column_);
  // The shop floor's ready-to-sell goods.
  auto* shopSection = ui::form::label(QStringLiteral("🏪 สินค้าสำเร็จรูป (พร้อมขาย)"), {15, QFont::Bold, pal::kStone800}, column_);
  auto* shopTag = ui::form::pill(QStringLiteral("หน้าร้าน"), pal::kSky700, pal::kSky50, column_);
  const auto pushNamed = [](const char* route) {
    return [route] {
      if (Navigator* nav = Navigator::global())
        if (QWidget* screen = buildNamedRoute(QString::fromLatin1(route))) nav->push(screen, QString::fromLatin1(route));
    };
  };
  auto* balance = tile(QStringLiteral("📦"), pal::kSky50, kBalanceTile,
                       QStringLiteral("เช็คสต็อกสินค้า คัดกรองของใกล้หมด และวิเคราะห์สุขภาพคลัง"),
                       push([]() -> QWidget* { return new StockBalanceScreen(QStringLiteral("all")); }), "tile_stock_balance",
                       column_);
  auto* receive = tile(QStringLiteral("▦"), ui::colors::kSuccess, kReceiveTile,
                       QStringLiteral("สแกนรับสินค้าเข้าคลัง ตัดของเสีย หรือปรับปรุงยอดในหน้าเดียว"), pushNamed("/receive"),
                       "tile_receive_stock", column_);
  auto* imports = tile(QStringLiteral("🕘"), ui::colors::kSlate100, kImportHistoryTile,
                       QStringLiteral("ตรวจสอบล็อตและบิลการรับสินค้าย้อนหลังทั้งหมดอย่างละเอียด"),
                       push([]() -> QWidget* { return new StockImportHistoryScreen; }), "tile_stock_history", column_);
  auto* receipt = tile(QStringLiteral("📥"), pal::kGreen50, kReceiptTile,
                       QStringLiteral("รับวัตถุดิบหลายรายการในใบเดียว ด้วยมือหรือสแกนใบเสร็จ"),
                       push([]() -> QWidget* { return new ingredients::IngredientReceiveScreen(false); }), "tile_receipt",
                       column_);
  column_->setLayout(ui::column({ui::row({menu, ui::column({title, sub}, 2), ui::stretch()}, 12), ui::space(12),
                                 ui::row({section, ui::stretch(), tag}, 8), list, receipt, history, ui::space(10),
                                 ui::row({shopSection, ui::stretch(), shopTag}, 8), balance, receive, imports,
                                 ui::stretch()},
                                10));
}

void InventoryScreen::resizeEvent(QResizeEvent*) {
  if (width() >= 1024) {
    const int w = qMin(680, width() - 56);
    column_->setGeometry((width() - w) / 2, 12, w, height() - 36);
  } else {
    column_->setGeometry(16, 8, width() - 32, height() - 28);
  }
}

void InventoryScreen::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), QColor::fromRgba(pal::kPage));
}

}  // namespace qv::stock
