/*
 * Builds the account's security page and runs its three actions: changing the password, asking for
 * account deletion and reading the privacy policy. Each starts from a click as a detached
 * coroutine, so the window stays responsive while a request or dialog is pending. A password
 * change goes through local checks, then a sign-in that proves the current password, then the
 * update request, with the save button locked from the sign-in on. The deletion request goes out
 * only after its dialog is confirmed. Since the page may be destroyed during a wait, both request
 * flows hold a QPointer and test it before touching the widgets again.
 */
#include "staff/widgets/privacy_security_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/start_detached.h"
#include "core/value_reader.h"
#include "net/api_answer.h"
#include "net/api_service.h"
#include "staff/staff_requests.h"
#include "staff/widgets/staff_form_parts.h"
#include "ui/colour_scale.h"
#include "ui/app_toast.h"
#include "ui/progress_ring.h"
#include "ui/responsive_modal.h"
#include "ui/theme_tokens.h"

namespace qv {

// Blank lines separate the sections because the text is shown in a plain-text editor, where markup
// would appear as typed characters.
QString pdpaPolicyText() {
  return QStringLiteral(
      "POS Quorvane ให้ความสำคัญสูงสุดกับความเป็นส่วนตัวและความปลอดภัยของข้อมูลของคุณ\n\n"
      "1. การเก็บรวบรวมข้อมูล: เราเก็บเฉพาะข้อมูลที่จำเป็นต่อการให้บริการระบบ POS เช่น ชื่อ อีเมล "
      "เบอร์โทรศัพท์ และข้อมูลการขายของร้านค้า\n\n"
      "2. การใช้งานข้อมูล: ข้อมูลถูกใช้เพื่อประมวลผลคำสั่งซื้อ จัดทำรายงานยอดขาย และบริหารจัดการร้านค้าเท่านั้น "
      "โดยจะไม่ถูกเผยแพร่หรือขายให้แก่บุคคลภายนอก\n\n"
      "3. การปกป้องข้อมูล: ข้อมูลถูกเข้ารหัสระหว่างการส่งด้วย TLS 1.3 และจัดเก็บบนฐานข้อมูลคลาวด์ที่มีการสำรองข้อมูล "
      "และมาตรฐานความปลอดภัยระดับสากล");
}

namespace {

// Builds a password line that starts masked, with an eye button that switches between masked and
// readable. The eye's object name is the field's plus "_eye", for example "new_password_eye".
QLineEdit* hiddenField(const QString& hint, QWidget* parent, const char* name) {
  auto* e = ui::form::lineField(hint, {}, QStringLiteral("🔒"), {}, parent);
  e->setObjectName(name);
  e->setEchoMode(QLineEdit::Password);
  auto* eye = staff_ui::passwordEye(e, true);
  eye->setObjectName(QByteArray(name) + "_eye");
  QObject::connect(eye, &QToolButton::clicked, e, [e, eye] {
    // The new state comes from the field's present mode, not from a separate flag, so icon and
    // mode cannot drift apart. The first click finds Password, so hide is false: the text becomes
    // readable and the icon turns to 👁.
    const bool hide = e->echoMode() == QLineEdit::Normal;
    e->setEchoMode(hide ? QLineEdit::Password : QLineEdit::Normal);
    eye->setText(hide ? QStringLiteral("🙈") : QStringLiteral("👁"));
  });
  return e;
}

QWidget* securityItem(const QString& badge, QRgb colour, const QString& icon, const QString& description,
                      const QString& title, std::function<void()> onTap, QWidget* parent, const char* name) {
  auto* w = new TapFrame(parent);
  w->setObjectName(name);
  // This test has to come before the move on the next line, because a moved-from std::function no
  // longer tells reliably whether it held a handler.
  if (!onTap) w->setCursor(Qt::ArrowCursor);
  w->onTap = std::move(onTap);
  auto* row = new QHBoxLayout(w);
  auto* i = new QLabel(icon, w);
  i->setFixedSize(36, 36);
  i->setAlignment(Qt::AlignCenter);
  i->setStyleSheet(QStringLiteral("background:%1;border-radius:9px;").arg(ui::css(ui::scale::kGreen50)));
  row->addWidget(i);
  auto* texts = new QVBoxLayout;
  auto* head = new QHBoxLayout;
  auto* t = new QLabel(title, w);
  t->setWordWrap(true);
  t->setStyleSheet("font-weight:700;");
  head->addWidget(t, 1);
  // The pill's background is its own text colour at low opacity: the mask drops the old alpha and
  // 0x22 (34 of 255, about 13%) replaces it. For example, 0xFF112233 becomes 0x22112233.
  head->addWidget(ui::form::pill(badge, colour, (colour & 0x00FFFFFF) | 0x22000000, w));
  texts->addLayout(head);
  auto* d = new QLabel(description, w);
  d->setWordWrap(true);
  d->setStyleSheet(QStringLiteral("color:%1;font-size:12px;").arg(ui::css(ui::colors::kSlate500)));
  texts->addWidget(d);
  row->addLayout(texts, 1);
  return w;
}

}  // namespace

// The parameter has been moved into profile_ by the time the body runs, so everything below must
// read profile_. The profile may be absent; the page still builds, but updatePassword() then has
// no e-mail to sign in with.
PrivacySecurityScreen::PrivacySecurityScreen(std::optional<QVariantMap> profile, QWidget* parent)
    : QWidget(parent), profile_(std::move(profile)) {
  setObjectName("PrivacySecurityScreen");
  const staff_ui::TitledPage framed =
      staff_ui::buildStackedPage(this, QStringLiteral("ความเป็นส่วนตัวและความปลอดภัย"), "privacy_back", 10);
  QWidget* column = framed.column;
  QVBoxLayout* col = framed.layout;

  QFrame* head = staff_ui::greenHeadCard(QStringLiteral("privacy_header"), column);
  auto* hl = new QVBoxLayout(head);
  auto* h1 = new QLabel(QStringLiteral("🛡  ความปลอดภัยของบัญชี"), head);
  h1->setStyleSheet("color:white;font-weight:800;font-size:16px;");
  const QString email = profile_ ? read::text(profile_->value("email")) : QString();
  // A missing profile and a profile with an empty e-mail both show the general "your account"
  // text.
  auto* h2 = new QLabel(email.isEmpty() ? QStringLiteral("บัญชีของคุณ") : email, head);
  h2->setObjectName("privacy_email");
  h2->setStyleSheet(QStringLiteral("color:%1;").arg(ui::css(ui::colors::kBrandGreenPale)));
  hl->addWidget(h1);
  hl->addWidget(h2);
  col->addWidget(head);

  auto* s1 = new QLabel(QStringLiteral("เปลี่ยนรหัสผ่านบัญชี"), column);
  s1->setStyleSheet(QStringLiteral("font-weight:800;color:%1;margin-top:6px;").arg(ui::css(ui::colors::kSuccess)));
  col->addWidget(s1);
  col->addWidget(ui::form::label(QStringLiteral("รหัสผ่านปัจจุบัน"), staff_ui::captionLook(), column));
  // The three inputs are kept as members because updatePassword() reads them when the button is
  // clicked and clears them after a success.
  currentPassword = hiddenField(QStringLiteral("ใส่รหัสผ่านเดิม"), column, "current_password");
  col->addWidget(currentPassword);
  col->addWidget(ui::form::label(QStringLiteral("รหัสผ่านใหม่ (อย่างน้อย 6 ตัวอักษร)"), staff_ui::captionLook(), column));
  newPassword = hiddenField(QStringLiteral("ใส่รหัสผ่านใหม่"), column, "new_password");
  col->addWidget(newPassword);
  col->addWidget(ui::form::label(QStringLiteral("ยืนยันรหัสผ่านใหม่"), staff_ui::captionLook(), column));
  confirmPassword = hiddenField(QStringLiteral("กรอกรหัสผ่านใหม่อีกครั้ง"), column, "confirm_password");
  col->addWidget(confirmPassword);
  save_ = ui::form::button(QStringLiteral("✔  อัปเดตรหัสผ่านใหม่"), ui::form::filled(ui::colors::kBrandGreen), column);
  save_->setObjectName("update_password");
  connect(save_, &QPushButton::clicked, this, [this] { startDetached(updatePassword()); });
  col->addWidget(save_);

  auto* s2 = new QLabel(QStringLiteral("การปกป้องข้อมูลและการเข้ารหัส"), column);
  s2->setStyleSheet(QStringLiteral("font-weight:800;color:%1;margin-top:6px;").arg(ui::css(ui::colors::kSuccess)));
  col->addWidget(s2);
  // The empty handler makes this a display-only row: securityItem gives it the arrow cursor and a
  // tap does nothing. The next row works the same way, while the policy row passes a real handler.
  col->addWidget(securityItem(QStringLiteral("เปิดใช้งาน"), ui::colors::kBrandGreen, QStringLiteral("🔐"),
                              QStringLiteral("ข้อมูลทั้งหมดถูกเข้ารหัสขณะส่งผ่านเครือข่ายอย่างปลอดภัย"),
                              QStringLiteral("การเชื่อมต่อปลอดภัยระดับสูง (TLS 1.3)"), {}, column, "item_tls"));
  col->addWidget(securityItem(QStringLiteral("ปลอดภัย"), ui::colors::kInfo, QStringLiteral("🗝"),
                              QStringLiteral("ข้อมูลเซสชันถูกปกป้องด้วยฮาร์ดแวร์ KeyStore / Keychain"),
                              QStringLiteral("การจัดเก็บ Token ใน Secure Storage"), {}, column, "item_storage"));
  col->addWidget(securityItem(
      QStringLiteral("อ่านนโยบาย"), ui::colors::kBrandGreen, QStringLiteral("📄"),
      QStringLiteral("ข้อมูลร้านค้าและรายการขายได้รับการคุ้มครองตามกฎหมาย PDPA"),
      QStringLiteral("นโยบายการคุ้มครองข้อมูลส่วนบุคคล (PDPA)"), [this] { startDetached(showPdpaPolicyDialog()); }, column,
      "item_pdpa"));

  auto* s3 = new QLabel(QStringLiteral("การจัดการบัญชีและสิทธิข้อมูลส่วนบุคคล"), column);
  s3->setStyleSheet(QStringLiteral("font-weight:800;color:%1;margin-top:6px;").arg(ui::css(ui::colors::kSuccess)));
  col->addWidget(s3);
  auto* del = new QFrame(column);
  del->setObjectName("deletion_card");
  // The selector ties the red border to this frame alone, so the labels and the button inside keep
  // their own look.
  del->setStyleSheet(QStringLiteral("#deletion_card{background:%1;border:1px solid %2;border-radius:14px;}")
                         .arg(ui::css(ui::scale::kRed50), ui::css(ui::scale::kRed200)));
  auto* dl = new QVBoxLayout(del);
  auto* dt = new QLabel(
      QStringLiteral("🗑  ขอลบข้อมูลและบัญชีผู้ใช้ (Delete Account)"),
      del);
  dt->setStyleSheet(QStringLiteral("font-weight:800;color:%1;").arg(ui::css(ui::scale::kRed700)));
  auto* dd = new QLabel(QStringLiteral("ส่งคำขอลบข้อมูลส่วนตัวและบัญชีผู้ใช้อย่างถาวร (Permanent Account Deletion)"), del);
  dd->setWordWrap(true);
  auto* db = ui::form::button(QStringLiteral("⚠  ส่งคำขอลบบัญชีผู้ใช้ (Delete Account)"),
                              ui::form::outlined(ui::colors::kError), del);
  db->setObjectName("request_deletion");
  // Nothing is sent on this click; it only opens the confirmation dialog.
  connect(db, &QPushButton::clicked, this, [this] { startDetached(requestAccountDeletion()); });
  dl->addWidget(dt);
  dl->addWidget(dd);
  dl->addWidget(db);
  col->addWidget(del);
  col->addStretch(1);
}

// Switches the save button between ready and busy. Disabling it is what prevents a second password
// change from being started by a click while one is running. Each call with true must be followed
// by one with false, or the button stays locked.
void PrivacySecurityScreen::setSaving(bool saving) {
  isSaving = saving;
  save_->setEnabled(!saving);
  save_->setText(saving ? QString() : QStringLiteral("✔  อัปเดตรหัสผ่านใหม่"));
  // Any earlier ring is removed in both directions, so repeated calls with true do not pile up
  // spinners. deleteLater() leaves the actual deletion to the event loop.
  if (auto* ring = save_->findChild<ui::ProgressRing*>()) ring->deleteLater();
  if (saving) {
    auto* ring = new ui::ProgressRing(18, Qt::white, save_);
    ring->move(12, 13);
    // A child created after its parent is already on screen stays hidden until it is shown
    // explicitly.
    ring->show();
  }
}

// The local checks run from blank to short to mismatched, and each shows its own message and
// returns before the button is locked or anything is sent. The current password is not tested
// here; leaving it blank is handled further down as a failed sign-in.
QCoro::Task<> PrivacySecurityScreen::updatePassword() {
  // Both new entries are trimmed, and the trimmed value is what gets compared and sent: " abc123 "
  // is saved as "abc123".
  const QString n = newPassword->text().trimmed(), c = confirmPassword->text().trimmed();
  if (n.isEmpty() || c.isEmpty()) {
    AppToast::show(this, QStringLiteral("กรุณากรอกรหัสผ่านใหม่และยืนยันรหัสผ่าน"), false);
    co_return;
  }
  // size() counts UTF-16 units after trimming, so "abc12 " counts as five and is refused, while a
  // character outside the basic plane, such as an emoji, counts as two.
  if (n.size() < 6) {
    AppToast::show(this, QStringLiteral("รหัสผ่านใหม่ต้องมีความยาวอย่างน้อย 6 ตัวอักษร"), false);
    co_return;
  }
  if (n != c) {
    AppToast::show(this, QStringLiteral("รหัสผ่านใหม่และยืนยันรหัสผ่านไม่ตรงกัน"), false);
    co_return;
  }
  // Must be taken before the first wait. After each co_await below, members are reached through
  // self and only if it is still set.
  QPointer<PrivacySecurityScreen> self(this);
  setSaving(true);
  // The e-mail and current password are copied into locals before the waits, so edits made
  // meanwhile do not affect the request. Unlike the new password, the current one is not trimmed,
  // since spaces may be part of it.
  const QString email = profile_ ? read::text(profile_->value("email")).trimmed() : QString();
  const QString current = currentPassword->text();
  try {
    // Starts as false, so an empty e-mail or an empty current password skips the sign-in and ends
    // in the same refusal message as a wrong password.
    bool passed = false;
    if (!email.isEmpty() && !current.isEmpty()) {
      // The current password is checked by signing in with it, without the
      // held token; an answer that is not JSON counts as a refusal.
      auto check = ApiService::postLogin(email, current, staff_http::kTimeoutMs);
      const ApiResponse r = co_await std::move(check);
      // The session only serves as proof that the password was right; this function does not keep
      // it.
      passed = api::sessionOf(r).has_value();
    }
    if (!passed) {
      if (self) AppToast::show(self, QStringLiteral("อีเมลหรือรหัสผ่านไม่ถูกต้อง"), false);
    } else {
      // Reached only with a proven current password. The request is sent even if the page was
      // closed during the sign-in, because only the display depends on self.
      auto change = staff_http::send(QByteArrayLiteral("POST"), ApiService::updatePassword(), {{"password", n}}, true);
      const JsonReply r = co_await std::move(change);
      if (self) {
        // Both conditions are needed: a reply with status 200 whose body does not report success
        // still goes to the error branch. The fields are cleared only on success, so after a
        // failure the user can correct the entries and try again.
        if (r.status < 300 && r.succeeded()) {
          self->currentPassword->clear();
          self->newPassword->clear();
          self->confirmPassword->clear();
          AppToast::show(self, QStringLiteral("เปลี่ยนรหัสผ่านสำเร็จเรียบร้อยแล้ว"), true);
        } else {
          AppToast::show(self, staff_http::errorText(r.body, QStringLiteral("เปลี่ยนรหัสผ่านไม่สำเร็จ")), false);
        }
      }
    }
  } catch (const std::exception& e) {
    if (self) AppToast::show(self, exceptionText(e), false);
  }
  // Success, refusal and a caught exception all arrive here, which is how the button is released
  // on each of these paths.
  if (self) self->setSaving(false);
}

// Runs in two stages: a dialog that collects confirmation and an optional reason, then the
// request. The type of the dialog's answer decides whether the second stage happens.
QCoro::Task<> PrivacySecurityScreen::requestAccountDeletion() {
  QPointer<PrivacySecurityScreen> self(this);
  ui::ResponsiveModalOptions o;
  o.asDialog = true;
  const auto builder = []() -> QWidget* {
    auto* w = new QWidget;
    w->setObjectName("deletion_dialog");
    staff_ui::whiteSurface(w);
    auto* col = new QVBoxLayout(w);
    col->setContentsMargins(20, 20, 20, 20);
    col->addWidget(staff_ui::headingRow(QStringLiteral("🗑"), ui::colors::kError, QStringLiteral("ขอลบข้อมูลบัญชี?"),
                                        QStringLiteral("คำขอลบข้อมูลบัญชีตาม PDPA"), w));
    auto* t = new QLabel(QStringLiteral("เมื่อส่งคำขอแล้ว ทีมงานจะตรวจสอบและลบข้อมูลบัญชีของคุณภายใน 30 วันตามข้อกำหนด PDPA"), w);
    t->setWordWrap(true);
    col->addWidget(t);
    auto* reason = new QPlainTextEdit(w);
    reason->setObjectName("deletion_reason");
    reason->setPlaceholderText(QStringLiteral("เหตุผลในการขอลบข้อมูล (ไม่บังคับ)"));
    reason->setFixedHeight(64);
    col->addWidget(reason);
    auto* row = new QHBoxLayout;
    auto* no = ui::form::button(QStringLiteral("ยกเลิก"), ui::form::outlined(ui::colors::kSlate500), w);
    no->setObjectName("deletion_cancel");
    auto* yes = ui::form::button(QStringLiteral("ยืนยันส่งคำขอ"), ui::form::filled(ui::colors::kError), w);
    yes->setObjectName("deletion_confirm");
    // Cancel finishes without a value, while confirm finishes with a map; the check after the
    // dialog relies on this difference.
    QObject::connect(no, &QPushButton::clicked, w, [w] { ui::ResponsiveModal::finish(w); });
    QObject::connect(yes, &QPushButton::clicked, w, [w, reason] {
      // The reason is read before the dialog goes away and carried out in the answer, so the code
      // after the wait never touches the dialog's widgets.
      ui::ResponsiveModal::finish(w, QVariantMap{{"reason", reason->toPlainText().trimmed()}});
    });
    row->addWidget(no, 1);
    row->addWidget(yes, 1);
    col->addLayout(row);
    return w;
  };
  auto modal = ui::showResponsiveModal(this, builder, 440, o);
  const QVariant answer = co_await std::move(modal);
  // Only a map counts as consent. An empty reason still arrives inside a map, so confirming
  // without typing anything sends the request with "" as the reason.
  if (!self || answer.typeId() != QMetaType::QVariantMap) co_return;
  try {
    auto job = staff_http::send(QByteArrayLiteral("POST"), ApiService::accountDeletion(),
                                {{"reason", answer.toMap().value("reason").toString()}}, true);
    const JsonReply r = co_await std::move(job);
    if (!self) co_return;
    if (r.status < 300 && r.succeeded()) {
      // The server's own message is preferred, and the built-in text fills in when the message is
      // empty.
      const QString m = read::isEmpty(r.body.value("message")) ? QStringLiteral("ส่งคำขอลบบัญชีเรียบร้อยแล้ว")
                                                               : read::text(r.body.value("message"));
      AppToast::show(self, m, true);
    } else {
      AppToast::show(self, staff_http::errorText(r.body, QStringLiteral("ส่งคำขอลบบัญชีไม่สำเร็จ")), false);
    }
  } catch (const std::exception& e) {
    // The exception may surface after the page has closed, so self is tested again before the
    // toast.
    if (self) AppToast::show(self, exceptionText(e), false);
  }
}

// The answer is ignored because the dialog only informs, and nothing of the page is used after the
// wait, so no QPointer is needed here.
QCoro::Task<> PrivacySecurityScreen::showPdpaPolicyDialog() {
  ui::ResponsiveModalOptions o;
  o.asDialog = true;
  const auto builder = []() -> QWidget* {
    auto* w = new QWidget;
    w->setObjectName("pdpa_dialog");
    staff_ui::whiteSurface(w);
    auto* col = new QVBoxLayout(w);
    col->setContentsMargins(20, 20, 20, 20);
    col->addWidget(staff_ui::headingRow(QStringLiteral("🔏"), ui::colors::kBrandGreen,
                                        QStringLiteral("นโยบายความเป็นส่วนตัว"), QStringLiteral("ข้อกำหนดและนโยบาย PDPA"),
                                        w));
    auto* text = new QPlainTextEdit(pdpaPolicyText(), w);
    text->setObjectName("pdpa_text");
    text->setReadOnly(true);
    // The minimum height keeps the policy readable in a small dialog, the stretch below gives the
    // text any extra room, and longer text scrolls inside the editor, leaving the button in view.
    text->setMinimumHeight(220);
    col->addWidget(text, 1);
    auto* ok = ui::form::button(QStringLiteral("เข้าใจแล้ว"), ui::form::filled(ui::colors::kSlate900), w);
    ok->setObjectName("pdpa_ok");
    QObject::connect(ok, &QPushButton::clicked, w, [w] { ui::ResponsiveModal::finish(w); });
    col->addWidget(ok);
    return w;
  };
  auto modal = ui::showResponsiveModal(this, builder, 480, o);
  co_await std::move(modal);
}

}  // namespace qv
