// The POS screen's own life: what it reads at start, the permission check,
// the route, reactions to the network, and the inert state after it closes.
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUuid>
#include <gtest/gtest.h>

#include "account/login.h"
#include "pos_fixture.h"
#include "pos/pos_screen_ui.h"
#include "pos/widgets/cart_panel.h"
#include "printing/auto_print_service.h"
#include "session/preference_store.h"
#include "shell/quorvane_app.h"
#include "shell/widgets/placeholder_screen.h"
#include "session/preference_store.h"
#include "account/profile_cache_service.h"
#include "session/storage_service.h"

using qv::PosScreenState;

namespace {

// Builds POS screens on local preferences and cached records while requests to outside addresses
// fail at once, and watches the PosScreenState each screen shares. Tests seed the stores first and
// open the screen afterwards, because the state reads them as it starts; work that ends later is
// awaited through the event loop or the fake clock. Several tests keep their own reference to the
// state, or a weak one, to see what is left once the screen is deleted. The last tests need no
// screen and check the print hook's fallback, the notifier and the table tokens directly.
QStringList g_log;
// Qt takes a plain function pointer as message handler, which cannot carry an object, so the lines
// go to a global list.
void captureLog(QtMsgType, const QMessageLogContext&, const QString& msg) { g_log << msg; }

// While one of these lives, messages go to g_log instead of the earlier handler, which the
// destructor puts back. Construction empties the list, so counts start at zero.
struct LogCapture {
  QtMessageHandler previous = qInstallMessageHandler(captureLog);
  LogCapture() { g_log.clear(); }
  ~LogCapture() { qInstallMessageHandler(previous); }
  // Counts messages, not occurrences: a message that holds the text twice adds one.
  int count(const QString& part) const {
    int n = 0;
    for (const QString& l : g_log)
      if (l.contains(part)) ++n;
    return n;
  }
};

class PosLifecycle : public ::testing::Test {
 protected:
  // Set once before the first fixture exists, so no screen of this suite starts with another
  // server address.
  static void SetUpTestSuite() { postest::pointAwayFromAnyServer(); }
  void SetUp() override { f = std::make_unique<postest::PosFixture>(); }
  void TearDown() override { f.reset(); }
  qv::PreferenceStore& prefs() { return qv::PreferenceStore::instance(); }
  std::unique_ptr<postest::PosFixture> f;
};

TEST_F(PosLifecycle, DisplayFlagsComeFromThisDeviceThenTheStoreConfigThenDefaults) {
  struct Case {
    const char* name;
    std::optional<bool> pref;
    // A QVariant can also hold a value of the wrong type: the string "false" is not a boolean, so
    // it is passed over and the default true applies.
    QVariant config;  // the cached config's value, invalid for none
    bool expected;
  };
  const std::vector<Case> cases{
      {.name = "device false beats config true", .pref = false, .config = true, .expected = false},
      {.name = "device true beats config false", .pref = true, .config = false, .expected = true},
      {.name = "no device value, config false", .pref = std::nullopt, .config = false, .expected = false},
      {.name = "config not a boolean", .pref = std::nullopt, .config = "false", .expected = true},
      {.name = "nothing", .pref = std::nullopt, .config = QVariant(), .expected = true},
  };
  int n = 0;
  for (const Case& c : cases) {
    // Each case gets a brand of its own, flags-1 to flags-5, so a device value saved for one case
    // cannot answer for the next.
    const QString brand = "flags-" + QString::number(++n);
    QJsonObject config;
    // Without a value the keys are left out of the config altogether, instead of being written as
    // null.
    if (c.config.isValid()) {
      config["pos_show_product_images"] = QJsonValue::fromVariant(c.config);
      config["pos_show_product_names"] = QJsonValue::fromVariant(c.config);
      config["pos_show_barcode_products"] = QJsonValue::fromVariant(c.config);
    }
    prefs().setString("cached_brand_settings_" + brand,
                      QString::fromUtf8(QJsonDocument(QJsonObject{{"config", config}}).toJson()));
    if (c.pref) {
      prefs().setBool("pos_show_product_images_" + brand, *c.pref);
      prefs().setBool("pos_show_product_names_" + brand, *c.pref);
      prefs().setBool("pos_show_barcode_products_" + brand, *c.pref);
    }
    // The flags are checked right after construction, with no event loop run in between, so they
    // must be read from the store synchronously.
    qv::PosScreen screen(brand);
    EXPECT_EQ(screen.state()->display.showProductImages, c.expected) << c.name;
    EXPECT_EQ(screen.state()->display.showProductNames, c.expected) << c.name;
    EXPECT_EQ(screen.state()->display.showBarcodeProducts, c.expected) << c.name;
  }

  // Tile size: this store, then every store, then the config, then "normal";
  // a corrupt record counts as none.
  prefs().setString("cached_brand_settings_size", R"({"config":{"pos_product_size":"large"}})");
  // The brand here is itself called "size", so its own key is pos_product_size_size, while
  // pos_product_size is the one for every store. The result goes from large (config) to small
  // (every store) to normal (this store) as each stronger value is added.
  EXPECT_EQ(qv::PosScreen("size").state()->display.productTileSize, "large");
  prefs().setString("pos_product_size", "small");
  EXPECT_EQ(qv::PosScreen("size").state()->display.productTileSize, "small");
  prefs().setString("pos_product_size_size", "normal");
  EXPECT_EQ(qv::PosScreen("size").state()->display.productTileSize, "normal");
  // The value for every store has to go first, or the broken record's brand would show "small"
  // from it and not the default.
  prefs().remove("pos_product_size");
  prefs().setString("cached_brand_settings_broken", "{not json");
  EXPECT_EQ(qv::PosScreen("broken").state()->display.productTileSize, "normal");
  EXPECT_TRUE(qv::PosScreen("broken").state()->display.showProductImages);
}

TEST_F(PosLifecycle, CashierNameAndTaxIdComeFromTheCachedProfileAndStoreRecord) {
  qvtest::await(qv::ProfileCacheService::save(
      "b-name",
      {{"role", "cashier"}, {"permissions", QVariantList{"pos"}}, {"full_name", "  สมศรี  "}, {"email", "a@b.c"}}));
  prefs().setString("cached_brand_settings_b-name", R"({"config":{"tax_id":" 0105551234567 "}})");
  f->open("b-name");
  // The profile is read after the screen opens, so the test waits for the name to change from its
  // initial "พนักงาน". Both the name and the tax id are expected without the spaces they were
  // saved with.
  ASSERT_TRUE(qvtest::waitUntil([&] { return f->state->cashierDisplayName != "พนักงาน"; }));
  EXPECT_EQ(f->state->cashierDisplayName, "สมศรี");
  ASSERT_TRUE(qvtest::waitUntil([&] { return !f->state->brandTaxId.isEmpty(); }));
  EXPECT_EQ(f->state->brandTaxId, "0105551234567");
}

TEST_F(PosLifecycle, AUserWithoutPosRightsIsTakenToTheirFirstScreenAndNothingStarts) {
  qv::Navigator nav;
  nav.resize(1280, 720);
  nav.show();
  qv::Navigator::setGlobal(&nav);
  // The profile must be cached before the screen starts, since the permission check has no server
  // to ask. The role is padded and capitalised on purpose.
  qvtest::await(
      qv::ProfileCacheService::save("b-chef", {{"role", " Chef "}, {"permissions", QVariantList{"kitchen"}}}));
  auto* screen = new qv::PosScreen("b-chef");
  // This reference keeps the state alive after the navigator has replaced its screen, so the timer
  // can still be checked below.
  auto state = screen->sharedState();
  bool finished = false;
  // Connected before the push, so the end of start-up cannot be missed.
  QObject::connect(state.get(), &PosScreenState::startupFinished, [&] { finished = true; });
  nav.push(screen, "/pos");
  ASSERT_TRUE(qvtest::waitUntil([&] { return finished; }));
  // Screen changes are timed by the fake clock, which has to be moved past the length of the push
  // by hand.
  f->clock.advance(qv::Navigator::kPushMs + 40);
  qvtest::processEvents();
  QWidget* shown = nav.currentScreen();
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->objectName(), "KitchenScreen");
  // A depth of 1 shows that the POS screen was replaced, not covered, so there is no way back to
  // it.
  EXPECT_EQ(nav.depth(), 1);
  EXPECT_EQ(state->refreshTimer, nullptr);
  // The POS screen's listener is gone; the kitchen screen has its own.
  EXPECT_FALSE(qv::PosRealtimeService::instance().isListening(qv::RealtimeListener::PosScreen));
  // The navigator is local to this test, so the global pointer must be cleared before it goes.
  qv::Navigator::setGlobal(nullptr);
}

TEST_F(PosLifecycle, OnlyAChangeFromOfflineToOnlineStartsTheReconnectPass) {
  f->open("b-net");
  // Capturing starts after the screen is open, so messages logged while opening it are not
  // counted.
  LogCapture log;
  const QString pass = "Internet reconnected";
  PosScreenState* s = f->state.get();
  s->onConnectivityChanged({"wifi"});
  EXPECT_EQ(log.count(pass), 0);
  s->onConnectivityChanged({"none"});
  EXPECT_TRUE(s->wasOffline);
  s->onConnectivityChanged({"none"});
  // One real link in the list is enough to be online, even next to "none". The repeated "none"
  // before it does not start a pass, so the count is 1.
  s->onConnectivityChanged({"ethernet", "none"});
  EXPECT_EQ(log.count(pass), 1);
  EXPECT_FALSE(s->wasOffline);
  // An empty list counts as offline, just like "none", so the next link starts the second pass.
  s->onConnectivityChanged({});
  EXPECT_TRUE(s->wasOffline);
  s->onConnectivityChanged({"mobile"});
  EXPECT_EQ(log.count(pass), 2);
}

TEST_F(PosLifecycle, TheRouteShowsSignInWithoutAStoreAndThePosWithOne) {
  {
    // The inner block destroys this route before a store is saved, so the second route makes its
    // choice afresh.
    qv::PosScreenRoute route;
    ASSERT_TRUE(qvtest::waitUntil([&] { return route.content() && route.content()->objectName() == "LoginPage"; }));
    auto* login = qobject_cast<qv::LoginPage*>(route.content());
    ASSERT_NE(login, nullptr);
    EXPECT_EQ(login->state()->step, qv::AuthStep::login);
  }
  qvtest::await(qv::StorageService::saveBrandId(" brand-7 "));
  qv::PosScreenRoute route;
  ASSERT_TRUE(qvtest::waitUntil([&] { return route.content() && route.content()->objectName() == "PosScreen"; }));
  // The id was saved with spaces around it and must reach the screen trimmed.
  EXPECT_EQ(static_cast<qv::PosScreen*>(route.content())->brandId(), "brand-7");
}

TEST_F(PosLifecycle, AfterCloseTheStateAndItsNotifiersAreInert) {
  f->open("b-close");
  // A second reference to the state, so it can still be called after its screen is gone.
  auto state = f->state;
  int calls = 0;
  const int id = state->tables.tableSelectorNotifier.addListener([&] { ++calls; });
  state->tables.tableList = {{{"id", "t1"}, {"label", "โต๊ะ 2"}}, {{"id", "t2"}, {"label", "โต๊ะ 10"}}};
  state->tables.publishTableSelectorData(false);
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(state->tables.tableSelectorNotifier.value().loading);
  EXPECT_EQ(state->tables.tableSelectorNotifier.value().tables.value(0).value("id").toString(), "t1");
  state->tables.publishTableSelectorData(false);  // same data: no notification
  EXPECT_EQ(calls, 1);

  f->closeScreen();
  EXPECT_FALSE(state->mounted());
  bool ran = false;
  state->setState([&] { ran = true; });
  EXPECT_FALSE(ran);
  // An empty list and loading set to true both differ from the last published data, so a live
  // notifier would call the listener again. The count of 1 checked below shows that it stays
  // silent.
  state->tables.tableList.clear();
  state->tables.publishTableSelectorData(true);
  state->bill.cartBounceActive.setValue(true);
  EXPECT_FALSE(state->bill.cartBounceActive.value());
  // A disposed notifier takes no listener and answers with id 0, and taking back an id from before
  // the close must do no harm.
  EXPECT_EQ(state->tables.tableSelectorNotifier.addListener([] {}), 0);
  state->tables.tableSelectorNotifier.removeListener(id);
  EXPECT_EQ(calls, 1);
  // Checked before the fixture's own destructor stops the service, so it is the closing of the
  // screen that ended it.
  EXPECT_FALSE(qv::PosRealtimeService::instance().isRunning());
}

// The screen can hold the last reference to its state; the panels that
// listen to the state's notifiers take their listeners back as they go, so
// they must go first.
TEST_F(PosLifecycle, ThePanelsGoBeforeTheStateTheyListenTo) {
  f->open("b-order");
  std::weak_ptr<PosScreenState> state = f->state;
  // Drops the fixture's reference, which leaves the screen as the lasting owner of the state.
  f->state.reset();
  qv::ui::CartPanel* panel = f->screen->view()->cartPanel();
  ASSERT_NE(panel, nullptr);
  // The panel listens once the screen's first build has run.
  ASSERT_TRUE(f->advanceUntil([&] { return state.lock()->bill.bouncedCartLineIndex.listenerCount() > 0; }));
  bool stateLiveAtPanelEnd = false;
  // QObject sends destroyed from its destructor, so this records whether the state still exists at
  // the moment the panel goes.
  QObject::connect(panel, &QObject::destroyed, [&] { stateLiveAtPanelEnd = !state.expired(); });
  // What the screen's start handed to the event loop holds it too, until it
  // has run.
  ASSERT_TRUE(f->advanceUntil([&] { return state.use_count() == 1; }));
  f->closeScreen();
  EXPECT_TRUE(stateLiveAtPanelEnd);
  EXPECT_TRUE(state.expired());
}

TEST_F(PosLifecycle, RegisteredFeaturesAreToldOfEachScreenStartAndEnd) {
  struct Seen {
    QString brand;
    bool mounted = false;
    bool notifiersLive = false;
  };
  QList<Seen> started, disposed;
  // Copies the facts during the call, because the state changes or is gone by the time they are
  // checked. The returned function refers to the list it fills, so it must not be called after
  // that list has ended.
  const auto record = [](QList<Seen>& into) {
    return [&into](PosScreenState& s) {
      into << Seen{
          .brand = s.brandId(), .mounted = s.mounted(), .notifiersLive = !s.tables.tableSelectorNotifier.isDisposed()};
    };
  };
  PosScreenState::hooks().screenStarted.push_back(record(started));
  PosScreenState::hooks().screenDisposed.push_back(record(disposed));
  // The hooks are shared by the whole process and refer to this test's lists. Declared after the
  // lists, this guard is destroyed before them, also when an ASSERT leaves early, and so before
  // TearDown closes a screen that is still open.
  struct Unregister {
    ~Unregister() {
      PosScreenState::hooks().screenStarted.clear();
      PosScreenState::hooks().screenDisposed.clear();
    }
  } unregister;
  f->open("b-hooks");
  ASSERT_EQ(started.size(), 1);
  EXPECT_EQ(started.first().brand, "b-hooks");
  EXPECT_TRUE(started.first().mounted);
  EXPECT_TRUE(disposed.isEmpty());
  f->closeScreen();
  ASSERT_EQ(disposed.size(), 1);
  // Still attached, so a feature can take back what it gave the screen.
  EXPECT_TRUE(disposed.first().mounted);
  EXPECT_TRUE(disposed.first().notifiersLive);
}

TEST(PosHooks, WithoutARegisteredQueueTicketsGoToTheAutomaticPrinting) {
  qv::PosHooks hooks;
  qv::KitchenTicketQueue& queue = hooks.kitchenTickets();
  // A fresh id in both the order and the brand keeps records of earlier runs out, since no fixture
  // empties the stores here.
  const QString order = QUuid::createUuid().toString(QUuid::WithoutBraces);
  const QString brand = "b-fallback-" + order;
  qv::PreferenceStore::instance().setBool("auto_print_new_order_" + brand, true);
  EXPECT_FALSE(qvtest::await(queue.isOrderHandled(brand, order)));
  // The order id is queued with spaces around it and found below without them, so it is trimmed on
  // the way in.
  qvtest::await(queue.enqueueReceipt(brand, {{"order_id", " " + order + " "}, {"is_kitchen_ticket", true}}));
  // No printer here: the ticket waits in the store's persisted queue.
  EXPECT_TRUE(qvtest::await(queue.isOrderHandled(brand, order)));
  // Handled orders are kept per brand: the same order id under another brand is still open.
  EXPECT_FALSE(qvtest::await(queue.isOrderHandled("b-other", order)));
  ASSERT_EQ(qv::AutoPrintService::storedQueue(brand).size(), 1);
  EXPECT_EQ(qv::AutoPrintService::storedQueue(brand).first().id, order);
  // With no fixture to empty the stores, the test takes away the keys it caused to be written.
  qv::PreferenceStore::instance().removeMany({"auto_print_new_order_" + brand, qv::AutoPrintService::queueKey(brand),
                                              qv::AutoPrintService::abandonedKey(brand),
                                              qv::AutoPrintService::printedKey(brand)});
  // A registered queue replaces the fallback, and the same object must come back, not a copy.
  postest::RecordingQueue registered;
  hooks.kitchenTicketQueue = &registered;
  EXPECT_EQ(&hooks.kitchenTickets(), &registered);
}

TEST(SafeValueNotifier, ListenerErrorsAreSwallowedAndEqualValuesAreQuiet) {
  qv::SafeValueNotifier<int> n(1);
  int seen = 0;
  // Added first, so the second listener gets the value 5 only if the exception is held back inside
  // setValue.
  n.addListener([] { throw std::runtime_error("broken listener"); });
  n.addListener([&] { seen = n.value(); });
  // The notifier already holds 1, so nobody is called and seen keeps its 0.
  n.setValue(1);
  EXPECT_EQ(seen, 0);
  n.setValue(5);
  EXPECT_EQ(seen, 5);
}

TEST(TableToken, SixCharactersFromTheThirtySixLetterAlphabet) {
  const QRegularExpression shape("^[A-Z0-9]{6}$");
  QSet<QString> distinct;
  for (int i = 0; i < 500; ++i) {
    const QString t = qv::PosTablesState::generateTableToken();
    EXPECT_TRUE(shape.match(t).hasMatch()) << t.toStdString();
    distinct.insert(t);
  }
  // There are 36^6, about 2.18 billion, possible tokens. 500 draws make 124,750 pairs, so even one
  // repeat is very unlikely, and the limit of 490 leaves wide room.
  EXPECT_GT(distinct.size(), 490);  // independent draws almost never repeat
}

}  // namespace
