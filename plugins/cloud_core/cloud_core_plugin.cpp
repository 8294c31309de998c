// The cloud app platform's core on "quorvane/cloud_core", inert on this
// platform: it names the default app and the apps asked for, with no
// services behind them and no network use.
#include <QVariantMap>

#include "cloud_core/cloud_core_plugin.h"
#include "quorvane/engine.h"

namespace {
QVariantMap appMap(const QString& name, const QVariantMap& options) {
  return {{QStringLiteral("name"), name},
          {QStringLiteral("options"), options},
          {QStringLiteral("pluginConstants"), QVariantMap{}}};
}
}  // namespace

void CloudCorePluginRegisterWithRegistrar(QvPluginRegistrarRef ref) {
  auto* registrar = quorvane::PluginRegistrar::fromRef(ref);
  if (!registrar) return;
  registrar->messenger().setMethodHandler(
      QStringLiteral("quorvane/cloud_core"),
      [](const QString& method, const QVariant& arguments, std::shared_ptr<quorvane::MethodResult> result) {
        const QVariantMap args = arguments.toMap();
        if (method == QLatin1String("initializeCore")) {
          result->success(QVariantList{appMap(QStringLiteral("[DEFAULT]"), {})});
        } else if (method == QLatin1String("initializeApp")) {
          const QString name = args.value(QStringLiteral("name")).toString();
          if (name.isEmpty())
            return result->error(QStringLiteral("invalid_argument"), QStringLiteral("An app name is required"));
          result->success(appMap(name, args.value(QStringLiteral("options")).toMap()));
        } else {
          result->notImplemented();
        }
      });
}
