// The one error reporter: application errors, server errors of maker API
// calls and errors reported by Qt become records that are throttled per kind,
// completed with store, user, version and platform, redacted, queued in the
// preference store (newest 20) and sent to "/log-error" without credentials.
// Breadcrumbs around risky native work leave a marker that the next start
// turns into a crash record.
#pragma once

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace qv {

class ErrorLoggerService {
 public:
  static ErrorLoggerService& instance();

  static inline const QString kPendingLogsKey = QStringLiteral("pending_offline_error_logs");
  static inline const QString kLastBreadcrumbKey = QStringLiteral("error_logger_last_breadcrumb");
  static inline const QString kInRiskyOpKey = QStringLiteral("error_logger_in_risky_op");
  static constexpr int kMaxQueued = 20;
  static constexpr int kSendTimeoutMs = 4000;
  static constexpr qint64 kThrottleSeconds = 30;
  static constexpr qint64 kThrottleForgetSeconds = 120;

  struct Context {
    std::optional<QString> screenName;
    std::optional<QString> action;
    QVariantMap extra;
  };

  // Each returns at once; the record is queued and sent in the background.
  void logAppError(const QString& errorName, const QString& errorMessage, const QString& stackTrace = {},
                   const Context& context = {});
  void logAppError(const std::exception& error, const QString& stackTrace = {}, const Context& context = {});
  void logApiError(const QString& url, int statusCode, const QString& responseBody, const QString& method,
                   const std::optional<QVariantMap>& requestPayload);
  void logFrameworkError(const QString& exceptionType, const QString& exceptionText,
                         const std::optional<QString>& stackTrace, const QString& library, const QString& context);

  // Breadcrumbs nest; every start is paired with an end on every path.
  QCoro::Task<> startOperationBreadcrumb(QString operation, QString screenName,
                                         std::optional<QVariantMap> extra = std::nullopt);
  QCoro::Task<> endOperationBreadcrumb();

  // At start-up: turns a marker left by a killed run into a crash record,
  // then flushes once.
  QCoro::Task<> initializeAndFlush();
  // Sends the queue oldest first; a caller that finds a flush running only
  // asks it for one more pass.
  QCoro::Task<> flushPendingLogs();
  bool isFlushing() const { return isFlushing_; }
  // No record is being completed, queued or sent.
  bool isIdle() const { return !isFlushing_ && sendsInFlight_ == 0; }

  // Routes Qt's critical and fatal messages and uncaught C++ exceptions
  // (std::terminate) here. Fatal paths queue their record synchronously, as
  // the process ends right after.
  static void installFrameworkHooks();

  // Masks secrets: the values of keys such as password, token, secret, pin,
  // otp at any depth, and "Bearer …" and secret-named query or JSON values
  // inside texts.
  static QVariant redact(const QVariant& value);
  static QString redactText(const QString& text);
  static QJsonObject redactRecord(const QJsonObject& record);
  static bool isSecretKey(const QString& key);

  // The throttle: true when the key was let through less than 30 s ago.
  bool shouldThrottle(const QString& key);
  QStringList throttleKeys() const { return throttleTimes_.keys(); }
  int openBreadcrumbCount() const { return static_cast<int>(breadcrumbs_.size()); }

  static QString platformName() { return QStringLiteral("windows"); }

  // Test programs reuse the singleton across cases.
  void resetForTests();

  // Queues a record synchronously, without lock or flush (the fatal paths).
  void saveOfflinePayloadNow(const QJsonObject& record);

 private:
  ErrorLoggerService() = default;
  QCoro::Task<> sendErrorPayload(QJsonObject record);
  QCoro::Task<> saveOfflinePayload(QJsonObject record);
  QCoro::Task<> withPendingLogWriteLock(std::function<void()> action);
  void sendInBackground(QJsonObject record);
  QCoro::Task<> flushPass(bool* leave);

  struct Gate;
  bool isFlushing_ = false;
  int sendsInFlight_ = 0;
  bool flushAgain_ = false;
  std::shared_ptr<Gate> pendingLogWriteLock_;
  QVariantList breadcrumbs_;
  QHash<QString, qint64> throttleTimes_;
};

}  // namespace qv
