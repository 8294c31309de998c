// The steps the profile and account screens share when a session ends: the
// question about unsent payments before the local database goes, the forced
// re-login and the way to the sign-in page.
#pragma once

#include <QString>
#include <QWidget>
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

}  // namespace qv
