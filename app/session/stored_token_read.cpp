/*
 * Races a detached read of the stored token against a timer. Both share one heap record, and
 * whichever finishes first sets done and fires the waker that the caller awaits. The loser sees
 * done and leaves the result alone, so a late token cannot replace a timeout.
 */
#include "session/stored_token_read.h"

#include <memory>

#include <qcoro/qcorosignal.h>

#include "core/clock.h"
#include "core/start_detached.h"
#include "session/shell_services.h"

namespace qv {

namespace {

struct TokenRead {
  QString token;
  bool done = false;
  detail::Waker waker;
};

QCoro::Task<> readStoredToken(std::shared_ptr<TokenRead> read) {
  QString t;
  try {
    t = co_await shellServices().getStoredAccessToken();
  } catch (...) {
    t.clear();
  }
  if (read->done) co_return;
  read->token = t;
  read->done = true;
  emit read->waker.fired();
}

}  // namespace

QCoro::Task<QString> storedAccessTokenWithin(qint64 limitMs) {
  auto read = std::make_shared<TokenRead>();
  startDetached(readStoredToken(read));
  // A read already finished by now has fired its signal, and awaiting the waker would then miss
  // it.
  if (!read->done) {
    singleShot(limitMs, &read->waker, [read] {
      if (read->done) return;
      read->done = true;
      read->token.clear();
      emit read->waker.fired();
    });
    co_await qCoro(&read->waker, &detail::Waker::fired);
  }
  co_return read->token;
}

const QStringList& legacySessionKeys() {
  static const QStringList keys{"saved_brand_id", "access_token", "cached_profile", "user_avatar_base64"};
  return keys;
}

}  // namespace qv
