// The report requests against a scripted HTTPS server: the dates every
// screen of the dashboard asks for are the store's days on a device that
// keeps another zone, and today's summary keeps the words of a failure.
#include <gtest/gtest.h>

#include <QJsonObject>
#include <QTimeZone>
#include <QUrlQuery>
#include <ctime>

#include "dashboard/dashboard_screen_state.h"
#include "dashboard/table_stats_list_state.h"
#include "dashboard/today_sales_summary.h"
#include "dashboard/top_items_list_state.h"
#include "dashboard/widgets/today_sales_summary_modal.h"
#include "account/permission_route_helper.h"
#include <QPushButton>
#include "session_fixture.h"
#include "settings/brand_settings_store.h"

using namespace qv::dashboard;
using qvtest::ScriptedReply;

namespace {

// The process's zone for one test, given back afterwards.
class ProcessZone {
 public:
  // The old value is read in the initialiser list, before the body overwrites it. had_ is kept
  // apart from old_ because qgetenv() gives an empty array both for an unset variable and for one
  // set to nothing.
  explicit ProcessZone(const char* zone) : had_(qEnvironmentVariableIsSet("TZ")), old_(qgetenv("TZ")) {
    qputenv("TZ", zone);
    // The C library keeps the zone it last read, so a changed TZ counts for local time only after
    // tzset(). The destructor repeats the call for the same reason.
    tzset();
  }
  ~ProcessZone() {
    // A variable that was unset before is removed again; writing back the empty old_ would leave
    // TZ set.
    had_ ? qputenv("TZ", old_) : qunsetenv("TZ");
    tzset();
  }

 private:
  bool had_;
  QByteArray old_;
};

// A successful report without figures: the fetch ends well, and the date test needs nothing more,
// since it looks at the query and not at the answer.
const QJsonObject kEmptyReport{{"success", true}, {"data", QJsonObject{}}};

class DashboardRequests : public qvtest::SessionTest {
 protected:
  // The base comes first, as it provides the server and the sign-in used here. Both stock reports
  // are refused on purpose; the date test still expects an empty errorMessage, so a refused stock
  // report must not fail the sales report.
  void SetUp() override {
    SessionTest::SetUp();
    signIn(tokenExpiringIn(3600), "b1");
    server.reply("/api/dashboard", ScriptedReply::json(200, kEmptyReport));
    server.reply("/api/inventory/dashboard", ScriptedReply::json(200, {{"success", false}}));
    server.reply("/api/stock/overview", ScriptedReply::json(200, {{"success", false}}));
  }
  // The dates of the last "/dashboard" request.
  std::pair<QString, QString> askedDates() const {
    // The last request is the one that counts, so a fetch has to be awaited before its dates are
    // read. With no request yet the result is two null strings, which equal no expected date.
    const QList<qvtest::SeenRequest> seen = server.requests("/api/dashboard");
    if (seen.isEmpty()) return {};
    const QUrlQuery q(seen.last().query);
    return {q.queryItemValue("start_date"), q.queryItemValue("end_date")};
  }
};

TEST_F(DashboardRequests, EveryScreenAsksForTheStoresDaysOnADeviceInAnotherZone) {
  // 02:30 on 15 June 2025 in Bangkok is still the 14th, 09:30, in Honolulu.
  const QTimeZone bangkok("Asia/Bangkok");
  ASSERT_TRUE(bangkok.isValid());
  // The instant is 19:30 UTC on 14 June: seven hours on in Bangkok, ten hours back in Honolulu.
  clock.setNow(QDateTime(QDate(2025, 6, 15), QTime(2, 30), bangkok).toMSecsSinceEpoch());
  ProcessZone device("Pacific/Honolulu");
  // If both calendars gave the same date, the cases below would pass whichever zone the requests
  // used.
  ASSERT_EQ(qv::localNow().date(), QDate(2025, 6, 14)) << "the device's own date differs";

  using Ask = std::function<void()>;
  struct Case {
    const char* name;
    Ask ask;
    const char* start;
    const char* end;
  };
  // The states are made once, before the store's zone is saved, and asked again afterwards. The
  // zone must therefore be looked up for each request and not kept from construction.
  DashboardScreenState dashboard;
  TodaySalesSummaryModalState today;
  TopItemsListState products(TopItemsListState::Kind::Products, TopItemsListState::Params{});
  TableStatsListScreenState tables(TableStatsListScreenState::Params{});
  // Setting dateMode sends nothing by itself; the awaited fetch does. The mode is captured as a
  // pointer, which holds because the callers pass string literals.
  const auto period = [&](const char* mode) {
    return [&dashboard, mode] {
      dashboard.dateMode = QString::fromLatin1(mode);
      qvtest::await(dashboard.fetchDashboardData());
    };
  };
  // Both ends are inclusive: the last 7 days are 15 - 6 = 9 June up to the 15th. "This month" runs
  // to the 30th, past today. "Yesterday" is the 14th, which is the device's own today.
  const Case cases[] = {
      {"dashboard, today", period("today"), "2025-06-15", "2025-06-15"},
      {"dashboard, yesterday", period("yesterday"), "2025-06-14", "2025-06-14"},
      {"dashboard, last 7 days", period("last7days"), "2025-06-09", "2025-06-15"},
      {"dashboard, this month", period("thisMonth"), "2025-06-01", "2025-06-30"},
      {"today's summary", [&] { qvtest::await(today.fetchTodaySummary()); }, "2025-06-15", "2025-06-15"},
      {"best sellers' list, today", [&] { qvtest::await(products.fetchDataForDateRange("today", std::nullopt)); },
       "2025-06-15", "2025-06-15"},
      {"tables' list, today", [&] { qvtest::await(tables.fetchDataForDateRange("today", std::nullopt)); }, "2025-06-15",
       "2025-06-15"},
  };
  // Without the store's zone on this device: the device's calendar.
  period("today")();
  EXPECT_EQ(askedDates(), std::make_pair(QString("2025-06-14"), QString("2025-06-14")));

  // Saved only after the check above, which needs the store's zone still unknown.
  ASSERT_TRUE(qv::BrandSettingsStore::replaceRecord(
      "b1", QJsonObject{{"id", "b1"}, {"config", QJsonObject{{"timezone", "Asia/Bangkok"}}}}));
  for (const Case& c : cases) {
    c.ask();
    EXPECT_EQ(askedDates(), std::make_pair(QString::fromLatin1(c.start), QString::fromLatin1(c.end))) << c.name;
  }
  EXPECT_TRUE(dashboard.errorMessage.isEmpty()) << dashboard.errorMessage.toStdString();
}

TEST_F(DashboardRequests, TodaysSummaryKeepsTheWordsOfAFailure) {
  struct Case {
    const char* name;
    ScriptedReply reply;
    QString message;
  };
  // An "Exception: " at the very front is cut off once, so a later one stays in the text. A reason
  // that merely contains "FormatException: " is left whole, and a null reason counts as none.
  const Case cases[] = {
      {"a 200 that is not JSON", ScriptedReply::text(200, "<html>maintenance</html>", "text/html"),
       TodaySalesSummaryModalState::kLoadFailed},
      {"a refusal naming an exception further on",
       ScriptedReply::json(200, {{"success", false}, {"error", "Report FormatException: bad date"}}),
       "Report FormatException: bad date"},
      {"a refusal with the platform's wrapping",
       ScriptedReply::json(200, {{"success", false}, {"error", "Exception: Invalid token - Exception: x"}}),
       "Invalid token - Exception: x"},
      {"a refusal without a reason", ScriptedReply::json(200, {{"success", false}}),
       TodaySalesSummaryModalState::kLoadFailed},
      {"a refusal with a null reason", ScriptedReply::json(200, {{"success", false}, {"error", QJsonValue()}}),
       TodaySalesSummaryModalState::kLoadFailed},
      {"a refusal in an error object",
       ScriptedReply::json(
           200, {{"success", false}, {"error", QJsonObject{{"code", "bad_date"}, {"message", "วันที่ไม่ถูกต้อง"}}}}),
       "วันที่ไม่ถูกต้อง"},
      {"a status other than 200", ScriptedReply::json(503, {}), TodaySalesSummaryModalState::connectFailed(503)},
  };
  for (const Case& c : cases) {
    server.reply("/api/dashboard", c.reply);
    TodaySalesSummaryModalState s;
    qvtest::await(s.fetchTodaySummary());
    // "(none)" matches no expected message, so a state without an error fails the comparison
    // readably instead of reading an empty optional.
    EXPECT_EQ(s.errorMessage.value_or("(none)"), c.message) << c.name;
    EXPECT_FALSE(s.isLoading) << c.name;
    EXPECT_FALSE(s.summary.has_value()) << c.name;
  }
}

// Unlike today's summary, the dashboard puts "Exception: " before the reason. An error object
// gives its message, or its code if it has no message; without a reason the bare word stays, with
// no colon.
TEST_F(DashboardRequests, ARefusedReportSaysTheServersReason) {
  struct Case {
    const char* name;
    QJsonObject answer;
    QString message;
  };
  const Case cases[] = {
      {"a reason as text", {{"success", false}, {"error", "bad date"}}, "Exception: bad date"},
      {"a reason in an error object",
       {{"success", false}, {"error", QJsonObject{{"code", "bad_date"}, {"message", "วันที่ไม่ถูกต้อง"}}}},
       "Exception: วันที่ไม่ถูกต้อง"},
      {"an error object with only its code",
       {{"success", false}, {"error", QJsonObject{{"code", "bad_date"}}}},
       "Exception: bad_date"},
      {"no reason", {{"success", false}}, "Exception"},
      {"a null reason", {{"success", false}, {"error", QJsonValue()}}, "Exception"},
  };
  for (const Case& c : cases) {
    server.reply("/api/dashboard", ScriptedReply::json(200, c.answer));
    DashboardScreenState s;
    qvtest::await(s.fetchDashboardData());
    EXPECT_EQ(s.errorMessage, DashboardScreenState::kLoadFailedPrefix + c.message) << c.name;
    EXPECT_FALSE(s.isLoading) << c.name;
  }
}

TEST_F(DashboardRequests, TheSummaryOpensTheDashboardOnlyForWhoMayOpenIt) {
  struct Case {
    const char* who;
    qv::AccessRule rule;
    bool button;
  };
  // The owner's permission list is empty and the button still shows, so the role alone is enough
  // there.
  const Case cases[] = {
      {"a cashier of the POS", {"mali@staff.zarvopos.app", "cashier", {"pos"}}, false},
      {"a cashier with the dashboard", {"mali@staff.zarvopos.app", "cashier", {"pos", "dashboard"}}, true},
      {"the owner", {"owner@zarvo.local", "owner", {}}, true},
  };
  for (const Case& c : cases) {
    // The access is set before the dialog is built, because the button is looked for straight
    // after construction.
    qv::CurrentAccess::set("b1", c.rule);
    TodaySalesSummaryModal dialog([](double v) { return QString::number(v); });
    EXPECT_EQ(dialog.findChild<QPushButton*>("today-open-dashboard") != nullptr, c.button) << c.who;
    EXPECT_NE(dialog.findChild<QPushButton*>("today-done"), nullptr) << c.who;
    qvtest::await(dialog.state()->fetchTodaySummary());
  }
  // The access is shared by the whole process and would otherwise reach the next test.
  qv::CurrentAccess::clear();
}

}  // namespace
