// The frame the catalogue screens (the food menu, the retail goods, the
// tables) are built in: the header's grid/list switch, the search, the
// grid's scroll area in the body slot under the bars, the content the
// tiles' long-press drag works in, the page shell with its drawer button,
// the floating tools and the status views of the body. Each screen builds
// its own bars, chips and canvas in between, in the order it lays them out;
// the two product screens add the category chips, the reorder banner and
// list and the multi-select bar (ProductCatalogueScreen).
#pragma once

#include <QMargins>
#include <QSize>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "ui/app_icons.h"
#include "ui/catalogue/catalogue_parts.h"
#include "ui/catalogue/catalogue_state.h"
#include "ui/reorder_ui_widgets.h"

class QLayout;
class QLineEdit;
class QScrollArea;
class QToolButton;

namespace qv::ui {
class ReorderDragController;
}

namespace qv::ui::catalogue {

class TileCanvas;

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

  // The body's loading or failure scene (<prefix>_loading_view,
  // <prefix>_error_view) and its empty view (<prefix>_empty_view).
  QWidget* statusView(bool failed) const;
  QWidget* emptyStatus(Glyph glyph, const QString& text) const;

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

}  // namespace qv::ui::catalogue
