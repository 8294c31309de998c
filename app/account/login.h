// The sign-in page: e-mail and password, sign-up and recovery with e-mail
// codes, saved accounts with quick sign-in, Google sign-in, the new owner's
// details, and the hand-over that every sign-in ends in.
#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "account/saved_accounts_service.h"
#include "net/api_service.h"

class QAction;
class QLineEdit;
class QVBoxLayout;

namespace qv::ui {
class CrossFade;
}

namespace qv {

enum class AuthStep { savedAccounts, login, reg, recovery, resetPassword, checkEmail, profile };

AuthStep authStepFromName(const QString& name);
QString authStepName(AuthStep step);

class LoginPageState : public QObject {
  Q_OBJECT
 public:
  static constexpr int kRequestTimeoutMs = 20000;
  static constexpr int kRefreshTimeoutMs = 12000;

  explicit LoginPageState(AuthStep initialStep, QObject* parent = nullptr);
  ~LoginPageState() override;

  // The eight text fields.
  QString email, password, confirmPassword, fullName, phone, shopName, shopPhone, otp;

  AuthStep initialStep;
  AuthStep step;
  QString otpType = QStringLiteral("signup");
  bool busy = false;
  bool routing = false;
  bool showPasswords = false;
  std::optional<QString> message;
  bool messageIsError = false;
  std::optional<QString> brandId;
  std::optional<QString> accessToken;
  std::optional<QString> recoveryTicket;
  std::optional<QString> userId;
  QVariantMap userMetadata;
  QList<SavedAccount> savedAccounts;
  bool manageSavedAccounts = false;
  std::optional<QString> quickLoginAccountKey;

  // Where the hand-over puts screens; by default the application navigator:
  // every route replaced, a push, and the top route (the sign-in page's
  // place) replaced.
  std::function<void(QWidget*, QString)> replaceAllRoutes;
  std::function<void(QWidget*, QString)> pushRoute;
  std::function<void(QWidget*, QString)> replaceRoute;

  void initState();
  void dispose();
  bool mounted() const { return mounted_; }

  void setStep(AuthStep step);
  // One state change: applies fn and announces it.
  void setState(const std::function<void()>& fn);
  void showMessage(const QString& text, bool error = false);
  void expiredSession();

  QCoro::Task<> submit();
  QCoro::Task<> login();
  QCoro::Task<> registerAccount();
  QCoro::Task<> verifyOtp();
  QCoro::Task<> resendOtp();
  QCoro::Task<> sendRecovery();
  QCoro::Task<> updatePassword();
  QCoro::Task<> saveProfileAndBrand();
  QCoro::Task<> googleAuth();

  QCoro::Task<> loadSavedAccounts();
  QCoro::Task<> loadExistingStoreInfo();
  QCoro::Task<> quickLogin(SavedAccount account);
  QCoro::Task<> removeSavedAccount(SavedAccount account);
  QCoro::Task<> saveCurrentAccountToSavedList(QString brandId, QVariantMap profile, QVariantMap session);

  QCoro::Task<> routeAuthenticated(QVariantMap session);
  QCoro::Task<> finishLogin(QString brandId, QString token, QStringList permissions, QString role);

  static bool validEmail(const QString& text);
  bool validateEmailPassword(bool requireConfirm = false);
  static QString friendlyError(const QString& description);
  // The text for a request that got no usable answer. Qt's own texts
  // ("Host ... not found", "Connection refused", ...) are English and match
  // none of the keywords above, so the transport's error code decides.
  static QString transportErrorText(ApiException::Kind kind, QNetworkReply::NetworkError error,
                                    const QString& technical = {});
  // POSTs JSON; throws std::runtime_error with the reply's error text.
  QCoro::Task<QVariantMap> postJson(QString url, QVariantMap body, std::optional<QString> token = std::nullopt);
  // The sign-in request (ApiService::postLogin) with the page's bound, the
  // held token and postJson's reading of the answer.
  QCoro::Task<QVariantMap> postLogin(QString email, QString password);

  // Runs a task to its end without a waiter; its failure is a debug line.
  static void startDetachedTask(QCoro::Task<> task);

  QString title() const;
  QString subtitle() const;
  QString buttonLabel() const;
  bool showSocialLogins() const { return step == AuthStep::login || step == AuthStep::reg; }
  // The own-phone suggestion under the shop phone field.
  bool showOwnPhoneSuggestion() const;

 signals:
  void changed();
  // finishLogin's choice, before the first screen is shown.
  void loginFinished(QString brandId, QStringList permissions, QString role);

 private:
  QCoro::Task<> runLoading(std::function<QCoro::Task<>()> action);
  QCoro::Task<> routeAuthenticatedInner(QVariantMap session);
  // Keeps the typed e-mail and password for the silent re-sign-in, then
  // hands the session over (nothing when the page went meanwhile).
  QCoro::Task<> keepCredentialsAndHandOver(QVariantMap session);
  // A sign-up or code check answered with a signed-in session goes on as a
  // sign-in (true); an answer without one leaves the page to say what comes
  // next (false).
  QCoro::Task<bool> handOverAnsweredSession(QVariantMap reply);
  // Every e-mail step's first check; false, with the page's message, for a
  // malformed address.
  bool requireValidEmail();
  // The shop details the last profile step on this device saved belong to
  // the account that typed them: only that account gets them back.
  static bool rememberedShopIsOf(const QString& userId);
  void takeRememberedShop(const QString& userId);

  bool mounted_ = true;
};

class LoginPage : public QWidget {
  Q_OBJECT
 public:
  static constexpr qint64 kStepFadeMs = 220;
  static constexpr int kSavedListMaxHeight = 330;

  explicit LoginPage(AuthStep initialStep = AuthStep::login, QWidget* parent = nullptr);
  ~LoginPage() override;

  LoginPageState* state() const { return state_; }
  // Rebuilds at once (normally one rebuild is scheduled per change).
  void rebuildNow();
  // The cross-fade between the card's steps.
  ui::CrossFade* stepFade() const { return fade_; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  void scheduleRebuild();
  void build();
  QLineEdit* makeField(const QString& name, QString LoginPageState::*field, bool password = false);
  QWidget* header();
  QWidget* messageBox();
  QWidget* savedAccountsView();
  QWidget* accountCard(const SavedAccount& a);
  QWidget* accountAvatar(const SavedAccount& a, QWidget* parent);
  QCoro::Task<> confirmRemoveAccount(SavedAccount a);
  void addFields(QVBoxLayout* lay);
  QWidget* footer();
  void run(QCoro::Task<> task);

  LoginPageState* state_;
  QWidget* scroll_;
  QWidget* card_;
  QWidget* content_ = nullptr;
  QWidget* loading_;
  QList<QPointer<QWidget>> built_;
  QHash<QString, QLineEdit*> fields_;
  QHash<QString, QAction*> eyes_;
  ui::CrossFade* fade_ = nullptr;
  std::optional<AuthStep> builtStep_;
  bool rebuildPending_ = false;
};

// The sign-in page at a step ("login" or "profile").
QWidget* buildLoginPage(const QString& step = QStringLiteral("login"));

}  // namespace qv
