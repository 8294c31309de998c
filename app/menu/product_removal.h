// A product the server deleted leaves this device: its row in the catalogue
// tables and its picture file, the file only when it lies inside the store's
// own picture folder. The food menu and the retail goods both remove their
// products here.
#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

namespace qv::menu {

// Never fails to its caller: a row that could not be removed is printed and
// goes with the next load's copy.
QCoro::Task<> removeProductHere(QString brandId, QString id);

}  // namespace qv::menu
