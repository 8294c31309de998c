/*
 * Lays out and paints a white rounded card with a tappable icon tile, a title over a subtitle or a
 * row in its place, and an optional trailing widget. Structural changes are stored in the members,
 * and relayout rebuilds the layout from them; placeTrailing calls it when the trailing widget has
 * to change its line. Once setWayOut has run, the tile follows the global Navigator, and its taps
 * go back or open the drawer instead of calling onIconTap_. WayOutButton makes the same choice as
 * a bare tool button.
 */
#include "ui/zarvopos_page_header.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "ui/app_icons.h"
#include "ui/navigator.h"
#include "ui/soft_shadow.h"
#include "ui/theme_tokens.h"
#include "ui/widgets/form_kit.h"

namespace qv::ui {

class ZarvoPosPageHeader::Tile : public QWidget {
 public:
  Tile(const QIcon& icon, ZarvoPosPageHeader* owner) : QWidget(owner), icon_(icon), owner_(owner) {
    setFixedSize(42, 42);
    setCursor(Qt::PointingHandCursor);
    setObjectName(QStringLiteral("page_header_icon"));
  }
  void setIcon(const QIcon& icon) {
    icon_ = icon;
    update();
  }
  void setDark(bool dark) {
    dark_ = dark;
    setFixedSize(dark ? 42 : 46, dark ? 42 : 46);
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(dark_ ? color(colors::kSlate900) : color(colors::kBrandGreenPale));
    p.drawRoundedRect(QRectF(rect()), 12, 12);
    const double s = dark_ ? 22 : 24;
    const QRectF box((width() - s) / 2, (height() - s) / 2, s, s);
    paintTintedIcon(p, box, icon_, dark_ ? QColor(Qt::white) : color(colors::kBrandGreenDark));
  }
  void mousePressEvent(QMouseEvent* e) override { e->accept(); }
  void mouseReleaseEvent(QMouseEvent* e) override {
    // A tap counts on release and only while the pointer is still on the tile, so dragging off it
    // cancels.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) owner_->tapped();
  }

 private:
  QIcon icon_;
  ZarvoPosPageHeader* owner_;
  bool dark_ = true;
};

ZarvoPosPageHeader::ZarvoPosPageHeader(const QIcon& icon, const QString& title, const QString& subtitle,
                                       std::function<void()> onIconTap, QWidget* trailing, QWidget* parent)
    : QWidget(parent),
      tile_(new Tile(icon, this)),
      title_(form::elided(title, {20, QFont::ExtraBold, colors::kSlate900, QStringLiteral("Kanit")}, this)),
      subtitle_(form::elided(subtitle, {13, QFont::Normal, colors::kSlate500, QStringLiteral("Sarabun")}, this)),
      onIconTap_(std::move(onIconTap)) {
  setObjectName(QStringLiteral("zarvopos_page_header"));
  setAttribute(Qt::WA_TranslucentBackground);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // The ignored width keeps a long title or subtitle from widening the page: the labels take what
  // the row leaves them and elide.
  for (QWidget* l : {static_cast<QWidget*>(title_), static_cast<QWidget*>(subtitle_)})
    l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  subtitle_->setVisible(!subtitle.isEmpty());
  trailing_ = trailing;
  relayout();
}

QWidget* ZarvoPosPageHeader::iconTile() const { return tile_; }
QString ZarvoPosPageHeader::title() const { return title_->fullText(); }

void ZarvoPosPageHeader::setWayOut(std::function<void()> back, std::function<void()> drawer) {
  back_ = std::move(back);
  drawer_ = std::move(drawer);
  // Later calls replace the callbacks but must not connect again, or followWay would run several
  // times per change.
  if (!wayOut_) {
    wayOut_ = true;
    if (Navigator* nav = Navigator::global()) connect(nav, &Navigator::changed, this, [this] { followWay(); });
  }
  followWay();
}

void ZarvoPosPageHeader::followWay() {
  if (!wayOut_) return;
  Navigator* nav = Navigator::global();
  const Way now = nav && nav->hasPageBelow(this) ? Way::Back : Way::Drawer;
  // way_ starts as Icon, so the first call gets past this check and marks the tile.
  if (now == way_) return;
  way_ = now;
  const QColor ink = style_ == TileStyle::Dark ? QColor(Qt::white) : color(colors::kBrandGreenDark);
  tile_->setIcon(glyphIcon(now == Way::Back ? Glyph::Back : Glyph::Menu, ink));
  const QString name = now == Way::Back ? QStringLiteral("ย้อนกลับ") : QStringLiteral("เมนู");
  tile_->setAccessibleName(name);
  tile_->setToolTip(name);
}

void ZarvoPosPageHeader::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  followWay();
}

// followWay runs first so that the action fits the page stack at this moment. Going back without a
// back_ callback has the navigator pop this page; a missing drawer_ callback does nothing.
void ZarvoPosPageHeader::tapped() {
  if (!wayOut_) {
    if (onIconTap_) onIconTap_();
    return;
  }
  followWay();
  if (way_ == Way::Back) {
    if (back_) {
      back_();
    } else if (Navigator* nav = Navigator::global()) {
      nav->popPageOf(this);
    }
  } else if (drawer_) {
    drawer_();
  }
}

void ZarvoPosPageHeader::setTitle(const QString& title) { title_->setFullText(title); }

void ZarvoPosPageHeader::setSubtitle(const QString& subtitle) {
  subtitle_->setFullText(subtitle);
  subtitle_->setVisible(!subtitle.isEmpty() && !subtitleRow_);
}

// The header takes the row over: the one it replaces is deleted later, and null brings back the
// subtitle text if there is any.
void ZarvoPosPageHeader::setSubtitleRow(QWidget* row) {
  if (subtitleRow_) subtitleRow_->deleteLater();
  subtitleRow_ = row;
  relayout();
}

void ZarvoPosPageHeader::setTrailing(QWidget* trailing) {
  if (trailing_ && trailing_ != trailing) trailing_->deleteLater();
  trailing_ = trailing;
  relayout();
}

void ZarvoPosPageHeader::setTileStyle(TileStyle style) {
  style_ = style;
  tile_->setDark(style == TileStyle::Dark);
  relayout();
}

void ZarvoPosPageHeader::setOuterMargin(int margin) {
  margin_ = margin;
  relayout();
}

void ZarvoPosPageHeader::relayout() {
  // A widget holds one layout at a time, so the old one must go before the new one is made.
  // Deleting it leaves the tile, labels and trailing widget alive as children of the header, ready
  // to be added again.
  delete layout();
  const int inner = 14;
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(margin_ + inner, margin_ + 12, margin_ + inner, margin_ + 12);
  outer->setSpacing(10);
  auto* row = new QHBoxLayout;
  row->setSpacing(12);
  row->addWidget(tile_, 0, Qt::AlignVCenter);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  texts->addWidget(title_);
  if (subtitleRow_) {
    subtitle_->hide();
    texts->addWidget(subtitleRow_);
  } else {
    subtitle_->setVisible(!subtitle_->fullText().isEmpty());
    texts->addWidget(subtitle_);
  }
  row->addLayout(texts, 1);
  outer->addLayout(row);
  if (trailing_) {
    if (trailingBelow_)
      outer->addWidget(trailing_, 0, Qt::AlignLeft);
    else
      row->addWidget(trailing_, 0, Qt::AlignVCenter);
  }
}

// Adds up the row as relayout builds it, so the 14 and 12 here must match the margins and spacings
// there. With margin_ 16, a tile of 42, a title of 120 and a trailing widget of 90 it needs 2 * 30
// + 42 + 12 + 122 + 12 + 90 = 338; at 337 the trailing widget goes below.
bool ZarvoPosPageHeader::trailingFitsBeside(int width) const {
  if (!trailing_) return true;
  const int inner = 14;
  const int titleW = QFontMetrics(title_->font()).horizontalAdvance(title_->fullText()) + 2;
  const int trailingW = trailing_->sizeHint().expandedTo(trailing_->minimumSize()).width();
  const int need = 2 * (margin_ + inner) + tile_->width() + 12 + titleW + 12 + trailingW;
  return width >= need;
}

void ZarvoPosPageHeader::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  placeTrailing();
}

// Asked again when the width changes and when the trailing element's own
// size does (a count badge that appears once the orders are in).
bool ZarvoPosPageHeader::event(QEvent* e) {
  const bool handled = QWidget::event(e);
  if (e->type() == QEvent::LayoutRequest) placeTrailing();
  return handled;
}

// The fit test does not read trailingBelow_, so the layout request that relayout causes gets the
// same answer and ends here instead of flipping back and forth.
void ZarvoPosPageHeader::placeTrailing() {
  const bool below = !trailingFitsBeside(width());
  if (below != trailingBelow_) {
    trailingBelow_ = below;
    relayout();
  }
}

void ZarvoPosPageHeader::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF card = QRectF(rect()).adjusted(margin_, margin_, -margin_, -margin_);
  // Painting is clipped to the widget. With no outer margin the light card fills it, so its shadow
  // is cast from a rectangle 2 narrower on each side and 3 shorter at the bottom.
  if (margin_ > 0 || style_ == TileStyle::Dark)
    paintSoftShadow(p, card, 20, SoftShadow{QColor(15, 23, 42, style_ == TileStyle::Dark ? 16 : 10), 8, 0.5, 2});
  else
    paintSoftShadow(p, card.adjusted(2, 0, -2, -3), 20, SoftShadow{QColor(15, 23, 42, 10), 3, 0.5, 2});
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  p.drawRoundedRect(card, 20, 20);
}

WayOutButton::WayOutButton(std::function<void()> back, std::function<void()> drawer, const QColor& ink, QWidget* parent)
    : QToolButton(parent), back_(std::move(back)), drawer_(std::move(drawer)), ink_(ink) {
  setObjectName(QStringLiteral("way_out"));
  setCursor(Qt::PointingHandCursor);
  setIconSize(QSize(22, 22));
  setAutoRaise(true);
  if (Navigator* nav = Navigator::global()) connect(nav, &Navigator::changed, this, [this] { follow(); });
  // Chosen at the click, as in ZarvoPosPageHeader::tapped, with the same fallback to popping this
  // page.
  connect(this, &QToolButton::clicked, this, [this] {
    follow();
    if (!back_now_) {
      if (drawer_) drawer_();
    } else if (back_) {
      back_();
    } else if (Navigator* nav = Navigator::global()) {
      nav->popPageOf(this);
    }
  });
  follow();
}

void WayOutButton::showEvent(QShowEvent* e) {
  QToolButton::showEvent(e);
  follow();
}

void WayOutButton::follow() {
  Navigator* nav = Navigator::global();
  const bool back = nav && nav->hasPageBelow(this);
  // back_now_ starts false, which is also the answer on a root page, so without known_ the first
  // call there would return before an icon or name was set.
  if (known_ && back == back_now_) return;
  known_ = true;
  back_now_ = back;
  setIcon(glyphIcon(back ? Glyph::Back : Glyph::Menu, ink_));
  const QString name = back ? QStringLiteral("ย้อนกลับ") : QStringLiteral("เมนู");
  setToolTip(name);
  setAccessibleName(name);
}

}  // namespace qv::ui
