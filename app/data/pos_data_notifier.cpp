/*
 * Keeps one process-wide counter and raises it before emitting, so a listener that calls value()
 * sees the number it was handed.
 */
#include "data/pos_data_notifier.h"

namespace qv {

PosDataNotifier& PosDataNotifier::versionNotifier() {
  // Never deleted, so it stays usable during static destruction.
  static PosDataNotifier* notifier = new PosDataNotifier();
  return *notifier;
}

void PosDataNotifier::notifyProductsChanged() {
  auto& n = versionNotifier();
  ++n.value_;
  emit n.changed(n.value_);
}

QMetaObject::Connection PosDataNotifier::addListener(QObject* context, std::function<void(int)> listener) {
  return connect(this, &PosDataNotifier::changed, context, [listener = std::move(listener)](int v) { listener(v); });
}

void PosDataNotifier::removeListener(const QMetaObject::Connection& connection) { disconnect(connection); }

}  // namespace qv
