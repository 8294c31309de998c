// The maker API client: where the API lives, one URL per endpoint, the header
// set of requests made for the signed-in user, authenticated GET and POST
// with one retry after 401, server-error reports, and the store
// configuration patches. Every member is static; there is no state.
#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QNetworkReply>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <optional>
#include <stdexcept>

#include <qcoro/qcorotask.h>

namespace qv {

// One HTTP answer: the status, the body text decoded by the response's
// charset, the raw bytes and the headers (names in lower case).
struct ApiResponse {
  int statusCode = 0;
  QString body;
  QByteArray rawBody;
  QMap<QString, QString> headers;
  QString header(const QString& name) const { return headers.value(name.toLower()); }
};

// A request that got no usable HTTP answer: it timed out, the connection or
// TLS failed, the URL was unusable, the token could not be read, the server
// answered with a redirect (never followed), or the answer grew past its cap.
// Transport failures carry Qt's error code, since Qt's texts are English.
class ApiException : public std::runtime_error {
 public:
  enum class Kind { Timeout, Network, InvalidUrl, Storage, Redirect, TooLarge };
  ApiException(Kind kind, const QString& message, QNetworkReply::NetworkError error = QNetworkReply::NoError)
      : std::runtime_error(message.toStdString()), kind_(kind), error_(error) {}
  Kind kind() const { return kind_; }
  QNetworkReply::NetworkError networkError() const { return error_; }

 private:
  Kind kind_;
  QNetworkReply::NetworkError error_;
};

using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;

// Whether the maker API's server answered lately, as the transport sees it:
// a request to it that got no answer at all (no connection, time-out) marks
// it unreachable, and the next answer of any status marks it reachable again
// and announces the return once. A server that went away and came back
// leaves the machine's network as it was, so only requests can tell.
class ApiReachability : public QObject {
  Q_OBJECT
 public:
  static ApiReachability& instance();
  bool isReachable() const { return reachable_; }
  void noteAnswered();
  void noteUnreachable();

 signals:
  void restored();

 private:
  bool reachable_ = true;
};

class ApiService {
 public:
  ApiService() = delete;

  static constexpr int kGetTimeoutMs = 15000;
  static constexpr int kDefaultPostTimeoutMs = 20000;
  // The most one answer may bring, by kind: JSON of the maker API and the
  // other services, and pictures.
  static constexpr qint64 kMaxJsonAnswerBytes = 32 * 1024 * 1024;
  static constexpr qint64 kMaxPictureAnswerBytes = 20 * 1024 * 1024;
  // How far the network thread may read ahead of the answer's reader.
  static constexpr qint64 kReadAheadBytes = 1024 * 1024;

  // The maker API base ("https://…/api", no trailing slash).
  static QString baseUrl();
  // The presence service's heartbeat address.
  static QString pulseHeartbeatUrl();

  static QString login() { return baseUrl() + QStringLiteral("/login"); }
  static QString refreshSession() { return baseUrl() + QStringLiteral("/auth/refresh"); }
  static QString logout() { return baseUrl() + QStringLiteral("/auth/logout"); }
  // "register" is a reserved word in C++.
  static QString register_() { return baseUrl() + QStringLiteral("/register"); }
  static QString verifyOtp() { return baseUrl() + QStringLiteral("/auth/verify-otp"); }
  static QString resendOtp() { return baseUrl() + QStringLiteral("/auth/resend-otp"); }
  static QString recovery() { return baseUrl() + QStringLiteral("/auth/recovery"); }
  static QString updatePassword() { return baseUrl() + QStringLiteral("/auth/password"); }
  static QString appleAuth() { return baseUrl() + QStringLiteral("/auth/apple"); }
  static QString setupTutorial() { return baseUrl() + QStringLiteral("/tutorial"); }
  static QString profile() { return baseUrl() + QStringLiteral("/profile"); }
  static QString upload() { return baseUrl() + QStringLiteral("/upload"); }
  static QString accountDeletion() { return baseUrl() + QStringLiteral("/account-deletion"); }
  static QString staff() { return baseUrl() + QStringLiteral("/staff"); }
  static QString initPos() { return baseUrl() + QStringLiteral("/pos/init"); }
  static QString syncOffline() { return baseUrl() + QStringLiteral("/pos/sync"); }
  static QString tableAction() { return baseUrl() + QStringLiteral("/pos/table-action"); }
  static QString settings() { return baseUrl() + QStringLiteral("/settings"); }
  static QString categories() { return baseUrl() + QStringLiteral("/categories"); }
  static QString products() { return baseUrl() + QStringLiteral("/products"); }
  static QString adminProducts() { return baseUrl() + QStringLiteral("/admin/products"); }
  static QString saveRecipe() { return baseUrl() + QStringLiteral("/recipes"); }
  static QString ingredients() { return baseUrl() + QStringLiteral("/ingredients"); }
  static QString stockOverview() { return baseUrl() + QStringLiteral("/stock/overview"); }
  static QString stockHistory() { return baseUrl() + QStringLiteral("/stock/history"); }
  static QString adjustStock() { return baseUrl() + QStringLiteral("/stock/adjust"); }
  static QString inventoryDashboard() { return baseUrl() + QStringLiteral("/inventory/dashboard"); }
  static QString dashboard() { return baseUrl() + QStringLiteral("/dashboard"); }
  static QString kitchenOrders() { return baseUrl() + QStringLiteral("/kitchen/orders"); }
  static QString kitchenUpdateStatus() { return baseUrl() + QStringLiteral("/kitchen/update-status"); }
  static QString themes() { return baseUrl() + QStringLiteral("/themes"); }
  static QString applyTheme() { return baseUrl() + QStringLiteral("/themes/apply"); }
  static QString onboardingTemplates() { return baseUrl() + QStringLiteral("/onboarding/templates"); }
  static QString onboardingComplete() { return baseUrl() + QStringLiteral("/onboarding/complete"); }
  static QString setupBrand() { return baseUrl() + QStringLiteral("/setup/brand"); }
  static QString setupProfile() { return baseUrl() + QStringLiteral("/setup/profile"); }
  static QString setupInitial() { return baseUrl() + QStringLiteral("/setup/initial"); }
  static QString ocrAnalytics() { return baseUrl() + QStringLiteral("/analytics/ocr-scans"); }
  static QString appVersion() { return baseUrl() + QStringLiteral("/app-version"); }
  // The recipe of one product; the id is percent-encoded into the query.
  static QString recipes(const QString& productId);

  // Authenticated GET (15 s per attempt) and POST (the body as JSON, the
  // given time-out per attempt); after a 401 the request is repeated once
  // with a forcibly refreshed token. Every HTTP status is returned; throws
  // ApiException when no answer came.
  // A given brandId replaces the current store in "x-brand-id" (for work
  // that writes one particular store's data).
  static QCoro::Task<ApiResponse> getAuth(QString url, std::optional<QString> brandId = std::nullopt);
  static QCoro::Task<ApiResponse> postAuth(QString url, QVariantMap body, int timeoutMs = kDefaultPostTimeoutMs,
                                           std::optional<QString> brandId = std::nullopt);

  // Store configuration patches; true only when "/settings" answered 200.
  // Never throws, except a failure of the printer config builder.
  static QCoro::Task<bool> syncPrinterConfigToCloud(QString brandId,
                                                    std::optional<QVariantMap> payloadOverride = std::nullopt);
  static QCoro::Task<bool> syncScannerConfigToCloud(QString brandId, QVariantMap config);

  // The printing engine supplies the builder of a store's cloud printer
  // config; it is used when syncPrinterConfigToCloud gets no payload.
  using PrinterConfigBuilder = std::function<QCoro::Task<QVariantMap>(QString brandId)>;
  static void setPrinterConfigBuilder(PrinterConfigBuilder builder);

  // What the client needs of the signed-in session: the session layer
  // installs it when it loads (no token and no store until then).
  struct SessionHooks {
    // The access token; refreshed first when forceRefresh. Empty when none.
    std::function<QCoro::Task<std::optional<QString>>(bool forceRefresh)> token;
    std::function<QCoro::Task<QString>()> brandId;
    // Merges a configuration patch into the cached store record of a store
    // (empty: the current one).
    std::function<QCoro::Task<>(QString brandId, QVariantMap patch)> cacheConfigPatch;
  };
  static void setSessionHooks(SessionHooks hooks);

  // Where a 5xx answer goes: the error logger installs it when it loads.
  using ServerErrorLog = std::function<void(const QString& url, int status, const QString& body, const QString& method,
                                            const std::optional<QVariantMap>& requestBody)>;
  static void setServerErrorLog(ServerErrorLog log);

  // The transport under every request of the app: sends one request with
  // exactly the given headers and waits at most timeoutMs on the app clock.
  // It follows no redirect: a 3xx answer throws (Kind::Redirect), so no
  // header, token or body ever reaches the place it names. An answer that
  // announces or brings more than maxAnswerBytes is aborted there and throws
  // (Kind::TooLarge). A request tied to an owner is abandoned when the owner
  // is destroyed (Kind::Network, OperationCanceledError); an owner already
  // gone sends nothing. Throws ApiException when no usable answer came.
  static QCoro::Task<ApiResponse> send(QByteArray method, QString url, HttpHeaders headers, QByteArray body,
                                       int timeoutMs, qint64 maxAnswerBytes = kMaxJsonAnswerBytes,
                                       std::optional<QPointer<QObject>> owner = std::nullopt);
  // Decodes a body by the charset its content type declares: a JSON answer
  // without charset is UTF-8, anything else without charset Latin-1.
  static QString decodeBody(const QByteArray& body, const QString& contentType);
  // The sign-in request, the one place it is written: POST login() with
  // {"email", "password"} as JSON and "Content-Type: application/json", then
  // extraHeaders (a caller's Bearer token). The e-mail goes as given: each
  // caller keeps its own trimming. Sent through send() with no store header.
  static QCoro::Task<ApiResponse> postLogin(const QString& email, const QString& password, int timeoutMs,
                                            const HttpHeaders& extraHeaders = {});

 private:
  static QCoro::Task<HttpHeaders> getHeaders(bool forceRefresh = false, std::optional<QString> brandId = std::nullopt);
  static void logIfServerError(const QString& url, const ApiResponse& response, const QString& method,
                               const std::optional<QVariantMap>& body = std::nullopt);
  static QCoro::Task<bool> syncBrandConfigToCloud(QString brandId, QVariantMap patch);
};

}  // namespace qv
