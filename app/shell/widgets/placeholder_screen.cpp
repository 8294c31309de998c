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

namespace {
// A glyph button of the top row, its tip also its accessible name.
QToolButton* barTool(QWidget* parent, const char* name, ui::Glyph glyph, QRgb ink, const QString& tip) {
  auto* b = new QToolButton(parent);
  b->setObjectName(name);
  b->setIcon(ui::glyphIcon(glyph, QColor::fromRgba(ink)));
  b->setIconSize(QSize(22, 22));
  b->setToolTip(tip);
  b->setAccessibleName(tip);
  b->setAutoRaise(true);
  b->setCursor(Qt::PointingHandCursor);
  b->setFixedSize(40, 40);
  return b;
}
}  // namespace

PlaceholderScreen::PlaceholderScreen(const QString& screenName, const QString& title, const QVariantMap& params,
                                     QWidget* parent)
    : QWidget(parent), screen_(screenName), params_(params) {
  setObjectName(screenName);
  fillGround(this, QColor::fromRgba(ui::scale::kSlate50));
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(24, 20, 24, 20);
  auto* top = new QHBoxLayout;
  top->setSpacing(12);
  // Decides about both extra buttons. For the set-up screen the row reads back, menu, title,
  // sign-out; the other names get at most the menu button and the title.
  const bool storeSetUp = screenName == QLatin1String("InitialStoreSetupScreen");
  if (storeSetUp) {
    // The first-store set-up's back arrow: to the page below it (the sign-in
    // page after a sign-up), else to the POS. Nothing is stored either way.
    QToolButton* back =
        barTool(this, "setup_back", ui::Glyph::Back, ui::colors::kSlate900, QString::fromUtf8("ย้อนกลับ"));
    // The navigator is looked up at the press, not when the page is built, and may be null. "/pos"
    // replaces the whole stack only when popPageOf reports that it popped nothing, so the arrow
    // leads somewhere even without a page below.
    connect(back, &QToolButton::clicked, this, [this] {
      Navigator* nav = Navigator::global();
      if (nav && !nav->popPageOf(this)) nav->replaceAllNamed("/pos");
    });
    top->addWidget(back);
  }
  // Until the real screen exists, the drawer is the way on (and to sign out).
  if (screenName != QLatin1String("LoginPage") && screenName != QLatin1String("OnboardingWizardScreen")) {
    // The sign-in and onboarding pages get no drawer button. The set-up screen is not exempt, so
    // it shows the menu next to its back arrow.
    auto* menu = new QPushButton(QString::fromUtf8("☰"), this);
    menu->setObjectName("open_drawer");
    menu->setAccessibleName(QString::fromUtf8("เมนู"));
    menu->setFlat(true);
    menu->setCursor(Qt::PointingHandCursor);
    menu->setFixedSize(40, 40);
    menu->setStyleSheet(QStringLiteral("QPushButton{font-size:22px;color:%1;border:none;border-radius:10px;}"
                                       "QPushButton:hover{background:%2;}")
                            .arg(ui::css(ui::colors::kSlate900), ui::css(ui::scale::kSlate200)));
    // The key is worked out once, here, and copied into the slot: for "ReceiveStockScreen" it is
    // "inventory", so the drawer opens at the stock entry although that screen has no key of its
    // own.
    connect(menu, &QPushButton::clicked, this, [key = drawerKeyFor(screenName)] { AppSidebar::open(key); });
    top->addWidget(menu);
  }
  auto* heading = ui::form::label(title, {22, QFont::Bold, ui::colors::kSlate900}, this, ui::form::Fit::Wrap);
  heading->setObjectName("title");
  // The stretch factor gives the title the row's spare width, which pushes a sign-out button added
  // after it to the right edge.
  top->addWidget(heading, 1);
  if (storeSetUp) {
    // Sign-out as the drawer does it, so the next start opens the sign-in page.
    QToolButton* signOut =
        barTool(this, "sign_out_icon", ui::Glyph::Logout, ui::colors::kError, QString::fromUtf8("ออกจากระบบ"));
    // logout belongs to the drawer, so the drawer is opened first, with an empty key because this
    // screen has no entry in the menu. When open returns null, the press does nothing.
    connect(signOut, &QToolButton::clicked, this, [] {
      if (AppSidebar* drawer = AppSidebar::open(QString())) startDetached(drawer->logout());
    });
    top->addWidget(signOut);
  }
  col->addLayout(top);
  col->addStretch(1);
}

QString PlaceholderScreen::titleFor(const QString& screenName) {
  // Built on the first call and kept for the program's life. "InventoryScreen" and
  // "StockBalanceScreen" share one title on purpose of the table, so a title does not identify a
  // screen; screenName() does.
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
  // An unlisted name is returned as its own title, so the page still shows which screen was asked
  // for.
  return titles.value(screenName, screenName);
}

QString PlaceholderScreen::drawerKeyFor(const QString& screenName) {
  // Several screens may share a key: the four stock screens all give "inventory". The keys have to
  // match the ones AppSidebar uses, or no entry is marked.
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
  // Without a default the lookup gives an empty string, as for "LoginPage" or
  // "InitialStoreSetupScreen".
  return keys.value(screenName);
}

// The page is created without a parent, so the caller has to give it one or delete it.
PlaceholderScreen* PlaceholderScreen::forScreen(const QString& screenName, const QVariantMap& params) {
  return new PlaceholderScreen(screenName, titleFor(screenName), params);
}

}  // namespace qv
