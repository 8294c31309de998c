/*
 * Reads the stored token and turns an empty one into none, so callers need one test.
 */
#include "settings/settings_session.h"

#include "session/storage_service.h"

namespace qv {

QCoro::Task<std::optional<QString>> settingsAccessToken() {
  auto job = StorageService::getToken();
  std::optional<QString> token = co_await std::move(job);
  if (token && token->isEmpty()) token.reset();
  co_return token;
}

}  // namespace qv
