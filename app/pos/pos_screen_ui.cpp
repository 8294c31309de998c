/*
 * Builds the POS page and the dialogs and notices its state raises. The view makes its child
 * widgets once; rebuild() then reads the state and hands them fresh params, whose callbacks lead
 * user actions back to the state. The state's rebuildRequested signal starts the next pass.
 * applyArrangement() picks the side-by-side or stacked layout from the window's width and asks for
 * a rebuild when that width changes. The state's own methods at the end ask questions through
 * awaitable dialogs, which give no answer once the state is unmounted, and show one top
 * notification at a time.
 */
#include "pos/pos_screen_ui.h"

#include <QApplication>
#include <QBoxLayout>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <algorithm>

#include "alerts/pos_sound_service.h"
#include "ui/widgets/barcode_scanner_modal.h"
#include "cart/widgets/cart_confirm_dialog.h"
#include "cart/widgets/product_customisation_dialog.h"
#include "core/start_detached.h"
#include "pos/widgets/pos_palette.h"
#include "settings/ble_barcode_service.h"
#include "settings/widgets/scanner_settings_screen.h"
#include "ui/responsive_modal.h"
#include "pos/pos_image_path_resolver.h"
#include "pos/pos_screen.h"
#include "system/error_logger_service.h"
#include "core/clock.h"
#include "core/natural_sort_helper.h"
#include "core/value_reader.h"
#include "ui/navigator.h"
#include "ui/app_toast.h"
#include "ui/overlay_host.h"
#include "ui/painted_cache.h"
#include "pos/widgets/category_list.h"
#include "pos/widgets/mobile_bottom_cart.h"
#include "pos/widgets/cart_panel.h"
#include "pos/widgets/pos_glyphs.h"
#include "pos/widgets/pos_product_image.h"
#include "pos/widgets/pos_top_bar.h"
#include "pos/widgets/pos_top_notification.h"
#include "pos/widgets/product_grid.h"
#include "pos/widgets/table_list.h"
#include "ui/responsive_rules.h"
#include "ui/theme_tokens.h"
#include "cart/barcode_input.h"
#include "pos/pos_catalogue_state.h"

namespace qv {

namespace {

constexpr QRgb kOffWhite = ui::pos_palette::kOffWhite;

// The white card that holds the grid or the table list.
// The card's shadow rings and body are five antialiased paths as large as
// the grid: drawn once per size and radius and copied on every later frame
// (a modal's barrier over the screen repaints it whole).
class LeftCard : public QWidget {
 public:
  using QWidget::QWidget;
  // Set by applyArrangement(), which must call update() afterwards: the next paint compares it
  // with paintedRadius_ and redraws the cache if they differ.
  double radius = 32;

 protected:
  void paintEvent(QPaintEvent*) override {
    const bool stale = paintedRadius_ != radius;
    paintedRadius_ = radius;
    ui::paintThroughCache(*this, cache_, stale, [this](QPainter& p) {
      p.setRenderHint(QPainter::Antialiasing);
      // Drawn from the largest, faintest ring inwards: i = 4 has alpha 3 and the full width, i = 1
      // has alpha 12 and sits 3 px in on both sides. The rings are shifted downwards, and where
      // they overlap their alphas build up.
      for (int i = 4; i >= 1; --i) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(41, 37, 36, 3 * (5 - i)));
        p.drawRoundedRect(QRectF(rect()).adjusted(4 - i, 4 - i + 1, i - 4, i - 4 + 2), radius, radius);
      }
      p.setPen(QPen(QColor::fromRgba(ui::pos_palette::kStoneRule), 1));
      p.setBrush(Qt::white);
      p.drawRoundedRect(QRectF(rect()).adjusted(3.5, 3.5, -3.5, -3.5), radius, radius);
    });
  }

 private:
  QPixmap cache_;
  // Below zero, so the first paint counts as stale whatever the radius.
  double paintedRadius_ = -1;
};

// The orange strip over the grid while a table's bill is being filled.
class BannerStrip : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor::fromRgba(ui::scale::kOrange300), 1));
    p.setBrush(QColor::fromRgba(ui::scale::kOrange50));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 18, 18);
    // The glyph spans x 16 to 38, inside the 48 px left margin the view gives the banner's layout;
    // with a much smaller margin the label would run into it.
    paintPosGlyph(p, QRectF(16, height() / 2.0 - 11, 22, 22), ui::PosGlyph::Table,
                  QColor::fromRgba(ui::scale::kOrange600));
  }
};

int sortOrderOf(const QVariantMap& chip) {
  const std::optional<qint64> v = NaturalSortHelper::parseSortOrder(chip.value("sort_order"));
  // A missing or unreadable sort_order goes behind chips numbered below 9999.
  return v ? int(*v) : 9999;
}

}  // namespace

// ------------------------------------------------------------------ pure rules

bool PosScreenView::hasBarcode(const QVariant& value) {
  if (!value.isValid() || value.isNull()) return false;
  const QString t = read::text(value).trimmed();
  return !t.isEmpty() && t.toLower() != QLatin1String("null");
}

// Joins the two category lists, adds the two built-in chips where missing, drops repeats and then
// applies the saved order. When an id is in both lists, the entry from categoryList wins because
// it comes first.
QList<QVariantMap> PosScreenView::categoryChips(const QList<QVariantMap>& categoryList,
                                                const QList<QVariantMap>& masterCategoryList,
                                                const QStringList& categoryOrder, bool hasToppingProducts) {
  auto idOf = [](const QVariantMap& m) { return read::text(m.value("id")); };
  QList<QVariantMap> chips;
  const bool hasAll = std::any_of(categoryList.begin(), categoryList.end(),
                                  [&](const QVariantMap& c) { return idOf(c) == kAllCategoryId; });
  if (!hasAll) chips << QVariantMap{{"id", kAllCategoryId}, {"name", kAllCategoryName}};
  QSet<QString> ids;
  for (const QVariantMap& c : categoryList) ids.insert(idOf(c));
  chips << categoryList;
  for (const QVariantMap& m : masterCategoryList)
    if (!ids.contains(idOf(m))) chips << m;
  // ids knows categoryList alone. If the master list already brought the topping id, the pass
  // below drops the chip added here as a repeat.
  if (hasToppingProducts && !ids.contains(kToppingCategoryId))
    chips << QVariantMap{{"id", kToppingCategoryId}, {"name", kToppingCategoryName}};

  // One chip per id; chips without id are dropped.
  QList<QVariantMap> unique;
  QSet<QString> seen;
  for (const QVariantMap& c : chips) {
    const QString id = idOf(c);
    if (id.isEmpty() || seen.contains(id)) continue;
    seen.insert(id);
    unique << c;
  }
  // With no saved order the joined order stands and sort_order is not looked at.
  if (categoryOrder.isEmpty()) return unique;
  // The all chip leads, then chips in the saved order, then the rest by sort_order, ties keeping
  // their place. With saved order b, a and unsaved c (3) and d (1), the row reads all, b, a, d, c.
  std::stable_sort(unique.begin(), unique.end(), [&](const QVariantMap& a, const QVariantMap& b) {
    const QString ia = idOf(a), ib = idOf(b);
    if (ia == kAllCategoryId || ib == kAllCategoryId) return ia == kAllCategoryId && ib != kAllCategoryId;
    const qsizetype pa = categoryOrder.indexOf(ia), pb = categoryOrder.indexOf(ib);
    if (pa >= 0 && pb >= 0) return pa < pb;
    if (pa >= 0 || pb >= 0) return pa >= 0;
    return sortOrderOf(a) < sortOrderOf(b);
  });
  return unique;
}

// A search looks through products and toppings of all categories and ignores the selected one;
// with a blank search the category decides. The barcode setting filters both cases, so a hidden
// barcode product is not found by name either.
QList<QVariantMap> PosScreenView::visibleProducts(
    const QList<QVariantMap>& products, const QList<QVariantMap>& toppings, const QString& selectedCategoryId,
    bool showBarcodeProducts, const std::function<int(const QVariantMap&, const QVariantMap&)>& compare,
    const QString& searchText) {
  QList<QVariantMap> out;
  const QList<QVariantMap> all = products + toppings;
  const QString needle = searchText.trimmed();
  const auto holds = [&needle](const QVariantMap& p) {
    for (const char* key : {"name", "barcode", "sku"})
      if (read::text(p.value(key)).contains(needle, Qt::CaseInsensitive)) return true;
    return false;
  };
  for (const QVariantMap& p : all) {
    const QString cat = read::text(p.value("category_id"));
    if (!needle.isEmpty()) {
      if (!holds(p)) continue;
    } else if (selectedCategoryId == kAllCategoryId ? cat == kToppingCategoryId : cat != selectedCategoryId) {
      // Under the all category only toppings are left out; under another one only its own products
      // stay.
      continue;
    }
    if (!showBarcodeProducts && hasBarcode(p.value("barcode"))) continue;
    out << p;
  }
  // An empty compare leaves the order as it came, products before toppings.
  if (compare)
    std::stable_sort(out.begin(), out.end(),
                     [&](const QVariantMap& a, const QVariantMap& b) { return compare(a, b) < 0; });
  return out;
}

// ------------------------------------------------------------------ view

PosScreenView::PosScreenView(PosScreenState* state, QWidget* parent) : QWidget(parent), state_(state) {
  setObjectName(QStringLiteral("pos_screen_view"));
  // Stored picture paths survive a moved application folder.
  static const bool resolverInstalled = [] {
    // Runs once per process, with the first view made. A path that cannot be resolved is handed on
    // as an empty string.
    ui::PosProductImage::setPathResolver(
        [](const QString& stored) { return PosImagePathResolver::resolve(stored).value_or(QString()); });
    return true;
  }();
  (void)resolverInstalled;
  column_ = new QWidget(this);
  column_->setObjectName(QStringLiteral("pos_content"));
  // A plain QBoxLayout, because applyArrangement() turns its direction at run time.
  body_ = new QBoxLayout(QBoxLayout::LeftToRight, column_);

  left_ = new QWidget(column_);
  left_->setObjectName(QStringLiteral("pos_left_section"));
  auto* ll = new QVBoxLayout(left_);
  ll->setContentsMargins(0, 0, 0, 0);
  ll->setSpacing(0);
  topBar_ = new ui::PosTopBar(left_);
  ll->addWidget(topBar_);
  // The gap is a widget so that it can vanish together with the banner; layout spacing would stay.
  bannerGap_ = new QWidget(left_);
  bannerGap_->setFixedHeight(8);
  ll->addWidget(bannerGap_);
  banner_ = new BannerStrip(left_);
  banner_->setObjectName(QStringLiteral("pos_active_table_banner"));
  banner_->setFixedHeight(52);
  auto* bl = new QHBoxLayout(banner_);
  bl->setContentsMargins(48, 8, 10, 8);
  bl->setSpacing(8);
  auto* forLabel = new QLabel(QStringLiteral("สั่งอาหารให้: "), banner_);
  forLabel->setFont(ui::appFont(15, QFont::DemiBold, "Kanit"));
  forLabel->setStyleSheet(QStringLiteral("color:%1;").arg(ui::css(ui::scale::kOrange800)));
  bl->addWidget(forLabel);
  bannerBadge_ = new QLabel(banner_);
  bannerBadge_->setObjectName(QStringLiteral("pos_active_table_badge"));
  // Table labels are data: without this, QLabel would show a label that looks like markup as rich
  // text.
  bannerBadge_->setTextFormat(Qt::PlainText);
  bannerBadge_->setFont(ui::appFont(14, QFont::Bold, "Kanit"));
  bannerBadge_->setStyleSheet(QStringLiteral("color:white;background:%1;border-radius:10px;padding:3px 12px;")
                                  .arg(ui::css(ui::scale::kOrange500)));
  bl->addWidget(bannerBadge_);
  bl->addStretch(1);
  bannerSwitch_ = new QPushButton(QStringLiteral("สลับเป็นหน้าร้าน"), banner_);
  bannerSwitch_->setObjectName(QStringLiteral("pos_switch_to_walk_in"));
  bannerSwitch_->setCursor(Qt::PointingHandCursor);
  bannerSwitch_->setFont(ui::appFont(13.5, QFont::DemiBold, "Kanit"));
  bannerSwitch_->setStyleSheet(QStringLiteral("QPushButton{background:white;color:%1;border:1px solid %2;"
                                              "border-radius:12px;padding:6px 14px;}")
                                   .arg(ui::css(ui::scale::kOrange600), ui::css(ui::scale::kOrange300)));
  bl->addWidget(bannerSwitch_);
  connect(bannerSwitch_, &QPushButton::clicked, this, [this] {
    // Looked up at the click, so the handler may be set after construction; the button's
    // visibility follows at the next rebuild.
    if (onSwitchToWalkIn) onSwitchToWalkIn();
  });
  ll->addWidget(banner_);
  ll->addSpacing(14);
  auto* card = new LeftCard(left_);
  leftCard_ = card;
  leftCard_->setObjectName(QStringLiteral("pos_left_card"));
  auto* cl = new QVBoxLayout(leftCard_);
  cl->setContentsMargins(4, 4, 4, 4);
  leftStack_ = new QStackedWidget(leftCard_);
  grid_ = new ui::ProductGrid(leftStack_);
  tables_ = new ui::TableList(leftStack_);
  leftStack_->addWidget(grid_);
  leftStack_->addWidget(tables_);
  cl->addWidget(leftStack_);
  ll->addWidget(leftCard_, 1);

  cartPanel_ = new ui::CartPanel(column_);
  bottomCart_ = new ui::MobileBottomCart(column_);
  body_->addWidget(left_, 7);
  body_->addWidget(cartPanel_, 4);
  body_->addWidget(bottomCart_, 0);

  // A view without a state is allowed: it lays itself out, and rebuild() returns at once.
  if (state_) {
    connect(state_, &PosScreenState::rebuildRequested, this, &PosScreenView::rebuild);
    QPointer<PosScreenView> guard(this);
    PosScreenState* s = state_;
    // The bounce goes straight to the bottom bar, without a rebuild of the whole view. The guard
    // is tested first since the listener may be called after the view is gone.
    bounceListener_ = s->bill.cartBounceActive.addListener([guard, s] {
      if (guard && guard->state_ && s->mounted()) guard->bottomCart_->setBounced(s->bill.cartBounceActive.value());
    });
  }
  applyArrangement();
  // The state starts right after its view is made: the first fill follows.
  QPointer<PosScreenView> guard(this);
  singleShot(0, this, [guard] {
    if (guard) guard->rebuild();
  });
}

// The state may already be gone with its screen: nothing of it is touched here.
PosScreenView::~PosScreenView() = default;

double PosScreenView::screenWidth() const {
  // Breakpoints go by the whole window, not by this widget, which may be narrower than the window
  // it sits in.
  const QWidget* w = window();
  return w ? w->width() : width();
}

// The window can change width without this view being resized to match, so its resize events are
// watched. When the view moves to another window, the filter moves along. If the view is itself
// the window, resizeEvent() is enough.
void PosScreenView::watchWindow() {
  QWidget* w = window();
  if (w == watchedWindow_ || w == this) return;
  if (watchedWindow_) watchedWindow_->removeEventFilter(this);
  watchedWindow_ = w;
  if (w) w->installEventFilter(this);
}

void PosScreenView::showEvent(QShowEvent*) {
  // The window around the view may differ from the one seen at construction, so it is looked up
  // again and the layout redone.
  watchWindow();
  applyArrangement();
}

bool PosScreenView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == watchedWindow_ && event->type() == QEvent::Resize) applyArrangement();
  return QWidget::eventFilter(watched, event);
}

void PosScreenView::resizeEvent(QResizeEvent*) { applyArrangement(); }

void PosScreenView::applyArrangement() {
  const double sw = screenWidth();
  const ui::ResponsiveRules rules = ui::responsiveRules(sw);
  const bool desktop = sw > ui::kDesktopBreakpoint;
  // Element sizes and labels follow the width too, so any change rebuilds.
  const bool changed = sw != appliedWidth_;
  desktop_ = desktop;
  // Stored after changed is worked out; earlier, the two widths would be equal and no rebuild
  // would follow.
  appliedWidth_ = sw;
  // A centred column of at most 1366 on very wide windows.
  const double columnW = std::min<double>(width(), kMaxContentWidth);
  // A view 1600 wide gets a column of 1366 starting at x 117; a view below the limit is filled
  // from edge to edge.
  column_->setGeometry(int((width() - columnW) / 2), 0, int(columnW), height());
  // Side by side, the left part and the cart panel share the width 7 to 4. Stacked, the left part
  // takes the height the bottom bar leaves.
  if (desktop_) {
    body_->setDirection(QBoxLayout::LeftToRight);
    body_->setContentsMargins(24, 16, 24, 24);
    body_->setSpacing(24);
    body_->setStretchFactor(left_, 7);
  } else {
    body_->setDirection(QBoxLayout::TopToBottom);
    body_->setContentsMargins(8, 8, 8, 8);
    body_->setSpacing(0);
    body_->setStretchFactor(left_, 1);
  }
  cartPanel_->setVisible(desktop_);
  bottomCart_->setVisible(!desktop_);
  // leftCard_ must stay a LeftCard: the cast is not checked.
  static_cast<LeftCard*>(leftCard_)->radius = rules.wide ? 32 : 16;
  leftCard_->update();
  // A change of height alone needs new geometry but no rebuild. When the width crosses into
  // desktop, this pass also fills the cart panel, which rebuild() leaves alone on narrow windows.
  if (changed && state_ && state_->mounted()) rebuild();
}

void PosScreenView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), QColor::fromRgba(kOffWhite));
}

QString PosScreenView::activeTableBannerText() const {
  // isHidden() reads the banner's own flag, so the text is right even while the window is not on
  // screen; isVisible() would be false then.
  return banner_->isHidden() ? QString() : QStringLiteral("สั่งอาหารให้: ") + bannerBadge_->text();
}

namespace {
// A finished task, for callbacks that must return something to await although the state is gone.
QCoro::Task<> nothingToDo() { co_return; }
}  // namespace

// Tells whether the grid would be filled from the same inputs. The catalogue lists are compared by
// shared storage, not by content, which costs the same for ten products as for thousands; an equal
// but separate copy merely causes one extra fill. A new input of the grid belongs here and in
// rebuild(), or a change to it alone would not reach the grid.
bool PosScreenView::GridInputs::sameAs(const GridInputs& o) const {
  return products.isSharedWith(o.products) && categories.isSharedWith(o.categories) &&
         masterCategories.isSharedWith(o.masterCategories) && toppingGroups.isSharedWith(o.toppingGroups) &&
         discounts.isSharedWith(o.discounts) && categoryOrder == o.categoryOrder && productOrder == o.productOrder &&
         selectedCategoryId == o.selectedCategoryId && productSize == o.productSize && searchText == o.searchText &&
         draggingProductId == o.draggingProductId && showImages == o.showImages && showNames == o.showNames &&
         showBarcodeProducts == o.showBarcodeProducts && scannerMode == o.scannerMode &&
         scannerStatus == o.scannerStatus && screenWidth == o.screenWidth;
}

void PosScreenView::rebuild() {
  if (!state_ || !state_->mounted()) return;
  ++rebuilds_;
  PosScreenState* s = state_;
  const double sw = screenWidth();
  const bool wide = sw >= ui::kWideBreakpoint;
  auto money = [](double amount) { return PosBillState::formatCurrency(amount); };
  // The callbacks below stay with the child widgets and may run after the state is gone, so they
  // hold this guard instead of the bare pointer.
  QPointer<PosScreenState> guardState(s);
  QPointer<PosScreenView> guard(this);
  const bool tablesMode = s->bill.posMode == QLatin1String("tables");
  // Grouped once here, for both the count in the top bar and the table list, so the two agree. The
  // count is of grouped bills, not of single orders.
  const QList<QVariantMap> tableOrders = s->tables.unpaidTableOrders();

  // Top bar.
  ui::PosTopBar::Params tp;
  tp.posMode = s->bill.posMode;
  tp.unpaidTableCount = int(tableOrders.size());
  const QString brand = s->brandId();
  tp.onMenuPressed = [guardState, brand] {
    if (guardState && guardState->mounted()) openAppDrawer(QStringLiteral("pos"), brand);
  };
  tp.onModeChanged = [guardState](const QString& mode) {
    if (guardState && guardState->mounted()) startDetached(guardState->handleTabChange(mode));
  };
  if (onOpenTableSelector) tp.onTableQrPressed = onOpenTableSelector;
  tp.screenWidth = sw;
  topBar_->setParams(tp);

  // Active-table banner.
  const bool showBanner = !tablesMode && s->bill.selectedTableOrder.has_value();
  // In tables mode the banner stays away even when a table order is selected.
  banner_->setVisible(showBanner);
  bannerGap_->setVisible(showBanner);
  if (showBanner)
    bannerBadge_->setText(QStringLiteral("โต๊ะ ") + read::text(s->bill.selectedTableOrder->value("table_label")));
  bannerSwitch_->setVisible(bool(onSwitchToWalkIn));

  // The card: table bills or products.
  if (tablesMode) {
    ui::TableList::Params lp;
    for (const QVariantMap& o : tableOrders) lp.tableOrders << o;
    lp.selectedTableOrder = s->bill.selectedTableOrder;
    lp.onTableOrderSelected = [guardState](const std::optional<QVariantMap>& bill) {
      if (!guardState) return;
      guardState->setState([&] { guardState->bill.selectedTableOrder = bill; });
    };
    lp.formatMoney = money;
    lp.onOpenTable = onOpenTableSelector;
    lp.wide = wide;
    tables_->setParams(lp);
    leftStack_->setCurrentWidget(tables_);
  } else {
    GridInputs in;
    // These copies share storage with the state's lists, so taking them is cheap. While
    // gridBuiltFrom_ holds them, a write to the state's list detaches it, and that is how sameAs()
    // notices an edit made in place.
    in.products = s->catalogue.productList;
    in.categories = s->catalogue.categoryList;
    in.masterCategories = s->catalogue.masterCategoryList;
    in.toppingGroups = s->catalogue.toppingGroups;
    in.discounts = s->catalogue.discountList;
    in.categoryOrder = s->catalogue.categoryOrder;
    in.productOrder = s->catalogue.productOrder;
    in.selectedCategoryId = s->catalogue.selectedCategoryId;
    in.productSize = s->display.productTileSize;
    in.searchText = s->scanner.searchText;
    in.draggingProductId = s->catalogue.draggingProductId;
    in.showImages = s->display.showProductImages;
    in.showNames = s->display.showProductNames;
    in.showBarcodeProducts = s->display.showBarcodeProducts;
    in.scannerMode = int(BleBarcodeService::instance().state().mode);
    in.scannerStatus = int(BleBarcodeService::instance().state().connectionStatus);
    in.screenWidth = sw;
    // The field's text changes as the cashier types, without a rebuild.
    const bool gridCurrent = gridBuiltFrom_ && gridBuiltFrom_->sameAs(in) && leftStack_->currentWidget() == grid_ &&
                             grid_->searchField()->text() == in.searchText;
    gridBuiltFrom_ = in;
    // Refilling the grid is skipped when its inputs are unchanged, for instance when just the cart
    // changed. The test of the current page matters after tables mode: the grid is brought back to
    // the front inside this branch and nowhere else in this method.
    if (!gridCurrent) {
      const QList<QVariantMap> toppings = s->standaloneToppingProducts();
      ui::ProductGrid::Params gp;
      gp.categories = categoryChips(s->catalogue.categoryList, s->catalogue.masterCategoryList,
                                    s->catalogue.categoryOrder, !toppings.isEmpty());
      gp.selectedCategoryId = s->catalogue.selectedCategoryId;
      gp.onCategorySelected = [guardState](const QString& id) {
        if (!guardState) return;
        guardState->setState([&] { guardState->catalogue.selectedCategoryId = id; });
      };
      // The comparison may hold the bare s, because it is used during this call and not kept.
      gp.products = visibleProducts(
          s->catalogue.productList, toppings, s->catalogue.selectedCategoryId, s->display.showBarcodeProducts,
          [s](const QVariantMap& a, const QVariantMap& b) { return s->catalogue.comparePosProducts(a, b); },
          s->scanner.searchText);
      gp.onProductTap = [guardState](const QVariantMap& product) {
        if (guardState && guardState->mounted()) startDetached(guardState->handleProductClick(product));
      };
      gp.draggingProductId = s->catalogue.draggingProductId;
      // The drag callbacks form a set: start, live moves, then finish or cancel. Finishing is a
      // coroutine and so is started detached; the other three run to their end at once.
      gp.onDragStarted = [guardState](const QString& id) {
        if (guardState && guardState->mounted()) guardState->startPosDrag(id);
      };
      gp.onLiveReorder = [guardState](const QString& dragged, const QString& target) {
        if (guardState && guardState->mounted()) guardState->liveReorderPosProduct(dragged, target);
      };
      gp.onReorderFinished = [guardState] {
        if (guardState && guardState->mounted()) startDetached(guardState->finalizePosDragReorder());
      };
      gp.onReorderCancelled = [guardState] {
        if (guardState && guardState->mounted()) guardState->cancelPosDrag();
      };
      gp.onCategoriesReordered = [guardState](const QList<QVariantMap>& chips) {
        if (guardState && guardState->mounted()) startDetached(guardState->savePosCategoriesOrder(chips));
      };
      gp.priceOf = [guardState](const QVariantMap& product, const QString& variant) {
        return guardState ? guardState->calculatePrice(product, variant) : QVariantMap();
      };
      gp.formatMoney = money;
      gp.showImages = s->display.showProductImages;
      gp.showNames = s->display.showProductNames;
      gp.onScanPressed = [guardState] {
        if (guardState && guardState->mounted()) guardState->openBarcodeSheet();
      };
      gp.onSearchSubmitted = [guardState](const QString& text) {
        if (!guardState || !guardState->mounted()) return;
        // Enter takes a code; a name being searched for stays in the field
        // with its products shown, instead of a "not found" code.
        const QList<QVariantMap>& all = guardState->catalogue.productList;
        // The text goes on as a scan if a product has that code or if nothing matches it. The
        // second test searches with barcode products shown and no sorting, so products the grid
        // currently hides count as matches too.
        if (!cart::findProductByCode(all, text.trimmed()) &&
            !visibleProducts(all, guardState->standaloneToppingProducts(), kAllCategoryId, true, {}, text).isEmpty())
          return;
        guardState->handleBarcodeScan(text);
      };
      gp.searchText = s->scanner.searchText;
      gp.onSearchEdited = [guardState](const QString& text) {
        // The grid follows the search as it is typed.
        if (guardState && guardState->mounted()) guardState->setState([&] { guardState->scanner.searchText = text; });
      };
      gp.onRefresh = [guardState]() -> QCoro::Task<> {
        if (!guardState || !guardState->mounted()) return nothingToDo();
        return guardState->fetchPosData(false);
      };
      const BleScannerState& scannerState = BleBarcodeService::instance().state();
      gp.scannerChip.shown = true;
      gp.scannerChip.keyboardMode = scannerState.mode == ScannerInputMode::hidKeyboard;
      gp.scannerChip.connected = scannerState.connectionStatus == BleScannerConnectionStatus::connected;
      gp.scannerChip.deviceName = scannerState.connectedDevice ? scannerState.connectedDevice->name : QString();
      // The chip opens the scanner settings over the POS, for no particular store.
      gp.scannerChip.onTap = [] {
        if (Navigator* nav = Navigator::global()) nav->push(new ScannerSettingsScreen(std::nullopt));
      };
      gp.onQuickAdd = onQuickAdd;
      gp.productSize = s->display.productTileSize;
      gp.screenWidth = sw;
      grid_->setParams(gp);
      leftStack_->setCurrentWidget(grid_);
    }
  }

  // The bill: the panel beside on desktop, the bottom bar on narrow screens.
  const std::optional<QString> tableLabel =
      s->bill.selectedTableOrder && !read::isEmpty(s->bill.selectedTableOrder->value("table_label"))
          ? std::optional<QString>(read::text(s->bill.selectedTableOrder->value("table_label")))
          : std::nullopt;
  // One set of totals feeds both the panel and the bottom bar, so they cannot show different
  // figures for one bill.
  const cart::BillTotals totals = s->bill.billTotals(s->brandRecord, s->brandTaxId);
  ui::CartPanel::Params cp;
  cp.posMode = s->bill.posMode;
  cp.selectedTableOrder = s->bill.selectedTableOrder;
  cp.cartLines = s->bill.cartLines;
  cp.selectedPaymentMethod = s->bill.selectedPaymentMethod;
  // The params type derives from BillTotals, so this assigns the totals part in one step and
  // leaves the other fields as set.
  static_cast<cart::BillTotals&>(cp) = totals;
  cp.splitPeopleCount = s->bill.splitPeopleCount;
  cp.showProductImages = s->display.showProductImages;
  cp.inBottomSheet = false;
  cp.onRemoveSelectedLines = [guardState](QList<int> indexes) -> QCoro::Task<> {
    if (!guardState || !guardState->mounted()) return nothingToDo();
    return guardState->handleMultipleCartItemsRemove(std::move(indexes));
  };
  cp.onPaymentMethodChanged = [guardState](const QString& method) {
    if (guardState) guardState->setState([&] { guardState->bill.selectedPaymentMethod = method; });
  };
  // The pay flow is the checkout feature's; without it there is no pay button.
  if (PosScreenState::hooks().paymentRequested) {
    cp.onPay = [guardState] {
      // The hook is tested again at the press, as it may have been taken away since this pass.
      if (guardState && guardState->mounted() && PosScreenState::hooks().paymentRequested)
        PosScreenState::hooks().paymentRequested(*guardState);
    };
  }
  cp.onEditLineOptions = [guardState](int index) {
    if (guardState && guardState->mounted()) startDetached(guardState->onCustomizeCartItem(index));
  };
  cp.lineHasOptions = [guardState](int index) { return guardState && guardState->hasItemOptions(index); };
  cp.formatCurrency = money;
  if (PosScreenState::hooks().billTitleTapped) {
    const QPointer<ui::CartPanel> panel(cartPanel_);
    cp.onTitleTap = [panel, money] {
      if (panel && PosScreenState::hooks().billTitleTapped) PosScreenState::hooks().billTitleTapped(panel, money);
    };
  }
  cp.hasPausedBills = s->bill.hasPausedBills;
  if (s->bill.selectedTableOrder && onSwitchToWalkIn) cp.onSwitchToWalkIn = onSwitchToWalkIn;
  // An address, not a value: the panel can follow the bounced line between rebuilds, but depends
  // on the state being alive when it reads it.
  cp.bouncedLineIndex = &s->bill.bouncedCartLineIndex;
  cp.screenWidth = sw;
  // Runs after the fields above are set, so it can override them, and before the params are
  // stored, so cartParams_ includes its changes.
  if (decorateCartPanel) decorateCartPanel(cp);
  cartParams_ = cp;
  // cp is copied into cartParams_ before it is moved from. On narrow windows the panel is hidden
  // and not filled, yet cartParams_ is kept up to date.
  if (desktop_) cartPanel_->setParams(std::move(cp));
  ui::MobileBottomCart::Params bp;
  bp.itemCount = totals.totalItems;
  bp.totalAmount = totals.payableAmount;
  bp.formatMoney = money;
  bp.onTap = onOpenCartSheet;
  bp.tableLabel = tableLabel;
  bottomCart_->setParams(bp);
  // Repeated here so that a bounce under way carries on through the refill.
  bottomCart_->setBounced(s->bill.cartBounceActive.value());

  // Tour anchors.
  s->tourTargets.menu = topBar_->menuButton();
  s->tourTargets.tabs = topBar_->modeSwitch();
  s->tourTargets.qr = topBar_->qrButton();
  s->tourTargets.search = grid_->searchBar();
  s->tourTargets.categories = grid_->categoryList();
  s->tourTargets.products = grid_->productsAnchor();
  s->tourTargets.cart = bottomCart_;
  s->tourTargets.payment = cartPanel_->payButton();
}

// ------------------------------------------------------------------ the bill's questions

bool PosScreenState::isPosPageCurrent() const {
  PosScreen* s = screen();
  if (!s || !s->isVisible()) return false;
  if (QApplication::activeModalWidget()) return false;
  // A dialog or sheet of the overlay host lies over the page.
  if (QWidget* w = s->window())
    for (const ui::ResponsiveModal* m : w->findChildren<ui::ResponsiveModal*>())
      if (m->isVisible()) return false;
  if (Navigator* nav = Navigator::global()) {
    QWidget* top = nav->currentScreen();
    // The top screen may be a container around the POS page, so an ancestor still counts as
    // current.
    if (top && top != s && !top->isAncestorOf(s)) return false;
  }
  return true;
}

void PosScreenState::openBarcodeSheet() {
  if (!mounted()) return;
  // The scanner modal may call back after the state is gone. Scanned codes take the same
  // handleBarcodeScan() path as typed ones.
  QPointer<PosScreenState> guard(this);
  ui::BarcodeScannerModal::show(
      screen(),
      [guard](const QString& code) {
        if (guard && guard->mounted()) guard->handleBarcodeScan(code);
      },
      ui::ScanBeep::on);
}

QCoro::Task<std::optional<bool>> PosScreenState::askCancelLines(QString message) {
  // No value means the question was not answered, here because the page is gone; callers must tell
  // it from a plain no. The message comes by value because a reference could dangle while the
  // coroutine is suspended.
  if (!mounted()) co_return std::nullopt;
  cart::CartConfirmSpec spec;
  spec.glyph = ui::Glyph::Delete;
  spec.accent = QColor::fromRgba(ui::colors::kWarning);
  spec.title = kCancelLinesTitle;
  spec.message = message;
  spec.noText = QStringLiteral("ยกเลิก");
  spec.yesText = QStringLiteral("ลบสินค้า");
  auto asking = cart::askCartConfirm(screen(), spec);
  co_return co_await std::move(asking);
}

QCoro::Task<std::optional<bool>> PosScreenState::askKeepTableOrder(QString tableLabel) {
  if (!mounted()) co_return std::nullopt;
  cart::CartConfirmSpec spec;
  spec.glyph = ui::Glyph::Table;
  spec.accent = QColor::fromRgba(ui::scale::kOrange600);
  spec.title = kKeepTableOrderTitle;
  spec.message = QStringLiteral("โต๊ะ ") + tableLabel + QStringLiteral("\nต้องการสั่งอาหารเข้าโต๊ะนี้ต่อหรือไม่?");
  spec.fullMessage = true;
  // No means the walk-in counter; yes keeps the order at the table named in the message.
  spec.noText = QStringLiteral("หน้าร้าน");
  spec.yesText = QStringLiteral("โต๊ะเดิม");
  spec.yesInAccent = false;
  auto asking = cart::askCartConfirm(screen(), spec);
  co_return co_await std::move(asking);
}

QCoro::Task<std::optional<QVariantMap>> PosScreenState::askCustomisation(QVariant note, QList<QVariantMap> toppings,
                                                                         QString variant,
                                                                         QList<QVariantMap> optionGroups,
                                                                         QList<QVariantMap> toppingGroups,
                                                                         QVariantMap product) {
  if (!mounted()) co_return std::nullopt;
  QPointer<PosScreenState> guard(this);
  cart::ProductCustomisationDialog::Params p;
  p.note = note;
  p.toppings = toppings;
  p.variant = variant;
  p.optionGroups = optionGroups;
  p.toppingGroups = toppingGroups;
  p.product = product;
  // The dialog can stay open while the state goes away, so its callbacks check the guard: prices
  // come back empty and refusals are dropped.
  p.priceOf = [guard](const QVariantMap& prod, const QString& size) {
    return guard ? guard->calculatePrice(prod, size) : QVariantMap();
  };
  p.money = [](double amount) { return PosBillState::formatCurrency(amount); };
  p.onTap = [] { PosSoundService::playTapSound(); };
  p.onRefused = [guard](const QString& message) {
    if (guard) guard->showPosToast(message, false);
  };
  auto asking = cart::showOneStopProductModal(screen(), p);
  co_return co_await std::move(asking);
}

// ------------------------------------------------------------------ feedback

void PosScreenState::showPosToast(const QString& message, bool isSuccess, const QString& error, const QString& action,
                                  const QString& icon, const QString& stackTrace) {
  // Logging depends on the error text: a toast without it is shown but not logged. The raw error
  // and stack trace go to the log, while the user sees the cleaned message.
  if (!error.isEmpty()) {
    try {
      ErrorLoggerService::Context ctx;
      ctx.screenName = QStringLiteral("POS Screen");
      if (!action.isEmpty()) ctx.action = action;
      ctx.extra = QVariantMap{{"user_message", message}};
      ErrorLoggerService::instance().logAppError(QStringLiteral("PosScreenError"), error, stackTrace, ctx);
    } catch (...) {
      // The logger's own fault must not keep the message from the user.
    }
  }
  const QString shown = AppToast::sanitizeMessage(message, !isSuccess);
  const QString iconName = !icon.isEmpty() ? icon
                           : isSuccess     ? QStringLiteral("check_circle")
                                           : QStringLiteral("error_outline");
  showTopNotification(QColor::fromRgba(isSuccess ? ui::colors::kSuccess : ui::colors::kError), iconName, shown);
}

void PosScreenState::showTopNotification(const QColor& color, const QString& icon, const QString& text) {
  if (!mounted()) return;
  ui::OverlayHost* host = ui::OverlayHost::resolve(screen());
  if (!host) return;
  // Comes after the host is found, so without a host the card already shown is left alone, and
  // before the new card is made, because the members hold one card and one timer. Skipping it
  // would let the old timer hide the new card early.
  hideTopNotification();
  QPointer<PosScreenState> guard(this);
  auto* card = new ui::PosTopNotification(
      color, ui::posGlyphNamed(icon), text,
      [guard] {
        if (guard) guard->hideTopNotification();
      },
      host);
  topNotificationEntry = card;
  topNotificationTimer = new Timer(this);
  topNotificationTimer->setSingleShot(true);
  connect(topNotificationTimer, &Timer::timeout, this, [guard] {
    if (guard) guard->hideTopNotification();
  });
  topNotificationTimer->start(ui::PosTopNotification::kShowMs);
}

void PosScreenState::hideTopNotification() {
  // Does nothing when no card is up, so it can be called at will. Both objects go through
  // deleteLater(), because this method may run from the timer's own timeout or the card's
  // callback, and deleting the caller there would destroy an object still in use.
  if (topNotificationTimer) {
    topNotificationTimer->stop();
    topNotificationTimer->deleteLater();
    topNotificationTimer = nullptr;
  }
  if (topNotificationEntry) {
    topNotificationEntry->hide();
    topNotificationEntry->deleteLater();
  }
  topNotificationEntry = nullptr;
}

}  // namespace qv
