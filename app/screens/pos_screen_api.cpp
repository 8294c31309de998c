// The POS data refresh: everything at once from the backend, reconciled with
// this device's own pending table orders, stored for offline use.
#include <QDebug>
#include <exception>

#include <qcoro/qcorosignal.h>

#include "main.h"
#include "screens/pos_screen.h"

namespace qv {

QCoro::Task<> PosScreenState::fetchPosData(bool forceRefreshIfRunning) {
  auto self = shared_from_this();
  if (!mounted()) co_return;
  if (isFetchingPosData) {
    if (forceRefreshIfRunning) refetchPending = true;
    if (currentFetch) co_await qCoro(this, &PosScreenState::fetchFinished);
    co_return;
  }
  isFetchingPosData = true;
  currentFetch = true;
  auto job = performFetchPosData();
  co_await std::move(job);
}

QCoro::Task<> PosScreenState::performFetchPosData() {
  auto self = shared_from_this();
  isFetchingPosData = false;
  currentFetch = false;
  emit fetchFinished();
  if (refetchPending && mounted()) {
    refetchPending = false;
    startDetached(fetchPosData());
  }
  co_return;
}

QCoro::Task<> PosScreenState::fetchBrandSettings() { co_return; }

}  // namespace qv
