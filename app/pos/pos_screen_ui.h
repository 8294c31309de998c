// The sales screen's page: the desktop or mobile arrangement built from the
// screen state and brought up to date whenever the state asks for a rebuild.
// The bill's actions (product taps, barcodes, the cart panel, the mode
// switch) are bound to the state's operations; the payment comes from the
// POS hooks; the table selector's and the other sides' actions are hooks
// that their owners set, and a hook left empty hides its button.
#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <QWidget>
#include <functional>
#include <optional>

#include "pos/widgets/cart_panel.h"

class QBoxLayout;
class QStackedWidget;

class QLabel;
class QPushButton;

namespace qv {

namespace ui {
class CategoryList;
class MobileBottomCart;
class CartPanel;
class PosTopBar;
class ProductGrid;
class TableList;
}  // namespace ui

class PosScreenState;

class PosScreenView : public QWidget {
  Q_OBJECT
 public:
  static constexpr double kMaxContentWidth = 1366;

  PosScreenView(PosScreenState* state, QWidget* parent = nullptr);
  ~PosScreenView() override;

  // Brings every element up to date with the state (a no-op once the state
  // is unmounted).
  void rebuild();

  // ---- hooks of the table and menu sides (empty by default) --------------
  std::function<void()> onOpenTableSelector;
  std::function<void()> onSwitchToWalkIn;
  std::function<void()> onOpenCartSheet;
  // The category row's add button (the quick add of the menu side).
  std::function<void()> onQuickAdd;
  // The bill column's actions of the table and held-bill side, given the
  // inputs the screen made; called on every rebuild.
  std::function<void(ui::CartPanel::Params&)> decorateCartPanel;

  // ---- what the left section shows (pure, for the layouts and tests) -----
  static bool hasBarcode(const QVariant& value);
  static QList<QVariantMap> categoryChips(const QList<QVariantMap>& categoryList,
                                          const QList<QVariantMap>& masterCategoryList,
                                          const QStringList& categoryOrder, bool hasToppingProducts);
  // Products of the selected category, barcode products removed when they
  // are switched off, in POS order (compare < 0 sorts a first). A search
  // text, as the field's hint offers, looks through every category for
  // products whose name, barcode or SKU holds it (letter case aside).
  static QList<QVariantMap> visibleProducts(const QList<QVariantMap>& products, const QList<QVariantMap>& toppings,
                                            const QString& selectedCategoryId, bool showBarcodeProducts,
                                            const std::function<int(const QVariantMap&, const QVariantMap&)>& compare,
                                            const QString& searchText = {});

  // ---- what is shown -----------------------------------------------------
  bool isDesktopLayout() const { return desktop_; }
  double appliedWidth() const { return appliedWidth_; }
  QWidget* contentColumn() const { return column_; }
  QWidget* leftSection() const { return left_; }
  QWidget* leftCard() const { return leftCard_; }
  ui::PosTopBar* topBar() const { return topBar_; }
  QWidget* activeTableBanner() const { return banner_; }
  QString activeTableBannerText() const;
  ui::ProductGrid* productGrid() const { return grid_; }
  ui::TableList* tableList() const { return tables_; }
  ui::CartPanel* cartPanel() const { return cartPanel_; }
  // The bill column's inputs of the last rebuild, also when the column is
  // not shown (the narrow screen's cart sheet shows them).
  const ui::CartPanel::Params& cartPanelParams() const { return cartParams_; }
  // Rebuilds of the page so far (each coalesced state change is one).
  int rebuildCount() const { return rebuilds_; }
  ui::MobileBottomCart* bottomCart() const { return bottomCart_; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent*) override;

 private:
  double screenWidth() const;
  void applyArrangement();
  void watchWindow();

  QPointer<PosScreenState> state_;
  QPointer<QWidget> watchedWindow_;
  bool desktop_ = true;
  double appliedWidth_ = -1;

  QWidget* column_;
  QBoxLayout* body_;
  QWidget* left_;
  ui::PosTopBar* topBar_;
  QWidget* bannerGap_;
  QWidget* banner_;
  QLabel* bannerBadge_;
  QPushButton* bannerSwitch_;
  QWidget* leftCard_;
  QStackedWidget* leftStack_;
  ui::ProductGrid* grid_;
  ui::TableList* tables_;
  ui::CartPanel* cartPanel_;
  int rebuilds_ = 0;
  // What the product grid was last built from; a rebuild that changes only
  // the bill leaves the grid as it is (the lists are compared by their
  // shared data, so any change of them counts).
  struct GridInputs {
    QList<QVariantMap> products, categories, masterCategories, toppingGroups, discounts;
    QStringList categoryOrder, productOrder;
    QString selectedCategoryId, productSize, searchText;
    std::optional<QString> draggingProductId;
    bool showImages = true, showNames = true, showBarcodeProducts = true;
    int scannerMode = -1, scannerStatus = -1;
    double screenWidth = -1;
    bool sameAs(const GridInputs& o) const;
  };
  std::optional<GridInputs> gridBuiltFrom_;
  ui::MobileBottomCart* bottomCart_;
  ui::CartPanel::Params cartParams_;
  int bounceListener_ = 0;
};

}  // namespace qv
