// The store settings screen against the local server over real HTTPS: the
// cached record first and the load after it, the loading scene when nothing
// can be shown, the unsaved-changes test and the branch selector, the save
// by the owner (the server's record, the cached record and the preferences
// printing and invoices read) and its refusal for others, the logo picked
// through the real sheet, file dialog and crop and uploaded by the save, the
// leave rule's dialog, the route and the quick actions; pictures of the page.
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFileDialog>
#include <QImageReader>
#include <QKeyEvent>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "account/login.h"
#include "file_selector/file_dialog_observer.h"
#include "file_selector/file_selector_plugin.h"
#include "printing/printer_service.h"
#include "session/preference_store.h"
#include "session/storage_service.h"
#include "printing/widgets/receipt_settings_screen.h"
#include "settings/brand_settings_store.h"
#include "settings/store_settings_links.h"
#include "settings/store_settings_screen_state.h"
#include "settings/widgets/store_settings_parts.h"
#include "settings/widgets/store_settings_screen.h"
#include "shell/quorvane_app.h"
#include "staff/widgets/staff_management_screen.h"
#include "support/drawn_picture.h"
#include "support/owner_on_server.h"
#include "support/test_support.h"
#include "ui/app_toast.h"
#include "ui/navigator.h"
#include "ui/overlay_host.h"
#include "ui/responsive_modal.h"
#include "ui/widgets/app_crop_dialog.h"
#include "ui/zarvopos_loading.h"

using namespace qvtest;
using qv::BrandSettingsStore;
using qv::PreferenceStore;
using qv::StoreLogoPicker;
using qv::StoreSettingsScreen;
using qv::StoreSettingsScreenState;

namespace {

// Drives the store settings page as its user would, on a navigator in a real window, and checks
// the results in three places: the fields of the page's state, the server's brand row read by SQL,
// and the local preferences with the cached record. A typical case opens the page, waits for
// isOwner as the sign that the server's copy is in, edits through the widgets or directly in the
// state, saves, and reads those places back. The server is shared by the cases, so one that needs
// the seeded store resets the data first.
QByteArray pngOf(QColor colour, int size = 64) { return qvtest::drawnPicture(colour, QSize(size, size)); }

// Typed as the keyboard sends it: one key event per character with its text
// (the Thai letters have no key code of their own).
void typeText(QWidget* w, const QString& text) {
  // Goes by UTF-16 unit; the Thai letters and marks typed here each fit in one, so every event
  // carries a whole character.
  for (QChar ch : text) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
    // sendEvent delivers to the widget directly and returns when it has handled the key, so
    // neither an active window nor a turn of the event loop is needed before the text can be read.
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(ch));
    QApplication::sendEvent(w, &release);
  }
}

// Gives each case a fresh window with its own navigator and overlay, registered as the globals,
// plus helpers to tap, type and read the stored copies. The helpers with an ASSERT inside end only
// themselves when it fails: the failure is recorded, but the calling case runs on.
class StoreSettingsOnServer : public OwnerOnServerTest {
 protected:
  // A static function hides the base's one of the same name instead of overriding it, so the
  // base's has to be called explicitly, or the suite would start without its server.
  static void SetUpTestSuite() {
    qv::installProgramHooks();
    qv::applyTheme();
    // Static, because the plugin is handed its address and may use it for as long as the program
    // runs.
    static quorvane::PluginRegistrar registrar(QStringLiteral("FileSelectorPlugin"));
    FileSelectorPluginRegisterWithRegistrar(reinterpret_cast<QvPluginRegistrarRef>(&registrar));
    OwnerOnServerTest::SetUpTestSuite();
  }

  void SetUp() override {
    OwnerOnServerTest::SetUp();
    // A failed ASSERT in the base only returns from the base's SetUp. Without this check the rest
    // would go on with a setup that did not come up.
    if (HasFatalFailure()) return;
    demo = LocalServer::demoBrandId();
    // A logo left by an earlier case would change what the page shows: with a local logo file it
    // gives the empty form where the loading scene is expected.
    QDir(StoreSettingsScreenState::logoFolder()).removeRecursively();
    QFile::remove(StoreSettingsScreenState::logoFolder());  // a case's file in the folder's way
    window = std::make_unique<QWidget>();
    window->resize(1280, 800);
    nav = new qv::Navigator(window.get());
    nav->setGeometry(window->rect());
    qv::Navigator::setGlobal(nav);
    qv::ui::OverlayHost::setGlobal(qv::ui::OverlayHost::install(window.get()));
    window->show();
  }
  // The navigator's global is cleared before the window goes, because the navigator is the
  // window's child and the global would otherwise point at a deleted object. The file dialog
  // observer is dropped as well, so that it does not answer a dialog of a later case.
  void TearDown() override {
    qvfileselector::setDialogObserverForTesting(nullptr);
    AppToast::hide();
    qv::Navigator::setGlobal(nullptr);
    window.reset();
    // A case may have pointed the app at a dead port and left through a failed ASSERT before
    // restoring the address.
    pointAppAt(*server);
    OwnerOnServerTest::TearDown();
  }

  static PreferenceStore& prefs() { return PreferenceStore::instance(); }

  // The fixture signs the owner in; these start a session anew.
  void signInOwner() { signInAs(LocalServer::ownerEmail(), server->passwords().owner); }
  void signInCashier() { signInAs(LocalServer::cashierEmail(), server->passwords().cashier); }
  // No session and no store stored, as before any sign-in.
  void signOut() { ASSERT_EQ(secure("deleteAll").kind, quorvane::MethodReply::Kind::Success); }

  void cache(const QJsonObject& record) {
    prefs().setString(BrandSettingsStore::cacheKey(demo),
                      QString::fromUtf8(QJsonDocument(record).toJson(QJsonDocument::Compact)));
  }
  // No cached text reads as an empty object, so callers can ask for keys without checking first.
  QJsonObject cached() const {
    return QJsonDocument::fromJson(prefs().getString(BrandSettingsStore::cacheKey(demo)).value_or("").toUtf8())
        .object();
  }
  QJsonObject serverRecord() const {
    return QJsonDocument::fromJson(server->scalar("SELECT record FROM brands WHERE id = ?", {demo}).toString().toUtf8())
        .object();
  }
  QJsonObject serverConfig() const {
    return QJsonDocument::fromJson(server->scalar("SELECT config FROM brands WHERE id = ?", {demo}).toString().toUtf8())
        .object();
  }
  // Compared before and after an action to show that the row was not written in between.
  QString serverUpdatedAt() const {
    return server->scalar("SELECT updated_at FROM brands WHERE id = ?", {demo}).toString();
  }

  // The screen on the navigator, with its first load ended.
  StoreSettingsScreen* open(bool waitForOwner = true) {
    auto* screen = new StoreSettingsScreen(demo);
    nav->replaceAll(screen, "/settings");
    // Waiting runs the event loop, in which the screen can be deleted. The QPointer then turns
    // null and the condition fails instead of reading freed memory.
    QPointer<StoreSettingsScreen> guard(screen);
    // isOwner is false while the page shows only cached data and turns true with the server's
    // answer for an owner. For any other user the wait would run out, so such cases build the
    // screen themselves.
    if (waitForOwner) {
      EXPECT_TRUE(waitUntil([&] { return guard && guard->state()->isOwner; }));
    }
    waitUntil([&] { return !nav->transitionRunning(); });
    processEvents();
    return screen;
  }
  template <typename T>
  static T* child(QWidget* parent, const char* name) {
    return parent->findChild<T*>(QString::fromLatin1(name));
  }
  // Typing goes in at the cursor and replaces a selection. A caller that wants a new value instead
  // of an addition selects the old text first.
  static void type(QWidget* screen, const char* field, const QString& text) {
    auto* edit = child<QLineEdit>(screen, field);
    ASSERT_NE(edit, nullptr) << field;
    edit->setFocus();
    typeText(edit, text);
  }
  static void tapAt(QWidget* w, QPointF at) {
    QTest::mouseClick(w, Qt::LeftButton, {}, at.toPoint());
    processEvents();
  }
  static void tap(QWidget* w) {
    ASSERT_NE(w, nullptr);
    QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(w->width() / 2, w->height() / 2));
    processEvents();
  }
  // The toast's text is read from its accessible name. An empty result means that no toast is up.
  static QString toastText() {
    QWidget* card = AppToast::current();
    return card ? card->accessibleName() : QString();
  }
  // Several widgets may carry the same name, for instance a hidden one beside the one in use, so
  // only a visible one counts. Returns nullptr when the wait runs out, which the caller has to
  // check.
  QWidget* visible(const char* name) {
    QWidget* found = nullptr;
    waitUntil([&] {
      for (QWidget* w : window->findChildren<QWidget*>(QString::fromLatin1(name)))
        if (w->isVisible()) found = w;
      return found != nullptr;
    });
    return found;
  }

  // A dialog as a picture of it shows it: its modal shown over the window
  // and laid out (modals open without an entrance animation), with what that
  // posted handled.
  static void waitUntilShown(QWidget* dialog) {
    qv::ui::ResponsiveModal* modal = qv::ui::ResponsiveModal::of(dialog);
    ASSERT_NE(modal, nullptr);
    QWidget* frame = modal->frame();
    // Visible is not enough: a frame that has not been laid out still has an empty size, and a tap
    // or picture would miss its contents.
    ASSERT_TRUE(waitUntil([&] { return dialog->isVisible() && frame->isVisible() && !frame->size().isEmpty(); }));
    processEvents();
  }

  QString demo;
  std::unique_ptr<QWidget> window;
  // Owned by the window as its child, so it is never deleted on its own and must not be used once
  // the window is reset.
  qv::Navigator* nav = nullptr;
};

// ------------------------------------------------------------------ loading

TEST_F(StoreSettingsOnServer, CachedRecordIsShownFirstReadOnlyThenTheServersCopyReplacesIt) {
  // The name differs from the server's so that the checks can tell which copy is on show, and the
  // config names a branch but leaves out its number.
  cache({{"id", demo},
         {"name", "ร้านจากแคช"},
         {"phone", "0811111111"},
         {"config", QJsonObject{{"branch_type", "branch"}}}});
  auto* screen = new StoreSettingsScreen(demo);
  nav->replaceAll(screen, "/settings");
  QPointer<StoreSettingsScreen> guard(screen);
  // Filled from the cache before the load answers, and not editable yet.
  StoreSettingsScreenState* s = screen->state();
  EXPECT_FALSE(s->loading);
  EXPECT_FALSE(s->isOwner);
  EXPECT_EQ(child<QLineEdit>(screen, "field_name")->text(), "ร้านจากแคช");
  EXPECT_FALSE(child<QLineEdit>(screen, "field_name")->isEnabled());
  // A cached branch without a number: the branch with an empty field.
  EXPECT_FALSE(s->headOffice);
  EXPECT_EQ(s->branchNumber, "");

  ASSERT_TRUE(waitUntil([&] { return guard && s->isOwner; }));
  const QString serverName = server->scalar("SELECT name FROM brands WHERE id = ?", {demo}).toString();
  EXPECT_EQ(s->name, serverName);
  EXPECT_EQ(child<QLineEdit>(screen, "field_name")->text(), serverName);
  EXPECT_TRUE(child<QLineEdit>(screen, "field_name")->isEnabled());
  // Taking over the server's copy also moves the baseline for changes. Otherwise the step from the
  // cached name to the server's would count as an edit and the page would ask on leaving.
  EXPECT_FALSE(s->hasUnsavedChanges());
  // The cache now holds the server's copy whole.
  EXPECT_EQ(cached().value("name").toString(), serverName);
  EXPECT_EQ(cached().value("id").toString(), demo);
  EXPECT_EQ(cached().value("config").toObject(), serverConfig());
}

// The keys come through the window as soon as the screen opens, before
// anything in it has been clicked: F5 loads the store's copy again.
TEST_F(StoreSettingsOnServer, F5FromTheWindowLoadsTheServersCopyAgain) {
  auto* screen = open();
  // The store is changed with the session's own token but past the page, which therefore knows
  // nothing of the new name.
  const QString token = await(qv::StorageService::getStoredAccessToken()).value_or("");
  const auto changed = server->post("/api/settings", QJsonObject{{"name", "ร้านหลังรีเฟรช"}}, token, demo);
  ASSERT_EQ(changed.status, 200) << changed.body.toStdString();
  processEvents();
  // Shows that the page does not pick the change up by itself, so the match further down can only
  // come from the key.
  EXPECT_NE(child<QLineEdit>(screen, "field_name")->text(), "ร้านหลังรีเฟรช");
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  // Sent to the native window and not to a widget, so the key takes the route of a real one. That
  // works only while the window is active, hence the wait before it.
  QTest::keyClick(window->windowHandle(), Qt::Key_F5);
  EXPECT_TRUE(waitUntil([&] { return child<QLineEdit>(screen, "field_name")->text() == "ร้านหลังรีเฟรช"; }));
}

TEST_F(StoreSettingsOnServer, NothingToShowGivesTheLoadingSceneWithTheNoConnectionMessage) {
  struct Case {
    const char* what;
    bool cachedText;  // a cached text that is not JSON
    bool localLogo;   // a local logo file exists
    bool sceneExpected;
  };
  const Case cases[] = {
      {.what = "nothing at all", .cachedText = false, .localLogo = false, .sceneExpected = true},
      {.what = "an unreadable cache counts as none", .cachedText = true, .localLogo = false, .sceneExpected = true},
      {.what = "a local logo shows the empty form", .cachedText = false, .localLogo = true, .sceneExpected = false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The cached record and the logo entries carry the store's id in their keys, so this clears
    // what the round before left.
    for (const QString& k : prefs().keys())
      if (k.contains(demo)) prefs().remove(k);
    QDir(StoreSettingsScreenState::logoFolder()).removeRecursively();
    if (c.cachedText) prefs().setString(BrandSettingsStore::cacheKey(demo), "{not json");
    if (c.localLogo) {
      // Built only to learn the path. Its folder was removed just above and QFile creates no
      // folders, so the state has to bring it back for the open to succeed. The file closes at the
      // end of this block, before the screen looks for it.
      StoreSettingsScreenState probe(demo);
      QFile f(probe.localLogoFile());
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      f.write(pngOf(Qt::blue));
    }
    // No maker API answers on this loopback port.
    qputenv("QV_API_BASE", "https://127.0.0.1:1/api");
    auto* screen = new StoreSettingsScreen(demo);
    nav->replaceAll(screen, "/settings");
    QPointer<StoreSettingsScreen> guard(screen);
    // Waits for the end of loading and not for isOwner, which stays false here because no server
    // answers.
    ASSERT_TRUE(waitUntil([&] { return guard && !guard->state()->loading; }));
    StoreSettingsScreenState* s = screen->state();
    EXPECT_FALSE(s->isOwner);
    // The scene exists in all three cases; what differs is whether it is visible.
    auto* scene = child<qv::ui::ZarvoPosLoading>(screen, "store_settings_loading");
    ASSERT_NE(scene, nullptr);
    if (c.sceneExpected) {
      EXPECT_EQ(s->errorText, "ไม่พบการเชื่อมต่ออินเทอร์เน็ต");
      EXPECT_EQ(scene->message(), "ไม่พบการเชื่อมต่ออินเทอร์เน็ต");
      EXPECT_TRUE(scene->isVisible());
    } else {
      // With a picture to show, the failed load leaves no error text, and so nothing covers the
      // form.
      EXPECT_EQ(s->errorText, "");
      EXPECT_FALSE(scene->isVisible());
      auto* logo = child<StoreLogoPicker>(screen, "store_logo_picker");
      EXPECT_EQ(logo->shown(), StoreLogoPicker::Shown::LocalFile);
      EXPECT_TRUE(logo->isVisible());
    }
    pointAppAt(*server);
  }
}

TEST_F(StoreSettingsOnServer, WithoutASessionTheLoginToastEndsTheLoading) {
  // Signed out and nothing cached.
  signOut();
  auto* screen = new StoreSettingsScreen(demo);
  nav->replaceAll(screen, "/settings");
  QPointer<StoreSettingsScreen> guard(screen);
  ASSERT_TRUE(waitUntil([&] { return guard && !guard->state()->loading; }));
  // Waited for separately, since the end of loading and the toast need not come in the same turn
  // of the event loop.
  EXPECT_TRUE(waitUntil([&] { return toastText() == "ไม่พบการล็อกอิน กรุณาเข้าสู่ระบบใหม่"; }));
  EXPECT_FALSE(screen->state()->isOwner);
  EXPECT_FALSE(child<QLineEdit>(screen, "field_name")->isEnabled());
}

TEST_F(StoreSettingsOnServer, TheLogoAtTheLinkIsKeptLocallyAndReplacedWhenTheLinkChanges) {
  const QString token = server->login(LocalServer::ownerEmail(), server->passwords().owner);
  // Two pictures on the server's image host.
  QStringList links;
  for (QColor c : {QColor(Qt::red), QColor(Qt::green)}) {
    // Each part starts with "--" and the boundary, here "------t", and the body ends with the same
    // and another "--". The header below names the bare boundary, as the multipart format asks.
    const QByteArray boundary = "----t";
    QByteArray form = "--" + boundary + "\r\nContent-Disposition: form-data; name=\"folder\"\r\n\r\n" + demo.toUtf8() +
                      "\r\n--" + boundary +
                      "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"l.png\"\r\nContent-Type: "
                      "image/png\r\n\r\n" +
                      pngOf(c) + "\r\n--" + boundary + "--\r\n";
    const auto up = server->request("POST", "/api/upload", form, token, {},
                                    {{"content-type", "multipart/form-data; boundary=" + boundary}});
    ASSERT_EQ(up.status, 200) << up.body.toStdString();
    links << up.json.value("url").toString();
  }
  EXPECT_TRUE(links[0].startsWith("https://127.0.0.1:"));
  ASSERT_EQ(server->post("/api/settings", QJsonObject{{"logo_url", links[0]}}, token, demo).status, 200);

  // A state without a screen: nothing reads the token from the storage for it, so it is set by
  // hand before the fetch.
  StoreSettingsScreenState state(demo);
  state.token = token;
  await(state.fetchSettings());
  // The stored link is the sign that the picture has been kept, so the path and the pixel are read
  // only after it matches.
  ASSERT_TRUE(waitUntil([&] { return prefs().getString("store_logo_url_" + demo) == links[0]; }));
  const QString path = prefs().getString("store_logo_path_" + demo).value_or("");
  EXPECT_EQ(path, state.localLogoFile());
  EXPECT_EQ(QImage(path).pixelColor(5, 5), QColor(Qt::red));

  // Receipts cached the old logo; the new link replaces the file and the cache.
  await(qv::PrinterService::loadReceiptLogo(demo, {}));
  EXPECT_FALSE(qv::PrinterService::logoCacheKeys().isEmpty());
  ASSERT_EQ(server->post("/api/settings", QJsonObject{{"logo_url", links[1]}}, token, demo).status, 200);
  await(state.fetchSettings());
  ASSERT_TRUE(waitUntil([&] { return prefs().getString("store_logo_url_" + demo) == links[1]; }));
  // The path is the same as before; only the contents of the file have changed from the red
  // picture to the green one.
  EXPECT_EQ(QImage(path).pixelColor(5, 5), QColor(Qt::green));
  EXPECT_TRUE(qv::PrinterService::logoCacheKeys().isEmpty());

  // A link that is not http is never downloaded.
  QFile::remove(path);
  await(state.cacheLogoFromUrl("ftp://127.0.0.1/logo.png"));
  processEvents();
  EXPECT_FALSE(QFileInfo::exists(path));
}

// ------------------------------------------------------------------ editing

TEST_F(StoreSettingsOnServer, UnsavedChangesAndTheBranchSelector) {
  ASSERT_TRUE(server->resetData());  // the store as seeded: its head office
  signInOwner();
  auto* screen = open();
  StoreSettingsScreenState* s = screen->state();
  ASSERT_FALSE(s->hasUnsavedChanges());

  // Typed and deleted again: no change; a trailing blank is one.
  auto* name = child<QLineEdit>(screen, "field_name");
  // end(false) puts the cursor behind the last character with nothing selected, so the typing
  // appends and the two Backspaces take away just "xy".
  name->setFocus();
  name->end(false);
  typeText(name, "xy");
  EXPECT_TRUE(s->hasUnsavedChanges());
  QTest::keyClick(name, Qt::Key_Backspace);
  QTest::keyClick(name, Qt::Key_Backspace);
  EXPECT_FALSE(s->hasUnsavedChanges());
  // Changes are judged on the raw text, although the save sends it trimmed: even a single blank
  // counts.
  typeText(name, " ");
  EXPECT_TRUE(s->hasUnsavedChanges());
  QTest::keyClick(name, Qt::Key_Backspace);
  EXPECT_FALSE(s->hasUnsavedChanges());

  // The tax id and branch number take digits only, up to their lengths.
  child<QLineEdit>(screen, "field_tax_id")->selectAll();
  // The letter is dropped, which leaves the 15 digits 123456789012345, and the length of 13 cuts
  // them to 1234567890123.
  type(screen, "field_tax_id", "12a3456789012345");
  EXPECT_EQ(s->taxId, "1234567890123");

  auto* branch = child<qv::BranchSelector>(screen, "branch_selector");
  auto* number = child<QLineEdit>(screen, "field_branch_number");
  ASSERT_TRUE(s->headOffice);
  EXPECT_FALSE(number->isVisible());
  // The rows build on each other: nothing is reset between them, so each starts from the choice
  // and number the one before left, and their order matters.
  struct Step {
    const char* what;
    bool tapHeadOffice;
    QString typed;  // typed into the number field after the tap
    bool headOffice;
    QString number;
    bool fieldShown;
  };
  const Step steps[] = {
      {.what = "branch from the head office's 00000",
       .tapHeadOffice = false,
       .typed = "",
       .headOffice = false,
       .number = "00001",
       .fieldShown = true},
      {.what = "head office again",
       .tapHeadOffice = true,
       .typed = "",
       .headOffice = true,
       .number = "00000",
       .fieldShown = false},
      {.what = "branch, then a number typed",
       .tapHeadOffice = false,
       .typed = "2",
       .headOffice = false,
       .number = "000012",
       .fieldShown = true},
      {.what = "head office resets it",
       .tapHeadOffice = true,
       .typed = "",
       .headOffice = true,
       .number = "00000",
       .fieldShown = false},
  };
  for (const Step& st : steps) {
    SCOPED_TRACE(st.what);
    // segment(true) is the head office half and segment(false) the branch half; its centre is
    // tapped.
    tapAt(branch, branch->segment(st.tapHeadOffice).center());
    if (!st.typed.isEmpty()) {
      number->setFocus();
      number->end(false);
      typeText(number, st.typed);
    }
    EXPECT_EQ(s->headOffice, st.headOffice);
    // The field holds five characters. Typing 2 after 00001 would make 000012, of which the first
    // five, 00001, remain: the digit is not taken in.
    EXPECT_EQ(number->text(), st.number.left(5));
    EXPECT_EQ(number->isVisible(), st.fieldShown);
  }
  // A branch keeps a number that is not 00000 or blank.
  s->headOffice = true;
  s->branchNumber = "00042";
  tapAt(branch, branch->segment(false).center());
  EXPECT_EQ(s->branchNumber, "00042");
  grab(window.get(), "store_settings_branch_wide");
}

// ------------------------------------------------------------------- saving

TEST_F(StoreSettingsOnServer, OwnerSaveReachesTheServerTheCachedRecordAndThePreferences) {
  // At 0 the save has to fill in its own rate of 7.0. A rate above 0 left by another case would be
  // kept and hide that.
  prefs().setValue("pos_vat_rate_" + demo, 0);
  auto* screen = open();
  StoreSettingsScreenState* s = screen->state();
  // Replaces the whole text of a field by keys. Empty text needs the Delete key, since typing
  // nothing would leave the selected old text in place.
  const auto set = [&](const char* field, const QString& text) {
    auto* edit = child<QLineEdit>(screen, field);
    edit->selectAll();
    edit->setFocus();
    if (text.isEmpty())
      QTest::keyClick(edit, Qt::Key_Delete);
    else
      typeText(edit, text);
  };
  set("field_name", "  ร้านใหม่ ");
  set("field_phone", "0899999999 ");
  set("field_promptpay", "0812345678");
  set("field_company", "บริษัท ทดสอบ จำกัด");
  set("field_tax_id", "0105551234567");
  // The address is a multi-line QPlainTextEdit, which the helper above, looking for a QLineEdit,
  // would not find.
  auto* address = child<QPlainTextEdit>(screen, "field_address");
  address->selectAll();
  address->setFocus();
  typeText(address, " 1 ถนนหนึ่ง ");
  // A branch whose number is left blank.
  auto* branch = child<qv::BranchSelector>(screen, "branch_selector");
  // The tap itself fills in 00001, so the number has to be emptied after it and not before.
  tapAt(branch, branch->segment(false).center());
  set("field_branch_number", "");
  EXPECT_EQ(s->branchNumber, "");
  ASSERT_TRUE(s->hasUnsavedChanges());

  tap(child<QPushButton>(screen, "store_settings_save"));
  // saving is set by the tap itself, so this cannot pass before the save has begun.
  ASSERT_TRUE(waitUntil([&] { return !s->saving; }));
  EXPECT_EQ(toastText(), "บันทึกข้อมูลเรียบร้อย");
  // The text as typed, with its blanks, becomes the baseline. Measured against the trimmed text
  // that was sent, the page would still count as changed.
  EXPECT_FALSE(s->hasUnsavedChanges());
  // The fields keep what was typed; the blank branch number stays blank.
  EXPECT_EQ(child<QLineEdit>(screen, "field_name")->text(), "  ร้านใหม่ ");
  EXPECT_EQ(child<QLineEdit>(screen, "field_branch_number")->text(), "");

  // Sent trimmed.
  EXPECT_EQ(server->scalar("SELECT name FROM brands WHERE id = ?", {demo}).toString(), "ร้านใหม่");
  const QJsonObject record = serverRecord();
  EXPECT_EQ(record.value("phone").toString(), "0899999999");
  EXPECT_EQ(record.value("tax_id").toString(), "0105551234567");
  EXPECT_EQ(record.value("address").toString(), "1 ถนนหนึ่ง");
  const QJsonObject config = serverConfig();
  EXPECT_EQ(config.value("branch_type").toString(), "branch");
  // The blank number is replaced only in what is sent, so the server and the cached record get
  // 00001 while the field stays empty.
  EXPECT_EQ(config.value("branch_number").toString(), "00001");
  EXPECT_EQ(config.value("company_name").toString(), "บริษัท ทดสอบ จำกัด");

  // The local copies.
  const QJsonObject c = cached();
  EXPECT_EQ(c.value("name").toString(), "ร้านใหม่");
  EXPECT_EQ(c.value("promptpay_number").toString(), "0812345678");
  EXPECT_EQ(c.value("config").toObject().value("branch_number").toString(), "00001");
  EXPECT_EQ(c.value("config").toObject().value("vat").toDouble(), 7.0);
  EXPECT_EQ(prefs().getString("brand_tax_id_" + demo), "0105551234567");
  EXPECT_EQ(prefs().value("pos_vat_rate_" + demo).toDouble(), 7.0);
  EXPECT_EQ(prefs().getString("brand_address_" + demo), "1 ถนนหนึ่ง");

  // A stored rate above 0 stays; an empty tax id is written empty.
  prefs().setValue("pos_vat_rate_" + demo, 10);
  set("field_tax_id", "");
  // Called on the state without the button; its result is awaited, so the stored values can be
  // read at once.
  await(s->saveSettings());
  EXPECT_EQ(prefs().value("pos_vat_rate_" + demo).toDouble(), 10.0);
  EXPECT_EQ(prefs().getString("brand_tax_id_" + demo), "");
  EXPECT_EQ(serverRecord().value("tax_id").toString(), "");
}

TEST_F(StoreSettingsOnServer, OthersSeeTheFormReadOnlyAndTheirSaveIsRefusedWithoutARequest) {
  signInCashier();
  auto* screen = new StoreSettingsScreen(demo);
  nav->replaceAll(screen, "/settings");
  QPointer<StoreSettingsScreen> guard(screen);
  // isOwner never turns true for a cashier, so the sign of a finished load is the end of loading
  // together with a name filled in.
  ASSERT_TRUE(waitUntil([&] { return guard && !guard->state()->loading && !guard->state()->name.isEmpty(); }));
  processEvents();
  StoreSettingsScreenState* s = screen->state();
  EXPECT_FALSE(s->isOwner);
  EXPECT_FALSE(child<QLineEdit>(screen, "field_name")->isEnabled());
  auto* branch = child<qv::BranchSelector>(screen, "branch_selector");
  const bool headOffice = s->headOffice;
  // Taps the half that is not chosen at present. A tap on the chosen one would change nothing even
  // if the selector did react.
  tapAt(branch, branch->segment(!headOffice).center());
  EXPECT_EQ(s->headOffice, headOffice) << "the segments do not react";

  const QString before = serverUpdatedAt();
  // The disabled field takes no typing, so the change is put into the state. The save then has
  // something it could send.
  s->name = "ไม่ควรถูกส่ง";
  tap(child<QPushButton>(screen, "store_settings_save"));
  EXPECT_TRUE(waitUntil([&] { return toastText() == "คุณไม่มีสิทธิ์แก้ไขข้อมูลร้าน"; }));
  EXPECT_FALSE(s->saving);
  // An unchanged time shows that the row was not written at all, not just that the name was kept.
  EXPECT_EQ(serverUpdatedAt(), before);
  EXPECT_NE(server->scalar("SELECT name FROM brands WHERE id = ?", {demo}).toString(), "ไม่ควรถูกส่ง");
  grab(window.get(), "store_settings_read_only_wide");
}

// Asks the server directly, past the page, so its own rules are tested and not the page's early
// refusal. A known user without the right gets 403, for the cashier's write as for the owner's
// look at another store, and a request without a token gets 401.
TEST_F(StoreSettingsOnServer, ServerTellsTheOwnerAndRefusesOthersWrites) {
  const QString owner = server->login(LocalServer::ownerEmail(), server->passwords().owner);
  const QString cashier = server->login(LocalServer::cashierEmail(), server->passwords().cashier);
  const auto asOwner = server->get("/api/settings", owner, demo);
  ASSERT_EQ(asOwner.status, 200);
  EXPECT_EQ(asOwner.json.value("isOwner"), QJsonValue(true));
  const auto asCashier = server->get("/api/settings", cashier, demo);
  ASSERT_EQ(asCashier.status, 200);
  EXPECT_EQ(asCashier.json.value("isOwner"), QJsonValue(false));
  EXPECT_EQ(server->post("/api/settings", QJsonObject{{"name", "x"}}, cashier, demo).status, 403);
  EXPECT_EQ(server->get("/api/settings", owner, LocalServer::otherBrandId()).status, 403);
  EXPECT_EQ(server->get("/api/settings", {}, demo).status, 401);
}

// Needs no server: it checks two pure steps of the save, turning an upload's answer into a link
// and building the form.
TEST(StoreSettingsSaveForm, UploadAnswerAndFormOrder) {
  qputenv("QV_IMAGE_HOST_BASE", "https://127.0.0.1:9/images");
  struct Case {
    const char* answer;
    QString link;
  };
  // A full link is taken as it is and a bare name goes under the image base. image_name steps in
  // only when fileName is missing or null; an empty fileName counts as an answer and gives an
  // empty link, even with image_name beside it.
  const Case cases[] = {
      {.answer = R"({"fileName":"https://127.0.0.1:9/a.webp"})", .link = "https://127.0.0.1:9/a.webp"},
      {.answer = R"({"fileName":"logo_1.webp"})", .link = "https://127.0.0.1:9/images/logo_1.webp"},
      {.answer = R"({"fileName":null,"image_name":"b.webp"})", .link = "https://127.0.0.1:9/images/b.webp"},
      {.answer = R"({"image_name":"c.webp"})", .link = "https://127.0.0.1:9/images/c.webp"},
      {.answer = R"({"fileName":"","image_name":"ignored.webp"})", .link = ""},
      {.answer = R"({})", .link = ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(StoreSettingsScreenState::uploadedLogoLink(QJsonDocument::fromJson(c.answer).object()), c.link)
        << c.answer;

  StoreSettingsScreenState s("b1");
  s.name = " n ";
  s.taxId = "123";
  s.headOffice = false;
  s.branchNumber = " ";
  // Compared as text, which fixes the order of the keys as well. The name " n " is sent as n, the
  // blank branch number as 00001, and without a link there is no logo_url key at all.
  EXPECT_EQ(s.storeDetailsForm(""),
            R"({"name":"n","phone":"","promptpay_number":"","address":"","company_name":"","tax_id":"123",)"
            R"("branch_type":"branch","branch_number":"00001"})");
  // For the head office the 00042 still held in the state is not sent; 00000 goes out instead. The
  // logo link comes last.
  s.headOffice = true;
  s.branchNumber = "00042";
  EXPECT_TRUE(s.storeDetailsForm("https://x/l.webp")
                  .endsWith(R"("branch_type":"head_office","branch_number":"00000","logo_url":"https://x/l.webp"})"));
}

// --------------------------------------------------------------------- logo

// The screen closed while its save is on its way: the save still ends with
// the local copies that printing and the POS read (a closed screen only shows
// no toast).
TEST_F(StoreSettingsOnServer, ASaveWhoseScreenClosesMeanwhileStillWritesTheLocalCopies) {
  // Both rounds write the same row and preferences, so each uses a tax id and address of its own.
  // The second could otherwise pass on what the first left behind.
  for (const bool withLogo : {false, true}) {
    SCOPED_TRACE(withLogo ? "with a new logo" : "details only");
    signInOwner();
    prefs().setValue("pos_vat_rate_" + demo, 0);
    prefs().remove("store_logo_url_" + demo);
    auto* screen = open();
    StoreSettingsScreenState* s = screen->state();
    const QString taxId = withLogo ? "0105550000002" : "0105550000001";
    const QString address = withLogo ? "2 ถนนสอง" : "1 ถนนหนึ่ง";
    s->taxId = taxId;
    s->address = address;
    if (withLogo) s->setPickedLogo(pngOf(QColor(30, 160, 60), 120));
    // The save starts with the tap; the screen goes before any answer.
    QTest::mouseClick(child<QPushButton>(screen, "store_settings_save"), Qt::LeftButton);
    ASSERT_TRUE(s->saving);
    // From here on s must not be used; everything below is read from the server and the
    // preferences.
    delete screen;

    ASSERT_TRUE(waitUntil([&] { return serverRecord().value("tax_id").toString() == taxId; }, 15000));
    // The server's row changes before its answer is back here, so the local copies need a wait of
    // their own. The tax id is awaited, and the checks after it rely on the other copies being
    // there by then.
    EXPECT_TRUE(waitUntil([&] { return prefs().getString("brand_tax_id_" + demo) == taxId; }));
    EXPECT_EQ(prefs().getString("brand_address_" + demo), address);
    EXPECT_EQ(prefs().value("pos_vat_rate_" + demo).toDouble(), 7.0);
    const QJsonObject c = cached();
    EXPECT_EQ(c.value("tax_id").toString(), taxId);
    EXPECT_EQ(c.value("config").toObject().value("vat").toDouble(), 7.0);
    if (withLogo) {
      const QString link = serverRecord().value("logo_url").toString();
      ASSERT_TRUE(link.startsWith(server->baseUrl() + "/images/uploads/" + demo + "/")) << link.toStdString();
      EXPECT_EQ(prefs().getString("store_logo_url_" + demo), link);
      EXPECT_EQ(c.value("logo_url").toString(), link);
      const QString path = prefs().getString("store_logo_path_" + demo).value_or("");
      QImage kept(path);
      ASSERT_FALSE(kept.isNull()) << path.toStdString();
      // The picture was drawn with green 160. The limit of 120 leaves room for lossy compression
      // and still tells it from a dark or missing picture.
      EXPECT_GT(kept.pixelColor(kept.width() / 2, kept.height() / 2).green(), 120);
    }
    // The screen is gone, so even a save that succeeded shows no message.
    EXPECT_EQ(toastText(), "");
  }
}

// The server took the save but the logo file cannot be written here (a file
// stands where its folder goes): the other copies are still written and the
// message names the logo alone (it once said the save failed and wrote none
// of them).
TEST_F(StoreSettingsOnServer, ALogoFileThatCannotBeWrittenLeavesTheOtherCopiesWrittenAndSaysSo) {
  signInOwner();
  prefs().setValue("pos_vat_rate_" + demo, 0);
  const QString folder = StoreSettingsScreenState::logoFolder();
  // Creates only the parent, so that the path of the folder itself stays free for the file that is
  // to block it.
  ASSERT_TRUE(QDir().mkpath(QFileInfo(folder).path()));
  {
    QFile inTheWay(folder);
    ASSERT_TRUE(inTheWay.open(QIODevice::WriteOnly));
  }
  // Its destructor runs on a failed ASSERT too, so the blocking file does not outlive the case and
  // spoil the logos of later ones.
  struct Cleanup {
    QString file;
    ~Cleanup() { QFile::remove(file); }
  } cleanup{folder};
  auto* screen = open();
  StoreSettingsScreenState* s = screen->state();
  const QString taxId = "0105550000003", address = "3 ถนนสาม";
  s->taxId = taxId;
  s->address = address;
  s->setPickedLogo(pngOf(QColor(30, 60, 160), 120));
  tap(child<QPushButton>(screen, "store_settings_save"));
  ASSERT_TRUE(waitUntil([&] { return !s->saving; }, 15000));
  EXPECT_EQ(toastText(), "บันทึกข้อมูลร้านในระบบแล้ว แต่เก็บโลโก้ไว้ในเครื่องนี้ไม่สำเร็จ");
  const QJsonObject record = serverRecord();
  EXPECT_EQ(record.value("tax_id").toString(), taxId);
  // The upload itself went through: the server has a link under the store's upload folder although
  // no local copy could be kept.
  const QString link = record.value("logo_url").toString();
  EXPECT_TRUE(link.startsWith(server->baseUrl() + "/images/uploads/" + demo + "/")) << link.toStdString();
  EXPECT_EQ(prefs().getString("brand_tax_id_" + demo), taxId);
  EXPECT_EQ(prefs().getString("brand_address_" + demo), address);
  EXPECT_EQ(prefs().value("pos_vat_rate_" + demo).toDouble(), 7.0);
  EXPECT_EQ(cached().value("tax_id").toString(), taxId);
  EXPECT_EQ(cached().value("logo_url").toString(), link);
  // The blocking file is still there, so the save did not clear it away to make room, and the
  // failure above was a real one.
  EXPECT_TRUE(QFileInfo(folder).isFile());
  // What the server holds is what the form now counts as saved.
  EXPECT_FALSE(s->hasUnsavedChanges());
}

TEST_F(StoreSettingsOnServer, PickedLogoIsShownAtOnceAndOnlyTheSaveUploadsIt) {
  auto* screen = open();
  StoreSettingsScreenState* s = screen->state();
  QTemporaryDir dir;
  const QString file = dir.filePath("shop.png");
  {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(pngOf(QColor(200, 30, 30), 600));
  }
  // Plays the user in the file dialog. The zero timer acts only once the dialog's event loop runs,
  // and with the dialog as its context it is dropped if the dialog goes first.
  qvfileselector::setDialogObserverForTesting([file](QFileDialog* fd) {
    QTimer::singleShot(0, fd, [fd, file] {
      emit fd->filesSelected({file});
      // done() is protected in QFileDialog but public in QDialog, hence the cast. The call is
      // virtual and still ends in QFileDialog's own version.
      static_cast<QDialog*>(fd)->done(QDialog::Accepted);
    });
  });
  const QDir folder(server->dataDir() + "/images/uploads/" + demo);
  const auto uploads = [&] { return folder.entryList(QDir::Files).size(); };
  // Other cases leave uploads in the same folder, so the checks compare with this count and not
  // with fixed numbers.
  const qsizetype uploadsBefore = uploads();
  auto* logo = child<StoreLogoPicker>(screen, "store_logo_picker");
  ASSERT_NE(logo, nullptr);
  tap(logo);
  QWidget* gallery = visible("image_source_gallery");
  ASSERT_NE(gallery, nullptr);
  grab(window.get(), "store_settings_logo_source");
  tap(gallery);
  qv::ui::AppCropDialog* crop = nullptr;
  // The dialog can be visible before its picture is decoded. Only with an image size is there
  // something to crop and confirm.
  ASSERT_TRUE(waitUntil([&] {
    for (auto* d : window->findChildren<qv::ui::AppCropDialog*>())
      if (d->isVisible() && d->imageSize()) crop = d;
    return crop != nullptr;
  }));
  processEvents();
  QWidget* confirm = crop->findChild<QWidget*>("crop_confirm");
  ASSERT_NE(confirm, nullptr);
  EXPECT_TRUE(confirm->isEnabled()) << "the picture is in";
  waitUntilShown(crop);
  grab(window.get(), "store_settings_logo_crop");
  tap(confirm);
  ASSERT_TRUE(waitUntil([&] { return s->pickedLogo.has_value(); }));
  EXPECT_TRUE(waitUntil([&] { return toastText() == "เลือกโลโก้เรียบร้อย กดบันทึกเพื่อใช้งาน"; }));
  EXPECT_EQ(logo->shown(), StoreLogoPicker::Shown::Picked);
  EXPECT_TRUE(logo->imageKey().startsWith("pending-"));
  EXPECT_TRUE(s->hasUnsavedChanges());
  // Nothing uploaded yet.
  EXPECT_EQ(uploads(), uploadsBefore);
  processEvents();
  grab(window.get(), "store_settings_logo_picked");

  tap(child<QPushButton>(screen, "store_settings_save"));
  // Covers the upload as well, because the picked logo goes up as part of the save.
  ASSERT_TRUE(waitUntil([&] { return !s->saving; }));
  EXPECT_EQ(toastText(), "บันทึกข้อมูลเรียบร้อย");
  EXPECT_EQ(uploads(), uploadsBefore + 1);
  const QString link = serverRecord().value("logo_url").toString();
  ASSERT_TRUE(link.startsWith(server->baseUrl() + "/images/uploads/" + demo + "/")) << link.toStdString();
  // Cuts the server's base address off the link, which leaves the path starting with
  // /images/uploads/ that the request expects.
  const auto stored = server->request("GET", link.mid(server->baseUrl().size()));
  ASSERT_EQ(stored.status, 200);
  QImage back;
  ASSERT_TRUE(back.loadFromData(stored.body));
  // The picture was drawn with red 200; 150 allows for the losses of cropping and compression.
  EXPECT_TRUE(back.pixelColor(back.width() / 2, back.height() / 2).red() > 150);
  // The local copy printing reads, under the new link.
  EXPECT_FALSE(s->pickedLogo.has_value());
  EXPECT_EQ(s->logoUrl, link);
  EXPECT_EQ(prefs().getString("store_logo_url_" + demo), link);
  const QString path = prefs().getString("store_logo_path_" + demo).value_or("");
  EXPECT_EQ(path, s->localLogoFile());
  EXPECT_TRUE(QFileInfo(path).isFile());
  EXPECT_EQ(cached().value("logo_url").toString(), link);
  EXPECT_EQ(logo->shown(), StoreLogoPicker::Shown::LocalFile);
  EXPECT_FALSE(s->hasUnsavedChanges());
}

// A save asked for while one runs (the leave dialog's "บันทึก" during the
// header's save) starts nothing: the picked logo goes up once.
TEST_F(StoreSettingsOnServer, ASaveAskedForWhileOneRunsUploadsNothingMore) {
  signInOwner();
  auto* screen = open();
  StoreSettingsScreenState* s = screen->state();
  const QDir folder(server->dataDir() + "/images/uploads/" + demo);
  const auto uploads = [&] { return folder.entryList(QDir::Files).size(); };
  const qsizetype before = uploads();
  s->setPickedLogo(pngOf(QColor(20, 90, 200), 120));
  // The call runs up to its first wait before it returns, so saving is already true on the next
  // line and the second call meets a save in progress.
  auto first = s->saveSettings();
  ASSERT_TRUE(s->saving);
  auto second = s->saveSettings();
  // The second call ends with false while the first is still under way, and it must not reset the
  // saving flag that belongs to the first.
  EXPECT_FALSE(await(std::move(second)));
  EXPECT_TRUE(s->saving) << "the first save goes on";
  EXPECT_TRUE(await(std::move(first)));
  EXPECT_EQ(uploads(), before + 1);
  EXPECT_EQ(toastText(), "บันทึกข้อมูลเรียบร้อย");
  EXPECT_FALSE(s->hasUnsavedChanges());
}

// ------------------------------------------------------------------ leaving

TEST_F(StoreSettingsOnServer, BackWithChangesAsksAndEachAnswerDoesWhatItSays) {
  // One row for each answer to the leave dialog. left says whether the page is gone afterwards and
  // savedOnServer whether the typed name reached the brand row; a row that leaves out saveFails
  // gets false.
  struct Case {
    const char* what;
    const char* answer;  // nullptr: a tap beside the dialog
    bool left;
    bool savedOnServer;
    bool saveFails = false;
  };
  const Case cases[] = {
      {.what = "tap outside: stay", .answer = nullptr, .left = false, .savedOnServer = false},
      {.what = "discard: leave unsaved", .answer = "leave_discard", .left = true, .savedOnServer = false},
      {.what = "save failing: stay with the changes",
       .answer = "leave_save",
       .left = false,
       .savedOnServer = false,
       .saveFails = true},
      {.what = "save: saved, then leave", .answer = "leave_save", .left = true, .savedOnServer = true},
  };
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // An empty page below the settings gives the back step somewhere to return to.
    nav->replaceAll(new QWidget, "/pos");
    auto* screen = new StoreSettingsScreen(demo);
    nav->push(screen, "/settings");
    QPointer<StoreSettingsScreen> guard(screen);
    ASSERT_TRUE(waitUntil([&] { return guard && guard->state()->isOwner && !nav->transitionRunning(); }));
    // A new name in each round, ร้าน 1, ร้าน 2 and so on, so that a name found on the server can
    // only come from this round's save.
    const QString typed = QString("ร้าน %1").arg(++round);
    auto* name = child<QLineEdit>(screen, "field_name");
    name->selectAll();
    name->setFocus();
    typeText(name, typed);
    // Escape in the field asks to go back. With the name changed, this must bring up the dialog
    // instead of leaving.
    QTest::keyClick(name, Qt::Key_Escape);
    QWidget* dialog = visible("store_settings_leave_dialog");
    ASSERT_NE(dialog, nullptr);
    const QList<QLabel*> labels = dialog->findChildren<QLabel*>();
    QStringList texts;
    for (QLabel* l : labels) texts << l->text();
    EXPECT_TRUE(texts.contains("ยังไม่ได้บันทึกข้อมูล"));
    EXPECT_TRUE(texts.contains("มีการเปลี่ยนแปลงที่ยังไม่ได้บันทึก"));
    EXPECT_TRUE(texts.contains("ต้องการบันทึกก่อนออกจากหน้านี้หรือไม่?"));
    if (round == 1) {
      waitUntilShown(dialog);
      grab(window.get(), "store_settings_leave_dialog_wide");
    }
    // Set only once the page has loaded and the dialog is up, so that the save is the request that
    // meets it.
    if (c.saveFails) ASSERT_TRUE(server->setFault("POST", "/api/settings", 500, 1));
    if (c.answer) {
      tap(dialog->findChild<QPushButton*>(c.answer));
    } else {
      // The modal covers the window around the dialog, so a point near its corner lies beside the
      // dialog and counts as a tap outside.
      QWidget* barrier = qv::ui::ResponsiveModal::of(dialog);
      ASSERT_NE(barrier, nullptr);
      QTest::mouseClick(barrier, Qt::LeftButton, {}, QPoint(5, 5));
      processEvents();
    }
    // Ends when the page is gone, or when it is still there with neither a save nor a transition
    // running. The result is not looked at, as the checks below decide.
    waitUntil([&] { return !guard || (!guard->state()->saving && !nav->transitionRunning()); }, 3000);
    processEvents();
    // The screen may be deleted by now: its address is only compared here and never followed.
    EXPECT_EQ(nav->currentScreen() != screen, c.left);
    EXPECT_EQ(server->scalar("SELECT name FROM brands WHERE id = ?", {demo}).toString() == typed, c.savedOnServer);
    if (c.saveFails) {
      EXPECT_EQ(toastText(), StoreSettingsScreenState::kSaveFailedMessage);
      EXPECT_TRUE(guard && guard->state()->hasUnsavedChanges()) << "the typed name is still there";
      // Cleared before the next row, whose save has to succeed.
      server->setFault("POST", "/api/settings", 0, 0);
    }
  }
}

TEST_F(StoreSettingsOnServer, NonOwnerAnsweringSaveIsRefusedAndStays) {
  signInCashier();
  nav->replaceAll(new QWidget, "/pos");
  auto* screen = new StoreSettingsScreen(demo);
  nav->push(screen, "/settings");
  QPointer<StoreSettingsScreen> guard(screen);
  ASSERT_TRUE(waitUntil([&] { return guard && !guard->state()->loading && !guard->state()->name.isEmpty(); }));
  // The fields are disabled for a cashier, so the change is made in the state to have the dialog
  // come up at all.
  screen->state()->name += "x";
  // The task is kept and not awaited yet: it ends only after the dialog has been answered, and the
  // answer is the tap further down.
  auto back = screen->requestBack();
  QWidget* dialog = visible("store_settings_leave_dialog");
  ASSERT_NE(dialog, nullptr);
  tap(dialog->findChild<QPushButton*>("leave_save"));
  await(std::move(back));
  EXPECT_TRUE(waitUntil([&] { return toastText() == "คุณไม่มีสิทธิ์แก้ไขข้อมูลร้าน"; }));
  // Nothing was saved, so the changes keep the page.
  processEvents();
  EXPECT_EQ(nav->currentScreen(), screen);
  EXPECT_TRUE(screen->state()->hasUnsavedChanges());
}

// Swaps the session while the page is open. The token read at opening is logged out on the server,
// so a save that still sent it would be refused.
TEST_F(StoreSettingsOnServer, TheSaveSendsTheTokenAsItStandsThenNotTheOneReadAtOpening) {
  auto* screen = open();
  StoreSettingsScreenState* s = screen->state();
  const QString atOpening = s->token.value_or("");
  ASSERT_FALSE(atOpening.isEmpty());
  // A new session since: the one the screen read at opening is revoked.
  signInOwner();
  const QString now = await(qv::StorageService::getStoredAccessToken()).value_or("");
  ASSERT_NE(now, atOpening);
  ASSERT_EQ(server->request("POST", "/api/auth/logout", "{}", atOpening).status, 200);
  s->phone = "0823456789";
  const bool saved = await(s->saveSettings());
  EXPECT_TRUE(saved);
  EXPECT_EQ(serverRecord().value("phone").toString(), "0823456789");
  // The save also leaves the current token in the state, in place of the revoked one.
  EXPECT_EQ(s->token.value_or(""), now);
}

TEST_F(StoreSettingsOnServer, TheUploadedLogoIsWebP) {
  auto* screen = open();
  StoreSettingsScreenState* s = screen->state();
  const QDir folder(server->dataDir() + "/images/uploads/" + demo);
  const QStringList before = folder.entryList(QDir::Files);
  s->setPickedLogo(pngOf(QColor(20, 90, 200), 200));
  ASSERT_TRUE(await(s->saveSettings()));
  QStringList added = folder.entryList(QDir::Files);
  // Taking away the names that were there before leaves just the file this save added, whatever it
  // is called.
  for (const QString& f : before) added.removeAll(f);
  ASSERT_EQ(added.size(), 1);
  // The server's file and the local copy are both checked, since printing reads the local one.
  for (const QString& path : {folder.filePath(added.first()), StoreSettingsScreenState::localLogoFileOf(demo)}) {
    QImageReader reader(path);
    EXPECT_EQ(reader.format(), "webp") << path.toStdString();
    const QImage img = reader.read();
    ASSERT_FALSE(img.isNull()) << path.toStdString();
    // Drawn with blue 200; above 150 the picture has survived the conversion and is not just a
    // file that can be read.
    EXPECT_GT(img.pixelColor(img.width() / 2, img.height() / 2).blue(), 150);
  }
}

TEST_F(StoreSettingsOnServer, WithoutChangesBackLeavesAndAloneItGoesHome) {
  auto* screen = open();
  QPointer<StoreSettingsScreen> guard(screen);
  // Makes sure the page stands alone, so that going back cannot simply uncover a page below it.
  ASSERT_EQ(nav->depth(), 1);
  await(screen->requestBack());
  // Nothing below it: the start route takes its place.
  EXPECT_TRUE(waitUntil([&] { return !guard; }));
}

// ------------------------------------------------------- route and actions

TEST_F(StoreSettingsOnServer, RouteShowsTheScreenForTheStoredStoreOrTheSignInPage) {
  // No store id stored: the sign-in page.
  signOut();
  auto* route = new qv::StoreSettingsScreenRoute;
  nav->replaceAll(route, "/settings");
  QPointer<qv::StoreSettingsScreenRoute> guard(route);
  // The route first shows a waiting page while it looks up the stored store. Only what takes that
  // page's place is its answer.
  ASSERT_TRUE(waitUntil(
      [&] { return guard && guard->content() && guard->content()->objectName() != "store_settings_route_waiting"; }));
  EXPECT_EQ(dynamic_cast<StoreSettingsScreen*>(route->content()), nullptr);

  signInOwner();
  // Built through the route table this time, so the path's entry there is checked along with the
  // route itself.
  QWidget* page = qv::buildRouteScreen("/settings");
  auto* signedIn = dynamic_cast<qv::StoreSettingsScreenRoute*>(page);
  ASSERT_NE(signedIn, nullptr);
  nav->replaceAll(page, "/settings");
  ASSERT_TRUE(waitUntil([&] { return dynamic_cast<StoreSettingsScreen*>(signedIn->content()) != nullptr; }));
  auto* screen = static_cast<StoreSettingsScreen*>(signedIn->content());
  EXPECT_EQ(screen->state()->brandId(), demo);
  EXPECT_TRUE(waitUntil([&] { return screen->state()->isOwner; }));

  // The sign-in's first screen by name.
  QWidget* byName = qv::buildScreen("StoreSettingsScreen", {{"brandId", demo}, {"initialTab", 0}, {"autoOpen", false}});
  ASSERT_NE(dynamic_cast<StoreSettingsScreen*>(byName), nullptr);
  EXPECT_EQ(static_cast<StoreSettingsScreen*>(byName)->state()->brandId(), demo);
  // Never handed to the navigator, so nothing else would delete it.
  delete byName;
}

TEST_F(StoreSettingsOnServer, QuickActionsOfferOnlyScreensThatExistAndStaffOpensAndReturns) {
  nav->replaceAll(new QWidget, "/pos");
  auto* screen = new StoreSettingsScreen(demo);
  nav->push(screen, "/settings");
  QPointer<StoreSettingsScreen> guard(screen);
  ASSERT_TRUE(waitUntil([&] { return guard && guard->state()->isOwner && !nav->transitionRunning(); }));
  processEvents();
  const auto& links = qv::storeSettingsLinks();
  // Compares the presence of the button with the presence of its link, so the check holds both
  // ways: no button without a screen behind it, and none missing when there is one.
  EXPECT_EQ(child<QPushButton>(screen, "quick_pos_options") != nullptr, bool(links.posOptions));
  EXPECT_EQ(child<QPushButton>(screen, "quick_receipt") != nullptr, bool(links.receiptSettings));
  auto* staff = child<QPushButton>(screen, "quick_staff");
  ASSERT_NE(staff, nullptr);
  EXPECT_TRUE(staff->isVisible());
  // The analytics switch is offered only with its service.
  EXPECT_EQ(child<QWidget>(screen, "ocr_analytics_card") != nullptr, bool(links.ocrAnalyticsEnabled));

  tap(staff);
  ASSERT_TRUE(waitUntil([&] { return dynamic_cast<qv::StaffManagementScreen*>(nav->currentScreen()) != nullptr; }));
  // Three pages: the empty one, the settings and the staff page on top. The settings were kept
  // below and not replaced.
  EXPECT_EQ(nav->depth(), 3);
  // The opening transition has to end before the pop, so that the way back does not start in the
  // middle of it.
  waitUntil([&] { return !nav->transitionRunning(); });
  nav->pop();
  EXPECT_TRUE(waitUntil([&] { return nav->currentScreen() == screen; }));

  // The receipt and printer settings of this store.
  ASSERT_TRUE(bool(links.receiptSettings));
  waitUntil([&] { return !nav->transitionRunning(); });
  tap(child<QPushButton>(screen, "quick_receipt"));
  ASSERT_TRUE(waitUntil([&] { return dynamic_cast<qv::ReceiptSettingsScreen*>(nav->currentScreen()) != nullptr; }));
  EXPECT_EQ(nav->depth(), 3);
  waitUntil([&] { return !nav->transitionRunning(); });
  nav->pop();
  EXPECT_TRUE(waitUntil([&] { return nav->currentScreen() == screen; }));
}

// ---------------------------------------------------------------- pictures

TEST_F(StoreSettingsOnServer, PicturesWideAndNarrow) {
  auto* screen = open();
  // The branch choice brings up the number field, so the pictures show the form at its fullest.
  screen->state()->chooseBranch();
  processEvents();
  grab(window.get(), "store_settings_wide");
  // Taken of the content widget and not of the window, so the part scrolled out of sight is in the
  // picture too.
  grab(child<QWidget>(screen, "store_settings_content"), "store_settings_whole_page_wide");
  auto* scroll = child<QWidget>(screen, "store_settings_scroll");
  ASSERT_NE(scroll, nullptr);
  window->resize(400, 860);
  // The navigator is placed by hand and by no layout, so it does not follow the window's new size
  // by itself.
  nav->setGeometry(window->rect());
  processEvents(6);
  grab(window.get(), "store_settings_narrow");
  grab(child<QWidget>(screen, "store_settings_content"), "store_settings_whole_page_narrow");
  // The cards fit the narrow width: nothing wider than the window.
  auto* content = child<QWidget>(screen, "store_settings_content");
  // Content wider than the 400 of the window would be cut off at the side.
  EXPECT_LE(content->width(), window->width());
  EXPECT_LE(child<QWidget>(screen, "tax_invoice_card")->width(), window->width());
}

}  // namespace
