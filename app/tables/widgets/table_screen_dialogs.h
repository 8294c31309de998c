// The table screen's own dialogs: the delete question of a table and the
// NFC waiting dialog, whose cancel asks the writer to stop.
#pragma once

#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <QWidget>
#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

namespace qv::tables {

class TableManagementScreenState;

// True for "ลบโต๊ะ".
QCoro::Task<bool> askDelete(QPointer<QWidget> context, QVariantMap table);
// Opens the waiting dialog for the table's label over context; gives what
// closes it (and only it). Its cancel asks the writer to stop while the
// screen's state lives, then closes.
std::function<void()> openNfcWaiting(QPointer<QWidget> context, std::weak_ptr<TableManagementScreenState> weak,
                                     QString label);

}  // namespace qv::tables
