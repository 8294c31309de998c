/*
 * Runs the background services of a signed-in store and takes them down again when the session
 * ends. Two function-local statics carry the state between calls: a record of which store was
 * started, and a count of ends that lets a start suspended in a co_await notice that its session
 * is over. An end raises the count, stops what would still send or print, reads the token, clears
 * the stored data, then reads the secure store back to learn whether the sign-in is gone. signOut
 * moves to the sign-in page only on that result. Neither static is locked, so calls belong on one
 * thread.
 */
#include "account/session_lifecycle.h"

#include <QDebug>
#include <QUrl>
#include <exception>
#include <functional>

#include "account/account_log.h"
#include "account/login.h"
#include "account/permission_route_helper.h"
#include "account/profile_cache_service.h"
#include "core/start_detached.h"
#include "quorvane/channel.h"
#include "system/app_presence_service.h"
#include "net/quorvane_app_http.h"
#include "session/shell_services.h"
#include "session/stored_token_read.h"
#include "ui/app_toast.h"
#include "ui/navigator.h"

namespace qv {

namespace {

// Which store's services this session started, and whether that start is
// still running.
struct SessionStart {
  QString brandId;
  // Both flags are false in a fresh record, whose empty brandId would otherwise match a start made
  // without a store.
  bool done = false;
  bool running = false;
};

SessionStart& sessionStart() {
  static SessionStart s;
  return s;
}

// Unlike the start record this is not reset, so a number noted before an end does not match again
// later.
quint64& endCount() {
  static quint64 n = 0;
  return n;
}

// One step of the start or the end: its failure is logged, never raised.
bool startStep(const char* what, const std::function<void()>& step) {
  // The result lets an end put the step's name in its report; a start ignores it and goes on with
  // the next step.
  try {
    step();
    return true;
  } catch (const std::exception& e) {
    qCWarning(lcAccount).noquote() << what << e.what();
  } catch (...) {
    qCWarning(lcAccount).noquote() << what << "unknown error";
  }
  return false;
}

// Takes the token by value because it runs detached, after the stored copy has been cleared.
QCoro::Task<> tellServerSignedOut(QString token, qint64 limitMs) {
  const QUrl url(shellServices().apiBaseUrl() + QStringLiteral("/auth/logout"));
  auto request = httpRequest(QByteArrayLiteral("POST"), url, bearerHeader(token), limitMs);
  const HttpResult answer = co_await std::move(request);
  if (!answer.answered()) qCWarning(lcAccount).noquote() << "[Session] remote sign-out skipped:" << answer.error;
}

void askGoogleToSignOut() {
  quorvane::Messenger::instance().invokeMethod(
      SessionLifecycle::kGoogleSignInChannel, QStringLiteral("signOut"), QVariant(), [](quorvane::MethodReply reply) {
        if (!reply.ok()) qCWarning(lcAccount).noquote() << "[Session] Google sign-out:" << quorvane::describe(reply);
      });
}

}  // namespace

// ------------------------------------------------------------------ start

bool SessionLifecycle::started(const QString& brandId) {
  const SessionStart& s = sessionStart();
  return (s.done || s.running) && s.brandId == brandId;
}

// This alone does not stop a start that is still waiting; the raised end count does that.
void SessionLifecycle::forgetStart() { sessionStart() = SessionStart{}; }

QCoro::Task<> SessionLifecycle::start(QString brandId) {
  // Started services ignore a second start of the same store; so does this.
  if (started(brandId)) co_return;
  // Recorded before the first co_await, so a call that arrives while this one is suspended finds
  // it running.
  sessionStart() = SessionStart{brandId, false, true};
  const quint64 session = endCount();
  startStep("[Session] environment file:", [] {
    if (!environmentLoaded()) loadEnvironmentFile();
  });
  try {
    auto cloud = ensureCloudDefaultApp();
    co_await std::move(cloud);
  } catch (const std::exception& e) {
    qCWarning(lcAccount).noquote() << "[Session] cloud app platform:" << e.what();
  }
  try {
    auto notify = shellServices().appNotificationInitialize();
    co_await std::move(notify);
  } catch (const std::exception& e) {
    qCWarning(lcAccount).noquote() << "Notification service restart failed after login: " << e.what();
  }
  // A session that ended while this start waited starts nothing more.
  if (endCount() != session) co_return;
  // Without a store only the steps above run, and the start still counts as done.
  if (!brandId.isEmpty()) {
    startStep("[Session] auto-print start:", [&] { shellServices().autoPrintStart(brandId); });
    startStep("Printer keep-alive start failed after login: ", [&] { shellServices().printerKeepAliveStart(brandId); });
    startStep("[Session] presence start:", [&] { shellServices().presenceStart(brandId); });
    startStep("[Session] auto-sync start:", [] { shellServices().startGlobalAutoSync(); });
  }
  // A start for another store may have replaced the record during the waits; it is then left as
  // that start wrote it.
  if (sessionStart().brandId == brandId) sessionStart() = SessionStart{brandId, true, false};
}

// -------------------------------------------------------------------- end

quint64 SessionLifecycle::generation() { return endCount(); }

QCoro::Task<SessionEndReport> SessionLifecycle::end(qint64 logoutCallMs) {
  // Raised before the first wait, so a suspended start finds, say, 4 where it noted 3 and launches
  // no store services after the clean-up.
  ++endCount();
  SessionEndReport report;
  const auto step = [&report](const char* name, const std::function<void()>& run) {
    if (!startStep("[Session] clean-up failed:", run)) report.failed << QString::fromLatin1(name);
  };
  // Nothing more is sent or printed for this session while it is cleared.
  step("auto_sync", [] { shellServices().stopGlobalAutoSync(); });
  step("auto_print", [] { shellServices().autoPrintStop(); });

  // The token first (bounded): the server is told after the local clean-up.
  auto reading = storedAccessTokenWithin(kTokenReadMs);
  const QString token = co_await std::move(reading);

  // The job is moved into the coroutine, which keeps it alive while awaited. The report is held by
  // reference, which works because end awaits each of these before it returns.
  const auto awaitStep = [&report](const char* name, QCoro::Task<> job) -> QCoro::Task<> {
    try {
      co_await std::move(job);
    } catch (const std::exception& e) {
      report.failed << QString::fromLatin1(name);
      qCWarning(lcAccount).noquote() << "[Session] clean-up failed:" << name << e.what();
    } catch (...) {
      report.failed << QString::fromLatin1(name);
      qCWarning(lcAccount).noquote() << "[Session] clean-up failed:" << name;
    }
  };
  auto legacy = awaitStep("legacy_keys", shellServices().removePreferences(legacySessionKeys()));
  co_await std::move(legacy);
  auto session = awaitStep("session", shellServices().clearAll());
  co_await std::move(session);
  // The session clean-up clears the cache as well; when it failed before
  // getting there, this does.
  auto cache = awaitStep("profile_cache", ProfileCacheService::clear());
  co_await std::move(cache);
  step("presence", [] { AppPresenceService::instance().stop(); });

  // Judged by reading back, not by the clean-up's own result: a clearAll that threw after removing
  // the token still counts as removed, and a read that throws counts as not removed.
  try {
    auto left = shellServices().getStoredAccessToken();
    const QString still = co_await std::move(left);
    report.secureKeysRemoved = still.isEmpty();
  } catch (...) {
    report.secureKeysRemoved = false;
  }

  // Without this a new sign-in to the same store would be skipped as already started.
  forgetStart();
  CurrentAccess::clear();
  if (!token.isEmpty()) startDetached(tellServerSignedOut(token, logoutCallMs));
  askGoogleToSignOut();
  if (!report.failed.isEmpty() || !report.secureKeysRemoved)
    qCWarning(lcAccount).noquote() << "[Session] ended with failures:" << report.failed.join(QStringLiteral(", "))
                                   << (report.secureKeysRemoved ? "" : "(the stored sign-in is still there)");
  co_return report;
}

void SessionLifecycle::showSignInPage() {
  if (Navigator* nav = Navigator::global())
    nav->replaceAll(buildLoginPage(QStringLiteral("login")), QStringLiteral("/login"));
}

QCoro::Task<bool> SessionLifecycle::signOut(qint64 logoutCallMs) {
  auto ending = end(logoutCallMs);
  const SessionEndReport report = co_await std::move(ending);
  // Other failed clean-ups, such as the profile cache, do not keep the user here. A new attempt
  // runs the whole end again.
  if (!report.secureKeysRemoved) {
    // Showing the sign-in page now would leave a session that the next
    // start picks up again.
    AppToast::show(nullptr, kKeysStayedMessage, false);
    co_return false;
  }
  showSignInPage();
  co_return true;
}

}  // namespace qv
