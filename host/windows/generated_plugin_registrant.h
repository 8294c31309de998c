#ifndef QUORVANE_HOST_GENERATED_PLUGIN_REGISTRANT_H_
#define QUORVANE_HOST_GENERATED_PLUGIN_REGISTRANT_H_

#include "quorvane_engine.h"

// Registers every native plug-in with the engine, once, in a fixed order.
void RegisterPlugins(QvEngineRef engine);

// The registrar names, in registration order.
extern const char* const kPluginRegistrarNames[13];

#endif  // QUORVANE_HOST_GENERATED_PLUGIN_REGISTRANT_H_
