// The stored access token for sign-out: read through the shell's services,
// waited for a bounded time so a stuck secure store cannot hold sign-out.
#pragma once

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

namespace qv {

// The token, or "" when none is stored, the read failed or took longer than
// limitMs on the app clock.
QCoro::Task<QString> storedAccessTokenWithin(qint64 limitMs);

// Session keys of earlier versions, removed on sign-out.
const QStringList& legacySessionKeys();

}  // namespace qv
