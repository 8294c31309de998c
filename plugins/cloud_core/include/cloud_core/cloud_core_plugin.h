/* Registration of the cloud app platform core plug-in (plain C, for the host). */
#ifndef QV_PLUGIN_CLOUD_CORE_H_
#define QV_PLUGIN_CLOUD_CORE_H_

#include "quorvane_engine.h"

#ifndef QV_CLOUD_CORE_API
#if defined(_WIN32)
#define QV_CLOUD_CORE_API /* linked into the program */
#else
#define QV_CLOUD_CORE_API
#endif
#endif

#ifdef __cplusplus
extern "C" {
#endif

QV_CLOUD_CORE_API void CloudCorePluginRegisterWithRegistrar(QvPluginRegistrarRef registrar);

#ifdef __cplusplus
}
#endif

#endif /* QV_PLUGIN_CLOUD_CORE_H_ */
