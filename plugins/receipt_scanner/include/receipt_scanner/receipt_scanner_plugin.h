/* Registration of the receipt text recogniser (plain C, for the host). */
#ifndef QV_PLUGIN_RECEIPT_SCANNER_H_
#define QV_PLUGIN_RECEIPT_SCANNER_H_

#include "quorvane_engine.h"

#ifndef QV_PLUGIN_EXPORT
#if defined(_WIN32)
#define QV_PLUGIN_EXPORT __declspec(dllimport)
#else
#define QV_PLUGIN_EXPORT __attribute__((visibility("default")))
#endif
#endif

#ifdef __cplusplus
extern "C" {
#endif

QV_PLUGIN_EXPORT void ReceiptScannerPluginRegisterWithRegistrar(QvPluginRegistrarRef registrar);

#ifdef __cplusplus
}
#endif

#endif /* QV_PLUGIN_RECEIPT_SCANNER_H_ */
