// A call made once from the event loop however often it is asked for before
// then: a burst of state changes redraws a screen once.
#pragma once

#include <functional>

class QObject;

namespace qv {

// Queues `call` on `owner`'s thread unless one is queued already; `queued` is
// the owner's own flag (set here, cleared just before the call). Nothing runs
// once the owner is gone.
void callQueuedOnce(QObject* owner, bool* queued, std::function<void()> call);

}  // namespace qv
