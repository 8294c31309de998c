/*
 * Merges repeated requests into one queued call through the owner's flag.
 */
#include "core/queued_once.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>

namespace qv {

void callQueuedOnce(QObject* owner, bool* queued, std::function<void()> call) {
  if (*queued) return;
  *queued = true;
  QPointer<QObject> alive(owner);
  QMetaObject::invokeMethod(
      owner,
      [alive, queued, call = std::move(call)] {
        // The flag lives in the owner, so this check must precede clearing it.
        if (!alive) return;
        *queued = false;
        call();
      },
      Qt::QueuedConnection);
}

}  // namespace qv
