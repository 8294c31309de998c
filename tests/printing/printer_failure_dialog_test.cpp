// The print-failed dialog as a real widget (offscreen): one at a time, the
// background job followed, the chosen printer checked and saved to the
// preferences and the printer settings row, the retry, the settings link
// only for whoever may use it, and the address field's input rule.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QTest>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QUuid>
#include <QWidget>

#include "core/start_detached.h"
#include "data/database_helper.h"
#include "printing/ip_address_input_formatter.h"
#include "printing/print_loading_overlay.h"
#include "printing/widgets/printer_failure_dialog.h"
#include "session/preference_store.h"
#include "support/test_support.h"
#include "ui/overlay_card.h"
#include "ui/overlay_host.h"

using qv::PreferenceStore;
using qv::PrinterFailureDialog;

namespace {

// A toast card on the window's overlay with the text.
bool shownText(QWidget* root, const QString& text) {
  for (auto* card : root->findChildren<qv::ui::OverlayCard*>())
    if (card->text().contains(text)) return true;
  return false;
}

// Fixture of one window with its own overlay host and a brand of its own for each case. The
// dialog, its hooks, the global overlay host and the preference store are shared by the whole
// process, so whatever a case changes there has to be undone in TearDown.
class FailureDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    // A socket path that does not exist, so the queues of the machine running the tests stay out
    // of the dialog; the "no-printers" label depends on this.
    qputenv("CUPS_SERVER", "/nonexistent/qv-cups.sock");
    qputenv("QV_API_BASE", "https://127.0.0.1:9/api");
    // The random part keeps cases apart in the preference store and the database, which outlive a
    // case. Preference keys end with the brand, and TearDown finds them by that suffix.
    brand = "f-" + QUuid::createUuid().toString(QUuid::WithoutBraces).left(8);
    window = std::make_unique<QWidget>();
    window->resize(1024, 768);
    window->show();
    // Toasts land on this window's host, which is why shownText can find their cards by searching
    // below the window.
    qv::ui::OverlayHost::setGlobal(qv::ui::OverlayHost::install(window.get()));
    PrinterFailureDialog::hooks() = {};
  }
  void TearDown() override {
    // A case stopped by a failed ASSERT may leave its dialog open. It is closed first and the
    // events are run, so the dialog ends while its window still exists; the global host is cleared
    // before that window goes.
    if (auto* d = PrinterFailureDialog::current()) d->close();
    qvtest::processEvents(10);
    qv::ui::OverlayHost::setGlobal(nullptr);
    window.reset();
    PrinterFailureDialog::hooks() = {};
    QStringList keys;
    // Collected first and removed in one call, so the list of keys is not changed while it is
    // being walked.
    for (const QString& k : PreferenceStore::instance().keys())
      if (k.endsWith(brand)) keys << k;
    PreferenceStore::instance().removeMany(keys);
  }
  // Opens the dialog and waits until it is up; the task completes at close.
  QCoro::Task<> open(PrinterFailureDialog::Retry retry, std::shared_ptr<qv::PrintOutcome> pending = nullptr) {
    // A QCoro task starts running when it is called, so the dialog can come up although nothing
    // awaits t yet. Awaiting it here would block until the dialog closes; callers close the
    // dialog, or let it close itself, and await the task afterwards.
    auto t = PrinterFailureDialog::show(brand, window.get(), std::move(retry), "พิมพ์ใบเสร็จซ้ำไม่สำเร็จ", pending);
    EXPECT_TRUE(qvtest::waitUntil([] { return PrinterFailureDialog::current() != nullptr; }));
    return t;
  }
  // Finds a child of the open dialog by type and object name. The dialog must be up, and the
  // result is null if either the type or the name does not match.
  template <typename W>
  W* part(const char* name) {
    return PrinterFailureDialog::current()->findChild<W*>(QString::fromLatin1(name));
  }
  std::unique_ptr<QWidget> window;
  QString brand;
};

// Makes a retry job that counts its runs and answers with the given result. The counter is held by
// pointer, so it must outlive the dialog. The body never suspends, so its captures are read while
// the closure still exists.
PrinterFailureDialog::Retry counting(int* calls, bool result) {
  return [calls, result]() -> QCoro::Task<bool> {
    ++*calls;
    co_return result;
  };
}

TEST_F(FailureDialog, OnlyOneAtATimeAndAFollowedJobThatSucceedsClosesIt) {
  int calls = 0;
  auto pending = std::make_shared<qv::PrintOutcome>();
  auto shown = open(counting(&calls, true), pending);
  ASSERT_TRUE(PrinterFailureDialog::isShowing());
  EXPECT_EQ(part<QPushButton>("retry")->text(), qv::PrinterFailureDialog::kWaitingForResult);
  EXPECT_FALSE(part<QPushButton>("retry")->isEnabled());
  EXPECT_EQ(part<QLabel>("status")->text(), PrinterFailureDialog::kStillRunning);

  // A second one returns at once.
  PrinterFailureDialog* first = PrinterFailureDialog::current();
  // Awaited to its end while the first dialog is still open: this returns because the second call
  // opens nothing of its own.
  qvtest::await(PrinterFailureDialog::show(brand, window.get(), counting(&calls, true), "x"));
  EXPECT_EQ(PrinterFailureDialog::current(), first);

  // Nothing in this case closes the dialog by hand; the job's success alone has to end the task
  // awaited next.
  pending->finish(true);
  qvtest::await(std::move(shown));
  EXPECT_FALSE(PrinterFailureDialog::isShowing());
  EXPECT_TRUE(shownText(window.get(), PrinterFailureDialog::kSuccess));
  // Both calls to show share this counter, so zero proves that neither the followed job nor the
  // refused second dialog started a retry.
  EXPECT_EQ(calls, 0);
}

TEST_F(FailureDialog, AFollowedJobThatFailsLetsTheUserRetry) {
  int calls = 0;
  auto pending = std::make_shared<qv::PrintOutcome>();
  auto shown = open(counting(&calls, false), pending);
  pending->finish(false);
  // The failed job leaves the dialog open, so current() stays valid while the predicate looks the
  // button up again on each pass.
  ASSERT_TRUE(qvtest::waitUntil([&] { return part<QPushButton>("retry")->isEnabled(); }));
  EXPECT_EQ(part<QLabel>("status")->text(), PrinterFailureDialog::kNoAnswer);
  EXPECT_EQ(part<QPushButton>("retry")->text(), qv::PrinterFailureDialog::kRetry);
  PrinterFailureDialog::current()->close();
  qvtest::await(std::move(shown));
}

TEST_F(FailureDialog, NothingChosenIsToldAndNothingSavedOrPrinted) {
  int calls = 0;
  auto shown = open(counting(&calls, true));
  // This machine has no printer queues.
  EXPECT_TRUE(part<QLabel>("no-printers")->isVisible());
  // Awaiting retry() directly, instead of clicking the button, means the check has finished when
  // the status is read. The dialog starts in USB mode, so the first message asks for a USB
  // printer; in wifi mode with an empty field it asks for the address.
  qvtest::await(PrinterFailureDialog::current()->retry());
  EXPECT_EQ(part<QLabel>("status")->text(), qv::PrinterFailureDialog::kChooseUsbPrinter);

  PrinterFailureDialog::current()->setPrinterMode("wifi");
  qvtest::await(PrinterFailureDialog::current()->retry());
  EXPECT_EQ(part<QLabel>("status")->text(), qv::PrinterFailureDialog::kEnterPrinterIp);
  EXPECT_EQ(calls, 0);
  // The brand is new to this case, so a row here could only have come from one of the two refused
  // retries.
  EXPECT_FALSE(qvtest::await(qv::DatabaseHelper::instance().getPrinterSettings(brand)));
  PrinterFailureDialog::current()->close();
  qvtest::await(std::move(shown));
}

TEST_F(FailureDialog, ANetworkPrinterIsSavedAndTheJobRetried) {
  PreferenceStore& prefs = PreferenceStore::instance();
  // The brand starts with a Bluetooth and a USB printer, both in the preferences and in the row,
  // to show what choosing a network printer replaces and what it leaves alone.
  prefs.setString("printer_mac_" + brand, "AA:BB:CC:DD:EE:FF");
  prefs.setString("printer_windows_name_" + brand, "Kitchen-USB");
  qv::DatabaseHelper::PrinterSettingsValues stored;
  stored.mac = QString("AA:BB:CC:DD:EE:FF");
  stored.windowsPrinter = QString("Kitchen-USB");
  stored.copies = 2;
  qvtest::await(qv::DatabaseHelper::instance().savePrinterSettings(brand, stored));
  int calls = 0;
  auto shown = open(counting(&calls, false));
  PrinterFailureDialog* d = PrinterFailureDialog::current();
  d->setPrinterMode("wifi");
  QLineEdit* address = part<QLineEdit>("address");
  address->setFocus();
  // Real key events, so the input rule sees each character: every comma arrives as a dot, and the
  // later "x" leaves the text as it was.
  QTest::keyClicks(address, "127,0,0,1");
  EXPECT_EQ(address->text(), "127.0.0.1");
  QTest::keyClicks(address, "x");
  EXPECT_EQ(address->text(), "127.0.0.1");

  qvtest::await(d->retry());
  // The job ran once and answered false, so the dialog stays open with the no-answer text, yet the
  // printer was saved all the same.
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(d->statusMessage().value_or(""), PrinterFailureDialog::kNoAnswer);
  const auto row = qvtest::await(qv::DatabaseHelper::instance().getPrinterSettings(brand));
  ASSERT_TRUE(row);
  EXPECT_EQ(row->value("ip").toString(), "127.0.0.1");
  // The row now names the network printer alone: the other two are emptied, while the 2 copies
  // stored earlier are carried over.
  EXPECT_EQ(row->value("mac").toString(), "");
  EXPECT_EQ(row->value("windows_printer_name").toString(), "");
  EXPECT_EQ(row->value("copies").toInt(), 2);
  EXPECT_EQ(row->value("paper_size").toString(), "58mm");
  EXPECT_EQ(prefs.getString("printer_ip_" + brand).value_or(""), "127.0.0.1");
  // The preferences differ from the row here: the Bluetooth key is removed, but the Windows
  // printer name stays.
  EXPECT_FALSE(prefs.contains("printer_mac_" + brand));
  EXPECT_EQ(prefs.getString("printer_windows_name_" + brand).value_or(""), "Kitchen-USB");
  d->close();
  qvtest::await(std::move(shown));
}

TEST_F(FailureDialog, TheSettingsLinkIsOfferedOnlyToWhoMayOpenIt) {
  struct Case {
    const char* name;
    bool hasScreen;
    bool allowed;
    bool offered;
  };
  for (const Case& c : {Case{.name = "no screen", .hasScreen = false, .allowed = true, .offered = false},
                        Case{.name = "no permission", .hasScreen = true, .allowed = false, .offered = false},
                        Case{.name = "both", .hasScreen = true, .allowed = true, .offered = true}}) {
    SCOPED_TRACE(c.name);
    QStringList opened;
    PrinterFailureDialog::hooks() = {};
    // Without a screen the hook stays empty, and that alone must hide the link, even where the
    // permission is given.
    if (c.hasScreen) PrinterFailureDialog::hooks().openSettings = [&opened](QWidget*, QString b) { opened << b; };
    PrinterFailureDialog::hooks().canOpenSettings = [allowed = c.allowed] { return allowed; };
    int calls = 0;
    auto shown = open(counting(&calls, true));
    QPushButton* settings = part<QPushButton>("settings");
    EXPECT_EQ(settings->isVisible(), c.offered);
    if (c.offered) {
      // The click closes the dialog by itself, so the task completes without close(). The events
      // run afterwards let the hook be called before the list is compared, which also proves it
      // was called exactly once.
      settings->click();
      qvtest::await(std::move(shown));
      qvtest::processEvents(5);
      EXPECT_EQ(opened, QStringList{brand});
    } else {
      PrinterFailureDialog::current()->close();
      qvtest::await(std::move(shown));
    }
  }
}

TEST(IpAddressInput, CommasBecomeDotsAndOtherCharactersAreRefused) {
  using F = qv::IpAddressInputFormatter;
  struct Case {
    const char* typed;
    int caret;
    const char* kept;
    int keptCaret;
  };
  // The value before the edit, which is what comes back when an edit is refused.
  const F::EditValue old{"127.0", 5, 5};
  // A comma and a dot have the same length, so the caret stays at 12 in the first case. Only the
  // characters are judged, not the address: "1..2" and 999 pass. One letter or space refuses the
  // whole edit, giving back "127.0" with the caret at 5.
  for (const Case& c : {Case{.typed = "192,168,1,50", .caret = 12, .kept = "192.168.1.50", .keptCaret = 12},
                        Case{.typed = "1..2", .caret = 4, .kept = "1..2", .keptCaret = 4},
                        Case{.typed = "999.999.999.999", .caret = 15, .kept = "999.999.999.999", .keptCaret = 15},
                        Case{.typed = "127.0a", .caret = 6, .kept = "127.0", .keptCaret = 5},
                        Case{.typed = "127. 0", .caret = 6, .kept = "127.0", .keptCaret = 5},
                        Case{.typed = "", .caret = 0, .kept = "", .keptCaret = 0}}) {
    const F::EditValue kept = F::formatEditUpdate(old, {c.typed, c.caret, c.caret});
    EXPECT_EQ(kept.text, c.kept) << c.typed;
    EXPECT_EQ(kept.selectionStart, c.keptCaret) << c.typed;
    EXPECT_EQ(kept.selectionEnd, c.keptCaret) << c.typed;
  }
  // A selected range collapses to its end.
  const F::EditValue range = F::formatEditUpdate(old, {"12,3", 1, 3});
  EXPECT_EQ(range.selectionStart, 3);
  EXPECT_EQ(range.selectionEnd, 3);
}

}  // namespace
