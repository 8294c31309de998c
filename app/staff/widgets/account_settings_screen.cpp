/*
 * Shows the account page, where the user edits name and phone, answers a store invitation or
 * leaves the store. The page is drawn from the record, the typed texts, the cached picture and the
 * busy flag; apart from typing, a change appears when rebuild replaces the whole page. Saving,
 * answering and leaving run through whileBusy, and the result of their work tells it whether the
 * screen is finished. The screen can be closed during a wait, so the coroutines hold a QPointer
 * and test it before they touch members again.
 */
#include "staff/widgets/account_settings_screen.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "account/profile_cache_service.h"
#include "core/start_detached.h"
#include "core/value_reader.h"
#include "session/preference_store.h"
#include "session/storage_service.h"
#include "staff/profile_rules.h"
#include "staff/staff_requests.h"
#include "staff/widgets/relogin_flow.h"
#include "staff/widgets/staff_form_parts.h"
#include "ui/colour_scale.h"
#include "ui/app_toast.h"
#include "ui/avatar_tile.h"
#include "ui/image_loader.h"
#include "ui/navigator.h"
#include "ui/progress_ring.h"
#include "ui/theme_tokens.h"

namespace qv {

namespace {

// A section of the page on a tinted card with its titled column.
QFrame* tintedSection(const char* name, QRgb ground, QRgb border, const QString& icon, const QString& title,
                      QWidget* parent, QVBoxLayout*& column) {
  auto* section = new QFrame(parent);
  // The name doubles as the style sheet's id selector, which keeps the border and ground off the
  // labels and buttons inside the section.
  section->setObjectName(name);
  section->setStyleSheet(QStringLiteral("#%1{background:%2;border:1px solid %3;border-radius:14px;}")
                             .arg(QLatin1String(name), ui::css(ground), ui::css(border)));
  // Handed back through the reference so that the caller can add its rows below the title. The
  // layout belongs to the section.
  column = new QVBoxLayout(section);
  column->addWidget(staff_ui::sectionTitle(icon, title, ui::colors::kSuccess, section));
  return section;
}

QWidget* infoRow(const QString& icon, const QString& label, const QString& value, QWidget* parent, const char* name,
                 std::function<void()> onCopy = {}, QRgb valueColour = ui::colors::kSlate900) {
  auto* w = new QFrame(parent);
  w->setObjectName(name);
  auto* row = new QHBoxLayout(w);
  row->setContentsMargins(0, 4, 0, 4);
  auto* i = new QLabel(icon, w);
  i->setFixedSize(34, 34);
  i->setAlignment(Qt::AlignCenter);
  i->setStyleSheet(QStringLiteral("background:%1;border-radius:9px;").arg(ui::css(ui::scale::kGreen50)));
  row->addWidget(i);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(0);
  auto* l = new QLabel(label, w);
  l->setStyleSheet(QStringLiteral("font-size:11px;color:%1;").arg(ui::css(ui::colors::kSlate500)));
  auto* v = new QLabel(value, w);
  v->setObjectName("info_value");
  // Values come from the account record, so text that looks like markup must be shown as it is and
  // not rendered.
  v->setTextFormat(Qt::PlainText);
  v->setStyleSheet(QStringLiteral("font-weight:700;color:%1;").arg(QColor::fromRgba(valueColour).name()));
  texts->addWidget(l);
  texts->addWidget(v);
  row->addLayout(texts, 1);
  // An empty onCopy, the default, gives a row without a copy button.
  if (onCopy) {
    auto* b = new QToolButton(w);
    b->setObjectName("copy_button");
    b->setText(QStringLiteral("📋"));
    b->setToolTip(QStringLiteral("คัดลอก"));
    b->setAutoRaise(true);
    // The lambda keeps its own copy of onCopy, and the row as context ends the connection when the
    // row is deleted.
    QObject::connect(b, &QToolButton::clicked, w, [onCopy] { onCopy(); });
    row->addWidget(b);
  }
  return w;
}

}  // namespace

AccountSettingsScreen::AccountSettingsScreen(std::optional<QVariantMap> rec, QWidget* parent)
    : QWidget(parent), profile(std::move(rec)) {
  setObjectName("AccountSettingsScreen");
  // The editable texts live in members and not in the fields, because rebuild throws the fields
  // away and fills new ones from here. Without a record nothing is copied.
  if (profile) {
    nameText = read::text(profile->value("full_name"));
    phoneText = read::text(profile->value("phone"));
  }
  root_ = new QVBoxLayout(this);
  root_->setContentsMargins(0, 0, 0, 0);
  // Needs root_, which receives the page. The page is drawn before the picture is loaded, so the
  // screen does not wait for storage.
  rebuild();
  startDetached(loadLocalAvatar());
}

void AccountSettingsScreen::close(bool saved) {
  // The result is sent before the page is popped, and it is sent even when there is no navigator.
  emit closedWith(saved);
  Navigator* nav = Navigator::global();
  if (nav) nav->popPageOf(this);
}

QCoro::Task<> AccountSettingsScreen::loadLocalAvatar() {
  QPointer<AccountSettingsScreen> self(this);
  try {
    auto brandJob = StorageService::getBrandId();
    const QString brand = co_await std::move(brandJob);
    auto cacheJob = ProfileCacheService::load(brand);
    const auto cached = co_await std::move(cacheJob);
    // One test after both waits is enough, since nothing between them touches the screen.
    if (!self) co_return;
    QString b64;
    // The profile cache goes first; the preference stored per store id is read only when the cache
    // has no avatar_base64 or a null one. An empty text in the cache still counts and gives no
    // picture.
    if (cached && cached->contains("avatar_base64") && !cached->value("avatar_base64").isNull())
      b64 = read::text(cached->value("avatar_base64"));
    else
      b64 = read::text(PreferenceStore::instance().value(QStringLiteral("user_avatar_base64_") + brand));
    // Decoding is strict, so damaged text gives no result instead of wrong bytes. In that case,
    // and for empty data, the page stays as drawn.
    const auto d = QByteArray::fromBase64Encoding(b64.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (d && !(*d).isEmpty()) {
      avatarBytes = *d;
      rebuild();
    }
  } catch (...) {
    // No readable cached picture: the screen shows none.
  }
}

void AccountSettingsScreen::copyToClipboard(const QString& text) {
  // The toast below names the Brand ID, so copying any other value needs a different message.
  QApplication::clipboard()->setText(text);
  AppToast::show(this, QStringLiteral("คัดลอก Brand ID แล้ว: ") + text, true);
}

// Runs one server action with the page in its busy state. The work returns true when the screen is
// finished, by closing or a new sign-in, and false when the page should become usable again; an
// exception counts as false and shows its text. The function is taken by value because a lambda
// coroutine reads its captures after each wait, so the closure must live as long as this frame.
QCoro::Task<> AccountSettingsScreen::whileBusy(std::function<QCoro::Task<bool>()> work) {
  QPointer<AccountSettingsScreen> self(this);
  // Set and drawn before the work starts, so the save button is already disabled when the first
  // request goes out.
  isBusy = true;
  rebuild();
  try {
    auto job = work();
    const bool ended = co_await std::move(job);
    // The busy flag is left alone here; work that returns true and still needs it cleared does so
    // itself, as saveChanges does.
    if (ended) co_return;
  } catch (const std::exception& e) {
    // A StaffRequestError arrives here as a std::exception. The toast needs the screen, so the
    // text is dropped if the screen is gone.
    if (self) AppToast::show(self, exceptionText(e), false);
  }
  if (self) {
    self->isBusy = false;
    self->rebuild();
  }
}

QCoro::Task<> AccountSettingsScreen::saveChanges() {
  // Ends a second save while whileBusy work is still running, so two updates do not overlap.
  if (isBusy) co_return;
  QPointer<AccountSettingsScreen> self(this);
  // What is saved is taken now: the screen may be closed while the store id is read.
  const QVariant avatar =
      profile && profile->contains("avatar_url") ? profile->value("avatar_url") : QVariant::fromValue(nullptr);
  // The trimmed copies are what is sent and stored; nameText and phoneText keep the spaces as
  // typed.
  const QString name = nameText.trimmed(), phone = phoneText.trimmed();
  auto run = whileBusy([self, avatar, name, phone]() -> QCoro::Task<bool> {
    auto brandJob = StorageService::getBrandId();
    const QString brand = co_await std::move(brandJob);
    // Sent without testing self, so a save goes through even if the screen was closed during the
    // wait above. The picture address goes out under both spellings, and as null when the record
    // has none.
    auto patch = patchProfile(
        {{"action", "update"}, {"full_name", name}, {"phone", phone}, {"avatar_url", avatar}, {"avatarUrl", avatar}},
        QStringLiteral("บันทึกข้อมูลไม่สำเร็จ"));
    co_await std::move(patch);
    // Reached only after the server accepted, because patchProfile throws otherwise; a refused
    // save therefore leaves the record and the cache unchanged. If the screen is gone or had no
    // record, the cache is not written.
    if (self && self->profile) {
      (*self->profile)["full_name"] = name;
      (*self->profile)["phone"] = phone;
      auto save = ProfileCacheService::save(brand, *self->profile);
      co_await std::move(save);
    }
    // Tested again because the cache write is another wait during which the screen can go away.
    if (!self) co_return true;
    AppToast::show(self, QStringLiteral("บันทึกข้อมูลบัญชีเรียบร้อยแล้ว"), true);
    // Cleared by hand, since returning true makes whileBusy skip its own reset.
    self->isBusy = false;
    self->close(true);
    co_return true;
  });
  co_await std::move(run);
}

QCoro::Task<> AccountSettingsScreen::handleInvitation(QString action) {
  QPointer<AccountSettingsScreen> self(this);
  auto run = whileBusy([self, action]() -> QCoro::Task<bool> {
    // The last argument lets the shared invitation flow report its messages as toasts on this
    // screen.
    auto answer = answerInvitation(self, action, QStringLiteral("ดำเนินการไม่สำเร็จ"),
                                   QStringLiteral("ตอบรับคำเชิญสำเร็จ กรุณาเข้าสู่ระบบใหม่เพื่อเริ่มใช้งาน"),
                                   [self](QString text) { AppToast::show(self, text, false); });
    const InvitationEnd end = co_await std::move(answer);
    // The sign-out takes the user away from this screen, so the page is not drawn again.
    if (end == InvitationEnd::signedOut) co_return true;
    if (end == InvitationEnd::answered && self) {
      // A null is no longer a map, so the invitation section disappears when whileBusy rebuilds
      // the page after the false below.
      if (self->profile) (*self->profile)["invited_brand"] = QVariant::fromValue(nullptr);
      AppToast::show(self,
                     action == QLatin1String("accept_invitation") ? QStringLiteral("เข้าร่วมร้านค้าเรียบร้อยแล้ว")
                                                                  : QStringLiteral("ปฏิเสธคำเชิญแล้ว"),
                     true);
    }
    // Also covers an invitation that was not answered: the page becomes usable again with the
    // section still there.
    co_return false;
  });
  co_await std::move(run);
}

QCoro::Task<> AccountSettingsScreen::leaveStore() {
  QPointer<AccountSettingsScreen> self(this);
  // A copy taken before the dialog opens, so the shop name does not depend on the record during
  // the wait.
  const QVariantMap rec = profile.value_or(QVariantMap());
  QString shop = read::text(read::map(rec.value("current_brand")).value("name"));
  if (shop.isEmpty()) shop = QStringLiteral("ร้านนี้");
  // Asked outside whileBusy, so the page does not turn busy until the user has agreed.
  auto ask = staff_ui::confirm(this, QStringLiteral("🏪"), ui::colors::kError,
                               QStringLiteral("ออกจาก ") + shop + QStringLiteral("?"),
                               QStringLiteral("ยืนยันการออกจากสังกัดร้านค้า"),
                               {QStringLiteral("ระบบจะสลับกลับไปยังร้านค้าหลักของคุณ และให้คุณเข้าสู่ระบบใหม่อีกครั้งเพื่อความปลอดภัย")},
                               QStringLiteral("ยกเลิก"), QStringLiteral("ยืนยันออกจากร้าน"));
  const bool yes = co_await std::move(ask);
  if (!yes || !self) co_return;
  auto run = whileBusy([self]() -> QCoro::Task<bool> {
    // Asked before the server is told. Giving no choice returns false while the user still belongs
    // to the store, and nothing has been changed.
    auto unsent = askBeforeClearingLocalData(self);
    const auto choice = co_await std::move(unsent);
    if (!choice || !self) co_return false;
    // A refusal throws, which skips the new sign-in below; the user stays signed in and sees the
    // reason as a toast.
    auto patch = patchProfile({{"action", "leave_store"}}, QStringLiteral("ออกจากร้านไม่สำเร็จ"));
    co_await std::move(patch);
    // Must come after the server has accepted, since it ends the session that the request above
    // was sent with. It receives the choice made about the local data.
    auto relogin = forceReLogin(self, QStringLiteral("ออกจากร้านแล้ว กรุณาเข้าสู่ระบบใหม่"), *choice);
    co_await std::move(relogin);
    co_return true;
  });
  co_await std::move(run);
}

// Draws the page anew from the members and replaces the one shown. Call it after changing the
// record, the picture or the busy flag; text typed so far survives because the fields store it in
// members.
void AccountSettingsScreen::rebuild() {
  if (content_) {
    content_->hide();
    // Deletion is deferred because rebuild can run inside a click on the old page, for example on
    // save, and deleting the button during its own signal would crash. Hiding it first takes it
    // off the screen at once.
    content_->deleteLater();
  }
  const QVariantMap rec = profile.value_or(QVariantMap());
  auto* page = new QWidget(this);
  content_ = page;
  const staff_ui::TitledPage framed = staff_ui::buildTitledPage(
      page, QStringLiteral("ตั้งค่าบัญชี"), "account_back", [this] { close(false); }, 8);
  QWidget* column = framed.column;
  QVBoxLayout* col = framed.layout;
  // A missing or null e-mail shows the loading text, both in the header and in the locked box
  // below.
  const QString email = rec.contains("email") && !rec.value("email").isNull() ? read::text(rec.value("email"))
                                                                              : QStringLiteral("กำลังโหลด...");
  const QString chipText = accountRoleChip(rec);

  auto* card = new QFrame(column);
  card->setObjectName("account_header");
  card->setStyleSheet(QStringLiteral("#account_header{background:white;border:1px solid %1;border-radius:16px;}")
                          .arg(ui::css(ui::scale::kSlate200)));
  auto* cr = new QHBoxLayout(card);
  auto* tile = new ui::AvatarTile(60, 30, QColor::fromRgba(ui::colors::kBrandGreenPale),
                                  QColor::fromRgba(ui::colors::kBrandGreen), card);
  tile->setObjectName("account_avatar");
  // The cached picture wins over the web address, which is passed on only when there are no bytes
  // or they decode to a null image.
  const QImage picture = avatarBytes.isEmpty() ? QImage() : ui::ImageLoader::decode(avatarBytes);
  tile->showAvatar(picture, picture.isNull() ? read::text(rec.value("avatar_url")) : QString());
  cr->addWidget(tile);
  auto* hi = new QVBoxLayout;
  auto* hn = new QLabel(nameText.isEmpty() ? QStringLiteral("ผู้ใช้งาน") : nameText, card);
  hn->setObjectName("account_name");
  hn->setStyleSheet("font-weight:800;font-size:16px;");
  auto* he = new QLabel(email, card);
  he->setObjectName("account_email");
  he->setStyleSheet(QStringLiteral("color:%1;").arg(ui::css(ui::colors::kSlate500)));
  auto* hc = ui::form::pill(chipText, ui::colors::kSuccess, ui::colors::kBrandGreenPale, card);
  hc->setObjectName("account_role_chip");
  hi->addWidget(hn);
  hi->addWidget(he);
  hi->addWidget(hc);
  cr->addLayout(hi, 1);
  col->addWidget(card);

  col->addWidget(
      staff_ui::sectionTitle(QStringLiteral("👤"), QStringLiteral("ข้อมูลส่วนบุคคล"), ui::colors::kSuccess, column));
  col->addWidget(ui::form::label(QStringLiteral("ชื่อ-นามสกุล / ชื่อที่แสดงในระบบ"), staff_ui::captionLook(), column));
  auto* name = ui::form::lineField(QStringLiteral("ระบุชื่อ-นามสกุลของคุณ"), {}, QStringLiteral("👤"), {}, column);
  name->setObjectName("account_name_field");
  // Filled before the signal is connected, so restoring the text does not count as typing.
  name->setText(nameText);
  // Updates the header label directly, because a rebuild on each key press would replace the field
  // being typed in. The captured label is safe to use, as it belongs to the same page as the field
  // and goes with it.
  connect(name, &QLineEdit::textChanged, this, [this, hn](const QString& t) {
    nameText = t;
    hn->setText(t.isEmpty() ? QStringLiteral("ผู้ใช้งาน") : t);
  });
  col->addWidget(name);
  col->addWidget(ui::form::label(QStringLiteral("เบอร์โทรศัพท์ติดต่อ"), staff_ui::captionLook(), column));
  auto* phone = ui::form::lineField(QStringLiteral("08X-XXX-XXXX"), {}, QStringLiteral("📞"), {}, column);
  phone->setObjectName("account_phone_field");
  // Only a hint to on-screen keyboards; a physical keyboard can still enter other characters.
  phone->setInputMethodHints(Qt::ImhDialableCharactersOnly);
  phone->setText(phoneText);
  connect(phone, &QLineEdit::textChanged, this, [this](const QString& t) { phoneText = t; });
  col->addWidget(phone);
  col->addWidget(ui::form::label(QStringLiteral("อีเมลประจำบัญชี (ไม่สามารถเปลี่ยนได้)"), staff_ui::captionLook(), column));
  auto* mailBox = new QLabel(QStringLiteral("✉  ") + email + QStringLiteral("   🔒"), column);
  mailBox->setStyleSheet(QStringLiteral("background:%1;border-radius:10px;padding:10px;color:%2;")
                             .arg(ui::css(ui::colors::kSlate100), ui::css(ui::scale::kSlate600)));
  col->addWidget(mailBox);

  col->addWidget(staff_ui::sectionTitle(QStringLiteral("🏪"), QStringLiteral("ข้อมูลร้านค้าและสิทธิ์การใช้งาน"),
                                        ui::colors::kSuccess, column));
  const QString brandId =
      read::isEmpty(rec.value("brand_id")) ? QStringLiteral("-") : read::text(rec.value("brand_id"));
  col->addWidget(infoRow(QStringLiteral("🆔"), QStringLiteral("รหัสร้านค้า (Brand ID)"), brandId, column, "row_brand_id",
                         [this, brandId] { copyToClipboard(brandId); }));
  // Only the chip text OWNER is put into words here; any other role shows the same text as the
  // header chip.
  col->addWidget(infoRow(QStringLiteral("🎖"), QStringLiteral("ระดับสิทธิ์ในระบบ"),
                         chipText == QLatin1String("OWNER") ? QStringLiteral("เจ้าของร้าน (Owner)") : chipText, column,
                         "row_role"));
  col->addWidget(infoRow(QStringLiteral("✅"), QStringLiteral("สถานะบัญชี"), QStringLiteral("เปิดใช้งานปกติ (Active)"),
                         column, "row_status", {}, ui::colors::kBrandGreen));

  // Both tests are needed: the rule decides whether an invitation is offered, and the type test
  // hides the section once an answer has set invited_brand to null.
  if (offersInvitation(rec) && rec.value("invited_brand").typeId() == QMetaType::QVariantMap) {
    QVBoxLayout* ic = nullptr;
    QFrame* inv = tintedSection("invitation_section", ui::scale::kAmber50, ui::scale::kAmber200, QStringLiteral("🔔"),
                                QStringLiteral("คำเชิญร่วมงาน"), column, ic);
    ic->addWidget(new QLabel(
        QStringLiteral("คำเชิญจากร้าน ") + read::text(read::map(rec.value("invited_brand")).value("name")), inv));
    // The role is shown in capitals, so chef reads CHEF, and a missing role reads STAFF.
    ic->addWidget(ui::form::pill(read::isEmpty(rec.value("invited_role"))
                                     ? QStringLiteral("STAFF")
                                     : read::text(rec.value("invited_role")).toUpper(),
                                 ui::scale::kAmber700, ui::scale::kAmber100, inv));
    auto* row = new QHBoxLayout;
    auto* no = ui::form::button(QStringLiteral("ปฏิเสธ"), ui::form::outlined(ui::scale::kSlate700), inv);
    no->setObjectName("account_invitation_reject");
    auto* yes = ui::form::button(QStringLiteral("ยอมรับคำเชิญ"), ui::form::filled(ui::colors::kBrandGreen), inv);
    yes->setObjectName("account_invitation_accept");
    // Both buttons lead to one handler, and the text given here is the action that is passed on
    // and later picks the success toast.
    connect(no, &QPushButton::clicked, this,
            [this] { startDetached(handleInvitation(QStringLiteral("reject_invitation"))); });
    connect(yes, &QPushButton::clicked, this,
            [this] { startDetached(handleInvitation(QStringLiteral("accept_invitation"))); });
    row->addWidget(no, 1);
    row->addWidget(yes, 1);
    ic->addLayout(row);
    col->addWidget(inv);
  }
  // The leave button exists only inside this section, so an account that may not leave has no way
  // to start leaveStore from this page.
  if (canLeaveShop(rec, false)) {
    QVBoxLayout* sc = nullptr;
    QFrame* shop = tintedSection("shop_section", ui::scale::kRed50, ui::scale::kRed200, QStringLiteral("🏬"),
                                 QStringLiteral("การจัดการร้านค้า"), column, sc);
    sc->addWidget(new QLabel(
        QStringLiteral("ปัจจุบันคุณกำลังทำงานที่ร้าน ") + read::text(read::map(rec.value("current_brand")).value("name")),
        shop));
    auto* t = new QLabel(QStringLiteral("คุณสามารถออกจากร้านนี้เพื่อสลับกลับไปยังร้านค้าหลักของคุณได้ตลอดเวลา"), shop);
    t->setWordWrap(true);
    sc->addWidget(t);
    auto* leave = ui::form::button(QStringLiteral("🚪  ออกจากร้านนี้"), ui::form::outlined(ui::colors::kError), shop);
    leave->setObjectName("account_leave_store");
    connect(leave, &QPushButton::clicked, this, [this] { startDetached(leaveStore()); });
    sc->addWidget(leave);
    col->addWidget(shop);
  }
  // While busy the label is empty to make room for the ring, which is drawn on the button itself.
  auto* save = ui::form::button(isBusy ? QString() : QStringLiteral("💾  บันทึกการเปลี่ยนแปลง"),
                                ui::form::filled(ui::colors::kBrandGreen), column);
  save->setObjectName("account_save");
  save->setEnabled(!isBusy);
  if (isBusy) {
    auto* ring = new ui::ProgressRing(18, Qt::white, save);
    // A fixed place inside the button. The ring is the button's child and disappears with it at
    // the next rebuild.
    ring->move(12, 13);
  }
  connect(save, &QPushButton::clicked, this, [this] { startDetached(saveChanges()); });
  col->addWidget(save);
  // Takes up the spare height, so the sections stay together at the top of a tall window.
  col->addStretch(1);
  // The old page may still sit in the layout at this point, but a hidden widget takes no space
  // there until it is deleted.
  root_->addWidget(page);
}

}  // namespace qv
