// The customisation dialog: its working state's rules (note read back,
// required groups, choices, topping steppers, the unit price) and the dialog
// itself under the offscreen platform.
#include <QJsonDocument>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "cart/line_pricing.h"
#include "cart/product_customisation.h"
#include "cart/widgets/product_customisation_dialog.h"
#include "core/currency_helper.h"
#include "ui/responsive_modal.h"
#include "support/screen_geometry.h"
#include "support/test_support.h"

using namespace qv::cart;

namespace {

// Text that does not parse gives an empty map without any error, so a typing slip in a literal
// below shows up only as missing fields.
QVariantMap json(const char* text) { return QJsonDocument::fromJson(text).toVariant().toMap(); }

const QVariantMap kSweet = json(R"({"name":"ความหวาน","type":"single","required":true,
  "choices":[{"name":"ปกติ"},{"name":"หวานน้อย"}]})");
const QVariantMap kExtras = json(R"({"name":"เพิ่ม","type":"multiple","choices":[{"name":"เจลลี่"},{"name":"พุดดิ้ง"}]})");
// Has no type on purpose of the cases below: a group without one behaves as a multiple choice, so
// its last choice can be tapped away even though it is required.
const QVariantMap kRequiredMulti = json(R"({"name":"แก้ว","required":true,"choices":[{"name":"ร้อน"},{"name":"เย็น"}]})");
const QVariantMap kThaiTea = json(R"({"id":"p1","name":"ชาไทย","price":50,"price_special":60})");
const QVariantMap kToppings = json(R"({"id":"g1","name":"ท็อปปิ้ง","choices":[{"id":"t1","name":"ไข่มุก","price":"10"}]})");

// Prices with an empty discount list, so the current time passed here has no influence on the
// result.
PriceOf noDiscount() {
  return [](const QVariantMap& p, const QString& v) { return calculatePrice(p, v, {}, QDateTime::currentDateTime()); };
}

// Only parts of the note that name a known group survive: the unknown group and the free text
// without a colon are both dropped. The last check shows that an unrecognised size falls back to
// normal, unlike jumbo, which is a known size and is kept.
TEST(Customisation, OpeningReadsTheNoteAndFillsRequiredGroups) {
  const CustomisationState s = openCustomisation(QString("เพิ่ม: พุดดิ้ง, หมดแล้ว | ไม่มีกลุ่มนี้: x | free text"), {}, "jumbo",
                                                 {kSweet, kExtras, kRequiredMulti}, kThaiTea);
  EXPECT_EQ(s.size, "jumbo");  // kept even when the product no longer offers it
  EXPECT_TRUE(s.sizeOffered);
  // A required group the note does not name starts with its first choice;
  // names no longer offered stay; groups the product lacks are dropped.
  EXPECT_EQ(s.selections, (OptionSelections{{"ความหวาน", {"ปกติ"}}, {"เพิ่ม", {"พุดดิ้ง", "หมดแล้ว"}}, {"แก้ว", {"ร้อน"}}}));
  EXPECT_EQ(customisationNote(s), "ความหวาน: ปกติ | เพิ่ม: พุดดิ้ง, หมดแล้ว | แก้ว: ร้อน");
  EXPECT_EQ(openCustomisation(QVariant(), {}, "weird", {kExtras}, kThaiTea).size, "normal");
}

TEST(Customisation, ChoicesOfSingleMultipleAndRequiredGroups) {
  CustomisationState s = openCustomisation(QVariant(), {}, "normal", {kSweet, kExtras, kRequiredMulti}, kThaiTea);
  // The group opened with its first choice selected; tapping another choice in a single group
  // replaces it instead of adding to it.
  tapOptionChoice(s, kSweet, "หวานน้อย");
  EXPECT_EQ(selectionsOf(s, "ความหวาน"), QStringList({"หวานน้อย"}));
  tapOptionChoice(s, kSweet, "หวานน้อย");  // a required single group cannot be emptied
  EXPECT_EQ(selectionsOf(s, "ความหวาน"), QStringList({"หวานน้อย"}));
  tapOptionChoice(s, kExtras, "พุดดิ้ง");
  tapOptionChoice(s, kExtras, "เจลลี่");
  EXPECT_EQ(selectionsOf(s, "เพิ่ม"), QStringList({"พุดดิ้ง", "เจลลี่"}));  // in the order chosen
  tapOptionChoice(s, kRequiredMulti, "ร้อน");                         // a required multiple group can be emptied ...
  EXPECT_EQ(missingRequiredGroup(s, {kSweet, kExtras, kRequiredMulti}), std::optional<QString>("แก้ว"));
  // ... and a required group without any choice can never be satisfied.
  const QVariantMap empty = json(R"({"name":"ว่าง","required":true,"choices":[]})");
  // Opening fills a required group with its first choice, but here there is none to take, so the
  // group is reported as missing from the start.
  EXPECT_EQ(missingRequiredGroup(openCustomisation(QVariant(), {}, "normal", {empty}, kThaiTea), {empty}),
            std::optional<QString>("ว่าง"));
  // Nothing chosen: no note at all.
  CustomisationState none = openCustomisation(QString("เพิ่ม: เจลลี่"), {}, "normal", {kExtras}, kThaiTea);
  tapOptionChoice(none, kExtras, "เจลลี่");
  // The result carries a null note and not an empty text.
  EXPECT_TRUE(customisationResult(none).value("note").isNull());
}

// Three taps on plus and one on minus leave 2. Toppings are charged per unit on top of the price
// of the size, so changing the size moves only the base: 60 + 10 x 2 is 80. The topping's price is
// the text "10" and still counts as a number.
TEST(Customisation, ToppingSteppersAndUnitPrice) {
  CustomisationState s = openCustomisation(QVariant(), {}, "normal", {}, kThaiTea);
  const QVariantMap pearl = kToppings["choices"].toList()[0].toMap();
  for (int i = 0; i < 3; ++i) toppingPlus(s, kToppings, pearl);
  toppingMinus(s, "t1");
  EXPECT_EQ(toppingQty(s, "t1"), 2);
  EXPECT_EQ(s.toppings.value(0).value("group_name"), "ท็อปปิ้ง");
  EXPECT_DOUBLE_EQ(customisedUnitPrice(s, kThaiTea, noDiscount()), 70);  // 50 + 10 x 2
  s.size = "special";
  EXPECT_DOUBLE_EQ(customisedUnitPrice(s, kThaiTea, noDiscount()), 80);
  toppingMinus(s, "t1");
  toppingMinus(s, "t1");  // at 1 the entry goes
  EXPECT_TRUE(s.toppings.isEmpty());
  EXPECT_EQ(offeredSizes(kThaiTea), QStringList({"normal", "special"}));
  // A special price of 0 does not offer that size, and with no second size to choose from the list
  // is empty instead of holding only normal.
  EXPECT_TRUE(offeredSizes(json(R"({"price":5,"price_special":0})")).isEmpty());
}

// Shows the real dialog in a window and records what its callbacks report. open() starts run(),
// which waits for the dialog in the background, so a test can click through it and then wait for
// done before it reads result.
class CustomisationDialog : public ::testing::Test {
 protected:
  QWidget window;
  QStringList refused;
  int taps = 0;
  std::optional<QVariantMap> result;
  // Needed beside result, because a cancelled dialog also leaves result empty; only this flag
  // tells that the dialog has finished.
  bool done = false;

  ProductCustomisationDialog* open(ProductCustomisationDialog::Params p) {
    p.priceOf = noDiscount();
    p.money = [](double v) { return CurrencyHelper::format(v); };
    p.onTap = [this] { ++taps; };
    p.onRefused = [this](const QString& m) { refused << m; };
    window.resize(1000, 800);
    window.show();
    // The coroutine runs up to its first wait and then returns here, so the dialog is open while
    // the test goes on. It takes its parameters by value because it outlives this call.
    run(p);
    qvtest::processEvents();
    return window.findChild<ProductCustomisationDialog*>();
  }
  QCoro::Task<> run(ProductCustomisationDialog::Params p) {
    auto shown = showOneStopProductModal(&window, p);
    result = co_await std::move(shown);
    done = true;
  }
};

TEST_F(CustomisationDialog, RequiredGroupBlocksConfirmThenPriceAndNote) {
  ProductCustomisationDialog::Params p;
  p.product = kThaiTea;
  p.optionGroups = {kExtras, kRequiredMulti};
  p.toppingGroups = {kToppings};
  ProductCustomisationDialog* d = open(p);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->titleText(), "ชาไทย");
  EXPECT_TRUE(d->hasSizeSection());
  EXPECT_TRUE(d->hasToppingSection());
  EXPECT_EQ(d->confirmText(), "ยืนยัน ฿50");
  // Empty the required group: confirm refuses and the dialog stays.
  QTest::mouseClick(d->optionChip("แก้ว", "ร้อน"), Qt::LeftButton);
  qvtest::processEvents();
  QTest::mouseClick(d->confirmButton(), Qt::LeftButton);
  qvtest::processEvents();
  EXPECT_EQ(refused, QStringList({"กรุณาเลือก แก้ว"}));
  EXPECT_FALSE(done);
  // Size, toppings (row tap twice, plus once, minus once) and choices.
  QTest::mouseClick(d->sizeChip("special"), Qt::LeftButton);
  qvtest::processEvents();
  QTest::mouseClick(d->toppingRow("t1"), Qt::LeftButton);
  qvtest::processEvents();
  QTest::mouseClick(d->toppingRow("t1"), Qt::LeftButton);
  qvtest::processEvents();
  QTest::mouseClick(d->toppingPlus("t1"), Qt::LeftButton);
  qvtest::processEvents();
  QTest::mouseClick(d->toppingMinus("t1"), Qt::LeftButton);
  qvtest::processEvents();
  QTest::mouseClick(d->optionChip("แก้ว", "เย็น"), Qt::LeftButton);
  qvtest::processEvents();
  QTest::mouseClick(d->optionChip("เพิ่ม", "พุดดิ้ง"), Qt::LeftButton);
  qvtest::processEvents();
  // One for each chip, row, plus and minus clicked, including the chip that emptied the group; the
  // refused confirm is not counted.
  EXPECT_EQ(taps, 8);
  EXPECT_EQ(d->confirmText(), "ยืนยัน ฿80");  // 60 + 10 x 2
  QTest::mouseClick(d->confirmButton(), Qt::LeftButton);
  ASSERT_TRUE(qvtest::waitUntil([&] { return done; }));
  ASSERT_TRUE(result);
  EXPECT_EQ(result->value("variant"), "special");
  // The note follows the order of the option groups, not of the taps: the extras were tapped last
  // but come first.
  EXPECT_EQ(result->value("note"), "เพิ่ม: พุดดิ้ง | แก้ว: เย็น");
  const QVariantList toppings = result->value("toppings").toList();
  ASSERT_EQ(toppings.size(), 1);
  EXPECT_EQ(toppings[0].toMap().value("qty").toInt(), 2);
}

TEST_F(CustomisationDialog, ToppingsOnlyShowNoSizesAndCancelGivesNothing) {
  ProductCustomisationDialog::Params p;
  p.product = json(R"({"id":"p2","price":40})");
  p.toppingGroups = {kToppings};
  // The product has no special price, so asking for that size must not bring up a size section. It
  // has no name either, which is why the title falls back to the untitled one.
  p.variant = "special";
  ProductCustomisationDialog* d = open(p);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->titleText(), qv::cart::ProductCustomisationDialog::kUntitledTitle);
  EXPECT_FALSE(d->hasSizeSection());
  QTest::mouseClick(d->cancelButton(), Qt::LeftButton);
  ASSERT_TRUE(qvtest::waitUntil([&] { return done; }));
  EXPECT_FALSE(result);
}

// In a window too short for its choices the dialog scrolls them with the
// kit's thin bar, not the toolkit's arrowed one.
TEST_F(CustomisationDialog, ItsChoicesScrollWithTheThinBar) {
  ProductCustomisationDialog::Params p;
  p.product = kThaiTea;
  p.optionGroups = {kExtras, kRequiredMulti};
  p.toppingGroups = {kToppings};
  ProductCustomisationDialog* d = open(p);
  ASSERT_NE(d, nullptr);
  // Shrunk only now because open() sets its own window size. The scroll bar appears once the
  // layout has caught up, hence the wait below.
  window.resize(1000, 380);
  auto* scroll = d->findChild<QScrollArea*>();
  ASSERT_NE(scroll, nullptr);
  ASSERT_TRUE(qvtest::waitUntil([&] { return scroll->verticalScrollBar()->isVisibleTo(&window); }));
  EXPECT_EQ(qvtest::plainScrollBars(d).join('\n').toStdString(), "");
  // Closes the dialog so that run() finishes while the fixture members it writes to still exist.
  QTest::mouseClick(d->cancelButton(), Qt::LeftButton);
  ASSERT_TRUE(qvtest::waitUntil([&] { return done; }));
}

}  // namespace
