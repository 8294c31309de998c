// The sales screen's page as a cashier sees it: arrangement by width, the
// left section's chips, products and table bills, the bill summary and the
// screen's own messages.
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPainter>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QStackedWidget>
#include <QTemporaryDir>

#include "pos_ui_fixture.h"
#include "support/screen_geometry.h"
#include "system/error_logger_service.h"
#include "session/preference_store.h"
#include "pos/widgets/category_list.h"
#include "pos/widgets/mobile_bottom_cart.h"
#include "pos/widgets/cart_panel.h"
#include "pos/widgets/pos_product_image.h"
#include "pos/widgets/pos_top_bar.h"
#include "pos/widgets/pos_top_notification.h"
#include "pos/widgets/product_grid.h"
#include "pos/widgets/table_list.h"
#include "ui/image_cache.h"

using posui::PosScreenFixture;
using qv::ui::PosProductImage;
using qv::ui::ProductCard;

namespace {

QVariantMap product(const QString& id, const QString& name, double price, const QString& category,
                    const QString& extraJson = {}) {
  QVariantMap m{{"id", id}, {"name", name}, {"price", price}, {"category_id", category}};
  if (!extraJson.isEmpty()) m.insert(QJsonDocument::fromJson(extraJson.toUtf8()).object().toVariantMap());
  return m;
}

QVariantMap bill(const QString& id, const QString& label, QVariant sortOrder, double price, int qty) {
  QVariantMap m{
      {"id", id}, {"table_label", label}, {"order_items", QVariantList{QVariantMap{{"price", price}, {"qty", qty}}}}};
  if (sortOrder.isValid()) m.insert("sort_order", sortOrder);
  return m;
}

QStringList shownProductIds(qv::ui::ProductGrid* grid) {
  QStringList out;
  for (ProductCard* c : grid->builtCards()) out << c->product().value("id").toString();
  return out;
}

QString pictureOf(QTemporaryDir& dir, const QString& name, QColor a, QColor b) {
  QImage img(400, 300, QImage::Format_RGB32);
  QPainter p(&img);
  QLinearGradient g(0, 0, 400, 300);
  g.setColorAt(0, a);
  g.setColorAt(1, b);
  p.fillRect(img.rect(), g);
  p.setBrush(QColor(255, 255, 255, 150));
  p.setPen(Qt::NoPen);
  p.drawEllipse(QPointF(200, 160), 110, 80);
  p.end();
  const QString path = dir.filePath(name);
  img.save(path, "PNG");
  return path;
}

void fillMenu(qv::PosScreenState* s, QTemporaryDir& dir) {
  s->catalogue.categoryList = {QVariantMap{{"id", "ALL"}, {"name", "ทั้งหมด"}},
                               QVariantMap{{"id", "c1"}, {"name", "อาหารจานเดียว"}, {"sort_order", 1}},
                               QVariantMap{{"id", "c2"}, {"name", "เครื่องดื่ม"}, {"sort_order", 2}},
                               QVariantMap{{"id", "c3"}, {"name", "ของหวาน"}, {"sort_order", 3}}};
  s->catalogue.productList = {
      product(
          "p1", "ข้าวกะเพราหมูสับไข่ดาว", 60, "c1",
          QString(R"({"local_image_path":"%1"})").arg(pictureOf(dir, "p1.png", QColor(0xD9480F), QColor(0xFAB005)))),
      product(
          "p2", "ผัดไทยกุ้งสด", 80, "c1",
          QString(R"({"local_image_path":"%1"})").arg(pictureOf(dir, "p2.png", QColor(0xE8590C), QColor(0xFFD8A8)))),
      product("p3", "ข้าวมันไก่", 50, "c1"),
      product(
          "p4", "ชาไทยเย็น", 45, "c2",
          QString(R"({"local_image_path":"%1"})").arg(pictureOf(dir, "p4.png", QColor(0xF76707), QColor(0xFFF4E6)))),
      product("p5", "กาแฟเย็น", 55, "c2", R"({"local_image_path":"/no/such/file.png"})"),
      product("p6", "น้ำเปล่า", 10, "c2", R"({"barcode":"8851234567890"})"),
      product("p7", "บัวลอยไข่หวาน", 35, "c3"),
      product(
          "p8", "ข้าวเหนียวมะม่วง", 90, "c3",
          QString(R"({"local_image_path":"%1"})").arg(pictureOf(dir, "p8.png", QColor(0xFCC419), QColor(0x94D82D)))),
  };
  s->bill.cartLines = {QVariantMap{{"product_id", "p1"}, {"name", "ข้าวกะเพราหมูสับไข่ดาว"}, {"price", 60}, {"qty", 2}},
                       QVariantMap{{"product_id", "p4"}, {"name", "ชาไทยเย็น"}, {"price", 45.5}, {"qty", 1}}};
}

// ------------------------------------------------------------------ arrangement

TEST_F(PosScreenFixture, ArrangementFollowsTheWindowWidth) {
  open(1280, 720);
  struct Case {
    int width;
    bool desktop;
    int columnWidth;
    int margin;
  };
  const Case cases[] = {
      {.width = 1024, .desktop = false, .columnWidth = 1024, .margin = 8},
      {.width = 1025, .desktop = true, .columnWidth = 1025, .margin = 24},
      {.width = 1280, .desktop = true, .columnWidth = 1280, .margin = 24},
      {.width = 1366, .desktop = true, .columnWidth = 1366, .margin = 24},
      {.width = 1500, .desktop = true, .columnWidth = 1366, .margin = 24},
      {.width = 800, .desktop = false, .columnWidth = 800, .margin = 8},
      {.width = 420, .desktop = false, .columnWidth = 420, .margin = 8},
  };
  for (const Case& c : cases) {
    resize(c.width, 760);
    qv::PosScreenView* v = view();
    EXPECT_EQ(v->isDesktopLayout(), c.desktop) << c.width;
    EXPECT_EQ(v->contentColumn()->width(), c.columnWidth) << c.width;
    EXPECT_EQ(v->contentColumn()->x(), (c.width - c.columnWidth) / 2) << c.width;
    EXPECT_EQ(v->leftSection()->x(), c.margin) << c.width;
    EXPECT_EQ(v->cartPanel()->isVisible(), c.desktop) << c.width;
    EXPECT_EQ(v->bottomCart()->isVisible(), !c.desktop) << c.width;
    if (c.desktop) {
      // Left flex 7, cart flex 4, 24 between them.
      const double share = double(v->leftSection()->width()) / (v->leftSection()->width() + v->cartPanel()->width());
      EXPECT_NEAR(share, 7.0 / 11.0, 0.01) << c.width;
      EXPECT_EQ(v->cartPanel()->x() - v->leftSection()->geometry().right() - 1, 24) << c.width;
    } else {
      EXPECT_EQ(v->bottomCart()->y(), v->leftSection()->geometry().bottom() + 1) << c.width;
    }
    // The top bar: 64 high when wide, 48 when narrow.
    EXPECT_EQ(v->topBar()->height(), c.width >= 768 ? 64 : 48) << c.width;
  }
}

// The product tiles in a desktop, a tablet and a phone window: each name is
// drawn no smaller than reads at a counter (its ink, read back from the
// drawn tile, as tall as that size's), keeps to its two lines between the
// picture and the price, and the price stays inside its tile whole.
TEST_F(PosScreenFixture, TileNamesAndPricesReadAtEveryWindowSize) {
  QTemporaryDir dir;
  open(1280, 720);
  fill([&] {
    fillMenu(state(), dir);
    state()->catalogue.productList.append(product("p9", "ก๋วยเตี๋ยวเรือน้ำตกหมูตุ๋นสูตรโบราณ", 1290, "c1"));
  });
  const double pxPerPt = 96.0 / 72.0;
  const struct { int w, h; } sizes[] = {{1280, 720}, {800, 700}, {480, 800}};
  for (const auto& size : sizes) {
    SCOPED_TRACE(QString("%1x%2").arg(size.w).arg(size.h).toStdString());
    resize(size.w, size.h);
    const QList<ProductCard*> cards = view()->productGrid()->builtCards();
    ASSERT_EQ(cards.size(), 9);
    for (ProductCard* card : cards) {
      SCOPED_TRACE(card->product().value("id").toString().toStdString());
      if (!card->isVisible()) continue;  // below the fold
      const QFont name = card->nameFont(), price = card->priceFont();
      EXPECT_GE(name.pointSizeF() * pxPerPt, ProductCard::kReadableNameSize - 0.01) << card->width();
      EXPECT_GE(price.pointSizeF() * pxPerPt, ProductCard::kReadableNameSize - 0.01) << card->width();
      // The picture keeps a useful share of the tile above the text.
      PosProductImage* image = card->image();
      ASSERT_NE(image, nullptr);
      EXPECT_GE(image->height(), card->height() / 3) << card->width() << "x" << card->height();
      // The ink of the name's first line: its dark pixels under the picture.
      const QImage shot = card->grab().toImage();
      const double dpr = shot.devicePixelRatio();
      const QFontMetricsF nfm(name), pfm(price);
      const int top = int((image->geometry().bottom() + 1) * dpr);
      const int lineEnd = int((image->geometry().bottom() + 5 + nfm.height()) * dpr);
      int first = -1, last = -1;
      for (int y = top; y < lineEnd && y < shot.height(); ++y)
        for (int x = int(10 * dpr); x < shot.width() - int(10 * dpr); ++x)
          if (shot.pixelColor(x, y).lightness() < 110) {
            if (first < 0) first = y;
            last = y;
            break;
          }
      ASSERT_GE(first, 0) << "no name drawn";
      // Thai letters' ink, from the marks above to the vowels below, spans
      // about the font's size (an 8 px name inks about 8 pixels).
      EXPECT_GE((last - first + 1) / dpr, ProductCard::kReadableNameSize * 0.9);
      // The price line ends inside the tile, whole.
      const double priceBottom = image->geometry().bottom() + 5 + 2 * nfm.height() + pfm.height();
      EXPECT_LE(priceBottom, card->height()) << card->height();
      EXPECT_LE(pfm.horizontalAdvance(card->priceText()), card->width() - 16);
    }
  }
}

TEST_F(PosScreenFixture, CategoryChipFiltersTheGrid) {
  open(1280, 720);
  QTemporaryDir dir;
  fill([&] { fillMenu(state(), dir); });
  qv::ui::ProductGrid* grid = view()->productGrid();
  EXPECT_EQ(grid->categoryList()->shownIds(), QStringList({"ALL", "c1", "c2", "c3"}));
  EXPECT_EQ(shownProductIds(grid), QStringList({"p1", "p2", "p3", "p4", "p5", "p6", "p7", "p8"}));
  click(grid->categoryList()->chipFor("c2"));
  EXPECT_EQ(state()->catalogue.selectedCategoryId, "c2");
  EXPECT_EQ(shownProductIds(grid), QStringList({"p4", "p5", "p6"}));
  // Barcode products switched off, and the saved product order.
  fill([&] {
    state()->display.showBarcodeProducts = false;
    state()->catalogue.productOrder = {"p5", "p4"};
  });
  EXPECT_EQ(shownProductIds(grid), QStringList({"p5", "p4"}));
  // Toppings only under their own chip.
  fill([&] {
    state()->catalogue.toppingGroups = {
        QVariantMap{{"id", "g1"},
                    {"name", "เพิ่ม"},
                    {"choices", QVariantList{QVariantMap{{"id", "t1"}, {"name", "ไข่ดาว"}, {"price", 10}}}}}};
    state()->catalogue.selectedCategoryId = "ALL";
  });
  EXPECT_EQ(grid->categoryList()->shownIds().last(), "topping_cat");
  EXPECT_FALSE(shownProductIds(grid).contains("topping:t1"));
  click(grid->categoryList()->chipFor("topping_cat"));
  EXPECT_EQ(shownProductIds(grid), QStringList({"topping:t1"}));
  // A category with nothing in it: the search area stays as the products anchor.
  click(grid->categoryList()->chipFor("c3"));
  fill([&] { state()->catalogue.productList.clear(); });
  EXPECT_TRUE(grid->showsEmptyArea());
  EXPECT_EQ(state()->tourTargets.products.data(), grid->emptyArea());
}

// The search field's hint ("สแกนบาร์โค้ด / พิมพ์ค้นหา...") offers a search:
// typing a name (or part of a code) shows the matching products of every
// category as it is typed, and Enter on a name keeps that search instead of
// reporting a code that is not found; other text still goes to the codes.
// Typed as the keyboard sends it: one key event per character with its text
// (the Thai letters have no key code of their own).
void typeInto(QWidget* w, const QString& text) {
  for (QChar ch : text) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(ch));
    QApplication::sendEvent(w, &release);
  }
}

TEST_F(PosScreenFixture, TheSearchFieldFindsProductsByName) {
  open(1280, 720);
  QTemporaryDir dir;
  fill([&] { fillMenu(state(), dir); });
  fill([&] { state()->bill.cartLines.clear(); });
  qv::ui::ProductGrid* grid = view()->productGrid();
  QLineEdit* field = grid->searchField();
  ASSERT_NE(field, nullptr);
  click(grid->categoryList()->chipFor("c3"));
  const struct {
    const char* typed;
    QStringList shown;
  } cases[] = {
      {.typed = "ข้าว", .shown = {"p1", "p3", "p8"}},
      {.typed = "ไทย", .shown = {"p2", "p4"}},
      {.typed = "885123", .shown = {"p6"}},
      {.typed = "", .shown = {"p7", "p8"}},  // the chosen category again
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    field->selectAll();
    if (QString(c.typed).isEmpty())
      QTest::keyClick(field, Qt::Key_Backspace);
    else
      typeInto(field, QString::fromUtf8(c.typed));
    pump();
    EXPECT_EQ(shownProductIds(grid), c.shown);
    EXPECT_EQ(field->text(), QString::fromUtf8(c.typed));
  }
  typeInto(field, QStringLiteral("ผัดไทย"));
  QTest::keyClick(field, Qt::Key_Return);
  pump();
  EXPECT_EQ(field->text(), QStringLiteral("ผัดไทย"));
  EXPECT_EQ(shownProductIds(grid), QStringList{"p2"});
  EXPECT_TRUE(state()->bill.cartLines.isEmpty());
  // Text that is no name goes to the code lookup, which empties the field.
  field->selectAll();
  typeInto(field, QStringLiteral("0000000000000"));
  pump();
  EXPECT_TRUE(grid->showsEmptyArea());
  QTest::keyClick(field, Qt::Key_Return);
  pump();
  EXPECT_TRUE(field->text().isEmpty());
  EXPECT_EQ(shownProductIds(grid), QStringList({"p7", "p8"}));
  EXPECT_TRUE(state()->bill.cartLines.isEmpty());
}

// A line added by staff to a table bill carries the dark "เพิ่ม" tag in the
// card's top right corner. It once sat over the start of the name (placed
// before the card had its width), covering the name's tone mark, and its own
// marks were cut at its top edge.
TEST(CartLineAddedTag, SitsInTheTopRightCornerAndShowsItsMarks) {
  qv::ui::CartLineCard card;
  qv::cart::CartLineView v;
  v.name = QStringLiteral("เอสเพรสโซ่");
  v.amount = 45;
  v.qtyPill = QStringLiteral("x1");
  v.canEdit = true;
  v.addedBadge = true;
  card.setLine(v, false, false, false, true);
  card.resize(380, card.sizeHint().height());
  card.show();
  qvtest::processEvents();
  auto* tag = card.findChild<QLabel*>("cart_line_added");
  auto* name = card.findChild<QLabel*>("cart_line_name");
  auto* amount = card.findChild<QLabel*>("cart_line_amount");
  ASSERT_TRUE(tag && name && amount);
  ASSERT_TRUE(tag->isVisible());
  EXPECT_GE(tag->x(), card.width() - tag->width() - 12);
  EXPECT_LE(tag->y(), 4);
  EXPECT_FALSE(tag->geometry().intersects(name->geometry()));
  EXPECT_FALSE(tag->geometry().intersects(amount->geometry()));
  // The white letters stay off the tag's top and bottom rows: nothing cut.
  const QImage img = tag->grab().toImage();
  const auto whiteIn = [&img](int y) {
    int n = 0;
    for (int x = 0; x < img.width(); ++x) n += QColor(img.pixel(x, y)).lightness() > 160;
    return n;
  };
  int ink = 0;
  for (int y = 0; y < img.height(); ++y) ink += whiteIn(y);
  EXPECT_GT(ink, 10);
  EXPECT_EQ(whiteIn(0), 0);
  EXPECT_EQ(whiteIn(img.height() - 1), 0);
  qvtest::grab(&card, "cart_line_added_tag");
}

// A line with a size and two long toppings at the bill column's narrowest
// width (the narrowest window that shows the column): its chips wrap onto
// further rows, and the amount and the quantity pill stay whole inside the
// card. A row that did not wrap pushed both past the card's right edge.
TEST_F(PosScreenFixture, ACustomisedLineKeepsItsAmountAndQuantityInsideItsCard) {
  open(1025, 720);
  QTemporaryDir dir;
  fill([&] {
    fillMenu(state(), dir);
    state()->catalogue.productList[3].insert("price_special", 55);  // the line offers "แก้ไข"
    state()->bill.cartLines = {QVariantMap{
        {"product_id", "p4"},
        {"name", "ชาไทยเย็น"},
        {"price", 1055.5},
        {"qty", 1},
        {"variant", "special"},
        {"toppings_snapshot",
         QVariantList{QVariantMap{{"topping_name", "ไข่มุกบราวน์ชูการ์พรีเมียม"}, {"price", 15}, {"quantity", 1}},
                      QVariantMap{{"topping_name", "วุ้นมะพร้าวอ่อนน้ำหอม"}, {"price", 12.5}, {"quantity", 2}}}}}};
  });
  qv::ui::CartPanel* panel = view()->cartPanel();
  ASSERT_TRUE(panel->isVisible());
  qv::ui::CartLineCard* card = panel->card(0);
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(card->chipTexts(), (QStringList{"พิเศษ", "ไข่มุกบราวน์ชูการ์พรีเมียม +฿15", "วุ้นมะพร้าวอ่อนน้ำหอม x2 +฿25", "แก้ไข"}));
  auto* amount = card->findChild<QLabel*>("cart_line_amount");
  auto* pill = card->findChild<QLabel*>("cart_line_qty");
  ASSERT_TRUE(amount && pill);
  EXPECT_EQ(amount->text(), "฿1,095.50");
  EXPECT_EQ(pill->text(), "x1");
  // The card lies inside the visible part of the list, and the amount and
  // the pill inside the card at their full width.
  auto* lines = panel->findChild<QWidget*>("cart_lines");
  ASSERT_NE(lines, nullptr);
  const QRect cardInList(card->mapTo(lines, QPoint(0, 0)), card->size());
  EXPECT_TRUE(lines->rect().contains(cardInList)) << cardInList.x() << "," << cardInList.width();
  for (QLabel* l : {amount, pill}) {
    SCOPED_TRACE(l->objectName().toStdString());
    EXPECT_TRUE(card->rect().adjusted(4, 4, -4, -4).contains(l->geometry()));
    EXPECT_GE(l->width(), l->sizeHint().width());
  }
  // Every chip sits in the card, left of the amount, on at least two rows.
  QList<QWidget*> chips = card->findChildren<QWidget*>("cart_line_chip");
  chips << card->editChip();
  ASSERT_EQ(chips.size(), 4);
  QSet<int> rows;
  for (QWidget* chip : chips) {
    const QRect r(chip->mapTo(card, QPoint(0, 0)), chip->size());
    EXPECT_TRUE(card->rect().contains(r)) << chip->objectName().toStdString();
    EXPECT_LE(r.right(), amount->x()) << chip->objectName().toStdString();
    rows.insert(r.y());
  }
  EXPECT_GE(rows.size(), 2);
  qvtest::grab(panel, "cart_line_wrapped_chips_1025");
}

// The header's round badge and its title are one control: both carry the
// wallet, the tip "แตะเพื่อดูสรุปยอดขายวันนี้" and the tap that opens
// today's summary; while lines are chosen for deletion neither does anything.
TEST(CartPanelBadge, BadgeAndTitleOpenTodaysSummary) {
  QWidget host;
  auto* panel = new qv::ui::CartPanel(&host);
  int taps = 0;
  qv::ui::CartPanel::Params p;
  p.cartLines = {QVariantMap{{"product_id", "p1"}, {"name", "ชาไทย"}, {"price", 45}, {"qty", 1}}};
  p.onRemoveSelectedLines = [](QList<int>) -> QCoro::Task<> { co_return; };
  p.onTitleTap = [&] { ++taps; };
  panel->setParams(p);
  host.resize(380, 640);
  panel->resize(380, 640);
  host.show();
  qvtest::processEvents();
  auto* badge = panel->findChild<QLabel*>("cart_badge");
  auto* title = panel->findChild<QLabel*>("cart_title");
  ASSERT_TRUE(badge && title);
  EXPECT_EQ(panel->badgeGlyph(), qv::ui::Glyph::Wallet);
  qvtest::grab(panel, "cart_header_wallet_badge");
  for (QLabel* part : {badge, title}) {
    SCOPED_TRACE(part->objectName().toStdString());
    EXPECT_EQ(part->toolTip(), QString::fromUtf8("แตะเพื่อดูสรุปยอดขายวันนี้"));
    const int before = taps;
    QTest::mouseClick(part, Qt::LeftButton);
    EXPECT_EQ(taps, before + 1);
  }
  panel->enterSelectionMode();
  qvtest::processEvents();
  EXPECT_EQ(panel->badgeGlyph(), qv::ui::Glyph::Checklist);
  qvtest::grab(panel, "cart_header_selection_badge");
  for (QLabel* part : {badge, title}) {
    EXPECT_EQ(part->toolTip(), QString::fromUtf8("เลือกรายการเพื่อลบ"));
    QTest::mouseClick(part, Qt::LeftButton);
  }
  EXPECT_EQ(taps, 2);
  // Without today's summary to open, the title is plain.
  panel->leaveSelectionMode();
  p.onTitleTap = {};
  panel->setParams(p);
  for (QLabel* part : {badge, title}) {
    EXPECT_TRUE(part->toolTip().isEmpty());
    QTest::mouseClick(part, Qt::LeftButton);
  }
  EXPECT_EQ(taps, 2);
}

TEST_F(PosScreenFixture, ProductTapAndPictureFallback) {
  open(1280, 720);
  QTemporaryDir dir;
  fill([&] {
    fillMenu(state(), dir);
    state()->bill.cartLines.clear();
  });
  // What a tap added: the product of each line, once per unit.
  auto tapped = [&] {
    QStringList ids;
    for (const QVariantMap& l : state()->bill.cartLines)
      for (qint64 i = 0; i < l.value("qty").toLongLong(); ++i) ids << l.value("id").toString();
    return ids;
  };
  qv::ui::ProductGrid* grid = view()->productGrid();
  ProductCard* first = grid->cardAt(0);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(state()->tourTargets.products.data(), first);
  // Two taps within 120 ms count once.
  click(first);
  click(first);
  EXPECT_EQ(tapped(), QStringList({"p1"}));
  clock.advance(ProductCard::kPressResetMs);
  click(first);
  EXPECT_EQ(tapped(), QStringList({"p1", "p1"}));
  // Pictures: a cached file, a file that is gone, no picture at all.
  struct Picture {
    int index;
    PosProductImage::Shown shown;
  };
  const Picture cases[] = {
      {.index = 0, .shown = PosProductImage::Shown::LocalFile},
      {.index = 4, .shown = PosProductImage::Shown::Placeholder},
      {.index = 2, .shown = PosProductImage::Shown::Placeholder},
  };
  for (const auto& [index, shown] : cases) {
    ASSERT_NE(grid->cardAt(index), nullptr) << index;
    ASSERT_NE(grid->cardAt(index)->image(), nullptr) << index;
    EXPECT_EQ(grid->cardAt(index)->image()->shown(), shown) << index;
  }
  // The card keeps its state across a rebuild with the same product (a
  // search that still finds it); without pictures the cards lose their
  // picture area.
  fill([&] { state()->scanner.searchText = QStringLiteral("กะเพรา"); });
  EXPECT_EQ(grid->cardAt(0), first);
  EXPECT_EQ(grid->searchField()->text(), QStringLiteral("กะเพรา"));
  fill([&] { state()->display.showProductImages = false; });
  EXPECT_TRUE(grid->cardAt(0)->image() == nullptr || grid->cardAt(0)->image()->isHidden());
  EXPECT_NEAR(double(grid->cardAt(0)->width()) / grid->cardAt(0)->height(), 1.75, 0.05);
}

// The sale screen's lists that scroll (the product grid, the bill's lines,
// the table bills) show the kit's thin bar, not the toolkit's arrowed one.
TEST_F(PosScreenFixture, ItsListsScrollWithTheThinBar) {
  open(1280, 720);
  QVariantList lines;
  QList<QVariantMap> products;
  QList<QVariantMap> bills;
  for (int i = 1; i <= 40; ++i) {
    products << product(QStringLiteral("p%1").arg(i), QStringLiteral("เมนูที่ %1").arg(i), 40 + i, "c1");
    bills << bill(QStringLiteral("o%1").arg(i), QStringLiteral("โต๊ะ %1").arg(i), {}, 50, 1);
  }
  fill([&] {
    state()->catalogue.categoryList = {QVariantMap{{"id", "ALL"}, {"name", "ทั้งหมด"}},
                                       QVariantMap{{"id", "c1"}, {"name", "อาหาร"}, {"sort_order", 1}}};
    state()->catalogue.productList = products;
    state()->bill.cartLines.clear();
    for (int i = 1; i <= 20; ++i)
      state()->bill.cartLines.append(QVariantMap{{"product_id", QStringLiteral("p%1").arg(i)},
                                                 {"name", QStringLiteral("เมนูที่ %1").arg(i)},
                                                 {"price", 40 + i},
                                                 {"qty", 1}});
  });
  struct Case {
    const char* name;
    QAbstractScrollArea* area;
  };
  const auto barShown = [](QAbstractScrollArea* a) { return a->verticalScrollBar()->isVisibleTo(a->window()); };
  const Case walkIn[] = {{"product grid", view()->productGrid()->scrollArea()},
                         {"bill lines", view()->cartPanel()->findChild<QAbstractScrollArea*>("cart_lines")}};
  for (const Case& c : walkIn) {
    ASSERT_NE(c.area, nullptr) << c.name;
    EXPECT_TRUE(barShown(c.area)) << c.name << ": too short to scroll";
    EXPECT_EQ(qvtest::plainScrollBars(c.area).join('\n').toStdString(), "") << c.name;
  }
  fill([&] {
    state()->bill.posMode = "tables";
    state()->tables.unpaidOrders = bills;
  });
  auto* tables = view()->tableList()->findChild<QAbstractScrollArea*>();
  ASSERT_NE(tables, nullptr);
  EXPECT_TRUE(barShown(tables));
  EXPECT_EQ(qvtest::plainScrollBars(tables).join('\n').toStdString(), "");
}

TEST_F(PosScreenFixture, TableBillsListedAndSelected) {
  open(1280, 720);
  int openTable = 0;
  fill([&] {
    state()->bill.posMode = "tables";
    state()->tables.unpaidOrders = {bill("o10", "โต๊ะ 10", {}, 100, 1), bill("o2", "โต๊ะ 2", {}, 50, 3),
                                    bill("vip", "VIP", 1, 200, 2)};
  });
  qv::ui::TableList* list = view()->tableList();
  ASSERT_TRUE(list->isVisible());
  EXPECT_EQ(list->headerText(), "รายการค้างชำระ (3 โต๊ะ)");
  QStringList order;
  for (QWidget* c : list->cards()) order << c->property("bill_id").toString();
  // A table with a sort order first, then natural order of the labels.
  EXPECT_EQ(order, QStringList({"vip", "o2", "o10"}));
  EXPECT_EQ(view()->topBar()->segmentBadge("tables"), 3);
  EXPECT_TRUE(view()->topBar()->segmentActive("tables"));
  EXPECT_EQ(list->findChild<QPushButton*>("open_new_table")->isVisible(), false);
  // Tap selects, tapping the selected one clears.
  click(list->cards()[1]);
  ASSERT_TRUE(state()->bill.selectedTableOrder.has_value());
  EXPECT_EQ(state()->bill.selectedTableOrder->value("id").toString(), "o2");
  EXPECT_EQ(state()->bill.posMode, "tables");
  EXPECT_TRUE(list->cards()[1]->property("selected").toBool());
  EXPECT_EQ(view()->cartPanel()->chipText(), "โต๊ะ โต๊ะ 2");
  EXPECT_EQ(view()->cartPanel()->cardCount(), 1);
  EXPECT_EQ(view()->cartPanel()->card(0)->view().qtyPill, "x3");
  click(list->cards()[1]);
  EXPECT_FALSE(state()->bill.selectedTableOrder.has_value());
  // With the table selector given, its buttons show and open it.
  view()->onOpenTableSelector = [&] { ++openTable; };
  fill([&] { state()->tables.unpaidOrders.clear(); });
  EXPECT_TRUE(list->showsEmptyState());
  EXPECT_FALSE(view()->topBar()->segmentBadge("tables").has_value());
  click(list->findChild<QPushButton*>("open_first_table"));
  click(view()->topBar()->qrButton());
  EXPECT_EQ(openTable, 2);
}

TEST_F(PosScreenFixture, ActiveTableBannerAndBill) {
  open(1280, 720);
  EXPECT_TRUE(view()->cartPanel()->showsEmpty());
  EXPECT_FALSE(view()->cartPanel()->footerShown());
  EXPECT_TRUE(view()->activeTableBannerText().isEmpty());
  QTemporaryDir dir;
  fill([&] { fillMenu(state(), dir); });
  EXPECT_EQ(view()->cartPanel()->cardCount(), 2);
  EXPECT_EQ(view()->cartPanel()->payableText(), qv::PosBillState::formatCurrency(165.5));
  EXPECT_FALSE(view()->cartPanel()->showsEmpty());
  fill([&] { state()->bill.selectedTableOrder = bill("o5", "5", {}, 70, 2); });
  EXPECT_EQ(view()->activeTableBannerText(), "สั่งอาหารให้: โต๊ะ 5");
  EXPECT_FALSE(view()->findChild<QPushButton*>("pos_switch_to_walk_in")->isVisibleTo(view()));
  // The narrow page: the bottom bar carries the same sums and the table chip.
  resize(420, 860);
  qv::ui::MobileBottomCart* bar = view()->bottomCart();
  EXPECT_EQ(bar->countText(), "2");
  EXPECT_EQ(bar->amountText(), qv::PosBillState::formatCurrency(140));
  EXPECT_EQ(bar->tableChipText(), "โต๊ะ 5");
  fill([&] { state()->bill.selectedTableOrder->insert("table_label", ""); });
  EXPECT_EQ(bar->tableChipText(), "");
  fill([&] {
    state()->bill.selectedTableOrder.reset();
    state()->bill.cartLines.clear();
  });
  EXPECT_EQ(bar->countText(), "0");
  EXPECT_EQ(state()->tourTargets.cart.data(), bar);
  // Tables segment label by width.
  EXPECT_EQ(view()->topBar()->segmentLabel("tables"), qv::ui::PosTopBar::kTablesLabel);
  resize(380, 860);
  EXPECT_EQ(view()->topBar()->segmentLabel("tables"), "");
}

TEST_F(PosScreenFixture, ModeSegmentsSwitchTheMode) {
  open(1280, 720);
  click(view()->topBar()->segment("tables"));
  EXPECT_EQ(state()->bill.posMode, "tables");
  EXPECT_TRUE(view()->topBar()->segmentActive("tables"));
  click(view()->topBar()->segment("pos"));
  EXPECT_EQ(state()->bill.posMode, "pos");
  // Tapping the active one again keeps it.
  click(view()->topBar()->segment("pos"));
  EXPECT_EQ(state()->bill.posMode, "pos");
}

// ------------------------------------------------------------------ feedback

qv::ui::PosTopNotification* shownNotification(qv::PosScreenState* s) {
  return qobject_cast<qv::ui::PosTopNotification*>(s->topNotificationEntry.data());
}

TEST_F(PosScreenFixture, TopNotificationReplacesAndTimesOut) {
  open(1280, 720);
  state()->showPosToast("เพิ่มสินค้าแล้ว");
  auto* first = shownNotification(state());
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->color(), QColor::fromRgba(0xFF15803D));
  EXPECT_EQ(first->icon(), qv::ui::Glyph::CheckCircle);
  clock.advance(1500);
  state()->showPosToast("บันทึกไม่สำเร็จ", false);
  auto* second = shownNotification(state());
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, first);
  EXPECT_EQ(second->color(), QColor::fromRgba(0xFFDC2626));
  EXPECT_EQ(second->icon(), qv::ui::Glyph::Exclamation);
  // Its own 2,200 ms from now.
  clock.advance(2199);
  EXPECT_EQ(shownNotification(state()), second);
  clock.advance(1);
  EXPECT_EQ(state()->topNotificationEntry.data(), nullptr);
  EXPECT_EQ(state()->topNotificationTimer, nullptr);
  // Centred, 64 below the top, at most the width minus 36; a tap hides it.
  state()->showTopNotification(QColor(Qt::blue), "table", QString(300, QChar(u'ก')));
  auto* third = shownNotification(state());
  ASSERT_NE(third, nullptr);
  const QRect card = third->cardRect().translated(third->pos()).toAlignedRect();
  EXPECT_NEAR(card.center().x(), 640, 2);
  EXPECT_NEAR(card.top(), 64, 1);
  EXPECT_LE(card.width(), 1280 - 36 + 1);
  EXPECT_EQ(third->lines().size(), 2);
  EXPECT_TRUE(third->lines().last().endsWith(QChar(0x2026)));
  QTest::mouseClick(third, Qt::LeftButton, {}, third->cardRect().center().toPoint());
  pump();
  EXPECT_EQ(state()->topNotificationEntry.data(), nullptr);
}

TEST_F(PosScreenFixture, ToastWithErrorLogsRawTextAndShowsSanitised) {
  open(1280, 720);
  state()->showPosToast("Exception: ชำระเงินไม่สำเร็จ", false, "DatabaseException: disk I/O error", "pay");
  auto* shown = shownNotification(state());
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->text(), "ชำระเงินไม่สำเร็จ");
  QString record;
  ASSERT_TRUE(qvtest::waitUntil([&] {
    clock.advance(0);
    for (const QString& r :
         qv::PreferenceStore::instance().getStringList(qv::ErrorLoggerService::kPendingLogsKey).value_or(QStringList()))
      if (r.contains("disk I/O error")) record = r;
    return !record.isEmpty();
  }));
  const QVariantMap rec = QJsonDocument::fromJson(record.toUtf8()).object().toVariantMap();
  EXPECT_EQ(rec.value("screen_name").toString(), "POS Screen");
  EXPECT_TRUE(record.contains("Exception: ชำระเงินไม่สำเร็จ")) << record.toStdString();
  EXPECT_TRUE(record.contains("\"pay\"")) << record.toStdString();
}

// A memory warning empties the shared picture cache the product cards fill.
TEST_F(PosScreenFixture, MemoryPressureClearsTheSharedPictureCache) {
  QTemporaryDir dir;
  qv::ui::ImageCache::instance().clear();
  open(1280, 720);
  fill([&] { fillMenu(state(), dir); });
  ASSERT_GE(qv::ui::ImageCache::instance().count(), 4);  // the four picture files
  state()->didHaveMemoryPressure();
  EXPECT_EQ(qv::ui::ImageCache::instance().count(), 0);
  EXPECT_EQ(qv::ui::ImageCache::instance().bytes(), 0);
}

TEST_F(PosScreenFixture, NothingAfterDispose) {
  open(1280, 720);
  state()->dispose();
  state()->showPosToast("ไม่ควรแสดง");
  EXPECT_EQ(state()->topNotificationEntry.data(), nullptr);
  view()->rebuild();
  resize(800, 600);
  EXPECT_FALSE(view()->isDesktopLayout());
}

// ------------------------------------------------------------------ pull to refresh

TEST(ProductGridRefresh, PullDownRunsOnRefreshOnce) {
  qvtest::FakeTimeSource clock;
  qvtest::FakeTimeScope scope(clock);
  qv::ui::ProductGrid grid;
  int runs = 0;
  qv::ui::ProductGrid::Params p;
  p.onRefresh = [&]() -> QCoro::Task<> {
    ++runs;
    return qv::sleepFor(1000);
  };
  grid.setParams(p);
  grid.resize(600, 500);
  grid.show();
  QWidget* area = grid.emptyArea();
  ASSERT_TRUE(grid.showsEmptyArea());
  QTest::mousePress(area, Qt::LeftButton, {}, QPoint(100, 20));
  QTest::mouseMove(area, QPoint(100, 20 + qv::ui::ProductGrid::kPullToRefreshPx + 5));
  QTest::mouseRelease(area, Qt::LeftButton, {}, QPoint(100, 100));
  EXPECT_EQ(runs, 1);
  EXPECT_TRUE(grid.refreshing());
  grid.triggerRefresh();  // joins nothing: one at a time
  EXPECT_EQ(runs, 1);
  clock.advance(1000);
  qvtest::processEvents();
  EXPECT_FALSE(grid.refreshing());
}

// ------------------------------------------------------------------ pictures

bool near(QColor a, QColor b, int tolerance) {
  return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
         std::abs(a.blue() - b.blue()) <= tolerance;
}

// The screen as the program shows it: no hook set, so the bill, payment and
// table actions that are not built yet show no button. The pictures are
// read back for what they must show.
TEST_F(PosScreenFixture, ScreenshotsOfTheScreenAsTheProgramShowsIt) {
  QTemporaryDir dir;
  open(1280, 720);
  fill([&] {
    fillMenu(state(), dir);
    state()->tables.unpaidOrders = {bill("o2", "โต๊ะ 2", {}, 50, 3), bill("o7", "โต๊ะ 7", {}, 120, 2)};
  });
  const QImage desktop(qvtest::grab(screen.get(), "pos_desktop_1280x720"));
  ASSERT_EQ(desktop.size(), QSize(1280, 720));
  const auto at = [&](const QImage& shot, QWidget* w, QPoint p) { return shot.pixelColor(w->mapTo(screen.get(), p)); };
  // Each product with a picture file shows that picture; the others show the
  // picture element's light ground with its icon.
  const QHash<QString, QColor> pictureStart{
      {"p1", QColor(0xD9480F)}, {"p2", QColor(0xE8590C)}, {"p4", QColor(0xF76707)}, {"p8", QColor(0xFCC419)}};
  const auto cards = view()->productGrid()->builtCards();
  ASSERT_EQ(cards.size(), 8);
  for (ProductCard* card : cards) {
    const QString id = card->product().value("id").toString();
    SCOPED_TRACE(id.toStdString());
    PosProductImage* image = card->image();
    ASSERT_NE(image, nullptr);
    ASSERT_TRUE(image->isVisible());
    const QColor corner = at(desktop, image, QPoint(12, 12));
    if (pictureStart.contains(id)) {
      EXPECT_EQ(image->shown(), PosProductImage::Shown::LocalFile);
      EXPECT_TRUE(near(corner, pictureStart.value(id), 40)) << corner.name().toStdString();
    } else {
      EXPECT_TRUE(near(corner, QColor::fromRgba(0xFFF5F5F4), 3)) << corner.name().toStdString();
      // The icon in the middle is darker than that ground.
      int icon = 0;
      const QPoint c = image->rect().center();
      for (int dy = -11; dy <= 11; ++dy)
        for (int dx = -11; dx <= 11; ++dx)
          if (at(desktop, image, c + QPoint(dx, dy)).lightness() < 225) ++icon;
      EXPECT_GT(icon, 5);
    }
  }
  // The bill panel on the right, without a pay button while paying is not built.
  ASSERT_TRUE(view()->cartPanel()->isVisible());
  EXPECT_FALSE(view()->cartPanel()->payButton()->isVisible());
  EXPECT_EQ(at(desktop, view()->cartPanel(), QPoint(view()->cartPanel()->width() / 2, 8)).lightness(), 255);
  // The active mode's segment of the top bar is filled dark.
  QWidget* sell = view()->topBar()->segment("pos");
  ASSERT_NE(sell, nullptr);
  EXPECT_LT(at(desktop, sell, QPoint(6, sell->height() / 2)).lightness(), 80);

  fill([&] { state()->bill.selectedTableOrder = bill("o2", "โต๊ะ 2", {}, 50, 3); });
  const QImage banner(qvtest::grab(screen.get(), "pos_desktop_table_banner"));
  ASSERT_TRUE(view()->activeTableBanner()->isVisible());
  // Its orange table icon at the left.
  int orange = 0;
  for (int y = 0; y < view()->activeTableBanner()->height(); ++y)
    for (int x = 10; x < 44; ++x) {
      const QColor c = at(banner, view()->activeTableBanner(), QPoint(x, y));
      if (c.red() > 200 && c.green() < 130 && c.blue() < 60) ++orange;
    }
  EXPECT_GT(orange, 10);

  fill([&] { state()->bill.posMode = "tables"; });
  const QImage tables(qvtest::grab(screen.get(), "pos_desktop_tables"));
  ASSERT_TRUE(view()->tableList()->isVisible());
  const QList<QWidget*> bills = view()->tableList()->cards();
  ASSERT_EQ(bills.size(), 2);
  // Cards of an earlier drawing wait for their deletion, hidden.
  for (QWidget* c : view()->tableList()->findChildren<QWidget*>("table_bill_card"))
    EXPECT_EQ(c->isVisible(), bills.contains(c));
  // The selected table's bill on a pale orange ground, the other on white.
  for (QWidget* b : bills) {
    const auto labels = b->findChildren<QLabel*>();
    const bool selected =
        std::any_of(labels.begin(), labels.end(), [](QLabel* l) { return l->text() == QStringLiteral("โต๊ะ 2"); });
    const QColor ground = at(tables, b, QPoint(6, b->height() / 2));
    if (selected)
      EXPECT_GT(ground.red(), ground.blue() + 10) << ground.name().toStdString();
    else
      EXPECT_EQ(ground, QColor(Qt::white));
  }

  fill([&] {
    state()->bill.posMode = "pos";
    state()->bill.selectedTableOrder.reset();
  });
  resize(420, 860);
  const QImage mobile(qvtest::grab(screen.get(), "pos_mobile_420x860"));
  ASSERT_EQ(mobile.size(), QSize(420, 860));
  // The bottom bar's dark fill is where the layout puts it.
  const QRect bar = view()->bottomCart()->geometry().translated(view()->contentColumn()->pos());
  EXPECT_EQ(QColor(mobile.pixel(bar.center().x(), bar.center().y() + 20)).name(), QColor(0x292524).name());

  state()->showPosToast("เพิ่ม ข้าวกะเพราหมูสับไข่ดาว ลงตะกร้าแล้ว");
  clock.advance(300);
  const QImage note(qvtest::grab(screen->window(), "pos_mobile_notification"));
  auto* card = shownNotification(state());
  ASSERT_NE(card, nullptr);
  const QPoint origin = card->mapTo(screen->window(), QPoint(0, 0));
  const QRectF r = card->cardRect().translated(origin);
  // A white card with a green-tinted badge at its left.
  EXPECT_EQ(note.pixelColor(QPointF(r.right() - 12, r.center().y()).toPoint()), QColor(Qt::white));
  const QColor badge = note.pixelColor(QPointF(r.left() + 16 + 3, r.center().y()).toPoint());
  EXPECT_GT(badge.green(), badge.red());
  EXPECT_GT(badge.green(), badge.blue());
}

}  // namespace
