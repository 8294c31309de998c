// The dashboard against the local server: "/dashboard" summed against the
// server's own tables, its refusals, an overtaken fetch, a sale that shows
// after its sync, a payment waiting while the server is down, the receipt
// history's links by permission, and the screen's arrangements (grabbed as
// PNG into the test artefacts).
#include <gtest/gtest.h>

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QUrlQuery>
#include <QUuid>
#include <QSet>
#include <cmath>

#include "account/permission_route_helper.h"
#include "core/clock.h"
#include "core/start_detached.h"
#include "dashboard/dashboard_install.h"
#include "dashboard/dashboard_screen_state.h"
#include "dashboard/table_stats_list_state.h"
#include "dashboard/today_sales_summary.h"
#include "dashboard/widgets/dashboard_screen.h"
#include "dashboard/widgets/stock_kpi_strip.h"
#include "dashboard/widgets/stock_list_sheet.h"
#include "dashboard/widgets/inventory_sections.h"
#include "dashboard/widgets/today_sales_summary_modal.h"
#include "dashboard/widgets/top_items_list_screen.h"
#include "pos/pos_screen.h"
#include "pos/widgets/cart_panel.h"
#include "dashboard/widgets/table_stats_list_screen.h"
#include "data/database_helper.h"
#include "core/currency_helper.h"
#include "data/payment_repository.h"
#include "data/sync/sync_manager.h"
#include "receipts/widgets/receipt_history_screen.h"
#include "session/storage_service.h"
#include "support/owner_on_server.h"
#include "support/clock_pump.h"
#include "support/fake_time_source.h"
#include "ui/navigator.h"
#include "ui/overlay_host.h"
#include "ui/responsive_modal.h"

using namespace qv::dashboard;
using qvtest::LocalServer;

namespace {

// Ids go into the rows as plain 36-character text, without the braces that Qt adds by default.
QString uuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

// Both days belong to the range, which ends at 23:59:59 of the last one in local time. The same
// day given twice is a period of one day.
DateRange daysRange(const QDate& first, const QDate& last) {
  DateRange r;
  r.start = QDateTime(first, QTime(0, 0));
  r.end = QDateTime(last, QTime(23, 59, 59));
  return r;
}

// The demo history is written once for the suite, and the tests add sales to the same server.
// Tests therefore compare with rows read at that moment or with a count taken beforehand, not with
// fixed totals.
class DashboardOnServer : public qvtest::OwnerOnServerTest {
 public:
  static void SetUpTestSuite() {
    OwnerOnServerTest::SetUpTestSuite();
    // An ASSERT in the base returns from the base function alone, so its failure has to be looked
    // up here before the server is used.
    if (HasFatalFailure()) return;
    QProcess p;
    // The server program is run as an admin command on the data directory of the suite's server,
    // first for the bills and then for the retail goods. Each run must end with code 0 before the
    // next starts, as one QProcess serves for both.
    p.start(QStringLiteral(QV_SERVER_PROGRAM), {"--data-dir", server->dataDir(), "admin", "demo-bills"});
    ASSERT_TRUE(p.waitForFinished(120000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    p.start(QStringLiteral(QV_SERVER_PROGRAM), {"--data-dir", server->dataDir(), "admin", "demo-retail"});
    ASSERT_TRUE(p.waitForFinished(120000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
  }

 protected:
  void SetUp() override {
    OwnerOnServerTest::SetUp();
    if (HasFatalFailure()) return;
    // The tests start as the owner with the "*" permission; those about permissions replace this
    // rule themselves.
    qv::CurrentAccess::set(LocalServer::demoBrandId(), {LocalServer::ownerEmail(), "owner", {"*"}});
    // The queue is gone with the database: the published count follows.
    qvtest::await(qv::SyncManager::updatePendingCount());
  }
  // The hand-off and the access are static and outlive a test. The empty hand-off replaces
  // whatever a test installed, so that the next one starts without it.
  void TearDown() override {
    qv::PaymentRepository::setSyncHandOff({});
    OwnerOnServerTest::TearDown();
    qv::CurrentAccess::clear();
  }

  LocalServer::Reply report(const QString& start, const QString& end, const QString& brand = LocalServer::demoBrandId(),
                            const QString& who = {}) {
    // A null date is left out of the query, which is how a request without the parameter is made.
    // An empty but non-null string would be sent as an empty value.
    QUrlQuery q;
    if (!start.isNull()) q.addQueryItem("start_date", start);
    if (!end.isNull()) q.addQueryItem("end_date", end);
    // An empty who means the signed-in owner. The fallback is chosen here because a default
    // argument cannot name the fixture's own token member.
    return server->get("/api/dashboard?" + q.toString(QUrl::FullyEncoded), who.isEmpty() ? token : who, brand);
  }

  // This polls isLoading and so returns at once when no fetch is running. Call it after something
  // that has already started one, or the old figures are read as the new ones.
  static bool waitFetch(DashboardScreenState& s) {
    return qvtest::waitUntil([&] { return !s.isLoading; }, 30000);
  }

  // A walk-in cash sale as the POS stores it: the bill, its line, the
  // payment with its VAT snapshot, and the queue entry.
  void storeCashSale(const QString& orderId, double price, const QString& productId = uuid(),
                     const QString& productName = "ลาเต้เย็น", int quantity = 1) {
    const QString brand = LocalServer::demoBrandId();
    const QString payId = uuid();
    // One UTC time stamp serves the bill, its line and the payment, so all three fall on the same
    // day of the report.
    const QString now = qv::nowUtc().toString(Qt::ISODateWithMs);
    const QVariantMap snapshot{{"subtotal_before_vat", price},
                               {"vat_rate", 0},
                               {"vat_mode", "none"},
                               {"vat_amount", 0},
                               {"total_with_vat", price}};
    // The price argument is the total of the sale, while the line holds the price of one unit: 48
    // for a quantity of 2 is stored as 24. A quantity of 0 must not be passed.
    const QVariantList items{QVariantMap{{"id", uuid()},
                                         {"order_id", orderId},
                                         {"product_id", productId},
                                         {"product_name", productName},
                                         {"quantity", quantity},
                                         {"price", price / quantity},
                                         {"toppings_snapshot", QVariantList{}},
                                         {"status", "active"},
                                         {"created_at", now}}};
    // The bill and its payment name each other through payment_id and id, so both ids have to
    // exist before either map is built.
    const QVariantMap order{{"id", orderId},       {"brand_id", brand}, {"table_label", "Walk-in"},
                            {"payment_id", payId}, {"status", "paid"},  {"total_price", price},
                            {"type", "pos"},       {"channel", "pos"},  {"created_at", now},
                            {"updated_at", now}};
    // The snapshot is stored as compact JSON text, not as a nested map. expectedFor() parses the
    // same column back from text on the server's side.
    const QVariantMap payment{
        {"id", payId},
        {"order_id", orderId},
        {"brand_id", brand},
        {"total_amount", price},
        {"vat_amount", 0},
        {"vat_snapshot",
         QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(snapshot)).toJson(QJsonDocument::Compact))},
        {"payment_method", "CASH"},
        {"cashier_id", LocalServer::ownerId()},
        {"created_at", now}};
    const QVariantMap sync{
        {"brandId", brand}, {"type", "pos"}, {"cartItems", items}, {"source_order_ids", QVariantList{}}};
    // The sale is saved on the device and queued. It reaches the server's reports only when a sync
    // worker has run.
    qv::PaymentRepository repo(qv::DatabaseHelper::instance());
    qvtest::await(repo.savePaymentToLocal(items, order, payment, sync));
  }
};

// Sums of the store's sales of a period made straight from the server's
// rows, in this program, by the rules of the report.
struct Expected {
  double revenue = 0, cash = 0, transfer = 0, vat = 0;
  qint64 bills = 0, cancelledBills = 0;
};

// Two passes make the sums. The first takes the payments: a cancelled one raises only the
// cancelled count, any other adds to the money and the bills. The second adds cancelled orders
// that never had a payment; its NOT EXISTS keeps a cancelled paid bill from being counted twice.
Expected expectedFor(const LocalServer& s, const QDate& first, const QDate& last) {
  Expected e;
  const auto inPeriod = [&](const QString& at) {
    // A sale belongs to its local day, not its UTC day. At seven hours ahead of UTC, a stamp of
    // 20:00 UTC on the 14th counts for the 15th.
    const QDate d = QDateTime::fromString(at, Qt::ISODateWithMs).toLocalTime().date();
    return d >= first && d <= last;
  };
  // The LEFT JOIN keeps a payment whose order row is absent. Its o_status is then null, which
  // reads as an empty string and does not count as cancelled.
  for (const QVariantMap& r :
       s.rows("SELECT p.total_amount, p.payment_method, p.status, p.vat_snapshot, p.created_at, o.status AS o_status "
              "FROM pai_orders p LEFT JOIN orders o ON o.id = p.order_id WHERE p.brand_id = ?",
              {LocalServer::demoBrandId()})) {
    if (!inPeriod(r.value("created_at").toString())) continue;
    // Either side can carry the cancellation, the payment or its order, and one of them is enough
    // to take the amount out of the sales.
    if (r.value("status").toString() == "cancelled" || r.value("o_status").toString() == "cancelled") {
      ++e.cancelledBills;
      continue;
    }
    const double amount = r.value("total_amount").toDouble();
    e.revenue += amount;
    ++e.bills;
    // Cash and transfer are the parts for two named methods. A payment by another method would
    // count in the revenue and the bills but in neither of these.
    if (r.value("payment_method").toString() == "CASH") e.cash += amount;
    if (r.value("payment_method").toString() == "PROMPTPAY") e.transfer += amount;
    // The VAT comes from the snapshot taken at the sale and is not worked out again from the
    // amount. A snapshot without the field adds 0.
    e.vat += QJsonDocument::fromJson(r.value("vat_snapshot").toByteArray()).object().value("vat_amount").toDouble();
  }
  for (const QVariantMap& r : s.rows("SELECT o.created_at FROM orders o WHERE o.brand_id = ? AND o.status = "
                                     "'cancelled' AND NOT EXISTS (SELECT 1 FROM pai_orders p WHERE p.order_id = o.id)",
                                     {LocalServer::demoBrandId()}))
    if (inPeriod(r.value("created_at").toString())) ++e.cancelledBills;
  return e;
}

// The report is checked against sums this program makes from the raw rows, so a mistake in the
// server's own arithmetic cannot hide in both sides. The lists inside the report are then checked
// against the same sums.
TEST_F(DashboardOnServer, FiguresEqualTheSumsOfTheServersRows) {
  const QDate today = QDate::currentDate();
  // Counted with both ends, these are 7 days, 90 days, and 10 days that end 41 days ago. The last
  // one shows that the end date limits the report as well as the start.
  const std::pair<QDate, QDate> periods[] = {
      {today.addDays(-6), today}, {today.addDays(-89), today}, {today.addDays(-50), today.addDays(-41)}};
  for (const auto& [first, last] : periods) {
    const auto r = report(first.toString("yyyy-MM-dd"), last.toString("yyyy-MM-dd"));
    ASSERT_EQ(r.status, 200) << r.body.toStdString();
    const QJsonObject data = r.json.value("data").toObject();
    const QJsonObject summary = data.value("summary").toObject();
    const Expected e = expectedFor(*server, first, last);
    // Without enough bills, the comparisons below could agree on zeros and prove nothing.
    ASSERT_GT(e.bills, 100) << "the demo history covers the period";
    EXPECT_NEAR(summary.value("totalRevenue").toDouble(), e.revenue, 0.01);
    EXPECT_EQ(summary.value("totalOrders").toInt(), e.bills);
    EXPECT_NEAR(summary.value("totalCash").toDouble(), e.cash, 0.01);
    EXPECT_NEAR(summary.value("totalTransfer").toDouble(), e.transfer, 0.01);
    EXPECT_NEAR(summary.value("vatAmount").toDouble(), e.vat, 0.05);
    // The report gives the total under two spellings of the key, and both have to stay equal for
    // readers of either.
    EXPECT_EQ(summary.value("total_revenue"), summary.value("totalRevenue"));
    EXPECT_EQ(data.value("cancellationStats").toObject().value("cancelledBillsCount").toInt(), e.cancelledBills);
    // Every split adds up to the same sales.
    for (const char* list : {"chartData", "hourlySales", "paymentStats", "tableStats", "cashierStats"}) {
      double sum = 0;
      qint64 bills = 0;
      for (const QJsonValue& v : data.value(list).toArray()) {
        const QJsonObject o = v.toObject();
        // The lists do not share one pair of key names, so the longer spelling is tried first and
        // the short one is the fallback. A list with neither would sum to 0 and fail the
        // comparison.
        sum += o.contains("total_revenue") ? o.value("total_revenue").toDouble() : o.value("revenue").toDouble();
        bills += o.contains("total_orders") ? o.value("total_orders").toInt() : o.value("orders").toInt();
      }
      EXPECT_NEAR(sum, e.revenue, 0.05) << list;
      EXPECT_EQ(bills, e.bills) << list;
    }
    // The chart has one point for each day of the period, days without sales included: daysTo()
    // leaves out one end, so 6 + 1 = 7 points for the first period.
    EXPECT_EQ(data.value("chartData").toArray().size(), first.daysTo(last) + 1);
    EXPECT_EQ(data.value("cashierStats").toArray().size(), 3);
    EXPECT_FALSE(data.value("allToppings").toArray().isEmpty());
    // The best sellers stop at ten; the complete list travels separately as allProducts.
    EXPECT_LE(data.value("topProducts").toArray().size(), 10);
  }
}

TEST_F(DashboardOnServer, RefusesBadPeriodsAndOtherStores) {
  const QString today = QDate::currentDate().toString("yyyy-MM-dd");
  struct Case {
    QString start, end;
    const char* field;
  };
  // Each case breaks one rule, and the answer must name the parameter at issue: absent, a month
  // without its leading zero, a day that February lacks, an end before its start, and a period
  // that is too long. For the last two the end date is named.
  const Case cases[] = {{QString(), today, "start_date"},   {today, QString(), "end_date"},
                        {"2025-1-05", today, "start_date"}, {today, "2025-02-30", "end_date"},
                        {today, "2020-01-01", "end_date"},  {"2024-01-01", "2025-02-05", "end_date"}};
  for (const Case& c : cases) {
    const auto r = report(c.start, c.end);
    EXPECT_EQ(r.status, 400) << c.field;
    EXPECT_TRUE(r.body.contains(c.field)) << r.body.toStdString();
  }
  // 2024 is a leap year, so 366 days, 31 of January and 3 of February make exactly 400 with both
  // ends counted. The refused case above ends two days later, at 402.
  EXPECT_EQ(report("2024-01-01", "2025-02-03").status, 200);  // 400 days
  // The dates are valid here, so the 403 can only concern the store. The last check below uses the
  // owner's own store with a login that may not read its report.
  EXPECT_EQ(report(today, today, LocalServer::otherBrandId()).status, 403);
  const QString chef = server->login(LocalServer::chefEmail(), server->passwords().chef);
  EXPECT_EQ(report(today, today, LocalServer::demoBrandId(), chef).status, 403);
}

// Two fetches overlap and the older one is answered last. The test shows that the newest request
// decides both the figures and the loading flag, whatever the order of the answers.
TEST_F(DashboardOnServer, AnOvertakenFetchIsDroppedAlthoughItEndsLast) {
  DashboardScreenState s;
  s.dateMode = "last30days";
  // The hold applies to one report answer, so the older request uses it up and the newer one is
  // answered without delay.
  ASSERT_TRUE(server->setDashboardHold(1, 2000));
  // The task is kept and not awaited, which leaves the request running while the next one is made.
  auto older = s.fetchDashboardData();
  // The older request reaches the server (which holds its answer) first.
  ASSERT_TRUE(qvtest::waitUntil(
      [&] {
        return server->scalar("SELECT value FROM settings WHERE key = 'dashboard_hold_answers'").toString() == "0";
      },
      10000));
  // The older request counts as taken once the hold counter reads 0. Changing the period before
  // that could let the newer request use up the hold, and the answers would come back in the wrong
  // order for this test.
  s.dateMode = "last7days";
  auto newer = s.fetchDashboardData();
  EXPECT_TRUE(s.isLoading);
  // Waiting for the newer fetch alone must clear the loading flag, although the older one may
  // still be open.
  qvtest::await(std::move(newer));
  EXPECT_FALSE(s.isLoading);
  const double week = amountOf(s.summary.value("totalRevenue"));
  // The week is also asked for directly, which shows that the figures belong to the newer period
  // and are not merely unchanged.
  const auto direct =
      report(QDate::currentDate().addDays(-6).toString("yyyy-MM-dd"), QDate::currentDate().toString("yyyy-MM-dd"));
  EXPECT_NEAR(week, direct.json.value("data").toObject().value("summary").toObject().value("totalRevenue").toDouble(),
              0.01);
  // Now the held answer arrives. It must change neither the week's total nor the flag, and must
  // leave no error message.
  qvtest::await(std::move(older));
  EXPECT_NEAR(amountOf(s.summary.value("totalRevenue")), week, 0.001);
  EXPECT_FALSE(s.isLoading);
  EXPECT_TRUE(s.errorMessage.isEmpty());
}

TEST_F(DashboardOnServer, ARefusedOrBrokenReportKeepsTheFiguresUnderTheirPeriodAndSaysWhy) {
  DashboardScreenState s;
  // The first load, with the default period of the last 7 days, gives the figures that both
  // failures below have to leave standing.
  qvtest::await(s.fetchDashboardData());
  ASSERT_FALSE(s.summary.isEmpty());
  const QVariantMap before = s.summary;
  struct Case {
    const char* name;
    std::function<void()> arrange;
    QString message;
  };
  // With both ends counted, 1 January 2020 to 4 February 2021 is 366 + 31 + 4 = 401 days, one more
  // than allowed. The second case lets the server answer a single report request with status 500.
  const Case cases[] = {
      {"a custom range over 400 days",
       [&] {
         s.dateMode = "custom";
         s.customRange = daysRange(QDate(2020, 1, 1), QDate(2021, 2, 4));
       },
       DashboardScreenState::kPeriodTooLong},
      {"a refused report",
       [&] {
         s.dateMode = "last30days";
         ASSERT_TRUE(server->setFault("GET", "/api/dashboard", 500, 1));
       },
       "Exception: API Error: 500"},
  };
  // Each case sets a new period, and the failed fetch must put the period back to the one the
  // figures came from. The second case relies on this too, as it starts from the state the first
  // one left.
  for (const Case& c : cases) {
    c.arrange();
    qvtest::await(s.fetchDashboardData());
    EXPECT_EQ(s.errorMessage, DashboardScreenState::kLoadFailedPrefix + c.message) << c.name;
    EXPECT_EQ(s.summary, before) << c.name;
    EXPECT_FALSE(s.isLoading) << c.name;
    // The label names the figures left on screen.
    EXPECT_EQ(s.dateMode, "last7days") << c.name;
    EXPECT_EQ(s.formatDateShort(), "7 วันล่าสุด") << c.name;
  }
  // 400 days is the longest period asked for.
  s.dateMode = "custom";
  // One day shorter than the refused range: 366 + 31 + 3 = 400, so the limit itself is still
  // allowed.
  s.customRange = daysRange(QDate(2020, 1, 1), QDate(2021, 2, 3));
  qvtest::await(s.fetchDashboardData());
  EXPECT_TRUE(s.errorMessage.isEmpty()) << s.errorMessage.toStdString();
  EXPECT_EQ(s.dateMode, "custom");
  // The stock reports come with the sales figures.
  s.customRange.reset();
  s.dateMode = "today";
  // A single fetch fills the sales figures and both stock maps, and each stock report is known by
  // a key of its own summary.
  qvtest::await(s.fetchDashboardData());
  EXPECT_TRUE(s.errorMessage.isEmpty());
  EXPECT_TRUE(s.productInventory.value("summary").toMap().contains("total_inventory_items"));
  EXPECT_TRUE(s.ingredientInventory.value("summary").toMap().contains("total_ingredients_count"));
}

TEST_F(DashboardOnServer, ACashSaleShowsAfterItsSyncOneReloadAfterTheSignal) {
  // The state is made under the fake clock, so the 250 ms wait passes only as the pump advances
  // it. The locals are destroyed in reverse order: the state goes first, then the pump, the scope
  // and at last the clock they use.
  qvtest::FakeTimeSource clock(qv::nowUtc().toMSecsSinceEpoch());
  qvtest::FakeTimeScope scope(clock);
  qvtest::ClockPump pump{clock, {.ioSliceMs = 5}};
  // A hand-off that does nothing leaves the saved sale in the queue until the test runs the worker
  // itself.
  qv::PaymentRepository::setSyncHandOff([] {});
  DashboardScreenState s;
  s.dateMode = "today";
  s.initState();
  ASSERT_TRUE(waitFetch(s));
  // The figures before the sale are the base, because earlier tests may have left sales of today
  // on the same server.
  const qint64 bills = countOf(s.summary.value("totalOrders"));
  const double sales = amountOf(s.summary.value("totalRevenue"));
  // The generation rises with each fetch started, so it counts reloads even when their answers
  // look alike.
  const quint64 generation = s.requestGeneration;

  storeCashSale(uuid(), 65);
  qv::SyncManager manager(qv::DatabaseHelper::instance());
  qvtest::await(manager.runSyncWorker());
  // The signal came; the reload waits 250 ms, once for a burst.
  qv::SyncManager::notifySyncSuccess();
  // Counted from the first signal: nothing at 200 ms, and the second signal then starts the wait
  // again. At 440 ms there is still nothing, though 250 ms have passed since the first. At 460 ms
  // the reload due at 450 has started, once for both signals.
  pump.advance(200);
  EXPECT_EQ(s.requestGeneration, generation);
  qv::SyncManager::notifySyncSuccess();
  pump.advance(240);
  EXPECT_EQ(s.requestGeneration, generation);
  pump.advance(20);
  EXPECT_EQ(s.requestGeneration, generation + 1);
  ASSERT_TRUE(waitFetch(s));
  EXPECT_EQ(countOf(s.summary.value("totalOrders")), bills + 1);
  EXPECT_NEAR(amountOf(s.summary.value("totalRevenue")), sales + 65, 0.001);
  // A further second passes without another fetch, so the first signal left no reload of its own
  // behind.
  pump.advance(1000);
  EXPECT_EQ(s.requestGeneration, generation + 1);
}

TEST_F(DashboardOnServer, APaymentWaitingWhileTheServerIsDownOpensTheDialogOnce) {
  // The order matters: the server is stopped before the sale is stored, and the count is published
  // before the screen is built. The screen thus finds one unsent payment and no server when it
  // opens.
  qv::PaymentRepository::setSyncHandOff([] {});
  server->stop();
  storeCashSale(uuid(), 45);
  qvtest::await(qv::SyncManager::updatePendingCount());
  QWidget window;
  window.resize(1280, 800);
  auto* screen = new DashboardScreen(&window);
  int opened = 0;
  // The opener is replaced by one that counts its calls and ends at once, so no real dialog has to
  // be closed and a second opening would show as 2.
  screen->state()->setSyncDialogOpener([&opened](std::function<void()>) -> QCoro::Task<> {
    ++opened;
    co_return;
  });
  window.show();
  ASSERT_TRUE(qvtest::waitUntil([&] { return opened == 1; }, 20000));
  EXPECT_EQ(screen->state()->offlinePendingCount, 1);
  // The badge carries the same number as the state's pending count, and is visible without any
  // click.
  auto* badge = window.findChild<QPushButton*>("dashboard-sync-badge");
  ASSERT_NE(badge, nullptr);
  EXPECT_EQ(badge->text(), DashboardScreen::kPendingPrefix + "1");
  EXPECT_TRUE(badge->isVisibleTo(&window));
  // The dialog's own reloads and another check do not open it again.
  qvtest::await(screen->state()->checkOfflineData());
  // Queued events are run before the count is read again, so an opening that was merely posted
  // would still be seen.
  qvtest::processEvents(5);
  EXPECT_EQ(opened, 1);
  // The whole suite shares this server, so it has to run again for the tests that follow.
  ASSERT_TRUE(server->start());
}

// Adds a real navigator and overlay host to the server fixture, so that screens open each other,
// sheets appear and pictures can be taken as in the program.
class DashboardScreens : public DashboardOnServer {
 protected:
  void SetUp() override {
    DashboardOnServer::SetUp();
    nav = new qv::Navigator;
    nav->resize(1280, 800);
    // The navigator is made global before the overlay host is installed on it, so both can be
    // found by the time a test opens its first screen.
    qv::Navigator::setGlobal(nav);
    qv::ui::OverlayHost::setGlobal(qv::ui::OverlayHost::install(nav));
  }
  void TearDown() override {
    // The globals are cleared before the navigator is deleted, so nothing finds a dead pointer
    // through them. The screens go with the navigator, while the session below them still exists.
    qv::ui::OverlayHost::setGlobal(nullptr);
    qv::Navigator::setGlobal(nullptr);
    delete nav;
    DashboardOnServer::TearDown();
  }
  DashboardScreen* open(int width) {
    // The width is set before the screen is shown, so the first layout is already the arrangement
    // under test.
    nav->resize(width, 860);
    auto* screen = new DashboardScreen;
    nav->replaceAll(screen, "/dashboard");
    nav->show();
    // An EXPECT is used because an ASSERT cannot stand in a function that returns a value. The
    // events run afterwards let the report's redraw and layout finish before the caller looks for
    // widgets.
    EXPECT_TRUE(waitFetch(*screen->state()));
    qvtest::processEvents(8);
    return screen;
  }
  void grab(const QString& name) {
    // A picture taken during a page transition would show two pages half moved, so the end of the
    // transition is awaited first.
    EXPECT_TRUE(qvtest::waitUntil([&] { return !nav->transitionRunning(); }));
    qvtest::processEvents(8);
    // What was left to deleteLater() (the pages the navigator let go of)
    // goes before the picture.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const QString path = QDir(qvtest::artifactDir()).filePath(name);
    EXPECT_TRUE(nav->grab().save(path)) << path.toStdString();
  }
  qv::Navigator* nav = nullptr;
};

TEST_F(DashboardScreens, ArrangementsByWidthWithTheirScreenshots) {
  struct Case {
    int width;
    const char* metric;
    const char* sections;
  };
  // The figures and the sections change at different widths: at 800 the metric block is already
  // the medium one while the sections below keep their wide form.
  const Case cases[] = {{1280, "metric-block-wide", "sections-wide"},
                        {800, "metric-block-medium", "sections-wide"},
                        {500, "metric-block-narrow", "sections-narrow"}};
  for (const Case& c : cases) {
    DashboardScreen* screen = open(c.width);
    EXPECT_NE(screen->findChild<QWidget*>(c.metric), nullptr) << c.width;
    EXPECT_NE(screen->findChild<QWidget*>(c.sections), nullptr) << c.width;
    EXPECT_EQ(screen->findChild<QLabel*>("dashboard-period-label")->text(), "7 วันล่าสุด");
    grab(QStringLiteral("dashboard-%1.png").arg(c.width));
    // The whole scrolling column too, to look at every card and section.
    auto* content = screen->findChild<QWidget*>("dashboard-content");
    ASSERT_NE(content, nullptr);
    EXPECT_TRUE(content->grab().save(
        QDir(qvtest::artifactDir()).filePath(QStringLiteral("dashboard-%1-content.png").arg(c.width))));
  }
}

// A new report in the same arrangement redraws the figures in the same
// column: the pills and an unchanged stock section stay, the cards show the
// new report, and nothing of the old cards is left behind.
TEST_F(DashboardScreens, ANewReportRedrawsTheFiguresInTheSameColumn) {
  DashboardScreen* screen = open(1280);
  DashboardScreenState& st = *screen->state();
  // Asking for exactly one label by that name also catches a card of the previous report that was
  // left in the column, which a plain findChild() would overlook.
  const auto single = [&](const char* name) {
    const QList<QLabel*> found = screen->findChildren<QLabel*>(name);
    EXPECT_EQ(found.size(), 1) << name;
    return found.value(0);
  };
  // Expected texts go through the same formatter as the screen, so the comparison is about the
  // amount and not about separators or signs.
  const auto money = [](double v) { return CurrencyHelper::format(QVariant(v)); };
  QWidget* content = screen->findChild<QWidget*>("dashboard-content");
  QPushButton* pill30 = screen->findChild<QPushButton*>("dashboard-pill-last30days");
  ASSERT_NE(content, nullptr);
  ASSERT_NE(pill30, nullptr);
  EXPECT_EQ(single("revenue-total")->text(), money(st.figures().totalSales));

  st.selectPeriod("last30days");
  ASSERT_TRUE(waitFetch(st));
  qvtest::processEvents(8);
  // The pointers are compared, not just the names: the column and the pill must be the same
  // widgets as before, so a rebuilt copy fails here.
  EXPECT_EQ(screen->findChild<QWidget*>("dashboard-content"), content);
  EXPECT_EQ(screen->findChild<QPushButton*>("dashboard-pill-last30days"), pill30);
  // The weight marks the selected pill. It has to move to the new period although the pills
  // themselves are kept.
  EXPECT_TRUE(pill30->styleSheet().contains("font-weight: 700"));
  EXPECT_FALSE(screen->findChild<QPushButton*>("dashboard-pill-last7days")->styleSheet().contains("font-weight: 700"));
  // Today and the 29 days before it make 30 days, asked for directly from the server for
  // comparison.
  const auto direct =
      report(qv::localNow().date().addDays(-29).toString("yyyy-MM-dd"), qv::localNow().date().toString("yyyy-MM-dd"));
  const double sales =
      direct.json.value("data").toObject().value("summary").toObject().value("totalRevenue").toDouble();
  EXPECT_NEAR(st.figures().totalSales, sales, 0.001);
  EXPECT_EQ(single("revenue-total")->text(), money(sales));
  // The search starts at the label and climbs to the enclosing card, because several cards share
  // the name "metric-card". If none is found the climb ends with a null pointer, which is checked
  // next.
  QWidget* card = single("revenue-total");
  while (card && card->objectName() != "metric-card") card = card->parentWidget();
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(card->findChild<QLabel*>("card-title")->toolTip(), QStringLiteral("ยอดขายรวม (30 วันล่าสุด)"));

  // The same sales figures twice over with the stock reports kept: the
  // stock sections are the ones already shown; other figures are redrawn.
  auto* products = screen->findChild<DashboardProductsSection*>();
  // This hand-made report has a summary but empty lists, so the lists on screen have to become
  // empty as well. The cancellation figures are passed on unchanged.
  QVariantMap data{
      {"summary", st.summary},         {"chartData", QVariantList()},    {"topProducts", QVariantList()},
      {"topToppings", QVariantList()}, {"hourlySales", QVariantList()},  {"paymentStats", QVariantList()},
      {"tableStats", QVariantList()},  {"cashierStats", QVariantList()}, {"cancellationStats", st.cancellationStats}};
  QVariantMap summary = st.summary;
  // The total is moved by 1,234.50 so that the redrawn label differs from the one before; an equal
  // total could not show that the redraw took place.
  summary["totalRevenue"] = sales + 1234.5;
  data["summary"] = summary;
  // The two empty maps stand for stock reports that did not come with this answer. The stock
  // already shown is kept, which is why the section must be the same widget afterwards.
  st.applyReport(data, {}, {}, st.dateMode, st.customRange);
  qvtest::processEvents(8);
  EXPECT_EQ(screen->findChild<DashboardProductsSection*>(), products);
  EXPECT_EQ(single("revenue-total")->text(), money(sales + 1234.5));
  EXPECT_NE(screen->findChild<QWidget*>("chart-empty"), nullptr);
  // The empty product list must clear the old rows too, and not only leave them unchanged.
  EXPECT_TRUE(screen->findChildren<QWidget*>("product-row").isEmpty());
}

TEST_F(DashboardScreens, BothStockSectionsShowTheServersFigures) {
  DashboardScreen* screen = open(1280);
  // The demo's waste lies four weeks back.
  screen->state()->selectPeriod("last30days");
  ASSERT_TRUE(waitFetch(*screen->state()));
  qvtest::processEvents(8);
  const DashboardScreenState& st = *screen->state();
  // Both reports must be there first, otherwise the labels below would be compared with zeros.
  ASSERT_FALSE(st.productInventory.isEmpty());
  ASSERT_FALSE(st.ingredientInventory.isEmpty());
  const QVariantMap products = st.productInventory.value("summary").toMap();
  const QVariantMap ingredients = st.ingredientInventory.value("summary").toMap();
  auto* productSection = screen->findChild<DashboardProductsSection*>();
  auto* ingredientSection = screen->findChild<DashboardIngredientsSection*>();
  ASSERT_NE(productSection, nullptr);
  ASSERT_NE(ingredientSection, nullptr);
  QStringList values;
  // The tiles share one object name and are told apart by position: index 1 is the stock count and
  // index 4 the low-stock count. The size check protects these indexes, so a tile added or moved
  // means changing them.
  for (QLabel* l : productSection->findChildren<QLabel*>("kpi-value")) values << l->text();
  ASSERT_EQ(values.size(), 6);
  EXPECT_EQ(values[1], QString::number(products.value("total_inventory_items").toLongLong()) + " ชิ้น");
  EXPECT_EQ(values[4], QString::number(products.value("low_stock_count").toLongLong()) + " รายการ");
  values.clear();
  for (QLabel* l : ingredientSection->findChildren<QLabel*>("kpi-value")) values << l->text();
  ASSERT_EQ(values.size(), 6);
  EXPECT_EQ(values[1], QString::number(ingredients.value("total_ingredients_count").toLongLong()) + " รายการ");
  // The product card depends on the report: it shows exactly when there are alerts. The ingredient
  // card is demanded outright below, as the demo data has ingredients at or under their minimum.
  EXPECT_EQ(productSection->findChild<QWidget*>("product-low-card") != nullptr,
            !st.productInventory.value("low_stock_alerts").toList().isEmpty());
  EXPECT_NE(ingredientSection->findChild<QWidget*>("ingredient-low-card"), nullptr);
  EXPECT_NE(ingredientSection->findChild<QWidget*>("waste-card"), nullptr);
  EXPECT_FALSE(ingredientSection->findChildren<QWidget*>("recipe-product-card").isEmpty());
  auto* content = screen->findChild<QWidget*>("dashboard-content");
  EXPECT_TRUE(productSection->grab().save(QDir(qvtest::artifactDir()).filePath("stock-products-1280.png")));
  EXPECT_TRUE(ingredientSection->grab().save(QDir(qvtest::artifactDir()).filePath("stock-ingredients-1280.png")));

  // The top consumed card's full list as its sheet.
  auto* consumed = ingredientSection->findChild<QWidget*>("consumed-card");
  ASSERT_NE(consumed, nullptr);
  consumed->findChild<QPushButton*>("view-all")->click();
  ASSERT_TRUE(qvtest::waitUntil([&] { return nav->findChild<SearchableListModal*>() != nullptr; }));
  auto* sheet = nav->findChild<SearchableListModal*>();
  EXPECT_EQ(sheet->matchCount(), st.ingredientInventory.value("top_consumed_ingredients").toList().size());
  grab("stock-full-list.png");
  // Closing may delete the sheet, so a QPointer watches it: it turns null on deletion, and the
  // wait accepts either a deleted or a hidden sheet.
  QPointer<SearchableListModal> gone(sheet);
  sheet->findChild<QPushButton*>("list-close")->click();
  ASSERT_TRUE(qvtest::waitUntil([&] { return !gone || !gone->isVisible(); }));

  // Opening at 500 replaces the whole page, so the section pointers taken above are no longer of
  // use and are looked up again.
  screen = open(500);
  productSection = screen->findChild<DashboardProductsSection*>();
  ingredientSection = screen->findChild<DashboardIngredientsSection*>();
  ASSERT_NE(productSection, nullptr);
  EXPECT_EQ(productSection->findChild<AdaptiveKpiSection*>()->layout(), AdaptiveKpiSection::Layout::Carousel);
  EXPECT_TRUE(productSection->grab().save(QDir(qvtest::artifactDir()).filePath("stock-products-500.png")));
  EXPECT_TRUE(ingredientSection->grab().save(QDir(qvtest::artifactDir()).filePath("stock-ingredients-500.png")));
  (void)content;
}

TEST_F(DashboardScreens, AFailedReloadSaysWhyOverTheFiguresItLeft) {
  DashboardScreen* screen = open(1280);
  // The label is looked up anew at each use, since a redraw after a reload may have replaced it.
  const auto notice = [&] { return screen->findChild<QLabel*>("dashboard-reload-failed"); };
  ASSERT_NE(notice(), nullptr);
  EXPECT_FALSE(notice()->isVisibleTo(screen));
  // From 1 January 2023 to 30 June 2024 there are 365 + 182 = 547 days, beyond the limit of 400,
  // so this choice ends in an error without any change to the server.
  screen->state()->applyPickerResult(daysRange(QDate(2023, 1, 1), QDate(2024, 6, 30)));
  ASSERT_TRUE(waitFetch(*screen->state()));
  qvtest::processEvents(8);
  ASSERT_NE(notice(), nullptr);
  EXPECT_TRUE(notice()->isVisibleTo(screen));
  EXPECT_EQ(notice()->text(), DashboardScreenState::kLoadFailedPrefix + DashboardScreenState::kPeriodTooLong);
  // The period label is back at 7 days because those are the figures still on screen; the refused
  // range must not become their title.
  EXPECT_EQ(screen->findChild<QLabel*>("dashboard-period-label")->text(), "7 วันล่าสุด");
  grab("dashboard-reload-failed.png");
  // The next good reload takes the notice away.
  screen->findChild<QPushButton*>("dashboard-pill-today")->click();
  ASSERT_TRUE(waitFetch(*screen->state()));
  qvtest::processEvents(8);
  EXPECT_FALSE(notice()->isVisibleTo(screen));
  EXPECT_EQ(screen->findChild<QLabel*>("dashboard-period-label")->text(), "วันนี้");
}

TEST_F(DashboardScreens, PillsThePagedStripAndTheTableList) {
  DashboardScreen* screen = open(500);
  // The narrow strip's chevrons and dots move its page.
  EXPECT_EQ(screen->findChild<QLabel*>("metric-page-label")->text(), DashboardScreen::metricPageLabel(0));
  // The first page has nothing before it, so the way back is disabled.
  EXPECT_FALSE(screen->findChild<QPushButton*>("metric-prev")->isEnabled());
  // The dots count from 0: "metric-dot-3" is the fourth page, labelled "4/6". One step further is
  // page index 4, the fifth.
  screen->findChild<QPushButton*>("metric-dot-3")->click();
  qvtest::processEvents(5);
  EXPECT_EQ(screen->findChild<QLabel*>("metric-page-label")->text(), "4/6 • เงินสด vs สแกนจ่าย");
  screen->findChild<QPushButton*>("metric-next")->click();
  qvtest::processEvents(5);
  EXPECT_EQ(screen->metricPage(), 4);

  // A pill of another period fetches; the selected one does not.
  const quint64 generation = screen->state()->requestGeneration;
  // The generation is compared right after the click, without waiting, because a fetch raises it
  // as soon as it starts.
  screen->findChild<QPushButton*>("dashboard-pill-last7days")->click();
  EXPECT_EQ(screen->state()->requestGeneration, generation);
  screen->findChild<QPushButton*>("dashboard-pill-last30days")->click();
  EXPECT_EQ(screen->state()->dateMode, "last30days");
  EXPECT_EQ(screen->state()->requestGeneration, generation + 1);
  ASSERT_TRUE(waitFetch(*screen->state()));
  qvtest::processEvents(8);

  // The same screen is widened in place and not opened again, so the period chosen in the narrow
  // form has to survive the change of arrangement.
  nav->resize(1280, 860);
  qvtest::processEvents(8);
  auto* viewAll = screen->findChild<QPushButton*>("tables-view-all");
  ASSERT_NE(viewAll, nullptr);
  EXPECT_TRUE(viewAll->text().startsWith(DashboardScreen::kViewAllPrefix));
  viewAll->click();
  ASSERT_TRUE(qvtest::waitUntil([&] { return qobject_cast<TableStatsListScreen*>(nav->currentScreen()) != nullptr; }));
  auto* list = qobject_cast<TableStatsListScreen*>(nav->currentScreen());
  // The list opens with the rows and the period label handed over by the dashboard, so both can be
  // checked without waiting for a load.
  EXPECT_EQ(list->state()->tables.size(), screen->state()->tableStats.size());
  EXPECT_EQ(list->state()->dateRangeText, "30 วันล่าสุด");
  qvtest::processEvents(8);
  EXPECT_EQ(list->findChildren<QWidget*>("table-row-card").size(), screen->state()->tableStats.size());
  grab("dashboard-table-list.png");
  // A period chosen in the list reloads it and the dashboard behind it.
  qvtest::await(list->state()->fetchDataForDateRange("yesterday", std::nullopt));
  // The list tells the dashboard of its new period, and the mode has changed by the time the
  // list's own fetch ends. The dashboard's reload may still be running, hence the wait further
  // down.
  EXPECT_EQ(screen->state()->dateMode, "yesterday");
  EXPECT_EQ(list->state()->dateRangeText, "เมื่อวาน");
  EXPECT_FALSE(list->state()->isLoading);
  ASSERT_TRUE(waitFetch(*screen->state()));
  const auto direct = report(QDate::currentDate().addDays(-1).toString("yyyy-MM-dd"),
                             QDate::currentDate().addDays(-1).toString("yyyy-MM-dd"));
  // The number of rows is compared with a direct report for yesterday, so rows left from the 30
  // days would be noticed.
  EXPECT_EQ(list->state()->tables.size(), direct.json.value("data").toObject().value("tableStats").toArray().size());
}

// The permission is checked in two places: the card leaves out its link, and the navigation call
// itself goes nowhere. The second matters for a caller that does not come through the link.
TEST_F(DashboardScreens, HistoryLinksFollowTheReceiptHistoryPermission) {
  qv::CurrentAccess::set(LocalServer::demoBrandId(), {"mali@staff.zarvopos.app", "cashier", {"dashboard"}});
  DashboardScreen* screen = open(1280);
  EXPECT_EQ(screen->findChild<QWidget*>("cancel-history-link"), nullptr);
  screen->navigateToReceiptHistory("cancelled");
  // A depth of 1 means that the dashboard is still the only page on the stack.
  EXPECT_EQ(nav->depth(), 1);

  qv::CurrentAccess::set(LocalServer::demoBrandId(),
                         {"mali@staff.zarvopos.app", "cashier", {"dashboard", "receipt_history"}});
  // The access changed while the screen was open. A new period brings a redraw, and the
  // cancellation card is then built with its link.
  screen->state()->selectPeriod("last90days");
  ASSERT_TRUE(waitFetch(*screen->state()));
  qvtest::processEvents(8);
  auto* link = screen->findChild<QWidget*>("cancel-history-link");
  ASSERT_NE(link, nullptr);
  // The link is looked up as a plain widget without a click() method, so a real mouse event is
  // sent.
  QTest::mouseClick(link, Qt::LeftButton);
  ASSERT_TRUE(qvtest::waitUntil(
      [&] { return qobject_cast<qv::receipts::ReceiptHistoryScreen*>(nav->currentScreen()) != nullptr; }));
  auto* history = qobject_cast<qv::receipts::ReceiptHistoryScreen*>(nav->currentScreen());
  // A period the history does not know goes as its own dates.
  EXPECT_EQ(history->state()->statusFilter, "cancelled");
  EXPECT_EQ(history->state()->viewMode, "custom");
  ASSERT_TRUE(history->state()->customDateRange.has_value());
  // The last 90 days become a custom range: today and the 89 days before it.
  EXPECT_EQ(history->state()->customDateRange->start.date(), qv::localNow().date().addDays(-89));
  EXPECT_EQ(history->state()->customDateRange->end.date(), qv::localNow().date());
}

TEST_F(DashboardOnServer, TodaysSummaryFromTheSameReport) {
  TodaySalesSummaryModalState s;
  qvtest::await(s.fetchTodaySummary());
  ASSERT_TRUE(s.summary.has_value());
  EXPECT_FALSE(s.errorMessage.has_value());
  const QString today = QDate::currentDate().toString("yyyy-MM-dd");
  const auto direct = report(today, today);
  // The summary must agree with a direct report for a period whose start and end are both today.
  EXPECT_EQ(s.summary->totalOrders,
            direct.json.value("data").toObject().value("summary").toObject().value("totalOrders").toInt());
  // Saving another store's id makes the same signed-in user ask for a store that refuses him,
  // which gives a 403 without touching the server.
  qvtest::await(qv::StorageService::saveBrandId(LocalServer::otherBrandId()));
  qvtest::await(s.fetchTodaySummary());
  EXPECT_EQ(s.errorMessage, TodaySalesSummaryModalState::connectFailed(403));
  // The failed refresh leaves the earlier summary in place beside its error message. A state that
  // never loaded has none to keep.
  EXPECT_TRUE(s.summary.has_value());
}

// ---- the stock reports

LocalServer::Reply inventoryReport(const LocalServer& s, const QString& token, const QString& type,
                                   const QString& start, const QString& end) {
  // All four parameters are always sent, so an empty text arrives as an empty value. In report(),
  // by contrast, a null date is left out.
  QUrlQuery q;
  q.addQueryItem("type", type);
  q.addQueryItem("view_mode", "custom");
  q.addQueryItem("start_date", start);
  q.addQueryItem("end_date", end);
  return s.get("/api/inventory/dashboard?" + q.toString(QUrl::FullyEncoded), token, LocalServer::demoBrandId());
}

TEST_F(DashboardOnServer, StockReportsRefuseABadTypeOrDate) {
  const QString today = QDate::currentDate().toString("yyyy-MM-dd");
  struct Case {
    const char* type;
    QString start, end;
    const char* named;
  };
  // A type outside the known ones and an empty type are both refused by name. The dates follow: a
  // thirteenth month, an empty end, and an end before its start.
  const Case cases[] = {{"stock", today, today, "type"},
                        {"", today, today, "type"},
                        {"products", "2026-13-01", today, "start_date"},
                        {"ingredients", today, "", "end_date"},
                        {"ingredients", today, "2020-01-01", "end_date"}};
  for (const Case& c : cases) {
    const auto r = inventoryReport(*server, token, c.type, c.start, c.end);
    EXPECT_EQ(r.status, 400) << c.type << " " << c.start.toStdString();
    EXPECT_TRUE(r.body.contains(c.named)) << r.body.toStdString();
  }
}

// The stock figures are first worked out from the goods' own rows. Then a counter sale is synced
// and the sold units must rise by exactly its quantity.
TEST_F(DashboardOnServer, ProductStockReportFromTheGoodsAndTheirSales) {
  const QString brand = LocalServer::demoBrandId();
  const auto goods = server->rows(
      "SELECT p.id, p.name, p.price, d.stock, d.cost_price FROM products p JOIN retail_details d ON d.product_id = "
      "p.id WHERE p.brand_id = ? AND p.item_type = 'retail'",
      {brand});
  ASSERT_GE(goods.size(), 20);
  double items = 0, value = 0;
  qint64 low = 0, out = 0;
  for (const QVariantMap& g : goods) {
    const double stock = g.value("stock").toDouble();
    // Stock below zero counts as none for both quantity and value. A good at -2 adds 0 pieces and
    // 0 baht, yet still counts as out of stock.
    items += std::max(stock, 0.0);
    // The value uses the cost price, and falls back to the selling price for a good whose cost is
    // not above 0.
    const double unit =
        g.value("cost_price").toDouble() > 0 ? g.value("cost_price").toDouble() : g.value("price").toDouble();
    value += std::max(stock, 0.0) * unit;
    // The two groups do not overlap: 0 or less is out of stock, above 0 and up to 5 is low. The
    // alerts list holds both, so its size is the sum of the two counts.
    if (stock <= 0)
      ++out;
    else if (stock <= 5)
      ++low;
  }
  const QString today = QDate::currentDate().toString("yyyy-MM-dd");
  auto r = inventoryReport(*server, token, "products", today, today);
  ASSERT_EQ(r.status, 200) << r.body.toStdString();
  QJsonObject summary = r.json.value("summary").toObject();
  EXPECT_TRUE(r.json.value("success").toBool());
  EXPECT_NEAR(summary.value("total_inventory_items").toDouble(), items, 0.001);
  EXPECT_NEAR(summary.value("total_inventory_value").toDouble(), value, 0.01);
  EXPECT_EQ(summary.value("low_stock_count").toInt(), low);
  EXPECT_EQ(summary.value("out_of_stock_count").toInt(), out);
  EXPECT_EQ(r.json.value("low_stock_alerts").toArray().size(), low + out);
  for (const QJsonValue& v : r.json.value("low_stock_alerts").toArray())
    EXPECT_LE(v.toObject().value("current_stock").toDouble(), v.toObject().value("minimum_stock").toDouble());
  EXPECT_EQ(r.json.value("daily_sales_trend").toArray().size(), 1);
  // Taken before the sale, because other tests may already have sold goods today on this server.
  const double soldBefore = summary.value("total_sold_units").toDouble();

  // Two units of a good sold at the counter and synced.
  const QVariantMap good = goods.first();
  // The sale is 48 for two units. The id of a real good is passed, as the default random id would
  // belong to no product in the report.
  storeCashSale(uuid(), 48, good.value("id").toString(), good.value("name").toString(), 2);
  qv::SyncManager manager(qv::DatabaseHelper::instance());
  qvtest::await(manager.runSyncWorker());
  r = inventoryReport(*server, token, "products", today, today);
  ASSERT_EQ(r.status, 200);
  summary = r.json.value("summary").toObject();
  EXPECT_EQ(summary.value("total_sold_units").toDouble(), soldBefore + 2);
  bool found = false;
  for (const QJsonValue& v : r.json.value("top_selling_products").toArray()) {
    const QJsonObject o = v.toObject();
    // Other goods may stand in the list too, so the row is found by its id. The flag makes the
    // test fail if no row matches, where the loop alone would pass in silence.
    if (o.value("product_id").toString() != good.value("id").toString()) continue;
    found = true;
    EXPECT_EQ(o.value("name").toString(), good.value("name").toString());
    EXPECT_GE(o.value("quantity").toInt(), 2);
    EXPECT_TRUE(o.value("current_stock").isDouble());
  }
  EXPECT_TRUE(found) << r.body.toStdString();
  const QJsonArray days = r.json.value("daily_sales_trend").toArray();
  ASSERT_EQ(days.size(), 1);
  EXPECT_EQ(days.at(0).toObject().value("date").toString(), today);
  // With a single day in the period, that day's sold quantity has to equal the total of the
  // summary.
  EXPECT_EQ(days.at(0).toObject().value("sold_qty").toDouble(), summary.value("total_sold_units").toDouble());
}

TEST_F(DashboardOnServer, IngredientReportFromBalancesAndMovements) {
  const QString brand = LocalServer::demoBrandId();
  const QDate today = QDate::currentDate();
  const auto r = inventoryReport(*server, token, "ingredients", today.addDays(-61).toString("yyyy-MM-dd"),
                                 today.toString("yyyy-MM-dd"));
  ASSERT_EQ(r.status, 200) << r.body.toStdString();
  const QJsonObject summary = r.json.value("summary").toObject();
  // Deleted ingredients keep their rows but are not counted, so the query leaves them out as the
  // report does.
  const auto ingredients = server->rows(
      "SELECT id, quantity_on_hand, minimum_stock FROM ingredients WHERE brand_id = ? AND deleted_at IS NULL", {brand});
  ASSERT_GE(ingredients.size(), 10);
  EXPECT_EQ(summary.value("total_ingredients_count").toInt(), ingredients.size());
  // An ingredient is low when it stands at or below its minimum. A minimum of 0 means that none
  // was set, so such an ingredient is not low even when it is used up.
  qint64 low = 0;
  for (const QVariantMap& i : ingredients)
    if (i.value("minimum_stock").toDouble() > 0 &&
        i.value("quantity_on_hand").toDouble() <= i.value("minimum_stock").toDouble())
      ++low;
  EXPECT_GT(low, 0);
  EXPECT_EQ(summary.value("low_stock_ingredients_count").toInt(), low);
  EXPECT_EQ(r.json.value("low_stock_alerts").toArray().size(), low);

  // This sum has no date limit, while the report covers 62 days, today included. The two agree
  // only as long as all movements of the store lie within those days.
  const auto sums = server->rows(
      "SELECT movement_type AS t, SUM(quantity_delta) AS d FROM ingredient_movements WHERE brand_id = ? GROUP BY 1",
      {brand});
  QHash<QString, double> byType;
  for (const QVariantMap& m : sums) byType.insert(m.value("t").toString(), m.value("d").toDouble());
  // Movements are stored as signed changes: consumption and waste are negative, receipts positive.
  // Two uses of -3 and -2 give -5, which the report shows as 5, hence the minus signs here.
  EXPECT_NEAR(summary.value("total_consumed_qty").toDouble(), -byType.value("SALE_CONSUMPTION"), 0.01);
  EXPECT_NEAR(summary.value("total_waste_qty").toDouble(), -byType.value("WASTE"), 0.01);
  EXPECT_NEAR(summary.value("total_received_qty").toDouble(), byType.value("RECEIVE"), 0.01);
  EXPECT_GT(summary.value("total_consumed_qty").toDouble(), 0);

  const QJsonArray waste = r.json.value("waste_breakdown").toArray();
  ASSERT_FALSE(waste.isEmpty());
  EXPECT_EQ(waste.at(0).toObject().value("reasons").toArray(), QJsonArray{"ของหมดอายุ"});
  const QJsonArray top = r.json.value("top_consumed_ingredients").toArray();
  ASSERT_FALSE(top.isEmpty());
  // The order is from the largest quantity down; equal neighbours are allowed.
  for (int i = 1; i < top.size(); ++i)
    EXPECT_GE(top.at(i - 1).toObject().value("quantity").toDouble(), top.at(i).toObject().value("quantity").toDouble());
  double daily = 0;
  for (const QJsonValue& v : r.json.value("daily_consumption_trend").toArray())
    daily += v.toObject().value("consumed_qty").toDouble();
  EXPECT_NEAR(daily, summary.value("total_consumed_qty").toDouble(), 0.05);

  // Every seeded consumption names its product: the two views split the same total.
  const QJsonObject usage = r.json.value("product_ingredient_usage").toObject();
  // The consumption is added up twice, once through the products that used it and once through the
  // ingredients. A movement lost or counted twice in one of the views would make its sum differ
  // from the total.
  double byProduct = 0, byIngredient = 0;
  for (const QJsonValue& v : usage.value("by_product").toArray()) {
    EXPECT_GT(v.toObject().value("sold_qty").toInt(), 0);
    for (const QJsonValue& line : v.toObject().value("ingredients").toArray())
      byProduct += line.toObject().value("total_used").toDouble();
  }
  for (const QJsonValue& v : usage.value("by_ingredient").toArray())
    byIngredient += v.toObject().value("total_used").toDouble();
  EXPECT_FALSE(usage.value("by_product").toArray().isEmpty());
  EXPECT_NEAR(byProduct, summary.value("total_consumed_qty").toDouble(), 0.05);
  EXPECT_NEAR(byIngredient, summary.value("total_consumed_qty").toDouble(), 0.05);
}

TEST_F(DashboardScreens, TodaysDialogFromTheBillTitleWithTheLivePendingNote) {
  // Without the dashboard's hook the title is plain.
  qv::PosScreenState::hooks().billTitleTapped = {};
  // The panel belongs to the navigator but is deleted at the end of the test, before the navigator
  // goes.
  auto* panel = new qv::ui::CartPanel(nav);
  // This wires the panel as its owner would: the tap handler is set only if the hook exists at
  // this moment. The panel does not notice a later hook, so the wiring is run again after the
  // installation.
  const auto wire = [&] {
    qv::ui::CartPanel::Params cp;
    cp.formatCurrency = [](double v) { return CurrencyHelper::format(v); };
    if (qv::PosScreenState::hooks().billTitleTapped)
      cp.onTitleTap = [panel, money = cp.formatCurrency] { qv::PosScreenState::hooks().billTitleTapped(panel, money); };
    panel->setParams(cp);
  };
  wire();
  panel->resize(380, 600);
  panel->show();
  auto* title = panel->findChild<QLabel*>("cart_title");
  ASSERT_NE(title, nullptr);
  EXPECT_TRUE(title->toolTip().isEmpty());
  // A click on the plain title must do nothing, which is checked by the absence of the dialog once
  // the events have run.
  QTest::mouseClick(title, Qt::LeftButton);
  qvtest::processEvents(4);
  EXPECT_EQ(nav->findChild<TodaySalesSummaryModal*>(), nullptr);

  installDashboard();
  wire();
  // The tip appears only with a tap handler, so it shows that the installation has set the hook.
  EXPECT_EQ(title->toolTip(), qv::ui::CartPanel::kTitleTapTip);
  // The demo history has no bills today before opening time, so one sale of
  // today is on the server first; a second waits in the queue.
  qv::PaymentRepository::setSyncHandOff([] {});
  storeCashSale(uuid(), 55);
  {
    // The worker runs while the queue holds the first sale alone; the second is stored afterwards
    // and so stays pending.
    qv::SyncManager first(qv::DatabaseHelper::instance());
    qvtest::await(first.runSyncWorker());
  }
  storeCashSale(uuid(), 77);
  qvtest::await(qv::SyncManager::updatePendingCount());
  // Exactly one payment must be waiting before the dialog opens, because the note below states
  // this number.
  ASSERT_EQ(qv::SyncManager::pendingCountNotifier().value(), 1);
  QTest::mouseClick(title, Qt::LeftButton);
  ASSERT_TRUE(qvtest::waitUntil([&] { return nav->findChild<TodaySalesSummaryModal*>() != nullptr; }));
  auto* dialog = nav->findChild<TodaySalesSummaryModal*>();
  ASSERT_TRUE(qvtest::waitUntil([&] { return !dialog->state()->isLoading; }, 30000));
  qvtest::processEvents(4);
  EXPECT_EQ(dialog->width(), 440);
  auto* note = dialog->findChild<QLabel*>("today-pending");
  ASSERT_NE(note, nullptr);
  EXPECT_TRUE(note->text().endsWith(TodaySalesSummaryModal::pendingNote(1)));
  const qint64 billsBefore = dialog->state()->summary->totalOrders;
  const QString today = QDate::currentDate().toString("yyyy-MM-dd");
  // The dialog counts what the server has, without the sale still in the queue. Its number
  // therefore equals that of a direct report.
  EXPECT_EQ(
      billsBefore,
      report(today, today).json.value("data").toObject().value("summary").toObject().value("totalOrders").toInt());
  EXPECT_GT(billsBefore, 0) << "the sale synced first is counted";
  grab("today-summary.png");

  // The sync sends it: the note goes at once, the refresh counts the bill.
  qv::SyncManager manager(qv::DatabaseHelper::instance());
  qvtest::await(manager.runSyncWorker());
  // Publishing the new count is enough to remove the note; the dialog has not asked for the report
  // again at this point.
  qvtest::await(qv::SyncManager::updatePendingCount());
  qvtest::processEvents(4);
  EXPECT_EQ(dialog->findChild<QLabel*>("today-pending"), nullptr);
  dialog->findChild<QPushButton*>("today-refresh")->click();
  ASSERT_TRUE(qvtest::waitUntil([&] { return !dialog->state()->isLoading; }, 30000));
  // The second sale is now on the server, so the refreshed report has exactly one bill more.
  EXPECT_EQ(dialog->state()->summary->totalOrders, billsBefore + 1);
  EXPECT_NE(dialog->findChild<QLabel*>("today-updated"), nullptr);

  // "เปิดแดชบอร์ดเต็ม" closes it and opens the dashboard.
  dialog->findChild<QPushButton*>("today-open-dashboard")->click();
  ASSERT_TRUE(qvtest::waitUntil([&] { return nav->currentName() == "/dashboard"; }));
  // The hook is static and would otherwise stay set for later tests. The panel, whose handler
  // calls the hook, is deleted right after.
  qv::PosScreenState::hooks().billTitleTapped = {};
  delete panel;
}

TEST_F(DashboardScreens, ThePeriodChosenInTheProductListMovesTheDashboard) {
  DashboardScreen* screen = open(1280);
  DashboardScreenState& st = *screen->state();
  // Kept to show later that the choice in the list made the dashboard fetch once and not twice.
  const quint64 generation = st.requestGeneration;
  auto* link = screen->findChild<QPushButton*>("products-view-all");
  ASSERT_NE(link, nullptr);
  link->click();
  ASSERT_TRUE(qvtest::waitUntil([&] { return nav->findChild<TopProductsListScreen*>() != nullptr; }));
  auto* list = nav->findChild<TopProductsListScreen*>();
  // Every item sold, not only the best sellers.
  EXPECT_EQ(list->state()->rows.size(), st.allProducts.size());
  // The rows come from the complete list. This check makes sure that the complete list and the
  // best sellers really differ in size here, so that the comparison above can tell them apart.
  EXPECT_GT(st.allProducts.size(), st.topProducts.size());
  EXPECT_EQ(list->state()->dateRangeText, "7 วันล่าสุด");
  grab("top-products-list.png");

  // "เมื่อวาน" from the sheet: the list loads it and the dashboard reloads once.
  qv::startDetached(list->showDateSelectionSheet());
  // The sheet was started detached because its task waits for a choice; awaiting it here would
  // never let the test reach the click that makes the choice.
  ASSERT_TRUE(qvtest::waitUntil([&] { return nav->findChild<QPushButton*>("top-list-preset-yesterday") != nullptr; }));
  nav->findChild<QPushButton*>("top-list-preset-yesterday")->click();
  ASSERT_TRUE(qvtest::waitUntil([&] { return list->state()->viewMode == "yesterday"; }));
  // Both sides load the new period separately, so both have to be finished before their figures
  // are compared.
  ASSERT_TRUE(qvtest::waitUntil([&] { return !list->state()->isLoading && !st.isLoading; }, 30000));
  EXPECT_EQ(st.dateMode, "yesterday");
  EXPECT_EQ(st.requestGeneration, generation + 1);
  const QString yesterday = QDate::currentDate().addDays(-1).toString("yyyy-MM-dd");
  const auto direct = report(yesterday, yesterday);
  EXPECT_EQ(list->state()->rows.size(), direct.json.value("data").toObject().value("allProducts").toArray().size());
  EXPECT_NEAR(list->state()->totalRevenue,
              direct.json.value("data").toObject().value("summary").toObject().value("totalRevenue").toDouble(), 0.01);
  nav->pop();
  // Going back must show the same dashboard object, already titled with the period chosen in the
  // list.
  ASSERT_TRUE(qvtest::waitUntil([&] { return nav->currentScreen() == screen; }));
  EXPECT_EQ(screen->findChild<QLabel*>("dashboard-period-label")->text(), "เมื่อวาน");

  // The toppings' list with its own label rule.
  screen->findChild<QPushButton*>("toppings-view-all")->click();
  ASSERT_TRUE(qvtest::waitUntil([&] { return nav->findChild<TopToppingsListScreen*>() != nullptr; }));
  auto* toppings = nav->findChild<TopToppingsListScreen*>();
  EXPECT_EQ(toppings->state()->rows.size(), st.topToppings.size());
  qvtest::processEvents(8);
  grab("top-toppings-list.png");
}

TEST_F(DashboardOnServer, AnOvertakenListLoadIsDroppedAndAFailedOneSaysSo) {
  // Counts how often the list reports a chosen period to its opener.
  int told = 0;
  // The list starts without rows and with a total of 0, so any rows found later come from its own
  // loads.
  TopItemsListState list(TopItemsListState::Kind::Toppings,
                         {{}, 0, "7 วันล่าสุด", "last7days", std::nullopt, [&](const QString&, const auto&) { ++told; }});
  // As with the dashboard, one answer is held back so that the earlier request ends after the
  // later one.
  ASSERT_TRUE(server->setDashboardHold(1, 2000));
  auto older = list.fetchDataForDateRange("last30days", std::nullopt);
  ASSERT_TRUE(qvtest::waitUntil(
      [&] {
        return server->scalar("SELECT value FROM settings WHERE key = 'dashboard_hold_answers'").toString() == "0";
      },
      10000));
  // Started only after the hold is used up, so it is certainly the month's answer that is late.
  auto newer = list.fetchDataForDateRange("today", std::nullopt);
  qvtest::await(std::move(newer));
  const int todayRows = int(list.rows.size());
  qvtest::await(std::move(older));
  EXPECT_EQ(list.viewMode, "today");
  EXPECT_EQ(list.rows.size(), todayRows) << "the month's answer came last and was dropped";
  // Both choices were told, the overtaken one as well: the opener hears of the choice itself,
  // while only the rows of the last one are kept.
  EXPECT_EQ(told, 2);
  const QString today = QDate::currentDate().toString("yyyy-MM-dd");
  EXPECT_EQ(todayRows, report(today, today).json.value("data").toObject().value("allToppings").toArray().size());

  // Another store's period is refused: the rows stay, the failure is told.
  QString failed;
  QObject::connect(&list, &TopItemsListState::loadFailed, [&](const QString& m) { failed = m; });
  // The next request goes out for a store the user has no access to, so the server refuses it.
  qvtest::await(qv::StorageService::saveBrandId(LocalServer::otherBrandId()));
  qvtest::await(list.fetchDataForDateRange("yesterday", std::nullopt));
  EXPECT_EQ(failed, TopItemsListState::kLoadFailed);
  // The rows of today stay after the refusal, while the label below already names the period that
  // was chosen.
  EXPECT_EQ(list.rows.size(), todayRows);
  EXPECT_EQ(list.dateRangeText, "เมื่อวาน");
  EXPECT_FALSE(list.isLoading);
}

TEST_F(DashboardOnServer, AClosedDashboardReloadsNothingAndAVisitStartsAfresh) {
  qvtest::FakeTimeSource clock(qv::nowUtc().toMSecsSinceEpoch());
  qvtest::FakeTimeScope scope(clock);
  qvtest::ClockPump pump{clock, {.ioSliceMs = 5}};
  // The hold counter serves as a detector: a report request would use up the one hold and bring
  // the counter to 0. As long as it reads 1, no request has reached the server.
  const auto untouched = [&] {
    return server->scalar("SELECT value FROM settings WHERE key = 'dashboard_hold_answers'").toString() == "1";
  };
  {
    // The state is held by a pointer so that the test can close the dashboard in the middle of the
    // wait.
    auto s = std::make_unique<DashboardScreenState>();
    s->initState();
    ASSERT_TRUE(waitFetch(*s));
    EXPECT_EQ(s->dateMode, "last7days");
    s->selectPeriod("today");
    // The page and the period are moved away from their defaults, so the fresh state at the end
    // can be told from one that remembered them.
    s->setCurrentMetricPage(3);
    ASSERT_TRUE(waitFetch(*s));
    // Any report request from here on would use up the hold.
    ASSERT_TRUE(server->setDashboardHold(1, 1));
    qv::SyncManager::notifySyncSuccess();
    // At 100 ms the reload is still waiting. After the state is gone another 400 ms pass, well
    // beyond the 250 ms at which it would have fetched.
    pump.advance(100);
    s.reset();  // closed within 250 ms of the signal
    pump.advance(400);
    EXPECT_TRUE(untouched()) << "the pending reload went with the dashboard";
    qv::SyncManager::notifySyncSuccess();
    pump.advance(400);
    EXPECT_TRUE(untouched()) << "a signal after closing reaches no dashboard";
  }
  // The unused hold is taken back, otherwise it would delay a report of a later test.
  ASSERT_TRUE(server->setDashboardHold(0, 0));
  DashboardScreenState again;
  EXPECT_EQ(again.dateMode, "last7days");
  EXPECT_EQ(again.currentMetricPage, 0);
  EXPECT_FALSE(again.customRange.has_value());
}

// ---- the cards against sums over bills made here

// One bill as the POS sends it: its channel, when it was paid (local time
// on the case's day), how, whether it carries VAT (7 %, included) and its
// lines (dish number, quantity).
struct TestBill {
  QTime at;
  const char* channel;  // "walkin", "takeaway" or a table label
  bool vat;
  QList<std::pair<int, int>> lines;
};
// Dish n's price: with these the bills' VAT, rounded bill by bill, falls
// short of 7/107 of their sales (the case checks that it does).
double dishPrice(int n) { return 47.0 + 9.0 * n; }
double vatOf(double total) { return std::round(total * 7.0 / 107.0 * 100.0) / 100.0; }

struct ReportShape {
  const char* name;
  QList<TestBill> bills;
};

// The figures of a shape summed straight from its bills.
struct ShapeSums {
  // The sales are split in two independent ways: counter plus tables gives the total, and so does
  // the part with VAT plus nonVatSales. The part with VAT is not stored, as it is the difference
  // of the two.
  double sales = 0, vat = 0, nonVatSales = 0, counterSales = 0, tableSales = 0;
  qint64 bills = 0, dishes = 0, counterBills = 0, tableBills = 0;
  // Distinct dish numbers, for the number of products in the list; dishes above counts portions
  // instead.
  QSet<int> kinds;
  QList<int> hours;  // sorted, distinct
};

// Goes through the bills once and adds each to its groups. The A1 bill with dish 3 once and dish 4
// twice is 74 + 2 × 83 = 240: three dishes, two kinds, one table bill, and a VAT of 15.70.
ShapeSums sumsOf(const ReportShape& shape) {
  ShapeSums s;
  QSet<int> hours;
  for (const TestBill& b : shape.bills) {
    double total = 0;
    for (const auto& [dish, qty] : b.lines) {
      total += dishPrice(dish) * qty;
      s.dishes += qty;
      s.kinds.insert(dish);
    }
    ++s.bills;
    s.sales += total;
    // The VAT is rounded for each bill and then added, as each bill stores its own rounded amount.
    // Rounding the sum instead would give another figure.
    if (b.vat)
      s.vat += vatOf(total);
    else
      s.nonVatSales += total;
    // Only these two names are the counter's; any other text is taken as a table label.
    // QLatin1String compares the characters, where == on the bare pointers would compare
    // addresses.
    const bool counter =
        QLatin1String(b.channel) == QLatin1String("walkin") || QLatin1String(b.channel) == QLatin1String("takeaway");
    (counter ? s.counterSales : s.tableSales) += total;
    ++(counter ? s.counterBills : s.tableBills);
    hours.insert(b.at.hour());
  }
  // The values of a set come in no fixed order, so they are sorted before the comparison with the
  // card.
  s.hours = hours.values();
  std::sort(s.hours.begin(), s.hours.end());
  return s;
}

QString baht(double v) { return CurrencyHelper::format(QVariant(v)); }

// Takes the labels at any depth below the widget, hidden ones included. The checks ask whether a
// text is present, not where it stands.
QStringList labelTexts(QWidget* root) {
  QStringList out;
  for (QLabel* l : root->findChildren<QLabel*>()) out << l->text();
  return out;
}

TEST_F(DashboardScreens, EveryCardFigureIsTheSumOverItsOwnBills) {
  QList<TestBill> dozen;  // 12 dishes over 30 bills, all with VAT, at the counter
  // The first line's quantity goes 1, 2, 3 in turn, 60 portions in all, and the second line adds
  // 30 more. That makes 90 dishes over 30 bills, an average of 3.0, and all twelve kinds occur,
  // two more than the best-seller list can hold.
  for (int i = 0; i < 30; ++i)
    dozen.append({QTime(9 + i % 10, 5 + i), "walkin", true, {{i % 12, 1 + i % 3}, {(i + 5) % 10, 1}}});
  // The second shape sells 1,191 in all: 455 at the counter and 736 at tables, or 482 with VAT and
  // 709 without. Its 15 dishes on 6 bills average 2.5. The third lists its hours out of order and
  // mixes 7 and 8 with 10, so sorting them as text would show.
  const ReportShape shapes[] = {
      {"twelve dishes, every bill with VAT", dozen},
      {"counter, take-away and tables, part without VAT",
       {{QTime(11, 0), "walkin", true, {{0, 2}, {1, 1}}},
        {QTime(11, 30), "takeaway", false, {{2, 3}}},
        {QTime(12, 10), "A1", true, {{3, 1}, {4, 2}}},
        {QTime(12, 40), "A1", true, {{5, 1}}},
        {QTime(13, 15), "B2", false, {{6, 4}}},
        {QTime(18, 0), "walkin", false, {{7, 1}}}}},
      {"hours through the day",
       {{QTime(21, 10), "walkin", true, {{0, 1}}},
        {QTime(7, 30), "A1", true, {{1, 1}}},
        {QTime(8, 15), "walkin", true, {{2, 2}}},
        {QTime(10, 5), "takeaway", true, {{3, 1}}},
        {QTime(12, 0), "walkin", true, {{4, 1}}}}},
  };
  const QString brand = LocalServer::demoBrandId();
  // A day of its own per shape: one no bill of the store falls on (so the
  // case also holds when repeated).
  QDate day(2001, 1, 3);
  // The window is wider than the day itself, from the day before to the end of the day after, so
  // the choice does not hinge on the zone. The stamps share one fixed-width UTC format, in which
  // order as text is order in time.
  const auto isFree = [&](const QDate& d) {
    const QString from = QDateTime(d.addDays(-1), QTime(0, 0)).toUTC().toString(Qt::ISODateWithMs);
    const QString to = QDateTime(d.addDays(2), QTime(0, 0)).toUTC().toString(Qt::ISODateWithMs);
    return server
               ->scalar("SELECT COUNT(*) FROM pai_orders WHERE brand_id = ? AND created_at >= ? AND created_at < ?",
                        {brand, from, to})
               .toInt() == 0;
  };
  // One screen serves all shapes, so each new period also has to replace the cards of the shape
  // before.
  DashboardScreen* screen = open(1280);
  for (const ReportShape& shape : shapes) {
    SCOPED_TRACE(shape.name);
    while (!isFree(day)) day = day.addDays(7);
    for (const TestBill& b : shape.bills) {
      const QString orderId = uuid(), payId = uuid();
      // The times of a shape are local, and the server is given UTC. The hour card must come back
      // to the local hour.
      const QString at = QDateTime(day, b.at).toUTC().toString(Qt::ISODateWithMs);
      QJsonArray items;
      double total = 0;
      for (const auto& [dish, qty] : b.lines) {
        // The ids and names of the dishes depend on their number alone, so the same dish on
        // several bills adds up to one product.
        items.append(QJsonObject{{"id", uuid()},
                                 {"order_id", orderId},
                                 {"product_id", QStringLiteral("dish-%1").arg(dish)},
                                 {"product_name", QStringLiteral("จานทดสอบ %1").arg(dish)},
                                 {"quantity", qty},
                                 {"price", dishPrice(dish)},
                                 {"status", "served"}});
        total += dishPrice(dish) * qty;
      }
      const QString channel = QString::fromLatin1(b.channel);
      const bool table = channel != "walkin" && channel != "takeaway";
      const double vat = b.vat ? vatOf(total) : 0;
      // A bill without VAT has mode "none", rate 0 and amount 0, so its subtotal equals its total.
      const QJsonObject snapshot{{"vat_mode", b.vat ? "included" : "none"},
                                 {"vat_rate", b.vat ? 7 : 0},
                                 {"vat_amount", vat},
                                 {"subtotal_before_vat", total - vat},
                                 {"total_with_vat", total}};
      // The bill goes straight to the sync address and not through storeCashSale(), which stamps a
      // sale with the present time and could not put it on the chosen day.
      const QJsonObject body{
          {"brandId", brand},
          {"newOrderData", QJsonObject{{"id", orderId},
                                       {"brand_id", brand},
                                       {"table_label", table                   ? channel
                                                       : channel == "takeaway" ? "กลับบ้าน"
                                                                               : "Walk-in"},
                                       {"status", "paid"},
                                       {"total_price", total},
                                       {"type", table                   ? "table"
                                                : channel == "takeaway" ? "takeaway"
                                                                        : "walk_in"},
                                       {"channel", "pos"},
                                       {"created_at", at}}},
          {"itemsToSave", items},
          {"paiOrderData",
           QJsonObject{{"id", payId},
                       {"order_id", orderId},
                       {"brand_id", brand},
                       {"total_amount", total},
                       {"payment_method", "CASH"},
                       {"vat_snapshot", QString::fromUtf8(QJsonDocument(snapshot).toJson(QJsonDocument::Compact))},
                       {"created_at", at}}},
          {"syncPayload", QJsonObject{{"brandId", brand}, {"source_order_ids", QJsonArray{}}}}};
      const auto r = server->post("/api/pos/sync", body, token, brand);
      ASSERT_EQ(r.status, 200) << r.body.toStdString();
    }
    const ShapeSums e = sumsOf(shape);

    // The period is set the way a list sets it, as a custom range of one day, so the cards cover
    // the bills of this shape alone.
    screen->state()->applyListPeriod("custom", daysRange(day, day));
    ASSERT_TRUE(waitFetch(*screen->state()));
    // After a failed load the figures of the previous shape would still be on screen, so the error
    // is ruled out before any text is compared.
    ASSERT_TRUE(screen->state()->errorMessage.isEmpty()) << screen->state()->errorMessage.toStdString();
    qvtest::processEvents(8);
    const QStringList texts = labelTexts(screen);

    // The average-bill card: every dish sold, not the best ten.
    EXPECT_TRUE(texts.contains(QString::number(e.dishes) + " จาน")) << e.dishes;
    EXPECT_TRUE(texts.contains(QString::number(double(e.dishes) / double(e.bills), 'f', 1) + " จาน"));
    // The price per dish divides by the portions and not by the bills: 1,191 over 15 dishes in the
    // second shape is 79.40.
    EXPECT_TRUE(texts.contains("📊 เฉลี่ยราคาต่อจาน: " + baht(e.sales / double(e.dishes)) + " / จาน"));
    auto* viewAll = screen->findChild<QPushButton*>("products-view-all");
    ASSERT_NE(viewAll, nullptr);
    // The closing bracket belongs to the check: without it an expected "1" would also match a
    // "12".
    EXPECT_TRUE(viewAll->text().startsWith(DashboardScreen::kViewAllPrefix + QString::number(e.kinds.size()) + ")"))
        << viewAll->text().toStdString();

    // The VAT card: a period whose every bill carries VAT has no non-VAT part,
    // however the per-bill rounding falls (here it leaves the VAT grossed up
    // short of the sales).
    if (e.nonVatSales == 0) {
      // First the precondition: the rounding must really leave a gap of more than a satang.
      // Without it, a card that derives the non-VAT part by grossing up the tax would pass
      // unnoticed.
      EXPECT_GT(e.sales - e.vat * 107.0 / 7.0, 0.01);
      EXPECT_TRUE(texts.contains(QStringLiteral("ทุกบิลคิดภาษี 7% รวมใน (%1 บิล)").arg(e.bills)));
    } else {
      // The part with VAT is the sales less the non-VAT bills, 1,191 - 709 = 482 in the second
      // shape.
      EXPECT_TRUE(texts.contains("คิด VAT " + baht(e.sales - e.nonVatSales) + " • ไม่คิด VAT " + baht(e.nonVatSales)));
    }

    // The dining card: walk-in and take-away are the counter's.
    auto* walkIn = screen->findChild<QWidget*>("walkin-tile");
    auto* dineIn = screen->findChild<QWidget*>("dinein-tile");
    ASSERT_TRUE(walkIn && dineIn);
    // Each tile is searched by itself, so an amount standing on the wrong tile does not satisfy
    // the check.
    EXPECT_TRUE(labelTexts(walkIn).contains(baht(e.counterSales))) << labelTexts(walkIn).join('|').toStdString();
    EXPECT_TRUE(labelTexts(dineIn).contains(baht(e.tableSales))) << labelTexts(dineIn).join('|').toStdString();
    // The tables card names each row by the same rule.
    for (QWidget* row : screen->findChildren<QWidget*>("table-row")) {
      const QStringList rowTexts = labelTexts(row);
      // A row is the counter's when it bears one of these two labels. The dine-in text must be
      // there in exactly the other case, so a row with both or with neither fails.
      const bool counterRow = rowTexts.contains("walk-in") || rowTexts.contains("กลับบ้าน");
      EXPECT_EQ(rowTexts.contains("ทานที่ร้าน (Dine-in)"), !counterRow) << rowTexts.join('|').toStdString();
    }

    // The table list too: a tag per row, the counter's by the same rule.
    screen->findChild<QPushButton*>("tables-view-all")->click();
    ASSERT_TRUE(
        qvtest::waitUntil([&] { return qobject_cast<TableStatsListScreen*>(nav->currentScreen()) != nullptr; }));
    QWidget* tableList = nav->currentScreen();
    qvtest::processEvents(8);
    QStringList tags;
    for (QLabel* tag : tableList->findChildren<QLabel*>("table-row-tag")) tags << tag->text();
    tags.sort();
    QStringList wanted;
    // Rows are made per channel and not per bill: table A1 has two bills in the second shape and
    // still gives one tag. That shape expects four tags, for the counter, take-away, A1 and B2.
    QSet<QString> channels;
    for (const TestBill& b : shape.bills) channels.insert(QString::fromLatin1(b.channel));
    for (const QString& c : channels) wanted << (c == "walkin" ? "Walk-in" : c == "takeaway" ? "Takeaway" : "ทานที่ร้าน");
    // Both lists are sorted because the check is about which tags occur and how often, not about
    // the order of the rows.
    wanted.sort();
    EXPECT_EQ(tags, wanted);
    // The list is left again, as the hour card and the product list below are reached from the
    // dashboard.
    nav->pop();
    ASSERT_TRUE(qvtest::waitUntil([&] { return nav->currentScreen() == screen; }));

    // "⏰ ตามเวลา": the hours of the day in their order.
    QList<int> hours;
    for (const QVariantMap& h : sortedHours(screen->state()->hourlySales, "time")) hours << h.value("hour").toInt();
    // The third shape has to give 7, 8, 10, 12, 21, although its bills were sent with 21 first.
    EXPECT_EQ(hours, e.hours);

    // The full list holds every dish.
    viewAll->click();
    ASSERT_TRUE(
        qvtest::waitUntil([&] { return qobject_cast<TopProductsListScreen*>(nav->currentScreen()) != nullptr; }));
    auto* list = qobject_cast<TopProductsListScreen*>(nav->currentScreen());
    // The quantities are added up as well, since a list with the right number of rows could still
    // have lost portions.
    qint64 listed = 0;
    for (const QVariantMap& r : list->state()->rows) listed += countOf(r.value("qty"));
    EXPECT_EQ(list->state()->rows.size(), e.kinds.size());
    EXPECT_EQ(listed, e.dishes);
    nav->pop();
    ASSERT_TRUE(qvtest::waitUntil([&] { return nav->currentScreen() == screen; }));
    // The next shape starts a week further on, so its day lies clear of the bills just sent.
    day = day.addDays(7);
  }
}

}  // namespace
