// Keeps the display awake while print jobs run. Calls nest: only the first
// enable and the last matching disable reach the native side, on channel
// "zarvopos/screen". Without a native handler the calls fail quietly.
#pragma once

#include <qcoro/qcorotask.h>

namespace qv {

class ScreenKeepAwakeService {
 public:
  ScreenKeepAwakeService() = delete;
  static QCoro::Task<> enable();
  static QCoro::Task<> disable();
  static int refCount();
};

}  // namespace qv
