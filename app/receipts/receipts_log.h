// The log category of receipts and tax invoices.
#pragma once

#include <QLoggingCategory>

namespace qv::receipts {
Q_DECLARE_LOGGING_CATEGORY(lcReceipts)
}
