#ifndef QUORVANE_HOST_GENERATED_PLUGIN_REGISTRANT_H_
#define QUORVANE_HOST_GENERATED_PLUGIN_REGISTRANT_H_

#include <stddef.h>

#include "quorvane_engine.h"

// Registers every native plug-in with the engine, once: the one linked into
// the program at once, the others as libraries the engine has opened after
// its first frame, or at the first call on their channel, whichever comes
// first (a call made before is answered once the plug-in is in).
void RegisterPlugins(QvEngineRef engine);

// The registrar names, in the order the plug-ins are added.
extern const char* const kPluginRegistrarNames[13];

// A plug-in in a library of its own, opened when it is needed.
struct DeferredPlugin {
  const char* registrar_name;
  const char* library;  // as Windows names it
  const char* register_function;
  const char* channel;  // its method channel
};
extern const DeferredPlugin kDeferredPlugins[12];

#endif  // QUORVANE_HOST_GENERATED_PLUGIN_REGISTRANT_H_
