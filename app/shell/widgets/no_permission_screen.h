// The screen for a user whom no permission key lets in anywhere.
#pragma once

#include <QPushButton>
#include <QToolButton>
#include <QWidget>

#include <qcoro/qcorotask.h>

namespace qv {

class NoPermissionScreen : public QWidget {
 public:
  explicit NoPermissionScreen(QWidget* parent = nullptr);
  QPushButton* signOutButton() const { return signOut_; }
  QToolButton* signOutIcon() const { return signOutIcon_; }

  // Ends the session on this device and lands on the sign-in page.
  QCoro::Task<> signOut();

 private:
  QPushButton* signOut_;
  QToolButton* signOutIcon_;
  bool running_ = false;
};

}  // namespace qv
