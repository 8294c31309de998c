/*
 * Draws a rounded square tile holding one of four things: a given picture, a picture loaded from a
 * URL, an initial or a person glyph. showAvatar picks the first one available in that order and
 * records it in shown_, which paintEvent reads to draw over the ground colour. The network picture
 * is a child widget that paints itself, and so is the optional corner dot, which has to be raised
 * again whenever the network child is replaced.
 */
#include "ui/avatar_tile.h"

#include <QPainter>
#include <QPainterPath>

#include "ui/app_icons.h"
#include "ui/cors_safe_network_image.h"
#include "ui/theme_tokens.h"

namespace qv::ui {

namespace {

// The person glyph on the tile's ground: what a picture that fails shows.
class PersonMark final : public QWidget {
 public:
  PersonMark(QColor ground, QColor ink, double radius) : QWidget(nullptr), ground_(ground), ink_(ink), radius_(radius) {
    setObjectName(QStringLiteral("avatar_person"));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), radius_, radius_);
    p.fillPath(clip, ground_);
    // The shorter side sets the size, so the glyph stays square and centred: a 40 pixel tile gives
    // 22.8 pixels with 8.6 around it. The tile's own Person case uses the same ratio, so a failed
    // picture looks like a missing one.
    const double g = std::min(width(), height()) * 0.57;
    paintGlyph(p, QRectF((width() - g) / 2, (height() - g) / 2, g, g), Glyph::Person, ink_);
  }

 private:
  QColor ground_, ink_;
  double radius_;
};

class CornerDot final : public QWidget {
 public:
  CornerDot(QColor color, QWidget* parent) : QWidget(parent), color_(color) {
    setObjectName(QStringLiteral("avatar_dot"));
    // Clicks on the dot go through to the tile beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(16, 16);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::white, 2));
    p.setBrush(color_);
    // The 2 pixel pen is centred on the circle's edge, so the white ring reaches from 0 to 16 and
    // just fills the widget.
    p.drawEllipse(QRectF(1, 1, 14, 14));
    // A bell drawn for this size: the line glyph's ringing strokes would
    // only blur at 16 pixels. Dome, rim across the dot, clapper below.
    QPainterPath bell;
    // The outline mirrors around x = 8; a change on one side needs its counterpart on the other.
    bell.moveTo(3.9, 11);
    bell.lineTo(12.1, 11);
    bell.cubicTo(11.1, 10, 11.2, 8.4, 11.2, 7.6);
    bell.cubicTo(11.2, 5.5, 9.8, 4.2, 8, 4.2);
    bell.cubicTo(6.2, 4.2, 4.8, 5.5, 4.8, 7.6);
    bell.cubicTo(4.8, 8.4, 4.9, 10, 3.9, 11);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawPath(bell);
    p.drawEllipse(QPointF(8, 3.7), 0.9, 0.9);
    p.drawEllipse(QPointF(8, 12.4), 1.5, 1.2);
  }

 private:
  QColor color_;
};

}  // namespace

// The initial's font is 43% of the size given here, 17.2 for a tile of 40, and is not recomputed
// on a later resize.
AvatarTile::AvatarTile(int size, double radius, const QColor& ground, const QColor& ink, QWidget* parent)
    : QWidget(parent), radius_(radius), ground_(ground), ink_(ink), initialFont_(appFont(size * 0.43, QFont::Bold)) {
  setObjectName(QStringLiteral("avatar_tile"));
  setFixedSize(size, size);
}

void AvatarTile::showAvatar(const QImage& picture, const QString& url, const QString& initial) {
  // The same URL again keeps its picture (and its failure) without a new load.
  if (picture.isNull() && shown_ == Shown::Network && network_ && network_->url() == url.trimmed()) return;
  // The old content goes first, so no earlier picture, initial or network child lingers behind the
  // new choice.
  delete network_.data();
  picture_ = QImage();
  initial_.clear();
  if (!picture.isNull()) {
    picture_ = picture;
    shown_ = Shown::Picture;
  } else if (!url.trimmed().isEmpty()) {
    shown_ = Shown::Network;
    auto* image = corsSafeNetworkImage(new PersonMark(ground_, ink_, radius_), url, this);
    image->setFit(CorsSafeNetworkImage::Fit::Cover);
    image->setCornerRadius(radius_);
    image->setGeometry(rect());
    // A child created after its parent became visible stays hidden until it is shown.
    image->show();
    network_ = image;
  } else if (!initial.isEmpty()) {
    initial_ = initial;
    shown_ = Shown::Initial;
  } else {
    shown_ = Shown::Person;
  }
  // A new child stacks above its older siblings, so the network picture would otherwise cover the
  // dot.
  raiseDot();
  update();
}

CorsSafeNetworkImage* AvatarTile::networkImage() const { return network_.data(); }

void AvatarTile::setInitialFont(const QFont& font) {
  initialFont_ = font;
  update();
}

void AvatarTile::setCornerDot(const QColor& color) {
  delete dot_.data();
  // An invalid colour just removes the dot. dot_ is not reset here, so it must be a pointer that
  // turns null when its widget is deleted.
  if (!color.isValid()) return;
  auto* dot = new CornerDot(color, this);
  dot->move(width() - dot->width(), 0);
  dot->show();
  dot_ = dot;
  raiseDot();
}

void AvatarTile::raiseDot() {
  if (dot_) dot_->raise();
}

// No layout manages the children, so the picture is refitted and the dot put back in the top right
// corner by hand.
void AvatarTile::resizeEvent(QResizeEvent*) {
  if (network_) network_->setGeometry(rect());
  if (dot_) dot_->move(width() - dot_->width(), 0);
}

void AvatarTile::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  QPainterPath clip;
  clip.addRoundedRect(QRectF(rect()), radius_, radius_);
  p.fillPath(clip, ground_);
  switch (shown_) {
    case Shown::Network: break;  // the network picture draws itself
    case Shown::Picture: {
      p.setClipPath(clip);
      QSizeF s = picture_.deviceIndependentSize();
      // Scales to cover the tile, and the clip cuts the overflow: a 200 by 100 picture on a 40
      // pixel tile becomes 80 by 40 and is drawn from x = -20.
      s.scale(QSizeF(size()), Qt::KeepAspectRatioByExpanding);
      p.drawImage(QRectF((width() - s.width()) / 2, (height() - s.height()) / 2, s.width(), s.height()), picture_);
      break;
    }
    case Shown::Initial:
      p.setFont(initialFont_);
      p.setPen(ink_);
      p.drawText(rect(), Qt::AlignCenter, initial_);
      break;
    case Shown::Person: {
      const double g = std::min(width(), height()) * 0.57;
      paintGlyph(p, QRectF((width() - g) / 2, (height() - g) / 2, g, g), Glyph::Person, ink_);
      break;
    }
  }
}

}  // namespace qv::ui
