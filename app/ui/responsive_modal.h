// A form or picker as a centred dialog on windows at least 700 wide and as a
// bottom sheet on narrower ones. It lies on the window's overlay host over a
// dimming barrier; a tap on the barrier (above a sheet), Escape or the back
// key dismisses it (result null), unless its content is a DismissGuard.
// Content closes it with ResponsiveModal::finish(widgetInside, result).
#pragma once

#include <QColor>
#include <QImage>
#include <QMargins>
#include <QPointer>
#include <QVariant>
#include <QWidget>
#include <coroutine>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

class QScrollArea;

namespace qv::ui {

class Tween;

// How a modal is left from outside its content.
enum class DismissWay {
  Beside,  // a tap on the barrier, above a sheet too
  Escape,
  Back,  // the system's back key
};

// Content that holds unsaved input: every attempt to dismiss its modal from
// outside comes here instead, whatever the caller's options say, so the
// content can ask before it closes itself with ResponsiveModal::finish (or
// stay, for the ways it does not close by).
class DismissGuard {
 public:
  virtual void dismissRequested(DismissWay way) = 0;

 protected:
  ~DismissGuard() = default;
};

struct ResponsiveModalOptions {
  QColor barrierColor = QColor::fromRgba(0x990F172A);
  double desktopMaxHeightFactor = 0.88;
  QColor mobileBackgroundColor = Qt::transparent;
  // Corner radius of the sheet's top corners; none keeps square corners.
  std::optional<double> mobileTopRadius;
  // A centred dialog (true) or a bottom sheet (false) whatever the width;
  // none: by the window's width, and again whenever the window is resized
  // across the breakpoint (formChanged tells the content).
  std::optional<bool> asDialog;
  // The width from which a modal whose form follows the window is a dialog
  // (none: the kit's breakpoint of 700).
  std::optional<double> dialogMinWidth;
  // Whether a tap on the barrier (or Escape, or the back key) closes it
  // without a result. Content that is a DismissGuard is asked instead.
  bool barrierDismissible = true;
  // The dialog's distance from the window's edges.
  QMargins dialogInsets{24, 24, 24, 24};
  // The window beneath is drawn from a copy of what it last showed, dimmed
  // once, and the modal covers it opaquely: opening and answering it repaint
  // nothing of the page. Only for modals under which nothing changes while
  // they are open; without a copy to take (or once the window is resized)
  // it lies over the live page as any modal does.
  bool backdropFromWindow = false;
  // The page beneath blurred under the barrier colour, by a Gaussian of
  // this radius (its standard deviation, in logical pixels); 0: sharp. The
  // blur is drawn from the copy of the window that backdropFromWindow
  // takes, so it implies that option and its limits: without a copy, or
  // once the window is resized, the live page lies under the plain barrier.
  double backdropBlurRadius = 0;
};

namespace detail {
class ModalWaker : public QObject {
  Q_OBJECT
 public:
  QVariant result;
  // Wakes the waiting caller from the event loop ahead of other posted
  // events (the repaint the closing modal asked for among them), so that
  // the caller's next step is drawn in the same frame as the modal's going.
  void post();
  // What the caller awaits: resumed by the wake itself, not by a second
  // queued call behind the repaint.
  struct Wait {
    ModalWaker* waker;
    bool await_ready() const noexcept { return waker->woken_; }
    void await_suspend(std::coroutine_handle<> caller) noexcept { waker->waiting_ = caller; }
    void await_resume() const noexcept {}
  };
  Wait wait() { return Wait{this}; }
 signals:
  void done();

 protected:
  bool event(QEvent* e) override;

 private:
  bool woken_ = false;
  std::coroutine_handle<> waiting_;
};
}  // namespace detail

class ResponsiveModal : public QWidget {
  Q_OBJECT
 public:
  ResponsiveModal(QWidget* content, double maxWidth, const ResponsiveModalOptions& options, bool asDialog);
  ~ResponsiveModal() override;

  // A modal made once and opened again and again (a dialog answered at each
  // scan): it lies hidden on the window's overlay host between openings, its
  // content in place, so an opening neither makes a modal nor moves the
  // content. Dialog or sheet is chosen when it is made. The caller owns it
  // (delete it to drop it); it goes with the window too.
  static ResponsiveModal* makeKept(QWidget* context, QWidget* content, double maxWidth,
                                   const ResponsiveModalOptions& options = {});
  // Shows a kept modal again; resolves as showResponsiveModal does.
  QCoro::Task<QVariant> open();
  // Shown and not yet closed.
  bool isOpen() const { return !finished_; }

  // Closes the modal that holds widget with the result.
  static bool finish(QWidget* inside, const QVariant& result = {});
  static ResponsiveModal* of(QWidget* inside);

  void done(const QVariant& result);
  bool isDialog() const { return asDialog_; }
  QWidget* frame() const;
  QWidget* content() const { return content_; }
  // The scroll view between the frame and the content: content taller than
  // the room the window leaves scrolls inside the modal. None for a content
  // whose kScrollsItself property is true: it is fitted to the frame and
  // scrolls its own middle.
  QScrollArea* scroller() const { return scroll_; }
  static constexpr const char* kScrollsItself = "qvScrollsItself";
  QVariant result() const { return result_; }
  void setWaker(detail::ModalWaker* waker) { waker_ = waker; }
  // The window's last frame, dimmed, as this modal's opaque background (a
  // modal on the overlay host, as large as the window); false, and the
  // translucent barrier over the live page, when none can be had.
  bool takeBackdrop();
  bool hasBackdrop() const { return !backdrop_.isNull(); }

  // Parts of the window covered by the system (an on-screen keyboard). The
  // dialog keeps its 24 inset clear of them; a change glides over 100 ms.
  static constexpr qint64 kInsetAnimationMs = 100;
  static constexpr int kDialogInset = 24;
  void setViewInsets(const QMargins& insets);
  QMargins viewInsets() const { return insetsTo_; }
  // The dialog's distance from each window edge as drawn now.
  QMarginsF currentPadding() const;

 signals:
  // The modal turned from dialog to sheet or back as the window was resized.
  void formChanged(bool asDialog);

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  friend QCoro::Task<QVariant> showResponsiveModal(QWidget*, std::function<QWidget*()>, double, ResponsiveModalOptions);
  // A hidden modal on the context window's overlay host, of its size and
  // following it; the caller attaches it.
  static ResponsiveModal* onHost(QWidget* context, QWidget* content, double maxWidth,
                                 const ResponsiveModalOptions& options);
  void place();
  // Scrolling moves pixels inside the frame without regard to its rounded
  // mask, so what lands in the cut corners is painted over after each scroll.
  void watchScrolling();
  void repaintCutCorners();
  void dropBackdrop();
  void dismissFromOutside(DismissWay way);
  void setForm(bool asDialog);
  class Frame;
  QWidget* content_;
  Frame* frame_;
  QScrollArea* scroll_;
  double maxWidth_;
  ResponsiveModalOptions options_;
  bool asDialog_;
  bool finished_ = false;
  bool kept_ = false;
  bool pressOnBarrier_ = false;
  QVariant result_;
  QPointer<detail::ModalWaker> waker_;
  Tween* insetTween_;
  QMargins insetsFrom_;
  QMargins insetsTo_;
  QImage backdrop_;
  QImage buffer_;
};

// The kit's thin scroll bar (no arrows), for a QScrollBar's own style sheet.
QString thinScrollBarSheet();

// Opens the modal over the context's window and resolves with the value it
// was closed with (null when dismissed or when the window went away). The
// content takes the keyboard focus, or the widget of it the builder gave
// the focus.
QCoro::Task<QVariant> showResponsiveModal(QWidget* context, std::function<QWidget*()> builder, double maxWidth,
                                          ResponsiveModalOptions options = {});

template <typename T>
QCoro::Task<std::optional<T>> showResponsiveModalAs(QWidget* context, std::function<QWidget*()> builder,
                                                    double maxWidth, ResponsiveModalOptions options = {}) {
  const QVariant v = co_await showResponsiveModal(context, std::move(builder), maxWidth, std::move(options));
  if (!v.isValid() || v.isNull() || !v.canConvert<T>()) co_return std::nullopt;
  co_return v.value<T>();
}

}  // namespace qv::ui
