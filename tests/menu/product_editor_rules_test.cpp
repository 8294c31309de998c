// The product editor's record without widgets: what it reads from a product,
// the map a save builds, the unsaved-change test, the option group library
// merge, the group editors' answers applied, and the picture and price rules
// the editors share.
#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

#include "menu/group_editor_rules.h"
#include "menu/product_editor_state.h"
#include "menu/save_keys.h"
#include "support/test_support.h"

using namespace qv::menu;

namespace {

// An id in UUID form, set against ids such as "legacy-1" to show which category ids a save may
// keep.
const QString kUuid = QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e");

// Opens a fresh state the way the editor is opened and hands it back by value, so no case inherits
// another's edits. A product of nullopt opens the editor for a new product; a position of nullopt
// leaves the position text to what the product itself holds.
AddProductModalState opened(const std::optional<QVariantMap>& product, QList<QVariantMap> categories = {},
                            std::optional<qint64> position = std::nullopt) {
  AddProductModalState s;
  ProductEditorArgs a;
  a.product = product;
  a.categories = std::move(categories);
  a.brandId = QStringLiteral("b1");
  a.displayPosition = position;
  s.open(a);
  return s;
}

// Compact JSON text, used both as stored library input and to compare values. Map keys come out
// sorted and 45 and 45.0 print alike, so equal content gives equal text whatever the number type.
// The value must be a map or a list: QJsonDocument makes a null document from a bare number or
// string.
QString json(const QVariant& v) {
  return QString::fromUtf8(QJsonDocument::fromVariant(v).toJson(QJsonDocument::Compact));
}

// Each case opens the same product, types into the position or category field, settles the
// category and then builds the map. The category is settled before the map is built, as the
// expected ids are those left by that step.
TEST(ProductEditorState, AProductMapBuiltForSave) {
  struct Case {
    const char* name;
    QVariantMap product;
    // Text of the position field as typed; counted from 1, where sort_order counts from 0.
    QString position;
    // Empty means the category field is not touched, so the category stays as the product brought
    // it.
    QString typedCategory;
    QVariantMap expect;  // keys that must hold these values
    QStringList absent;  // keys that must not be there
  };
  // The first category has a UUID, the second does not. The base product points at the second by
  // id but carries the first one's name, so a case can tell whether the id or the name decided.
  const QList<QVariantMap> cats{{{"id", kUuid}, {"name", "อาหารจานเดียว"}}, {{"id", "legacy-1"}, {"name", "ของหวาน"}}};
  // The blanks around the name must be gone in the saved map. There is no sort_order here, so with
  // no position typed neither order key may appear.
  const QVariantMap base{{"id", "p1"},
                         {"name", " กะเพรา "},
                         {"price", 45},
                         {"category_id", "legacy-1"},
                         {"category_name", "อาหารจานเดียว"},
                         {"topping_group_ids", QVariantList{}}};
  // Position 3 gives display_order 3 and sort_order 3 - 1 = 2. Zero, a negative number and letters
  // are no position: both keys are left out rather than sent as null. A typed category is trimmed
  // and looked up by name, which gives the UUID; a name found nowhere is saved with a null id.
  for (const Case& c : {
           Case{"45 stays 45, no special is null",
                base,
                "",
                "",
                {{"name", "กะเพรา"}, {"price", 45.0}, {"price_special", QVariant()}, {"price_jumbo", QVariant()}},
                {"display_order", "sort_order"}},
           Case{"position 3", base, "3", "", {{"display_order", 3}, {"sort_order", 2}}, {}},
           Case{"position 0", base, "0", "", {}, {"display_order", "sort_order"}},
           Case{"position -1", base, "-1", "", {}, {"display_order", "sort_order"}},
           Case{"position abc", base, "abc", "", {}, {"display_order", "sort_order"}},
           Case{"a non-UUID category by its name",
                base,
                "",
                " อาหารจานเดียว ",
                {{"category_id", kUuid}, {"category_name", "อาหารจานเดียว"}, {"category", "อาหารจานเดียว"}},
                {}},
           Case{"a new name has no id",
                base,
                "",
                "เมนูใหม่",
                {{"category_id", QVariant()}, {"category_name", "เมนูใหม่"}},
                {}},
       }) {
    SCOPED_TRACE(c.name);
    AddProductModalState s = opened(c.product, cats);
    s.positionText = c.position;
    // Skipped for an empty text, since calling it would itself be an edit of the category.
    if (!c.typedCategory.isEmpty()) s.categoryTyped(c.typedCategory);
    s.resolveCategoryForSave();
    const QVariantMap m = s.buildProductData();
    for (auto it = c.expect.cbegin(); it != c.expect.cend(); ++it) {
      SCOPED_TRACE(it.key().toStdString());
      // Presence is asserted apart from the value: value() returns an invalid QVariant for a
      // missing key, which would pass for the null expected of price_special.
      ASSERT_TRUE(m.contains(it.key()));
      // Both sides are wrapped in a list because a lone number or null cannot be the root of a
      // document made by json(). Comparing the text lets an int 45 match a double 45.0.
      EXPECT_EQ(json(QVariantList{m.value(it.key())}), json(QVariantList{it.value()}));
    }
    // A key that is present with a null value fails here too; it must not be in the map at all.
    for (const QString& k : c.absent) EXPECT_FALSE(m.contains(k)) << k.toStdString();
  }
}

TEST(ProductEditorState, ToppingReferencesInOptionsStayOutAndOwnGroupsAreSelected) {
  // Six options, of which three are topping references: two by their source, with or without an
  // id, and one that has no source but whose id "t1" is among topping_group_ids. That leaves the
  // sweetness group, the cup size group and the blank one.
  const QVariantMap product{
      {"id", "p1"},
      {"name", "ชาไทย"},
      {"price", 45},
      {"category_name", "ชา"},
      {"topping_group_ids", QVariantList{"t1", 7, ""}},
      {"options", QVariantList{QVariantMap{{"id", "t1"}, {"name", "ท็อปปิ้ง"}, {"source", "topping_group"}},
                               QVariantMap{{"name", "ท็อปปิ้งเก่า"}, {"source", "topping_group"}},
                               QVariantMap{{"id", "t1"}, {"name", "อ้างถึงท็อปปิ้ง"}},
                               QVariantMap{{"name", " หวาน "}, {"choices", QVariantList{}}},
                               QVariantMap{{"id", "own-9"}, {"name", "ขนาดแก้ว"}}, QVariantMap{{"name", "  "}}}}};
  AddProductModalState s = opened(product);
  // The number 7 becomes the text "7" and the empty id is dropped, with the order kept.
  EXPECT_EQ(s.selectedToppingGroupIds.items(), (QStringList{"t1", "7"}));
  ASSERT_EQ(s.productOptionGroups.size(), 3);  // the blank one kept, unselected
  // The library names "ขนาดแก้ว" with another id: the product's group stays selected by its name.
  s.finishLibraryBuild(json(QVariantList{QVariantMap{{"id", "lib-1"}, {"name", "ขนาดแก้ว"}}}), {});
  // The order is the library's: the cup size group comes first because the library brought it,
  // though the product lists it after the sweetness group. The blank group is not among the custom
  // options.
  QStringList names;
  for (const QVariantMap& g : s.customOptions()) names << g.value("name").toString();
  EXPECT_EQ(names, (QStringList{"ขนาดแก้ว", " หวาน "}));
  // A group without an id gets "opt_" and its trimmed name. The name itself keeps its blanks, as
  // the list above shows.
  EXPECT_EQ(s.customOptions().value(1).value("id").toString(), "opt_หวาน");
  const QVariantList saved = s.buildProductData().value("options").toList();
  // The size is asserted first, so the loop below cannot pass on an empty list.
  ASSERT_EQ(saved.size(), 2);
  for (const QVariant& g : saved) EXPECT_NE(g.toMap().value("source").toString(), "topping_group");
}

// Opening takes the snapshot that hasUnsavedChanges compares with. The comparison goes by meaning
// and not by text, so a field may read differently and still count as unchanged.
TEST(ProductEditorState, UnsavedChangesFollowTheTenRules) {
  // Two topping ids, so that their order can change while the set stays the same, and no position,
  // so that any valid one typed is a change.
  const QVariantMap product{{"id", "p1"},
                            {"name", "กะเพรา"},
                            {"price", 45},
                            {"category_id", kUuid},
                            {"category_name", "อาหาร"},
                            {"topping_group_ids", QVariantList{"a", "b"}},
                            {"image_name", "https://h/x.jpg"}};
  struct Case {
    const char* name;
    // The edit made on a freshly opened state, before the question is asked.
    std::function<void(AddProductModalState&)> change;
    bool changed;
  };
  // The list type is spelled out because a range-for cannot deduce it from nested braces. On the
  // false side, 45.0 equals 45, letters in an empty price or position still mean no value, and
  // blanks around the name are trimmed. The remaining cases alter a value that is saved.
  for (const Case& c : std::initializer_list<Case>{
           {"nothing", [](AddProductModalState&) {}, false},
           {"45 as 45.0", [](AddProductModalState& s) { s.priceText = "45.0"; }, false},
           {"letters in an empty price", [](AddProductModalState& s) { s.priceSpecialText = "abc"; }, false},
           {"a price", [](AddProductModalState& s) { s.priceText = "46"; }, true},
           {"ids reordered",
            [](AddProductModalState& s) {
              // Taking "a" out and adding it again turns a, b into b, a: the same ids in another
              // order.
              s.selectedToppingGroupIds.remove("a");
              s.selectedToppingGroupIds.add("a");
            },
            false},
           {"an id less", [](AddProductModalState& s) { s.selectedToppingGroupIds.remove("a"); }, true},
           {"a picked picture", [](AddProductModalState& s) { s.pickedImageBytes = QByteArray("x"); }, true},
           {"name with blanks", [](AddProductModalState& s) { s.nameText = " กะเพรา  "; }, false},
           {"category text", [](AddProductModalState& s) { s.categoryText = "ข้าว"; }, true},
           {"a flag", [](AddProductModalState& s) { s.isRecommended = true; }, true},
           {"picture address", [](AddProductModalState& s) { s.imageName = "https://h/y.jpg"; }, true},
           {"position", [](AddProductModalState& s) { s.positionText = "2"; }, true},
           {"position letters", [](AddProductModalState& s) { s.positionText = "x"; }, false},
       }) {
    SCOPED_TRACE(c.name);
    AddProductModalState s = opened(product);
    c.change(s);
    EXPECT_EQ(s.hasUnsavedChanges(), c.changed);
  }
  // An edited selected option group's choices change the product; an unselected one's do not.
  AddProductModalState s = opened(product);
  // Two library groups for the second half: index 0 is the sweetness group, index 1 the noodles.
  // Neither is selected yet.
  s.finishLibraryBuild(
      json(QVariantList{QVariantMap{{"id", "g1"}, {"name", "หวาน"}}, QVariantMap{{"id", "g2"}, {"name", "เส้น"}}}), {});
  // Selecting a group is a change of its own, so the snapshot is taken again afterwards. Without
  // that the first check below would already see a difference.
  s.toggleOptionSelection(0);
  s.captureInitialSnapshot();
  // Index 1 is not selected. New choices there alter the library, but nothing that this product
  // would save.
  s.applyEditedOptionGroup(1, s.optionGroupsLibrary[1],
                           {{"id", "g2"}, {"name", "เส้น"}, {"choices", QVariantList{QVariantMap{{"name", "เล็ก"}}}}});
  EXPECT_FALSE(s.hasUnsavedChanges());
  // The same kind of edit on the selected group reaches the product's options, and so counts.
  s.applyEditedOptionGroup(0, s.optionGroupsLibrary[0],
                           {{"id", "g1"}, {"name", "หวาน"}, {"choices", QVariantList{QVariantMap{{"name", "น้อย"}}}}});
  EXPECT_TRUE(s.hasUnsavedChanges());
}

// The option group library (read on this device) and the topping groups
// (from the server) arrive after the editor opened, in either order. What
// they bring is no change; what was changed before they came stays one.
TEST(ProductEditorState, TheSnapshotIsWhatWasLoadedNotWhatWasChangedMeanwhile) {
  // The egg option shares its name with topping group "tg-1" but not its id, so it can be
  // recognised as a copy by name alone. The sweetness group matches no topping group and has to
  // survive.
  const QVariantMap product{{"id", "p1"},
                            {"name", "ชาไทย"},
                            {"price", 45},
                            {"category_name", "ชา"},
                            {"topping_group_ids", QVariantList{"tg-1"}},
                            // An old copy of the "ไข่" topping group, kept among its options.
                            {"options", QVariantList{QVariantMap{{"id", "old-egg"}, {"name", "ไข่"}},
                                                     QVariantMap{{"id", "sweet"}, {"name", "หวาน"}}}}};
  // Holds neither of the product's own groups, so what the product brings has to be merged in
  // beside it.
  const QString library = json(QVariantList{QVariantMap{{"id", "noodle"}, {"name", "เส้น"}}});
  // "tg-1" is the group the product already refers to; "tg-2" is on offer without being selected.
  const QList<QVariantMap> toppings{{{"id", "tg-1"}, {"name", "ไข่"}}, {{"id", "tg-2"}, {"name", "ชีส"}}};
  using Step = std::function<void(AddProductModalState&)>;
  // The steps are the two loads and the two edits a user can make between them. A case is an order
  // of these steps, which is what the test varies.
  const Step buildLibrary = [&](AddProductModalState& s) { s.finishLibraryBuild(library, {}); };
  const Step loadToppings = [&](AddProductModalState& s) { s.applyLoadedToppingGroups(toppings); };
  // Finds the group by name, since its place in the merged library is not what is tested here. It
  // can run only after the library was built, because before that there is no such entry to tick.
  const Step tickNoodles = [](AddProductModalState& s) {
    for (qsizetype i = 0; i < s.optionGroupsLibrary.size(); ++i)
      if (s.optionGroupsLibrary[i].value("name") == "เส้น") s.toggleOptionSelection(i);
    // Shows at once when the group was missing or not ticked. ASSERT returns from this lambda
    // only, so the case itself goes on.
    ASSERT_TRUE(s.isOptionSelected({{"id", "noodle"}, {"name", "เส้น"}}));
  };
  // The product refers to "tg-1", so it is selected from the opening on and one toggle takes it
  // out. This needs no loaded topping groups, which lets the step run first.
  const Step untickTopping = [](AddProductModalState& s) { s.toggleToppingSelection("tg-1"); };
  struct Case {
    const char* name;
    QList<Step> steps;
    bool changed;
  };
  // The first two cases drop the old egg copy and must still report no change. The other three
  // hold one edit each, placed before a load: a load that simply took a new snapshot of the whole
  // state would swallow that edit.
  for (const Case& c : std::initializer_list<Case>{
           {"library, then toppings", {buildLibrary, loadToppings}, false},
           {"toppings, then library", {loadToppings, buildLibrary}, false},
           {"an option ticked before the toppings came", {buildLibrary, tickNoodles, loadToppings}, true},
           {"a topping unticked before the toppings came", {untickTopping, buildLibrary, loadToppings}, true},
           {"a topping unticked before the library came", {loadToppings, untickTopping, buildLibrary}, true},
       }) {
    SCOPED_TRACE(c.name);
    AddProductModalState s = opened(product);
    for (const Step& step : c.steps) step(s);
    EXPECT_EQ(s.hasUnsavedChanges(), c.changed);
    // The old copy went with the loads: the product keeps its own group only.
    QStringList saved;
    // Both loads are part of each case, so the clean-up is expected whatever their order.
    for (const QVariant& g : s.buildProductData().value("options").toList())
      saved << g.toMap().value("name").toString();
    // Checked by name and not as a whole list, because the case with the ticked noodles saves that
    // group as well.
    EXPECT_TRUE(saved.contains("หวาน"));
    EXPECT_FALSE(saved.contains("ไข่"));
  }
}

// The editor shows and saves the picture the sales screen shows: image_url
// first, else image_name.
TEST(ProductEditorState, ThePictureIsReadAsTheSalesScreenReadsIt) {
  struct Case {
    const char* name;
    QVariantMap stored;
    // nullopt means the product has no picture.
    std::optional<QString> shown;
    QVariantMap saved;  // the picture keys of an unchanged save
  };
  // With both keys stored, image_url wins and an unchanged save writes it over the old image_name.
  // A blank image_url counts as none: the name is read from image_name and the save carries no
  // image_url. Without a picture image_name is still sent, as null.
  for (const Case& c : std::initializer_list<Case>{
           {"image_url only",
            {{"image_url", "demo/coffee/latte.jpeg"}},
            "demo/coffee/latte.jpeg",
            {{"image_name", "demo/coffee/latte.jpeg"}, {"image_url", "demo/coffee/latte.jpeg"}}},
           {"both",
            {{"image_url", "https://h/a.jpg"}, {"image_name", "old.jpg"}},
            "https://h/a.jpg",
            {{"image_name", "https://h/a.jpg"}, {"image_url", "https://h/a.jpg"}}},
           {"a blank image_url", {{"image_url", " "}, {"image_name", "b.webp"}}, "b.webp", {{"image_name", "b.webp"}}},
           {"image_name only", {{"image_name", "b.webp"}}, "b.webp", {{"image_name", "b.webp"}}},
           {"none", {}, std::nullopt, {{"image_name", QVariant()}}},
       }) {
    SCOPED_TRACE(c.name);
    QVariantMap p{{"id", "p1"}, {"name", "ลาเต้"}, {"price", 55}, {"category_name", "กาแฟ"}};
    p.insert(c.stored);
    AddProductModalState s = opened(p);
    EXPECT_EQ(s.imageName, c.shown);
    // Holds for the "both" case too: the save will write another image_name than the stored one,
    // yet nothing was edited.
    EXPECT_FALSE(s.hasUnsavedChanges());
    const QVariantMap m = s.buildProductData();
    QVariantMap picture;
    // Copies just the keys the save holds, so an image_url that was left out differs from one sent
    // as null.
    for (const char* k : {"image_name", "image_url"})
      if (m.contains(k)) picture.insert(k, m.value(k));
    EXPECT_EQ(json(picture), json(c.saved));
    // A new picture goes to both keys of a product that names it in image_url.
    s.imageName = QStringLiteral("https://h/new.jpg");
    // Built again from the same state, so the only difference from the map above is the new
    // picture.
    const QVariantMap changed = s.buildProductData();
    EXPECT_EQ(changed.value("image_name").toString(), "https://h/new.jpg");
    if (c.saved.contains("image_url")) EXPECT_EQ(changed.value("image_url").toString(), "https://h/new.jpg");
  }
}

// What goes on the wire for the saves of one editor opening, by what the
// server answered before: a key is sent again only with the body it first
// went with, and a create whose answer never came is settled before another
// body goes.
TEST(SaveKeysRules, AKeyGoesOnlyWithItsBody) {
  using Outcome = SaveKeys::Outcome;
  // One request as the server would see it.
  struct Sent {
    QString body;  // "B1" or "B2", and the record id it carries
    QString id;
    // Keys are opaque, so a case names them by number: 0 for the first one seen, 1 for the next
    // new one.
    int key;  // the order in which the key first went out
  };
  struct Case {
    const char* what;
    QString recordId;                 // an existing record's
    QList<QString> saves;             // the bodies saved, in order
    // Taken from the front, one for each request and not for each save, since one save may send
    // two requests.
    QList<SaveKeys::Answer> answers;  // the server's, one per request
    QList<Sent> sent;
  };
  // A default answer stands for a request whose outcome is not known: the record may or may not
  // have been made.
  const SaveKeys::Answer lost{};
  const SaveKeys::Answer refused{Outcome::Refused, {}};
  // Carries the id of the new record, which later bodies must hold so that they change that record
  // and do not create a second one.
  const SaveKeys::Answer made{Outcome::Saved, {{"id", "p1"}}};
  // In "lost, then corrected" two saves make three requests: B1 is lost; the second save sends B1
  // again with key 0 and learns "p1"; then B2 goes with that id and key 1. If the repeat is lost
  // as well, B2 is not sent. A refusal made nothing, so B2 goes at once, without an id. An
  // existing record has its id from the start, so there is no create to settle first.
  for (const Case& c : std::initializer_list<Case>{
           {"lost, sent again as it was", {}, {"B1", "B1"}, {lost, made}, {{"B1", {}, 0}, {"B1", {}, 0}}},
           {"lost, then corrected",
            {},
            {"B1", "B2"},
            {lost, made, made},
            {{"B1", {}, 0}, {"B1", {}, 0}, {"B2", "p1", 1}}},
           {"lost, corrected, and still unanswered", {}, {"B1", "B2"}, {lost, lost}, {{"B1", {}, 0}, {"B1", {}, 0}}},
           {"refused, then corrected", {}, {"B1", "B2"}, {refused, made}, {{"B1", {}, 0}, {"B2", {}, 1}}},
           {"made, then changed", {}, {"B1", "B2"}, {made, made}, {{"B1", {}, 0}, {"B2", "p1", 1}}},
           {"an existing record, lost, then changed",
            "p9",
            {"B1", "B2"},
            {lost, made},
            {{"B1", "p9", 0}, {"B2", "p9", 1}}},
       }) {
    SCOPED_TRACE(c.what);
    // One SaveKeys for all saves of a case, because it has to remember the earlier body, its key
    // and the record id.
    auto keys = std::make_shared<SaveKeys>(c.recordId);
    // A copy, as the case is const and takeFirst removes from the list.
    QList<SaveKeys::Answer> answers = c.answers;
    QList<QPair<QVariantMap, QString>> wire;
    // Body and key are taken by value, so the coroutine owns them. The lists are captured by
    // reference, which holds because each save is awaited while they are still in scope.
    SaveKeys::Send send = [&](QVariantMap body, QString key) -> QCoro::Task<SaveKeys::Answer> {
      wire.append({body, key});
      // When the answers run out, the request counts as lost. One request too many then shows up
      // in the size check below.
      co_return answers.isEmpty() ? SaveKeys::Answer{} : answers.takeFirst();
    };
    // Each save is finished before the next begins, so the bodies reach the wire in the order they
    // were saved.
    for (const QString& body : c.saves) qvtest::await(keys->save(QVariantMap{{"body", body}}, send));
    // Must stop the test on a mismatch, since the loop reads c.sent at the same indexes.
    ASSERT_EQ(wire.size(), c.sent.size());
    QStringList keysSeen;
    for (qsizetype i = 0; i < wire.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(wire[i].first.value("body").toString(), c.sent[i].body);
      EXPECT_EQ(wire[i].first.value("id").toString(), c.sent[i].id);
      // Numbers the keys by first appearance: wire keys K, K, L become 0, 0, 1, to be compared
      // with the case.
      if (!keysSeen.contains(wire[i].second)) keysSeen << wire[i].second;
      EXPECT_EQ(keysSeen.indexOf(wire[i].second), c.sent[i].key);
    }
  }
  // Which answers took nothing.
  EXPECT_EQ(SaveKeys::outcomeOf(200, true), Outcome::Saved);
  // Status 200 alone does not make a save: with false as the second argument it is a refusal, just
  // as a 409 is.
  EXPECT_EQ(SaveKeys::outcomeOf(200, false), Outcome::Refused);
  EXPECT_EQ(SaveKeys::outcomeOf(409, false), Outcome::Refused);
  // A 502 or a status of 0 does not tell whether the record was made, so it is Unknown and not
  // Refused. Reading it as a refusal would let a corrected body go out as a second create.
  EXPECT_EQ(SaveKeys::outcomeOf(502, false), Outcome::Unknown);
  EXPECT_EQ(SaveKeys::outcomeOf(0, false), Outcome::Unknown);
}

// Brings together four sources that overlap: the stored preference, the cached lists, the
// product's own options and a group added before the build ended.
TEST(ProductEditorState, TheLibraryMerge) {
  AddProductModalState s = opened(QVariantMap{{"id", "p1"},
                                              {"name", "ชา"},
                                              {"price", 40},
                                              {"category_name", "ชา"},
                                              {"topping_group_ids", QVariantList{}},
                                              {"options", QVariantList{QVariantMap{{"name", "ขนาด"}}}}});
  // Added while the library was being built: merged, not lost.
  s.applyAddedOptionGroup({{"id", "opt_เพิ่งเพิ่ม"}, {"name", "เพิ่งเพิ่ม"}});
  // The first two entries are one group: their trimmed names match, and neither has a usable id,
  // as blanks count as none. The entry that is plain text and the one with an empty name are
  // skipped.
  const QString preference = json(
      QVariantList{QVariantMap{{"name", " หวาน "}, {"choices", QVariantList{QVariantMap{{"name", "เก่า"}}}}},
                   QVariantMap{{"id", "  "}, {"name", "หวาน"}, {"choices", QVariantList{QVariantMap{{"name", "ใหม่"}}}}},
                   QVariantMap{{"id", "legacy"}, {"name", "แบบเดิม"}, {"source", "pos_topping_group"}}, "ไม่ใช่กลุ่ม",
                   QVariantMap{{"name", ""}}});
  // A cached item may be JSON text or a list already. Text that does not parse and blank text are
  // passed over without losing the items after them.
  const QVariantList cached{
      json(QVariantList{QVariantMap{{"id", "c-1"}, {"name", "หวาน"}}, QVariantMap{{"name", "เส้น"}},
                        QVariantMap{{"name", "ท็อปปิ้ง"}, {"source", "topping_group"}}}),
      "not json", QString(" "), QVariantList{QVariantMap{{"id", "c-2"}, {"name", "ไข่"}}}};
  s.finishLibraryBuild(preference, cached);
  QStringList names, ids;
  for (const QVariantMap& g : s.optionGroupsLibrary) {
    names << g.value("name").toString().trimmed();
    ids << g.value("id").toString();
  }
  // The order is preference, cache, product, then the late addition. The cached sweetness group
  // adds no second entry, and the cached group with source "topping_group" is left out.
  EXPECT_EQ(names, (QStringList{"หวาน", "แบบเดิม", "เส้น", "ไข่", "ขนาด", "เพิ่งเพิ่ม"}));
  // Groups without an id get one made from the name. The sweetness group keeps "opt_หวาน" and not
  // the cached "c-1", so the preference comes before the cache.
  EXPECT_EQ(ids, (QStringList{"opt_หวาน", "legacy", "opt_เส้น", "c-2", "opt_ขนาด", "opt_เพิ่งเพิ่ม"}));
  // The later preference entry's content at the earlier one's place.
  EXPECT_EQ(s.optionGroupsLibrary[0].value("choices").toList().value(0).toMap().value("name").toString(), "ใหม่");
  // This source differs from "topping_group": the group stays in the library with its source
  // intact.
  EXPECT_EQ(s.optionGroupsLibrary[1].value("source").toString(), "pos_topping_group");
  // The product's own group and the one just added are both selected after the merge.
  EXPECT_TRUE(s.selectedOptionGroupIds.contains("opt_ขนาด"));
  EXPECT_TRUE(s.selectedOptionGroupIds.contains("opt_เพิ่งเพิ่ม"));

  // Topping groups that arrived first: their legacy copies go when the build ends.
  AddProductModalState t = opened(std::nullopt);
  t.applyLoadedToppingGroups({{{"id", "tg-1"}, {"name", "ไข่"}}});
  // Group "x" has the name of a loaded topping group, though another id, so it is dropped and only
  // the noodles remain.
  t.finishLibraryBuild(json(QVariantList{QVariantMap{{"id", "x"}, {"name", "ไข่"}}, QVariantMap{{"name", "เส้น"}}}), {});
  // Asserted before index 0 is read.
  ASSERT_EQ(t.optionGroupsLibrary.size(), 1);
  EXPECT_EQ(t.optionGroupsLibrary[0].value("name").toString(), "เส้น");
}

// The answers change the library and the selection together, so each step checks both.
TEST(ProductEditorState, OptionGroupEditorAnswersApplied) {
  AddProductModalState s = opened(std::nullopt);
  s.finishLibraryBuild(
      json(QVariantList{QVariantMap{{"id", "g1"}, {"name", "หวาน"}}, QVariantMap{{"id", "g2"}, {"name", "เส้น"}}}), {});
  // An added group named like a library group replaces it in place and is selected.
  s.applyAddedOptionGroup({{"id", "opt_เส้น"}, {"name", "เส้น"}, {"type", "multiple"}});
  // Still two groups: the added one took the place of "g2", matched by name although the ids
  // differ.
  EXPECT_EQ(s.optionGroupsLibrary.size(), 2);
  EXPECT_EQ(s.optionGroupsLibrary[1].value("type").toString(), "multiple");
  EXPECT_TRUE(s.selectedOptionGroupIds.contains("opt_เส้น"));
  // Renaming a selected group keeps it selected.
  s.toggleOptionSelection(0);
  // The return value is false for an edit and true for a delete.
  EXPECT_FALSE(s.applyEditedOptionGroup(0, s.optionGroupsLibrary[0], {{"id", "g1"}, {"name", "ความหวาน"}}));
  // Read through customOptions, which shows that the selection now leads to the renamed group.
  EXPECT_EQ(s.customOptions().value(0).value("name").toString(), "ความหวาน");
  // A delete takes the group and its selection away.
  EXPECT_TRUE(s.applyEditedOptionGroup(0, s.optionGroupsLibrary[0], {{"deleted", true}}));
  // Only the noodles are left, and the deleted id must not linger in the selection, where it would
  // point at nothing.
  ASSERT_EQ(s.optionGroupsLibrary.size(), 1);
  EXPECT_FALSE(s.selectedOptionGroupIds.contains("g1"));
  // A cancelled editor is no answer at all: nothing to apply.
}

// One state is carried through all the steps, so each expected list builds on the one before it.
TEST(ProductEditorState, ToppingEditorAnswersApplied) {
  // "gone" is not among the groups loaded next. Dropping it would change the product without the
  // user having done anything.
  AddProductModalState s = opened(QVariantMap{{"id", "p1"},
                                              {"name", "ข้าว"},
                                              {"price", 40},
                                              {"category_name", "ข้าว"},
                                              {"topping_group_ids", QVariantList{"a", "gone"}}});
  s.applyLoadedToppingGroups({{{"id", "a"}, {"name", "ไข่"}}, {{"id", "b"}, {"name", "ชา"}}});
  // A reference the server no longer has stays selected: 2 of 2 loaded.
  EXPECT_EQ(s.selectedToppingGroupIds.size(), 2);
  // An added topping group is selected at once, at the end of the list.
  s.applyAddedToppingGroup({{"id", "c"}, {"name", "ใหม่"}});
  EXPECT_EQ(s.selectedToppingGroupIds.items(), (QStringList{"a", "gone", "c"}));
  // A group that comes back with a new id moves to the end of the selection.
  EXPECT_FALSE(s.applyEditedToppingGroup(0, s.toppingGroups[0], {{"id", "a2"}, {"name", "ไข่"}}));
  // "a" is taken out and "a2" appended: a, gone, c becomes gone, c, a2.
  EXPECT_EQ(s.selectedToppingGroupIds.items(), (QStringList{"gone", "c", "a2"}));
  // Index 2 is the group added above, after the two loaded ones. The deleted mark decides, even
  // though the answer also carries an id.
  EXPECT_TRUE(s.applyEditedToppingGroup(2, s.toppingGroups[2], {{"deleted", true}, {"id", "c"}}));
  EXPECT_EQ(s.selectedToppingGroupIds.items(), (QStringList{"gone", "a2"}));
  // Three groups less the deleted one: "a2" and "b" remain.
  EXPECT_EQ(s.toppingGroups.size(), 2);
}

TEST(ProductEditorState, AProductWithoutToppingReferencesSavesWithoutTheKeyUntilTheyAreChanged) {
  // As the offline mirror keeps it: no topping_group_ids, flags as numbers.
  const QVariantMap mirrored{{"id", "p1"},          {"name", "ข้าว"},    {"price", 40}, {"category_name", "ข้าว"},
                             {"is_recommended", 1}, {"is_available", 0}};
  AddProductModalState s = opened(mirrored);
  // The numbers 1 and 0 are read as true and false.
  EXPECT_TRUE(s.isRecommended);
  EXPECT_FALSE(s.isAvailable);
  // A product that came without the key is saved without it. Sending an empty list instead would
  // state that it has no topping groups, which this copy does not know.
  EXPECT_FALSE(s.buildProductData().contains("topping_group_ids"));
  // Once the selection is changed by hand, the key is sent with the new list.
  s.toggleToppingSelection("t1");
  EXPECT_EQ(s.buildProductData().value("topping_group_ids").toList(), (QVariantList{"t1"}));
  // A product the server served keeps sending its list, empty or not.
  AddProductModalState served = opened(QVariantMap{{"name", "x"}, {"price", 1}, {"topping_group_ids", QVariantList{}}});
  EXPECT_TRUE(served.buildProductData().contains("topping_group_ids"));
}

TEST(ProductEditorState, OpeningFillsTheFieldsAndThePosition) {
  const QList<QVariantMap> cats{{{"id", "c1"}, {"name", "ข้าว"}}, {{"id", "c2"}, {"name", "ชา"}}};
  // A new product starts with the first category on offer.
  AddProductModalState fresh = opened(std::nullopt, cats);
  EXPECT_EQ(fresh.selectedCategoryId, QString("c1"));
  EXPECT_EQ(fresh.categoryText, "ข้าว");
  // With no categories to choose from, the id is absent and not an empty text.
  AddProductModalState none = opened(std::nullopt);
  EXPECT_FALSE(none.selectedCategoryId.has_value());
  EXPECT_TRUE(none.categoryText.isEmpty());
  // Has a category id but no category name, so the text has to be found in the list: "c2" gives
  // the tea category.
  AddProductModalState p = opened(QVariantMap{{"name", "ชาเย็น"},
                                              {"price", 45.5},
                                              {"price_special", 0},
                                              {"price_jumbo", "10.05"},
                                              {"category_id", "c2"},
                                              {"sort_order", 4}},
                                  cats);
  EXPECT_EQ(p.priceText, "45.5");
  // A price of 0 is shown as an empty field, the same as no price.
  EXPECT_EQ(p.priceSpecialText, "");
  // A price stored as text is shown without loss of its decimals.
  EXPECT_EQ(p.priceJumboText, "10.05");
  EXPECT_EQ(p.categoryText, "ชา");
  // sort_order counts from 0 and the field from 1, so 4 is shown as 5.
  EXPECT_EQ(p.positionText, "5");
  // A position given at opening goes before the stored one: 2 is shown as it is, not the 5 that
  // sort_order 4 would give.
  EXPECT_EQ(opened(QVariantMap{{"name", "x"}, {"sort_order", 4}}, {}, 2).positionText, "2");
  // The special size is missing because its price is 0; a variant needs a price.
  EXPECT_EQ(p.availableVariants(), (QStringList{"normal", "jumbo"}));
  EXPECT_EQ(subViewText(ProductModalSubView::toppings), "ProductModalSubView.toppings");
  // The first number is how many groups are selected, the second how many there are to choose
  // from. Nothing to choose, nothing chosen and some chosen each have a text of their own.
  EXPECT_EQ(toppingSummaryLine(0, 0), "ยังไม่มีท็อปปิ้ง แตะเพื่อเพิ่ม");
  EXPECT_EQ(toppingSummaryLine(0, 3), "ยังไม่ได้เลือก (มีให้เลือก 3 กลุ่ม)");
  EXPECT_EQ(optionSummaryLine(2, 3), "เปิดใช้งาน 2 กลุ่มตัวเลือก");
}

TEST(GroupEditorRules, GroupResultsOfBothEditors) {
  const QVariantList choices{QVariantMap{{"name", "หวาน 50%"}, {"price", 0}}};
  struct Case {
    const char* name;
    // nullopt is a new group, otherwise the group as it was before the edit.
    std::optional<QVariantMap> initial;
    QString typed, type;
    QVariant id;
    QString savedType;
  };
  // An id once given survives a rename, so references to it still hold. An empty id counts as none
  // and is made from the typed name. The type is matched by exact case: "Multiple" is not
  // "multiple" and is saved as "single".
  for (const Case& c :
       {Case{"new", std::nullopt, " หวาน ", "single", "opt_หวาน", "single"},
        Case{"renamed keeps its id", QVariantMap{{"id", "g1"}, {"name", "เก่า"}}, "ใหม่", "multiple", "g1", "multiple"},
        Case{"empty id", QVariantMap{{"id", ""}}, "ใหม่", "Multiple", "opt_ใหม่", "single"}}) {
    SCOPED_TRACE(c.name);
    const QVariantMap r = optionGroupResult(c.initial, c.typed, c.type, true, choices);
    EXPECT_EQ(r.value("id"), c.id);
    EXPECT_EQ(r.value("name").toString(), c.typed.trimmed());
    EXPECT_EQ(r.value("type").toString(), c.savedType);
    EXPECT_EQ(r.value("required"), QVariant(true));
  }
  const QVariantMap fresh = toppingGroupPayload(std::nullopt, " ไข่ ", choices);
  // Unlike an option group, a new topping group gets no id made from its name; the payload simply
  // has none.
  EXPECT_FALSE(fresh.contains("id"));
  EXPECT_EQ(fresh.value("type").toString(), "multiple");
  EXPECT_EQ(fresh.value("required"), QVariant(false));
  // An edit writes the type as "multiple" even where "single" was stored, but keeps the stored
  // required flag; a new group starts with false.
  const QVariantMap edit =
      toppingGroupPayload(QVariantMap{{"id", "t9"}, {"type", "single"}, {"required", true}}, "ไข่", {});
  EXPECT_EQ(edit.value("id").toString(), "t9");
  EXPECT_EQ(edit.value("type").toString(), "multiple");
  EXPECT_EQ(edit.value("required"), QVariant(true));
  // An edited topping choice keeps its id and the keys the dialog does not write.
  const QVariantMap kept = toppingChoice(
      QVariantMap{{"id", "ch-1"}, {"name", "ไข่ดาว"}, {"price", 10}, {"sku", "E1"}, {"image_url", "a.jpg"}},
      " ไข่ดาวกรอบ ", 12, "https://h/b.jpg");
  EXPECT_EQ(kept.value("id").toString(), "ch-1");
  EXPECT_EQ(kept.value("sku").toString(), "E1");
  EXPECT_EQ(kept.value("name").toString(), "ไข่ดาวกรอบ");
  // The new picture is written to image_name and the old image_url is removed. Left in place, it
  // would still name the former picture.
  EXPECT_FALSE(kept.contains("image_url"));
  EXPECT_EQ(kept.value("image_name").toString(), "https://h/b.jpg");
  // An option choice is a new map of name, price 0 and a picture when there is one.
  EXPECT_EQ(optionChoice(" หวาน ", {}), (QVariantMap{{"name", "หวาน"}, {"price", 0}}));
}

TEST(GroupEditorRules, ToppingPricesAndBadges) {
  struct Case {
    QString text;
    double price;
    QString badge;
  };
  // The badge shows whole baht: 12.5 is shown as 13 and 10.4 as 10. Qt parses "inf" and "nan" as
  // numbers, so they have to be turned into 0 separately from plain letters. A price of -5 is kept
  // as a value, yet its badge reads as free.
  for (const Case& c : {Case{"12.5", 12.5, "+฿13"}, Case{"", 0, "ฟรี"}, Case{" 15 ", 15, "+฿15"}, Case{"abc", 0, "ฟรี"},
                        Case{"inf", 0, "ฟรี"}, Case{"nan", 0, "ฟรี"}, Case{"-5", -5, "ฟรี"}, Case{"10.4", 10.4, "+฿10"}}) {
    SCOPED_TRACE(c.text.toStdString());
    EXPECT_DOUBLE_EQ(toppingPriceOf(c.text), c.price);
    EXPECT_EQ(toppingBadge(toppingPriceOf(c.text)), c.badge);
  }
  // Whole prices are written without decimals, and 0 leaves the field empty, which toppingPriceOf
  // reads back as 0.
  EXPECT_EQ(toppingPriceFieldText(10), "10");
  EXPECT_EQ(toppingPriceFieldText(10.05), "10.05");
  EXPECT_EQ(toppingPriceFieldText(0), "");
  EXPECT_DOUBLE_EQ(choicePriceOf({{"price", "7.5"}}), 7.5);
}

TEST(GroupEditorRules, UploadAnswersAndPictureAddresses) {
  const QString host = QStringLiteral("https://img.test/images");
  struct Case {
    int status;
    QByteArray body;
    UploadAnswer::Kind kind;
    QString value;
  };
  // fileName is joined to the image host, and a url in the same answer is not used. image_name
  // serves when fileName is not there, and empty names count as none. A 201 is refused even though
  // it names a file, and a body that is not JSON is Unreadable, not merely without a name.
  for (const Case& c :
       {Case{200, R"({"fileName":"uploads/b1/a.jpg","url":"https://x/y"})", UploadAnswer::Kind::Picture,
             "https://img.test/images/uploads/b1/a.jpg"},
        Case{200, R"({"image_name":"b.jpg"})", UploadAnswer::Kind::Picture, "https://img.test/images/b.jpg"},
        Case{200, R"({"fileName":"","image_name":""})", UploadAnswer::Kind::NoFileName, ""},
        Case{200, R"({"success":true})", UploadAnswer::Kind::NoFileName, ""},
        Case{201, R"({"fileName":"a.jpg"})", UploadAnswer::Kind::Refused, ""},
        Case{200, "<html>", UploadAnswer::Kind::Unreadable, ""}}) {
    SCOPED_TRACE(c.body.toStdString());
    const UploadAnswer a = readUploadAnswer(c.status, c.body, host);
    EXPECT_EQ(a.kind, c.kind);
    EXPECT_EQ(a.value, c.value);
  }
  // A choice's picture and the product box read a stored value alike: a
  // bare name in the public image store, a path on the image host.
  qputenv("QV_IMAGE_HOST_BASE", "https://img.test/images");
  qputenv("QV_BACKEND_BASE", "https://store.test");
  // The slash decides: a bare name goes to the public store of the backend, a name with a path to
  // the image host.
  EXPECT_EQ(resolveImageUrl("x.jpg"), QString("https://store.test/storage/v1/object/public/images/x.jpg"));
  EXPECT_EQ(resolveImageUrl("toppings/x.jpg"), QString("https://img.test/images/toppings/x.jpg"));
  // A full address is kept as it is apart from the blanks around it.
  EXPECT_EQ(resolveImageUrl(" https://a/b.png "), QString("https://a/b.png"));
  // The text "null" is no picture, just like a null value; it must not become a file name.
  EXPECT_EQ(resolveImageUrl("null"), std::nullopt);
  EXPECT_EQ(resolveImageUrl(QVariant()), std::nullopt);
  EXPECT_EQ(productPictureAddress("x.jpg"), resolveImageUrl("x.jpg"));
  EXPECT_EQ(productPictureAddress("demo/a.jpg"), "https://img.test/images/demo/a.jpg");
  // The environment belongs to the whole process, so both variables are pointed at the local
  // machine again; later tests would otherwise build addresses on the hosts set above.
  qputenv("QV_IMAGE_HOST_BASE", "https://127.0.0.1:9/images");
  qputenv("QV_BACKEND_BASE", "https://127.0.0.1:9");
  // image_url goes before image, and the value comes back as stored, not resolved to an address.
  EXPECT_EQ(choicePictureValue({{"image_url", "x.jpg"}, {"image", "y.jpg"}}), "x.jpg");
}

}  // namespace
