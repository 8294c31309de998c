#include "generated_plugin_registrant.h"

#include <audio_player/audio_player_plugin.h>
#include <charset_converter/charset_converter_plugin.h>
#include <cloud_core/cloud_core_plugin.h>
#include <connectivity/connectivity_plugin.h>
#include <file_selector/file_selector_plugin.h>
#include <nfc_writer/nfc_writer_plugin.h>
#include <permissions/permissions_plugin.h>
#include <receipt_scanner/receipt_scanner_plugin.h>
#include <secure_storage/secure_storage_plugin.h>
#include <share/share_plugin.h>
#include <text_to_speech/text_to_speech_plugin.h>
#include <thermal_printer/thermal_printer_plugin.h>
#include <url_launcher/url_launcher_plugin.h>

const char* const kPluginRegistrarNames[13] = {
    "AudioPlayerPlugin",    "CharsetConverterPlugin", "ConnectivityPlugin", "FileSelectorPlugin",
    "CloudCorePlugin",      "SecureStoragePlugin",    "TextToSpeechPlugin", "PermissionsPlugin",
    "ThermalPrinterPlugin", "UrlLauncherPlugin",      "SharePlugin",        "NfcWriterPlugin",
    "ReceiptScannerPlugin",
};

void RegisterPlugins(QvEngineRef engine) {
  AudioPlayerPluginRegisterWithRegistrar(QvEngineGetPluginRegistrarForName(engine, kPluginRegistrarNames[0]));
  CharsetConverterPluginRegisterWithRegistrar(QvEngineGetPluginRegistrarForName(engine, kPluginRegistrarNames[1]));
  ConnectivityPluginRegisterWithRegistrar(QvEngineGetPluginRegistrarForName(engine, kPluginRegistrarNames[2]));
  FileSelectorPluginRegisterWithRegistrar(QvEngineGetPluginRegistrarForName(engine, kPluginRegistrarNames[3]));
  CloudCorePluginRegisterWithRegistrar(QvEngineGetPluginRegistrarForName(engine, kPluginRegistrarNames[4]));
  SecureStoragePluginRegisterWithRegistrar(QvEngineGetPluginRegistrarForName(engine, kPluginRegistrarNames[5]));
  TextToSpeechPluginRegisterWithRegistrar(QvEngineGetPluginRegistrarForName(engine, kPluginRegistrarNames[6]));
  PermissionsPluginRegisterWithRegistrar(QvEngineGetPluginRegistrarForName(engine, kPluginRegistrarNames[7]));
  ThermalPrinterPluginRegisterWithRegistrar(QvEngineGetPluginRegistrarForName(engine, kPluginRegistrarNames[8]));
  UrlLauncherPluginRegisterWithRegistrar(QvEngineGetPluginRegistrarForName(engine, kPluginRegistrarNames[9]));
  SharePluginRegisterWithRegistrar(QvEngineGetPluginRegistrarForName(engine, kPluginRegistrarNames[10]));
  NfcWriterPluginRegisterWithRegistrar(QvEngineGetPluginRegistrarForName(engine, kPluginRegistrarNames[11]));
  ReceiptScannerPluginRegisterWithRegistrar(QvEngineGetPluginRegistrarForName(engine, kPluginRegistrarNames[12]));
}
