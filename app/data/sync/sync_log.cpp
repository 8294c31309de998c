#include "data/sync/sync_log.h"

namespace qv {
Q_LOGGING_CATEGORY(lcSync, "qv.sync")
}
