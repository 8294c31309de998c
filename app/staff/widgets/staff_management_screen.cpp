/*
 * Shows the shop's staff as a list of cards and runs the dialogs that create, edit, look up,
 * detach or delete an account. load() fills brandId, brandName and staffList, and rebuildList()
 * draws the list from staffList and isLoading, so a change to either shows only after a rebuild.
 * Clicks and keys start coroutines detached, and the page can be destroyed while one waits; code
 * that touches the screen after a co_await therefore tests a QPointer first. The create and edit
 * dialogs reach back only through the StaffDialogCallbacks they are handed.
 */
#include "staff/widgets/staff_management_screen.h"

#include <QApplication>
#include <QClipboard>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "account/permission_route_helper.h"
#include "account/saved_accounts_service.h"
#include "core/start_detached.h"
#include "core/value_reader.h"
#include "session/storage_service.h"
#include "settings/brand_settings_store.h"
#include "staff/staff_log.h"
#include "staff/staff_permissions.h"
#include "staff/staff_requests.h"
#include "staff/widgets/staff_dialogs.h"
#include "staff/widgets/staff_form_parts.h"
#include "staff/widgets/staff_history_dialog.h"
#include "ui/colour_scale.h"
#include "ui/app_icons.h"
#include "ui/app_toast.h"
#include "ui/avatar_tile.h"
#include "ui/layout.h"
#include "ui/navigator.h"
#include "ui/progress_ring.h"
#include "ui/responsive_modal.h"
#include "ui/theme_tokens.h"
#include "ui/widgets/notice_card.h"
#include "ui/widgets/page_frame.h"
#include "ui/zarvopos_page_header.h"

namespace qv {

namespace {

// The barrier colour is ARGB and goes through fromRgba(), which keeps the alpha: 0x99 is 153 of
// 255, a 60% veil. The QColor constructor that takes a QRgb would drop it and make the barrier
// opaque.
ui::ResponsiveModalOptions dialogOptions(QRgb barrier = 0x990F172A) {
  ui::ResponsiveModalOptions o;
  o.asDialog = true;
  o.barrierColor = QColor::fromRgba(barrier);
  return o;
}

// Measures the whole window, not the page, at the moment of opening. The limit itself counts as
// wide: with 560 and 420, a window 600 wide gives 560 and one of 599 gives 420.
double dialogWidth(QWidget* w, double wide, double narrow) {
  return w->window() && w->window()->width() >= staff_ui::kWideDialog ? wide : narrow;
}

}  // namespace

// The list layout and the button have to exist before the two calls at the end: rebuildList()
// draws into listLayout_, and load() calls it again. resizeEvent() also uses fab_ without a null
// check.
StaffManagementScreen::StaffManagementScreen(QWidget* parent) : QWidget(parent) {
  setObjectName("StaffManagementScreen");
  // Lets the page itself hold the keyboard focus, which showEvent() gives it so that Escape and F5
  // arrive here.
  setFocusPolicy(Qt::StrongFocus);
  QVBoxLayout* col = ui::form::pageColumn(this, {.ground = 0});
  QWidget* page = col->parentWidget();
  auto* header =
      new ui::ZarvoPosPageHeader(ui::glyphIcon(ui::Glyph::People, Qt::white), QStringLiteral("จัดการพนักงาน"),
                                 QStringLiteral("จัดการสิทธิ์ทีมงาน @") + staffEmailDomain(), [this] { goBack(); });
  header->setObjectName("staff_header");
  // The header's tile is the way back (a back arrow above another page).
  header->setWayOut([this] { goBack(); }, [] { openAppDrawer(QStringLiteral("settings")); });
  auto* headRow = new QHBoxLayout;
  headRow->setSpacing(8);
  headRow->addWidget(header, 1);
  col->addLayout(headRow);
  auto* area = new QScrollArea(page);
  area->setObjectName("staff_list_area");
  area->setWidgetResizable(true);
  area->setFrameShape(QFrame::NoFrame);
  listHost_ = new QWidget;
  listLayout_ = new QVBoxLayout(listHost_);
  // The bottom margin lets the last card scroll clear of the floating button. At its minimum
  // height of 50 and 20 above the edge, the button covers the lowest 70 pixels, which leaves 20 to
  // spare.
  listLayout_->setContentsMargins(0, 0, 0, 90);
  listLayout_->setSpacing(10);
  area->setWidget(listHost_);
  col->addWidget(area, 1);
  // A child of the screen and in no layout, so it floats over the list; resizeEvent() sizes and
  // places it.
  fab_ = ui::form::button(QStringLiteral("+  เพิ่มพนักงาน"), ui::form::filled(ui::colors::kBrandGreen), this);
  fab_->setObjectName("add_staff_fab");
  fab_->setMinimumHeight(50);
  connect(fab_, &QPushButton::clicked, this, [this] { startDetached(openCreateStaffDialog()); });
  rebuildList();
  startDetached(load());
}

// Takes this page off the navigator. If popPageOf() returns false, the whole stack is replaced by
// /pos, so going back still leads somewhere when this page could not be popped. Without a global
// navigator nothing happens.
void StaffManagementScreen::goBack() {
  Navigator* nav = Navigator::global();
  if (nav && !nav->popPageOf(this)) nav->replaceAllNamed("/pos");
}

void StaffManagementScreen::keyPressEvent(QKeyEvent* e) {
  // Key_Back is the back key of Android devices. Only keys that the focused child leaves unhandled
  // climb up to this handler.
  if (e->key() == Qt::Key_Escape || e->key() == Qt::Key_Back) {
    goBack();
    e->accept();
    return;
  }
  // Returning without the base call is enough to consume the key, because a key event arrives
  // already accepted and QWidget's handler is what would ignore it.
  if (e->key() == Qt::Key_F5 || e->key() == Qt::Key_Refresh) {
    startDetached(load());
    return;
  }
  QWidget::keyPressEvent(e);
}

void StaffManagementScreen::mousePressEvent(QMouseEvent* e) {
  // The side button of a mouse acts like Escape; other buttons keep the default handling.
  if (e->button() == Qt::BackButton) {
    goBack();
    e->accept();
    return;
  }
  QWidget::mousePressEvent(e);
}

void StaffManagementScreen::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  // Leaves the focus alone when a widget inside the page already has it. With no focus widget at
  // all, isAncestorOf() gets null and returns false, so the page takes the focus.
  if (!isAncestorOf(QApplication::focusWidget())) setFocus(Qt::OtherFocusReason);
}

void StaffManagementScreen::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  // The size has to be settled first because the position is derived from it. On a page of 400 by
  // 800, a button of 140 by 50 goes to x = 400 - 140 - 20 = 240 and y = 800 - 50 - 20 = 730.
  fab_->adjustSize();
  fab_->move(width() - fab_->width() - 20, height() - fab_->height() - 20);
  fab_->raise();
}

QString StaffManagementScreen::role(const QVariant& role) { return staff_row::screenRoleLabel(role); }

// The flag is turned round because the toast's last argument is true for good news, as in the copy
// button's call further down.
void StaffManagementScreen::message(const QString& text, bool error) { AppToast::show(this, text, !error); }

// Shows the ring, fetches the brand and then the rows, and draws the result. Success and failure
// share the ending: isLoading is cleared, the list is rebuilt and listShown is emitted, so a
// listener can't take the signal as proof of fresh rows.
QCoro::Task<> StaffManagementScreen::load() {
  QPointer<StaffManagementScreen> self(this);
  isLoading = true;
  rebuildList();
  try {
    auto brandJob = StorageService::getBrandId();
    const QString brand = co_await std::move(brandJob);
    if (!self) co_return;
    brandId = brand;
    const auto record = BrandSettingsStore::cachedRecord(brand);
    // The name comes from the cached settings alone; with no record for this brand it becomes
    // empty, and the list is still fetched.
    brandName = record ? read::text(record->value("name")) : QString();
    auto listJob = StaffApi::list();
    const QList<StaffRow> rows = co_await std::move(listJob);
    // Assigned only once the whole list has arrived, so a failed request leaves the earlier rows
    // to be drawn again under the error message.
    if (self) self->staffList = rows;
  } catch (const std::exception& e) {
    if (self) self->message(exceptionText(e), true);
  }
  // Needed once more here, since the page may have gone during the second wait and the lines below
  // write to members.
  if (!self) co_return;
  isLoading = false;
  rebuildList();
  emit listShown();
}

QCoro::Task<QVariantMap> StaffManagementScreen::post(QVariantMap body) {
  auto job = StaffApi::post(body);
  co_return co_await std::move(job);
}

// Detaches an active account, or permanently deletes one already detached, after a question worded
// for that case. The row is taken by value, so the coroutine keeps its own copy while a reload
// replaces staffList. The state is read once at the top, which keeps the question and the request
// in step.
QCoro::Task<> StaffManagementScreen::remove(StaffRow row) {
  QPointer<StaffManagementScreen> self(this);
  const bool active = staff_row::isActive(row);
  const QString name = staff_row::confirmName(row);
  const QString email = staff_row::email(row);
  const QString roleLabel = role(row.value("role"));
  const QString who = name + QStringLiteral(" (") + roleLabel + QStringLiteral(")");
  bool yes = false;
  if (active) {
    auto ask = staff_ui::confirm(
        this, QStringLiteral("👤"), ui::scale::kAmber500, QStringLiteral("ถอดพนักงานออกจากร้าน"), who,
        {QStringLiteral("🛡 ความปลอดภัยของข้อมูลการขาย 100%"),
         QStringLiteral("• บิลขายและยอดเงินที่พนักงานเคยบันทึกไว้จะไม่สูญหาย 100%"),
         QStringLiteral("• รายงานยอดขาย (Dashboard) ยังคงแยกยอดตามชื่อพนักงานท่านนี้ได้ตามปกติ"),
         QStringLiteral("• ปลดปล่อยชื่อผู้ใช้/อีเมลให้ว่างทันที (พนักงานคนใหม่สามารถใช้ชื่อเดิมได้)"),
         QStringLiteral("• ลบบัญชีผู้ใช้ออก พนักงานท่านนี้จะไม่สามารถเข้าสู่ระบบของร้านได้อีกต่อไป"),
         QStringLiteral("ต้องการถอด ") + name + QStringLiteral(" ออกจากร้านและคืนชื่อผู้ใช้/อีเมลให้ว่างหรือไม่?")},
        QStringLiteral("ยกเลิก"), QStringLiteral("ยืนยันถอดสิทธิ์"), 0x59000000);
    yes = co_await std::move(ask);
  } else {
    auto ask =
        staff_ui::confirm(this, QStringLiteral("🗑"), ui::colors::kError, QStringLiteral("ลบบัญชีพนักงานถาวร?"), who,
                          {QStringLiteral("ต้องการลบบัญชี ") + name +
                           QStringLiteral(" ถาวรหรือไม่?\n(ระบบจะอนุญาตให้ลบถาวรเฉพาะเมื่อพนักงานไม่มี"
                                          "ประวัติบิลขายในร้านเท่านั้น เพื่อความถูกต้องของบัญชี)")},
                          QStringLiteral("ยกเลิก"), QStringLiteral("ยืนยันลบถาวร"), 0x59000000);
    yes = co_await std::move(ask);
  }
  // Covers both a refusal and a page closed while the question was open; in either case nothing is
  // sent.
  if (!yes || !self) co_return;
  try {
    // The second argument is true only for a row that was already detached, the case in which the
    // user confirmed permanent deletion.
    auto job = StaffApi::remove(row.value("id"), !active);
    const QString done = co_await std::move(job);
    // Also drops the account from those saved on this device. It runs after the request has
    // succeeded, so a refused removal leaves the saved entry alone, and it does not depend on the
    // screen still being there. Rows without an address have nothing to look up.
    if (!email.isEmpty()) {
      auto forget = SavedAccountsService::removeAccount(email);
      co_await std::move(forget);
    }
    if (self) self->message(done);
    if (self) {
      auto reload = self->load();
      co_await std::move(reload);
    }
  } catch (const std::exception& e) {
    if (self) self->message(exceptionText(e), true);
  }
}

// The callbacks may outlive the page, so they hold a QPointer instead of this and do nothing once
// it is null. onPost captures nothing at all and can therefore finish its request without the
// screen.
StaffDialogCallbacks StaffManagementScreen::dialogCallbacks() {
  QPointer<StaffManagementScreen> self(this);
  StaffDialogCallbacks cb;
  cb.onPost = [](QVariantMap body) -> QCoro::Task<QVariantMap> {
    auto job = StaffApi::post(body);
    co_return co_await std::move(job);
  };
  // A lambda's captures live in the closure object, not in the coroutine's frame. self is read
  // only before the co_await; code added after it would need a local copy, unless the closure is
  // sure to outlive the task.
  cb.onReload = [self]() -> QCoro::Task<> {
    if (!self) co_return;
    auto job = self->load();
    co_await std::move(job);
  };
  cb.onMessage = [self](QString text, bool error) {
    if (self) self->message(text, error);
  };
  return cb;
}

QCoro::Task<> StaffManagementScreen::openCreateStaffDialog() {
  QPointer<StaffManagementScreen> self(this);
  StaffDialogCallbacks cb = dialogCallbacks();
  cb.onAccountCreated = [self](QString fullName, QString email, QString password, QString role) {
    // The first two arguments change places here: the callback delivers name then address, the
    // summary takes address then name. All four are QString, so a mix-up would still compile.
    if (self) self->showCreatedAccountSummaryDialog(email, fullName, password, role);
  };
  // Copies for the builder, which then needs nothing from the screen's members.
  const QString id = brandId, name = brandName;
  auto modal = ui::showResponsiveModal(
      this, [id, name, cb] { return new CreateStaffDialog(id, name, cb); }, dialogWidth(this, 560, 420),
      dialogOptions());
  co_await std::move(modal);
}

// Nothing of the screen is touched after the wait, so no QPointer is needed here; the dialog
// reports back through cb.
QCoro::Task<> StaffManagementScreen::openEditStaffDialog(StaffRow row) {
  const StaffDialogCallbacks cb = dialogCallbacks();
  const QString id = brandId;
  auto modal = ui::showResponsiveModal(
      this, [row, id, cb] { return new EditStaffDialog(row, id, cb); }, dialogWidth(this, 560, 420), dialogOptions());
  co_await std::move(modal);
}

QCoro::Task<> StaffManagementScreen::openStaffHistoryDialog(StaffRow row) {
  QPointer<StaffManagementScreen> self(this);
  auto modal = ui::showResponsiveModal(
      this,
      [row]() -> QWidget* {
        // Built with an empty action because the real one needs the dialog's own pointer, which
        // exists only after construction.
        auto* d = new StaffHistoryDialog(row, {});
        // The edit button closes the history, then the editor opens.
        d->setOnEditPermissions([d] { ui::ResponsiveModal::finish(d, QStringLiteral("edit")); });
        return d;
      },
      dialogWidth(this, 480, 390), dialogOptions());
  const QVariant result = co_await std::move(modal);
  // Only the edit button finishes with this text, so closing the dialog any other way ends here.
  // The editor gets the same copy of the row that the history showed.
  if (self && result.toString() == QLatin1String("edit")) {
    auto edit = self->openEditStaffDialog(row);
    co_await std::move(edit);
  }
}

// Shows the new account's details once, with the password masked at first. It is a plain function
// that starts its modal detached and returns at once, so the callback that calls it does not wait
// for the user.
void StaffManagementScreen::showCreatedAccountSummaryDialog(const QString& email, const QString& fullName,
                                                            const QString& password, const QString& roleValue) {
  const QString roleLabel = role(roleValue);
  QPointer<StaffManagementScreen> self(this);
  // Capturing by [=] copies the strings even though the parameters are references, so the builder
  // stays valid after this function has returned.
  const auto builder = [=]() -> QWidget* {
    auto* w = new QWidget;
    w->setObjectName("created_account_summary");
    staff_ui::whiteSurface(w);
    auto* col = new QVBoxLayout(w);
    col->setContentsMargins(20, 18, 20, 16);
    col->setSpacing(10);
    col->addWidget(staff_ui::headingRow(QStringLiteral("✔"), ui::colors::kBrandGreen,
                                        QStringLiteral("สร้างบัญชีพนักงานสำเร็จ"), QStringLiteral("พร้อมใช้งานบนหน้าล็อกอินทันที"),
                                        w));
    // Returns the row so that the password line can have its toggle appended after the value.
    const auto summaryRow = [w, col](const QString& label, const QString& value, const char* name) {
      auto* row = new QHBoxLayout;
      auto* l = new QLabel(label, w);
      l->setStyleSheet(QStringLiteral("color:%1;font-size:13px;").arg(ui::css(ui::colors::kSlate500)));
      auto* v = new QLabel(value, w);
      v->setObjectName(name);
      // Without this, QLabel guesses the format, and a name or password that looks like markup
      // would be rendered instead of shown as typed.
      v->setTextFormat(Qt::PlainText);
      v->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
      v->setStyleSheet("font-weight:700;font-size:13px;");
      row->addWidget(l);
      row->addWidget(v, 1);
      col->addLayout(row);
      return row;
    };
    summaryRow(QStringLiteral("ชื่อพนักงาน"), fullName, "summary_name");
    summaryRow(QStringLiteral("อีเมล / Username"), email, "summary_email");
    QHBoxLayout* passRow =
        summaryRow(QStringLiteral("รหัสผ่าน (Password)"), QString(password.size(), QChar(0x2022)), "summary_password");
    auto* toggle = new QToolButton(w);
    toggle->setObjectName("summary_password_toggle");
    toggle->setText(QStringLiteral("👁"));
    toggle->setCheckable(true);
    toggle->setAutoRaise(true);
    passRow->addWidget(toggle);
    // With w as the context object, the connection and the password copy in it go away together
    // with the dialog's content.
    QObject::connect(toggle, &QToolButton::toggled, w, [w, password](bool shown) {
      if (auto* v = w->findChild<QLabel*>("summary_password"))
        v->setText(shown ? password : QString(password.size(), QChar(0x2022)));
    });
    summaryRow(QStringLiteral("ตำแหน่ง"), roleLabel, "summary_role");
    auto* note = new QLabel(QStringLiteral("ℹ  บันทึกลงหน้าล็อกอินของเครื่องนี้แล้ว พนักงานสามารถแตะรูปเพื่อเข้าใช้งานได้ทันที"), w);
    note->setWordWrap(true);
    note->setStyleSheet(QStringLiteral("background:%1;color:%2;border-radius:10px;padding:8px;font-size:12px;")
                            .arg(ui::css(ui::scale::kBlue50), ui::css(ui::scale::kBlue700)));
    col->addWidget(note);
    auto* foot = new QHBoxLayout;
    auto* copy = ui::form::button(QStringLiteral("📋  คัดลอก"), ui::form::outlined(ui::scale::kSlate700), w);
    copy->setObjectName("summary_copy");
    QObject::connect(copy, &QPushButton::clicked, w, [=] {
      // Built from the captured password, not from the label, so the result is the same whether
      // the bullets are showing or not.
      QApplication::clipboard()->setText(createdAccountHandOverText(fullName, email, password, roleLabel));
      AppToast::show(w, QStringLiteral("คัดลอกข้อมูลบัญชีเรียบร้อยแล้ว"), true);
    });
    auto* ok = ui::form::button(QStringLiteral("ตกลง"), ui::form::filled(ui::colors::kSlate900), w);
    ok->setObjectName("summary_ok");
    QObject::connect(ok, &QPushButton::clicked, w, [w] { ui::ResponsiveModal::finish(w); });
    foot->addWidget(copy, 1);
    foot->addWidget(ok, 1);
    col->addLayout(foot);
    return w;
  };
  ui::ResponsiveModalOptions o = dialogOptions();
  // Uses the same limit as dialogWidth(), so the two change together: a window of 599 gets 16 at
  // the sides and a width of 380, one of 600 gets 32 and 460.
  if (window() && window()->width() < staff_ui::kWideDialog)
    o.dialogInsets = QMargins(16, 24, 16, 24);
  else
    o.dialogInsets = QMargins(32, 24, 32, 24);
  // Everything is passed as a parameter because parameters are copied into the coroutine's frame.
  // Captures would die with this temporary lambda at the end of the statement, while the modal is
  // still open.
  startDetached([](QPointer<StaffManagementScreen> s, std::function<QWidget*()> b, double width,
                   ui::ResponsiveModalOptions opts) -> QCoro::Task<> {
    if (!s) co_return;
    auto modal = ui::showResponsiveModal(s, b, width, opts);
    co_await std::move(modal);
  }(self, builder, dialogWidth(this, 460, 380), o));
}

// Empties the layout and then draws exactly one of three states: the ring while loading, the
// notice when there are no rows, or the cards. Loading is tested first, so a reload hides the old
// cards and an unfinished first load does not claim that the shop has no staff.
void StaffManagementScreen::rebuildList() {
  ui::clearLayout(listLayout_);
  if (isLoading) {
    auto* ring = new ui::ProgressRing(32, QColor::fromRgba(ui::colors::kBrandGreen), listHost_);
    ring->setObjectName("staff_loading");
    listLayout_->addStretch(1);
    listLayout_->addWidget(ring, 0, Qt::AlignCenter);
    listLayout_->addStretch(1);
    return;
  }
  if (staffList.isEmpty()) {
    ui::form::NoticeLook look;
    look.title = {17, 800, 0};
    look.message = {0, 0, ui::colors::kSlate500};
    look.spacing = 8;
    look.centred = false;
    look.actionLook = ui::form::filled(ui::colors::kBrandGreen);
    look.actionName = QStringLiteral("empty_add_staff");
    auto* empty = ui::form::notice(QStringLiteral("staff_empty"),
                                   {ui::form::emojiMark(QStringLiteral("👥"), ui::colors::kSlate100, 96, -1, 42),
                                    QStringLiteral("ยังไม่มีพนักงานในร้าน"), QStringLiteral("สร้างบัญชีพนักงานเพื่อเข้าใช้งานระบบ"),
                                    QStringLiteral("+  เพิ่มพนักงาน"), [this] { startDetached(openCreateStaffDialog()); }},
                                   look, listHost_);
    listLayout_->addSpacing(40);
    listLayout_->addWidget(empty);
    listLayout_->addStretch(1);
    return;
  }
  for (const StaffRow& row : staffList) listLayout_->addWidget(buildCard(row, listHost_));
  // Takes up the spare height, so a few cards stay at the top instead of spreading over the page.
  listLayout_->addStretch(1);
}

// Builds one card and wires its tap and buttons. row refers to an element of staffList, which
// load() replaces, so each handler captures a copy of it and none may keep the reference.
QWidget* StaffManagementScreen::buildCard(const StaffRow& row, QWidget* parent) {
  const bool active = staff_row::isActive(row);
  const QString cardRole = staff_row::cardRole(row);
  auto* card = new TapFrame(parent);
  card->setObjectName(QStringLiteral("staff_card_") + read::text(row.value("id")));
  card->setProperty("active", active);
  // Style sheets write the :: of a namespace as --, so this matches qv::TapFrame and leaves the
  // labels inside without the border.
  card->setStyleSheet(active ? QStringLiteral("qv--TapFrame{background:white;border:1px solid %1;border-radius:14px;}")
                                   .arg(ui::css(ui::scale::kSlate200))
                             : QStringLiteral("qv--TapFrame{background:%1;border:1px solid %2;border-radius:14px;}")
                                   .arg(ui::css(ui::colors::kSlate100), ui::css(ui::scale::kSlate300)));
  if (!active) {
    // The effect covers the card with everything in it, so text and icons fade together at 68%. It
    // changes only the drawing: the tap and the remove button go on working. The card takes
    // ownership of the effect.
    auto* fade = new QGraphicsOpacityEffect(card);
    fade->setOpacity(0.68);
    card->setGraphicsEffect(fade);
  }
  card->onTap = [this, row] { startDetached(openStaffHistoryDialog(row)); };
  auto* r = new QHBoxLayout(card);
  r->setContentsMargins(12, 10, 10, 10);
  const QString avatar = staff_row::avatarUrl(row);
  if (!avatar.isEmpty()) {
    auto* tile = new ui::AvatarTile(40, 10, QColor::fromRgba(ui::colors::kSlate100),
                                    QColor::fromRgba(ui::scale::kSlate600), card);
    tile->setObjectName("staff_avatar");
    tile->showAvatar(QImage(), avatar);
    r->addWidget(tile, 0, Qt::AlignTop);
  } else {
    auto* icon = new QLabel(cardRole == QLatin1String("chef") ? QStringLiteral("🍲") : QStringLiteral("👤"), card);
    icon->setObjectName(cardRole == QLatin1String("chef") ? "staff_icon_chef" : "staff_icon_person");
    icon->setFixedSize(40, 40);
    icon->setAlignment(Qt::AlignCenter);
    icon->setStyleSheet(QStringLiteral("font-size:19px;background:%1;border-radius:10px;color:%2;")
                            .arg(ui::css(ui::colors::kSlate100),
                                 active ? ui::css(ui::colors::kSlate900) : ui::css(ui::scale::kSlate400)));
    r->addWidget(icon, 0, Qt::AlignTop);
  }
  auto* info = new QVBoxLayout;
  info->setSpacing(3);
  auto* first = new QHBoxLayout;
  auto* name = ui::form::label(staff_row::displayName(row), {14, 800, 0}, card, ui::form::Fit::OneLine);
  name->setObjectName("staff_name");
  first->addWidget(name, 1);
  auto* roleChip = ui::form::pill(
      formatStaffRole(cardRole), cardRole == QLatin1String("chef") ? ui::scale::kAmber700 : ui::scale::kSlate600,
      cardRole == QLatin1String("chef") ? ui::scale::kAmber100 : ui::colors::kSlate100, card);
  roleChip->setObjectName("staff_role");
  first->addWidget(roleChip);
  info->addLayout(first);
  const QString email = staff_row::email(row);
  // An address of blanks counts as none. A detached account then gets the note that it was
  // released, while an active one simply has no line here.
  if (!email.trimmed().isEmpty()) {
    auto* m = new QLabel(email, card);
    m->setObjectName("staff_email");
    m->setStyleSheet(QStringLiteral("font-size:12px;color:%1;background:transparent;border:none;")
                         .arg(ui::css(ui::scale::kSlate600)));
    info->addWidget(m);
  } else if (!active) {
    auto* m = new QLabel(QStringLiteral("(อดีตพนักงาน • ปลดปล่อยอีเมลแล้ว)"), card);
    m->setObjectName("staff_email");
    m->setStyleSheet(QStringLiteral("font-size:12px;color:%1;font-style:italic;background:transparent;border:none;")
                         .arg(ui::css(ui::scale::kSlate400)));
    info->addWidget(m);
  }
  auto* chips = new QHBoxLayout;
  chips->setSpacing(6);
  // The number of permissions is shown only while the account can use them; a detached card
  // carries just the status.
  if (active) {
    auto* c = ui::form::pill(QStringLiteral("สิทธิ์ %1 เมนู").arg(staff_row::permissions(row).size()), ui::scale::kSlate700,
                             ui::colors::kSlate100, card);
    c->setObjectName("staff_permission_count");
    chips->addWidget(c);
  }
  auto* status =
      active ? ui::form::pill(QStringLiteral("✔ ใช้งานอยู่"), ui::colors::kSuccess, ui::colors::kBrandGreenPale, card)
             : ui::form::pill(QStringLiteral("⛔ ถอดสิทธิ์แล้ว"), ui::colors::kSlate500, ui::scale::kSlate200, card);
  status->setObjectName("staff_status");
  chips->addWidget(status);
  chips->addStretch(1);
  info->addLayout(chips);
  r->addLayout(info, 1);
  auto* buttons = new QVBoxLayout;
  // Only active accounts can be edited. The remove button below is on both kinds of card, and its
  // pictograph and tooltip follow the same isActive() test that remove() uses to choose between
  // detaching and deleting.
  if (active) {
    auto* edit = new QToolButton(card);
    edit->setObjectName("staff_edit");
    edit->setText(QStringLiteral("✏️"));
    edit->setToolTip(QStringLiteral("แก้ไขสิทธิ์"));
    edit->setAutoRaise(true);
    connect(edit, &QToolButton::clicked, this, [this, row] { startDetached(openEditStaffDialog(row)); });
    buttons->addWidget(edit);
  }
  auto* del = new QToolButton(card);
  del->setObjectName("staff_remove");
  del->setText(active ? QStringLiteral("🚪") : QStringLiteral("🗑"));
  del->setToolTip(active ? QStringLiteral("ถอดออกจากร้าน") : QStringLiteral("ลบประวัติพนักงาน"));
  del->setAutoRaise(true);
  del->setStyleSheet(QStringLiteral("QToolButton{color:%1;font-size:16px;}").arg(ui::css(ui::colors::kError)));
  connect(del, &QToolButton::clicked, this, [this, row] { startDetached(remove(row)); });
  buttons->addWidget(del);
  buttons->addStretch(1);
  r->addLayout(buttons);
  return card;
}

}  // namespace qv
