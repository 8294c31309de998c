/*
 * Builds the full-window maintenance notice: buildNoticePage lays out icon, title and message,
 * then the constructor appends a retry button and the closing stretch. A press runs the caller's
 * onRetry, or refreshes SystemStatusService when none was given.
 */
#include "shell/widgets/maintenance_screen.h"

#include <QVBoxLayout>

#include "ui/colour_scale.h"
#include "shell/widgets/shell_visuals.h"
#include "ui/widgets/form_kit.h"
#include "shell/system_status_service.h"
#include "ui/theme_tokens.h"

namespace qv {

namespace {
// The lambda captures nothing, so its coroutine may outlive the lambda object, which is gone at
// the end of the statement.
void startRefresh() {
  // Not awaited: the gate follows the service when the answer arrives.
  [](void) -> QCoro::Task<> { co_await SystemStatusService::instance().refresh(); }();
}
}  // namespace

MaintenanceScreen::MaintenanceScreen(const QString& message, std::function<void()> onRetry, QWidget* parent)
    : QWidget(parent) {
  setObjectName("maintenance_screen");
  shown_ = message.isEmpty() ? defaultMaintenanceMessage() : message;
  QVBoxLayout* col = buildNoticePage(this, ui::Glyph::Construction, ui::colors::kWarning, ui::scale::kAmber100,
                                     QString::fromUtf8("ปิดปรับปรุงระบบชั่วคราว"), shown_)
                         .column;
  retry_ = greenButton(QString::fromUtf8("↻  ตรวจสอบอีกครั้ง"), this);
  retry_->setObjectName("retry");
  col->addWidget(retry_, 0, Qt::AlignHCenter);
  col->addStretch(1);
  connect(retry_, &QPushButton::clicked, this, [onRetry] {
    if (onRetry)
      onRetry();
    else
      startRefresh();
  });
}

}  // namespace qv
