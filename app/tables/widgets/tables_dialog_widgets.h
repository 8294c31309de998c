// The table side's dialogs: the assign confirmation, the switch-to-walk-in
// choice, the held-bill question and list, the split counter and the move
// and merge target list, each a white card in a responsive modal that closes
// with a plain value; and the wiring of the table picker
// (table_selector_modal) and the table QR dialog (table_qr_modal).
#pragma once

#include <QString>

#include "tables/tables_dialogs.h"

namespace qv::tables {

// The real dialogs.
TablesDialogs realDialogs();

}  // namespace qv::tables
