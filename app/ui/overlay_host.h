// The one overlay layer of a top-level window: a transparent child kept over
// the window's content, on which toasts, the navigation drawer, order
// banners and responsive modals are placed. Where no entry lies the layer
// takes no input, so the screen below stays usable.
//
// Use:
//   OverlayHost::install(window)   once, by whoever builds the window (the
//                                  root application also calls setGlobal);
//   OverlayHost::resolve(widget)   the host for a screen's widget: the host of
//                                  its window, else the global host, else the
//                                  host of the active window; may be null;
//   host->attach(entry, layer)     shows entry above the window's content.
//                                  The host owns the entry; delete it (or
//                                  deleteLater) to remove it. Entries place
//                                  themselves inside host->rect() and follow
//                                  the resized() signal.
#pragma once

#include <QPointer>
#include <QWidget>

namespace qv::ui {

class OverlayHost : public QWidget {
  Q_OBJECT
 public:
  // Higher layers lie above lower ones; entries of one layer in attach order.
  enum Layer { DrawerLayer = 10, ModalLayer = 20, BannerLayer = 30, ToastLayer = 40 };

  // The host of window (its top-level window), created on first call.
  static OverlayHost* install(QWidget* window);
  // The host of the widget's top-level window, or null when none was installed.
  static OverlayHost* of(const QWidget* widget);
  // The host of the main window, set by the root application.
  static void setGlobal(OverlayHost* host);
  static OverlayHost* global();
  // The host for a context: its window's, the global one, or the active
  // window's; null when no window has one.
  static OverlayHost* resolve(const QWidget* context);

  void attach(QWidget* entry, int layer);
  // An entry shown again (a kept modal): placed above those of its layer
  // attached since.
  void bringUp(QWidget* entry);
  QList<QWidget*> entries() const;
  // While an entry that paints every pixel of the window lies on the host
  // (a modal drawn over a copy of the page), the host counts as opaque, so
  // the window's screens beneath are not painted under it.
  void setCoveredBy(QWidget* entry, bool covers);
  QWidget* window() const { return window_; }

 signals:
  void resized(const QSize& size);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void childEvent(QChildEvent* event) override;

 private:
  explicit OverlayHost(QWidget* window);
  void restack();
  void scheduleUpdateMask();
  void updateMask();
  QWidget* window_;
  QList<QPointer<QWidget>> covers_;
  bool maskPending_ = false;
  bool raisePending_ = false;
};

}  // namespace qv::ui
