/*
 * Builds the small widgets a dashboard page is put together from: text labels, pills, icon tiles,
 * dividers, bars and tap areas. Each widget factory returns a new object owned by the parent it is
 * given, or by the caller if that parent is null. Labels get their look from a stylesheet set
 * after construction, so their font is settled only once Qt has polished them, and the measuring
 * code depends on that. Two function-local tables, one for sizes and one for shortened text, are
 * shared across labels without a lock, which relies on widgets living on the GUI thread.
 */
#include "dashboard/widgets/dashboard_kit.h"

#include <QFontMetrics>
#include <QHash>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "dashboard/dashboard_palette.h"
#include "ui/theme_tokens.h"

namespace qv::dashboard::kit {

namespace {

// A plain-text label whose size hints come from a table shared by all the
// dashboard's labels: a rebuild makes the same captions, titles and figures
// again, and measuring each one anew (shaping Thai and emoji text, three
// times a label) was about half the cost of showing a report. The key holds
// every input of QLabel's one-line measure, so an entry fits any label
// with the same text, font and box.
class MeasuredLabel : public QLabel {
 public:
  // Plain text shows markup characters literally, and it is also what lets hint() use the table:
  // any other format goes to QLabel's own measuring.
  explicit MeasuredLabel(const QString& t, QWidget* parent) : QLabel(t, parent) { setTextFormat(Qt::PlainText); }
  QSize sizeHint() const override { return hint(false); }
  QSize minimumSizeHint() const override { return hint(true); }

 protected:
  QSize hint(bool minimum) const {
    // Wrapped text depends on the width it gets, and a picture is no text:
    // QLabel measures those itself.
    if (wordWrap() || textFormat() != Qt::PlainText || !pixmap().isNull())
      return minimum ? QLabel::minimumSizeHint() : QLabel::sizeHint();
    // Applies the stylesheet first; otherwise font() could still be the default one and the size
    // would be stored under the wrong key.
    ensurePolished();
    const QMargins m = contentsMargins();
    const QSize least = minimumSize();
    QString key;
    key.reserve(text().size() + 96);
    key += font().key();
    key += QStringLiteral("|%1,%2,%3,%4|%5,%6,%7|%8,%9|%10,%11,%12|")
               .arg(m.left())
               .arg(m.top())
               .arg(m.right())
               .arg(m.bottom())
               .arg(margin())
               .arg(indent())
               .arg(frameWidth())
               .arg(least.width())
               .arg(least.height())
               .arg(int(alignment()))
               .arg(int(layoutDirection()))
               .arg(logicalDpiY());
    // The text goes last, after a fixed run of fields, so a bar character inside it cannot be
    // mistaken for a separator.
    key += text();
    static QHash<QString, std::pair<QSize, QSize>> sizes;
    auto it = sizes.constFind(key);
    if (it == sizes.constEnd()) {
      // Bounds the memory by dropping the whole table; labels still in use simply measure again at
      // their next request.
      if (sizes.size() > 4000) sizes.clear();
      it = sizes.insert(key, {QLabel::sizeHint(), QLabel::minimumSizeHint()});
    }
    return minimum ? it->second : it->first;
  }
};

// Keeps the full string apart from the shown one, because text() holds only the cut version after
// a resize. Each cut starts from full_, so widening brings words back, and a text set from outside
// lasts only until the next resize.
class ElidingLabel : public MeasuredLabel {
 public:
  ElidingLabel(QString full, QWidget* parent) : MeasuredLabel(QString(), parent), full_(std::move(full)) {
    // Ignored lets the layout choose the width regardless of the text. It also keeps setText() in
    // resizeEvent from feeding a new preferred width back into the layout.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setToolTip(full_);
  }
  // The width may shrink to 20 pixels, while the height still comes from the measured line.
  QSize minimumSizeHint() const override { return {20, hint(true).height()}; }

 protected:
  void resizeEvent(QResizeEvent* e) override {
    QLabel::resizeEvent(e);
    setText(elided(full_, font(), width()));
  }

 private:
  // The cut text by text, font and width, shared like the size hints.
  static QString elided(const QString& full, const QFont& f, int width) {
    const QString key = f.key() + QLatin1Char('|') + QString::number(width) + QLatin1Char('|') + full;
    static QHash<QString, QString> cut;
    auto it = cut.constFind(key);
    if (it == cut.constEnd()) {
      if (cut.size() > 4000) cut.clear();
      it = cut.insert(key, QFontMetrics(f).elidedText(full, Qt::ElideRight, width));
    }
    return *it;
  }
  QString full_;
};

// Draws in one of two modes: a nonzero track_ gives a progress bar, zero gives segments side by
// side.
class Bar : public QWidget {
 public:
  Bar(QList<std::pair<int, QRgb>> parts, double height, QWidget* parent)
      : QWidget(parent), parts_(std::move(parts)), height_(height) {
    // Rounds up so a fractional height is not cut off: 6.5 reserves 7 pixels, while painting still
    // uses 6.5.
    setFixedHeight(int(std::ceil(height)));
  }
  // Only stores the values and requests no repaint, so call it before the bar is first shown, as
  // progressBar() does.
  void setTrack(QRgb track, double share) {
    track_ = track;
    share_ = share;
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF all(0, 0, width(), height_);
    QPainterPath clip;
    clip.addRoundedRect(all, height_ / 2, height_ / 2);
    // Both modes fill plain rectangles; this clip alone gives the bar its round ends.
    p.setClipPath(clip);
    if (track_) {
      p.fillRect(all, QColor::fromRgba(track_));
      // Only the colour of the first part matters here, not its number. value(0) yields a
      // transparent colour if the list is empty.
      p.fillRect(QRectF(0, 0, width() * share_, height_), QColor::fromRgba(parts_.value(0).second));
      return;
    }
    int total = 0;
    for (const auto& part : parts_) total += part.first;
    double x = 0;
    for (const auto& part : parts_) {
      // Each part gets its share of the width: parts 3 and 1 in a 200 pixel bar take 150 and 50. A
      // total of zero gives zero widths, so nothing is drawn and nothing is divided by zero.
      const double w = total > 0 ? width() * double(part.first) / total : 0;
      p.fillRect(QRectF(x, 0, w, height_), QColor::fromRgba(part.second));
      x += w;
    }
  }

 private:
  QList<std::pair<int, QRgb>> parts_;
  double height_;
  QRgb track_ = 0;
  double share_ = 0;
};

class Tappable : public QWidget {
 public:
  Tappable(std::function<void()> onTap, QWidget* parent) : QWidget(parent), onTap_(std::move(onTap)) {
    setCursor(Qt::PointingHandCursor);
  }

 protected:
  void mouseReleaseEvent(QMouseEvent* e) override {
    // Acts on release, so dragging off the widget before letting go cancels the tap. The last test
    // matters because calling an empty std::function throws.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onTap_) onTap_();
  }

 private:
  std::function<void()> onTap_;
};

QString style(int px, int weight, QRgb colour) {
  return QStringLiteral("color: %1; font-size: %2px; font-weight: %3; background: transparent;")
      .arg(ui::css(colour))
      .arg(px)
      .arg(weight);
}

}  // namespace

QLabel* text(const QString& t, int px, int weight, QRgb colour, QWidget* parent) {
  auto* l = new MeasuredLabel(t, parent);
  l->setStyleSheet(style(px, weight, colour));
  return l;
}

QLabel* oneLine(const QString& t, int px, int weight, QRgb colour, QWidget* parent) {
  auto* l = new ElidingLabel(t, parent);
  // Gives the label a text to measure before its first resize, when the cut version replaces it.
  l->setText(t);
  l->setStyleSheet(style(px, weight, colour));
  return l;
}

QLabel* tag(const QString& t, QRgb ink, QRgb ground, QWidget* parent, int px) {
  auto* l = new MeasuredLabel(t, parent);
  l->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 8px; padding: 2px 8px; "
                                  "font-size: %3px; font-weight: 700;")
                       .arg(ui::css(ink), ui::css(ground))
                       .arg(px));
  // Maximum stops a layout from stretching the pill wider than its text needs.
  l->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
  return l;
}

QLabel* iconTile(const QString& symbol, QRgb tint, int size, QWidget* parent, int radius) {
  auto* l = new MeasuredLabel(symbol, parent);
  l->setAlignment(Qt::AlignCenter);
  l->setFixedSize(size, size);
  l->setStyleSheet(QStringLiteral("background: %1; border-radius: %2px; font-size: %3px;")
                       .arg(alpha(tint, 0.12).name(QColor::HexArgb))
                       .arg(radius)
                       .arg(std::max(10, size / 2)));
  return l;
}

QWidget* divider(QWidget* parent) {
  auto* w = new QWidget(parent);
  w->setFixedHeight(1);
  w->setAttribute(Qt::WA_StyledBackground);
  w->setStyleSheet(QStringLiteral("background: %1;").arg(ui::css(ui::colors::kSlate100)));
  return w;
}

// The single part only carries the fill colour; its 1 is not used for drawing. The share is
// clamped, so 1.2 fills the bar exactly and negative values leave just the track.
QWidget* progressBar(double share, QRgb fill, QRgb track, double height, QWidget* parent) {
  auto* b = new Bar({{1, fill}}, height, parent);
  b->setTrack(track, std::clamp(share, 0.0, 1.0));
  return b;
}

QWidget* splitBar(const QList<std::pair<int, QRgb>>& parts, double height, QWidget* parent) {
  return new Bar(parts, height, parent);
}

QColor alpha(QRgb c, double a) {
  QColor q = QColor::fromRgba(c);
  // Replaces any alpha already in the colour rather than scaling it.
  q.setAlphaF(a);
  return q;
}

QWidget* tappable(QWidget* content, std::function<void()> onTap, QWidget* parent) {
  auto* t = new Tappable(std::move(onTap), parent);
  auto* lay = new QVBoxLayout(t);
  // Without margins the tap area matches the content exactly.
  lay->setContentsMargins(0, 0, 0, 0);
  // The layout reparents the content to the tap area, which then deletes it. Clicks arrive here
  // only when the content ignores them, as plain labels do; a button inside would keep its own.
  lay->addWidget(content);
  return t;
}

}  // namespace qv::dashboard::kit
