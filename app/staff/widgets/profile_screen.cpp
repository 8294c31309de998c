/*
 * Builds the profile page from the screen's public fields and runs its actions as coroutines.
 * rebuild() draws the whole view from those fields, so a step changes fields first and then calls
 * it. load() shows the cached record, replaces it with the server's and may open the invitation
 * dialog; a picture upload and an answered invitation end by calling load() again. Leaving a shop
 * and some invitation answers go on to the forced sign-in of relogin_flow. A coroutine can outlive
 * the widget, so each holds a QPointer and checks it after a wait before it touches the screen.
 */
#include "staff/widgets/profile_screen.h"

#include <QBuffer>
#include <QCheckBox>
#include <QDateTime>
#include <QFileInfo>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "account/profile_cache_service.h"
#include "core/start_detached.h"
#include "core/value_reader.h"
#include "net/api_service.h"
#include "session/preference_store.h"
#include "session/storage_service.h"
#include "account/session_lifecycle.h"
#include "staff/account_session.h"
#include "staff/profile_rules.h"
#include "staff/staff_log.h"
#include "staff/staff_requests.h"
#include "staff/widgets/account_settings_screen.h"
#include "staff/widgets/help_support_screen.h"
#include "staff/widgets/privacy_security_screen.h"
#include "staff/widgets/relogin_flow.h"
#include "staff/widgets/staff_form_parts.h"
#include "ui/colour_scale.h"
#include "ui/app_toast.h"
#include "ui/avatar_tile.h"
#include "ui/image_loader.h"
#include "ui/navigator.h"
#include "ui/progress_ring.h"
#include "ui/responsive_modal.h"
#include "ui/theme_tokens.h"
#include "ui/widgets/avatar_crop_dialog.h"
#include "ui/zarvopos_page_header.h"
#include "ui/widgets/image_cropper_helper.h"
#include "ui/zarvopos_loading.h"

namespace qv {

namespace {

// Strict decoding: one character outside the base64 alphabet makes the result false instead of
// being skipped. Empty text decodes without error to zero bytes, so the second test turns that
// into nullopt too. A caller that gets a value therefore has at least one byte.
std::optional<QByteArray> fromBase64(const QString& text) {
  const auto d = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
  if (!d || (*d).isEmpty()) return std::nullopt;
  return *d;
}

// Builds one row of the settings list: icon, two lines of text, then the trailing widget or, when
// that is null, a chevron. The row takes over the trailing widget, so callers may create it
// without a parent.
QWidget* settingTile(const QString& icon, QRgb ground, const QString& title, const QString& subtitle,
                     std::function<void()> onTap, QWidget* trailing, QWidget* parent, const char* name) {
  auto* tile = new TapFrame(parent);
  tile->setObjectName(name);
  // Qt style sheets write the :: of a namespace as --, so this selects qv::TapFrame. The type
  // selector keeps the border and white ground off the labels inside the row.
  tile->setStyleSheet(QStringLiteral("qv--TapFrame{background:white;border:1px solid %1;border-radius:14px;}")
                          .arg(ui::css(ui::scale::kSlate200)));
  tile->onTap = std::move(onTap);
  auto* row = new QHBoxLayout(tile);
  row->setContentsMargins(12, 10, 12, 10);
  auto* i = new QLabel(icon, tile);
  i->setFixedSize(38, 38);
  i->setAlignment(Qt::AlignCenter);
  i->setStyleSheet(QStringLiteral("background:%1;border-radius:10px;font-size:17px;border:none;")
                       .arg(QColor::fromRgba(ground).name()));
  row->addWidget(i);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(1);
  auto* t = ui::form::label(title, {14, QFont::Bold, 0}, tile, ui::form::Fit::OneLine);
  t->setObjectName("tile_title");
  auto* s = ui::form::label(subtitle, {12, QFont::Normal, ui::colors::kSlate500}, tile, ui::form::Fit::OneLine);
  texts->addWidget(t);
  texts->addWidget(s);
  // The stretch gives the texts all spare width, which pushes the trailing widget or chevron to
  // the right edge.
  row->addLayout(texts, 1);
  if (trailing) {
    trailing->setParent(tile);
    row->addWidget(trailing);
  } else {
    auto* chevron = new QLabel(QStringLiteral("›"), tile);
    chevron->setStyleSheet(QStringLiteral("font-size:20px;color:%1;border:none;background:transparent;")
                               .arg(ui::css(ui::scale::kSlate400)));
    row->addWidget(chevron);
  }
  return tile;
}

}  // namespace

// isLoading starts true, so the first rebuild() shows the loading view. The two coroutines then
// run independently, and either may be first to fill avatarBytes.
ProfileScreen::ProfileScreen(QWidget* parent) : QWidget(parent) {
  setObjectName("ProfileScreen");
  root_ = new QVBoxLayout(this);
  root_->setContentsMargins(0, 0, 0, 0);
  rebuild();
  startDetached(loadSettings());
  startDetached(load());
}

// The toast takes a success flag, the opposite of error, hence the negation. Errors also go to the
// staff log.
void ProfileScreen::message(const QString& text, bool error) {
  if (error) qCWarning(lcStaff).noquote() << "[Profile]" << text;
  AppToast::show(this, text, !error);
}

QString ProfileScreen::avatarAddress() const {
  return resolveAvatarUrl(profile.value_or(QVariantMap()), ApiService::baseUrl());
}

// Reads what the preference store holds for this user's page: the picture saved for the current
// brand and the notifications switch. It leaves isLoading alone, so its rebuild() keeps the
// loading view until load() has something to show.
QCoro::Task<> ProfileScreen::loadSettings() {
  QPointer<ProfileScreen> self(this);
  try {
    auto brandJob = StorageService::getBrandId();
    const QString brand = co_await std::move(brandJob);
    if (!self) co_return;
    const QString b64 = read::text(PreferenceStore::instance().value(QStringLiteral("user_avatar_base64_") + brand));
    const auto picture = b64.isEmpty() ? std::nullopt : fromBase64(b64);
    const QVariant flag = PreferenceStore::instance().value(QStringLiteral("notifications_enabled"));
    // Just a stored bool is believed. A missing value, or one of another type such as the text
    // "false", leaves notifications on.
    notificationsEnabled = flag.typeId() == QMetaType::Bool ? flag.toBool() : true;
    // A picture that is absent or does not decode leaves the bytes already held, which load() may
    // have set meanwhile.
    if (picture) avatarBytes = *picture;
    rebuild();
  } catch (...) {
    // The screen keeps its defaults when the cached profile cannot be read.
  }
}

// Works in two passes: the cached record is drawn at once if there is one, then the server's reply
// is merged into the cache and drawn over it. A failed request is reported by toast and leaves the
// cached view standing.
QCoro::Task<> ProfileScreen::load() {
  QPointer<ProfileScreen> self(this);
  // A load that outlives a sign-out leaves the emptied cache alone.
  const quint64 session = SessionLifecycle::generation();
  try {
    auto brandJob = StorageService::getBrandId();
    const QString brand = co_await std::move(brandJob);
    if (!self) co_return;
    // loadSettings() may have read the same picture already, so the store is asked again just when
    // no bytes are held.
    if (avatarBytes.isEmpty()) {
      const QString b64 = read::text(PreferenceStore::instance().value(QStringLiteral("user_avatar_base64_") + brand));
      if (auto p = b64.isEmpty() ? std::nullopt : fromBase64(b64)) avatarBytes = *p;
    }
    auto cacheJob = ProfileCacheService::load(brand);
    const std::optional<QVariantMap> cached = co_await std::move(cacheJob);
    if (!self) co_return;
    if (cached) {
      nameText = read::text(cached->value("full_name"));
      phoneText = read::text(cached->value("phone"));
      if (avatarBytes.isEmpty() && !read::isEmpty(cached->value("avatar_base64")))
        if (auto p = fromBase64(read::text(cached->value("avatar_base64")))) avatarBytes = *p;
      profile = *cached;
      // Clearing the flag here lets the full page appear before the request below is sent, so a
      // slow network does not hold up a user with a cached record.
      isLoading = false;
      rebuild();
    }
    auto get = staff_http::send(QByteArrayLiteral("GET"), ApiService::profile(), {}, false);
    const JsonReply r = co_await std::move(get);
    // Status 200 alone is not enough: the body must report success as well. Either failure throws
    // to the handler below, before the cache or the fields take anything from the reply.
    if (r.status != 200 || !r.succeeded())
      throw StaffRequestError(staff_http::errorText(r.body, QStringLiteral("โหลดโปรไฟล์ไม่สำเร็จ")));
    QVariantMap copy = read::map(r.body.value("profile"));
    // Must stay between the request and the writes below. After a sign-out the generation differs
    // from the one taken at the start, and going on would put the old user's record back into the
    // cache.
    if (!self || SessionLifecycle::generation() != session) co_return;
    // The picture bytes are kept when the server knows an avatar or an upload is in progress.
    // uploadAvatar() calls load() with its flag still set, so a reply that lacks the new address
    // does not wipe the picture just chosen.
    if (!resolveAvatarUrl(copy, ApiService::baseUrl()).isEmpty() || isUploadingAvatar) {
      if (!avatarBytes.isEmpty()) copy["avatar_base64"] = QString::fromLatin1(avatarBytes.toBase64());
    } else {
      // The backend has no avatar for the user: no stored picture either.
      avatarBytes.clear();
      // The keys stay in the record with a null value rather than being left out, so the record
      // handed to the cache states that there is no picture.
      copy["avatar_url"] = QVariant::fromValue(nullptr);
      copy["avatar_base64"] = QVariant::fromValue(nullptr);
      copy["local_avatar_path"] = QVariant::fromValue(nullptr);
      // Both keys go, because uploadAvatar() writes the picture under both. Leaving the brand's
      // key would bring the removed avatar back on the next start of the screen.
      PreferenceStore::instance().removeMany(
          {QStringLiteral("user_avatar_base64"), QStringLiteral("user_avatar_base64_") + brand});
    }
    auto save = ProfileCacheService::save(brand, copy);
    const QVariantMap merged = co_await std::move(save);
    if (!self) co_return;
    // Name and phone come from the server's record, while profile takes the map that the cache
    // service returns after saving.
    nameText = read::text(copy.value("full_name"));
    phoneText = read::text(copy.value("phone"));
    profile = merged;
    rebuild();
    // The dialog opens for an account whose e-mail is not a staff one, with a non-empty map as
    // invited_brand. The flag is set before the dialog starts, so the reload after an answer, or
    // after an avatar change, does not open it a second time.
    if (!isStaffEmail(read::text(copy.value("email"))) && !read::isEmpty(copy.value("invited_brand")) &&
        copy.value("invited_brand").typeId() == QMetaType::QVariantMap && !invitationShown) {
      invitationShown = true;
      startDetached(showInvitationDialog());
    }
  } catch (const std::exception& e) {
    if (self) self->message(exceptionText(e), true);
  }
  // Reached after success and after a caught error alike. With no cache and a failed request the
  // loading view still gives way to the page, drawn from an empty record with its fallback texts.
  if (self) {
    self->isLoading = false;
    self->rebuild();
    emit self->shown();
  }
}

// Runs the picture through four steps: choose, read, shrink to a JPEG, crop. Cancelling the picker
// or the crop ends it with nothing changed, since the fields are first touched in uploadAvatar().
QCoro::Task<> ProfileScreen::pickAvatar() {
  if (isUploadingAvatar) co_return;
  QPointer<ProfileScreen> self(this);
  auto pick = ui::ImageCropperHelper::pickImage(this, ui::ImageSource::Gallery);
  const std::optional<QString> path = co_await std::move(pick);
  if (!self || !path) co_return;
  const ui::PickedFile file = ui::ImageCropperHelper::readPickedFile(this, *path);
  if (file.status != ui::PickedFile::Status::Read) co_return;
  // At most 1600 pixels wide, as the gallery picker is asked for.
  QImage img;
  // The bytes are decoded rather than judged by file name; data that Qt cannot read as an image
  // leaves img null.
  img.loadFromData(file.bytes);
  if (img.isNull()) {
    message(QStringLiteral("ไฟล์นี้ไม่ใช่รูปภาพ"), true);
    co_return;
  }
  // Scaling keeps the proportions: 4000 x 3000 becomes 1600 x 1200. An image 1600 wide or less
  // keeps its size, however tall it is.
  if (img.width() > 1600) img = img.scaledToWidth(1600, Qt::SmoothTransformation);
  QByteArray bytes;
  {
    // The inner block destroys the buffer, and so ends writing, before bytes is handed to the crop
    // dialog. JPEG has no transparency, so the image is first converted to a format without an
    // alpha channel.
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.convertToFormat(QImage::Format_RGB32).save(&buf, "JPEG", 95);
  }
  auto crop = ui::showAvatarCropDialog(this, bytes);
  const std::optional<QByteArray> cropped = co_await std::move(crop);
  if (!self || !cropped) co_return;
  auto up = uploadAvatar(*cropped);
  co_await std::move(up);
}

// Takes the bytes by value, so they live in the coroutine's frame across its waits. The new
// picture is shown first and sent afterwards; the profile is patched just when the upload has
// returned an address.
QCoro::Task<> ProfileScreen::uploadAvatar(QByteArray cropped) {
  QPointer<ProfileScreen> self(this);
  try {
    const QString b64 = QString::fromLatin1(cropped.toBase64());
    auto brandJob = StorageService::getBrandId();
    const QString brand = co_await std::move(brandJob);
    // Stored before the check on the screen, so closing the page while the brand is being read
    // does not lose the picture.
    PreferenceStore::instance().apply(
        {{QStringLiteral("user_avatar_base64_") + brand, b64}, {QStringLiteral("user_avatar_base64"), b64}});
    if (!self) co_return;
    avatarBytes = cropped;
    // While set, the flag replaces the avatar by a progress ring, makes pickAvatar() return at
    // once and tells load() to keep the bytes. It is cleared at the very end, after the nested
    // load().
    isUploadingAvatar = true;
    rebuild();
    // The time in milliseconds keeps the names of successive uploads apart, for example
    // avatar_1700000000000.jpg. The brand serves as the folder, with "avatars" standing in when
    // there is none.
    const QString name = QStringLiteral("avatar_%1.jpg").arg(QDateTime::currentMSecsSinceEpoch());
    auto job = staff_http::uploadPicture(cropped, brand.isEmpty() ? QStringLiteral("avatars") : brand, name);
    const JsonReply r = co_await std::move(job);
    // A status above 299 fails outright. Below that, a reply not marked successful still passes if
    // it carries a non-null url: 200 with a url goes on, 200 with neither throws.
    const bool hasUrl = r.body.contains("url") && !r.body.value("url").isNull();
    if (r.status > 299 || (!r.succeeded() && !hasUrl))
      throw StaffRequestError(staff_http::errorText(r.body, QStringLiteral("อัปโหลดรูปไม่สำเร็จ (%1)").arg(r.status)));
    const QString address = uploadedAddress(r.body);
    // Stops here so that the profile is not patched with an empty address.
    if (address.isEmpty()) throw StaffRequestError(QStringLiteral("เซิร์ฟเวอร์ไม่ส่ง URL รูปกลับมา"));
    if (!self) co_return;
    // The update sends the name and phone the screen currently holds along with the address, which
    // goes out under both spellings of its key.
    auto patch = patchProfile({{"action", "update"},
                               {"full_name", nameText},
                               {"phone", phoneText},
                               {"avatar_url", address},
                               {"avatarUrl", address}},
                              QStringLiteral("ทำรายการไม่สำเร็จ"));
    co_await std::move(patch);
    if (self && self->profile) {
      // The cache is brought up to date before load() runs, because load() draws the cached record
      // first and would otherwise show the old address.
      QVariantMap& p = *self->profile;
      p["avatar_url"] = address;
      p["avatarUrl"] = address;
      p["avatar_base64"] = b64;
      auto save = ProfileCacheService::save(brand, p);
      co_await std::move(save);
    }
    if (self) self->message(QStringLiteral("เปลี่ยนรูปโปรไฟล์เรียบร้อยแล้ว"));
    if (self) {
      auto again = self->load();
      co_await std::move(again);
    }
  } catch (const std::exception& e) {
    if (self) self->message(exceptionText(e), true);
  }
  // Runs on success and on failure, so an upload that throws does not leave the ring in place and
  // the avatar untappable.
  if (self) {
    self->isUploadingAvatar = false;
    self->rebuild();
  }
}

// Shows the pending invitation held in profile and passes the chosen action on to invitation().
// Without a record or an invited brand it returns at once.
QCoro::Task<> ProfileScreen::showInvitationDialog() {
  if (!profile) co_return;
  const QVariantMap invited = read::map(profile->value("invited_brand"));
  if (invited.isEmpty()) co_return;
  QPointer<ProfileScreen> self(this);
  const QString shop = read::text(invited.value("name"));
  const QString role = read::isEmpty(profile->value("invited_role")) ? QStringLiteral("พนักงาน")
                                                                     : read::text(profile->value("invited_role"));
  ui::ResponsiveModalOptions o;
  o.asDialog = true;
  o.barrierDismissible = false;
  // Shop and role are copied into the builder, so the dialog's texts do not depend on this screen
  // or on profile, which a reload may replace while the dialog is open.
  const auto builder = [shop, role]() -> QWidget* {
    auto* w = new QWidget;
    w->setObjectName("invitation_dialog");
    staff_ui::whiteSurface(w);
    auto* col = new QVBoxLayout(w);
    col->setContentsMargins(20, 14, 20, 20);
    auto* close = new QToolButton(w);
    close->setObjectName("invitation_close");
    close->setText(QStringLiteral("✕"));
    close->setAutoRaise(true);
    // Finishes without a value, so the answer's text is empty and no request is sent. The other
    // two buttons finish with the action name itself, which reaches the server unchanged.
    QObject::connect(close, &QToolButton::clicked, w, [w] { ui::ResponsiveModal::finish(w); });
    col->addWidget(close, 0, Qt::AlignRight);
    auto* bell = new QLabel(QStringLiteral("🔔"), w);
    bell->setStyleSheet("font-size:34px;");
    col->addWidget(bell, 0, Qt::AlignCenter);
    auto* title = new QLabel(QStringLiteral("คำเชิญร่วมงานใหม่!"), w);
    title->setStyleSheet("font-weight:800;font-size:18px;");
    col->addWidget(title, 0, Qt::AlignCenter);
    auto* text =
        new QLabel(QStringLiteral("คุณได้รับคำเชิญให้เข้าร่วมกับร้าน\n") + shop + QStringLiteral("\nในตำแหน่ง ") + role, w);
    text->setObjectName("invitation_text");
    // Shop and role are outside data. Plain text shows markup in a name as typed instead of
    // rendering it.
    text->setTextFormat(Qt::PlainText);
    text->setAlignment(Qt::AlignCenter);
    col->addWidget(text);
    auto* row = new QHBoxLayout;
    auto* no = ui::form::button(QStringLiteral("ปฏิเสธ"), ui::form::outlined(ui::scale::kSlate700), w);
    no->setObjectName("invitation_reject");
    auto* yes = ui::form::button(QStringLiteral("ยอมรับคำเชิญ"), ui::form::filled(ui::colors::kBrandGreen), w);
    yes->setObjectName("invitation_accept");
    QObject::connect(no, &QPushButton::clicked, w,
                     [w] { ui::ResponsiveModal::finish(w, QStringLiteral("reject_invitation")); });
    QObject::connect(yes, &QPushButton::clicked, w,
                     [w] { ui::ResponsiveModal::finish(w, QStringLiteral("accept_invitation")); });
    row->addWidget(no, 1);
    row->addWidget(yes, 1);
    col->addLayout(row);
    return w;
  };
  auto modal = ui::showResponsiveModal(this, builder, 400, o);
  const QVariant answer = co_await std::move(modal);
  if (!self || answer.toString().isEmpty()) co_return;
  auto run = self->invitation(answer.toString());
  co_await std::move(run);
}

// answerInvitation() does the asking, the request and any sign-out. Just its "answered" end
// continues here: a rejection that needs no new sign-in shows its toast and then reloads the
// profile. The other ends have already dealt with the user.
QCoro::Task<> ProfileScreen::invitation(QString action) {
  QPointer<ProfileScreen> self(this);
  try {
    // The callback uses self without a check; that holds because answerInvitation() calls it just
    // while the context widget, this screen, is alive.
    auto answer = answerInvitation(self, action, QStringLiteral("ทำรายการไม่สำเร็จ"),
                                   QStringLiteral("เข้าร่วมร้านสำเร็จ กรุณาเข้าสู่ระบบใหม่เพื่อโหลดข้อมูลร้านค้า"),
                                   [self](QString text) { self->message(text, true); });
    const InvitationEnd end = co_await std::move(answer);
    if (end != InvitationEnd::answered) co_return;
    if (self)
      self->message(action == QLatin1String("reject_invitation") ? QStringLiteral("ปฏิเสธคำเชิญแล้ว")
                                                                 : QStringLiteral("ทำรายการสำเร็จ"));
    if (self) {
      auto again = self->load();
      co_await std::move(again);
    }
  } catch (const std::exception& e) {
    if (self) self->message(exceptionText(e), true);
  }
}

// Asks twice, first about leaving and then about unsent bills, and contacts the server after both.
// Cancelling either question leaves the membership and the local data as they were.
QCoro::Task<> ProfileScreen::leaveStore() {
  QPointer<ProfileScreen> self(this);
  auto ask = staff_ui::confirm(this, QStringLiteral("🏪"), ui::colors::kError, QStringLiteral("ออกจากร้านนี้?"),
                               QStringLiteral("ยืนยันการออกจากสังกัดร้านค้า"),
                               {QStringLiteral("แอปจะล้างข้อมูลออฟไลน์ทั้งหมด แล้วให้คุณเข้าสู่ระบบใหม่เพื่อความปลอดภัย")},
                               QStringLiteral("ยกเลิก"), QStringLiteral("ออกจากร้าน"));
  const bool yes = co_await std::move(ask);
  if (!yes || !self) co_return;
  try {
    // Unsent payments first: leaving ends with the local data cleared.
    auto unsent = askBeforeClearingLocalData(self);
    const auto choice = co_await std::move(unsent);
    if (!choice || !self) co_return;
    // Must come before forceReLogin(). If it throws, the handler shows the error and the local
    // session is not ended for a user who is still in the shop.
    auto patch = patchProfile({{"action", "leave_store"}}, QStringLiteral("ทำรายการไม่สำเร็จ"));
    co_await std::move(patch);
    auto relogin = forceReLogin(self, QStringLiteral("ออกจากร้านแล้ว กรุณาเข้าสู่ระบบใหม่"), *choice);
    co_await std::move(relogin);
  } catch (const std::exception& e) {
    if (self) self->message(exceptionText(e), true);
  }
}

// Needs one confirmation, then hands the whole sign-out to SessionLifecycle; unlike leaveStore()
// it sends no profile action.
QCoro::Task<> ProfileScreen::logout() {
  QPointer<ProfileScreen> self(this);
  auto ask =
      staff_ui::confirm(this, QStringLiteral("🚪"), ui::colors::kError, QStringLiteral("ออกจากระบบ?"),
                        QStringLiteral("ยืนยันการออกจากระบบบัญชี"), {QStringLiteral("คุณต้องการออกจากระบบบัญชีนี้ใช่หรือไม่?")},
                        QStringLiteral("ยกเลิก"), QStringLiteral("ยืนยันออกจากระบบ"));
  const bool yes = co_await std::move(ask);
  if (!yes || !self) co_return;
  auto out = SessionLifecycle::signOut(AccountSession::kLogoutCallMs);
  co_await std::move(out);
}

// The switch already shows its new state when this runs, so the value is stored and confirmed
// without a rebuild().
void ProfileScreen::toggleNotification(bool value) {
  notificationsEnabled = value;
  PreferenceStore::instance().setValue(QStringLiteral("notifications_enabled"), value);
  message(value ? QStringLiteral("เปิดการแจ้งเตือนแล้ว") : QStringLiteral("ปิดการแจ้งเตือนแล้ว"));
}

// Passes the optional record as it is, so the page can be opened before a profile has arrived. The
// signal is connected before the page is pushed; closing it without saving does not reload.
void ProfileScreen::openAccountSettings() {
  auto* screen = new AccountSettingsScreen(profile);
  QPointer<ProfileScreen> self(this);
  connect(screen, &AccountSettingsScreen::closedWith, this, [self](bool saved) {
    if (self && saved) startDetached(self->load());
  });
  if (Navigator* nav = Navigator::global()) nav->push(screen, QStringLiteral("AccountSettingsScreen"));
}

void ProfileScreen::openPrivacy() {
  if (Navigator* nav = Navigator::global())
    nav->push(new PrivacySecurityScreen(profile), QStringLiteral("PrivacySecurityScreen"));
}

void ProfileScreen::openHelp() {
  if (Navigator* nav = Navigator::global()) nav->push(new HelpSupportScreen, QStringLiteral("HelpSupportScreen"));
}

// Replaces the view as a whole instead of updating widgets, so pointers into the old view must not
// be kept across a call. The old view is hidden at once, which frees its room in the layout, and
// deleted later, so a handler still running inside it can finish.
void ProfileScreen::rebuild() {
  if (content_) {
    content_->hide();
    content_->deleteLater();
  }
  if (isLoading) {
    content_ = new QWidget(this);
    auto* l = new QVBoxLayout(content_);
    l->addStretch(1);
    l->addWidget(new ui::ZarvoPosLoading(QStringLiteral("กำลังเตรียม POS Quorvane"), false, content_), 0,
                 Qt::AlignCenter);
    l->addStretch(1);
    root_->addWidget(content_);
    return;
  }
  auto* area = new QScrollArea(this);
  area->setObjectName("profile_scroll");
  area->setWidgetResizable(true);
  area->setFrameShape(QFrame::NoFrame);
  // content_ is the scroll area, so the next rebuild() removes the page with everything in it.
  content_ = area;
  auto* outer = new QWidget;
  QWidget* column = staff_ui::centredColumn(outer, 680, {16, 16, 16, 24});
  auto* col = new QVBoxLayout(column);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(10);
  const QVariantMap rec = profile.value_or(QVariantMap());

  auto* head = new QHBoxLayout;
  // Opens the app drawer at the profile entry rather than popping a page.
  auto* back = new ui::WayOutButton(
      {}, [] { openAppDrawer(QStringLiteral("profile")); }, QColor::fromRgba(ui::colors::kSlate900), column);
  back->setObjectName("profile_back");
  back->setFixedSize(40, 40);
  head->addWidget(back);
  auto* title = new QLabel(QStringLiteral("โปรไฟล์และการตั้งค่า"), column);
  title->setStyleSheet("font-weight:800;font-size:20px;");
  head->addWidget(title, 1);
  col->addLayout(head);

  auto* card = new QFrame(column);
  card->setObjectName("profile_card");
  // The id selector limits the gradient to the card itself; a bare rule would also reach the
  // labels inside it.
  card->setStyleSheet(
      QStringLiteral("#profile_card{background:qlineargradient(x1:0,y1:0,x2:1,y2:1,stop:0 %1,stop:1 %2);"
                     "border-radius:18px;}")
          .arg(ui::css(ui::scale::kGreen900), ui::css(ui::colors::kBrandGreen)));
  auto* cc = new QHBoxLayout(card);
  cc->setContentsMargins(16, 16, 16, 16);
  QWidget* avatarBox;
  // During an upload there is no tap target at all, just the ring.
  if (isUploadingAvatar) {
    avatarBox = new ui::ProgressRing(64, Qt::white, card);
    avatarBox->setObjectName("profile_avatar_busy");
  } else {
    auto* tile = new ui::AvatarTile(72, 36, QColor::fromRgba(ui::scale::kGreen900), Qt::white, card);
    tile->setObjectName("profile_avatar");
    // Sources are tried in order until one gives an image: the bytes held here, the record's
    // base64, the local file, and last the network address. The address is passed on just when the
    // first three gave nothing, so a picture at hand is not fetched again.
    QImage picture;
    if (!avatarBytes.isEmpty()) picture = ui::ImageLoader::decode(avatarBytes);
    if (picture.isNull() && !read::isEmpty(rec.value("avatar_base64")))
      if (auto d = fromBase64(read::text(rec.value("avatar_base64")))) picture = ui::ImageLoader::decode(*d);
    const QString local = read::text(rec.value("local_avatar_path"));
    if (picture.isNull() && !local.isEmpty() && QFileInfo::exists(local)) picture.load(local);
    tile->showAvatar(picture, picture.isNull() ? avatarAddress() : QString());
    auto* tap = new TapFrame(card);
    tap->setObjectName("profile_avatar_tap");
    tap->setFixedSize(72, 72);
    auto* tl = new QVBoxLayout(tap);
    tl->setContentsMargins(0, 0, 0, 0);
    tl->addWidget(tile);
    auto* cam = new QLabel(QStringLiteral("📷"), tap);
    // Placed by hand, outside the layout, so it overlaps the avatar: 50 + 22 = 72 puts it flush
    // with the bottom right corner. A radius of 11, half its size, makes it round.
    cam->setGeometry(50, 50, 22, 22);
    cam->setAlignment(Qt::AlignCenter);
    cam->setStyleSheet("background:white;border-radius:11px;font-size:11px;");
    tap->onTap = [this] {
      if (!isUploadingAvatar) startDetached(pickAvatar());
    };
    avatarBox = tap;
  }
  cc->addWidget(avatarBox, 0, Qt::AlignVCenter);
  auto* info = new QVBoxLayout;
  auto* name = ui::form::label(
      read::isEmpty(rec.value("full_name")) ? QStringLiteral("ผู้ใช้งาน") : read::text(rec.value("full_name")),
      {18, 800, ui::scale::kWhite}, card, ui::form::Fit::OneLine);
  name->setObjectName("profile_name");
  // The loading text stands for a missing or null e-mail; an empty string is shown as it is.
  auto* mail = ui::form::label(rec.contains("email") && !rec.value("email").isNull() ? read::text(rec.value("email"))
                                                                                     : QStringLiteral("กำลังโหลด..."),
                               {13, QFont::Normal, ui::colors::kBrandGreenPale}, card, ui::form::Fit::OneLine);
  mail->setObjectName("profile_email");
  auto* badge = ui::form::pill(profileRoleBadge(rec), ui::scale::kGreen900, ui::colors::kBrandGreenPale, card);
  badge->setObjectName("profile_role_badge");
  info->addWidget(name);
  info->addWidget(mail);
  // Aligned, the badge keeps its own width without capping the column's
  // (a column is no wider than its narrowest fixed item): the name has room.
  info->addWidget(badge, 0, Qt::AlignLeft);
  cc->addLayout(info, 1);
  col->addWidget(card);

  auto* section = new QLabel(QStringLiteral("การตั้งค่า"), column);
  section->setStyleSheet(
      QStringLiteral("font-weight:700;color:%1;margin-top:6px;").arg(ui::css(ui::colors::kSlate500)));
  col->addWidget(section);
  col->addWidget(settingTile(
      QStringLiteral("👤"), ui::colors::kBrandGreenPale, QStringLiteral("ตั้งค่าบัญชี"),
      QStringLiteral("ชื่อที่แสดงและข้อมูลเข้าสู่ระบบ"), [this] { openAccountSettings(); }, nullptr, column, "tile_account"));
  col->addWidget(settingTile(
      QStringLiteral("🛡"), ui::scale::kBlue100, QStringLiteral("ความเป็นส่วนตัวและความปลอดภัย (Delete Account)"),
      QStringLiteral("ข้อมูลส่วนตัวและความปลอดภัย ขอลบข้อมูลบัญชี"), [this] { openPrivacy(); }, nullptr, column,
      "tile_privacy"));
  // Created without a parent, like the switch below, because settingTile() adopts its trailing
  // widget. A non-null trailing widget also replaces the chevron.
  auto* lang = new QLabel(QStringLiteral("🔒 ไทย"));
  lang->setStyleSheet(
      QStringLiteral("color:%1;border:none;background:transparent;").arg(ui::css(ui::colors::kSlate500)));
  col->addWidget(settingTile(
      QStringLiteral("🌐"), ui::scale::kAmber100, QStringLiteral("ภาษา"), QStringLiteral("ภาษาหลักของระบบ"),
      [this] { message(QStringLiteral("ระบบรองรับเฉพาะภาษาไทยในขณะนี้")); }, lang, column, "tile_language"));
  auto* sw = new QCheckBox;
  sw->setObjectName("notifications_switch");
  // Set before the signal is connected. The other way round, drawing the page with notifications
  // on would run toggleNotification(), writing the preference and showing a toast at each
  // rebuild().
  sw->setChecked(notificationsEnabled);
  connect(sw, &QCheckBox::toggled, this, [this](bool on) { toggleNotification(on); });
  // The row gets an empty tap handler; the checkbox is what changes the setting.
  col->addWidget(settingTile(QStringLiteral("🔔"), ui::scale::kPink100, QStringLiteral("การแจ้งเตือน"),
                             QStringLiteral("เตือนรายการและเป้าหมายที่กำหนดไว้"), {}, sw, column, "tile_notifications"));
  col->addWidget(settingTile(
      QStringLiteral("❓"), ui::scale::kIndigo100, QStringLiteral("ความช่วยเหลือและการสนับสนุน"),
      QStringLiteral("คำถามที่พบบ่อยและการติดต่อ"), [this] { openHelp(); }, nullptr, column, "tile_help"));
  // Decided anew from the record at each rebuild(), so the tile comes and goes as reloads change
  // the record.
  if (canLeaveShop(rec, true)) {
    const QString shop = read::text(read::map(rec.value("current_brand")).value("name"));
    col->addWidget(settingTile(
        QStringLiteral("🚪"), ui::scale::kRed100, QStringLiteral("ออกจากร้าน ") + shop,
        QStringLiteral("สลับกลับไปยังร้านของคุณ"), [this] { startDetached(leaveStore()); }, nullptr, column,
        "tile_leave_store"));
  }
  // Stands outside the condition above, so sign-out is offered even when the profile failed to
  // load and the record is empty.
  auto* out = new TapFrame(column);
  out->setObjectName("sign_out_row");
  out->setStyleSheet(QStringLiteral("qv--TapFrame{background:%1;border:1px solid %2;border-radius:14px;}")
                         .arg(ui::css(ui::scale::kRed50), ui::css(ui::scale::kRed200)));
  auto* orow = new QHBoxLayout(out);
  orow->setContentsMargins(14, 12, 14, 12);
  auto* ol = new QLabel(QStringLiteral("🚪  ออกจากระบบ"), out);
  ol->setStyleSheet(
      QStringLiteral("color:%1;font-weight:800;border:none;background:transparent;").arg(ui::css(ui::colors::kError)));
  orow->addWidget(ol, 1);
  auto* oc2 = new QLabel(QStringLiteral("›"), out);
  oc2->setStyleSheet(
      QStringLiteral("color:%1;font-size:20px;border:none;background:transparent;").arg(ui::css(ui::colors::kError)));
  orow->addWidget(oc2);
  out->onTap = [this] { startDetached(logout()); };
  col->addWidget(out);
  col->addStretch(1);
  // The scroll area takes ownership of outer, which was created without a parent. It is handed
  // over once its column is complete.
  area->setWidget(outer);
  root_->addWidget(area);
}

}  // namespace qv
