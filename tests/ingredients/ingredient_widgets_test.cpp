// The ingredient screens' widgets without a server: receipt lines merged
// at what they cost together; a receipt's unit that is none of the
// ingredient's marked in the review and chosen before importing; the add
// dialog's unit chips and conversion row whole at three window sizes; the
// entry sheets' unit captions, avatars and empty notes; the add-unit
// dialogs' texts and candidates; the list's empty card; and "&" in names
// from the store shown on buttons as written.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include "core/start_detached.h"
#include "ingredients/ingredient_list_state.h"
#include "ingredients/ingredient_receive_data.h"
#include "ingredients/ingredient_receive_screen_state.h"
#include "ingredients/ingredient_rules.h"
#include "ingredients/receipt_matcher.h"
#include "ingredients/widgets/ingredient_dialogs.h"
#include "ingredients/widgets/ingredient_list_screen.h"
#include "ingredients/widgets/ingredient_receive_sheet.h"
#include "ingredients/widgets/receipt_scan_review.h"
#include "support/test_support.h"
#include "support/wheel_repaint.h"
#include "ui/navigator.h"
#include "ui/overlay_host.h"
#include "ui/responsive_modal.h"

using namespace qv::ingredients;

namespace {

// The server's system units, as the metadata answer gives them.
QList<QVariantMap> systemUnits() {
  const auto unit = [](const char* id, const char* code, const char* name, const char* symbol, const char* dim,
                       QVariant factor) {
    return QVariantMap{{"id", id},
                       {"code", code},
                       {"name", QString::fromUtf8(name)},
                       {"symbol", QString::fromUtf8(symbol)},
                       {"dimension", dim},
                       {"factor_to_canonical", factor}};
  };
  return {unit("unit-kg", "kg", "กิโลกรัม", "กก.", "mass", 1000),
          unit("unit-g", "g", "กรัม", "กรัม", "mass", 1),
          unit("unit-l", "l", "ลิตร", "ลิตร", "volume", 1000),
          unit("unit-ml", "ml", "มิลลิลิตร", "มล.", "volume", 1),
          unit("unit-piece", "piece", "ชิ้น", "ชิ้น", "count", 1),
          unit("unit-egg", "egg", "ฟอง", "ฟอง", "count", 1),
          unit("unit-bottle", "bottle", "ขวด", "ขวด", "count", 1),
          unit("unit-bag", "bag", "ถุง", "ถุง", "count", 1),
          unit("unit-crate", "crate", "ลัง", "ลัง", "count", QVariant()),
          unit("unit-pack", "pack", "แพ็ค", "แพ็ค", "count", QVariant())};
}
QVariantMap unitById(const QString& id) {
  for (const QVariantMap& u : systemUnits())
    if (u.value("id") == id) return u;
  return {};
}

// An ingredient as the list answer gives it: base unit, balance and its own
// purchase units (unit id, conversion, default or not).
struct OwnUnit {
  QString unitId;
  double conversion;
  bool isDefault;
};
QVariantMap ingredient(const QString& id, const QString& name, const QString& baseId, double onHand,
                       const QList<OwnUnit>& own = {}) {
  const QVariantMap base = unitById(baseId);
  QVariantList units;
  int row = 0;
  for (const OwnUnit& o : own) {
    const QVariantMap u = unitById(o.unitId);
    units << QVariantMap{{"id", QStringLiteral("%1-u%2").arg(id).arg(++row)},
                         {"unit_id", o.unitId},
                         {"unit_name", u.value("name")},
                         {"unit_symbol", u.value("symbol")},
                         {"conversion_to_base", o.conversion},
                         {"is_default_purchase_unit", o.isDefault},
                         {"measurement_units", QVariantMap{{"name", u.value("name")}, {"symbol", u.value("symbol")}}}};
  }
  return {{"id", id},
          {"name", name},
          {"base_unit", base.value("symbol")},
          {"base_unit_id", baseId},
          {"measurement_units", base},
          {"ingredient_units", units},
          {"ingredient_stock_balances", QVariantMap{{"quantity_on_hand", onHand}}}};
}

ReceiptParsedItem parsed(const QString& name, double quantity, double unitPrice, std::optional<QString> unit) {
  ReceiptParsedItem item;
  item.name = name;
  item.quantity = quantity;
  item.unitPrice = unitPrice;
  item.price = quantity * unitPrice;
  item.unit = unit;
  return item;
}

const QVariantMap kMilk = ingredient("milk", "นมสด", "unit-ml", 8000, {{"unit-l", 1000, true}});
const QVariantMap kPork = ingredient("pork", "หมูสับ", "unit-kg", 3.2);
const QVariantMap kEggs = ingredient("eggs", "ไข่ไก่", "unit-egg", 84, {{"unit-crate", 30, false}});

class IngredientWidgets : public ::testing::Test {
 protected:
  void SetUp() override {
    window.resize(1280, 800);
    window.show();
    qv::ui::OverlayHost::setGlobal(qv::ui::OverlayHost::install(&window));
  }
  void TearDown() override {
    qv::ui::OverlayHost::setGlobal(nullptr);
    qvtest::processEvents();
  }
  template <typename W = QWidget>
  W* shown(const QString& name) {
    for (W* w : window.findChildren<W*>(name))
      if (w->isVisible()) return w;
    return nullptr;
  }
  // The modal holding content laid out over its whole frame.
  static bool laidOut(QWidget* content) {
    return qvtest::waitUntil([content] {
      const auto* modal = qv::ui::ResponsiveModal::of(content);
      return modal && modal->frame()->isVisible() && !modal->frame()->size().isEmpty() &&
             content->geometry() == modal->frame()->rect();
    });
  }
  QWidget window;
};

TEST(ReceiveLines, AMergedLineCostsWhatItsLinesCostTogether) {
  const auto line = [](double q, QVariant cost, const QString& unit = "unit-kg") {
    return QVariantMap{{"ingredient_id", "pork"}, {"unit_id", unit},    {"purchase_quantity", q},
                       {"conversion_to_base", 1}, {"quantity_base", q}, {"unit_cost", cost}};
  };
  struct Case {
    const char* what;
    QVariantMap first, second;
    qsizetype lines;
    double quantity;
    QVariant total;  // of the merged (first) line; null: no price
  };
  const QList<Case> cases{
      {"2 kg at 380 and 1 kg at 400 paid 1,160", line(2, 380), line(1, 400), 1, 3, 1160.0},
      {"a priced line and one at 0", line(4, 25), line(1, 0), 1, 5, 100.0},
      {"the second without a price leaves none", line(2, 380), line(1, QVariant()), 1, 3, QVariant()},
      {"the first without a price takes the second's", line(2, QVariant()), line(1, 400), 1, 3, 1200.0},
      {"another unit stays a line of its own", line(2, 380), line(1, 400, "unit-g"), 2, 2, 760.0},
  };
  for (const Case& c : cases) {
    IngredientReceiveScreenState state(false);
    state.addLine(c.first);
    state.addLine(c.second);
    ASSERT_EQ(state.lines.size(), c.lines) << c.what;
    const QVariantMap& merged = state.lines.first();
    EXPECT_DOUBLE_EQ(merged.value("purchase_quantity").toDouble(), c.quantity) << c.what;
    if (c.total.isNull()) {
      EXPECT_TRUE(merged.value("unit_cost").isNull()) << c.what;
    } else {
      EXPECT_NEAR(merged.value("purchase_quantity").toDouble() * merged.value("unit_cost").toDouble(),
                  c.total.toDouble(), 1e-9)
          << c.what;
    }
  }
}

TEST(ReceiptUnits, APrintedUnitTheIngredientLacksIsMarked) {
  struct Case {
    const char* what;
    QVariantMap ingredient;
    ReceiptParsedItem item;
    QString unitId;  // the stand-in (or fitting) unit the row carries
    bool marked;
  };
  const QList<Case> cases{
      {"bottles of milk bought by the litre", kMilk, parsed("นมสด", 2, 15, "ขวด"), "unit-l", true},
      {"litres of milk", kMilk, parsed("นมสด", 2, 45, "ลิตร"), "unit-l", false},
      {"no unit printed", kMilk, parsed("นมสด", 2, 45, std::nullopt), "unit-l", false},
      {"kg for a base printed กก.", kPork, parsed("หมูสับ", 2, 120, "kg"), "unit-kg", false},
      {"egg trays for eggs counted one by one", kEggs, parsed("ไข่ไก่", 2, 110, "แผง"), "unit-egg", true},
      {"crates of eggs", kEggs, parsed("ไข่ไก่", 1, 3000, "ลัง"), "unit-crate", false},
  };
  for (const Case& c : cases) {
    const QList<ScannedReceiptItem> rows = IngredientMatcher::matchReceiptItems({c.ingredient}, {c.item});
    ASSERT_EQ(rows.size(), 1) << c.what;
    ASSERT_TRUE(rows.first().ingredient) << c.what;
    EXPECT_EQ(rows.first().unitId.value_or(QString()), c.unitId) << c.what;
    EXPECT_EQ(rows.first().unitUnconfirmed, c.marked) << c.what;
    EXPECT_EQ(rows.first().receiptUnit, c.item.unit) << c.what;
  }
}

TEST_F(IngredientWidgets, TheReviewAsksForTheUnitOfAMarkedRowBeforeImporting) {
  const QList<ScannedReceiptItem> rows = IngredientMatcher::matchReceiptItems(
      {kMilk, kPork}, {parsed("นมสด", 2, 15, "ขวด"), parsed("หมูสับ", 2, 120, "kg")});
  std::optional<std::optional<ReceiptImportResult>> closed;
  auto run = [&]() -> QCoro::Task<> {
    auto job = ReceiptScanReviewModal::show(&window, QDate(2024, 1, 15), {kMilk, kPork}, QString("INV-1"),
                                            systemUnits(), QString("Makro"), rows);
    closed = co_await std::move(job);
  };
  qv::startDetached(run());
  ASSERT_TRUE(qvtest::waitUntil([&] { return shown("receipt_scan_review") != nullptr; }));
  auto* review = shown<ReceiptScanReviewView>("receipt_scan_review");
  ASSERT_TRUE(laidOut(review));
  const auto milkCard = [&] { return review->rowCards().at(0); };
  EXPECT_TRUE(milkCard()->property("unit_unconfirmed").toBool());
  EXPECT_FALSE(review->rowCards().at(1)->property("unit_unconfirmed").toBool());
  auto* note = milkCard()->findChild<QLabel*>("review_unit_note");
  ASSERT_TRUE(note);
  EXPECT_TRUE(note->text().contains("\"ขวด\"")) << note->text().toStdString();
  // The quantity is shown in the printed unit; the drop-down chooses nothing.
  auto* unitBox = milkCard()->findChild<QComboBox*>("review_unit");
  ASSERT_TRUE(unitBox);
  EXPECT_EQ(unitBox->currentIndex(), -1);
  const auto quantitySuffix = [&] {
    return milkCard()->findChild<QLineEdit*>("review_quantity")->findChild<QLabel*>("field_suffix")->text();
  };
  EXPECT_EQ(quantitySuffix(), "ขวด");
  // Its entries: the base, the units of its dimension, its own, and one to
  // add a purchase unit.
  QStringList ids;
  for (int i = 0; i < unitBox->count(); ++i) ids << unitBox->itemData(i).toString();
  EXPECT_EQ(ids, QStringList({"unit-ml", "unit-l", ""}));
  EXPECT_EQ(unitBox->itemText(unitBox->count() - 1), ReceiptScanReviewView::kAddUnitEntry);
  qvtest::grab(&window, "review_unit_unconfirmed");
  // The wheel over a drop-down that was not clicked scrolls the rows and
  // leaves the row's unit as it is.
  auto* porkBox = review->rowCards().at(1)->findChild<QComboBox*>("review_unit");
  const int porkUnit = porkBox->currentIndex();
  for (int step = 0; step < 3; ++step) {
    QWheelEvent wheel(QPointF(10, 10), porkBox->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(porkBox, &wheel);
  }
  EXPECT_EQ(porkBox->currentIndex(), porkUnit);
  EXPECT_FALSE(shown("add_unit_dialog"));
  // The rows fit the list's width.
  EXPECT_LE(milkCard()->width(), milkCard()->parentWidget()->parentWidget()->parentWidget()->width());

  // Confirming now is refused with the reason; the review stays.
  review->confirmButton()->click();
  EXPECT_FALSE(closed.has_value());
  EXPECT_EQ(review->confirmation().error,
            QStringLiteral("มี 1 รายการที่หน่วยในใบเสร็จไม่ตรงกับหน่วยของวัตถุดิบ กรุณาเลือกหน่วยก่อนนำเข้า"));
  // Deselecting the row lets the rest through; selecting it again stops it.
  review->setSelected(0, false);
  EXPECT_TRUE(review->confirmation().result);
  review->setSelected(0, true);
  EXPECT_FALSE(review->confirmation().result);
  qvtest::processEvents();

  // Choosing millilitres (a bottle counted as its 2 × 1 in the base) clears
  // the mark; the line goes in that unit.
  unitBox = milkCard()->findChild<QComboBox*>("review_unit");
  emit unitBox->activated(unitBox->findData("unit-ml"));
  qvtest::processEvents();
  EXPECT_FALSE(milkCard()->property("unit_unconfirmed").toBool());
  EXPECT_FALSE(milkCard()->findChild<QLabel*>("review_unit_note"));
  EXPECT_EQ(milkCard()->findChild<QComboBox*>("review_unit")->currentData().toString(), "unit-ml");
  EXPECT_EQ(quantitySuffix(), "มล.");
  // Then litres, as the receipt meant: 2 × 1000 ml.
  unitBox = milkCard()->findChild<QComboBox*>("review_unit");
  emit unitBox->activated(unitBox->findData("unit-l"));
  qvtest::processEvents();
  review->confirmButton()->click();
  ASSERT_TRUE(qvtest::waitUntil([&] { return closed.has_value(); }));
  ASSERT_TRUE(*closed);
  const QVariantMap milk = (*closed)->items.at(0);
  EXPECT_EQ(milk.value("unit_id").toString(), "unit-l");
  EXPECT_DOUBLE_EQ(milk.value("quantity_base").toDouble(), 2000);
  EXPECT_DOUBLE_EQ(milk.value("unit_cost").toDouble(), 15);
}

TEST_F(IngredientWidgets, AManualMatchKeepsAskingWhenTheBaseDoesNotNameThePrintedUnit) {
  QList<ScannedReceiptItem> rows =
      IngredientMatcher::matchReceiptItems({}, {parsed("นมจืด", 2, 15, "ขวด"), parsed("หมูบด", 2, 120, "kg")});
  ReceiptScanReviewView review(QString("Makro"), std::nullopt, std::nullopt, rows, {kMilk, kPork}, systemUnits());
  ASSERT_FALSE(review.items.at(0).ingredient);
  review.applyMatchedIngredient(0, kMilk);
  review.applyMatchedIngredient(1, kPork);
  EXPECT_EQ(review.items.at(0).unitId, QString("unit-ml"));
  EXPECT_TRUE(review.items.at(0).unitUnconfirmed);
  EXPECT_FALSE(review.items.at(1).unitUnconfirmed);
  EXPECT_EQ(review.unconfirmedUnitCount(), 1);
}

TEST_F(IngredientWidgets, TheAddDialogScrollsWithinTheWindowAndKeepsItsRowsWhole) {
  IngredientListScreenState state;
  state.units = systemUnits();
  for (const QSize size : {QSize(1280, 720), QSize(800, 700), QSize(480, 800)}) {
    SCOPED_TRACE(QStringLiteral("%1x%2").arg(size.width()).arg(size.height()).toStdString());
    window.resize(size);
    qvtest::processEvents();
    EditorHooks hooks{&state, {}, {}};
    const QVariantMap base = defaultBaseUnit(state.units).value();
    qv::startDetached([&]() -> QCoro::Task<> {
      auto job = qv::ui::showResponsiveModal(
          &window, [hooks, base] { return new IngredientEditorDialog(hooks, std::nullopt, base); }, 500);
      co_await std::move(job);
    }());
    ASSERT_TRUE(qvtest::waitUntil([&] { return shown("ingredient_add_dialog") != nullptr; }));
    auto* dialog = shown<IngredientEditorDialog>("ingredient_add_dialog");
    shown<QPushButton>("more_settings")->click();
    // A gram base bought by the crate: the conversion row shows.
    for (const QVariantMap& u : state.units)
      if (u.value("code") == "g") dialog->chooseBaseUnit(u);
    dialog->choosePurchaseUnit(unitById("unit-crate"));
    ASSERT_TRUE(laidOut(dialog));
    qvtest::processEvents();
    auto* frame = qv::ui::ResponsiveModal::of(dialog)->frame();
    EXPECT_TRUE(QRect(QPoint(0, 0), window.size()).contains(QRect(frame->mapTo(&window, QPoint(0, 0)), frame->size())));
    // Every chip is as tall as it wants to be and within the dialog's width.
    QList<QPushButton*> chips;
    for (QPushButton* c : dialog->findChildren<QPushButton*>("quick_unit"))
      if (c->isVisible()) chips << c;
    ASSERT_EQ(chips.size(), 8);
    QScrollArea* scroll = dialog->bodyScroll();
    for (QPushButton* chip : chips) {
      EXPECT_GE(chip->height(), chip->sizeHint().height()) << chip->text().toStdString();
      EXPECT_LE(chip->mapTo(dialog, QPoint(chip->width(), 0)).x(), dialog->width()) << chip->text().toStdString();
    }
    // The conversion row is whole once scrolled down to, and the save
    // button stays in view below the scrolling part.
    QLineEdit* conversion = dialog->conversionField();
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    qvtest::processEvents();
    EXPECT_GE(conversion->height(), conversion->minimumHeight());
    const QRect inView(conversion->mapTo(scroll->viewport(), QPoint(0, 0)), conversion->size());
    EXPECT_TRUE(scroll->viewport()->rect().contains(inView))
        << inView.y() << "+" << inView.height() << " in " << scroll->viewport()->height();
    auto* save = dialog->findChild<QPushButton*>("editor_save");
    EXPECT_TRUE(frame->rect().contains(QRect(save->mapTo(frame, QPoint(0, 0)), save->size())));
    qvtest::grab(&window, QStringLiteral("ingredient_add_dialog_%1x%2").arg(size.width()).arg(size.height()));
    qv::ui::ResponsiveModal::finish(dialog);
    ASSERT_TRUE(qvtest::waitUntil([&] { return shown("ingredient_add_dialog") == nullptr; }));
  }
}

TEST_F(IngredientWidgets, EntrySheetUnitCaptionsAvatarsAndEmptyNotes) {
  IngredientReceiveScreenState screen(false);
  screen.ingredients = {kMilk, kPork};
  screen.units = systemUnits();
  screen.selectedIngredient = kMilk;
  screen.selectedUnitId = defaultUnitId(kMilk);
  {
    IngredientReceiveSheet sheet(&screen);
    EXPECT_EQ(sheet.unitCaption()->text(), "รับเข้าเป็นหน่วย");
    sheet.setWasteMode(true);
    EXPECT_EQ(sheet.unitCaption()->text(), "หน่วยของเสีย");
    EXPECT_EQ(sheet.ingredientBox()->iconSize(), QSize(32, 32));
    for (int i = 0; i < sheet.ingredientBox()->count(); ++i)
      EXPECT_FALSE(sheet.ingredientBox()->itemIcon(i).isNull()) << i;
  }
  // No ingredients: the goods receipt's sheet shows its empty drop-down and
  // a disabled button, not the list sheet's note about its scan button.
  IngredientReceiveScreenState empty(false);
  IngredientReceiveSheet entry(&empty);
  EXPECT_TRUE(entry.emptyNote()->isHidden());
  EXPECT_FALSE(entry.ingredientBox()->isHidden());
  EXPECT_EQ(entry.ingredientBox()->count(), 0);
  EXPECT_FALSE(entry.mainButton()->isEnabled());
  // The list's sheet without rows loads (which fails here, signed out) and
  // then tells how to get ingredients.
  IngredientReceiveSheet standalone(new IngredientReceiveModalState({}, {}));
  ASSERT_TRUE(qvtest::waitUntil([&] { return standalone.emptyNote() && !standalone.emptyNote()->isHidden(); }));
  EXPECT_TRUE(standalone.ingredientBox()->isHidden());
  // With rows: avatars of 24 and the caption "หน่วย".
  IngredientReceiveSheet listSheet(new IngredientReceiveModalState({kMilk, kPork}, systemUnits()));
  EXPECT_EQ(listSheet.ingredientBox()->iconSize(), QSize(28, 28));
  listSheet.chooseIngredient(0);
  EXPECT_EQ(listSheet.unitCaption()->text(), "หน่วย");
}

TEST_F(IngredientWidgets, TheAddUnitDialogOffersEveryUnitAndItsCustomUnitDialogHasACancel) {
  std::optional<std::optional<ReceiveUnitChoice>> chosen;
  // Garlic counted in grams: crates and packs are offered too, after the
  // mass units whose conversion is known.
  const QVariantMap garlic = ingredient("garlic", "กระเทียม", "unit-g", 1500, {{"unit-kg", 1000, true}});
  // The lambda is gone once the coroutine first waits; what it needs after
  // that lives in the coroutine's parameters.
  qv::startDetached(
      [](std::optional<std::optional<ReceiveUnitChoice>>* out, QWidget* context, QVariantMap item) -> QCoro::Task<> {
        auto job = askReceiveUnit(context, item, systemUnits(), {});
        *out = co_await std::move(job);
      }(&chosen, &window, garlic));
  ASSERT_TRUE(qvtest::waitUntil([&] { return shown("add_unit_dialog") != nullptr; }));
  QWidget* dialog = shown("add_unit_dialog");
  auto* pick = dialog->findChild<QComboBox*>("unit_candidates");
  QStringList offered;
  for (int i = 0; i < pick->count(); ++i) offered << pick->itemText(i);
  EXPECT_EQ(offered.first(), "กรัม (กรัม)");         // the base itself, not attached
  EXPECT_FALSE(offered.contains("กิโลกรัม (กก.)"));  // attached already
  EXPECT_TRUE(offered.contains("ลัง (ลัง)"));
  EXPECT_TRUE(offered.contains("แพ็ค (แพ็ค)"));
  bool caption = false;
  for (QLabel* l : dialog->findChildren<QLabel*>()) caption = caption || l->text() == "เลือกหน่วย";
  EXPECT_TRUE(caption);
  // A crate: its conversion is typed (none is known across dimensions).
  emit pick->activated(offered.indexOf("ลัง (ลัง)"));
  pick->setCurrentIndex(offered.indexOf("ลัง (ลัง)"));
  auto* conversion = dialog->findChild<QLineEdit*>("unit_conversion");
  EXPECT_EQ(conversion->text(), "1");
  conversion->setText("10000");

  // The custom-unit dialog over it: its title, hints and a cancel that
  // closes with nothing.
  dialog->findChild<QPushButton*>("create_custom_unit")->click();
  ASSERT_TRUE(qvtest::waitUntil([&] { return shown("names_dialog") != nullptr; }));
  QWidget* names = shown("names_dialog");
  QStringList texts;
  for (QLabel* l : names->findChildren<QLabel*>()) texts << l->text();
  EXPECT_TRUE(texts.contains("สร้างหน่วยรับเข้าใหม่"));
  EXPECT_TRUE(texts.contains("ชื่อหน่วย"));
  EXPECT_TRUE(texts.contains("ชื่อย่อที่แสดง"));
  EXPECT_EQ(names->findChild<QLineEdit*>("names_field_0")->placeholderText(), "เช่น ถุง ลัง กำ กระสอบ");
  names->findChild<QPushButton*>("names_cancel")->click();
  ASSERT_TRUE(qvtest::waitUntil([&] { return shown("names_dialog") == nullptr; }));
  EXPECT_EQ(pick->count(), offered.size());

  dialog->findChild<QPushButton*>("add_unit_ok")->click();
  ASSERT_TRUE(qvtest::waitUntil([&] { return chosen.has_value(); }));
  ASSERT_TRUE(*chosen);
  EXPECT_EQ((*chosen)->unit.value("id").toString(), "unit-crate");
  EXPECT_DOUBLE_EQ((*chosen)->conversion, 10000);
}

TEST_F(IngredientWidgets, TheEmptyListOffersTheReceiptScanAndTheHeaderNamesIt) {
  auto* nav = new qv::Navigator(&window);
  nav->setGeometry(window.rect());
  nav->show();
  qv::Navigator::setGlobal(nav);
  auto* list = new IngredientListScreen;
  nav->push(list);
  // Signed out, the load fails; an answer with no rows shows the empty card.
  ASSERT_TRUE(qvtest::waitUntil([&] { return !list->state()->isLoading; }));
  list->state()->errorMessage.reset();
  emit list->state()->changed();
  qvtest::processEvents();
  EXPECT_EQ(list->findChild<QPushButton*>("scan_receipt")->toolTip(), "สแกนใบเสร็จรับเข้า (AI)");
  auto* scan = list->findChild<QPushButton*>("empty_scan");
  ASSERT_TRUE(scan);
  EXPECT_TRUE(scan->isVisible());
  EXPECT_EQ(scan->text(), "สแกนใบเสร็จรับเข้า (AI)");
  EXPECT_TRUE(list->findChild<QPushButton*>("add_own"));
  qvtest::grab(&window, "ingredients_list_empty");
  scan->click();
  ASSERT_TRUE(qvtest::waitUntil([&] { return nav->currentScreen() && nav->currentScreen() != list; }));
  EXPECT_EQ(nav->currentScreen()->objectName(), "IngredientReceiveScreen");
  qv::Navigator::setGlobal(nullptr);
  delete nav;
}

TEST_F(IngredientWidgets, NamesFromTheStoreShowTheirAmpersandOnButtons) {
  const QVariantMap salt = ingredient("salt", "Salt & Pepper", "unit-g", 10);
  QList<ScannedReceiptItem> rows =
      IngredientMatcher::matchReceiptItems({salt}, {parsed("Salt & Pepper", 1, 20, std::nullopt)});
  ReceiptScanReviewView review(QString("Makro"), std::nullopt, std::nullopt, rows, {salt}, systemUnits());
  auto* chip = review.rowCards().at(0)->findChild<QPushButton*>("review_match_chip");
  EXPECT_TRUE(chip->text().contains("Salt && Pepper")) << chip->text().toStdString();

  // The picker's tiles and its create button.
  review.setParent(&window);
  review.show();
  qv::startDetached(review.showIngredientPicker(0));
  ASSERT_TRUE(qvtest::waitUntil([&] { return shown("ingredient_picker") != nullptr; }));
  QWidget* picker = shown("ingredient_picker");
  EXPECT_TRUE(picker->findChild<QPushButton*>("picker_create")->text().contains("\"Salt && Pepper\""));
  EXPECT_TRUE(picker->findChild<QPushButton*>("picker_tile")->text().contains("Salt && Pepper"));
  qv::ui::ResponsiveModal::finish(picker);
  ASSERT_TRUE(qvtest::waitUntil([&] { return shown("ingredient_picker") == nullptr; }));
  review.setParent(nullptr);

  // The add dialog's last chip names a base unit of the store's own.
  IngredientListScreenState state;
  const QVariantMap custom{{"id", "u-own"}, {"name", "ถุง & ลัง"}, {"symbol", "ถ&ล"}, {"dimension", "custom"}};
  state.units = systemUnits() << custom;
  IngredientEditorDialog dialog({&state, {}, {}}, std::nullopt, custom);
  auto* other = dialog.findChild<QPushButton*>("other_unit_chip");
  EXPECT_TRUE(other->text().contains("ถุง && ลัง (ถ&&ล)")) << other->text().toStdString();
}

}  // namespace

// Wheel-scrolling the receive sheet leaves the window as a full repaint
// draws it: nothing drawn into the cut corners of its card or sheet.
TEST_F(IngredientWidgets, WheelScrollingTheReceiveSheetLeavesNoMarksAtTheEdges) {
  for (const QSize size : {QSize(1280, 720), QSize(800, 700), QSize(480, 800)}) {
    SCOPED_TRACE(QStringLiteral("%1x%2").arg(size.width()).arg(size.height()).toStdString());
    window.resize(size);
    qvtest::processEvents();
    qv::startDetached([this]() -> QCoro::Task<> {
      co_await showIngredientReceiveModal(&window, {kMilk, kPork}, systemUnits());
    }());
    IngredientReceiveSheet* sheet = nullptr;
    ASSERT_TRUE(qvtest::waitUntil([&] {
      sheet = nullptr;
      for (auto* s : window.findChildren<IngredientReceiveSheet*>())
        if (s->isVisible()) sheet = s;
      return sheet != nullptr;
    }));
    ASSERT_TRUE(laidOut(sheet));
    sheet->chooseIngredient(0);
    QAbstractScrollArea* scroll = nullptr;
    ASSERT_TRUE(qvtest::waitUntil(
        [&] { return (scroll = qvtest::scrollableArea(qv::ui::ResponsiveModal::of(sheet)->frame())) != nullptr; }));
    const qvtest::WheelRepaint r = qvtest::wheelAgainstRepaint(&window, scroll, 3);
    EXPECT_GT(r.scrolledBy, 0);
    EXPECT_EQ(r.differing, 0) << "at " << r.where.x() << "," << r.where.y() << " " << r.where.width() << "x"
                              << r.where.height();
    qv::ui::ResponsiveModal::finish(sheet);
    ASSERT_TRUE(qvtest::waitUntil([&] {
      for (auto* s : window.findChildren<IngredientReceiveSheet*>())
        if (s->isVisible()) return false;
      return true;
    }));
  }
}
