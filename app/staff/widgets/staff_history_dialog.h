// One staff account's record: who, when created, when detached, which menu
// permissions; for an active account the way to the permission editor. It
// reads only the row it is given.
#pragma once

#include <QWidget>
#include <functional>

#include "staff/staff_row.h"

namespace qv {

class StaffHistoryDialog : public QWidget {
  Q_OBJECT
 public:
  StaffHistoryDialog(StaffRow staff, std::function<void()> onEditPermissions, QWidget* parent = nullptr);

  void setOnEditPermissions(std::function<void()> action) { onEditPermissions_ = std::move(action); }

 private:
  StaffRow staff_;
  std::function<void()> onEditPermissions_;
};

}  // namespace qv
