// The start-up gate: reads the session, refreshes the profile, starts the
// store's background services, keeps the splash for at least 1,200 ms and
// hands over to the sign-in page, the first permitted screen or the set-up.
#pragma once

#include <QPointer>
#include <QPushButton>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

namespace qv::ui {
class CrossFade;
}

namespace qv {

struct BootstrapData {
  bool isSignedIn = false;
  QString brandId;  // empty: none
  bool onboardingCompleted = false;
  QString role;
  QStringList permissions;
  bool hasProfile = false;  // a profile was received or cached
  bool maintenance = false;
  QString maintenanceMessage;
  bool updateAvailable = false;
  bool forceUpdate = false;
  QString targetVersion;
  QString updateUrl;

  BootstrapData cleared() const {
    BootstrapData d = *this;
    d.maintenance = false;
    d.maintenanceMessage.clear();
    d.updateAvailable = false;
    d.forceUpdate = false;
    d.targetVersion.clear();
    d.updateUrl.clear();
    return d;
  }
};

// The start-up decision without the screen.
class StartupBootstrapper {
 public:
  // Profile request time limits of the cached and the first start.
  static constexpr qint64 kCachedProfileMs = 2000;
  static constexpr qint64 kFirstProfileMs = 3000;

  // One start-up read; may raise (the gate handles it). Tied to an owner, it
  // stops when the owner goes: its requests are abandoned and what is left
  // is not done.
  static QCoro::Task<BootstrapData> bootstrap(std::optional<QPointer<QObject>> owner = std::nullopt);
  // The session's start (SessionLifecycle::start, shared with the sign-in):
  // the store's background services once per store; never raises.
  static QCoro::Task<> startBackgroundServices(QString brandId);
  // Forgets which store's services were started (every session end does).
  static void resetBackgroundServices();
  // Asks "/app-version" (4 s); resolves with the data to show, or nothing
  // when nothing changes. Never raises. Tied to an owner, the request is
  // abandoned when the owner goes.
  static QCoro::Task<std::optional<BootstrapData>> checkVersionAndMaintenance(
      BootstrapData data, std::optional<QPointer<QObject>> owner = std::nullopt);
  // Builds the data from a profile (or none).
  static BootstrapData fromProfile(bool signedIn, const QString& brandId, bool onboarding,
                                   const std::optional<QVariantMap>& profile);
};

class StartupGate : public QWidget {
  Q_OBJECT
 public:
  static constexpr qint64 kMinimumSplashMs = 1200;
  static constexpr int kFadeMs = 350;

  explicit StartupGate(QWidget* parent = nullptr);
  ~StartupGate() override;

  // The key of the view shown ("startup_splash", "login_screen", ...).
  QString currentKey() const;
  QWidget* currentView() const { return view_; }
  // The cross-fade between the views.
  ui::CrossFade* fade() const { return fade_; }
  const std::optional<BootstrapData>& data() const { return data_; }
  const std::optional<QString>& error() const { return error_; }

  // One full start-up run; never raises.
  QCoro::Task<> resolveStartup();

 signals:
  void viewChanged(const QString& key);

 protected:
  void showEvent(QShowEvent*) override;

 private:
  void rebuild();
  void retry();
  // Shows the screen the start-up data asks for, then checks the version
  // and maintenance state behind it.
  void handOver(const BootstrapData& data);
  static QCoro::Task<> recheckVersion(QPointer<StartupGate> gate, BootstrapData data);
  QWidget* buildView(QString* key);

  std::optional<BootstrapData> data_;
  std::optional<QString> error_;
  QPointer<QWidget> view_;
  QString key_;
  bool started_ = false;
  ui::CrossFade* fade_;
};

// The start-up error screen.
class StartupError : public QWidget {
 public:
  StartupError(const QString& message, std::function<void()> retry, QWidget* parent = nullptr);
  QPushButton* retryButton() const { return button_; }

 private:
  QPushButton* button_;
};

}  // namespace qv
