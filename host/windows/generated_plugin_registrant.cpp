/*
 * Connects plug-ins to the engine in two ways. One is linked into the program and registered at
 * once; the others are only announced to the engine, each with its channel name and a callback
 * that opens its library and runs its register function. The table of deferred plug-ins drives
 * both steps: RegisterPlugins walks it, and the callback gets back the entry it was announced
 * with.
 */
#include "generated_plugin_registrant.h"

#include <windows.h>

#include <cloud_core/cloud_core_plugin.h>

#include <cstdio>

// The twelve deferred plug-ins and the one registered directly. A plug-in added to the table below
// needs its name here too, and both array sizes must grow with it.
const char* const kPluginRegistrarNames[13] = {
    "AudioPlayerPlugin",    "CharsetConverterPlugin", "ConnectivityPlugin", "FileSelectorPlugin",
    "CloudCorePlugin",      "SecureStoragePlugin",    "TextToSpeechPlugin", "PermissionsPlugin",
    "ThermalPrinterPlugin", "UrlLauncherPlugin",      "SharePlugin",        "NfcWriterPlugin",
    "ReceiptScannerPlugin",
};

// None of these is needed for the first frame, and opening their libraries
// with the program (Qt Multimedia and the sound server, the secret service,
// the network information backend, the text recogniser's image libraries)
// was most of the loader's work before it.
const DeferredPlugin kDeferredPlugins[12] = {
    {"AudioPlayerPlugin", "audio_player_plugin.dll", "AudioPlayerPluginRegisterWithRegistrar", "quorvane/audio"},
    {"CharsetConverterPlugin", "charset_converter_plugin.dll", "CharsetConverterPluginRegisterWithRegistrar",
     "quorvane/charset"},
    {"ConnectivityPlugin", "connectivity_plugin.dll", "ConnectivityPluginRegisterWithRegistrar",
     "quorvane/connectivity"},
    {"FileSelectorPlugin", "file_selector_plugin.dll", "FileSelectorPluginRegisterWithRegistrar",
     "quorvane/file_selector"},
    {"SecureStoragePlugin", "secure_storage_plugin.dll", "SecureStoragePluginRegisterWithRegistrar",
     "quorvane/secure_storage"},
    {"TextToSpeechPlugin", "text_to_speech_plugin.dll", "TextToSpeechPluginRegisterWithRegistrar", "quorvane/tts"},
    {"PermissionsPlugin", "permissions_plugin.dll", "PermissionsPluginRegisterWithRegistrar", "quorvane/permissions"},
    {"ThermalPrinterPlugin", "thermal_printer_plugin.dll", "ThermalPrinterPluginRegisterWithRegistrar",
     "quorvane/thermal_printer"},
    {"UrlLauncherPlugin", "url_launcher_plugin.dll", "UrlLauncherPluginRegisterWithRegistrar", "quorvane/url_launcher"},
    {"SharePlugin", "share_plugin.dll", "SharePluginRegisterWithRegistrar", "quorvane/share"},
    {"NfcWriterPlugin", "nfc_writer_plugin.dll", "NfcWriterPluginRegisterWithRegistrar", "pos_quorvane/nfc_writer"},
    {"ReceiptScannerPlugin", "receipt_scanner_plugin.dll", "ReceiptScannerPluginRegisterWithRegistrar",
     "pos_quorvane/receipt_scanner"},
};

namespace {

using RegisterFunction = void (*)(QvPluginRegistrarRef registrar);

// The library stays open for the rest of the program: its handlers and
// objects live on in the engine.
void LoadDeferredPlugin(QvEngineRef engine, void* data) {
  // The entry that RegisterPlugins passed as user data. A failure at any step is logged and leaves
  // this one plug-in unregistered, while the program goes on.
  const auto* plugin = static_cast<const DeferredPlugin*>(data);
  HMODULE module = ::LoadLibraryA(plugin->library);
  if (!module) {
    std::fprintf(stderr, "quorvaneapp: cannot open the plug-in %s (error %lu)\n", plugin->library,
                 static_cast<unsigned long>(::GetLastError()));
    return;
  }
  FARPROC symbol = ::GetProcAddress(module, plugin->register_function);
  if (!symbol) {
    std::fprintf(stderr, "quorvaneapp: the plug-in %s has no %s\n", plugin->library, plugin->register_function);
    return;
  }
  // Nothing checks the signature behind the symbol: the library must export a function that takes
  // just the registrar and returns nothing.
  auto register_plugin = reinterpret_cast<RegisterFunction>(reinterpret_cast<void*>(symbol));
  register_plugin(QvEngineGetPluginRegistrarForName(engine, plugin->registrar_name));
}

}  // namespace

// Must run after the engine exists; EngineWindow::OnCreate calls it before it asks for the first
// frame.
void RegisterPlugins(QvEngineRef engine) {
  CloudCorePluginRegisterWithRegistrar(QvEngineGetPluginRegistrarForName(engine, "CloudCorePlugin"));
  for (const DeferredPlugin& plugin : kDeferredPlugins) {
    const char* channels[] = {plugin.channel};
    // The entry's address stays valid for later calls because the table is static. The const_cast
    // only fits the void pointer parameter; the callback casts back to const and does not write to
    // it.
    QvEngineAddDeferredPlugin(engine, channels, 1, &LoadDeferredPlugin, const_cast<DeferredPlugin*>(&plugin));
  }
}
