// A square avatar with rounded corners on a light ground, in this order of
// preference: a picture held in memory; a picture at a URL, through
// corsSafeNetworkImage, with the person glyph when it cannot be loaded; an
// initial; the person glyph. Pictures are cropped to fill the tile.
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPointer>
#include <QWidget>

namespace qv::ui {

class CorsSafeNetworkImage;

class AvatarTile : public QWidget {
  Q_OBJECT
 public:
  enum class Shown { Picture, Network, Initial, Person };

  // ink: the colour of the glyph and the initial.
  AvatarTile(int size, double radius, const QColor& ground, const QColor& ink, QWidget* parent = nullptr);

  // Shows the first of picture, url and initial that is there; a new call
  // replaces what was shown.
  void showAvatar(const QImage& picture, const QString& url = {}, const QString& initial = {});
  void setInitialFont(const QFont& font);
  // A notification dot with a bell on the top right corner; an invalid
  // colour removes it.
  void setCornerDot(const QColor& color);

  Shown shown() const { return shown_; }
  QString initial() const { return initial_; }
  // The network picture while a URL is shown, else null.
  CorsSafeNetworkImage* networkImage() const;

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  void raiseDot();
  double radius_;
  QColor ground_;
  QColor ink_;
  Shown shown_ = Shown::Person;
  QImage picture_;
  QString initial_;
  QFont initialFont_;
  QPointer<CorsSafeNetworkImage> network_;
  QPointer<QWidget> dot_;
};

}  // namespace qv::ui
