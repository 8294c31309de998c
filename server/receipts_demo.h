// The demo store's sales history: about 120 days of paid and cancelled
// bills, so that its receipt history and its sales dashboard have something
// to show.
#pragma once

#include <QDateTime>

namespace qvs {

class Store;

// Writes the bills once (later calls change nothing); the newest falls an
// hour before now. The same history every time for the same now. Returns
// the number of bills written.
int seedDemoBills(Store& store, const QDateTime& now);

}  // namespace qvs
