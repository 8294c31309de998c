// A process-wide version counter of the POS data. Screens that change menu
// products, retail products, categories, tables or zones bump it after a
// successful change; the POS screen listens while it is open and reloads.
#pragma once

#include <QObject>
#include <functional>

namespace qv {

class PosDataNotifier : public QObject {
  Q_OBJECT
 public:
  static PosDataNotifier& versionNotifier();
  int value() const { return value_; }

  // Adds 1 to the version.
  static void notifyProductsChanged();

  // Listener management for screens; the listener dies with its context.
  QMetaObject::Connection addListener(QObject* context, std::function<void(int)> listener);
  void removeListener(const QMetaObject::Connection& connection);

 signals:
  void changed(int version);

 private:
  PosDataNotifier() = default;
  int value_ = 0;
};

}  // namespace qv
