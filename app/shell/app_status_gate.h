// The screen of the route "/": the maintenance notice, the update notice, or
// the start-up gate, following the system status.
#pragma once

#include <QPointer>
#include <QWidget>
#include <optional>

namespace qv {

class AppStatusGate : public QWidget {
  Q_OBJECT
 public:
  explicit AppStatusGate(QWidget* parent = nullptr);
  // "maintenance_screen", "update_screen" or "startup_gate".
  QString currentKey() const { return key_; }
  QWidget* currentView() const { return view_; }
  const std::optional<QString>& dismissedVersion() const { return dismissedVersion_; }

 signals:
  void viewChanged(const QString& key);

 private:
  void rebuild();
  std::optional<QString> dismissedVersion_;
  QPointer<QWidget> view_;
  QString key_;
};

}  // namespace qv
