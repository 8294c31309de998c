// The one start and the one end of a signed-in session on this device.
//
// The start runs the store's background services; the start-up gate and the
// sign-in hand-over both come here, and a second start of the same store is
// skipped until the session ends. The end is shared by every way out (the
// drawer, the profile screen, the no-permission screen, the forced re-login):
// each clean-up runs on its own, so one that fails leaves the others to run,
// and the end says which failed.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

#include <qcoro/qcorotask.h>

namespace qv {

struct SessionEndReport {
  // The clean-ups that failed, by name: "auto_sync", "auto_print",
  // "legacy_keys", "session", "profile_cache", "presence".
  QStringList failed;
  // No sign-in is left in the secure store (false: it could not be removed
  // or read back, so a restart could still find it).
  bool secureKeysRemoved = true;
};

class SessionLifecycle {
 public:
  SessionLifecycle() = delete;

  // Notifications, and for a store its auto-print, printer keep-alive,
  // presence and auto-sync. Each step on its own; never raises.
  static QCoro::Task<> start(QString brandId);
  // The services of this store were started (or are starting) in this session.
  static bool started(const QString& brandId);
  // The next start runs again (the end does this).
  static void forgetStart();

  // Ends the session on this device: auto-sync and auto-print stopped, the
  // old session keys and the session removed, the profile cache cleared,
  // presence stopped, the start forgotten, the access rule cleared; then,
  // without waiting, the server told (the token read first, bounded) and the
  // Google sign-in facility asked to sign out (no desktop side: its failure
  // is ignored). Never raises.
  static QCoro::Task<SessionEndReport> end(qint64 logoutCallMs = kLogoutCallMs);
  // Goes up at every end: work that read the profile before an end does
  // not write it back after it.
  static quint64 generation();

  // A sign-out: the end, then the sign-in page at its login step. When the
  // sign-in could not be removed from this device the user stays where they
  // are and is told so, and may try again; false then.
  static QCoro::Task<bool> signOut(qint64 logoutCallMs = kLogoutCallMs);
  // Every route replaced by the sign-in page at its login step.
  static void showSignInPage();

  static constexpr qint64 kTokenReadMs = 2000;
  static constexpr qint64 kLogoutCallMs = 5000;
  static inline const QString kGoogleSignInChannel = QStringLiteral("quorvane/google_sign_in");
  static inline const QString kKeysStayedMessage =
      QStringLiteral("ลบข้อมูลการเข้าสู่ระบบออกจากเครื่องไม่สำเร็จ กรุณาลองออกจากระบบอีกครั้ง");
};

}  // namespace qv
