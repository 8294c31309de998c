// The table side's dialogs: the table picker with its action menu, the
// assign confirmation, the switch-to-walk-in choice, the held-bill question
// and list, the split counter, the move and merge target list and the table
// QR tokens. Each is a white card in a responsive modal that closes with a
// plain value.
#pragma once

#include <QString>

#include "tables/tables_dialogs.h"

namespace qv::tables {

// The real dialogs.
TablesDialogs realDialogs();
// The texts the cashier reads; the tests compare against these names.
inline const QString kTableHasNoQrToken = QStringLiteral("โต๊ะนี้ยังไม่มีโทเค็น QR");
inline const QString kPrintThisSlip = QStringLiteral("พิมพ์ใบนี้");

}  // namespace qv::tables
