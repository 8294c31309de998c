// The update notice: forced or postponable, with the download location.
#pragma once

#include <QPushButton>
#include <QWidget>
#include <functional>

namespace qv {

class UpdateScreen : public QWidget {
 public:
  UpdateScreen(bool forced, const QString& targetVersion, const QString& updateUrl, std::function<void()> onLater,
               QSize minButton = QSize(220, 50), QWidget* parent = nullptr);
  QPushButton* updateButton() const { return update_; }
  // Null when the update is forced.
  QPushButton* laterButton() const { return later_; }
  // Where the last press of the update button went (empty when nowhere).
  QString lastOpened() const { return lastOpened_; }

 private:
  QPushButton* update_;
  QPushButton* later_ = nullptr;
  QString lastOpened_;
};

}  // namespace qv
