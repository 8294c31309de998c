// The grid or list of a catalogue screen: a tile for each shown row, placed
// by a Geometry, with widgets only for the rows near the viewport (a list of
// thousands scrolls and filters quickly), sliding to new places when only
// the order changed and lifted by the screen's long-press drag. A screen
// derives its canvas from TileCanvas and its painted tile from TileView; the
// painting, the tap and the rules of what may be dragged stay with it.
#pragma once

#include <QHash>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>
#include <functional>
#include <vector>

#include "ui/catalogue/catalogue_state.h"

class QPainter;
class QScrollArea;

namespace qv::ui {
class IosSlideAnimationItem;
class ReorderDragController;
}  // namespace qv::ui

namespace qv::ui::catalogue {

// One row as a painted tile: drawn once into a picture and copied from it
// after (the window repaints every tile in view on every keystroke, and
// laying out a tile's texts is most of its drawing); a press and release
// inside it is a tap; in multi-select mode it carries a check mark.
class TileView : public QWidget {
 public:
  TileView(QVariantMap row, bool list, std::function<void()> onTap, QWidget* parent = nullptr);
  const QVariantMap& row() const { return row_; }
  void setSelection(bool on, bool selected);

  // The picture area: the picture over slate, covering it; false when there
  // is no picture (the caller paints its mark in placeholderBox()).
  static bool paintCover(QPainter& p, const QRectF& area, double radius, const QImage& image);
  static QRectF placeholderBox(const QRectF& area);
  // The multi-select look over a tile's card: a green wash and rim on a
  // chosen grid tile, and the round check mark at the top right.
  static void paintSelection(QPainter& p, const QRectF& box, bool list, bool selected);

 protected:
  // The picture at the address, decoded at `width`, from the cache or
  // fetched (the tile is drawn again when it comes).
  void loadPicture(const QString& url, int width);
  const QImage& picture() const { return image_; }
  bool pictureFailed() const { return failed_; }
  bool isList() const { return list_; }
  bool inSelection() const { return selection_; }
  bool isSelected() const { return selected_; }
  void redraw();
  virtual void paintTile(QPainter& p) = 0;

  void changeEvent(QEvent* e) override;
  // A tile scrolled or filtered away waits for its deletion without its picture.
  void hideEvent(QHideEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void paintEvent(QPaintEvent*) override;

 private:
  QVariantMap row_;
  bool list_;
  std::function<void()> onTap_;
  QImage image_;
  bool failed_ = false;
  bool selection_ = false;
  bool selected_ = false;
  QImage drawn_;
  bool stale_ = true;
};

// The screen of type S the widget sits in (the one a tile's tap opens its
// editor on), or none.
template <typename S>
S* screenOf(QWidget* w) {
  for (; w; w = w->parentWidget())
    if (auto* screen = qobject_cast<S*>(w)) return screen;
  return nullptr;
}

class TileCanvas : public QWidget {
  Q_OBJECT
 public:
  // tileName and idProperty: the object name of each tile and the property
  // that carries its row's id.
  TileCanvas(ReorderDragController* drag, QScrollArea* scroll, QString tileName, QString idProperty,
             QWidget* parent = nullptr);
  // Only the order changed (a live move): tiles slide to their places.
  void relayout(bool animate);
  // Room kept under the last row for the floating buttons over the grid.
  void setFloatingRoom(int px);
  QList<QWidget*> tiles() const;
  QWidget* tileFor(const QString& id) const;
  QList<QVariantMap> visible() const;
  int visibleCount() const { return int(shown_.size()); }
  Geometry geometry() const { return geometry_; }

 protected:
  // The shown rows: `shown` as positions in `rows`, whose ids are `ids`
  // (shared with the state, not copied). modeChanged: every tile but the
  // lifted one is made again; selection: the tiles show their check marks.
  void show(QList<QVariantMap> rows, QStringList ids, std::vector<int> shown, bool modeChanged, bool selection);
  bool selectionShown() const { return selection_; }
  // The shown rows again, after a live move (through setRows).
  virtual void reload() = 0;
  void setRows(QList<QVariantMap> rows, QStringList ids, std::vector<int> shown);
  // The row of `id` as last handed over (a kept tile outlives a load or a
  // move that changed what it does not draw); `made` for a row without one.
  QVariantMap rowNow(const QString& id, const QVariantMap& made) const;
  // Whether a live move slides the tiles.
  virtual bool slides() const { return true; }
  // Rows without an id get tiles too (each its own, never dragged): a list
  // whose rows may lack one calls this once.
  void keepRowsWithoutId() { unnamedRows_ = true; }
  virtual Geometry layoutFor(double availableWidth) const = 0;
  // The painted tile of a row; it is what the drag watches.
  virtual TileView* makeView(const QVariantMap& row, const QString& id) = 0;
  // Whether an existing tile still draws the row as the state holds it now.
  virtual bool keeps(const TileView& view, const QVariantMap& row) const = 0;
  virtual bool isSelected(const QString& id) const = 0;
  virtual bool draggable(const QString& id) const = 0;
  // The row lifted now (its tile stays wherever its row went), or empty.
  virtual QString draggedId() const = 0;
  // A tile's tap handed to the screen of type S that holds this canvas
  // (nothing once the canvas is gone).
  template <typename S, typename OnScreen>
  std::function<void()> tapOn(OnScreen onScreen) {
    QPointer<QWidget> canvas(this);
    return [canvas, onScreen = std::move(onScreen)] {
      if (auto* screen = screenOf<S>(canvas)) onScreen(*screen);
    };
  }
  void resizeEvent(QResizeEvent*) override;

 private:
  // The shown positions that get tiles (the rows in view and one more row
  // either side), and those whose tiles are kept.
  struct Span {
    int from = 0, to = -1, keepFrom = 0, keepTo = -1;
  };
  Span span() const;
  void layOut();
  void locateTiles();
  void placeTiles(bool animate);
  void ensureTiles();
  void dropTile(IosSlideAnimationItem* tile);
  const QVariantMap& rowAt(int i) const { return rows_[shown_[size_t(i)]]; }
  const QString& idAt(int i) const { return rowIds_[shown_[size_t(i)]]; }
  // What the tile of the shown row is kept under: its id, or for a row
  // without one (where kept) its place in the rows.
  QString keyAt(int i) const;

  ReorderDragController* drag_;
  QPointer<QScrollArea> scroll_;
  QString tileName_, idProperty_;
  int floatingRoom_ = 0;
  QList<QVariantMap> rows_;
  QStringList rowIds_;
  std::vector<int> shown_;
  QHash<QString, IosSlideAnimationItem*> tiles_;
  // Each tile's position in shown_.
  QHash<QString, int> tileAt_;
  Geometry geometry_;
  bool selection_ = false;
  bool unnamedRows_ = false;
};

}  // namespace qv::ui::catalogue
