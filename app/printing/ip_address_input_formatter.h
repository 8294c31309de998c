// The input rule of every printer address field: commas become dots, and an
// edit that leaves anything but digits and dots is refused.
#pragma once

#include <QString>

namespace qv {

class IpAddressInputFormatter {
 public:
  // A field's text with its selection (start == end: a caret).
  struct EditValue {
    QString text;
    int selectionStart = 0;
    int selectionEnd = 0;
  };
  // The value the field keeps after an edit from oldValue to newValue.
  static EditValue formatEditUpdate(const EditValue& oldValue, const EditValue& newValue);
};

}  // namespace qv
