// A few days of the demo store's bills, paid and cancelled, so that its
// receipt history has something to show.
#pragma once

#include <QDateTime>

namespace qvs {

class Store;

// Writes the bills once (later calls change nothing); the newest falls an
// hour before now. Returns the number of bills written.
int seedDemoBills(Store& store, const QDateTime& now);

}  // namespace qvs
