// Every back-office screen and the POS as the route table builds them, signed
// in as the demo store's owner against the local server, in a window resized
// to a desktop, a tablet and a phone: nothing is cut by the edge of what holds
// it and no chip is narrower than its label. And the one way back: a page
// above another shows a back arrow that goes back and goes back on Escape, a
// root page shows the drawer's button, and Escape closes what lies over the
// page first.
#include <QApplication>
#include <QPointer>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include "account/login.h"
#include "core/start_detached.h"
#include "shell/quorvane_app.h"
#include "printing/widgets/receipt_settings_screen.h"
#include "settings/widgets/pos_options_settings_screen.h"
#include "shell/widgets/app_sidebar.h"
#include "support/app_against_server.h"
#include "support/screen_geometry.h"
#include "support/test_support.h"
#include "ui/navigator.h"
#include "ui/overlay_host.h"
#include "ui/responsive_modal.h"
#include "ui/zarvopos_loading.h"

using namespace qvtest;

namespace {

struct Size {
  int w, h;
  const char* name;
};
const Size kSizes[] = {{1280, 720, "desktop"}, {800, 700, "tablet"}, {480, 800, "phone"}};

// The routes of the drawer's screens.
const char* const kRoutes[] = {
    "/pos",   "/kitchen", "/receipt_history", "/inventory", "/dashboard", "/menu_management", "/master_product",
    "/table", "/banner",  "/discount",        "/settings",  "/theme",     "/profile",         "/staff"};

const QStringList kThinBarPages{"/pos", "/menu_management", "/master_product", "/table"};

class Screens : public AppAgainstServerTest {
 protected:
  static void SetUpTestSuite() {
    qputenv("QV_STAFF_EMAIL_DOMAIN", "staff.zarvo.local");
    qv::installProgramHooks();
    qv::applyTheme();  // the bundled Thai fonts
    AppAgainstServerTest::SetUpTestSuite();
  }
  void SetUp() override {
    AppAgainstServerTest::SetUp();
    if (HasFatalFailure()) return;
    if (!server->isRunning()) ASSERT_TRUE(server->start()) << server->serverLog().toStdString();
    // The store as ./run.sh shows it: its barcode goods and four table zones.
    ASSERT_TRUE(server->seedRetailDemo());
    ASSERT_TRUE(server->seedDemoTables());
    window = std::make_unique<QWidget>();
    window->resize(1280, 720);
    nav = new qv::Navigator(window.get());
    nav->setGeometry(window->rect());
    qv::Navigator::setGlobal(nav);
    qv::ui::OverlayHost::setGlobal(qv::ui::OverlayHost::install(window.get()));
    window->show();
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(signInOwner());
  }
  void TearDown() override {
    qv::Navigator::setGlobal(nullptr);
    window.reset();
    processEvents();
  }

  // Signs in through the sign-in page's state, as the program does.
  bool signInOwner() {
    auto s = std::make_unique<qv::LoginPageState>(qv::AuthStep::login);
    bool landed = false;
    const auto record = [&landed](QWidget* w, QString) {
      landed = true;
      w->deleteLater();
    };
    s->replaceAllRoutes = record;
    s->pushRoute = record;
    s->replaceRoute = record;
    s->email = LocalServer::ownerEmail();
    s->password = server->passwords().owner;
    await(s->login());
    return landed;
  }

  void resize(const Size& size) {
    window->resize(size.w, size.h);
    nav->setGeometry(window->rect());
    processEvents(6);
  }
  // Until the page stands still: no transition, nothing loading.
  void settle() {
    waitUntil([&] { return !nav->transitionRunning(); });
    waitUntil(
        [&] {
          for (auto* l : window->findChildren<qv::ui::ZarvoPosLoading*>())
            if (l->isVisible()) return false;
          return true;
        },
        20000);
    processEvents(6);
  }
  QWidget* visible(const QStringList& names) const {
    for (const QString& n : names)
      for (QWidget* w : window->findChildren<QWidget*>(n))
        if (w->isVisible()) return w;
    return nullptr;
  }
  // The page's way out: its header's tile or its own button.
  QWidget* wayOut() const {
    return visible({"page_header_icon", "way_out", "history-drawer", "profile_back", "hub_menu"});
  }
  static void tap(QWidget* w) {
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    processEvents();
  }
  // Escape where the keyboard focus is, or at the window.
  void escape() {
    QWidget* focused = QApplication::focusWidget();
    QTest::keyClick(focused && window->isAncestorOf(focused) ? focused : window.get(), Qt::Key_Escape);
    processEvents();
  }

  std::unique_ptr<QWidget> window;
  qv::Navigator* nav = nullptr;
};

// The pages the store settings' quick actions push, as they push them.
const char* const kSettingsPages[] = {"pos_options", "receipt_settings"};

TEST_F(Screens, AtEverySizeNothingIsCutAndEveryChipShowsItsLabel) {
  QStringList pages;
  for (const char* route : kRoutes) pages << QString::fromLatin1(route);
  for (const char* page : kSettingsPages) pages << QString::fromLatin1(page);
  for (const QString& route : pages) {
    SCOPED_TRACE(route.toStdString());
    resize(kSizes[0]);
    if (route.startsWith('/')) {
      nav->replaceAllNamed(route);
    } else {
      nav->replaceAllNamed("/settings");
      settle();
      const QString brand = LocalServer::demoBrandId();
      nav->push(route == "pos_options" ? static_cast<QWidget*>(new qv::PosOptionsSettingsScreen(brand))
                                       : new qv::ReceiptSettingsScreen(brand));
    }
    settle();
    // Each size from the one before, as a window is dragged narrower.
    for (const Size& size : kSizes) {
      SCOPED_TRACE(size.name);
      resize(size);
      settle();
      EXPECT_EQ(cutWidgets(window.get()).join('\n').toStdString(), "");
      EXPECT_EQ(squeezedChips(window.get()).join('\n').toStdString(), "");
      EXPECT_EQ(cutTitles(window.get()).join('\n').toStdString(), "");
      EXPECT_EQ(coveredByFloating(window.get()).join('\n').toStdString(), "");
      // The sale screen and the catalogue screens scroll with the kit's thin bar.
      if (kThinBarPages.contains(route)) EXPECT_EQ(plainScrollBars(window.get()).join('\n').toStdString(), "");
      grab(window.get(), QStringLiteral("screen_%1_%2").arg(QString(route).remove('/'), size.name));
    }
  }
}

// The drawer's list, longer than the window with the products' entries
// open, scrolls with the kit's thin bar, not the toolkit's bar with arrows.
TEST_F(Screens, TheDrawerScrollsWithTheKitsThinBar) {
  resize(kSizes[0]);
  nav->replaceAllNamed(QStringLiteral("/dashboard"));
  settle();
  tap(wayOut());
  ASSERT_TRUE(waitUntil([&] { return visible({"drawer_scrim"}) != nullptr; }));
  QWidget* entries = visible({"products_entries"});
  if (!entries) {
    QWidget* toggle = visible({"products_toggle"});
    ASSERT_NE(toggle, nullptr);
    tap(toggle);
    ASSERT_TRUE(waitUntil([&] { return (entries = visible({"products_entries"})) != nullptr; }));
  }
  QWidget* drawer = visible({"AppSidebar"});
  ASSERT_NE(drawer, nullptr);
  ASSERT_TRUE(waitUntil([&] {
    for (const QScrollBar* bar : drawer->findChildren<QScrollBar*>())
      if (bar->isVisibleTo(drawer->window()) && bar->maximum() > 0) return true;
    return false;
  })) << "the drawer's list fits the window: nothing to scroll";
  EXPECT_EQ(plainScrollBars(drawer).join('\n').toStdString(), "");
  escape();
  // Escape from a control inside the drawer closes it too.
  EXPECT_TRUE(waitUntil([&] { return visible({"drawer_scrim"}) == nullptr; }));
}

TEST_F(Screens, OneWayBackOnEveryPage) {
  for (const char* route : kRoutes) {
    if (QString::fromLatin1(route) == "/pos") continue;  // its own top bar; never above another page
    SCOPED_TRACE(route);
    // As a root page: the drawer's button opens the drawer, and Escape
    // closes it and leaves the page where it is.
    nav->replaceAllNamed(QString::fromLatin1(route));
    settle();
    QWidget* page = nav->currentScreen();
    QWidget* way = wayOut();
    ASSERT_NE(way, nullptr);
    EXPECT_EQ(way->accessibleName(), QStringLiteral("เมนู"));
    tap(way);
    ASSERT_TRUE(waitUntil([&] { return visible({"drawer_scrim"}) != nullptr; }));
    escape();
    EXPECT_TRUE(waitUntil([&] { return visible({"drawer_scrim"}) == nullptr; }));
    EXPECT_EQ(nav->currentScreen(), page);
    EXPECT_EQ(nav->depth(), 1);

    // Above another page: a back arrow, and Escape closes an open dialog
    // first, then goes back one page; so does the arrow.
    for (const char* how : {"escape", "arrow"}) {
      SCOPED_TRACE(how);
      auto* below = new QWidget;
      nav->replaceAll(below, "/below");
      waitUntil([&] { return !nav->transitionRunning(); });
      nav->pushNamed(QString::fromLatin1(route));
      settle();
      way = wayOut();
      ASSERT_NE(way, nullptr);
      EXPECT_EQ(way->accessibleName(), QStringLiteral("ย้อนกลับ"));
      if (QString(how) == "escape") {
        auto* modal = qv::ui::ResponsiveModal::makeKept(window.get(), new QWidget, 400);
        qv::startDetached([](qv::ui::ResponsiveModal* m) -> QCoro::Task<> { co_await m->open(); }(modal));
        processEvents();
        ASSERT_TRUE(modal->isOpen());
        // The focus on the page, as after a click beside the dialog.
        if (nav->currentScreen()) nav->currentScreen()->setFocus();
        escape();
        EXPECT_FALSE(modal->isOpen());
        EXPECT_EQ(nav->depth(), 2);
        delete modal;
        escape();
      } else {
        tap(way);
      }
      EXPECT_TRUE(waitUntil([&] { return nav->currentScreen() == below && !nav->transitionRunning(); }));
      EXPECT_EQ(nav->depth(), 1);
    }
  }
}

}  // namespace
