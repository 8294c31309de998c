// The printing folder's log category; its debug lines carry the "[Printer]" tag.
#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcPrinting)
