#include "ui/responsive_modal.h"

#include <QBackingStore>
#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QLayout>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QAbstractScrollArea>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <vector>
#include <utility>

#include <QGuiApplication>
#include <QInputMethod>

#include "ui/overlay_host.h"
#include "ui/responsive_rules.h"
#include "ui/theme_tokens.h"
#include "ui/tween.h"

namespace qv::ui {

namespace {
int wantedHeight(QWidget* content, int width) {
  if (!content) return 0;
  const int hint = content->hasHeightForWidth() ? content->heightForWidth(width) : content->sizeHint().height();
  return std::max({hint, content->minimumSizeHint().height(), content->minimumHeight()});
}

// The frame's scroll view: invisible while the content fits, a thin bar of
// the kit's look when it does not.
QScrollArea* makeScroller(QWidget* frame, QWidget* content) {
  auto* scroll = new QScrollArea(frame);
  scroll->setObjectName(QStringLiteral("responsive_modal_scroll"));
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  scroll->setAttribute(Qt::WA_TranslucentBackground);
  scroll->viewport()->setAutoFillBackground(false);
  scroll->setAutoFillBackground(false);
  scroll->verticalScrollBar()->setStyleSheet(thinScrollBarSheet());
  if (content) {
    // The scroll view paints the widget it holds; the content keeps its own
    // way (rounded cards on a see-through ground).
    const bool filled = content->autoFillBackground();
    scroll->setWidget(content);
    content->setAutoFillBackground(filled);
  }
  return scroll;
}
}  // namespace

QString thinScrollBarSheet() {
  return QStringLiteral(
             "QScrollBar:vertical{width:6px;background:transparent;margin:4px 1px 4px 0;}"
             "QScrollBar::handle:vertical{background:%1;border-radius:2px;min-height:28px;}"
             "QScrollBar:horizontal{height:6px;background:transparent;margin:0 4px 1px 4px;}"
             "QScrollBar::handle:horizontal{background:%1;border-radius:2px;min-width:28px;}"
             "QScrollBar::add-line,QScrollBar::sub-line{width:0;height:0;border:none;background:none;}"
             "QScrollBar::add-page,QScrollBar::sub-page{background:none;}")
      .arg(css(scale::kSlate300));
}

// Holds the content, clipped to its rounded shape. A press that no control
// takes ends up here and only removes the keyboard focus.
class ResponsiveModal::Frame : public QWidget {
 public:
  explicit Frame(QWidget* parent) : QWidget(parent) { setObjectName(QStringLiteral("responsive_modal_frame")); }
  QColor background = Qt::transparent;

 protected:
  void mousePressEvent(QMouseEvent* e) override {
    if (QWidget* f = window()->focusWidget(); f && isAncestorOf(f)) f->clearFocus();
    e->accept();
  }
  void mouseReleaseEvent(QMouseEvent* e) override { e->accept(); }
  // The frame is placed by hand, not by a layout, so a change of the
  // content's size hint (a rebuilt body) reaches it only as a layout request:
  // place it again then, or it keeps the height of its first content.
  bool event(QEvent* e) override {
    const bool handled = QWidget::event(e);
    if (e->type() == QEvent::LayoutRequest)
      if (auto* modal = qobject_cast<ResponsiveModal*>(parentWidget())) modal->place();
    return handled;
  }
  void paintEvent(QPaintEvent*) override {
    if (background.alpha() == 0) return;
    QPainter p(this);
    p.fillRect(rect(), background);
  }
};

ResponsiveModal::ResponsiveModal(QWidget* content, double maxWidth, const ResponsiveModalOptions& options,
                                 bool asDialog)
    : content_(content),
      frame_(new Frame(this)),
      scroll_(nullptr),
      maxWidth_(maxWidth),
      options_(options),
      asDialog_(asDialog),
      // Decelerating: 1 - (1 - t)^2.
      insetTween_(new Tween(kInsetAnimationMs, QEasingCurve::OutQuad, this)) {
  insetTween_->setProgress(1);
  connect(insetTween_, &Tween::valueChanged, this, [this] { place(); });
  // An on-screen keyboard covers the bottom of the window (the dialog keeps
  // clear of it).
  QInputMethod* im = QGuiApplication::inputMethod();
  connect(im, &QInputMethod::keyboardRectangleChanged, this, [this, im] {
    const QRectF kbd = im->isVisible() ? im->keyboardRectangle() : QRectF();
    setViewInsets(QMargins(0, 0, 0, int(std::ceil(kbd.height()))));
  });
  setFocusPolicy(Qt::StrongFocus);
  auto* v = new QVBoxLayout(frame_);
  v->setContentsMargins(0, 0, 0, 0);
  // A content with a scrolling part of its own between fixed rows (a header
  // and a save button that stay in view) is fitted to the frame instead: a
  // scroll view around it would give it its whole height.
  if (content_ && content_->property(kScrollsItself).toBool()) {
    v->addWidget(content_);
  } else {
    scroll_ = makeScroller(frame_, content_);
    v->addWidget(scroll_);
  }
  // The content's new size hint (a rebuilt body) reaches the scroll view,
  // not the frame: the modal hears of it here and places the frame again.
  if (content_) content_->installEventFilter(this);
  asDialog_ = !asDialog;
  setForm(asDialog);
}

bool ResponsiveModal::eventFilter(QObject* watched, QEvent* e) {
  if (watched == content_ && e->type() == QEvent::LayoutRequest) place();
  return QWidget::eventFilter(watched, e);
}

void ResponsiveModal::setForm(bool asDialog) {
  if (asDialog == asDialog_) return;
  asDialog_ = asDialog;
  setObjectName(asDialog ? QStringLiteral("responsive_modal_dialog") : QStringLiteral("responsive_modal_sheet"));
  frame_->background = asDialog ? QColor(Qt::transparent) : options_.mobileBackgroundColor;
  frame_->update();
}

namespace {
QEvent::Type modalWakeEventType() {
  static const QEvent::Type type = QEvent::Type(QEvent::registerEventType());
  return type;
}
}  // namespace

void detail::ModalWaker::post() {
  QCoreApplication::postEvent(this, new QEvent(modalWakeEventType()), Qt::HighEventPriority);
}

bool detail::ModalWaker::event(QEvent* e) {
  if (e->type() != modalWakeEventType()) return QObject::event(e);
  woken_ = true;
  emit done();
  // The caller may end here, and this waker with it: nothing is touched
  // after the resume.
  if (std::coroutine_handle<> caller = std::exchange(waiting_, {})) caller.resume();
  return true;
}

ResponsiveModal::~ResponsiveModal() {
  dropBackdrop();
  // A modal removed with its window still answers its caller.
  if (!finished_ && waker_) waker_->post();
}

QWidget* ResponsiveModal::frame() const { return frame_; }

ResponsiveModal* ResponsiveModal::of(QWidget* inside) {
  for (QWidget* w = inside; w; w = w->parentWidget())
    if (auto* m = qobject_cast<ResponsiveModal*>(w)) return m;
  return nullptr;
}

bool ResponsiveModal::finish(QWidget* inside, const QVariant& result) {
  ResponsiveModal* m = of(inside);
  if (!m) return false;
  m->done(result);
  return true;
}

void ResponsiveModal::done(const QVariant& result) {
  if (finished_) return;
  finished_ = true;
  result_ = result;
  // The page comes back live: the host no longer hides it.
  dropBackdrop();
  hide();
  if (kept_) {
    if (waker_) {
      waker_->result = result;
      waker_->post();
    }
    return;
  }
  if (waker_) {
    waker_->result = result;
    // Posted: the waiting caller resumes after this modal is done with itself.
    waker_->post();
  }
  deleteLater();
}

ResponsiveModal* ResponsiveModal::onHost(QWidget* context, QWidget* content, double maxWidth,
                                         const ResponsiveModalOptions& options) {
  QWidget* window = context->window();
  OverlayHost* host = OverlayHost::of(window);
  if (!host) host = OverlayHost::install(window);
  const bool byWidth = options.dialogMinWidth ? window->width() >= *options.dialogMinWidth
                                              : responsiveRules(window->width()).modalAsDialog;
  const bool asDialog = options.asDialog.value_or(byWidth);
  auto* modal = new ResponsiveModal(content, maxWidth, options, asDialog);
  // On the host and of its size before it is shown: a backdrop is taken from there.
  modal->setParent(host);
  modal->setGeometry(host->rect());
  QObject::connect(host, &OverlayHost::resized, modal,
                   [modal](const QSize& s) { modal->setGeometry(QRect(QPoint(), s)); });
  return modal;
}

ResponsiveModal* ResponsiveModal::makeKept(QWidget* context, QWidget* content, double maxWidth,
                                           const ResponsiveModalOptions& options) {
  ResponsiveModal* modal = onHost(context, content, maxWidth, options);
  modal->kept_ = true;
  modal->finished_ = true;
  static_cast<OverlayHost*>(modal->parentWidget())->attach(modal, OverlayHost::ModalLayer);
  modal->hide();
  return modal;
}

QCoro::Task<QVariant> ResponsiveModal::open() {
  detail::ModalWaker waker;
  finished_ = false;
  result_ = {};
  waker_ = &waker;
  if (auto* host = qobject_cast<OverlayHost*>(parentWidget())) {
    setGeometry(host->rect());
    // Content given new texts since it was last shown is laid out and the
    // frame sized to it now: a layout request handled after the first frame
    // would draw the whole dialog a second time.
    if (content_ && content_->layout()) content_->layout()->activate();
    place();
    if (options_.backdropFromWindow || options_.backdropBlurRadius > 0) takeBackdrop();
    show();
    // Above the modals opened since it was made.
    host->bringUp(this);
  } else {
    show();
  }
  setFocus();
  if (content_) content_->setFocus();
  // Nothing of the modal is touched after the wait: it may be gone.
  co_await waker.wait();
  co_return waker.result;
}

void ResponsiveModal::setViewInsets(const QMargins& insets) {
  const QMarginsF now = currentPadding() - QMarginsF(options_.dialogInsets);
  if (insets == insetsTo_) return;
  // From where the dialog is drawn now, so a change mid-glide continues.
  insetsFrom_ = now.toMargins();
  insetsTo_ = insets;
  insetTween_->start();
  place();
}

QMarginsF ResponsiveModal::currentPadding() const {
  const double t = insetTween_->value();
  auto lerp = [t](int a, int b) { return a + (b - a) * t; };
  const QMargins& in = options_.dialogInsets;
  return QMarginsF(lerp(insetsFrom_.left(), insetsTo_.left()) + in.left(),
                   lerp(insetsFrom_.top(), insetsTo_.top()) + in.top(),
                   lerp(insetsFrom_.right(), insetsTo_.right()) + in.right(),
                   lerp(insetsFrom_.bottom(), insetsTo_.bottom()) + in.bottom());
}

void ResponsiveModal::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  // A modal whose form follows the width turns into a sheet (or back) when
  // the window crosses the breakpoint; its content hears of it first, so it
  // is placed at its new measures.
  if (!options_.asDialog) {
    const bool wanted =
        options_.dialogMinWidth ? width() >= *options_.dialogMinWidth : responsiveRules(width()).modalAsDialog;
    if (wanted != asDialog_) {
      setForm(wanted);
      emit formChanged(wanted);
      if (content_ && content_->layout()) content_->layout()->activate();
    }
  }
  // The copy shows the window at its old size: the live page again.
  if (!backdrop_.isNull() && backdrop_.size() != size() * devicePixelRatioF()) {
    dropBackdrop();
    update();
  }
  place();
}

namespace {

// to = from under a veil of colour (source over), read and written in one
// pass: a copy and then a fill over the copy cost two passes over a
// picture of the whole window. Formats other than 32-bit RGB with
// premultiplied or no alpha go through the painter.
void dimInto(const QImage& from, QImage& to, const QColor& veil) {
  const QImage::Format f = from.format();
  const bool direct = f == QImage::Format_RGB32 || f == QImage::Format_ARGB32_Premultiplied;
  if (!direct) {
    to = from.copy();
    QPainter p(&to);
    p.fillRect(QRect(QPoint(), to.size()), veil);
    return;
  }
  // out = in * (255 - a) / 255 + veil * a / 255 on every channel, two
  // channels to a 32-bit word (as the painter's own blends do it).
  const quint32 a = quint32(veil.alpha());
  const quint32 keep = 255 - a;
  const quint32 veilPixel = qPremultiply(veil.rgba());
  // The veil's premultiplied channels scaled back up by 255: its share.
  const quint32 addRB = (veilPixel & 0x00ff00ffu) * 255;
  const quint32 addAG = ((veilPixel >> 8) & 0x00ff00ffu) * 255;
  const int w = from.width();
  for (int y = 0; y < from.height(); ++y) {
    const auto* in = reinterpret_cast<const quint32*>(from.constScanLine(y));
    auto* out = reinterpret_cast<quint32*>(to.scanLine(y));
    for (int x = 0; x < w; ++x) {
      const quint32 px = in[x];
      quint32 rb = (px & 0x00ff00ffu) * keep + addRB + 0x00800080u;
      rb = ((rb + ((rb >> 8) & 0x00ff00ffu)) >> 8) & 0x00ff00ffu;
      quint32 ag = ((px >> 8) & 0x00ff00ffu) * keep + addAG + 0x00800080u;
      ag = (ag + ((ag >> 8) & 0x00ff00ffu)) & 0xff00ff00u;
      out[x] = rb | ag;
    }
  }
}

// One pass of a box blur of the given radius along rows (or, with
// vertical, along columns), edges repeated; premultiplied 32-bit pixels.
void boxBlurPass(QImage& img, int radius, bool vertical) {
  const int w = img.width(), h = img.height();
  const int lines = vertical ? w : h;
  const int length = vertical ? h : w;
  const qsizetype stride = img.bytesPerLine() / 4;
  auto* base = reinterpret_cast<quint32*>(img.bits());
  const qsizetype step = vertical ? stride : 1;
  std::vector<quint32> line(size_t(std::max(0, length)));
  const int span = 2 * radius + 1;
  for (int l = 0; l < lines; ++l) {
    quint32* p = vertical ? base + l : base + qsizetype(l) * stride;
    for (int i = 0; i < length; ++i) line[size_t(i)] = p[i * step];
    const auto at = [&](int i) { return line[size_t(std::clamp(i, 0, length - 1))]; };
    quint32 sum[4] = {0, 0, 0, 0};
    for (int i = -radius; i <= radius; ++i) {
      const quint32 px = at(i);
      for (int c = 0; c < 4; ++c) sum[c] += (px >> (8 * c)) & 0xffu;
    }
    for (int i = 0; i < length; ++i) {
      quint32 out = 0;
      for (int c = 0; c < 4; ++c) out |= ((sum[c] + span / 2) / quint32(span)) << (8 * c);
      p[i * step] = out;
      const quint32 in = at(i + radius + 1), gone = at(i - radius);
      for (int c = 0; c < 4; ++c) sum[c] += ((in >> (8 * c)) & 0xffu) - ((gone >> (8 * c)) & 0xffu);
    }
  }
}

// The picture under a Gaussian of standard deviation sigma (device
// pixels), as three box passes each way (close to a Gaussian) at a scale
// where boxes of radius 2 give it, drawn back up smoothly.
QImage blurred(const QImage& from, double sigma) {
  const double scale = std::min(1.0, std::sqrt(6.0) / sigma);
  const QSize smallSize(std::max(1, int(std::lround(from.width() * scale))),
                        std::max(1, int(std::lround(from.height() * scale))));
  QImage small = from.scaled(smallSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                     .convertToFormat(QImage::Format_ARGB32_Premultiplied);
  // Three boxes of width 2r + 1 spread as a Gaussian of variance r(r + 1).
  const int radius = std::max(1, int(std::lround((std::sqrt(1 + 4 * sigma * scale * sigma * scale) - 1) / 2)));
  for (int pass = 0; pass < 3; ++pass) {
    boxBlurPass(small, radius, false);
    boxBlurPass(small, radius, true);
  }
  return small.scaled(from.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation).convertToFormat(from.format());
}

}  // namespace

bool ResponsiveModal::takeBackdrop() {
  dropBackdrop();
  auto* host = qobject_cast<OverlayHost*>(parentWidget());
  QWidget* win = window();
  QBackingStore* store = win ? win->backingStore() : nullptr;
  if (!host || !store || !win->isVisible() || host->geometry() != win->rect() || geometry() != host->rect())
    return false;
  // The page as it will lie under the modal: without the focus (a field's
  // focus frame and cursor go when the modal takes it), and what is queued
  // to be drawn drawn first.
  if (QWidget* focused = win->focusWidget(); focused && !isAncestorOf(focused)) focused->clearFocus();
  QCoreApplication::sendPostedEvents(win, QEvent::UpdateRequest);
  QPaintDevice* device = store->paintDevice();
  if (!device || device->devType() != QInternal::Image) return false;
  const auto* shown = static_cast<const QImage*>(device);
  const qreal dpr = win->devicePixelRatioF();
  if (shown->devicePixelRatio() != dpr || shown->size() != win->size() * dpr || shown->depth() != 32) return false;
  // Into the buffer of the last opening when it fits: a fresh image of the
  // window's size is mapped page by page as it is written, which costs more
  // than the copy itself.
  if (buffer_.size() != shown->size() || buffer_.format() != shown->format())
    buffer_ = QImage(shown->size(), shown->format());
  buffer_.setDevicePixelRatio(dpr);
  if (options_.backdropBlurRadius > 0)
    dimInto(blurred(*shown, options_.backdropBlurRadius * dpr), buffer_, options_.barrierColor);
  else
    dimInto(*shown, buffer_, options_.barrierColor);
  backdrop_ = buffer_;
  setAttribute(Qt::WA_OpaquePaintEvent, true);
  host->setCoveredBy(this, true);
  return true;
}

void ResponsiveModal::dropBackdrop() {
  if (backdrop_.isNull()) return;
  backdrop_ = QImage();
  setAttribute(Qt::WA_OpaquePaintEvent, false);
  if (auto* host = qobject_cast<OverlayHost*>(parentWidget())) host->setCoveredBy(this, false);
}

void ResponsiveModal::place() {
  const QSize area = size();
  if (asDialog_) {
    // Centred in the window less the padding (the inset plus what the
    // system covers); the height cap is a share of the whole window.
    const QMarginsF pad = currentPadding();
    const QRectF room = QRectF(QPointF(0, 0), QSizeF(area)).marginsRemoved(pad);
    // Content may narrow itself further (a layout that changes with the window).
    const double cap = content_ ? std::min<double>(maxWidth_, content_->maximumWidth()) : maxWidth_;
    const int w = std::max(0, int(std::floor(std::min<double>(cap, room.width()))));
    const int maxH = int(std::floor(std::min<double>(area.height() * options_.desktopMaxHeightFactor, room.height())));
    const int want = wantedHeight(content_, w);
    const int h = std::clamp(want, 0, std::max(0, maxH));
    frame_->setGeometry(int(std::round(room.center().x() - w / 2.0)), int(std::round(room.center().y() - h / 2.0)), w,
                        h);
    QPainterPath path;
    path.addRoundedRect(QRectF(0, 0, w, h), 24, 24);
    frame_->setMask(QRegion(path.toFillPolygon().toPolygon()));
  } else {
    const int w = area.width();
    const int want = wantedHeight(content_, w);
    const int h = std::clamp(want, 0, area.height());
    frame_->setGeometry(0, area.height() - h, w, h);
    if (options_.mobileTopRadius) {
      const double r = *options_.mobileTopRadius;
      QPainterPath path;
      path.addRoundedRect(QRectF(0, 0, w, h + r), r, r);
      frame_->setMask(QRegion(path.toFillPolygon().toPolygon()) & QRegion(0, 0, w, h));
    } else {
      frame_->clearMask();
    }
  }
  watchScrolling();
}

void ResponsiveModal::watchScrolling() {
  static constexpr const char* kWatched = "qvCornersWatched";
  for (auto* area : frame_->findChildren<QAbstractScrollArea*>()) {
    for (QScrollBar* bar : {area->verticalScrollBar(), area->horizontalScrollBar()}) {
      if (bar->property(kWatched).toBool()) continue;
      bar->setProperty(kWatched, true);
      connect(bar, &QScrollBar::valueChanged, this, &ResponsiveModal::repaintCutCorners);
    }
  }
}

void ResponsiveModal::repaintCutCorners() {
  const QRegion mask = frame_->mask();
  if (mask.isEmpty()) return;
  update(QRegion(frame_->geometry()) - mask.translated(frame_->pos()));
}

void ResponsiveModal::paintEvent(QPaintEvent* e) {
  QPainter p(this);
  if (!backdrop_.isNull()) {
    p.setCompositionMode(QPainter::CompositionMode_Source);
    const qreal dpr = backdrop_.devicePixelRatio();
    for (const QRect& r : e->region())
      p.drawImage(r, backdrop_, QRectF(QPointF(r.topLeft()) * dpr, QSizeF(r.size()) * dpr));
    return;
  }
  p.fillRect(rect(), options_.barrierColor);
}

void ResponsiveModal::mousePressEvent(QMouseEvent* e) {
  pressOnBarrier_ = !frame_->geometry().contains(e->position().toPoint());
  e->accept();
}

void ResponsiveModal::mouseReleaseEvent(QMouseEvent* e) {
  const bool beside = pressOnBarrier_ && !frame_->geometry().contains(e->position().toPoint());
  pressOnBarrier_ = false;
  e->accept();
  if (beside) dismissFromOutside(DismissWay::Beside);
}

void ResponsiveModal::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Escape || e->key() == Qt::Key_Back) {
    e->accept();
    dismissFromOutside(e->key() == Qt::Key_Back ? DismissWay::Back : DismissWay::Escape);
    return;
  }
  QWidget::keyPressEvent(e);
}

void ResponsiveModal::dismissFromOutside(DismissWay way) {
  if (finished_) return;
  if (auto* guard = dynamic_cast<DismissGuard*>(content_)) {
    guard->dismissRequested(way);
    return;
  }
  if (options_.barrierDismissible) done({});
}

QCoro::Task<QVariant> showResponsiveModal(QWidget* context, std::function<QWidget*()> builder, double maxWidth,
                                          ResponsiveModalOptions options) {
  if (!context || !builder) co_return QVariant();
  QWidget* content = builder();
  // A field the builder gave the focus keeps it: moving the content into the
  // modal would clear it.
  QPointer<QWidget> focused = content ? content->focusWidget() : nullptr;
  ResponsiveModal* modal = ResponsiveModal::onHost(context, content, maxWidth, options);
  detail::ModalWaker waker;
  modal->setWaker(&waker);
  if (options.backdropFromWindow || options.backdropBlurRadius > 0) modal->takeBackdrop();
  static_cast<OverlayHost*>(modal->parentWidget())->attach(modal, OverlayHost::ModalLayer);
  modal->setFocus();
  if (focused && content->isAncestorOf(focused))
    focused->setFocus();
  else if (content)
    content->setFocus();
  co_await waker.wait();
  co_return waker.result;
}

}  // namespace qv::ui
