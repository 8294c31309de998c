#include "system/screen_keep_awake_service.h"

#include <QDebug>
#include <QVariantMap>

#include "quorvane/channel.h"
#include "session/session_log.h"

namespace qv {

namespace {
int g_refCount = 0;
const QString kChannel = QStringLiteral("zarvopos/screen");

QCoro::Task<quorvane::MethodReply> keepAwake(bool on) {
  // Texts are made before the co_await: GCC 12 trips over QStringLiteral in it.
  const QString method = QStringLiteral("keepAwake");
  const QVariantMap args{{QStringLiteral("enable"), on}};
  co_return co_await quorvane::Messenger::instance().invokeMethod(kChannel, method, args);
}
}  // namespace

int ScreenKeepAwakeService::refCount() { return g_refCount; }

QCoro::Task<> ScreenKeepAwakeService::enable() {
  // The count changes before the call, so overlapping prints keep the
  // native state on until the last one ends.
  if (g_refCount++ != 0) co_return;
  const quorvane::MethodReply reply = co_await keepAwake(true);
  if (!reply.ok())
    qCWarning(qv::lcSession).noquote() << "[ScreenKeepAwake] enable failed: " + quorvane::describe(reply);
}

QCoro::Task<> ScreenKeepAwakeService::disable() {
  --g_refCount;
  if (g_refCount > 0) co_return;
  g_refCount = 0;
  const quorvane::MethodReply reply = co_await keepAwake(false);
  if (!reply.ok())
    qCWarning(qv::lcSession).noquote() << "[ScreenKeepAwake] disable failed: " + quorvane::describe(reply);
}

}  // namespace qv
