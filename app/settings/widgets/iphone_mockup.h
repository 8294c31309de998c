// A phone drawn in proportion to its box, its screen showing the picture at
// a link (a pale area with a spinner while it loads, an image-missing mark
// when it cannot); when active the screen is blurred under a veil with an
// "ACTIVE" pill.
#pragma once

#include <QImage>
#include <QWidget>

namespace qv {

class IphoneMockup : public QWidget {
 public:
  explicit IphoneMockup(QString link = {}, bool active = false, QWidget* parent = nullptr);
  void setLink(const QString& link);
  void setActive(bool active);
  bool active() const { return active_; }
  QString link() const { return link_; }
  enum class Picture { Loading, Shown, Missing };
  Picture picture() const { return picture_; }

  // The screen area inside a box of the size.
  static QRectF screenRect(const QSizeF& box);

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  void load();
  QString link_;
  bool active_;
  Picture picture_ = Picture::Loading;
  QImage image_;
  QImage blurred_;
};

}  // namespace qv
