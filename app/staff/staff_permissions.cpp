/*
 * Keeps the catalogue of grantable keys in one table and works out role defaults, role labels and
 * a dialog's selection beside it. A selection is a plain list of keys, and its order shows how it
 * was built: first the starting keys, then whatever was added later.
 */
#include "staff/staff_permissions.h"

namespace qv {

const QList<StaffPermissionItem>& staffPermissionItems() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid.
  static const QList<StaffPermissionItem> items{
      {"pos", "คิดเงิน (POS)", "ขายสินค้า ชำระเงิน เปิดโต๊ะ", "🖥"},
      {"kitchen", "ออเดอร์ (ครัว)", "ดูคิวและอัปเดตสถานะอาหาร", "🛎"},
      {"receipt_history", "ใบเสร็จย้อนหลัง", "ค้นหา ดู และพิมพ์ใบเสร็จ", "🧾"},
      {"dashboard", "แดชบอร์ด (Dashboard)", "ดูยอดขาย สรุปสถิติประจำวัน", "📊"},
      {"inventory", "ระบบคลังสินค้า", "ตรวจสต็อกและจัดการวัตถุดิบ", "📦"},
      {"menu", "เมนูอาหาร", "สร้างและจัดการเมนูในร้าน", "🍽"},
      {"main_product", "สินค้าหลัก", "จัดการสินค้าแม่และตัวเลือก", "📁"},
      {"table", "ผังโต๊ะอาหาร", "จัดการโต๊ะและ QR ประจำโต๊ะ", "🪑"},
      {"discount", "ส่วนลด/โปรโมชัน", "สร้างและจัดการโปรโมชันส่วนลด", "🏷"},
      {"banner", "แบนเนอร์ร้าน", "จัดการรูปภาพโปรโมชันในร้าน", "🖼"},
      {"theme", "ธีมร้าน", "ปรับแต่งสีสันและรูปแบบร้าน", "🎨"},
      {"settings", "ตั้งค่าร้าน", "จัดการข้อมูลร้านค้าและการเงิน", "🏪"},
  };
  return items;
}

QStringList getDefaultPermissions(const QString& role) {
  if (role == QLatin1String("chef")) return {"kitchen", "inventory", "menu"};
  return {"pos", "kitchen", "receipt_history", "table"};
}

QString formatStaffRole(const QVariant& role) {
  const QString r = role.isNull() ? QString() : role.toString();
  if (r == QLatin1String("cashier")) return QStringLiteral("พนักงานคิดเงิน");
  if (r == QLatin1String("chef")) return QStringLiteral("พนักงานห้องครัว");
  return QStringLiteral("พนักงาน");
}

PermissionSelection::PermissionSelection(const QStringList& keys) {
  for (const QString& k : keys)
    if (!keys_.contains(k)) keys_ << k;
}

void PermissionSelection::toggle(const QString& key) {
  // A key switched off and on again moves to the end: pos, kitchen, table with pos toggled twice
  // becomes kitchen, table, pos.
  if (keys_.contains(key))
    keys_.removeAll(key);
  else
    keys_ << key;
}

void PermissionSelection::selectAll() {
  // Only adds: from the chef defaults, kitchen, inventory and menu stay in front and the other
  // nine follow.
  for (const StaffPermissionItem& item : staffPermissionItems())
    if (!keys_.contains(item.key)) keys_ << item.key;
}

// Copies the list without a duplicate check, so the default lists must not repeat a key.
void PermissionSelection::resetTo(const QString& role) { keys_ = getDefaultPermissions(role); }

}  // namespace qv
