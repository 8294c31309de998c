// The staff road against the local server over real HTTPS: the owner
// creates a cashier through the dialogs, the cashier signs in where the
// permissions allow and is refused elsewhere, the owner edits, detaches and
// deletes the account; leaving a shop with unsent payments; avatar uploads
// shown in the staff list and the drawer; screenshots of every screen.
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QPointer>
#include <functional>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "account/login.h"
#include "account/permission_route_helper.h"
#include "account/profile_cache_service.h"
#include "account/saved_accounts_service.h"
#include "dashboard/widgets/dashboard_screen.h"
#include "data/database_helper.h"
#include "file_selector/file_dialog_observer.h"
#include "file_selector/file_selector_plugin.h"
#include "shell/quorvane_app.h"
#include "shell/widgets/app_sidebar.h"
#include "shell/widgets/placeholder_screen.h"
#include "staff/staff_forms.h"
#include "staff/widgets/account_settings_screen.h"
#include "staff/widgets/help_support_screen.h"
#include "staff/widgets/privacy_security_screen.h"
#include "staff/widgets/profile_screen.h"
#include "staff/widgets/staff_avatar_picker.h"
#include "staff/widgets/staff_dialogs.h"
#include "staff/widgets/staff_history_dialog.h"
#include "staff/widgets/staff_management_screen.h"
#include "support/drawn_picture.h"
#include "support/app_against_server.h"
#include "support/test_support.h"
#include "cart/walk_in_bill.h"
#include "data/unsent_local_bills.h"
#include "tables/table_order_rules.h"
#include "tables/table_order_store.h"
#include "ui/app_toast.h"
#include "ui/avatar_tile.h"
#include "ui/cors_safe_network_image.h"
#include "ui/navigator.h"
#include "ui/overlay_card.h"
#include "ui/responsive_modal.h"
#include "ui/widgets/avatar_crop_dialog.h"
#include "ui/widgets/image_cropper_helper.h"
#include "ui/overlay_host.h"

using namespace qvtest;
using qv::AuthStep;
using qv::LoginPageState;

namespace {

// Fixture for the cases below: one window with a navigator and an overlay host, as the program
// has, in front of the server of the base class. Sign-in runs through the page state without a
// page, while the other helpers find visible widgets by type or object name and click them. The
// finders poll, since screens and dialogs appear only after server answers.
class StaffRoad : public AppAgainstServerTest {
 protected:
  static void SetUpTestSuite() {
    // Set before the base class prepares the suite, so that whatever it starts inherits the value.
    // staffEmail() builds its addresses with the same domain.
    qputenv("QV_STAFF_EMAIL_DOMAIN", "staff.zarvo.local");
    qv::installProgramHooks();
    qv::applyTheme();  // the bundled Thai fonts
    // Static because the plugin is handed a bare pointer to the registrar, which has to stay valid
    // after this function returns.
    static quorvane::PluginRegistrar registrar(QStringLiteral("FileSelectorPlugin"));
    FileSelectorPluginRegisterWithRegistrar(reinterpret_cast<QvPluginRegistrarRef>(&registrar));
    AppAgainstServerTest::SetUpTestSuite();
  }

  // Each case starts signed out against the store as seeded: the cases add
  // staff, change passwords and names, and join the other owner to the store.
  void SetUp() override {
    AppAgainstServerTest::SetUp();
    ASSERT_TRUE(server->resetData()) << server->serverLog().toStdString();
    window = std::make_unique<QWidget>();
    window->resize(1280, 800);
    nav = new qv::Navigator(window.get());
    // No layout ties the navigator to the window, so its size is set by hand here and again after
    // every window resize in the cases below.
    nav->setGeometry(window->rect());
    qv::Navigator::setGlobal(nav);
    qv::ui::OverlayHost::setGlobal(qv::ui::OverlayHost::install(window.get()));
    window->show();
  }
  void TearDown() override {
    // The observers set by the cases capture the path of a file in a temporary folder, so none may
    // survive into the next case.
    qvfileselector::setDialogObserverForTesting(nullptr);
    // The navigator is a child of the window and dies with it on the next line; the global pointer
    // is cleared first so that it never dangles.
    qv::Navigator::setGlobal(nullptr);
    window.reset();
  }

  // Signs in through the sign-in page's state; the screen it lands on.
  QString signIn(const QString& email, const QString& password, QString* error = nullptr) {
    // The sign-in state runs without its page. Its three navigation hooks all lead to one
    // recorder, so the result is the same whether the sign-in pushes or replaces. A placeholder
    // screen gives its screen name, other widgets their object name, and the result stays empty
    // when the sign-in goes nowhere.
    auto s = std::make_unique<LoginPageState>(AuthStep::login);
    QString landed;
    const auto record = [&landed](QWidget* w, QString) {
      auto* p = dynamic_cast<qv::PlaceholderScreen*>(w);
      landed = p ? p->screenName() : w->objectName();
      // No navigator takes this screen, so the recorder has to dispose of it. Deferred deletion
      // lets the code that called the hook finish first.
      w->deleteLater();
    };
    s->replaceAllRoutes = record;
    s->pushRoute = record;
    s->replaceRoute = record;
    s->email = email;
    s->password = password;
    await(s->login());
    if (error && s->message) *error = *s->message;
    return landed;
  }

  // Polls until a visible widget of the type, and of the name if one is given, exists in the
  // window. The last match wins; after the time limit the result is null, which callers check
  // before using it.
  template <typename T>
  T* waitFor(const char* name = nullptr) {
    T* found = nullptr;
    // Closed dialogs linger hidden until their deferred deletion: the visible one.
    waitUntil([&] {
      // Cleared on each pass so that a pointer from an earlier pass, perhaps deleted since, is
      // never returned.
      found = nullptr;
      const QList<T*> all = name ? window->findChildren<T*>(QString::fromLatin1(name)) : window->findChildren<T*>();
      for (T* w : all)
        if (w->isVisible()) found = w;
      return found != nullptr;
    });
    return found;
  }
  // The fatal check only leaves this helper, not the calling test: a null widget is recorded as a
  // failure and the case goes on without the click. The press lands in the middle of the widget,
  // and pending events run before returning.
  static void tap(QWidget* w) {
    ASSERT_NE(w, nullptr);
    QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(w->width() / 2, w->height() / 2));
    processEvents();
  }
  // Like waitFor but below one parent, which must not be null. Hidden matches are skipped, so a
  // dialog closed a moment ago is not picked up in place of the new one.
  QWidget* childOf(QWidget* parent, const QString& name) {
    QWidget* found = nullptr;
    waitUntil([&] {
      for (QWidget* w : parent->findChildren<QWidget*>(name))
        if (w->isVisible()) found = w;
      return found != nullptr;
    });
    return found;
  }

  qv::StaffManagementScreen* openStaffScreen() {
    auto* screen = new qv::StaffManagementScreen;
    nav->replaceAll(screen, "/staff");
    // Becomes null if the screen is deleted while events run, so the wait never reads a dead
    // object. Waiting for the page transition as well keeps later clicks from landing on a moving
    // page.
    QPointer<qv::StaffManagementScreen> guard(screen);
    waitUntil([&] { return guard && !guard->isLoading && !nav->transitionRunning(); });
    processEvents();
    return screen;
  }

  // Owns everything shown in a case; nav below is only a pointer to one of its children.
  std::unique_ptr<QWidget> window;
  qv::Navigator* nav = nullptr;
};

QString staffEmail(const QString& user) { return user + "@staff.zarvo.local"; }

// One account is followed through its whole life: created, narrowed, signed in, widened, detached
// and deleted. The steps share one server state, so each relies on those before it and the order
// cannot be changed.
TEST_F(StaffRoad, OwnerCreatesACashierWhoSignsInWhereThePermissionsAllow) {
  ASSERT_EQ(signIn(server->ownerEmail(), server->passwords().owner), "PosScreen");
  auto* screen = openStaffScreen();
  ASSERT_TRUE(screen->staffList.isEmpty());  // the store as seeded: no staff accounts yet
  EXPECT_NE(screen->findChild<QWidget*>("staff_empty"), nullptr);
  grab(window.get(), "staff_screen_empty_wide");

  tap(screen->findChild<QPushButton*>("add_staff_fab"));
  auto* dialog = waitFor<qv::CreateStaffDialog>();
  ASSERT_NE(dialog, nullptr);
  // The details first: nothing goes to the permissions with a short password.
  static_cast<QLineEdit*>(childOf(dialog, "name_field"))->setText("น้องน้ำใส");
  // Typed with blanks and a capital on purpose: the preview checked below already shows the
  // cleaned form, "namsai" in front of the staff domain.
  static_cast<QLineEdit*>(childOf(dialog, "username_field"))->setText(" Namsai ");
  // Five characters, one below the minimum of six, so the next button must leave the dialog at
  // step 0.
  static_cast<QLineEdit*>(childOf(dialog, "password_field"))->setText("12345");
  EXPECT_EQ(static_cast<QLabel*>(childOf(dialog, "login_email_preview"))->text(),
            "อีเมลเข้าระบบ: " + staffEmail("namsai"));
  tap(childOf(dialog, "next_button"));
  EXPECT_EQ(dialog->form.step, 0);
  static_cast<QLineEdit*>(childOf(dialog, "password_field"))->setText("namsai-pass-1");
  grab(window.get(), "staff_create_details_wide");
  tap(childOf(dialog, "next_button"));
  ASSERT_EQ(dialog->form.step, 1);
  EXPECT_NE(dialog->findChild<QWidget*>("permissions_grid_wide"), nullptr);
  // From the cashier defaults to exactly receipt history and the dashboard.
  for (const char* key : {"pos", "kitchen", "table", "dashboard"})
    tap(childOf(dialog, QStringLiteral("permission_card_") + key));
  // Each tap toggles a card: the three defaults pos, kitchen and table go, and dashboard is added
  // behind the remaining receipt_history. The keys keep the order in which they were added; sorted
  // keys would put dashboard first.
  EXPECT_EQ(dialog->form.selectedPermissions.keys(), (QStringList{"receipt_history", "dashboard"}));
  EXPECT_TRUE(static_cast<QPushButton*>(childOf(dialog, "step_tab_1"))->text().contains("(2)"));
  grab(window.get(), "staff_create_permissions_wide");
  tap(childOf(dialog, "create_button"));

  auto* summary = waitFor<QWidget>("created_account_summary");
  ASSERT_NE(summary, nullptr) << server->serverLog().toStdString();
  EXPECT_EQ(summary->findChild<QLabel*>("summary_email")->text(), staffEmail("namsai"));
  // The summary hides the password behind one bullet for each of the 13 characters of
  // "namsai-pass-1", while the copy button puts the readable password on the clipboard.
  EXPECT_EQ(summary->findChild<QLabel*>("summary_password")->text(), QString(13, QChar(0x2022)));
  tap(summary->findChild<QPushButton*>("summary_copy"));
  EXPECT_TRUE(QApplication::clipboard()->text().contains("รหัสผ่าน: namsai-pass-1"));
  grab(window.get(), "staff_created_summary_wide");
  tap(summary->findChild<QPushButton*>("summary_ok"));

  // The list shows the account; the device offers it for quick sign-in.
  ASSERT_EQ(screen->staffList.size(), 1);
  // The id leads to this account everywhere below: in the database, among the saved accounts and
  // in the names of the staff cards.
  const QString staffId = screen->staffList[0].value("id").toString();
  EXPECT_EQ(screen->staffList[0].value("email"), staffEmail("namsai"));
  // The server stores the permissions as JSON text in the order of the dialog, so the whole text
  // can be compared.
  EXPECT_EQ(server->scalar("SELECT permissions FROM brand_members WHERE user_id = ?", {staffId}).toString(),
            "[\"receipt_history\",\"dashboard\"]");
  const auto saved = await(qv::SavedAccountsService::getSavedAccounts());
  const auto it =
      std::find_if(saved.begin(), saved.end(), [&](const qv::SavedAccount& a) { return a.userId == staffId; });
  // Fatal, because the next line reads through the iterator.
  ASSERT_NE(it, saved.end());
  EXPECT_EQ(it->password.value_or(""), "namsai-pass-1");
  processEvents();
  grab(window.get(), "staff_screen_list_wide");
  window->resize(420, 800);
  nav->setGeometry(window->rect());
  processEvents();
  grab(window.get(), "staff_screen_list_narrow");
  window->resize(1280, 800);
  nav->setGeometry(window->rect());

  // The cashier signs in and lands on the dashboard (before receipt history).
  EXPECT_EQ(signIn(staffEmail("namsai"), "namsai-pass-1"), "DashboardScreen");
  // A second session, taken straight from the server and kept until after the detaching, where the
  // same token must be answered with 401.
  const QString cashierToken = server->login(staffEmail("namsai"), "namsai-pass-1");
  ASSERT_FALSE(cashierToken.isEmpty());
  // The server has to refuse on its own, whatever the screens hide. The same token is accepted for
  // /api/pos/init below, so the 403 answers come from missing rights and not from a bad session.
  EXPECT_EQ(server
                ->post("/api/settings", QJsonObject{{"config", QJsonObject{{"x", 1}}}}, cashierToken,
                       LocalServer::demoBrandId())
                .status,
            403);
  EXPECT_EQ(server->get("/api/staff", cashierToken).status, 403);
  EXPECT_EQ(server->post("/api/staff", QJsonObject{{"action", "create"}}, cashierToken).status, 403);
  EXPECT_EQ(server->get("/api/pos/init", cashierToken, LocalServer::demoBrandId()).status, 200);
  // Nor does the program open the staff screen for the cashier.
  QWidget* refused = qv::buildNamedRoute("/staff");
  EXPECT_EQ(qobject_cast<qv::StaffManagementScreen*>(refused), nullptr);
  // It shows the cashier's first screen instead, the dashboard.
  EXPECT_NE(qobject_cast<qv::dashboard::DashboardScreen*>(refused), nullptr);
  // Built outside any navigator and without a parent, so the test has to delete it.
  delete refused;

  // The owner adds the kitchen: the cashier now starts there.
  ASSERT_EQ(signIn(server->ownerEmail(), server->passwords().owner), "PosScreen");
  // A new screen is needed: its list has to be loaded under the owner's session, after the
  // cashier's sign-in in between.
  screen = openStaffScreen();
  ASSERT_EQ(screen->staffList.size(), 1);
  QWidget* card = childOf(screen, "staff_card_" + staffId);
  tap(childOf(card, "staff_edit"));
  auto* edit = waitFor<qv::EditStaffDialog>();
  ASSERT_NE(edit, nullptr);
  tap(childOf(edit, "step_tab_1"));
  tap(childOf(edit, "permission_card_kitchen"));
  grab(window.get(), "staff_edit_permissions_wide");
  tap(childOf(edit, "save_button"));
  // Saving goes through the server, so the stored row is polled. The added kitchen stands last in
  // the text.
  ASSERT_TRUE(waitUntil([&] {
    return server->scalar("SELECT permissions FROM brand_members WHERE user_id = ?", {staffId}).toString() ==
           "[\"receipt_history\",\"dashboard\",\"kitchen\"]";
  }));
  waitUntil([&] { return !screen->isLoading; });
  // Kitchen is last in the stored list and still decides the first screen, so the landing follows
  // a fixed order of screens and not the order of the permissions.
  EXPECT_EQ(signIn(staffEmail("namsai"), "namsai-pass-1"), "KitchenScreen");

  // Detached: the name is free again, the device forgets it, the sign-in fails.
  ASSERT_EQ(signIn(server->ownerEmail(), server->passwords().owner), "PosScreen");
  screen = openStaffScreen();
  // The same button has two meanings: on an active account it detaches, and on a detached one,
  // further down, it deletes for good.
  tap(childOf(childOf(screen, "staff_card_" + staffId), "staff_remove"));
  auto* yes = childOf(window.get(), "confirm_yes");
  grab(window.get(), "staff_detach_confirm_wide");
  tap(yes);
  ASSERT_TRUE(waitUntil(
      [&] { return server->scalar("SELECT is_active FROM staff_accounts WHERE id = ?", {staffId}).toInt() == 0; }));
  // A detached account stays in the list as inactive. The screen is polled separately because the
  // database changes before the list has been loaded again.
  waitUntil([&] {
    return !screen->isLoading && !screen->staffList.isEmpty() && screen->staffList[0].value("is_active") == false;
  });
  processEvents();
  grab(window.get(), "staff_screen_detached_wide");
  const auto after = await(qv::SavedAccountsService::getSavedAccounts());
  EXPECT_TRUE(std::none_of(after.begin(), after.end(), [&](const qv::SavedAccount& a) { return a.userId == staffId; }));
  EXPECT_NE(server->loginReply(staffEmail("namsai"), "namsai-pass-1").status, 200);
  // The token was issued before the detaching and worked then, so 401 shows that open sessions end
  // too, not only new sign-ins.
  EXPECT_EQ(server->get("/api/pos/init", cashierToken, LocalServer::demoBrandId()).status, 401);

  // The history of the detached row, then the permanent deletion.
  tap(childOf(screen, "staff_card_" + staffId));
  auto* history = waitFor<qv::StaffHistoryDialog>();
  ASSERT_NE(history, nullptr);
  // A detached account's history offers no way to its permissions and carries a row saying that it
  // is detached.
  EXPECT_EQ(history->findChild<QWidget*>("edit_permissions"), nullptr);
  EXPECT_NE(history->findChild<QWidget*>("detached_row"), nullptr);
  grab(window.get(), "staff_history_detached_wide");
  tap(history->findChild<QPushButton*>("close_button"));
  tap(childOf(childOf(screen, "staff_card_" + staffId), "staff_remove"));
  tap(childOf(window.get(), "confirm_yes"));
  ASSERT_TRUE(waitUntil([&] { return server->scalar("SELECT COUNT(*) FROM staff_accounts").toInt() == 0; }));
  // The deletion removes the user itself as well as the staff entry; that frees the name for the
  // account created next.
  EXPECT_EQ(server->scalar("SELECT COUNT(*) FROM users WHERE id = ?", {staffId}).toInt(), 0);
  // The user name can be given to someone new.
  EXPECT_EQ(server
                ->post("/api/staff",
                       QJsonObject{{"action", "create"},
                                   {"full_name", "ใหม่"},
                                   {"username", "namsai"},
                                   {"password", "another-pass"},
                                   {"role", "chef"}},
                       server->login(server->ownerEmail(), server->passwords().owner))
                .status,
            200);
}

// F5 (the desktop's pull-to-refresh) loads the list again.
TEST_F(StaffRoad, F5ReloadsTheStaffList) {
  // The seeded staff accounts are added once per server's data.
  ASSERT_TRUE(server->resetData()) << server->serverLog().right(1500).toStdString();
  ASSERT_EQ(signIn(server->ownerEmail(), server->passwords().owner), "PosScreen");
  auto* screen = openStaffScreen();
  // Only the difference counts, so the check does not depend on how many accounts the list starts
  // with.
  const qsizetype before = screen->staffList.size();
  // Meanwhile the seeded cashier and chef become staff accounts on the server.
  QProcess admin;
  // The accounts are added by a separate process on the same data folder, behind the back of the
  // open screen. The unchanged count below shows that the list does not refresh by itself.
  admin.start(QStringLiteral(QV_SERVER_PROGRAM_FOR_TESTS), {"--data-dir", server->dataDir(), "admin", "demo-staff"});
  ASSERT_TRUE(admin.waitForFinished(30000));
  ASSERT_EQ(admin.exitCode(), 0) << admin.readAllStandardError().toStdString();
  processEvents();
  EXPECT_EQ(screen->staffList.size(), before);
  // The key as the window receives it, routed to the focused screen.
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  // Sent to the native window instead of a widget, so the key takes the normal route to whatever
  // has the focus. That is why the window has to be active first.
  QTest::keyClick(window->windowHandle(), Qt::Key_F5);
  EXPECT_TRUE(waitUntil([&] { return screen->staffList.size() == before + 2 && !screen->isLoading; }));
}

TEST_F(StaffRoad, TheStaffPathsGuardTheirInput) {
  const QString owner = server->login(server->ownerEmail(), server->passwords().owner);
  const QString other = server->login(server->otherOwnerEmail(), server->passwords().other);
  struct Row {
    QJsonObject body;
    int status;
  };
  // Each row breaks one rule and must give 400: a user name with path characters, a password of
  // five characters, the role owner, an unknown permission beside a valid one, an empty name and
  // an unknown action. The checks go straight to the server, past the checks of the dialogs.
  const Row rows[] = {
      {.body = {{"action", "create"}, {"full_name", "a"}, {"username", "../x"}, {"password", "secret1"}},
       .status = 400},
      {.body = {{"action", "create"}, {"full_name", "a"}, {"username", "okname"}, {"password", "12345"}},
       .status = 400},
      {.body = {{"action", "create"},
                {"full_name", "a"},
                {"username", "okname"},
                {"password", "secret1"},
                {"role", "owner"}},
       .status = 400},
      {.body = {{"action", "create"},
                {"full_name", "a"},
                {"username", "okname"},
                {"password", "secret1"},
                {"permissions", QJsonArray{"pos", "root"}}},
       .status = 400},
      {.body = {{"action", "create"}, {"full_name", ""}, {"username", "okname"}, {"password", "secret1"}},
       .status = 400},
      {.body = {{"action", "drop"}}, .status = 400},
  };
  for (const Row& r : rows) EXPECT_EQ(server->post("/api/staff", r.body, owner).status, r.status);
  // Another owner's store is not this owner's to manage.
  EXPECT_EQ(server->get("/api/staff", owner, LocalServer::otherBrandId()).status, 403);
  // The other owner's token is valid by itself, and a request without any token gives 401 instead
  // of 403: not signed in and not allowed stay apart.
  EXPECT_EQ(server->get("/api/staff", other).status, 200);
  EXPECT_EQ(server->get("/api/staff").status, 401);
  // Sent with a valid token, so the 400 is about the body and not about the sign-in.
  const auto up = server->request("POST", "/api/upload", "not multipart", owner);
  EXPECT_EQ(up.status, 400);
}

QByteArray pngOf(QColor colour, int size = 64) { return qvtest::drawnPicture(colour, QSize(size, size)); }

TEST_F(StaffRoad, AvatarUploadIsStoredAndShownInTheStaffListAndTheDrawer) {
  ASSERT_EQ(signIn(server->ownerEmail(), server->passwords().owner), "PosScreen");
  QTemporaryDir dir;
  const QString file = dir.filePath("face.png");
  {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // 900 pixels wide, above the limit of 600, so the stored copy has to come out smaller than the
    // file.
    f.write(pngOf(QColor(200, 30, 30), 900));
  }
  // Answers the file dialog in place of a user. The timer lets the dialog start before it is
  // closed. The signal is emitted by hand because done() alone does not send it, and the cast is
  // needed because QFileDialog makes done() protected while QDialog leaves it public.
  qvfileselector::setDialogObserverForTesting([file](QFileDialog* fd) {
    QTimer::singleShot(0, fd, [fd, file] {
      emit fd->filesSelected({file});
      static_cast<QDialog*>(fd)->done(QDialog::Accepted);
    });
  });
  // The staff picker's upload: into the store's staff folder, at most 600 px.
  std::optional<QString> reported;
  QString problem;
  // The callbacks write into local variables of this test, so the picker is deleted by hand below
  // instead of being left to the window.
  auto* picker = new qv::StaffAvatarPicker(
      std::nullopt, LocalServer::demoBrandId(), "cashier", [&](std::optional<QString> u) { reported = u; },
      [&](QString m, bool) { problem = m; }, window.get());
  picker->show();
  await(picker->pickAndUpload());
  ASSERT_TRUE(reported.has_value()) << problem.toStdString();
  EXPECT_TRUE(reported->startsWith(server->baseUrl() + "/images/uploads/" + LocalServer::demoBrandId() + "/staff/"));
  // The reported address is complete; the server helper takes only the path, so the base address
  // is cut off.
  const auto stored = server->request("GET", reported->mid(server->baseUrl().size()));
  ASSERT_EQ(stored.status, 200);
  // The picture is fetched back and decoded, which checks what the server really keeps: 900 pixels
  // became 600.
  QImage back;
  ASSERT_TRUE(back.loadFromData(stored.body));
  EXPECT_EQ(back.width(), 600);
  EXPECT_TRUE(QDir(server->dataDir() + "/images/uploads/" + LocalServer::demoBrandId() + "/staff").exists());
  delete picker;

  // A staff account with it: the list shows that picture.
  const QString owner = server->login(server->ownerEmail(), server->passwords().owner);
  // Created through the server and not the dialogs: only the way from a stored avatar_url to the
  // picture in the list is of interest here.
  ASSERT_EQ(server
                ->post("/api/staff",
                       QJsonObject{{"action", "create"},
                                   {"full_name", "รูป"},
                                   {"username", "withpicture"},
                                   {"password", "secret12"},
                                   {"avatar_url", *reported}},
                       owner)
                .status,
            200);
  auto* screen = openStaffScreen();
  auto* tile = qobject_cast<qv::ui::AvatarTile*>(childOf(screen, "staff_avatar"));
  ASSERT_NE(tile, nullptr);
  ASSERT_NE(tile->networkImage(), nullptr);
  EXPECT_EQ(tile->networkImage()->url(), *reported);
  // The right address alone would not show that the picture arrives, so the load is awaited too.
  EXPECT_TRUE(waitUntil([&] { return tile->networkImage()->state() == qv::ui::CorsSafeNetworkImage::State::Loaded; }));
  grab(window.get(), "staff_screen_avatar_wide");

  // The owner's own avatar through the profile: stored, then in the drawer.
  auto* profile = new qv::ProfileScreen;
  nav->replaceAll(profile, "/profile");
  QPointer<qv::ProfileScreen> pg(profile);
  waitUntil([&] { return pg && !pg->isLoading; });
  // The picture bytes go in directly, without a file dialog or the crop step.
  await(profile->uploadAvatar(pngOf(QColor(20, 120, 220), 300)));
  const QString url = server->scalar("SELECT avatar_url FROM users WHERE id = ?", {LocalServer::ownerId()}).toString();
  ASSERT_TRUE(url.startsWith(server->baseUrl() + "/images/uploads/" + LocalServer::demoBrandId() + "/"));
  EXPECT_EQ(server->request("GET", url.mid(server->baseUrl().size())).status, 200);
  auto* drawer = new qv::AppSidebar("profile", LocalServer::demoBrandId(), window.get());
  drawer->resize(300, 800);
  drawer->show();
  auto* avatar = qobject_cast<qv::ui::AvatarTile*>(drawer->findChild<QWidget*>("avatar"));
  ASSERT_NE(avatar, nullptr);
  // Either a picture already drawn or an image with the new address is enough, since the drawer
  // may still be loading it.
  EXPECT_TRUE(waitUntil([&] {
    return avatar->shown() == qv::ui::AvatarTile::Shown::Picture ||
           (avatar->networkImage() && avatar->networkImage()->url() == url);
  }));
  grab(drawer, "drawer_with_avatar");
  delete drawer;
}

TEST_F(StaffRoad, PicturesOverTheSizeCapAreRefusedByBothPickersBeforeTheyAreRead) {
  ASSERT_EQ(signIn(server->ownerEmail(), server->passwords().owner), "PosScreen");
  // A real picture, padded to one byte over the cap: only its size is wrong.
  QTemporaryDir dir;
  const QString file = dir.filePath("huge.png");
  {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(pngOf(QColor(200, 30, 30), 900));
    // Extends the file in place: the picture at its start stays readable, so a refusal can only
    // come from the size.
    ASSERT_TRUE(f.resize(qv::ui::ImageCropperHelper::kMaxPickedFileBytes + 1));
  }
  qvfileselector::setDialogObserverForTesting([file](QFileDialog* fd) {
    QTimer::singleShot(0, fd, [fd, file] {
      emit fd->filesSelected({file});
      static_cast<QDialog*>(fd)->done(QDialog::Accepted);
    });
  });
  const std::string refused = "ไฟล์รูปใหญ่เกินไป (เกิน 30 MB) กรุณาเลือกไฟล์ที่เล็กกว่านี้";
  // Empty when no toast is up or when it is not an overlay card, so it can be polled without
  // further checks.
  const auto toastText = [] {
    auto* card = qobject_cast<qv::ui::OverlayCard*>(AppToast::current());
    return card ? card->text().toStdString() : std::string();
  };
  const QDir uploads(server->dataDir() + "/images/uploads/" + LocalServer::demoBrandId() + "/staff");
  // Other files may already lie in the folder; comparing the counts shows that none was added.
  const qsizetype uploadsBefore = uploads.entryList(QDir::Files).size();

  // The staff picker: nothing uploaded, nothing reported as chosen.
  std::optional<QString> reported;
  QString problem;
  auto* picker = new qv::StaffAvatarPicker(
      std::nullopt, LocalServer::demoBrandId(), "cashier", [&](std::optional<QString> u) { reported = u; },
      [&](QString m, bool) { problem = m; }, window.get());
  picker->show();
  // Removes an older toast, so the text read below can only come from this attempt.
  AppToast::hide();
  await(picker->pickAndUpload());
  EXPECT_EQ(toastText(), refused);
  EXPECT_FALSE(reported.has_value());
  // The picker tells the user by the toast itself; its message callback stays unused.
  EXPECT_TRUE(problem.isEmpty()) << problem.toStdString();
  EXPECT_EQ(uploads.entryList(QDir::Files).size(), uploadsBefore);
  delete picker;

  // The profile's own picture: no crop dialog opens.
  auto* profile = new qv::ProfileScreen;
  nav->replaceAll(profile, "/profile");
  QPointer<qv::ProfileScreen> pg(profile);
  waitUntil([&] { return pg && !pg->isLoading; });
  AppToast::hide();
  // Not awaited yet: if a crop dialog did open, the task could wait for its answer and hang the
  // test. So the test first waits for either the toast or the dialog, closes a dialog after noting
  // the failure, and only then awaits the task.
  auto picking = profile->pickAvatar();
  const auto cropDialog = [&] { return window->findChild<qv::ui::AvatarCropDialog*>(); };
  waitUntil([&] { return !toastText().empty() || cropDialog(); });
  EXPECT_EQ(toastText(), refused);
  if (qv::ui::AvatarCropDialog* d = cropDialog()) {
    ADD_FAILURE() << "the crop dialog opened with the file";
    qv::ui::ResponsiveModal::finish(d);
  }
  await(std::move(picking));
}

// Two payments the server will not take (their store is not the user's).
void queueTwoUnsendablePayments() {
  // Written straight into the queue table, past the code that normally fills it. The loop gives
  // the order ids o0 and o1, and both rows wait as pending.
  auto db = await(qv::DatabaseHelper::instance().database());
  for (int i = 0; i < 2; ++i)
    await(db->execute(
        "INSERT INTO sync_queue(type, payload, status) VALUES(?, ?, 'pending')",
        {"payment", QString("{\"brand_id\":\"no-such-store\",\"order_id\":\"o%1\",\"total_amount\":10}").arg(i)}));
}

// A table bill as the auto-save leaves it: its rows written, nothing queued;
// its line added on this device when addedHere.
void saveTableBill(const QString& brand, const QString& id, bool backendListed, const QString& lineStatus = "active",
                   bool addedHere = false) {
  // One time for the order and its line, so the two rows belong to the same save.
  const QString now = qv::cart::isoNowUtc();
  qv::tables::OrderSave save;
  save.orderRow = {{"id", id},        {"brand_id", brand}, {"table_label", "A1"}, {"status", "pending"},
                   {"type", "table"}, {"total_price", 45}, {"created_at", now},   {"updated_at", now}};
  QVariantMap line{{"id", id + "-line"}, {"product_id", "p1"}, {"product_name", "เอสเพรสโซ่"},
                   {"quantity", 1},      {"price", 45},        {"status", lineStatus},
                   {"created_at", now}};
  // Set only for a line entered here. On a bill the backend already lists, this mark alone makes
  // the bill count as unsent, as the table of steps below shows.
  if (addedHere) line.insert("is_local", true);
  save.itemRows = {qv::tables::autoSaveItemRow(line, id, now, qv::cart::newUuid)};
  // Tells the store whether the backend knows the order; the line has its own mark above.
  save.backendHolds = backendListed;
  ASSERT_TRUE(await(qv::tables::TableOrderStore::save(save)).written);
}

// Two pieces at 45 make the 90 that the callers pass as the bill's total.
QVariantMap walkInLine(const QString& lineId) {
  return {{"id", "p2"}, {"name", "ชาไทย"}, {"qty", 2}, {"price", 45}, {"order_item_id", lineId}};
}

// What a cashier leaves on the device besides queued payments: a table bill
// auto-saved and never parked, a bill the backend holds with a line added
// here and never parked, a held walk-in bill and the open walk-in bill.
void keepFourBillsThatNeverLeft(const QString& brand) {
  // Adds two table bills, one held bill and one open walk-in bill, which makes 4 rows in the
  // orders table and nothing in the queue.
  saveTableBill(brand, "local-table-1", false);
  saveTableBill(brand, "listed-table-1", true, "active", true);
  await(qv::tables::TableOrderStore::holdBill(brand, "held-1", {walkInLine("held-1-line")}, {}, 90, "บิล 1"));
  await(qv::tables::TableOrderStore::writeWalkInDraft(brand, "draft-1", {walkInLine("draft-1-line")}, 90,
                                                      qv::cart::isoNowUtc()));
}

// Counts orders through a connection of its own, so kept copies can be read as well as the live
// file. -1 means that the file could not be opened or the table not read, while 0 is an empty
// table. Opening read-only also keeps a missing file from being created.
int ordersIn(const QString& file) {
  sqlite3* h = nullptr;
  if (sqlite3_open_v2(file.toUtf8().constData(), &h, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) return -1;
  // The program's own connection may be writing at this moment.
  sqlite3_busy_timeout(h, 5000);
  sqlite3_stmt* st = nullptr;
  int n = -1;
  if (sqlite3_prepare_v2(h, "SELECT COUNT(*) FROM orders", -1, &st, nullptr) == SQLITE_OK &&
      sqlite3_step(st) == SQLITE_ROW)
    n = sqlite3_column_int(st, 0);
  // Also reached when preparing failed; the statement is then null, which SQLite accepts here.
  sqlite3_finalize(st);
  sqlite3_close(h);
  return n;
}

// Counts the queue rows that are not yet done, with the same -1 for a file that cannot be read.
int rowsIn(const QString& file) {
  sqlite3* h = nullptr;
  if (sqlite3_open_v2(file.toUtf8().constData(), &h, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) return -1;
  sqlite3_busy_timeout(h, 5000);
  sqlite3_stmt* st = nullptr;
  int n = -1;
  if (sqlite3_prepare_v2(h, "SELECT COUNT(*) FROM sync_queue WHERE status <> 'done'", -1, &st, nullptr) == SQLITE_OK &&
      sqlite3_step(st) == SQLITE_ROW)
    n = sqlite3_column_int(st, 0);
  sqlite3_finalize(st);
  sqlite3_close(h);
  return n;
}

TEST_F(StaffRoad, EveryBillThatNeverLeftTheDeviceIsCounted) {
  // The numbers below start from zero, so bills left by an earlier case have to go first.
  await(qv::DatabaseHelper::instance().deleteLocalDatabase());
  const QString demo = LocalServer::demoBrandId();
  struct Step {
    const char* what;
    std::function<void()> act;
    // Expected totals after the step, not what the step adds.
    int queued, tableBills, heldBills, walkInBills;
  };
  // The steps build on each other in one database. A step that must not count repeats the numbers
  // before it: the listed table bill leaves 1, and the line added here then raises it to 2.
  // Inserting or moving a step shifts every row after it.
  const Step steps[] = {
      {.what = "nothing yet", .act = [] {}, .queued = 0, .tableBills = 0, .heldBills = 0, .walkInBills = 0},
      {.what = "two payments waiting and one sent",
       .act =
           [] {
             queueTwoUnsendablePayments();
             auto db = await(qv::DatabaseHelper::instance().database());
             // Already sent, so it must not raise the count of 2.
             await(db->execute("INSERT INTO sync_queue(type, payload, status) VALUES('PAYMENT', '{}', 'done')"));
           },
       .queued = 2,
       .tableBills = 0,
       .heldBills = 0,
       .walkInBills = 0},
      {.what = "a table bill auto-saved and never parked",
       .act = [&] { saveTableBill(demo, "t-unsent", false); },
       .queued = 2,
       .tableBills = 1,
       .heldBills = 0,
       .walkInBills = 0},
      {.what = "a table bill the backend has listed, with only its lines",
       .act = [&] { saveTableBill(demo, "t-listed", true); },
       .queued = 2,
       .tableBills = 1,
       .heldBills = 0,
       .walkInBills = 0},
      // Once not counted: the bill had reached the backend, the line never.
      {.what = "a table bill the backend has listed, with a line added here",
       .act = [&] { saveTableBill(demo, "t-listed-added", true, "active", true); },
       .queued = 2,
       .tableBills = 2,
       .heldBills = 0,
       .walkInBills = 0},
      {.what = "a table bill whose lines are all cancelled",
       .act = [&] { saveTableBill(demo, "t-void", false, "cancelled"); },
       .queued = 2,
       .tableBills = 2,
       .heldBills = 0,
       .walkInBills = 0},
      {.what = "a listed bill whose line added here is cancelled",
       .act = [&] { saveTableBill(demo, "t-listed-void", true, "cancelled", true); },
       .queued = 2,
       .tableBills = 2,
       .heldBills = 0,
       .walkInBills = 0},
      {.what = "a held walk-in bill",
       .act =
           [&] {
             await(qv::tables::TableOrderStore::holdBill(demo, "held-a", {walkInLine("held-a-1")}, {}, 90, "บิล"));
           },
       .queued = 2,
       .tableBills = 2,
       .heldBills = 1,
       .walkInBills = 0},
      {.what = "the open walk-in bill",
       .act =
           [&] {
             await(qv::tables::TableOrderStore::writeWalkInDraft(demo, "draft-a", {walkInLine("draft-a-1")}, 90,
                                                                 qv::cart::isoNowUtc()));
           },
       .queued = 2,
       .tableBills = 2,
       .heldBills = 1,
       .walkInBills = 1},
      {.what = "another store's walk-in bill on this device",
       .act =
           [] {
             // The count takes in the whole device and not one store, since deleting the database
             // would take this bill too.
             await(qv::tables::TableOrderStore::writeWalkInDraft("other-store", "draft-b", {walkInLine("draft-b-1")},
                                                                 90, qv::cart::isoNowUtc()));
           },
       .queued = 2,
       .tableBills = 2,
       .heldBills = 1,
       .walkInBills = 2},
      {.what = "a walk-in bill row without lines",
       .act =
           [&] { await(qv::tables::TableOrderStore::writeWalkInDraft(demo, "draft-c", {}, 0, qv::cart::isoNowUtc())); },
       .queued = 2,
       .tableBills = 2,
       .heldBills = 1,
       .walkInBills = 2},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.act();
    // Counted afresh after each step. The last one gives 2 queued, 2 table, 1 held and 2 walk-in
    // bills, so the total is 7.
    const qv::UnsentLocalBills n = await(qv::UnsentLocalBills::count());
    EXPECT_EQ(n.queued, step.queued);
    EXPECT_EQ(n.tableBills, step.tableBills);
    EXPECT_EQ(n.heldBills, step.heldBills);
    EXPECT_EQ(n.walkInBills, step.walkInBills);
    EXPECT_EQ(n.total(), step.queued + step.tableBills + step.heldBills + step.walkInBills);
  }
}

TEST_F(StaffRoad, LeavingAShopWithUnsentPaymentsAsksFirst) {
  // The other store's owner joins the demo store by an invitation.
  QProcess admin;
  // Invites the other owner through the server's admin command, as a cashier with the pos
  // permission only.
  admin.start(QStringLiteral(QV_SERVER_PROGRAM_FOR_TESTS),
              {"--data-dir", server->dataDir(), "admin", "invite", server->otherOwnerEmail(),
               LocalServer::demoBrandId(), "cashier", "pos"});
  ASSERT_TRUE(admin.waitForFinished(30000));
  ASSERT_EQ(admin.exitCode(), 0) << admin.readAllStandardError().toStdString();
  const QString otherToken = server->login(server->otherOwnerEmail(), server->passwords().other);
  // The invitation is accepted directly on the server, which answers that a new sign-in is needed;
  // the program's own sign-in therefore comes only after this.
  const auto accepted = server->request("PATCH", "/api/profile", R"({"action":"accept_invitation"})", otherToken, {},
                                        {{"Content-Type", "application/json"}});
  ASSERT_EQ(accepted.status, 200) << accepted.body.toStdString();
  EXPECT_TRUE(accepted.json.value("requiresRelogin").toBool());

  await(qv::DatabaseHelper::instance().deleteLocalDatabase());
  const QFileInfo dbFile(qv::DatabaseHelper::databasePath());
  // Copies lie beside the database under its name with ".kept-" added. Listing them before and
  // after singles out the one made here.
  const auto keptCopies = [&] { return dbFile.dir().entryList({dbFile.fileName() + ".kept-*"}); };
  const QStringList keptBefore = keptCopies();  // copies kept by earlier runs of this program
  ASSERT_EQ(signIn(server->otherOwnerEmail(), server->passwords().other), "PosScreen");
  // The queue gets 2 rows and the next call adds 4 bills, which gives the 6 that the question has
  // to name.
  queueTwoUnsendablePayments();
  keepFourBillsThatNeverLeft(LocalServer::demoBrandId());
  auto* profile = new qv::ProfileScreen;
  nav->replaceAll(profile, "/profile");
  QPointer<qv::ProfileScreen> pg(profile);
  // The tile is awaited too, as it is looked up right afterwards.
  waitUntil([&] { return pg && !pg->isLoading && pg->findChild<QWidget*>("tile_leave_store"); });
  QWidget* leave = childOf(profile, "tile_leave_store");
  ASSERT_NE(leave, nullptr);
  grab(window.get(), "profile_in_other_shop_wide");
  // Asks the server's database on every call, so it can be compared before and after each answer.
  const auto member = [&] {
    return server
        ->scalar("SELECT COUNT(*) FROM brand_members WHERE user_id = ? AND brand_id = ?",
                 {LocalServer::otherOwnerId(), LocalServer::demoBrandId()})
        .toInt();
  };

  // Asked, told how many, cancelled: nothing sent, nothing deleted.
  tap(leave);
  tap(childOf(window.get(), "confirm_yes"));
  auto* ask = waitFor<QWidget>("unsent_payments_dialog");
  ASSERT_NE(ask, nullptr);
  // Every bill that would go with the database is counted, each kind named.
  const QString asked = ask->findChild<QLabel*>("unsent_text")->text();
  EXPECT_TRUE(asked.contains(" 6 ")) << asked.toStdString();
  // The four kinds add up to the 6 above: 2 queued, 2 table bills, 1 held and 1 open walk-in bill.
  for (const char* kind : {"รอส่งขึ้นระบบ 2", "บิลโต๊ะที่ยังไม่ได้ส่ง 2", "บิลที่พักไว้ 1", "บิลหน้าร้านที่ยังเปิดอยู่ 1"})
    EXPECT_TRUE(asked.contains(QString::fromUtf8(kind))) << kind;
  grab(window.get(), "unsent_payments_dialog_wide");
  tap(ask->findChild<QPushButton*>("unsent_cancel"));
  // The closed dialogs leave the window before the next round.
  ASSERT_TRUE(waitUntil([&] {
    for (const char* n : {"unsent_payments_dialog", "confirm_dialog"})
      for (QWidget* w : window->findChildren<QWidget*>(n))
        if (w->isVisible()) return false;
    return true;
  }));
  // Cancelling has to leave everything as it was: still a member, 2 queue rows, 4 orders and the
  // same screen.
  EXPECT_EQ(member(), 1);
  EXPECT_EQ(rowsIn(qv::DatabaseHelper::databasePath()), 2);
  EXPECT_EQ(ordersIn(qv::DatabaseHelper::databasePath()), 4);
  EXPECT_EQ(nav->currentScreen(), profile);

  // Kept aside: the shop is left and the two payments wait in the copy.
  tap(childOf(profile, "tile_leave_store"));
  tap(childOf(window.get(), "confirm_yes"));
  ask = waitFor<QWidget>("unsent_payments_dialog");
  ASSERT_NE(ask, nullptr);
  tap(ask->findChild<QPushButton*>("unsent_keep"));
  // The result is stored instead of asserted at once, so the text of a toast can be collected and
  // shown with the failure.
  const bool landed = waitUntil([&] { return nav->currentName() == "/login"; });
  QString toast;
  if (QWidget* t = AppToast::current())
    for (QLabel* l : t->findChildren<QLabel*>()) toast += l->text() + " ";
  ASSERT_TRUE(landed) << toast.toStdString() << "\n" << server->serverLog().right(1500).toStdString();
  EXPECT_EQ(member(), 0);
  QStringList kept = keptCopies();
  for (const QString& f : keptBefore) kept.removeAll(f);
  ASSERT_EQ(kept.size(), 1);
  // The copy has to hold the queue and the bills alike, otherwise keeping them would lose what the
  // question listed.
  EXPECT_EQ(rowsIn(dbFile.dir().filePath(kept[0])), 2);
  EXPECT_EQ(ordersIn(dbFile.dir().filePath(kept[0])), 4);
  EXPECT_TRUE(await(qv::StorageService::getStoredAccessToken()).value_or("").isEmpty());
  EXPECT_FALSE(qv::CurrentAccess::hasProfile());
}

// Accepting an invitation switches the shop on the server, after which the
// device must start afresh: with bills still on the device the question
// comes before the answer is sent.
TEST_F(StaffRoad, AnsweringAnInvitationWithBillsOnTheDeviceAsksBeforeTheServerIsTold) {
  QProcess admin;
  admin.start(QStringLiteral(QV_SERVER_PROGRAM_FOR_TESTS),
              {"--data-dir", server->dataDir(), "admin", "invite", server->otherOwnerEmail(),
               LocalServer::demoBrandId(), "cashier", "pos"});
  ASSERT_TRUE(admin.waitForFinished(30000));
  ASSERT_EQ(admin.exitCode(), 0) << admin.readAllStandardError().toStdString();
  const auto member = [&] {
    return server
        ->scalar("SELECT COUNT(*) FROM brand_members WHERE user_id = ? AND brand_id = ?",
                 {LocalServer::otherOwnerId(), LocalServer::demoBrandId()})
        .toInt();
  };
  // An invitation counts as open while it has no answer time, so this falls to 0 once the server
  // has been told.
  const auto pending = [&] {
    return server
        ->scalar("SELECT COUNT(*) FROM staff_invitations WHERE email = ? AND answered_at IS NULL",
                 {server->otherOwnerEmail()})
        .toInt();
  };
  ASSERT_EQ(pending(), 1);
  await(qv::DatabaseHelper::instance().deleteLocalDatabase());
  ASSERT_EQ(signIn(server->otherOwnerEmail(), server->passwords().other), "PosScreen");
  // The bills belong to a store other than the inviting one and the queue stays empty, so the
  // question has to say 4.
  keepFourBillsThatNeverLeft("other-owners-store");
  const QString db = qv::DatabaseHelper::databasePath();

  // The profile offers the invitation; accepting asks first, and cancelling
  // sends nothing.
  auto* profile = new qv::ProfileScreen;
  nav->replaceAll(profile, "/profile");
  QWidget* offer = waitFor<QWidget>("invitation_dialog");
  ASSERT_NE(offer, nullptr);
  tap(offer->findChild<QPushButton*>("invitation_accept"));
  auto* ask = waitFor<QWidget>("unsent_payments_dialog");
  ASSERT_NE(ask, nullptr);
  EXPECT_TRUE(ask->findChild<QLabel*>("unsent_text")->text().contains(" 4 "));
  // The accept button was already pressed, yet the server still holds the invitation as open: the
  // question comes before the request.
  EXPECT_EQ(pending(), 1);
  EXPECT_EQ(member(), 0);
  tap(ask->findChild<QPushButton*>("unsent_cancel"));
  ASSERT_TRUE(waitUntil([&] { return !ask->isVisible(); }));
  // Gives a request that was wrongly started time to go out before the counts are compared again.
  processEvents(5);
  EXPECT_EQ(pending(), 1);
  EXPECT_EQ(member(), 0);
  EXPECT_EQ(ordersIn(db), 4);
  // The next screen is built from this profile, so it has to be loaded.
  ASSERT_TRUE(profile->profile.has_value());

  // The account settings screen answers the same way; deleting the local
  // bills lets the answer go, and the device starts afresh.
  auto* account = new qv::AccountSettingsScreen(profile->profile);
  nav->push(account, "AccountSettingsScreen");
  QWidget* accept = childOf(account, "account_invitation_accept");
  ASSERT_NE(accept, nullptr);
  tap(accept);
  ask = waitFor<QWidget>("unsent_payments_dialog");
  ASSERT_NE(ask, nullptr);
  // Still no member while the question is open; only the choice to delete the bills sends the
  // answer.
  EXPECT_EQ(member(), 0);
  tap(ask->findChild<QPushButton*>("unsent_delete"));
  ASSERT_TRUE(waitUntil([&] { return nav->currentName() == "/login"; }));
  EXPECT_EQ(pending(), 0);
  EXPECT_EQ(member(), 1);
  // Both outcomes are fine: 0 for a database made anew and -1 for a file or table that is gone.
  EXPECT_LE(ordersIn(db), 0);
  EXPECT_TRUE(await(qv::StorageService::getStoredAccessToken()).value_or("").isEmpty());
}

TEST_F(StaffRoad, SignOutEndsTheSessionAndLandsOnTheSignInPage) {
  ASSERT_EQ(signIn(server->ownerEmail(), server->passwords().owner), "PosScreen");
  auto* profile = new qv::ProfileScreen;
  nav->replaceAll(profile, "/profile");
  QPointer<qv::ProfileScreen> pg(profile);
  waitUntil([&] { return pg && !pg->isLoading && !nav->transitionRunning(); });
  processEvents();
  grab(window.get(), "profile_wide");
  // A tap beside the question leaves the user signed in.
  tap(childOf(profile, "sign_out_row"));
  auto* no = childOf(window.get(), "confirm_no");
  tap(no);
  // The stored token shows whether the session lives: it has to outlast the "no" and be gone after
  // the "yes".
  EXPECT_FALSE(await(qv::StorageService::getStoredAccessToken()).value_or("").isEmpty());
  tap(childOf(profile, "sign_out_row"));
  tap(childOf(window.get(), "confirm_yes"));
  ASSERT_TRUE(waitUntil([&] { return nav->currentName() == "/login"; }));
  EXPECT_TRUE(await(qv::StorageService::getStoredAccessToken()).value_or("").isEmpty());
  EXPECT_FALSE(qv::CurrentAccess::hasProfile());
}

// The privacy screen's password change, each refusal before any request and
// the change itself, and its deletion request, against the server.
TEST_F(StaffRoad, PrivacyScreenChangesThePasswordAndSendsTheDeletionRequest) {
  const QString email = LocalServer::cashierEmail();
  const QString old = server->passwords().cashier;
  // Makes sure that the seeded password works, so a later refusal can only come from the change.
  ASSERT_EQ(server->loginReply(email, old).status, 200);
  ASSERT_FALSE(signIn(email, old).isEmpty());
  auto* screen = new qv::PrivacySecurityScreen(QVariantMap{{"email", email}});
  nav->replaceAll(screen, "PrivacySecurityScreen");
  waitUntil([&] { return !nav->transitionRunning(); });
  const auto toastText = [] {
    QWidget* card = AppToast::current();
    return card ? card->accessibleName() : QString();
  };
  struct Try {
    const char* current;
    const char* fresh;
    const char* confirm;
    const char* toast;
    const char* signsInWith;  // the password the server takes afterwards
  };
  // Holds the bytes that oldPassword points to; the table uses the pointer until the loop ends, so
  // this cannot be a temporary.
  const QByteArray oldBytes = old.toUtf8();
  const char* oldPassword = oldBytes.constData();
  // The order matters: the first five tries leave the password alone and the old one still signs
  // in, while the last one changes it. " abcde " has seven characters but only five once trimmed,
  // hence too short. "  new-pass-1 " matches its confirmation because both are trimmed.
  const Try tries[] = {
      {.current = oldPassword,
       .fresh = "",
       .confirm = "",
       .toast = "กรุณากรอกรหัสผ่านใหม่และยืนยันรหัสผ่าน",
       .signsInWith = oldPassword},
      {.current = oldPassword,
       .fresh = " abcde ",
       .confirm = " abcde ",
       .toast = "รหัสผ่านใหม่ต้องมีความยาวอย่างน้อย 6 ตัวอักษร",
       .signsInWith = oldPassword},
      {.current = oldPassword,
       .fresh = "abcdef",
       .confirm = "abcdeg",
       .toast = "รหัสผ่านใหม่และยืนยันรหัสผ่านไม่ตรงกัน",
       .signsInWith = oldPassword},
      {.current = "",
       .fresh = "abcdef",
       .confirm = "abcdef",
       .toast = "อีเมลหรือรหัสผ่านไม่ถูกต้อง",
       .signsInWith = oldPassword},
      {.current = "not-the-password",
       .fresh = "abcdef",
       .confirm = "abcdef",
       .toast = "อีเมลหรือรหัสผ่านไม่ถูกต้อง",
       .signsInWith = oldPassword},
      {.current = oldPassword,
       .fresh = "  new-pass-1 ",
       .confirm = "new-pass-1",
       .toast = "เปลี่ยนรหัสผ่านสำเร็จเรียบร้อยแล้ว",
       .signsInWith = "new-pass-1"},
  };
  for (const Try& t : tries) {
    SCOPED_TRACE(t.toast);
    // Two tries in a row expect the same text, so the toast of the previous one has to be gone
    // before the next is judged.
    AppToast::hide();
    static_cast<QLineEdit*>(childOf(screen, "current_password"))->setText(QString::fromUtf8(t.current));
    static_cast<QLineEdit*>(childOf(screen, "new_password"))->setText(QString::fromUtf8(t.fresh));
    static_cast<QLineEdit*>(childOf(screen, "confirm_password"))->setText(QString::fromUtf8(t.confirm));
    tap(childOf(screen, "update_password"));
    ASSERT_TRUE(waitUntil([&] { return !screen->isSaving && toastText() == QString::fromUtf8(t.toast); }))
        << toastText().toStdString();
    // Asks the server after every try, so a refusal on the screen that still changed the password
    // would show up.
    EXPECT_EQ(server->loginReply(email, QString::fromUtf8(t.signsInWith)).status, 200);
  }
  // Only the change clears the fields; the old password is refused now.
  EXPECT_TRUE(static_cast<QLineEdit*>(childOf(screen, "new_password"))->text().isEmpty());
  EXPECT_NE(server->loginReply(email, old).status, 200);

  // The deletion request: a dismissed question sends nothing; a confirmed
  // one sends the reason trimmed.
  const auto requests = [&] {
    // Read from the server's table each time, so the same call shows both that nothing was sent
    // and what was sent.
    return server->rows("SELECT reason FROM account_deletion_requests WHERE user_id = ?", {LocalServer::cashierId()});
  };
  ASSERT_TRUE(requests().isEmpty());
  // The stored token is replaced by one issued for the new password before the deletion request
  // goes out.
  const QString fresh = server->login(email, "new-pass-1");
  await(qv::StorageService::saveToken(fresh));
  tap(childOf(screen, "request_deletion"));
  tap(childOf(window.get(), "deletion_cancel"));
  // Leaves time for a request that should not exist before the table is checked.
  processEvents(5);
  EXPECT_TRUE(requests().isEmpty());
  AppToast::hide();
  tap(childOf(screen, "request_deletion"));
  auto* reason = qobject_cast<QPlainTextEdit*>(childOf(window.get(), "deletion_reason"));
  ASSERT_NE(reason, nullptr);
  reason->setPlainText("  ปิดร้านแล้ว \n");
  tap(childOf(window.get(), "deletion_confirm"));
  ASSERT_TRUE(waitUntil([&] { return requests().size() == 1; }));
  EXPECT_EQ(requests().first().value("reason").toString(), "ปิดร้านแล้ว");
  EXPECT_TRUE(waitUntil([&] { return toastText() == "ส่งคำขอลบบัญชีเรียบร้อยแล้ว"; }));
  // Nothing else happens: the user stays signed in on the screen.
  EXPECT_EQ(nav->currentScreen(), screen);
}

// The account settings save: the name and phone trimmed on the server and in
// the cached profile, then the screen closes with its result.
TEST_F(StaffRoad, AccountSettingsSaveReachesTheServerAndTheCachedProfile) {
  ASSERT_EQ(signIn(server->ownerEmail(), server->passwords().owner), "PosScreen");
  const QString demo = LocalServer::demoBrandId();
  const auto cachedBefore = await(qv::ProfileCacheService::load(demo));
  ASSERT_TRUE(cachedBefore.has_value());
  // Gives the settings screen a page to return to when it closes.
  nav->replaceAll(new QWidget, "/below");
  auto* screen = new qv::AccountSettingsScreen(cachedBefore);
  // Stays empty until the screen closes, so "not closed yet" differs from "closed without saving".
  std::optional<bool> closedWith;
  QObject::connect(screen, &qv::AccountSettingsScreen::closedWith, [&](bool saved) { closedWith = saved; });
  nav->push(screen, "AccountSettingsScreen");
  auto* name = static_cast<QLineEdit*>(childOf(screen, "account_name_field"));
  auto* phone = static_cast<QLineEdit*>(childOf(screen, "account_phone_field"));
  ASSERT_NE(name, nullptr);
  ASSERT_NE(phone, nullptr);
  name->setFocus();
  // Selecting everything first makes the typed keys replace the loaded name instead of adding to
  // it. The blanks around both values must be gone in the server's row and in the cache.
  name->selectAll();
  QTest::keyClicks(name, "  Somchai Owner ");
  phone->setFocus();
  phone->selectAll();
  QTest::keyClicks(phone, " 0812345678 ");
  tap(childOf(screen, "account_save"));
  ASSERT_TRUE(waitUntil([&] { return closedWith.has_value(); }));
  EXPECT_TRUE(*closedWith);
  // If no row came back, value(0) gives an empty map, and the comparisons fail instead of the test
  // crashing.
  const QVariantMap user =
      server->rows("SELECT full_name, phone FROM users WHERE id = ?", {LocalServer::ownerId()}).value(0);
  EXPECT_EQ(user.value("full_name").toString(), "Somchai Owner");
  EXPECT_EQ(user.value("phone").toString(), "0812345678");
  // Loaded again from the cache, because the copy read at the start cannot show the change.
  const auto cached = await(qv::ProfileCacheService::load(demo));
  ASSERT_TRUE(cached.has_value());
  EXPECT_EQ(cached->value("full_name").toString(), "Somchai Owner");
  EXPECT_EQ(cached->value("phone").toString(), "0812345678");
  QWidget* toast = AppToast::current();
  ASSERT_NE(toast, nullptr);
  EXPECT_EQ(toast->accessibleName(), "บันทึกข้อมูลบัญชีเรียบร้อยแล้ว");
}

TEST_F(StaffRoad, ScreensWideAndNarrow) {
  ASSERT_EQ(signIn(server->ownerEmail(), server->passwords().owner), "PosScreen");
  const QVariantMap record{{"full_name", "เจ้าของร้าน"},
                           {"email", server->ownerEmail()},
                           {"role", "owner"},
                           {"brand_id", LocalServer::demoBrandId()},
                           {"own_brand_id", LocalServer::demoBrandId()}};
  struct Shot {
    const char* name;
    // A function and not a finished widget, since each shot needs a new one for each of the two
    // widths.
    std::function<QWidget*()> make;
  };
  const Shot shots[] = {
      {.name = "profile", .make = [] { return new qv::ProfileScreen; }},
      {.name = "account_settings", .make = [record] { return new qv::AccountSettingsScreen(record); }},
      {.name = "privacy_security", .make = [record] { return new qv::PrivacySecurityScreen(record); }},
      {.name = "help_support", .make = [] { return new qv::HelpSupportScreen; }},
      {.name = "history_active",
       .make =
           [] {
             // The permissions mix known names with "*", and there is no detached mark, so this is
             // the active counterpart of the detached history taken earlier.
             return new qv::StaffHistoryDialog({{"full_name", "สมชาย"},
                                                {"role", "chef"},
                                                {"email", "somchai@staff.zarvo.local"},
                                                {"created_at", "2024-03-05T02:07:00Z"},
                                                {"permissions", QVariantList{"kitchen", "menu", "*"}}},
                                               [] {});
           }},
  };
  for (const Shot& s : shots) {
    for (const int width : {1280, 420}) {
      window->resize(width, 800);
      nav->setGeometry(window->rect());
      QWidget* w = s.make();
      nav->replaceAll(w, s.name);
      QPointer<QWidget> g(w);
      // Only the profile screen is waited for here; for other screens the cast gives null and the
      // wait ends at once.
      waitUntil([&] {
        auto* p = qobject_cast<qv::ProfileScreen*>(g.data());
        return !p || !p->isLoading;
      });
      waitUntil([&] { return !nav->transitionRunning(); });
      processEvents(5);
      const QString path = grab(window.get(), QString("%1_%2").arg(s.name, width > 600 ? "wide" : "narrow"));
      EXPECT_TRUE(QFileInfo(path).size() > 0) << s.name;
    }
  }
  window->resize(420, 800);
  nav->setGeometry(window->rect());
  auto* screen = openStaffScreen();
  tap(screen->findChild<QPushButton*>("add_staff_fab"));
  auto* dialog = waitFor<qv::CreateStaffDialog>();
  ASSERT_NE(dialog, nullptr);
  grab(window.get(), "staff_create_details_narrow");
  // The tab leads to the permissions although the details are still empty; at this width they
  // appear as a list and not as the wide grid.
  tap(childOf(dialog, "step_tab_1"));
  EXPECT_NE(dialog->findChild<QWidget*>("permissions_grid_list"), nullptr);
  grab(window.get(), "staff_create_permissions_narrow");
}

// The staff screen's header shows a back arrow, and Escape (sent where the
// keyboard focus is) or the arrow close it back to the page below.
TEST_F(StaffRoad, TheStaffScreenGoesBackByItsArrowAndByEscape) {
  ASSERT_EQ(signIn(LocalServer::ownerEmail(), server->passwords().owner), "PosScreen");
  // Keyboard focus needs an active window, and the Escape round sends its key to the focused
  // widget.
  QApplication::setActiveWindow(window.get());
  for (const char* way : {"arrow", "escape"}) {
    SCOPED_TRACE(way);
    auto* below = new QWidget;
    // The page below is the goal of going back, so it is set anew for each way.
    nav->replaceAll(below, "/pos");
    auto* screen = new qv::StaffManagementScreen;
    nav->push(screen, "/staff");
    QPointer<qv::StaffManagementScreen> guard(screen);
    ASSERT_TRUE(waitUntil([&] { return guard && !guard->isLoading && !nav->transitionRunning(); }));
    processEvents();
    // The header's tile is the back arrow on a page above another.
    auto* header = screen->findChild<QWidget*>("staff_header");
    ASSERT_NE(header, nullptr);
    auto* back = header->findChild<QWidget*>("page_header_icon");
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(back->isVisible());
    EXPECT_EQ(back->toolTip(), QStringLiteral("ย้อนกลับ"));
    if (QString(way) == "arrow") {
      tap(back);
    } else {
      QWidget* focused = QApplication::focusWidget();
      // The focus has to be inside the staff screen, otherwise Escape would go to some other
      // widget and prove nothing about this one.
      ASSERT_TRUE(focused && (focused == screen || screen->isAncestorOf(focused)));
      QTest::keyClick(focused, Qt::Key_Escape);
    }
    ASSERT_TRUE(waitUntil([&] { return nav->currentScreen() == below && !nav->transitionRunning(); }));
    // Depth 1 shows that the screen was really removed and not merely covered by another copy of
    // the page below.
    EXPECT_EQ(nav->depth(), 1);
  }
}

// The help and privacy pages, opened over another page, go back to it by
// their arrow.
TEST_F(StaffRoad, TheHelpAndPrivacyPagesGoBackByTheirArrow) {
  ASSERT_EQ(signIn(LocalServer::ownerEmail(), server->passwords().owner), "PosScreen");
  struct Page {
    // Serves as the object name of the button, as the route name and as the trace text.
    const char* back;
    std::function<QWidget*()> make;
  };
  const Page pages[] = {
      {.back = "help_back", .make = [] { return new qv::HelpSupportScreen; }},
      {.back = "privacy_back",
       .make =
           [] {
             return new qv::PrivacySecurityScreen(QVariantMap{{"email", LocalServer::ownerEmail()}});
           }},
  };
  for (const Page& p : pages) {
    SCOPED_TRACE(p.back);
    auto* below = new QWidget;
    nav->replaceAll(below, "/pos");
    QWidget* page = p.make();
    nav->push(page, p.back);
    // The click has to wait for the end of the transition, as the button moves with its page until
    // then.
    ASSERT_TRUE(waitUntil([&] { return nav->currentScreen() == page && !nav->transitionRunning(); }));
    auto* back = page->findChild<QToolButton*>(p.back);
    ASSERT_NE(back, nullptr);
    tap(back);
    ASSERT_TRUE(waitUntil([&] { return nav->currentScreen() == below && !nav->transitionRunning(); }));
    EXPECT_EQ(nav->depth(), 1);
  }
}

// The profile card shows the whole name beside the picture; the picture's
// place once took the card's width and the name was cut ("คุณสมชาย เจ้าข").
TEST_F(StaffRoad, TheProfileCardShowsTheWholeName) {
  ASSERT_EQ(signIn(server->ownerEmail(), server->passwords().owner), "PosScreen");
  for (const int width : {1280, 420}) {
    SCOPED_TRACE(width);
    window->resize(width, 800);
    nav->setGeometry(window->rect());
    auto* profile = new qv::ProfileScreen;
    nav->replaceAll(profile, "/profile");
    QPointer<qv::ProfileScreen> pg(profile);
    ASSERT_TRUE(waitUntil([&] { return pg && !pg->isLoading && !nav->transitionRunning(); }));
    processEvents(5);
    QLabel* name = nullptr;
    for (auto* l : profile->findChildren<QLabel*>("profile_name"))
      if (l->isVisible()) name = l;
    ASSERT_NE(name, nullptr);
    ASSERT_FALSE(name->text().isEmpty());
    // The label's inner width has to hold the full text at its font; anything less would cut the
    // name.
    EXPECT_GE(name->contentsRect().width(), name->fontMetrics().horizontalAdvance(name->text()))
        << name->text().toStdString();
    QWidget* avatar = profile->findChild<QWidget*>("profile_avatar_tap");
    ASSERT_NE(avatar, nullptr);
    EXPECT_LE(avatar->width(), 80);
    // Both positions are taken relative to the profile screen. The name has to start less than 40
    // pixels after the picture's right edge: with that edge at 100, before 140.
    EXPECT_LT(name->mapTo(profile, QPoint(0, 0)).x(), avatar->mapTo(profile, QPoint(avatar->width(), 0)).x() + 40);
  }
}

}  // namespace
