/*
 * Makes a plain page with only a heading for a screen name, looking up the title in a fixed table.
 * The parameters are stored and not shown.
 */
#include "screens/placeholder_screen.h"

#include <QHash>
#include <QVBoxLayout>

#include "screens/shell_visuals.h"

namespace qv {

PlaceholderScreen::PlaceholderScreen(const QString& screenName, const QString& title, const QVariantMap& params,
                                     QWidget* parent)
    : QWidget(parent), screen_(screenName), params_(params) {
  // The object name is the requested screen's own name, so a search by that name finds this page.
  setObjectName(screenName);
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, QColor::fromRgba(0xFFF8FAFC));
  setPalette(pal);
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(24, 20, 24, 20);
  auto* heading = plainLabel(title, 22, true, QColor::fromRgba(0xFF0F172A), this);
  heading->setObjectName("title");
  col->addWidget(heading);
  // The stretch takes the remaining height and keeps the heading at the top.
  col->addStretch(1);
}

QString PlaceholderScreen::titleFor(const QString& screenName) {
  // Static, so the table is built once, on the first call, and shared by later ones.
  static const QHash<QString, QString> titles{
      {"StockAdjustmentScreen", "ปรับสต็อกสินค้า"},
      {"ReceiveStockScreen", "รับสินค้าเข้าคลัง"},
      {"LoginPage", "เข้าสู่ระบบ"},
      {"InitialStoreSetupScreen", "ตั้งค่าร้านครั้งแรก"},
      {"OnboardingWizardScreen", "เริ่มต้นใช้งาน"},
      {"PosScreen", "คิดเงิน (POS)"},
      {"KitchenScreen", "ออเดอร์ (ครัว)"},
      {"ReceiptHistoryScreen", "ใบเสร็จย้อนหลัง"},
      {"InventoryScreen", "ระบบคลังสินค้า"},
      {"StockBalanceScreen", "ระบบคลังสินค้า"},
      {"DashboardScreen", "Dashboard"},
      {"MenuManagementScreen", "เมนูอาหาร"},
      {"MasterProductScreen", "สินค้าหลัก"},
      {"TableManagementScreen", "จัดการโต๊ะ"},
      {"BannerManagementScreen", "แบนเนอร์ร้าน"},
      {"DiscountScreen", "ส่วนลด/โปรโมชัน"},
      {"StoreSettingsScreen", "ตั้งค่าร้าน"},
      {"ThemeSelectionScreen", "ธีมร้าน"},
      {"ProfileScreen", "โปรไฟล์ของฉัน"},
  };
  // A name missing from the table is its own title: "FooScreen" gives the heading "FooScreen", so
  // a new screen works before it has an entry.
  return titles.value(screenName, screenName);
}

// The page is created without a parent, so the caller must give it one or delete it.
PlaceholderScreen* PlaceholderScreen::forScreen(const QString& screenName, const QVariantMap& params) {
  return new PlaceholderScreen(screenName, titleFor(screenName), params);
}

}  // namespace qv
