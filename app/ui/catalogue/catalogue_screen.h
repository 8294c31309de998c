// The frame the catalogue screens (the food menu, the retail goods, the
// tables) are built in: the header's grid/list switch, the search, the
// grid's scroll area in the body slot under the bars, the content the
// tiles' long-press drag works in, the page shell with its drawer button,
// the floating tools and the status views of the body. Each screen builds
// its own bars, chips and canvas in between, in the order it lays them out;
// the two product screens add the category chips, the reorder banner and
// list, the multi-select bar (ProductCatalogueScreen), the tile canvas
// (ProductCanvas) and the painted tile's card and texts (ProductTileView).
#pragma once

#include <QMargins>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "ui/app_icons.h"
#include "ui/catalogue/catalogue_parts.h"
#include "ui/catalogue/catalogue_state.h"
#include "ui/catalogue/tile_canvas.h"
#include "ui/reorder_ui_widgets.h"

class QLayout;
class QLineEdit;
class QScrollArea;
class QToolButton;

namespace qv::ui {
class ReorderDragController;
}

namespace qv::ui::catalogue {

class CatalogueScreen : public QWidget {
  Q_OBJECT
 public:
  ~CatalogueScreen() override;

  // Parts tests and benchmarks drive.
  QLineEdit* searchField() const { return search_; }
  QToolButton* gridButton() const { return gridButton_; }
  QToolButton* listButton() const { return listButton_; }
  QScrollArea* scrollArea() const { return scroll_; }
  FloatingToolsAndAddFab* floatingTools() const { return fab_; }
  ReorderDragController* dragController() const { return drag_; }

 protected:
  // prefix: the start of the pieces' object names ("menu" gives
  // "menu_view_grid", "menu_search", "menu_scroll", "menu_content", ...).
  CatalogueScreen(ScreenState& state, QString prefix, QWidget* parent);

  // The grid and list buttons side by side; with a frame radius, on a white
  // frame with a rim, 38 high. onRadius: the corners of the button that is on.
  struct SwitchLook {
    QSize button;
    int iconPx = 18;
    QRgb ink = 0;
    int spacing = 2;
    QMargins margins;
    int frameRadius = 0;
    int onRadius = 10;
  };
  QWidget* makeViewSwitch(const SwitchLook& look);
  // The switch shows the state's view mode (restyled only when it changed:
  // a style sheet set anew polishes its button again).
  void showViewMode();
  // height 0: the field's own.
  void makeSearch(const QString& hint, int height, std::function<void(const QString&)> onText);
  // The grid's scroll area in the body slot and the content the tiles drag in.
  void makeContent(qint64 longPressMs);
  struct Page {
    QString title, subtitle;
    Glyph icon;
    QWidget* trailing = nullptr;
    QString drawerKey;
  };
  // The content laid out in the page shell, which fills the screen.
  void showPage(const Page& page, QLayout* content);
  void makeFloating(const FloatingToolsAndAddFab::Config& config);

  // The body's empty view (<prefix>_empty_view).
  QWidget* emptyStatus(Glyph glyph, const QString& text) const;
  // The body's view for a load failed or running (<prefix>_error_view,
  // <prefix>_loading_view), or for none shown (made by `empty`); none when
  // the screen's own rows are to be shown.
  QWidget* statusView(Body body, const std::function<QWidget*()>& empty) const;

  // Places the floating buttons; the canvas gets the room its last row
  // needs to scroll clear of them.
  void placeFloating();
  virtual void setFloatingRoom(int) {}
  virtual void relayoutCanvas() = 0;
  void resizeEvent(QResizeEvent*) override;

  QString prefix_;
  QToolButton* gridButton_ = nullptr;
  QToolButton* listButton_ = nullptr;
  QLineEdit* search_ = nullptr;
  std::unique_ptr<BodySlot> body_;
  QScrollArea* scroll_ = nullptr;
  QWidget* content_ = nullptr;
  ReorderDragController* drag_ = nullptr;
  FloatingToolsAndAddFab* fab_ = nullptr;

 private:
  ScreenState& base_;
  int onRadius_ = 10;
  std::optional<bool> shownListView_;
};

// The food menu and the retail goods: a tile canvas, the category chips,
// the reorder banner with its list and the multi-select bar.
class ProductCatalogueScreen : public CatalogueScreen {
  Q_OBJECT
 public:
  QList<QAbstractButton*> chipButtons() const { return chips_.buttons(); }
  QWidget* reorderList() const { return reorderList_; }
  ReorderModeBanner* reorderBanner() const { return banner_; }
  QWidget* selectionBar() const { return selectionBar_; }
  QToolButton* selectAllButton() const { return selectionBar_->selectAllButton(); }

 protected:
  // fixedChips: the chips exactly 36 px high (else at least).
  ProductCatalogueScreen(ProductScreenState& state, const QString& prefix, bool fixedChips, QWidget* parent);
  void makeBanner(const QString& title, const QString& hint, std::function<void()> onCancel,
                  std::function<void()> onSave);
  void makeSelectionBar(QToolButton* close, std::function<void()> onClose, std::function<void()> onSelectAll);
  // The floating buttons under their tags: the tools' switch, the add
  // button (closing the tools first) opening the editor on a new product
  // and the delete of the chosen products.
  struct FloatingTags {
    QString add, tools, remove;
  };
  void makeProductFloating(const FloatingTags& tags, std::function<void()> openEditor);
  // The canvas in the grid's scroll area.
  void setCanvas(TileCanvas* canvas);
  // A reorder list (reorderList_) in a scroll area of its own.
  QScrollArea* reorderScroll(const QString& name = {});
  virtual void rebuildReorderList() = 0;
  void setFloatingRoom(int room) override;
  void relayoutCanvas() override;

  ChipRow chips_;
  ReorderModeBanner* banner_ = nullptr;
  SelectionBar* selectionBar_ = nullptr;
  QWidget* reorderList_ = nullptr;
  ReorderDragController* reorderDrag_ = nullptr;

 private:
  ProductScreenState& product_;
  TileCanvas* tiles_ = nullptr;
};

// The tile canvas of a product screen: the grid (as `grid` places it) or
// the list, as the state's view mode says, in a window wide from `wideFrom`
// on; the chosen marks of its multi-select; a tile's tap.
class ProductCanvas : public TileCanvas {
  Q_OBJECT
 public:
  using Grid = Geometry (*)(double availableWidth, bool wide, const QString& productSize);

 protected:
  ProductCanvas(ProductScreenState& state, Grid grid, double wideFrom, ReorderDragController* drag, QScrollArea* scroll,
                QString tileName, QWidget* parent);
  // The state's view mode taken; whether it or the multi-select changed
  // since the tiles were made.
  bool takeMode();
  bool isListView() const { return list_; }
  Geometry layoutFor(double availableWidth) const override;
  bool isSelected(const QString& id) const override;
  // A tile's tap: in multi-select mode it chooses the tile's product, else
  // `open` gets the screen of type S that holds the canvas (while the
  // canvas is there).
  template <typename S, typename Open>
  std::function<void()> tap(const QString& id, Open open) {
    QPointer<QWidget> canvas(this);
    ProductScreenState* s = &product_;
    return [canvas, s, id, opening = tapOn<S>(std::move(open))] {
      if (!canvas) return;
      if (s->selecting())
        s->toggleSelectItem(id);
      else
        opening();
    };
  }

 private:
  ProductScreenState& product_;
  Grid grid_;
  double wideFrom_;
  bool list_ = false;
};

// A product's painted tile: the white card, the screen's drawing of the
// product on it (paintProduct, given the card's box and the product's name)
// and, in multi-select mode, the check mark. Its picture is decoded at 150
// px in the list and 300 in the grid.
class ProductTileView : public TileView {
 public:
  struct Names {
    QString grid, list;
  };
  ProductTileView(QVariantMap product, bool list, QString category, const QString& pictureUrl, const Names& names,
                  std::function<void()> onTap, QWidget* parent = nullptr);

 protected:
  void paintTile(QPainter& p) final;
  virtual void paintProduct(QPainter& p, const QRectF& box, const QString& name) = 0;
  const QString& category() const { return category_; }
  // The card's rim, rounded as the card.
  static void paintRim(QPainter& p, const QRectF& box, QRgb colour, double width);
  // A grid tile's name on one line above the price, 13 px bold; the font
  // it was drawn in.
  QFont paintTileName(QPainter& p, const QRectF& box, const QString& name, double textHeight) const;
  // A list row's name (14 px bold) over its category (12 px), beside the
  // 64 px picture, leaving rightRoom for the price; the category's font.
  QFont paintRowTexts(QPainter& p, const QRectF& box, const QString& name, double rightRoom) const;

 private:
  QString category_;
};

}  // namespace qv::ui::catalogue
