// The access token the settings pages send, read at the moment of sending
// (refreshed by the storage service when it is about to expire); none when
// absent or empty.
#pragma once

#include <QString>
#include <optional>

#include <qcoro/qcorotask.h>

namespace qv {

QCoro::Task<std::optional<QString>> settingsAccessToken();

}  // namespace qv
