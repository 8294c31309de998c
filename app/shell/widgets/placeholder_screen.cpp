#include "shell/widgets/placeholder_screen.h"

#include <QHBoxLayout>
#include <QHash>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "ui/colour_scale.h"
#include "shell/widgets/app_sidebar.h"

#include "shell/widgets/shell_visuals.h"
#include "ui/widgets/form_kit.h"
#include "core/start_detached.h"
#include "ui/app_icons.h"
#include "ui/navigator.h"
#include "ui/theme_tokens.h"

namespace qv {

PlaceholderScreen::PlaceholderScreen(const QString& screenName, const QString& title, const QVariantMap& params,
                                     QWidget* parent)
    : QWidget(parent), screen_(screenName), params_(params) {
  setObjectName(screenName);
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, QColor::fromRgba(ui::scale::kSlate50));
  setPalette(pal);
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(24, 20, 24, 20);
  auto* top = new QHBoxLayout;
  top->setSpacing(12);
  const bool storeSetUp = screenName == QLatin1String("InitialStoreSetupScreen");
  if (storeSetUp) {
    // The first-store set-up's back arrow: to the page below it (the sign-in
    // page after a sign-up), else to the POS. Nothing is stored either way.
    auto* back = new QToolButton(this);
    back->setObjectName("setup_back");
    back->setIcon(ui::glyphIcon(ui::Glyph::Back, QColor::fromRgba(ui::colors::kSlate900)));
    back->setIconSize(QSize(22, 22));
    back->setToolTip(QString::fromUtf8("ย้อนกลับ"));
    back->setAccessibleName(QString::fromUtf8("ย้อนกลับ"));
    back->setAutoRaise(true);
    back->setCursor(Qt::PointingHandCursor);
    back->setFixedSize(40, 40);
    connect(back, &QToolButton::clicked, this, [this] {
      Navigator* nav = Navigator::global();
      if (nav && !nav->popPageOf(this)) nav->replaceAllNamed("/pos");
    });
    top->addWidget(back);
  }
  // Until the real screen exists, the drawer is the way on (and to sign out).
  if (screenName != QLatin1String("LoginPage") && screenName != QLatin1String("OnboardingWizardScreen")) {
    auto* menu = new QPushButton(QString::fromUtf8("☰"), this);
    menu->setObjectName("open_drawer");
    menu->setAccessibleName(QString::fromUtf8("เมนู"));
    menu->setFlat(true);
    menu->setCursor(Qt::PointingHandCursor);
    menu->setFixedSize(40, 40);
    menu->setStyleSheet(QStringLiteral("QPushButton{font-size:22px;color:%1;border:none;border-radius:10px;}"
                                       "QPushButton:hover{background:%2;}")
                            .arg(ui::css(ui::colors::kSlate900), ui::css(ui::scale::kSlate200)));
    connect(menu, &QPushButton::clicked, this, [key = drawerKeyFor(screenName)] { AppSidebar::open(key); });
    top->addWidget(menu);
  }
  auto* heading = ui::form::label(title, {22, QFont::Bold, ui::colors::kSlate900}, this, ui::form::Fit::Wrap);
  heading->setObjectName("title");
  top->addWidget(heading, 1);
  if (storeSetUp) {
    // Sign-out as the drawer does it, so the next start opens the sign-in page.
    auto* signOut = new QToolButton(this);
    signOut->setObjectName("sign_out_icon");
    signOut->setIcon(ui::glyphIcon(ui::Glyph::Logout, QColor::fromRgba(ui::colors::kError)));
    signOut->setIconSize(QSize(22, 22));
    signOut->setToolTip(QString::fromUtf8("ออกจากระบบ"));
    signOut->setAccessibleName(QString::fromUtf8("ออกจากระบบ"));
    signOut->setAutoRaise(true);
    signOut->setCursor(Qt::PointingHandCursor);
    signOut->setFixedSize(40, 40);
    connect(signOut, &QToolButton::clicked, this, [] {
      if (AppSidebar* drawer = AppSidebar::open(QString())) startDetached(drawer->logout());
    });
    top->addWidget(signOut);
  }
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

QString PlaceholderScreen::drawerKeyFor(const QString& screenName) {
  static const QHash<QString, QString> keys{
      {"PosScreen", "pos"},
      {"KitchenScreen", "kitchen"},
      {"ReceiptHistoryScreen", "receipt_history"},
      {"DashboardScreen", "dashboard"},
      {"InventoryScreen", "inventory"},
      {"StockBalanceScreen", "inventory"},
      {"StockAdjustmentScreen", "inventory"},
      {"ReceiveStockScreen", "inventory"},
      {"MenuManagementScreen", "menu_management"},
      {"MasterProductScreen", "main_product"},
      {"TableManagementScreen", "table"},
      {"DiscountScreen", "discount"},
      {"BannerManagementScreen", "banner"},
      {"StoreSettingsScreen", "settings"},
      {"ThemeSelectionScreen", "themes"},
      {"ProfileScreen", "profile"},
  };
  return keys.value(screenName);
}

PlaceholderScreen* PlaceholderScreen::forScreen(const QString& screenName, const QVariantMap& params) {
  return new PlaceholderScreen(screenName, titleFor(screenName), params);
}

}  // namespace qv
