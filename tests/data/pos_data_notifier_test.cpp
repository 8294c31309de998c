// The POS data version counter: screens that change the catalogue bump it,
// the open POS screen listens.
#include <QList>
#include <QObject>
#include <gtest/gtest.h>

#include "data/pos_data_notifier.h"

namespace {

TEST(PosDataNotifier, EveryBumpReachesListenersWhileTheyListen) {
  auto& n = qv::PosDataNotifier::versionNotifier();
  const int start = n.value();
  QList<int> seen;
  auto* screen = new QObject;
  const auto conn = n.addListener(screen, [&](int v) { seen << v; });
  qv::PosDataNotifier::notifyProductsChanged();
  qv::PosDataNotifier::notifyProductsChanged();
  n.removeListener(conn);
  qv::PosDataNotifier::notifyProductsChanged();
  n.addListener(screen, [&](int v) { seen << -v; });
  delete screen;  // a closed screen hears nothing
  qv::PosDataNotifier::notifyProductsChanged();
  EXPECT_EQ(seen, (QList<int>{start + 1, start + 2}));
  EXPECT_EQ(n.value(), start + 4);
}

}  // namespace
