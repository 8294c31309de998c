/*
 * Defines the lcPrinting category under its run-time name, "qv.printing".
 */
#include "printing/printing_log.h"

Q_LOGGING_CATEGORY(lcPrinting, "qv.printing")
