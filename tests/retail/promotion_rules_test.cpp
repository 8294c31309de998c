// The discount and banner screens' rules without a server: who is admitted,
// the card texts, which empty state shows, the editor's Discount record and
// its date texts, banner picture addresses, the banner grid, and the banner
// editor's prefill, unsaved-changes and save rules.
#include <QTimeZone>
#include <QUrl>
#include <gtest/gtest.h>

#include "retail/add_banner_modal_state.h"
#include "retail/add_discount_modal_state.h"
#include "retail/banner_management_screen_state.h"
#include "retail/discount_screen_state.h"
#include "retail/promotion_access.h"
#include "retail/promotion_requests.h"
#include "retail/widgets/discount_screen.h"

using namespace qv::retail;

namespace {

// Each row pairs a stored profile with the key a screen asks for. A discount key opens nothing on
// the banner screen and the other way round, while an owner role or a "*" in the list passes for
// either key. The role is compared after trimming and without regard to case, so "Owner " is still
// the owner.
TEST(PromotionAccessRule, AdmitsTheOwnerAndTheScreensOwnKeyOnly) {
  struct Case {
    const char* what;
    // An empty optional stands for a profile that could not be had, and it must be refused rather
    // than read as an owner.
    std::optional<QVariantMap> profile;
    const char* key;
    bool admitted;
  };
  const QVariantList discountOnly{"discount"};
  const Case cases[] = {
      {"discount key", QVariantMap{{"role", "staff"}, {"permissions", discountOnly}}, "discount", true},
      {"only banner, discount screen", QVariantMap{{"role", "staff"}, {"permissions", QVariantList{"banner"}}},
       "discount", false},
      {"only discount, banner screen", QVariantMap{{"role", "staff"}, {"permissions", discountOnly}}, "banner", false},
      {"banner key", QVariantMap{{"role", "staff"}, {"permissions", QVariantList{"banner"}}}, "banner", true},
      {"Owner with a trailing blank", QVariantMap{{"role", "Owner "}}, "discount", true},
      {"Thai owner", QVariantMap{{"role", QStringLiteral("เจ้าของร้าน")}}, "banner", true},
      {"star", QVariantMap{{"role", "cashier"}, {"permissions", QVariantList{"*"}}}, "banner", true},
      {"no profile", std::nullopt, "discount", false},
      {"no role, no list", QVariantMap{{"permissions", "discount"}}, "discount", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PromotionAccess::admits(c.profile, QString::fromLatin1(c.key)), c.admitted) << c.what;
}

// The cards show the Buddhist year in two digits: 2025 + 543 = 2568, so "68", and 2026 gives "69".
TEST(DiscountCardTexts, AmountsAndDatesReadAsTheCardsShowThem) {
  EXPECT_EQ(DiscountScreenState::amountText({{"value", 10}, {"type", "percentage"}}), "10%");
  // A fraction is padded to two decimals, 12.5 to 12.50, while a whole amount has none. The value
  // may be a number or text, as the "15" below.
  EXPECT_EQ(DiscountScreenState::amountText({{"value", 12.5}, {"type", "fixed"}}), QStringLiteral("฿12.50"));
  EXPECT_EQ(DiscountScreenState::amountText({{"value", "15"}, {"type", "fixed"}}), QStringLiteral("฿15"));
  // Text that is no number falls back to zero instead of reaching the card.
  EXPECT_EQ(DiscountScreenState::formatNumber("abc"), "0");
  // With just one end set the label names that end; a null end date counts as not set.
  EXPECT_EQ(DiscountScreenState::dateRangeLabel({{"start_date", "2025-01-05T00:00:00.000"}, {"end_date", QVariant()}}),
            QStringLiteral("เริ่ม: 05/01/68"));
  // Dates that cannot be parsed are treated like missing ones, so the card falls back to the
  // no-limit text.
  EXPECT_EQ(DiscountScreenState::dateRangeLabel({{"start_date", "not a date"}, {"end_date", "31/02"}}),
            DiscountScreenState::kForever);
  EXPECT_EQ(DiscountScreenState::dateRangeLabel({{"end_date", "2026-12-31T23:59:00.000"}}),
            QStringLiteral("สิ้นสุด: 31/12/69"));
  EXPECT_EQ(DiscountScreenState::dateRangeLabel(
                {{"start_date", "2026-12-01T00:00:00.000"}, {"end_date", "2026-12-31T23:59:00.000"}}),
            QStringLiteral("01/12/69 - 31/12/69"));
  EXPECT_EQ(DiscountScreenState::cardName({}), DiscountScreenState::kNoName);
}

TEST(DiscountList, FiltersBySearchAndScopeAndAMissingApplyToIsSpecific) {
  // "c" has no apply_to and the last entry is not a map; the first must still be listed, the
  // second dropped without leaving a blank card.
  const QVariantList list{
      QVariantMap{{"id", "a"}, {"name", "Happy hour"}, {"type", "percentage"}, {"value", 10}, {"apply_to", "all"}},
      QVariantMap{
          {"id", "b"}, {"name", QStringLiteral("ลดน้ำ")}, {"type", "fixed"}, {"value", 5}, {"apply_to", "specific"}},
      QVariantMap{{"id", "c"}, {"name", "Lunch"}, {"type", "fixed"}, {"value", 20}}, QVariant("not a map")};
  // Reduces a result to its ids in list order, so the comparisons below check the order as well as
  // the members.
  const auto ids = [](const QList<QVariantMap>& l) {
    QStringList out;
    for (const QVariantMap& m : l) out << m.value("id").toString();
    return out;
  };
  EXPECT_EQ(ids(DiscountScreenState::filteredDiscounts(list, "", "all")), (QStringList{"a", "b", "c"}));
  // The search is trimmed and ignores case. Neither name holds "fix", so "b" and "c" are found
  // through their type, "fixed".
  EXPECT_EQ(ids(DiscountScreenState::filteredDiscounts(list, " FIX ", "all")), (QStringList{"b", "c"}));
  // The amount is searched too: 20 is the value of "c" and stands in no name.
  EXPECT_EQ(ids(DiscountScreenState::filteredDiscounts(list, "20", "all")), (QStringList{"c"}));
  // The filter's word for a whole-store discount is "store", but the record says "all"; the filter
  // has to map one to the other.
  EXPECT_EQ(ids(DiscountScreenState::filteredDiscounts(list, "", "store")), (QStringList{"a"}));
  EXPECT_EQ(ids(DiscountScreenState::filteredDiscounts(list, "", "specific")), (QStringList{"b", "c"}));
  EXPECT_EQ(DiscountScreenState::scopeTag(list[2].toMap()), DiscountScreenState::kSomeTag);
}

TEST(DiscountGrid, TilesStayWithinTheirWidth) {
  for (int width : {100, 130, 138, 300, 560, 1000}) {
    const int cols = DiscountScreen::gridColumns(width);
    // n columns have n - 1 gaps between them. The division is done in double so that a tile a
    // fraction of a pixel too wide is not rounded down into passing.
    const double tile = (width - (cols - 1) * DiscountScreen::kTileGap) / double(cols);
    EXPECT_LE(tile, DiscountScreen::kTileMaxWidth) << width;
    EXPECT_GE(cols, 1);
  }
}

TEST(DiscountEditorRecord, TheMapFollowsTheFormAndTheScope) {
  // The first list fills the menu tab, where the form starts, and the second the retail tab.
  AddDiscountModalState s({{{"id", "m1"}, {"name", "Latte"}}}, {{{"id", "r1"}, {"name", "Water"}}});
  EXPECT_FALSE(s.hasUnsavedChanges());
  // The two checks differ on purpose: unsaved changes look at the raw text, the name error at the
  // trimmed one.
  s.name = " ";
  EXPECT_TRUE(s.hasUnsavedChanges()) << "a blank counts";
  EXPECT_EQ(s.nameError(), AddDiscountModalState::kNameRequired);
  s.name = QStringLiteral("  ลดล้างสต็อก ");
  s.valueText = "12.5";
  s.type = "fixed";
  s.scope = "specific";
  s.toggleProduct("m1");
  s.tab = AddDiscountModalState::Tab::Retail;
  s.toggleProduct("r1");
  s.tab = AddDiscountModalState::Tab::Menu;
  EXPECT_TRUE(s.isChosen("m1")) << "kept across the tabs";
  QVariantMap d = s.buildDiscount();
  EXPECT_EQ(d.value("name").toString(), QStringLiteral("ลดล้างสต็อก"));
  // The type matters, not just the number: the server answers 400 to a value sent as text.
  EXPECT_EQ(d.value("value").typeId(), QMetaType::Double);
  EXPECT_DOUBLE_EQ(d.value("value").toDouble(), 12.5);
  EXPECT_EQ(d.value("apply_to").toString(), "specific");
  // Ids from both tabs go into one list, in the order they were chosen.
  EXPECT_EQ(d.value("product_ids").toList(), (QVariantList{"m1", "r1"}));
  EXPECT_TRUE(d.value("start_date").isNull());
  EXPECT_TRUE(d.value("end_date").isNull());
  // The scope decides at build time whether the ids are sent; chosenIds itself stays as it was.
  s.scope = "all";
  d = s.buildDiscount();
  EXPECT_EQ(d.value("apply_to").toString(), "all");
  EXPECT_TRUE(d.value("product_ids").toList().isEmpty());
  EXPECT_EQ(s.chosenIds, (QStringList{"m1", "r1"})) << "the scope never clears the choice";
  s.name.clear();
  s.valueText.clear();
  EXPECT_TRUE(s.hasUnsavedChanges()) << "chosen ids count as changes";
  EXPECT_EQ(s.valueError(), AddDiscountModalState::kValueNotNumber);
  s.valueText = "10";
  EXPECT_DOUBLE_EQ(s.buildDiscount().value("value").toDouble(), 10.0);
}

TEST(DiscountEditorRecord, ProductSearchKeepsTheListsApart) {
  AddDiscountModalState s({{{"id", 1}, {"name", "Latte"}, {"sku", "COF-1"}, {"price", 55}, {"price_special", 65}}}, {});
  // The name is "Latte", so this hit comes from the SKU, again without regard to case.
  s.productSearch = "cof";
  EXPECT_EQ(s.visibleProducts().size(), 1);
  s.productSearch = "tea";
  EXPECT_TRUE(s.visibleProducts().isEmpty());
  EXPECT_FALSE(s.tabProducts().isEmpty()) << "a search that matches nothing is not the empty-list text";
  // A size without a price gets no tag: the product has no price_jumbo, so two tags come back, not
  // three.
  EXPECT_EQ(AddDiscountModalState::priceTags(s.tabProducts().first()),
            (QStringList{QStringLiteral("฿55"), QStringLiteral("S: ฿65")}));
  s.tab = AddDiscountModalState::Tab::Retail;
  EXPECT_TRUE(s.tabProducts().isEmpty());
  // Ids may arrive as numbers; they become text so that they can be compared with the chosen ids,
  // which are strings.
  EXPECT_EQ(AddDiscountModalState::productId(QVariantMap{{"id", 7}}), "7");
}

TEST(DiscountEditorDates, FieldsShowTheGregorianYearAndTheWireHasNoZone) {
  EXPECT_EQ(AddDiscountModalState::formatDateTime(std::nullopt), AddDiscountModalState::kUnset);
  // The picked 47 seconds are dropped, giving 09:05:00.000 on the wire. The server refuses a start
  // date with seconds such as 10:00:30.
  const QDateTime start = AddDiscountModalState::pickedDateTime(QDate(2026, 3, 1), QTime(9, 5, 47));
  // The editor shows 2026 in full, unlike the cards, which would print 69.
  EXPECT_EQ(AddDiscountModalState::formatDateTime(start), "01/03/2026 09:05");
  EXPECT_EQ(AddDiscountModalState::wireDateTime(start), "2026-03-01T09:05:00.000");
  AddDiscountModalState s({}, {});
  s.start = start;
  EXPECT_TRUE(s.hasUnsavedChanges());
  EXPECT_EQ(s.buildDiscount().value("start_date").toString(), "2026-03-01T09:05:00.000");
}

TEST(BannerAddresses, OneSlashBetweenHostAndNameAndFullLinksUnchanged) {
  struct Case {
    QVariant name;
    QString base, url;
  };
  // A name with a folder goes under the image base, with one slash whether the base ends in one or
  // the name starts with one. A bare file name takes the storage path instead, and a blank or null
  // name gives an empty address, meaning no picture.
  const Case cases[] = {
      {"demo/banners/a.jpg", "https://h/images", "https://h/images/demo/banners/a.jpg"},
      {"/demo/a.jpg", "https://h/images/", "https://h/images/demo/a.jpg"},
      {"https://cdn.example/a.jpg", "https://h/images/", "https://cdn.example/a.jpg"},
      {"banner.jpg", "https://h/images", "https://h/storage/v1/object/public/images/banner.jpg"},
      {"  ", "https://h/images", ""},
      {QVariant(), "https://h/images", ""},
  };
  qputenv("QV_BACKEND_BASE", "https://h");
  for (const Case& c : cases) {
    // Set anew for each row, so the address must be built from the environment at the time of the
    // call, not from a value kept from an earlier one.
    qputenv("QV_IMAGE_HOST_BASE", c.base.toUtf8());
    EXPECT_EQ(BannerManagementScreenState::getBannerImageUrl(c.name), c.url) << c.name.toString().toStdString();
  }
  // The environment belongs to the whole process; both bases are pointed at the local machine
  // again so that later tests do not inherit the made-up host.
  qputenv("QV_IMAGE_HOST_BASE", "https://127.0.0.1:9/images");
  qputenv("QV_BACKEND_BASE", "https://127.0.0.1:9");
}

TEST(BannerGrid, ThreeColumnsFrom900AndTilesHalfAsHigh) {
  EXPECT_EQ(BannerManagementScreenState::gridColumns(900), 3);
  EXPECT_EQ(BannerManagementScreenState::gridColumns(899), 2);
  // Below 900 there are two columns: (612 - 12) / 2 = 300 wide, and half of that, 150, high.
  EXPECT_EQ(BannerManagementScreenState::tileSize(612), QSizeF(300, 150));
  // The third banner has no is_active at all, the case where the count and the card's look part
  // ways.
  const QList<QVariantMap> banners{{{"is_active", true}}, {{"is_active", false}}, {}};
  EXPECT_EQ(BannerManagementScreenState::activeCount(banners), 1) << "a missing flag is not counted";
  EXPECT_TRUE(BannerManagementScreenState::showsActive(banners[2])) << "but shows as active";
}

TEST(BannerEditor, PrefillUnsavedAndSaveRules) {
  // A form without a banner is a new one. It starts switched on, which is why switching it off is
  // already a change.
  AddBannerModalState added;
  EXPECT_FALSE(added.hasUnsavedChanges());
  added.active = false;
  EXPECT_TRUE(added.hasUnsavedChanges());
  EXPECT_FALSE(added.canSave()) << "no picture uploaded yet";
  added.pickedPicture = "bytes";
  // The name is set while the upload still runs, to show that the running upload alone blocks
  // saving.
  added.uploading = true;
  added.pictureName = "https://h/images/x.jpg";
  EXPECT_FALSE(added.canSave()) << "not while an upload runs";
  added.uploading = false;
  EXPECT_TRUE(added.canSave());
  // The id tells an edit from a new banner, so a new one must not carry the key.
  EXPECT_FALSE(added.buildBanner().contains("id"));

  // Position 0 is prefilled as an empty field, and an empty field is built back to 0, so opening
  // and saving leaves the order alone. A missing title is built as the default one.
  AddBannerModalState zero(QVariantMap{{"id", "b1"}, {"image_name", "a.jpg"}, {"sort_order", 0}});
  EXPECT_EQ(zero.positionText, "");
  EXPECT_EQ(zero.buildBanner().value("sort_order").toLongLong(), 0);
  EXPECT_EQ(zero.buildBanner().value("title").toString(), AddBannerModalState::kDefaultTitle);
  EXPECT_EQ(zero.buildBanner().value("link_url").toString(), "");
  EXPECT_TRUE(zero.active);
  // Changes are found by comparing with the prefilled values, not by remembering that a field was
  // touched.
  zero.active = false;
  zero.active = true;
  EXPECT_FALSE(zero.hasUnsavedChanges()) << "off and on again";
  zero.pickedPicture = "new";
  EXPECT_TRUE(zero.hasUnsavedChanges()) << "a picked picture counts even when its upload failed";

  // A sort order that arrives as text still prefills, and is built as a whole number.
  AddBannerModalState three(QVariantMap{{"id", "b2"}, {"sort_order", "3"}, {"title", "T"}, {"link_url", "https://x"}});
  EXPECT_EQ(three.buildBanner().value("sort_order").toLongLong(), 3);
  EXPECT_EQ(three.buildBanner().value("title").toString(), "T");
  // A banner without a picture keeps a null name, which the prefill must not turn into some other
  // text.
  EXPECT_TRUE(three.buildBanner().value("image_name").isNull());

  // The name is accepted under either key, but just with a good status: the 413 below fails
  // although its body holds a name.
  EXPECT_EQ(AddBannerModalState::uploadedName(200, {{"fileName", "https://h/a.jpg"}}), "https://h/a.jpg");
  EXPECT_EQ(AddBannerModalState::uploadedName(200, {{"image_name", "a.jpg"}}), "a.jpg");
  EXPECT_EQ(AddBannerModalState::uploadedName(200, {}), std::nullopt) << "an answer without a name failed";
  EXPECT_EQ(AddBannerModalState::uploadedName(413, {{"fileName", "a.jpg"}}), std::nullopt);
}

TEST(PromotionRequests, IdsAreEncodedAsAQueryValue) {
  // Left as they are, "&" would start another parameter and cut the id short, so the separators
  // inside the id are escaped too.
  EXPECT_EQ(withIdQuery("/banners", "a b&c=d/e"), "/banners?id=a%20b%26c%3Dd%2Fe");
  // The id holds "%1", which QString::arg would take for a placeholder and which a decoder could
  // misread unless the percent sign is itself escaped. Decoding what follows the first "=" must
  // give the id back unchanged.
  const QString thai = withIdQuery("/discounts", QStringLiteral("โปร%1"));
  EXPECT_EQ(QUrl::fromPercentEncoding(thai.mid(thai.indexOf('=') + 1).toUtf8()), QStringLiteral("โปร%1"));
}

}  // namespace
