/*
 * Ends a session whose shop membership has changed, without dropping unsent bills unasked.
 * askBeforeClearingLocalData() turns the count of unsent bills into a choice, and forceReLogin()
 * carries that choice out and shows the sign-in page. answerInvitation() joins the two around the
 * server request. An empty choice means the user did not agree, and callers must then leave the
 * local data alone.
 */
#include "staff/widgets/relogin_flow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "account/session_lifecycle.h"
#include "core/value_reader.h"
#include "staff/account_session.h"
#include "staff/staff_requests.h"
#include "staff/widgets/staff_form_parts.h"
#include "staff/staff_log.h"
#include "ui/colour_scale.h"
#include "ui/app_toast.h"
#include "ui/navigator.h"
#include "ui/responsive_modal.h"
#include "ui/theme_tokens.h"

namespace qv {

// An empty argument means the count failed, which gets its own sentence. Otherwise the total is
// followed by one line for each kind above zero: queued 2, heldBills 1 and the rest 0 give two
// bullets, ending in 2 and 1.
QString unsentBillsText(const std::optional<UnsentLocalBills>& unsent) {
  const QString tail = QStringLiteral(" หากดำเนินการต่อ ข้อมูลออฟไลน์ในเครื่องนี้จะถูกล้าง");
  if (!unsent) return QStringLiteral("ตรวจสอบบิลที่ยังไม่ได้ส่งไม่ได้") + tail;
  QString text = QStringLiteral("ยังมีบิลที่ยังไม่ได้ส่งขึ้นระบบ %1 รายการ").arg(unsent->total()) + tail;
  const std::pair<int, QString> kinds[] = {
      {unsent->queued, QStringLiteral("รายการที่รอส่งขึ้นระบบ")},
      {unsent->tableBills, QStringLiteral("บิลโต๊ะที่ยังไม่ได้ส่ง")},
      {unsent->heldBills, QStringLiteral("บิลที่พักไว้")},
      {unsent->walkInBills, QStringLiteral("บิลหน้าร้านที่ยังเปิดอยู่")},
  };
  for (const auto& [n, label] : kinds)
    if (n > 0) text += QStringLiteral("\n• ") + label + QLatin1Char(' ') + QString::number(n);
  return text;
}

QCoro::Task<std::optional<LocalDataChoice>> askBeforeClearingLocalData(QWidget* context) {
  QPointer<QWidget> guard(context);
  std::optional<UnsentLocalBills> unsent;
  try {
    auto count = AccountSession::syncThenCountUnsent();
    unsent = co_await std::move(count);
  } catch (const std::exception& e) {
    // A database that cannot be read cannot be shown to be empty: ask.
    qCWarning(lcStaff).noquote() << "[Profile] unsent bills not counted:" << e.what();
  }
  // With a known total of zero there is nothing to lose, so no dialog appears. A failed count
  // leaves unsent empty and falls through to the question.
  if (unsent && unsent->total() == 0) co_return LocalDataChoice::deleteData;
  if (!guard) co_return std::nullopt;
  const QString text = unsentBillsText(unsent);
  ui::ResponsiveModalOptions o;
  o.asDialog = true;
  const auto builder = [text]() -> QWidget* {
    auto* w = new QWidget;
    w->setObjectName("unsent_payments_dialog");
    staff_ui::whiteSurface(w);
    auto* col = new QVBoxLayout(w);
    col->setContentsMargins(20, 20, 20, 20);
    col->setSpacing(12);
    col->addWidget(staff_ui::headingRow(QStringLiteral("⚠"), ui::scale::kAmber500, QStringLiteral("ยังมีบิลที่ยังไม่ได้ส่ง"),
                                        QStringLiteral("ตรวจสอบก่อนล้างข้อมูลในเครื่อง"), w));
    auto* l = new QLabel(text, w);
    l->setObjectName("unsent_text");
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    col->addWidget(l);
    auto* keep = ui::form::button(QStringLiteral("เก็บสำรองข้อมูลไว้ในเครื่อง แล้วดำเนินการต่อ"),
                                  ui::form::filled(ui::colors::kBrandGreen), w);
    keep->setObjectName("unsent_keep");
    auto* drop =
        ui::form::button(QStringLiteral("ลบข้อมูลที่ยังไม่ได้ส่ง แล้วดำเนินการต่อ"), ui::form::outlined(ui::colors::kError), w);
    drop->setObjectName("unsent_delete");
    auto* cancel = ui::form::button(QStringLiteral("ยกเลิก"), ui::form::outlined(ui::colors::kSlate500), w);
    cancel->setObjectName("unsent_cancel");
    QObject::connect(keep, &QPushButton::clicked, w, [w] { ui::ResponsiveModal::finish(w, QStringLiteral("keep")); });
    QObject::connect(drop, &QPushButton::clicked, w, [w] { ui::ResponsiveModal::finish(w, QStringLiteral("delete")); });
    // The false reads back as the text "false", which matches neither answer below. It thus ends
    // as nullopt, just like a dialog closed without a value.
    QObject::connect(cancel, &QPushButton::clicked, w, [w] { ui::ResponsiveModal::finish(w, false); });
    col->addWidget(keep);
    col->addWidget(drop);
    col->addWidget(cancel);
    return w;
  };
  auto modal = ui::showResponsiveModal(context, builder, 440, o);
  const QVariant answer = co_await std::move(modal);
  if (answer.toString() == QLatin1String("keep")) co_return LocalDataChoice::keepCopy;
  if (answer.toString() == QLatin1String("delete")) co_return LocalDataChoice::deleteData;
  co_return std::nullopt;
}

// Keeps a copy of the local data just for keepCopy. The screen that called may be gone by now, so
// the toasts are given no widget; they come after the sign-in page has been shown.
QCoro::Task<> forceReLogin(QWidget* context, QString message, LocalDataChoice choice) {
  Q_UNUSED(context);
  auto end = AccountSession::endForReLogin(choice == LocalDataChoice::keepCopy);
  const SessionEndReport report = co_await std::move(end);
  // The server has moved on already: the sign-in page in any case, which
  // also replaces what the secure store kept.
  SessionLifecycle::showSignInPage();
  if (report.secureKeysRemoved)
    AppToast::show(nullptr, message, true);
  else
    AppToast::show(nullptr, SessionLifecycle::kKeysStayedMessage, false);
}

// Accepting asks about unsent bills before the request, so cancelling sends nothing. Other actions
// send first and ask just if the reply demands a new sign-in. A failed request throws to the
// caller.
QCoro::Task<InvitationEnd> answerInvitation(QWidget* context, QString action, QString failText, QString reloginText,
                                            std::function<void(QString)> refused) {
  QPointer<QWidget> self(context);
  std::optional<LocalDataChoice> choice;
  if (action == QLatin1String("accept_invitation")) {
    auto ask = askBeforeClearingLocalData(self);
    choice = co_await std::move(ask);
    if (!choice) {
      if (self) refused(QStringLiteral("ยังไม่ได้ตอบรับคำเชิญ กรุณาส่งบิลที่ค้างอยู่ให้ครบก่อน"));
      co_return InvitationEnd::stopped;
    }
    if (!self) co_return InvitationEnd::stopped;
  }
  auto patch = patchProfile({{"action", action}}, failText);
  const QVariantMap reply = co_await std::move(patch);
  // Without this demand the session goes on, and the caller reports the result and reloads.
  if (!read::isTrue(reply.value("requiresRelogin"))) co_return InvitationEnd::answered;
  if (!self) co_return InvitationEnd::stopped;
  // Empty here just for actions other than accepting, so nobody is asked twice.
  if (!choice) {
    auto ask = askBeforeClearingLocalData(self);
    choice = co_await std::move(ask);
  }
  // The server has already taken the answer at this point, hence a different text from the one
  // above: it tells the user to sign in again later.
  if (!choice) {
    if (self) refused(QStringLiteral("ยังไม่ได้ล้างข้อมูลในเครื่อง กรุณาเข้าสู่ระบบใหม่เมื่อส่งบิลครบแล้ว"));
    co_return InvitationEnd::stopped;
  }
  auto relogin = forceReLogin(self, reloginText, *choice);
  co_await std::move(relogin);
  co_return InvitationEnd::signedOut;
}

}  // namespace qv
