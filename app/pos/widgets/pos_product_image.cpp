/*
 * Shows a product picture from a local file or, failing that, from a URL, with an icon while there
 * is no picture. refresh is the one place that decides what to show; a new source, a retry and a
 * final failure change the state and then call it again. Loaded and running pictures are tagged
 * with an identity string, so nothing is decoded twice for the same tag and late answers are
 * dropped. Failures are recorded in a later turn of the event loop.
 */
#include "pos/widgets/pos_product_image.h"

#include <QFileInfo>
#include <QNetworkReply>
#include <QPainter>
#include <QPainterPath>

#include "core/clock.h"
#include "ui/image_cache.h"
#include "ui/image_loader.h"

namespace qv::ui {

namespace {

PosProductImage::PathResolver& resolverSlot() {
  // One resolver serves all instances; the static is made on first use, so it can be set before
  // any widget exists.
  static PosProductImage::PathResolver r;
  return r;
}

}  // namespace

PosProductImage::PosProductImage(const QString& localImagePath, const QString& imageUrl, const Options& options,
                                 QWidget* parent)
    : QWidget(parent), localPath_(localImagePath), url_(imageUrl), options_(options), retryTimer_(new qv::Timer(this)) {
  setObjectName(QStringLiteral("pos_product_image"));
  // Clicks pass through to the widget underneath, such as a parent that holds the picture.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  retryTimer_->setSingleShot(true);
  // Needs the timer made above. A shownChanged sent from here reaches no listener, as nobody can
  // have connected yet.
  refresh();
}

// A load still running is cancelled by the loader when this element goes.
PosProductImage::~PosProductImage() { retryTimer_->stop(); }

void PosProductImage::setPathResolver(PathResolver resolver) { resolverSlot() = std::move(resolver); }

QString PosProductImage::resolvePath(const QString& storedPath) {
  const QString path = storedPath.trimmed();
  // The word "null" in any case counts as no path, just like blank text.
  if (path.isEmpty() || path.compare(QLatin1String("null"), Qt::CaseInsensitive) == 0) return {};
  // A resolver that is set has the last word: its answer is used as it is, without the file check
  // below.
  if (resolverSlot()) return resolverSlot()(path);
  const QFileInfo info(path);
  return info.isFile() ? info.absoluteFilePath() : QString();
}

bool PosProductImage::retryPending() const { return retryTimer_->isActive(); }

void PosProductImage::setSource(const QString& localImagePath, const QString& imageUrl) {
  // An unchanged source keeps its picture, retry count and failure marks, so repeating the call
  // does not start a given-up load again.
  if (localImagePath == localPath_ && imageUrl == url_) return;
  localPath_ = localImagePath;
  url_ = imageUrl;
  // A waiting retry belongs to the old source; the marks below are cleared so the new one starts
  // with its local file and all its retries.
  retryTimer_->stop();
  localFailed_ = false;
  retryCount_ = 0;
  networkFailed_ = false;
  refresh();
}

void PosProductImage::refresh() {
  // 1-2: the local file, unless it failed before.
  if (!localFailed_) {
    const QString file = resolvePath(localPath_);
    if (!file.isEmpty()) {
      const QString identity = QStringLiteral("file:") + file;
      // The file is already decoded, so a repeated refresh does not read it again.
      if (loadedIdentity_ == identity && !image_.isNull()) {
        setShown(Shown::LocalFile);
        return;
      }
      const QImage img = ImageLoader::loadFile(file, options_.decodeWidth);
      if (!img.isNull()) {
        image_ = img;
        loadedIdentity_ = identity;
        setShown(Shown::LocalFile);
        return;
      }
      onLocalError();
      setShown(url_.trimmed().isEmpty() ? Shown::ErrorIcon : Shown::Placeholder);
      return;
    }
  }
  // 3: nothing to load.
  if (url_.trimmed().isEmpty()) {
    setShown(Shown::Placeholder);
    return;
  }
  // 4: the network picture was given up.
  if (networkFailed_) {
    setShown(Shown::ErrorIcon);
    return;
  }
  // 5: the network picture; each retry is a load of its own.
  const QString identity = QStringLiteral("net:") + url_ + QLatin1Char('#') + QString::number(retryCount_);
  if (loadedIdentity_ == identity && !image_.isNull()) {
    setShown(Shown::NetworkPicture);
    return;
  }
  if (const QImage hit = ImageLoader::cached(url_, options_.decodeWidth); !hit.isNull()) {
    image_ = hit;
    loadedIdentity_ = identity;
    setShown(Shown::NetworkPicture);
    return;
  }
  setShown(Shown::Placeholder);
  // A refresh while this same load is running does not start another. The tag is set before the
  // call, which copies it for its callback.
  if (loadingIdentity_ != identity) {
    loadingIdentity_ = identity;
    startNetworkLoad();
  }
}

void PosProductImage::startNetworkLoad() {
  if (reply_) reply_->abort();
  ++networkLoads_;
  // Copies for the callback, which compares them with the members to see whether the source has
  // moved on.
  const QString url = url_;
  const QString identity = loadingIdentity_;
  reply_ =
      ImageLoader::fetch(url, options_.decodeWidth, kTransferTimeoutMs, this, [this, url, identity](const QImage& img) {
        if (identity != loadingIdentity_ || url != url_) return;  // a newer source took over
        loadingIdentity_.clear();
        // A null image is how a failed load arrives here.
        if (img.isNull()) return onNetworkError(url);
        image_ = img;
        loadedIdentity_ = identity;
        setShown(Shown::NetworkPicture);
      });
}

void PosProductImage::onNetworkError(const QString& url) {
  // One failure may be reported more than once.
  if (networkFailed_ || retryTimer_->isActive()) return;
  QPointer<PosProductImage> guard(this);
  // The count is 0, 1 or 2 here and picks the delay. With the first try that makes four loads at
  // most; the failure of the fourth gives up below.
  if (retryCount_ < 3) {
    // Drops the connection of the previous retry; otherwise one timeout would run every older
    // handler as well and raise the count more than once.
    retryTimer_->disconnect();
    connect(retryTimer_, &qv::Timer::timeout, this, [this, url] {
      if (url_ != url) return;
      // refresh looks in the cache before it loads, so the entry goes first.
      ImageCache::instance().evict(url);
      ++retryCount_;
      refresh();
    });
    retryTimer_->start(kRetryDelaysMs[retryCount_]);
    return;
  }
  qv::singleShot(0, this, [guard] {
    if (!guard || guard->networkFailed_) return;
    guard->networkFailed_ = true;
    guard->refresh();
  });
}

void PosProductImage::onLocalError() {
  if (localFailed_) return;
  QPointer<PosProductImage> guard(this);
  // Deferred because refresh is still running when it calls this; the mark is set and refresh
  // called again once that run is over. The guard turns null if the widget is destroyed in
  // between.
  qv::singleShot(0, this, [guard] {
    if (!guard || guard->localFailed_) return;
    guard->localFailed_ = true;
    guard->refresh();
  });
}

void PosProductImage::setShown(Shown s) {
  const bool changed = s != shown_;
  shown_ = s;
  // Repaints even when the state is the same, since the image behind it may have changed. The
  // state is stored before the signal, so a listener already meets the new one.
  update();
  if (changed) emit shownChanged(s);
}

void PosProductImage::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF r = rect();
  QPainterPath clip;
  // A radius is capped at half the height: 14 on a widget 20 high becomes 10, so the top and
  // bottom curves cannot overlap.
  const double t = std::min(options_.topRadius, r.height() / 2), b = std::min(options_.bottomRadius, r.height() / 2);
  clip.moveTo(r.left() + t, r.top());
  clip.lineTo(r.right() - t, r.top());
  clip.quadTo(r.topRight(), QPointF(r.right(), r.top() + t));
  clip.lineTo(r.right(), r.bottom() - b);
  clip.quadTo(r.bottomRight(), QPointF(r.right() - b, r.bottom()));
  clip.lineTo(r.left() + b, r.bottom());
  clip.quadTo(r.bottomLeft(), QPointF(r.left(), r.bottom() - b));
  clip.lineTo(r.left(), r.top() + t);
  clip.quadTo(r.topLeft(), QPointF(r.left() + t, r.top()));
  // Set before the ground is filled, so the ground gets the rounded corners as well.
  p.setClipPath(clip);
  if (options_.ground.isValid() && options_.ground.alpha() > 0) p.fillRect(r, options_.ground);

  if ((shown_ == Shown::LocalFile || shown_ == Shown::NetworkPicture) && !image_.isNull()) {
    p.setRenderHint(QPainter::SmoothPixmapTransform, options_.filter == Qt::SmoothTransformation);
    QSizeF s = image_.size();
    // For a 200 by 100 picture in a 100 by 100 widget, Cover keeps 200 by 100 and the clip cuts 50
    // off each side; the other fit gives 100 by 50 with the ground visible above and below.
    s.scale(r.size(), options_.fit == Fit::Cover ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio);
    const QRectF target(r.center().x() - s.width() / 2, r.center().y() - s.height() / 2, s.width(), s.height());
    p.drawImage(target, image_);
    return;
  }
  // Reached for the icon states, and also for a picture state whose image is null, which gets the
  // placeholder icon.
  const double is = options_.iconSize;
  const QRectF box(r.center().x() - is / 2, r.center().y() - is / 2, is, is);
  paintGlyph(p, box, shown_ == Shown::ErrorIcon ? options_.errorIcon : options_.placeholderIcon,
             QColor::fromRgba(kIconColor));
}

}  // namespace qv::ui
