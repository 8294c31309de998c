// URL opening on "quorvane/url_launcher": https, http and mailto only; any
// other scheme (file, javascript, custom handlers) is refused.
#include <QDesktopServices>
#include <QUrl>

#include "quorvane/engine.h"

#define QV_PLUGIN_EXPORT __attribute__((visibility("default")))
#include "url_launcher/url_launcher_plugin.h"

namespace {
bool acceptable(const QUrl& url) {
  if (!url.isValid()) return false;
  const QString scheme = url.scheme().toLower();
  if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) return !url.host().isEmpty();
  if (scheme == QLatin1String("mailto")) return !url.path().isEmpty();
  return false;
}
}  // namespace

void UrlLauncherPluginRegisterWithRegistrar(QvPluginRegistrarRef ref) {
  auto* registrar = quorvane::PluginRegistrar::fromRef(ref);
  if (!registrar) return;
  registrar->messenger().setMethodHandler(
      QStringLiteral("quorvane/url_launcher"),
      [](const QString& method, const QVariant& arguments, std::shared_ptr<quorvane::MethodResult> result) {
        // StrictMode leaves a malformed address invalid instead of repairing it. A missing "url"
        // argument becomes an empty string, which is invalid as well, so both methods then answer
        // false.
        const QUrl url(arguments.toMap().value(QStringLiteral("url")).toString(), QUrl::StrictMode);
        if (method == QLatin1String("canLaunch")) {
          result->success(acceptable(url));
        } else if (method == QLatin1String("launch")) {
          // Checked again, as nothing makes a caller ask canLaunch first; openUrl is not reached
          // for a refused URL.
          result->success(acceptable(url) && QDesktopServices::openUrl(url));
        } else {
          result->notImplemented();
        }
      });
}
