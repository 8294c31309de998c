// The retail goods screen's question before the chosen goods are deleted.
#pragma once

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

namespace qv::retail {

// True for "ลบ <count> รายการ".
QCoro::Task<bool> askDeleteMasterProducts(QPointer<QWidget> context, int count);

}  // namespace qv::retail
