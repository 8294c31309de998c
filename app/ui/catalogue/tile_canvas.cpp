/*
 * Shows a catalogue's rows as tiles while keeping widgets only for the stretch near the viewport.
 * show() and relayout() share one path: the geometry and height are worked out, each existing
 * tile's position is looked up, the tiles are moved, and ensureTiles() drops the far ones and
 * makes those newly in view. Scrolling and resizing enter at ensureTiles() alone and rely on the
 * positions last found. A tile paints into a picture that is copied to the screen until it is
 * marked stale, so a change in what it draws must go through redraw().
 */
#include "ui/catalogue/tile_canvas.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <cmath>

#include "ui/app_icons.h"
#include "ui/image_loader.h"
#include "ui/reorder_drag_controller.h"
#include "ui/reorder_ui_widgets.h"
#include "ui/theme_tokens.h"
#include "ui/colour_scale.h"

namespace qv::ui::catalogue {

namespace tok = ui::colors;

// ------------------------------------------------------------------- tile view

TileView::TileView(QVariantMap row, bool list, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), row_(std::move(row)), list_(list), onTap_(std::move(onTap)) {
  setCursor(Qt::PointingHandCursor);
}

void TileView::loadPicture(const QString& url, int width) {
  if (url.isEmpty()) return;
  // A cache hit asks for no redraw, which is enough while the tile has not been painted yet, as it
  // starts out stale.
  image_ = ImageLoader::cached(url, width);
  if (!image_.isNull()) return;
  QPointer<TileView> self(this);
  ImageLoader::fetch(url, width, ImageLoader::kDefaultTimeoutMs, this, [self](const QImage& img) {
    if (!self) return;
    self->image_ = img;
    self->failed_ = img.isNull();
    self->redraw();
  });
}

void TileView::setSelection(bool on, bool selected) {
  // ensureTiles() calls this for the tiles in view on each scroll step; without this return every
  // step would draw them all anew.
  if (selection_ == on && selected_ == selected) return;
  selection_ = on;
  selected_ = selected;
  redraw();
}

void TileView::redraw() {
  stale_ = true;
  update();
}

void TileView::changeEvent(QEvent* e) {
  stale_ = true;
  QWidget::changeEvent(e);
}

void TileView::hideEvent(QHideEvent* e) {
  // The emptied picture no longer matches the tile's size, so a tile shown again is redrawn
  // without being marked stale.
  drawn_ = QImage();
  QWidget::hideEvent(e);
}

// QWidget's own handler would ignore the press and let it go on to the parent, and the release
// that makes the tap would not come here.
void TileView::mousePressEvent(QMouseEvent* e) { e->accept(); }

// A press and release inside the tile is a tap (a long press that lifts the
// tile is taken by the drag instead).
void TileView::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onTap_) onTap_();
}

void TileView::paintEvent(QPaintEvent*) {
  const qreal dpr = devicePixelRatioF();
  // Rounded up so that the picture covers the last partial pixel: 101 wide at a ratio of 1.25 is
  // 126.25, so 127.
  const QSize px(int(std::ceil(width() * dpr)), int(std::ceil(height() * dpr)));
  if (px.isEmpty()) return;
  if (stale_ || drawn_.size() != px) {
    drawn_ = QImage(px, QImage::Format_ARGB32_Premultiplied);
    // With the ratio set on the picture, paintTile() works in the widget's own coordinates
    // whatever the screen's scale.
    drawn_.setDevicePixelRatio(dpr);
    drawn_.fill(Qt::transparent);
    QPainter q(&drawn_);
    paintTile(q);
    stale_ = false;
  }
  QPainter p(this);
  p.drawImage(QPointF(0, 0), drawn_);
}

bool TileView::paintCover(QPainter& p, const QRectF& area, double radius, const QImage& image) {
  QPainterPath clip;
  clip.addRoundedRect(area, radius, radius);
  p.save();
  p.setClipPath(clip);
  p.fillRect(area, QColor::fromRgba(tok::kSlate100));
  if (!image.isNull()) {
    // Scaled to cover and centred: a 200x100 picture in a 100x100 area stays 200 wide, and the
    // clip cuts 50 off each side.
    const QSizeF s = QSizeF(image.size()).scaled(area.size(), Qt::KeepAspectRatioByExpanding);
    p.drawImage(QRectF(area.center().x() - s.width() / 2, area.center().y() - s.height() / 2, s.width(), s.height()),
                image);
  }
  p.restore();
  return !image.isNull();
}

QRectF TileView::placeholderBox(const QRectF& area) {
  const double icon = std::min(area.width(), area.height()) * 0.36;
  return QRectF(area.center().x() - icon / 2, area.center().y() - icon / 2, icon, icon);
}

void TileView::paintSelection(QPainter& p, const QRectF& box, bool list, bool selected) {
  QPainterPath card;
  card.addRoundedRect(box, 14, 14);
  if (selected && !list) {
    p.fillPath(card, QColor(22, 163, 74, 40));
    p.setPen(QPen(QColor::fromRgba(tok::kBrandGreen), 2));
    p.drawPath(card);
  }
  const QRectF mark(box.right() - 28, box.top() + 6, 22, 22);
  p.setPen(selected ? Qt::NoPen : QPen(QColor::fromRgba(ui::scale::kSlate300), 1.5));
  p.setBrush(QColor::fromRgba(selected ? tok::kBrandGreen : ui::scale::kWhite));
  p.drawEllipse(mark);
  if (selected) paintTintedIcon(p, mark.adjusted(4, 4, -4, -4), glyphIcon(Glyph::Check), Qt::white);
}

// ---------------------------------------------------------------------- canvas

TileCanvas::TileCanvas(ReorderDragController* drag, QScrollArea* scroll, QString tileName, QString idProperty,
                       QWidget* parent)
    : QWidget(parent),
      drag_(drag),
      scroll_(scroll),
      tileName_(std::move(tileName)),
      idProperty_(std::move(idProperty)) {
  connect(scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { ensureTiles(); });
}

// In the hash's order, not the order shown.
QList<QWidget*> TileCanvas::tiles() const {
  QList<QWidget*> out;
  for (auto* t : tiles_) out << t;
  return out;
}

QWidget* TileCanvas::tileFor(const QString& id) const { return tiles_.value(id); }

QList<QVariantMap> TileCanvas::visible() const {
  QList<QVariantMap> out;
  out.reserve(qsizetype(shown_.size()));
  for (const int i : shown_) out << rows_[i];
  return out;
}

void TileCanvas::setRows(QList<QVariantMap> rows, QStringList ids, std::vector<int> shown) {
  rows_ = std::move(rows);
  rowIds_ = std::move(ids);
  shown_ = std::move(shown);
}

// The ids are searched one by one, so this suits a tap or a drag rather than each paint.
QVariantMap TileCanvas::rowNow(const QString& id, const QVariantMap& made) const {
  const qsizetype at = id.isEmpty() ? -1 : rowIds_.indexOf(id);
  return at >= 0 && at < rows_.size() ? rows_.at(at) : made;
}

void TileCanvas::show(QList<QVariantMap> rows, QStringList ids, std::vector<int> shown, bool modeChanged,
                      bool selection) {
  selection_ = selection;
  setRows(std::move(rows), std::move(ids), std::move(shown));
  // The order matters: span() reads the geometry, locateTiles() needs span(), and the loop below
  // needs the positions it finds. A tile left without a position, filtered out or far from the
  // view, is dropped there.
  layOut();
  locateTiles();
  // A tile is made again when its row changed (a load) or the mode did; the
  // lifted one stays while it is lifted.
  const QString dragged = draggedId();
  for (auto it = tiles_.begin(); it != tiles_.end();) {
    const int at = tileAt_.value(it.key(), -1);
    const auto* view = static_cast<const TileView*>(it.value()->child());
    const bool keep = at >= 0 && (it.key() == dragged || (!modeChanged && keeps(*view, rowAt(at))));
    if (keep) {
      ++it;
      continue;
    }
    tileAt_.remove(it.key());
    dropTile(it.value());
    it = tiles_.erase(it);
  }
  placeTiles(false);
}

void TileCanvas::setFloatingRoom(int px) {
  if (px == floatingRoom_) return;
  floatingRoom_ = px;
  layOut();
}

// The flag does two things: it fetches the rows in their new order and lets the tiles slide.
// Without it the same rows are only placed again, as after a change of width.
void TileCanvas::relayout(bool animate) {
  if (animate) reload();
  layOut();
  locateTiles();
  placeTiles(animate && slides());
}

void TileCanvas::layOut() {
  geometry_ = layoutFor(scroll_ ? scroll_->viewport()->width() : width());
  // The floating room replaces the bottom padding when larger and is not added to it: padding 16
  // and room 80 leave 80.
  const int h = int(geometry_.padding.top() + geometry_.contentHeight(int(shown_.size())) +
                    std::max<double>(geometry_.padding.bottom(), floatingRoom_));
  // A new height can bring resizeEvent(), and so ensureTiles(), while tileAt_ still holds the
  // former positions; callers that changed the rows or columns must run locateTiles() next.
  setFixedHeight(h);
}

// With top padding 10, a pitch of 100, 3 columns, the scroll at 450 and a view 400 high, firstRow
// is 4 - 1 = 3 and lastRow 8 + 1 = 9. Of 100 rows, positions 9 to 29 get tiles and 3 to 35 keep
// theirs. The two extra rows kept on each side spare tiles from being dropped and remade by small
// scrolls back and forth. keepFrom may be below 0.
TileCanvas::Span TileCanvas::span() const {
  const int top = scroll_ ? scroll_->verticalScrollBar()->value() : 0;
  const int viewH = scroll_ ? scroll_->viewport()->height() : height();
  const int cols = geometry_.layoutColumns;
  const double pitch = geometry_.tileHeight + geometry_.rowGap;
  const int firstRow = std::max(0, int((top - geometry_.padding.top()) / pitch) - 1);
  const int lastRow = int((top + viewH - geometry_.padding.top()) / pitch) + 1;
  Span s;
  s.from = firstRow * cols;
  s.to = std::min(int(shown_.size()) - 1, (lastRow + 1) * cols - 1);
  s.keepFrom = s.from - cols * 2;
  s.keepTo = s.to + cols * 2;
  return s;
}

void TileCanvas::locateTiles() {
  // Only tiles near the view are kept, so only that stretch of the shown
  // list is searched for them (a shown list of thousands is not indexed).
  tileAt_.clear();
  if (tiles_.isEmpty() || shown_.empty()) return;
  const Span s = span();
  const int last = std::min(int(shown_.size()) - 1, s.keepTo);
  // Ends early once each tile has its position.
  for (int i = std::max(0, s.keepFrom); i <= last && tileAt_.size() < tiles_.size(); ++i)
    if (const QString key = keyAt(i); tiles_.contains(key)) tileAt_.insert(key, i);
  // The lifted tile stays wherever its row went.
  const QString dragged = draggedId();
  // Only a lifted row that left the stretch costs a walk over the whole shown list.
  if (!dragged.isEmpty() && tiles_.contains(dragged) && !tileAt_.contains(dragged)) {
    for (int i = 0; i < int(shown_.size()); ++i)
      if (idAt(i) == dragged) {
        tileAt_.insert(dragged, i);
        break;
      }
  }
}

void TileCanvas::placeTiles(bool animate) {
  for (auto it = tiles_.begin(); it != tiles_.end(); ++it) {
    const int i = tileAt_.value(it.key(), -1);
    if (i < 0) continue;
    // offsetOf() leaves the padding out, so it is added here and again where a tile is made.
    const QPointF at = geometry_.offsetOf(i) + QPointF(geometry_.padding.left(), geometry_.padding.top());
    it.value()->resize(int(geometry_.tileWidth), int(geometry_.tileHeight));
    it.value()->setLayoutOffset(at, animate);
  }
  ensureTiles();
}

// The caller takes the tile out of tiles_. The drag lets go of the view first, and deletion waits
// for the event loop because the tile may still be inside its own event, such as a tap that
// changed the rows.
void TileCanvas::dropTile(IosSlideAnimationItem* tile) {
  if (drag_) drag_->detach(tile->child());
  tile->hide();
  tile->deleteLater();
}

void TileCanvas::ensureTiles() {
  if (shown_.empty()) return;
  const Span s = span();
  const QString dragged = draggedId();
  // Far tiles go, so a long list holds a few screens of pictures only.
  for (auto it = tiles_.begin(); it != tiles_.end();) {
    const int i = tileAt_.value(it.key(), -1);
    const bool near = i >= s.keepFrom && i <= s.keepTo;
    // The lifted tile stays even without a position, since the drag is still working with its
    // view.
    if (near || it.key() == dragged) {
      ++it;
      continue;
    }
    tileAt_.remove(it.key());
    dropTile(it.value());
    it = tiles_.erase(it);
  }
  for (int i = s.from; i <= s.to; ++i) {
    const QString& id = idAt(i);
    const QString key = keyAt(i);
    IosSlideAnimationItem* tile = tiles_.value(key);
    if (!tile) {
      TileView* view = makeView(rowAt(i), id);
      tile = new IosSlideAnimationItem(view, this);
      tile->setObjectName(tileName_);
      tile->setProperty(idProperty_.toUtf8().constData(), id);
      // A row kept without an id is never lifted.
      if (drag_ && key == id && draggable(id)) drag_->attach(view, id);
      tiles_.insert(key, tile);
      // Without this entry the next pass would read -1 for the new tile and drop it.
      tileAt_.insert(key, i);
      tile->resize(int(geometry_.tileWidth), int(geometry_.tileHeight));
      // Placed without a slide, as a new tile has no earlier place to come from.
      tile->setLayoutOffset(geometry_.offsetOf(i) + QPointF(geometry_.padding.left(), geometry_.padding.top()), false);
      tile->show();
    }
    // Done for old and new tiles alike; one kept outside the view catches up when it scrolls in.
    static_cast<TileView*>(tile->child())->setSelection(selection_, selection_ && isSelected(id));
  }
}

QString TileCanvas::keyAt(int i) const {
  const QString& id = idAt(i);
  if (!id.isEmpty() || !unnamedRows_) return id;
  // A sign no id starts with, then the row's place.
  return QChar(0x1f) + QString::number(shown_[size_t(i)]);
}

// Only fills in tiles for the new size; the columns follow at the next layOut(), which itself sets
// the height and so can lead back here.
void TileCanvas::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  ensureTiles();
}

}  // namespace qv::ui::catalogue
