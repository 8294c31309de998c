// Google sign-in through the hosted backend's authorize page: a loopback
// listener for one attempt serves the bridge page, takes the tokens the page
// posts back, and reads the user from the backend's user endpoint.
#pragma once

#include <QString>
#include <QVariantMap>
#include <optional>
#include <stdexcept>

#include <qcoro/qcorotask.h>

namespace qv {

class DesktopOAuthError : public std::runtime_error {
 public:
  explicit DesktopOAuthError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

class DesktopOAuthService {
 public:
  static constexpr quint16 kDefaultPort = 7357;
  static constexpr qint64 kWaitMs = 240000;
  static constexpr int kUserReadTimeoutMs = 20000;

  // The listener's port: 7357, or QV_OAUTH_PORT when set (tests).
  static quint16 port();
  static QString callbackUrl();  // "http://localhost:<port>/callback"

  // {"access_token", "refresh_token", "user"} once the bridge page posted
  // the tokens; nothing when the wait ended without them. Throws
  // DesktopOAuthError when the listener cannot be opened or the browser
  // cannot be started.
  static QCoro::Task<std::optional<QVariantMap>> signInWithGoogle();

  // Whether an attempt's listener is open.
  static bool isListening();
  // The state value of the running attempt ("" when none).
  static QString currentState();
  // Closes a listener left open (also at the start of the next attempt).
  static void closeListener();
};

}  // namespace qv
