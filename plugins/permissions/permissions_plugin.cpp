// Permissions on "quorvane/permissions". A desktop grants file, sound and
// notification access to the signed-in user without a prompt; it has no
// per-program gate for the rest, which this plug-in reports as "restricted"
// rather than pretend it asked. No part of the application calls it.
#include <QSet>

#include "quorvane/engine.h"

#define QV_PLUGIN_EXPORT __attribute__((visibility("default")))
#include "permissions/permissions_plugin.h"

namespace {
QString statusOf(const QString& permission) {
  static const QSet<QString> granted = {QStringLiteral("storage"), QStringLiteral("notification"),
                                        QStringLiteral("audio"), QStringLiteral("photos"),
                                        QStringLiteral("manageExternalStorage")};
  return granted.contains(permission) ? QStringLiteral("granted") : QStringLiteral("restricted");
}
}  // namespace

void PermissionsPluginRegisterWithRegistrar(QvPluginRegistrarRef ref) {
  auto* registrar = quorvane::PluginRegistrar::fromRef(ref);
  if (!registrar) return;
  registrar->messenger().setMethodHandler(
      QStringLiteral("quorvane/permissions"),
      [](const QString& method, const QVariant& arguments, std::shared_ptr<quorvane::MethodResult> result) {
        const QVariantMap args = arguments.toMap();
        if (method == QLatin1String("checkPermissionStatus")) {
          result->success(statusOf(args.value(QStringLiteral("permission")).toString()));
        } else if (method == QLatin1String("requestPermissions")) {
          QVariantMap answers;
          for (const QVariant& p : args.value(QStringLiteral("permissions")).toList())
            answers.insert(p.toString(), statusOf(p.toString()));
          result->success(answers);
        } else if (method == QLatin1String("shouldShowRequestRationale") ||
                   method == QLatin1String("openAppSettings")) {
          result->success(false);
        } else {
          result->notImplemented();
        }
      });
}
