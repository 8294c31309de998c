// The one print progress of the process: how far the current job has been
// sent, whether one is being sent, and when that was last said. The print
// entry publishes its start and its end; the print watch reads it.
#pragma once

#include <QtGlobal>

#include "core/safe_value_notifier.h"

namespace qv {

struct PrintProgress {
  double fraction = 0;
  bool active = false;
  qint64 updatedAtMs = 0;  // app clock, milliseconds since the epoch

  static const PrintProgress& idle();
  // Every publication is a change for the listeners, even of the same
  // figures, so that a value is never equal to another one.
  bool operator==(const PrintProgress& other) const { return serial == other.serial; }

  quint64 serial = 0;
};

class PrintProgressNotifier {
 public:
  static SafeValueNotifier<PrintProgress>& instance();
  // A new value stamped now.
  static void publish(double fraction, bool active = true);
  static void publishIdle();
};

}  // namespace qv
