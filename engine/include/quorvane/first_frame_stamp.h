// The time of a program's first finished frame on screen, for start-up
// timing from outside. When QV_FIRST_FRAME_STAMP names a file, the first
// paint of the watched widget (or a widget inside it) in a visible window is
// followed, once the window's backing store has been flushed and, on X11, the
// server has answered a round trip (so it has put the frame on screen), by
// writing "first-frame-ns <CLOCK_MONOTONIC nanoseconds>" into that file.
// QV_FIRST_FRAME_EXIT=1 then ends the process at once, so that a timed run
// does not wait for its tear-down. Without QV_FIRST_FRAME_STAMP nothing is
// watched. The engine uses the same watch to start what waits for the first
// frame.
//
// Header-only, so that a bare Qt program can be timed the very same way
// without linking the engine.
#pragma once

#include <dlfcn.h>

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QGuiApplication>
#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <functional>

namespace quorvane::firstframe {

inline long long monotonicNs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (long long)t.tv_sec * 1000000000LL + t.tv_nsec;
}

// Waits until the X server has handled every request sent so far (the
// frame's image among them). libxcb is already loaded by the xcb platform;
// it is looked up rather than linked, so nothing else loads it.
inline void syncWithWindowSystem() {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) return;
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  if (!x11 || !x11->connection()) return;
  void* xcb = dlopen("libxcb.so.1", RTLD_NOW | RTLD_NOLOAD);
  if (!xcb) return;
  struct Cookie {
    unsigned int sequence;
  };
  using Request = Cookie (*)(void*);
  using Reply = void* (*)(void*, Cookie, void**);
  auto request = reinterpret_cast<Request>(dlsym(xcb, "xcb_get_input_focus"));
  auto reply = reinterpret_cast<Reply>(dlsym(xcb, "xcb_get_input_focus_reply"));
  if (request && reply) std::free(reply(x11->connection(), request(x11->connection()), nullptr));
  dlclose(xcb);
}

// Runs `then` once, after the first paint of `content` (or a widget inside
// it) in a visible window: the paint is part of a backing-store sync that
// flushes before it returns; an event posted now is handled after it, and
// ahead of work posted earlier at normal priority (the window's icon, say),
// which does not hold the frame back.
class OnScreenWatch : public QObject {
 public:
  static constexpr QEvent::Type kFrameDoneEvent = QEvent::Type(QEvent::User + 771);

  OnScreenWatch(QWidget* content, std::function<void()> then) : content_(content), then_(std::move(then)) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (done_ || event->type() != QEvent::Paint || !watched->isWidgetType() || !content_) return false;
    auto* widget = static_cast<QWidget*>(watched);
    if (!widget->window()->isVisible() || !(widget == content_ || content_->isAncestorOf(widget))) return false;
    done_ = true;
    QCoreApplication::postEvent(this, new QEvent(kFrameDoneEvent), Qt::HighEventPriority);
    return false;
  }

  bool event(QEvent* event) override {
    if (event->type() != kFrameDoneEvent) return QObject::event(event);
    qApp->removeEventFilter(this);
    const auto then = std::move(then_);
    deleteLater();
    if (then) then();
    return true;
  }

 private:
  QPointer<QWidget> content_;
  std::function<void()> then_;
  bool done_ = false;
};

inline void afterFirstFrameOnScreen(QWidget* content, std::function<void()> then) {
  if (!content || !qApp) return;
  qApp->installEventFilter(new OnScreenWatch(content, std::move(then)));
}

inline void writeStamp(const QString& file) {
  syncWithWindowSystem();
  const long long now = monotonicNs();
  QFile out(file);
  if (out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    out.write("first-frame-ns " + QByteArray::number(now) + '\n');
    out.close();
  }
  if (qEnvironmentVariableIntValue("QV_FIRST_FRAME_EXIT") == 1) std::_Exit(0);
}

// Watches `content` when QV_FIRST_FRAME_STAMP asks for it; true when it does.
inline bool watchFromEnvironment(QWidget* content) {
  const QString file = qEnvironmentVariable("QV_FIRST_FRAME_STAMP");
  if (file.isEmpty() || !content || !qApp) return false;
  afterFirstFrameOnScreen(content, [file] { writeStamp(file); });
  return true;
}

}  // namespace quorvane::firstframe
