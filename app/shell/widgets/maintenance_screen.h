// The maintenance notice: icon, title, the server's message and a re-check.
#pragma once

#include <QPushButton>
#include <QWidget>
#include <functional>

namespace qv {

class MaintenanceScreen : public QWidget {
 public:
  // Without onRetry the button asks the status service again.
  explicit MaintenanceScreen(const QString& message, std::function<void()> onRetry = {}, QWidget* parent = nullptr);
  QPushButton* retryButton() const { return retry_; }
  QString shownMessage() const { return shown_; }

 private:
  QPushButton* retry_;
  QString shown_;
};

}  // namespace qv
