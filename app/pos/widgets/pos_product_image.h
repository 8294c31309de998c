// One product picture of the sales screen: the picture file cached on disk
// when there is a usable one, else the picture at its URL with three timed
// retries, else a fallback icon. Pictures load through the shared
// ImageLoader, so they share its cache with every other picture.
#pragma once

#include <QColor>
#include <QImage>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

#include "pos/widgets/pos_palette.h"
#include "ui/app_icons.h"

class QNetworkReply;

namespace qv {
class Timer;
}

namespace qv::ui {

class PosProductImage : public QWidget {
  Q_OBJECT
 public:
  enum class Fit { Cover, Contain };
  // What the element shows now.
  enum class Shown { Placeholder, ErrorIcon, LocalFile, NetworkPicture };

  struct Options {
    int decodeWidth = 350;
    double iconSize = 22;
    Fit fit = Fit::Cover;
    Qt::TransformationMode filter = Qt::SmoothTransformation;
    Glyph placeholderIcon = Glyph::ImageOutline;
    Glyph errorIcon = Glyph::BrokenImage;
    QColor ground = QColor::fromRgba(ui::scale::kStone100);
    double topRadius = 0;
    double bottomRadius = 0;
  };

  // Delays before the first, second and third retry of a failed picture.
  static constexpr qint64 kRetryDelaysMs[3] = {2000, 5000, 12000};
  static constexpr int kTransferTimeoutMs = 15000;
  static constexpr QRgb kIconColor = ui::scale::kStone300;

  PosProductImage(const QString& localImagePath, const QString& imageUrl, const Options& options,
                  QWidget* parent = nullptr);
  ~PosProductImage() override;

  // New parameters from a rebuild: a changed path or URL starts afresh,
  // the same ones keep the retry state and the loaded picture.
  void setSource(const QString& localImagePath, const QString& imageUrl);

  Shown shown() const { return shown_; }
  bool localFailed() const { return localFailed_; }
  int retryCount() const { return retryCount_; }
  bool networkFailed() const { return networkFailed_; }
  bool retryPending() const;
  QString localImagePath() const { return localPath_; }
  QString imageUrl() const { return url_; }
  // Network loads started by this element (each retry is a new one).
  int networkLoads() const { return networkLoads_; }

  // Turns a stored local path into the path of an existing file, or "" when
  // none. The picture cache installs its path repair here; the default takes
  // a path that names an existing file.
  using PathResolver = std::function<QString(const QString&)>;
  static void setPathResolver(PathResolver resolver);
  static QString resolvePath(const QString& storedPath);

 signals:
  void shownChanged(Shown shown);

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  void refresh();
  void setShown(Shown s);
  void startNetworkLoad();
  void onNetworkError(const QString& url);
  void onLocalError();

  QString localPath_;
  QString url_;
  Options options_;
  bool localFailed_ = false;
  int retryCount_ = 0;
  bool networkFailed_ = false;
  qv::Timer* retryTimer_;
  Shown shown_ = Shown::Placeholder;
  QImage image_;
  QString loadedIdentity_;
  QString loadingIdentity_;
  QPointer<QNetworkReply> reply_;
  int networkLoads_ = 0;
};

}  // namespace qv::ui
