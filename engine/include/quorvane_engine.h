/* The UI engine's C interface for desktop embedding.
 *
 * The host program includes only this header (no Qt): it creates a view
 * controller for a project and a size, embeds the view's native window, hands
 * top-level window messages to the engine, and registers plug-ins by name.
 */
#ifndef QUORVANE_ENGINE_H_
#define QUORVANE_ENGINE_H_

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>
#include <windows.h>

#if defined(_WIN32)
#define QV_ENGINE_EXPORT __declspec(dllimport)
#else
#define QV_ENGINE_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef struct QvEngine_* QvEngineRef;
typedef struct QvViewController_* QvViewControllerRef;
typedef struct QvView_* QvViewRef;
typedef struct QvPluginRegistrar_* QvPluginRegistrarRef;

/* What the engine needs to start a project. Paths may be relative; they are
 * resolved against the folder of the program file. */
typedef struct {
  size_t struct_size;
  const wchar_t* assets_path;
  const wchar_t* icu_data_path;
  const wchar_t* app_library_path;
  /* Name of the application's entry point; NULL or empty: the default. */
  const char* entrypoint;
  int entrypoint_argc;
  const char* const* entrypoint_argv;
} QvEngineProperties;

/* Width and height in physical pixels. Returns NULL when the engine cannot
 * start (application library or entry point missing); the reason is written to
 * standard error. */
QV_ENGINE_EXPORT QvViewControllerRef QvViewControllerCreate(int width, int height, const QvEngineProperties* project);
QV_ENGINE_EXPORT void QvViewControllerDestroy(QvViewControllerRef controller);
QV_ENGINE_EXPORT QvEngineRef QvViewControllerGetEngine(QvViewControllerRef controller);
QV_ENGINE_EXPORT QvViewRef QvViewControllerGetView(QvViewControllerRef controller);
QV_ENGINE_EXPORT void QvViewControllerForceRedraw(QvViewControllerRef controller);
/* Gives the engine the first look at a top-level window message. Returns true
 * when the engine consumed it; then *result holds the answer. */
QV_ENGINE_EXPORT bool QvViewControllerHandleTopLevelWindowProc(QvViewControllerRef controller, HWND hwnd, UINT message,
                                                               WPARAM wparam, LPARAM lparam, LRESULT* result);

QV_ENGINE_EXPORT HWND QvViewGetHWND(QvViewRef view);

QV_ENGINE_EXPORT void QvEngineReloadSystemFonts(QvEngineRef engine);
typedef void (*QvNextFrameCallback)(void* user_data);
/* The callback runs once, after the next frame has been drawn. */
QV_ENGINE_EXPORT void QvEngineSetNextFrameCallback(QvEngineRef engine, QvNextFrameCallback callback, void* user_data);
QV_ENGINE_EXPORT QvPluginRegistrarRef QvEngineGetPluginRegistrarForName(QvEngineRef engine, const char* plugin_name);
/* A plug-in the host opens later rather than with the program. `load` opens
 * it and registers it (QvEngineGetPluginRegistrarForName and its
 * registration function); it runs once, at the first call on one of its
 * channels or after the engine's first frame on screen, whichever comes
 * first. Calls on its channels made before are held and answered, in order,
 * once it has run. */
typedef void (*QvDeferredPluginLoader)(QvEngineRef engine, void* user_data);
QV_ENGINE_EXPORT void QvEngineAddDeferredPlugin(QvEngineRef engine, const char* const* channels, size_t channel_count,
                                                QvDeferredPluginLoader load, void* user_data);

/* Dots per inch of a monitor; 96 is 100 %. */
QV_ENGINE_EXPORT UINT QvDesktopGetDpiForMonitor(HMONITOR monitor);
/* Makes the engine's logging follow a newly opened console. */
QV_ENGINE_EXPORT void QvDesktopResyncOutputStreams(void);

/* The application library's entry point. */
typedef int (*QvAppEntryPoint)(QvEngineRef engine, int argc, const char* const* argv);
#define QV_DEFAULT_APP_ENTRYPOINT "quorvane_app_main"

#ifdef __cplusplus
}
#endif

#endif /* QUORVANE_ENGINE_H_ */
