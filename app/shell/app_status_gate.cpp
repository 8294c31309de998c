/*
 * Shows one of three screens and chooses again on each change the status service signals.
 * Maintenance comes before an update notice, and the start-up gate is left for the remaining
 * cases. An optional update can be put off, which is remembered for that target version in this
 * object alone.
 */
#include "shell/app_status_gate.h"

#include <QVBoxLayout>

#include "shell/widgets/maintenance_screen.h"
#include "shell/startup_gate.h"
#include "shell/widgets/update_screen.h"
#include "shell/system_status_service.h"

namespace qv {

AppStatusGate::AppStatusGate(QWidget* parent) : QWidget(parent) {
  setObjectName("AppStatusGate");
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  connect(&SystemStatusService::instance(), &SystemStatusService::changed, this, &AppStatusGate::rebuild);
  rebuild();
}

void AppStatusGate::rebuild() {
  const SystemStatus& s = SystemStatusService::instance().status();
  QString key;
  QWidget* next = nullptr;
  if (s.maintenance) {
    key = "maintenance_screen";
    next = new MaintenanceScreen(s.maintenanceMessage);
  } else if (!s.requiresUpdate || (!s.forceUpdate && dismissedVersion_ == s.targetVersion)) {
    key = "startup_gate";
  } else {
    key = "update_screen";
    std::function<void()> later;
    if (!s.forceUpdate) {
      // The update screen holds this callback, so it checks that the gate still exists. A
      // different target version brings the notice back.
      later = [self = QPointer<AppStatusGate>(this), target = s.targetVersion] {
        if (!self) return;
        self->dismissedVersion_ = target;
        self->rebuild();
      };
    }
    next = new UpdateScreen(s.forceUpdate, s.targetVersion, s.updateUrl, later);
  }
  // The start-up gate stays while it is the choice; it is made anew (and its
  // whole start-up runs again) when the gate comes back from a notice.
  if (key == key_ && key == QLatin1String("startup_gate")) return;
  if (key == "startup_gate") next = new StartupGate;
  // Deleted later because the update screen's own callback can lead here.
  if (view_) view_->deleteLater();
  view_ = next;
  key_ = key;
  next->setParent(this);
  layout()->addWidget(next);
  next->show();
  emit viewChanged(key);
}

}  // namespace qv
