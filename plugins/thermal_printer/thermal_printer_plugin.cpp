// Bluetooth thermal printing on "quorvane/thermal_printer". This machine has
// no Bluetooth printing path for the program (its printers are reached over
// the network or USB by the application itself), so the plug-in says so: no
// devices, not available, and an error for anything that would print.
#include "quorvane/engine.h"

#define QV_PLUGIN_EXPORT __attribute__((visibility("default")))
#include "thermal_printer/thermal_printer_plugin.h"

void ThermalPrinterPluginRegisterWithRegistrar(QvPluginRegistrarRef ref) {
  auto* registrar = quorvane::PluginRegistrar::fromRef(ref);
  if (!registrar) return;
  registrar->messenger().setMethodHandler(
      QStringLiteral("quorvane/thermal_printer"),
      [](const QString& method, const QVariant&, std::shared_ptr<quorvane::MethodResult> result) {
        if (method == QLatin1String("isAvailable") || method == QLatin1String("isOn") ||
            method == QLatin1String("isConnected")) {
          result->success(false);
        } else if (method == QLatin1String("getBondedDevices")) {
          result->success(QVariantList{});
        } else if (method == QLatin1String("connect") || method == QLatin1String("writeBytes") ||
                   method == QLatin1String("disconnect")) {
          result->error(QStringLiteral("unavailable"),
                        QStringLiteral("Bluetooth printing is not available on this machine"));
        } else {
          result->notImplemented();
        }
      });
}
