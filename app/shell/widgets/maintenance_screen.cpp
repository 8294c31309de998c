#include "shell/widgets/maintenance_screen.h"

#include <QVBoxLayout>

#include "ui/colour_scale.h"
#include "shell/widgets/shell_visuals.h"
#include "ui/widgets/form_kit.h"
#include "shell/system_status_service.h"
#include "ui/theme_tokens.h"

namespace qv {

namespace {
void startRefresh() {
  // Not awaited: the gate follows the service when the answer arrives.
  [](void) -> QCoro::Task<> { co_await SystemStatusService::instance().refresh(); }();
}
}  // namespace

MaintenanceScreen::MaintenanceScreen(const QString& message, std::function<void()> onRetry, QWidget* parent)
    : QWidget(parent) {
  setObjectName("maintenance_screen");
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, QColor::fromRgba(kNoticeBackground));
  setPalette(pal);
  shown_ = message.isEmpty() ? defaultMaintenanceMessage() : message;

  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(32, 32, 32, 32);
  col->setSpacing(14);
  col->addStretch(1);
  col->addWidget(new NoticeIcon(ui::Glyph::Construction, 58, QColor::fromRgba(ui::colors::kWarning),
                                QColor::fromRgba(ui::scale::kAmber100), this),
                 0, Qt::AlignHCenter);
  auto* title = ui::form::label(QString::fromUtf8("ปิดปรับปรุงระบบชั่วคราว"), {22, QFont::Bold, ui::colors::kSlate900}, this,
                                ui::form::Fit::Wrap);
  title->setAlignment(Qt::AlignCenter);
  col->addWidget(title);
  auto* text = ui::form::label(shown_, {14, QFont::Normal, ui::colors::kSlate500}, this, ui::form::Fit::Wrap);
  text->setObjectName("message");
  text->setAlignment(Qt::AlignCenter);
  text->setMaximumWidth(520);
  col->addWidget(text, 0, Qt::AlignHCenter);
  col->addSpacing(8);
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
