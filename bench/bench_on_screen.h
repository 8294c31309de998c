// The end of a frame as the window system sees it, for the timed tools that
// stop at a frame on screen (build them with qv_bench_on_screen in CMake).
#pragma once

#if QV_BENCH_XCB
#include <QGuiApplication>
#include <cstdlib>
#include <xcb/xcb.h>
#endif

namespace bench {

// Until the window system has taken what was flushed so far: on X a round
// trip, which the server answers after every request before it (the frame's
// image among them); elsewhere the flush itself is the end.
inline void untilOnScreen() {
#if QV_BENCH_XCB
  static xcb_connection_t* const c = []() -> xcb_connection_t* {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
  }();
  if (c) free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
#endif
}

}  // namespace bench
