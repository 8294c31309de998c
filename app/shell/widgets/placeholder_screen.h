// A plain titled page for screens that are not part of the program yet. It
// carries the screen's class name and what it was built with, so callers and
// tests can tell which screen a route chose.
#pragma once

#include <QVariantMap>
#include <QWidget>

namespace qv {

class PlaceholderScreen : public QWidget {
 public:
  PlaceholderScreen(const QString& screenName, const QString& title, const QVariantMap& params = {},
                    QWidget* parent = nullptr);
  const QString& screenName() const { return screen_; }
  const QVariantMap& params() const { return params_; }

  // The page for one of the known screen class names, with its Thai title.
  static PlaceholderScreen* forScreen(const QString& screenName, const QVariantMap& params = {});
  static QString titleFor(const QString& screenName);
  // The drawer key of the screen's place in the menu, so that the drawer it
  // opens marks that place; "" for a screen with no place there.
  static QString drawerKeyFor(const QString& screenName);

 private:
  QString screen_;
  QVariantMap params_;
};

}  // namespace qv
