// The settings page against the local server: the backend's copy merged
// into the page without undoing what the user changed meanwhile, and both
// directions scoped to the page's store in "x-brand-id".
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include "data/database_helper.h"
#include "printing/receipt_settings_screen_state.h"
#include "system/app_presence_service.h"
#include "session/preference_store.h"
#include "session/storage_service.h"
#include "support/owner_on_server.h"

using State = qv::ReceiptSettingsScreenState;
using Role = State::Role;
using qvtest::LocalServer;

namespace {

class ReceiptSettingsOnServer : public qvtest::OwnerOnServerTest {
 protected:
  void SetUp() override {
    qv::AppLifecycle::instance().report(qv::AppLifecycleState::resumed);
    qputenv("CUPS_SERVER", "/nonexistent/qv-cups.sock");
    OwnerOnServerTest::SetUp();
  }
  // The demo store's printer configuration on the server.
  void remote(const QJsonObject& config) {
    const auto r = server->post("/api/settings", config, token, LocalServer::demoBrandId());
    ASSERT_EQ(r.status, 200) << r.body.toStdString();
  }
  QJsonObject remoteConfig() {
    const auto r = server->get("/api/settings", token, LocalServer::demoBrandId());
    return r.json.value("brand").toObject().value("config").toObject();
  }
};

}  // namespace

TEST_F(ReceiptSettingsOnServer, TheBackendsCopyIsMergedIn) {
  remote({{"printer_ip", "127.0.2.1"},
          {"kitchen_printer_ip", "127.0.2.2"},
          {"receipt_copies", 2},
          {"font_scale", 90},
          {"printer_feed_lines", 10},
          {"auto_print_new_order", true}});
  State s(LocalServer::demoBrandId());
  qvtest::await(s.loadSavedSettings());
  qvtest::await(s.waitForFetch());
  EXPECT_EQ(s.cashierIp, "127.0.2.1");
  EXPECT_EQ(s.savedKitchenIp, "127.0.2.2");
  EXPECT_EQ(s.receiptCopies, 2);
  EXPECT_EQ(s.fontScale, 90);
  EXPECT_EQ(s.feedLines, 10);
  EXPECT_TRUE(s.autoPrintNewOrder);
  EXPECT_FALSE(s.hasUnsavedChanges());
  // Written into the store's preferences and row as well.
  EXPECT_EQ(qv::PreferenceStore::instance().getString("printer_kitchen_ip_" + LocalServer::demoBrandId()), "127.0.2.2");
}

TEST_F(ReceiptSettingsOnServer, EditsMadeWhileTheFetchIsOnItsWaySurviveIt) {
  remote({{"printer_ip", "127.0.3.1"},
          {"kitchen_printer_ip", "127.0.3.2"},
          {"receipt_copies", 2},
          {"printer_paper_size", "80mm"},
          {"font_scale", 90},
          {"printer_feed_lines", 10},
          {"auto_print_on_checkout", true}});
  State s(LocalServer::demoBrandId());
  qvtest::await(s.loadSavedSettings());
  // The answer is on its way: the user types a kitchen address, chooses the
  // cashier paper, the font scale and the feed.
  s.setIpText(Role::kitchen, "127.9.9.9");
  auto paper = s.choosePaperSize(Role::cashier, "58mm");
  auto scale = s.chooseFontScale(120);
  auto feed = s.chooseFeedLines(3);
  qvtest::await(std::move(paper));
  qvtest::await(std::move(scale));
  qvtest::await(std::move(feed));
  qvtest::await(s.waitForFetch());

  EXPECT_EQ(s.kitchenIp, "127.9.9.9");
  EXPECT_EQ(s.paperSize, "58mm");
  EXPECT_EQ(s.fontScale, 120);
  EXPECT_EQ(s.feedLines, 3);
  // What the user did not touch comes from the backend.
  EXPECT_EQ(s.cashierIp, "127.0.3.1");
  EXPECT_EQ(s.receiptCopies, 2);
  EXPECT_TRUE(s.autoPrintOnCheckout);
  // The typed address is still an unsaved edit.
  EXPECT_TRUE(s.hasUnsavedChanges());
  // Storage keeps the user's choices, too.
  auto& prefs = qv::PreferenceStore::instance();
  const QString b = LocalServer::demoBrandId();
  EXPECT_EQ(prefs.getString("printer_paper_size_" + b), "58mm");
  EXPECT_EQ(prefs.value("printer_font_scale_" + b).toInt(), 120);
  EXPECT_EQ(prefs.value("printer_feed_lines_" + b).toInt(), 3);
}

TEST_F(ReceiptSettingsOnServer, BothDirectionsCarryThePagesStore) {
  remote({{"printer_ip", "127.0.4.1"}});
  // The session has moved to a store this owner does not belong to; the
  // page still reads and writes its own.
  qvtest::await(qv::StorageService::saveBrandId(LocalServer::otherBrandId()));
  State s(LocalServer::demoBrandId());
  qvtest::await(s.loadSavedSettings());
  qvtest::await(s.waitForFetch());
  EXPECT_EQ(s.cashierIp, "127.0.4.1");

  s.setIpText(Role::bar, "127.0.4.3");
  QStringList toasts;
  QObject::connect(&s, &State::toast, [&toasts](const QString& m, State::ToastKind) { toasts << m; });
  qvtest::await(s.saveWifiIpAndSync("บาร์น้ำ"));
  EXPECT_EQ(toasts.value(0), "บันทึก IP บาร์น้ำ และซิงค์ทุกเครื่องแล้ว");
  EXPECT_EQ(remoteConfig().value("bar_printer_ip").toString(), "127.0.4.3");
  EXPECT_TRUE(s.wifiIpsSavedOnScreen);
}

TEST_F(ReceiptSettingsOnServer, AfterARowSaveTheFetchLeavesTheAddressesAlone) {
  State s(LocalServer::demoBrandId());
  qvtest::await(s.loadSavedSettings());
  qvtest::await(s.waitForFetch());
  s.setIpText(Role::kitchen, "127.5.0.2");
  qvtest::await(s.saveWifiIpAndSync("ห้องครัว"));
  const QString cashier = s.cashierIp;
  remote({{"kitchen_printer_ip", "127.5.9.9"}, {"printer_ip", "127.5.9.1"}, {"order_copies", 2}});
  qvtest::await(s.fetchRemotePrintSettings());
  EXPECT_EQ(s.kitchenIp, "127.5.0.2");
  EXPECT_EQ(s.cashierIp, cashier);
  EXPECT_NE(s.cashierIp, "127.5.9.1");
  EXPECT_EQ(s.orderCopies, 2);
}

TEST_F(ReceiptSettingsOnServer, WithoutASessionTheFetchChangesNothing) {
  qvtest::await(qv::StorageService::clearAll());
  remote({{"printer_ip", "127.6.0.1"}});
  State s(LocalServer::demoBrandId());
  qvtest::await(s.loadSavedSettings());
  qvtest::await(s.waitForFetch());
  EXPECT_EQ(s.cashierIp, "");
  QStringList toasts;
  QObject::connect(&s, &State::toast, [&toasts](const QString& m, State::ToastKind) { toasts << m; });
  qvtest::await(s.saveWifiIpAndSync("หน้าร้าน"));
  EXPECT_EQ(toasts.value(0), "บันทึก IP หน้าร้าน ลงเครื่องแล้ว (ใช้งานแบบออฟไลน์ได้)");
}
