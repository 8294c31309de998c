// The food menu's two delete questions: one product ("ลบเมนู" for its
// name) and the chosen products of a multi-select.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <optional>

#include <qcoro/qcorotask.h>

namespace qv::menu {

// True for "ลบเมนู".
QCoro::Task<bool> askDeleteMenuProduct(QPointer<QWidget> context, QString name);
// True for "ลบรายการ", false for "ยกเลิก", none when closed unanswered.
QCoro::Task<std::optional<bool>> askDeleteMenuProducts(QPointer<QWidget> context, int count);

}  // namespace qv::menu
