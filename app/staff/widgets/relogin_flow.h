// The steps the profile and account screens share when a session ends: the
// question about unsent payments before the local database goes, the forced
// re-login and the way to the sign-in page.
#pragma once

#include <QString>
#include <QWidget>
#include <optional>

#include <qcoro/qcorotask.h>

namespace qv {

enum class LocalDataChoice { deleteData, keepCopy };

// Gives unsent payments to the sync worker first; when some are still not
// sent, says how many and asks. None: the user stays as they are.
QCoro::Task<std::optional<LocalDataChoice>> askBeforeClearingLocalData(QWidget* context);
// The local database deleted (a copy kept when asked), the session cleared,
// auto-print and auto-sync stopped, then the sign-in page with the message.
// Failures of the clean-up reach the caller.
QCoro::Task<> forceReLogin(QWidget* context, QString message, LocalDataChoice choice);
// Replaces every route with the sign-in page at its login step.
void showSignInPage();

}  // namespace qv
