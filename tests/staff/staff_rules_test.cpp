// The staff screens' rules without a server: the permission catalogue and
// role presets, the selection operations, the dialogs' bodies and checks,
// the rows' reading rules, dates, and the profile's avatar address.
#include <gtest/gtest.h>

#include <QTimeZone>

#include "account/permission_route_helper.h"
#include "staff/profile_rules.h"
#include "staff/staff_forms.h"
#include "staff/staff_permissions.h"
#include "staff/staff_row.h"

using namespace qv;

namespace {

// Calls the staff and profile rules directly with literal records and compares the exact text,
// keys and order they return. The permission cases come first because the form cases build on
// them: a form's starting ticks come from a role's defaults, and its body sends the selection in
// the order it is held. The record and profile cases then pin which field wins when several are
// present and what stands in when none is. No fixture is shared, but within a form case the same
// object is changed step by step, so later expectations depend on earlier assignments.
TEST(StaffPermissions, CatalogueInCardOrderWithItsWording) {
  struct Row {
    const char* key;
    const char* label;
    const char* description;
  };
  const Row expected[] = {
      {.key = "pos", .label = "คิดเงิน (POS)", .description = "ขายสินค้า ชำระเงิน เปิดโต๊ะ"},
      {.key = "kitchen", .label = "ออเดอร์ (ครัว)", .description = "ดูคิวและอัปเดตสถานะอาหาร"},
      {.key = "receipt_history", .label = "ใบเสร็จย้อนหลัง", .description = "ค้นหา ดู และพิมพ์ใบเสร็จ"},
      {.key = "dashboard", .label = "แดชบอร์ด (Dashboard)", .description = "ดูยอดขาย สรุปสถิติประจำวัน"},
      {.key = "inventory", .label = "ระบบคลังสินค้า", .description = "ตรวจสต็อกและจัดการวัตถุดิบ"},
      {.key = "menu", .label = "เมนูอาหาร", .description = "สร้างและจัดการเมนูในร้าน"},
      {.key = "main_product", .label = "สินค้าหลัก", .description = "จัดการสินค้าแม่และตัวเลือก"},
      {.key = "table", .label = "ผังโต๊ะอาหาร", .description = "จัดการโต๊ะและ QR ประจำโต๊ะ"},
      {.key = "discount", .label = "ส่วนลด/โปรโมชัน", .description = "สร้างและจัดการโปรโมชันส่วนลด"},
      {.key = "banner", .label = "แบนเนอร์ร้าน", .description = "จัดการรูปภาพโปรโมชันในร้าน"},
      {.key = "theme", .label = "ธีมร้าน", .description = "ปรับแต่งสีสันและรูปแบบร้าน"},
      {.key = "settings", .label = "ตั้งค่าร้าน", .description = "จัดการข้อมูลร้านค้าและการเงิน"},
  };
  const auto& items = staffPermissionItems();
  // Stops the case here on a wrong size, since the loop below would otherwise index past the end
  // of a shorter list.
  ASSERT_EQ(items.size(), 12);
  for (int i = 0; i < 12; ++i) {
    SCOPED_TRACE(expected[i].key);
    EXPECT_EQ(items[i].key, QString::fromUtf8(expected[i].key));
    EXPECT_EQ(items[i].label, QString::fromUtf8(expected[i].label));
    EXPECT_EQ(items[i].description, QString::fromUtf8(expected[i].description));
    // The icon is held only to being present, so it can change without touching the table.
    EXPECT_FALSE(items[i].icon.isEmpty());
  }
}

TEST(StaffPermissions, RolePresetsAndLabels) {
  const QStringList cashier{"pos", "kitchen", "receipt_history", "table"};
  struct Row {
    // Kept as a variant because the label rule takes the stored value, null included, while the
    // defaults rule takes its string form, which is empty for null.
    QVariant role;
    QStringList defaults;
    QString label;
  };
  const Row rows[] = {
      {.role = "cashier", .defaults = cashier, .label = "พนักงานคิดเงิน"},
      {.role = "chef", .defaults = {"kitchen", "inventory", "menu"}, .label = "พนักงานห้องครัว"},
      {.role = "Cashier", .defaults = cashier, .label = "พนักงาน"},  // exact comparison: a capital is another role
      {.role = "Chef", .defaults = cashier, .label = "พนักงาน"},
      {.role = "owner", .defaults = cashier, .label = "พนักงาน"},
      {.role = QVariant(), .defaults = cashier, .label = "พนักงาน"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.role.toString().toStdString());
    // The two fallbacks differ: "owner" gets the cashier's four permissions but the general staff
    // label, not the cashier's.
    EXPECT_EQ(getDefaultPermissions(r.role.toString()), r.defaults);
    EXPECT_EQ(formatStaffRole(r.role), r.label);
  }
}

TEST(StaffPermissions, SelectionKeepsForeignKeysAndOrder) {
  PermissionSelection s({"*", "pos"});
  EXPECT_EQ(s.count(), 2);
  s.selectAll();
  // "pos" is already held and "*" is not in the catalogue, so selecting all appends the other
  // eleven keys: 2 + 11 = 13. The held keys stay in front.
  ASSERT_EQ(s.count(), 13);
  EXPECT_EQ(s.keys().first(), "*");
  EXPECT_EQ(s.keys().at(1), "pos");
  EXPECT_EQ(s.keys().at(2), "kitchen");
  s.resetTo("cashier");
  // A reset replaces the whole selection, so even the foreign "*" is gone.
  EXPECT_EQ(s.keys(), (QStringList{"pos", "kitchen", "receipt_history", "table"}));

  // Unticked and ticked again: the key comes back at the end.
  s.toggle("kitchen");
  s.toggle("kitchen");
  EXPECT_EQ(s.keys(), (QStringList{"pos", "receipt_history", "table", "kitchen"}));
  PermissionSelection dup({"pos", "pos", "menu"});
  // A repeated key is held once, at its first position; a second copy would inflate the count and
  // the body.
  EXPECT_EQ(dup.keys(), (QStringList{"pos", "menu"}));
}

TEST(StaffForms, CreateBodyChecksAndSavedAccount) {
  CreateStaffForm f;
  // One message comes back at a time, in the order name, user name, password. Each assignment
  // below clears one check and exposes the next.
  EXPECT_EQ(f.detailsError(), "กรุณากรอกชื่อพนักงาน");
  f.name = "  น้องน้ำใส ";
  EXPECT_EQ(f.detailsError(), "กรุณากรอกชื่อผู้ใช้ (Username)");
  f.username = "  Namsai ";
  f.password = "12345     ";  // five characters once trimmed
  EXPECT_EQ(f.detailsError(), "รหัสผ่านต้องมีความยาวอย่างน้อย 6 ตัวอักษร");
  f.password = " secret1 ";
  EXPECT_TRUE(f.detailsError().isEmpty());
  // The login address trims and lowercases the user name, while the body below keeps the capital:
  // "  Namsai " gives "namsai@..." here and "Namsai" there.
  EXPECT_EQ(f.loginEmail(), "namsai@" + staffEmailDomain());

  f.selectedPermissions.selectAll();
  f.avatarUrl.reset();
  QVariantMap b = f.body();
  EXPECT_EQ(b.value("action"), "create");
  EXPECT_EQ(b.value("full_name"), "น้องน้ำใส");
  EXPECT_EQ(b.value("username"), "Namsai");  // the case typed, without the spaces
  EXPECT_EQ(b.value("password"), "secret1");
  EXPECT_EQ(b.value("role"), "cashier");
  // The form opens with the cashier's four keys, so these lead and the remaining eight follow in
  // catalogue order. That is why "table" stands before "dashboard".
  EXPECT_EQ(b.value("permissions").toStringList(),
            (QStringList{"pos", "kitchen", "receipt_history", "table", "dashboard", "inventory", "menu", "main_product",
                         "discount", "banner", "theme", "settings"}));
  EXPECT_FALSE(b.contains("avatar_url"));

  // Tapping the selected cashier card again gives its defaults back.
  f.selectedPermissions.toggle("pos");
  f.chooseRole("cashier");
  EXPECT_EQ(f.selectedPermissions.keys(), getDefaultPermissions("cashier"));
  // Choosing a role on the create form replaces the ticks with that role's defaults; the edit form
  // below behaves differently when its role is set.
  f.chooseRole("chef");
  EXPECT_EQ(f.body().value("permissions").toStringList(), (QStringList{"kitchen", "inventory", "menu"}));

  // The reply's staff wins; without one the e-mail is built from the user name.
  const SavedAccount withStaff =
      f.savedAccount({{"staff", QVariantMap{{"id", "u-9"}, {"email", "namsai@x.test"}}}}, "b1", "Shop");
  EXPECT_EQ(withStaff.userId, "u-9");
  EXPECT_EQ(withStaff.email, "namsai@x.test");
  // The saved password is the trimmed one, the same as the body sends, so the stored login matches
  // the account.
  EXPECT_EQ(withStaff.password.value_or(""), "secret1");
  EXPECT_EQ(withStaff.lastUsedAt.toMSecsSinceEpoch(), 0);
  const SavedAccount bare = f.savedAccount({}, "b1", "Shop");
  EXPECT_EQ(bare.userId, "");
  EXPECT_EQ(bare.email, "namsai@" + staffEmailDomain());
  // The role is the form's current one, "chef" since the choice above, as the empty reply supplies
  // none.
  EXPECT_EQ(bare.role, "chef");
  EXPECT_EQ(bare.branchName, "Shop");
}

TEST(StaffForms, EditStartsFromTheRecord) {
  struct Row {
    QVariantMap record;
    QString role;
    QStringList permissions;
  };
  // The stored role is lowercased, and one that is neither preset becomes cashier. A permissions
  // list is taken as it stands, "*" included; a missing one, or a plain string such as "pos",
  // gives way to the role's defaults.
  const Row rows[] = {
      {.record = {{"role", "Chef"}}, .role = "chef", .permissions = {"kitchen", "inventory", "menu"}},
      {.record = {{"role", "owner"}, {"permissions", QVariantList{"pos"}}}, .role = "cashier", .permissions = {"pos"}},
      {.record = {{"permissions", QVariantList{"*"}}}, .role = "cashier", .permissions = {"*"}},
      {.record = {{"role", "cashier"}, {"permissions", "pos"}},
       .role = "cashier",
       .permissions = {"pos", "kitchen", "receipt_history", "table"}},
  };
  for (const Row& r : rows) {
    EditStaffForm f(r.record);
    EXPECT_EQ(f.selectedRole, r.role);
    EXPECT_EQ(f.selectedPermissions.keys(), r.permissions);
  }
  EditStaffForm f({{"id", 42}, {"full_name", "สมชาย"}, {"avatar_url", "https://x/a.jpg"}});
  EXPECT_EQ(f.title(), "แก้ไขสิทธิ์: สมชาย");
  f.avatarUrl.reset();
  QVariantMap b = f.body();
  EXPECT_EQ(b.value("id"), 42);
  // Checked apart from the null below, because a map also returns a null value for a key it lacks.
  // The edit body must carry the key with null, where the create body leaves it out.
  EXPECT_TRUE(b.contains("avatar_url"));
  EXPECT_TRUE(b.value("avatar_url").isNull());
  // An untouched password sends no key at all, and the length check applies once something is
  // typed.
  EXPECT_FALSE(b.contains("password"));
  f.password = "abc";
  EXPECT_EQ(f.validationError(), "รหัสผ่านใหม่ต้องมีอย่างน้อย 6 ตัวอักษร");
  f.password = " abcdef ";
  EXPECT_EQ(f.body().value("password"), "abcdef");
  // A role change keeps what is ticked.
  f.selectedRole = "chef";
  // The record had neither role nor permissions, so the form began with the cashier's defaults,
  // and assigning the role leaves them alone.
  EXPECT_EQ(f.body().value("permissions").toStringList(), getDefaultPermissions("cashier"));
  f.name = "  ";
  EXPECT_EQ(f.validationError(), "กรุณากรอกชื่อพนักงาน");
  EXPECT_EQ(EditStaffForm({{"email", "a@b.c"}}).title(), "แก้ไขสิทธิ์: a@b.c");
}

TEST(StaffRows, ReadingRules) {
  // A missing or null flag counts as active; an explicit false is what makes the row inactive.
  EXPECT_TRUE(staff_row::isActive({}));
  EXPECT_TRUE(staff_row::isActive({{"is_active", QVariant()}}));
  EXPECT_FALSE(staff_row::isActive({{"is_active", false}}));
  EXPECT_EQ(staff_row::cardRole({}), "cashier");
  EXPECT_EQ(staff_row::cardRole({{"role", "CHEF"}}), "chef");
  // The label rule compares exactly, so "CHEF" finds its label only because the card's role was
  // lowercased first.
  EXPECT_EQ(formatStaffRole(staff_row::cardRole({{"role", "CHEF"}})), "พนักงานห้องครัว");
  // The confirmation reads the role as stored.
  EXPECT_EQ(staff_row::screenRoleLabel(QVariant("CHEF")), "พนักงาน");
  EXPECT_EQ(staff_row::displayName({{"name", "n"}}), "n");
  EXPECT_EQ(staff_row::displayName({}), "พนักงาน");
  EXPECT_EQ(staff_row::confirmName({{"email", "e@x"}}), "e@x");
  // An inactive row without a detach time falls back to its last update. An active row gives an
  // empty text even when a detach time is stored.
  EXPECT_EQ(staff_row::detachTime({{"is_active", false}, {"updated_at", "u"}}), "u");
  EXPECT_EQ(staff_row::detachTime({{"is_active", true}, {"detached_at", "d"}}), "");
  EXPECT_EQ(formatThaiDateTime(staff_row::detachTime({{"is_active", false}})), "ไม่มีข้อมูล");
  EXPECT_EQ(getPermissionName("menu"), "เมนูอาหาร");
  // A key outside the catalogue is shown as it is, not blanked.
  EXPECT_EQ(getPermissionName("menu_management"), "menu_management");
  EXPECT_EQ(createdAccountHandOverText("ก", "a@b", "pw1234", "พนักงานคิดเงิน"),
            "บัญชีพนักงาน POS Quorvane\nชื่อ: ก\nอีเมล: a@b\nรหัสผ่าน: pw1234\nตำแหน่ง: พนักงานคิดเงิน");
}

TEST(StaffRows, ThaiDateTimeInLocalTime) {
  // Fixes local time at UTC+7 so the expected hours hold on any machine. The C library rereads the
  // variable at tzset, and the setting stays for the rest of the process.
  qputenv("TZ", "Asia/Bangkok");
  tzset();
  // 02:07 UTC plus 7 hours is 09:07, and the Buddhist year is 2024 + 543 = 2567.
  EXPECT_EQ(formatThaiDateTime("2024-03-05T02:07:00Z"), "5 มี.ค. 2567 เวลา 09:07 น.");
  // 20:00 on 31 December becomes 03:00 on 1 January, so the year must be taken after the shift:
  // 2024 + 543 = 2567, where the UTC date would give 2566.
  EXPECT_EQ(formatThaiDateTime("2023-12-31T20:00:00.000Z"), "1 ม.ค. 2567 เวลา 03:00 น.");
  // Text that is no date comes back unchanged, while empty and null get the no-data wording.
  EXPECT_EQ(formatThaiDateTime("yesterday"), "yesterday");
  EXPECT_EQ(formatThaiDateTime(""), "ไม่มีข้อมูล");
  EXPECT_EQ(formatThaiDateTime(QVariant()), "ไม่มีข้อมูล");
}

TEST(StaffAvatars, PresetsAndFolders) {
  const QStringList presets = staffAvatarPresets();
  ASSERT_EQ(presets.size(), 6);
  EXPECT_TRUE(presets[0].endsWith("/presets/staff-avatars/avatar-1.webp?v=3"));
  EXPECT_TRUE(presets[0].startsWith("https://"));
  // Cuts the "?v=3" part: an address saved without the version must still mark its preset as
  // selected.
  const QString bare = presets[2].section('?', 0, 0);
  EXPECT_TRUE(isPresetSelected(bare, presets[2]));
  EXPECT_FALSE(isPresetSelected(bare, presets[3]));
  EXPECT_FALSE(isPresetSelected(std::nullopt, presets[0]));
  // An empty prefix gives the plain folder, with no leading slash.
  EXPECT_EQ(staffUploadFolder(""), "staff");
  EXPECT_EQ(staffUploadFolder("b1"), "b1/staff");
}

TEST(ProfileRules, AvatarAddress) {
  const QString base = "https://h.test/api";
  struct Row {
    QVariantMap record;
    QString expected;
  };
  // A null field is passed over and the search goes on, but an empty text ends it with no address.
  // Blanks and the word "null" in any case also mean none. A relative path is joined to the host
  // without "/api", with or without its leading slash.
  const Row rows[] = {
      {.record = {}, .expected = ""},
      {.record = {{"avatar_url", ""}, {"picture", "https://p/x.jpg"}},
       .expected = ""},  // the first non-null wins, even empty
      {.record = {{"avatar_url", " NuLL "}}, .expected = ""},
      {.record = {{"avatar_url", "   "}}, .expected = ""},
      {.record = {{"avatar_url", QVariant()}, {"photo", "https://p/y.jpg"}}, .expected = "https://p/y.jpg"},
      {.record = {{"image", "uploads/a.jpg"}}, .expected = "https://h.test/uploads/a.jpg"},
      {.record = {{"image", "/uploads/a.jpg"}}, .expected = "https://h.test/uploads/a.jpg"},
      {.record = {{"user_metadata", QVariantMap{{"picture", "https://m/p.png"}}}}, .expected = "https://m/p.png"},
      {.record = {{"user", QVariantMap{{"user_metadata", QVariantMap{{"avatar", "http://u/a"}}}}}},
       .expected = "http://u/a"},
  };
  for (const Row& r : rows) EXPECT_EQ(resolveAvatarUrl(r.record, base), r.expected);
  EXPECT_EQ(resolveAvatarUrl({{"image", "a.jpg"}}, "https://h.test"), "https://h.test/a.jpg");
}

TEST(ProfileRules, StaffMailInvitationsAndUploads) {
  const QString domain = staffEmailDomain();
  EXPECT_TRUE(isStaffEmail("  Somchai@" + domain.toUpper() + " "));
  // The domain has to end the address; merely containing it is not enough.
  EXPECT_FALSE(isStaffEmail("somchai@" + domain + ".evil"));
  // A staff address gets no invitation even with a brand in the record; the next line differs only
  // in the domain.
  EXPECT_FALSE(offersInvitation({{"email", "x@" + domain}, {"invited_brand", QVariantMap{{"name", "S"}}}}));
  EXPECT_TRUE(offersInvitation({{"email", "x@owner.test"}, {"invited_brand", QVariantMap{{"name", "S"}}}}));
  EXPECT_FALSE(offersInvitation({{"email", "x@owner.test"}, {"invited_brand", QVariant()}}));
  // The order is "url", then "imageUrl", then "url" inside "data", and an empty text when the
  // reply has none.
  EXPECT_EQ(uploadedAddress({{"url", "u"}, {"imageUrl", "i"}}), "u");
  EXPECT_EQ(uploadedAddress({{"imageUrl", "i"}}), "i");
  EXPECT_EQ(uploadedAddress({{"data", QVariantMap{{"url", "d"}}}}), "d");
  EXPECT_EQ(uploadedAddress({{"success", true}}), "");
  EXPECT_EQ(profileRoleBadge({}), "QUORVANE OWNER");
  EXPECT_EQ(accountRoleChip({{"role", "cashier"}}), "CASHIER");
  // Someone in their own shop cannot leave it. In another shop, the true flag also requires
  // "own_brand" in the record, where an empty map is enough; with false, differing ids suffice.
  EXPECT_FALSE(canLeaveShop({{"brand_id", "a"}, {"own_brand_id", "a"}, {"own_brand", QVariantMap{}}}, true));
  EXPECT_TRUE(canLeaveShop({{"brand_id", "b"}, {"own_brand_id", "a"}, {"own_brand", QVariantMap{}}}, true));
  EXPECT_FALSE(canLeaveShop({{"brand_id", "b"}, {"own_brand_id", "a"}}, true));
  EXPECT_TRUE(canLeaveShop({{"brand_id", "b"}, {"own_brand_id", "a"}}, false));
}

}  // namespace
