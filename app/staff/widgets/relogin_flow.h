// The steps the profile and account screens share when a session ends: the
// question about unsent payments before the local database goes, the forced
// re-login and the way to the sign-in page.
#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "data/unsent_local_bills.h"

namespace qv {

enum class LocalDataChoice { deleteData, keepCopy };

// Gives unsent payments to the sync worker first, then counts every bill that
// would go with the local database; when any is left, says how many of each
// kind and asks. None: the user stays as they are.
QCoro::Task<std::optional<LocalDataChoice>> askBeforeClearingLocalData(QWidget* context);
// What the question says of the bills (none: they could not be counted).
QString unsentBillsText(const std::optional<UnsentLocalBills>& unsent);
// Auto-sync and auto-print stopped, the local database deleted (a copy kept
// when asked), the session ended, then the sign-in page with the message.
// A failed copy or deletion reaches the caller.
QCoro::Task<> forceReLogin(QWidget* context, QString message, LocalDataChoice choice);

enum class InvitationEnd { answered, stopped, signedOut };
// Sends the answer to a store's invitation ("accept_invitation" or
// "reject_invitation") as the profile and account screens do. An acceptance
// moves the account to another shop, so the question about the bills on this
// device comes before it is sent; a server that then asks for a new sign-in
// (after a rejection too) gets the question if it was not asked yet, then the
// re-login with reloginText. A question turned down is said through refused
// while context lives, and ends as stopped, as does a context gone at a wait.
// answered: the server took it and wants no new sign-in. A failed request
// (failText its fallback) reaches the caller.
QCoro::Task<InvitationEnd> answerInvitation(QWidget* context, QString action, QString failText, QString reloginText,
                                            std::function<void(QString)> refused);

}  // namespace qv
