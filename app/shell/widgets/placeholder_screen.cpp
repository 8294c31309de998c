#include "shell/widgets/placeholder_screen.h"

#include <QHBoxLayout>
#include <QHash>
#include <QPushButton>
#include <QVBoxLayout>

#include "shell/widgets/app_sidebar.h"

#include "shell/widgets/shell_visuals.h"

namespace qv {

PlaceholderScreen::PlaceholderScreen(const QString& screenName, const QString& title, const QVariantMap& params,
                                     QWidget* parent)
    : QWidget(parent), screen_(screenName), params_(params) {
  setObjectName(screenName);
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, QColor::fromRgba(0xFFF8FAFC));
  setPalette(pal);
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(24, 20, 24, 20);
  auto* top = new QHBoxLayout;
  top->setSpacing(12);
  // Until the real screen exists, the drawer is the way on (and to sign out).
  if (screenName != QLatin1String("LoginPage") && screenName != QLatin1String("InitialStoreSetupScreen") &&
      screenName != QLatin1String("OnboardingWizardScreen")) {
    auto* menu = new QPushButton(QString::fromUtf8("☰"), this);
    menu->setObjectName("open_drawer");
    menu->setAccessibleName(QString::fromUtf8("เมนู"));
    menu->setFlat(true);
    menu->setCursor(Qt::PointingHandCursor);
    menu->setFixedSize(40, 40);
    menu->setStyleSheet(
        "QPushButton{font-size:22px;color:#0F172A;border:none;border-radius:10px;}"
        "QPushButton:hover{background:#E2E8F0;}");
    connect(menu, &QPushButton::clicked, this, [] { AppSidebar::open(QString()); });
    top->addWidget(menu);
  }
  auto* heading = plainLabel(title, 22, true, QColor::fromRgba(0xFF0F172A), this);
  heading->setObjectName("title");
  top->addWidget(heading, 1);
  col->addLayout(top);
  col->addStretch(1);
}

QString PlaceholderScreen::titleFor(const QString& screenName) {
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
  return titles.value(screenName, screenName);
}

PlaceholderScreen* PlaceholderScreen::forScreen(const QString& screenName, const QVariantMap& params) {
  return new PlaceholderScreen(screenName, titleFor(screenName), params);
}

}  // namespace qv
