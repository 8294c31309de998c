// The start-up animation on its own, reachable only by its route name.
#pragma once

#include <QToolButton>
#include <QWidget>

namespace qv {

class SplashPreviewScreen : public QWidget {
 public:
  explicit SplashPreviewScreen(QWidget* parent = nullptr);
  QToolButton* closeButton() const { return close_; }

 protected:
  void resizeEvent(QResizeEvent*) override;

 private:
  QToolButton* close_;
};

// The full-window splash of the start-up gate (green, loading scene, caption).
class StartupSplash : public QWidget {
 public:
  explicit StartupSplash(QWidget* parent = nullptr);
};

}  // namespace qv
