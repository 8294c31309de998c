/*
 * Draws a phone whose screen shows a picture fetched from a link. load() runs from the constructor
 * and from setLink(), settles picture_ on one of three states and asks for a repaint; a late
 * answer changes that state once more. paintEvent() reads the state and writes one member,
 * blurred_, a copy made on the first active paint and kept until the picture or the widget's size
 * changes. The frame's parts are fractions of the width and height, so the drawing scales with its
 * box.
 */
#include "settings/widgets/iphone_mockup.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include "net/cors_helper.h"
#include "settings/widgets/settings_palette.h"
#include "ui/app_icons.h"
#include "ui/image_loader.h"
#include "ui/theme_tokens.h"
#include "ui/colour_scale.h"

namespace qv {

namespace {
// Passed to both cached() and fetch(), so the lookup asks for the same decoded size as the
// download.
constexpr int kDecodeWidth = 300;
constexpr int kPictureTimeoutMs = 20000;
}  // namespace

IphoneMockup::IphoneMockup(QString link, bool active, QWidget* parent)
    : QWidget(parent), link_(std::move(link)), active_(active) {
  // The corners outside the phone's body stay unpainted, so the parent has to show through them.
  setAttribute(Qt::WA_OpaquePaintEvent, false);
  load();
}

// The same link returns early, so setting it again does not retry a picture that is Missing.
void IphoneMockup::setLink(const QString& link) {
  if (link == link_) return;
  link_ = link;
  load();
}

void IphoneMockup::setActive(bool active) {
  if (active == active_) return;
  active_ = active;
  update();
}

// Drops both images first, so an old picture is not painted under a new link. An empty address
// ends in Missing, a cached picture in Shown at once, and otherwise the state is Loading until the
// fetch answers.
void IphoneMockup::load() {
  image_ = QImage();
  blurred_ = QImage();
  const QString url = wrapWebCorsProxy(link_);
  if (url.isEmpty()) {
    picture_ = Picture::Missing;
    update();
    return;
  }
  const QImage cached = ui::ImageLoader::cached(url, kDecodeWidth);
  if (!cached.isNull()) {
    image_ = cached;
    picture_ = Picture::Shown;
    update();
    return;
  }
  picture_ = Picture::Loading;
  QPointer<IphoneMockup> self(this);
  ui::ImageLoader::fetch(url, kDecodeWidth, kPictureTimeoutMs, this, [self, url](const QImage& img) {
    // The answer may come after the widget is gone or its link has changed. If the link went from
    // A to B, A's answer finds B's address here and is dropped.
    if (!self || wrapWebCorsProxy(self->link_) != url) return;
    self->image_ = img;
    self->blurred_ = QImage();
    self->picture_ = img.isNull() ? Picture::Missing : Picture::Shown;
    self->update();
  });
  update();
}

void IphoneMockup::resizeEvent(QResizeEvent*) { blurred_ = QImage(); }

// The bezel is taken from the width on all four sides, so the border is even. A 200 x 400 box
// gives a body from x 4 to 196, a bezel of 7 and a screen at (11, 7) of 178 x 386.
QRectF IphoneMockup::screenRect(const QSizeF& box) {
  const double W = box.width(), H = box.height();
  const QRectF body(0.02 * W, 0, W - 0.04 * W, H);
  const double bezel = 0.035 * W;
  return body.adjusted(bezel, bezel, -bezel, -bezel);
}

void IphoneMockup::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  const double W = width(), H = height();
  // Side buttons.
  p.setPen(Qt::NoPen);
  p.setBrush(QColor::fromRgba(settings_palette::kMockupButton));
  // At a width of 200 the buttons span 6 px from the edge while the body begins at 4, so the body
  // drawn later covers their inner ends.
  const double bw = 0.02 * W;
  for (const auto& [top, len] : {std::pair{0.22, 0.05}, {0.30, 0.09}, {0.41, 0.09}})
    p.drawRoundedRect(QRectF(0, top * H, bw * 1.5, len * H), bw, bw);
  p.drawRoundedRect(QRectF(W - bw * 1.5, 0.32 * H, bw * 1.5, 0.12 * H), bw, bw);
  // Body with a soft shadow.
  const QRectF body(bw, 0.5, W - 2 * bw, H - 1.5);
  // Three faint layers, shifted down by 3, 2 and 1 px, overlap and so darken towards the body.
  for (int i = 3; i >= 1; --i) {
    p.setBrush(QColor(0, 0, 0, 14));
    p.drawRoundedRect(body.translated(0, i), 0.18 * W, 0.18 * W);
  }
  p.setBrush(QColor::fromRgba(settings_palette::kMockupBody));
  p.setPen(QPen(QColor::fromRgba(settings_palette::kMockupEdge), 1));
  p.drawRoundedRect(body, 0.18 * W, 0.18 * W);
  // Screen.
  const QRectF screen = screenRect(size());
  QPainterPath clip;
  clip.addRoundedRect(screen, 0.15 * W, 0.15 * W);
  p.save();
  // The clip rounds the picture's corners and the veil's; restore() lifts it before the pill and
  // the badge.
  p.setClipPath(clip);
  p.fillRect(screen, Qt::black);
  if (picture_ == Picture::Shown) {
    QImage shown = image_;
    if (active_) {
      // Made once and reused by later paints. A picture 300 px wide shrinks to 100 and grows back;
      // the floor of 1 x 1 keeps a tiny picture from scaling to nothing.
      if (blurred_.isNull()) {
        // A light blur: down to a third and back, smoothed.
        const QSize small = (QSizeF(image_.size()) / 3.0).toSize().expandedTo(QSize(1, 1));
        blurred_ = image_.scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                       .scaled(image_.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
      }
      shown = blurred_;
    }
    // Covering the screen, centred.
    const QSizeF fit = QSizeF(shown.size()).scaled(screen.size(), Qt::KeepAspectRatioByExpanding);
    // A square picture on a 178 x 386 screen is drawn at 386 x 386, and the clip cuts 104 px from
    // each side.
    p.drawImage(QRectF(screen.center() - QPointF(fit.width() / 2, fit.height() / 2), fit), shown);
  } else {
    p.fillRect(screen, QColor::fromRgba(settings_palette::kMockupScreen));
    const double s = qMin(22.0, screen.width() * 0.3);
    const QRectF mark(screen.center() - QPointF(s / 2, s / 2), QSizeF(s, s));
    if (picture_ == Picture::Missing) {
      ui::paintGlyph(p, mark, ui::Glyph::BrokenImage, QColor::fromRgba(ui::scale::kSlate400));
    } else {
      // The loading spinner: a 14 px arc.
      p.setPen(QPen(QColor::fromRgba(ui::scale::kSlate400), 2, Qt::SolidLine, Qt::RoundCap));
      p.setBrush(Qt::NoBrush);
      // Qt counts angles in sixteenths of a degree: from twelve o'clock, three quarters of a turn
      // clockwise.
      p.drawArc(QRectF(screen.center() - QPointF(7, 7), QSizeF(14, 14)), 90 * 16, -270 * 16);
    }
  }
  if (active_) p.fillRect(screen, QColor(0, 0, 0, 77));
  p.restore();
  // Camera pill with its lens.
  const QRectF pill(screen.center().x() - 0.15 * W, screen.top() + 0.05 * W, 0.3 * W, 0.08 * W);
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::black);
  p.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
  const double lens = pill.height() * 0.6;
  p.setBrush(QColor::fromRgba(settings_palette::kMockupEdge));
  p.drawEllipse(QRectF(pill.right() - 0.024 * W - lens, pill.center().y() - lens / 2, lens, lens));
  if (active_) {
    QFont f = font();
    // A width of 200 gives 14 px; at 100 the 7 px would be too small, so 9 is used.
    f.setPixelSize(qMax(9, int(W * 0.07)));
    f.setBold(true);
    p.setFont(f);
    const QString word = QStringLiteral("ACTIVE");
    const double tw = QFontMetricsF(f).horizontalAdvance(word);
    const double ph = QFontMetricsF(f).height() + 8, icon = ph - 10;
    // The 22 px are 8 before the icon, 4 between icon and word and 10 after the word, which is why
    // the text starts at 12 + icon.
    const QRectF badge(screen.center().x() - (tw + icon + 22) / 2, screen.center().y() - ph / 2, tw + icon + 22, ph);
    p.setBrush(Qt::white);
    p.drawRoundedRect(badge, ph / 2, ph / 2);
    ui::paintGlyph(p, QRectF(badge.left() + 8, badge.center().y() - icon / 2, icon, icon), ui::Glyph::Check,
                   ui::color(ui::colors::kInfo));
    p.setPen(ui::color(ui::colors::kSlate900));
    p.drawText(QRectF(badge.left() + 12 + icon, badge.top(), tw + 4, ph), Qt::AlignVCenter | Qt::AlignLeft, word);
  }
}

}  // namespace qv
