// The cashier's sales screen for one store. Its state object,
// PosScreenState, keeps the screen's lifecycle and owns the parts that the
// features work on: the catalogue, the bill, the table orders, the display
// options and the scanner input (each a plain object of its own). Its
// operations live in their own source files: pos_screen_api (refresh, store
// record, pictures, table checks), pos_screen_cache (offline load),
// pos_incoming_orders and pos_screen_ui (feedback).
#pragma once

#include <QByteArray>
#include <QColor>
#include <QHash>
#include <QKeyEvent>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "cart/walk_in_draft_store.h"
#include "data/pos_store.h"
#include "pos/pos_bill_state.h"
#include "pos/pos_catalogue_state.h"
#include "pos/pos_display_state.h"
#include "pos/pos_hooks.h"
#include "pos/pos_scanner_state.h"
#include "pos/pos_tables_state.h"

namespace qv {

class Timer;
class PosScreen;
class PosScreenView;
enum class AppLifecycleState;

// The kitchen ticket of an incoming customer order: a six-key slip record
// (brand_name, table_label, order_id, items, total_amount, is_kitchen_ticket).
using IncomingOrderTicket = QVariantMap;

// The /pos/init reply of one refresh, read once: its lists of maps (a
// missing list is empty) and the whole reply for the offline store.
struct PosInitReply {
  QVariantMap data;
  // "unpaid_orders" as the backend listed them.
  QList<QVariantMap> backendOrders;
  QList<QVariantMap> categories, masterCategories, products, toppingGroups, tables, discounts;
  // "table_zone_order": trimmed texts, the empty ones left out.
  QStringList zoneOrder;
  // A hash of the parts the catalogue is made of (categories, master
  // categories, products, topping groups, discounts, tables): equal hashes,
  // equal catalogues.
  QByteArray catalogueHash;
};

class PosScreenState : public QObject, public std::enable_shared_from_this<PosScreenState> {
  Q_OBJECT
 public:
  explicit PosScreenState(QString brandId);
  ~PosScreenState() override;

  // What later features registered with the POS (printing's ticket queue,
  // the hooks told of each screen's start and end).
  static PosHooks& hooks();

  // ---- lifecycle (pos_screen.cpp) ----------------------------------------
  // Attaches the state to its screen widget and starts it.
  void initState(PosScreen* screen);
  void dispose();
  bool mounted() const { return !disposed_ && screen_ != nullptr; }
  PosScreen* screen() const { return screen_.data(); }
  const QString& brandId() const { return brandId_; }

  // The only way to change screen state: a no-op once unmounted; otherwise
  // runs the change and asks for one coalesced rebuild.
  void setState(const std::function<void()>& change = {});

  QCoro::Task<> loadSessionAndInit();
  QCoro::Task<> handleNetworkReconnected();
  void onPosDataNotified();
  void didChangeAppLifecycleState(AppLifecycleState state);
  void didHaveMemoryPressure();
  QCoro::Task<std::optional<QString>> getValidToken();
  // Connectivity notification (list of connection kinds).
  void onConnectivityChanged(const QStringList& kinds);

  // ---- cache (pos_screen_cache.cpp) --------------------------------------
  QCoro::Task<> loadCachedPosData();

  // ---- data refresh, brand settings, pictures, table checks (pos_screen_api.cpp)
  QCoro::Task<> fetchPosData(bool forceRefreshIfRunning = false);
  QCoro::Task<> performFetchPosData();
  QCoro::Task<> fetchBrandSettings();
  // The store logo's local copy that slips print, from the record's link.
  static QCoro::Task<> copyStoreLogo(QString brand, QString link);
  QCoro::Task<> ensurePosImageDirectory();
  QCoro::Task<> cacheProductImages(QList<QVariantMap> products);
  // Bill lines and unpaid order lines take their product's picture.
  void syncCartImagesFromProducts();
  QCoro::Task<> restoreActiveTableOrderIfAny();
  // True only when the backend says this table order was paid elsewhere.
  QCoro::Task<bool> checkIfOrderAlreadyPaid(QVariantMap order);
  // The steps of one refresh that may fail into the cache fallback (fetch,
  // reconcile, one state change, cache); true when the screen was found
  // unmounted and the refresh ended early.
  QCoro::Task<bool> refreshFromBackend();
  static constexpr int kPaidCheckTimeoutMs = 3000;
  static constexpr int kImageDownloadTimeoutMs = 15000;

  // ---- incoming orders (pos_incoming_orders.cpp) -------------------------
  void setupIncomingOrders();
  void onRealtimeChange();
  void onRealtimeNewOrder(const QVariantMap& message);
  QCoro::Task<> refreshAndMaybePrintIncomingOrder(QVariantMap message);
  QCoro::Task<> handleIncomingNewOrder(QVariantMap order);
  QCoro::Task<> autoPrintKitchenTicketForOrder(QVariantMap order);
  QCoro::Task<bool> autoPrintGateOpen();
  static std::optional<QString> nonEmptyText(const QVariant& value);
  static std::optional<QString> messageOrderId(const QVariantMap& message);
  static std::optional<QVariantMap> messageOrderData(const QVariantMap& message);
  std::optional<IncomingOrderTicket> receiptDataFromMessageOrderData(const QVariantMap& message) const;
  std::optional<QVariantMap> findIncomingOrder(const std::optional<QString>& orderId,
                                               const QSet<QString>& knownIds) const;
  std::optional<QVariantMap> findOrderById(const QString& orderId) const;
  QString ticketBrandName() const;
  // The staff's own order ("channel" "staff_pos" or "pos", or "is_local"),
  // read from the order or from a message's order data.
  static bool isStaffOrder(const QVariantMap& order);
  // A message without an order id whose table, lines and total were seen
  // within the window (then true), else remembered now.
  bool repeatsRecentContent(const QVariantMap& message);
  static constexpr qint64 kAnonymousRepeatMs = 30'000;
  // The last id a ticket without an order id took from the time; the next
  // one moves on by one when the time has not, so two never share an id.
  mutable qint64 lastAnonymousTicketMs_ = 0;

  // ---- drag reorder of products and categories (pos_drag_reorder.cpp) ----
  // A long press lifted a product tile.
  void startPosDrag(const QString& productId);
  // One live move of the dragged product onto the target's place; at most
  // one every kLiveReorderGapMs, and never twice onto the same target in a
  // row. True when the product moved.
  bool liveReorderPosProduct(const QString& draggedId, const QString& targetId);
  static constexpr qint64 kLiveReorderGapMs = 70;
  // The drag ended or was dropped: a drag that moved something is kept in
  // the preferences and the local tables and sent to the maker API. A
  // second call for the same drag only clears the dragged id.
  QCoro::Task<> finalizePosDragReorder();
  // The drag was cancelled (Escape): the order before the lift comes back
  // and nothing is stored or sent.
  void cancelPosDrag();
  // The category row's new order (all its chips, "ALL" included).
  QCoro::Task<> savePosCategoriesOrder(QList<QVariantMap> chips);
  // Order changes that got no answer (offline) are kept per store and sent
  // again here: on reconnect and after the start-up refresh. A newer order
  // of the same kind replaces a kept one.
  QCoro::Task<> sendPendingReorders();
  // The reorder requests have no time-out of their own; this is where the
  // transport gives up.
  static constexpr int kReorderRequestTimeoutMs = 60000;

  // ---- the bill (pos_cart_actions.cpp) -------------------------------------
  // A product's price in one size after the best active discount.
  QVariantMap calculatePrice(const QVariantMap& product, const QString& variant) const;
  QList<QVariantMap> standaloneToppingProducts() const;
  QList<QVariantMap> getToppingGroupsForProduct(const QVariantMap& product) const;
  QList<QVariantMap> getProductOptions(const QVariantMap& product) const;
  // Whether the shown bill line offers the customise action.
  bool hasItemOptions(int lineIndex) const;
  // The "sub" of the access token ("unknown" without one) and that id when
  // it is a UUID.
  QString currentUserId() const;
  QVariant currentUserUuidOrNull() const;
  // A product tap or a found barcode: one more unit on the bill.
  QCoro::Task<> handleProductClick(QVariantMap product);
  QCoro::Task<> addToCart(QVariantMap product);
  // Start-up: the newest pending walk-in draft back into the bill, then
  // whether the store has held bills.
  QCoro::Task<> restoreWalkInDraftOrder();
  QCoro::Task<> checkPausedBillsCount();
  // The bill's chosen lines off the bill (walk-in: after one confirmation).
  QCoro::Task<> handleMultipleCartItemsRemove(QList<int> indexes);
  QCoro::Task<> onCancelWalkInMultipleCartItemsClick(QList<int> indexes);
  // The customisation dialog for one bill line, and its write-back.
  QCoro::Task<> onCustomizeCartItem(int lineIndex);
  // The top bar's mode buttons.
  QCoro::Task<> handleTabChange(QString mode);
  cart::WalkInDraftStore& draftStore() { return draftStore_; }
  // The draft writes an add started (each add starts its own, in order).
  int pendingDraftWrites() const { return pendingDraftWrites_; }

  // ---- barcode input (pos_barcode_actions.cpp) ----------------------------
  // The key filter and the scanner service's codes, while the screen lives.
  void attachBarcodeInput();
  void detachBarcodeInput();
  // True when the key was taken (the Enter that ends a wedge code).
  bool handleGlobalHardwareKey(QKeyEvent* event);
  void handleBleBarcodeScan(const QString& code);
  void handleBarcodeScan(const QString& code);
  // The POS page is the one in front (no dialog, sheet or other page on top).
  bool isPosPageCurrent() const;
  // The barcode sheet; its code goes to handleBarcodeScan.
  void openBarcodeSheet();

  // ---- the bill's questions (pos_screen_ui.cpp) ---------------------------
  // "ยืนยันลบสินค้า": yes, no, or none when dismissed.
  QCoro::Task<std::optional<bool>> askCancelLines(QString message);
  // "เพิ่มสินค้าเข้าโต๊ะ?": yes keeps the table, no goes to the walk-in bill.
  QCoro::Task<std::optional<bool>> askKeepTableOrder(QString tableLabel);
  static inline const QString kCancelLinesTitle = QStringLiteral("ยืนยันลบสินค้า");
  static inline const QString kKeepTableOrderTitle = QStringLiteral("เพิ่มสินค้าเข้าโต๊ะ?");
  // The customisation dialog; the ProductCustomisation map or none.
  QCoro::Task<std::optional<QVariantMap>> askCustomisation(QVariant note, QList<QVariantMap> toppings, QString variant,
                                                           QList<QVariantMap> optionGroups,
                                                           QList<QVariantMap> toppingGroups, QVariantMap product);

  // ---- feedback (pos_screen_ui.cpp) --------------------------------------
  // The screen's own message at the top. With an error, the error is logged
  // with the text as given; the text shown is sanitised. icon names a glyph
  // ("check_circle", "error_outline", "info", "restaurant", "table", ...).
  void showPosToast(const QString& message, bool isSuccess = true, const QString& error = {},
                    const QString& action = {}, const QString& icon = {}, const QString& stackTrace = {});
  void showTopNotification(const QColor& color, const QString& icon, const QString& text);
  void hideTopNotification();

  // ---- the parts, each owned by its feature -------------------------------
  PosCatalogueState catalogue;
  PosBillState bill;
  PosTablesState tables;
  PosDisplayState display;
  PosScannerState scanner;

  // ---- the screen's own state --------------------------------------------
  PosTourTargets tourTargets;
  std::function<void(const std::function<void()>&)> mobileCartSheetRefresh;
  QString cashierDisplayName = QStringLiteral("พนักงาน");
  // The store record (from the settings endpoint or its cache) and tax id.
  QVariantMap brandRecord;
  QString brandTaxId;
  // A refresh is in flight; joiners of fetchPosData wait for fetchFinished.
  bool isFetchingPosData = false;
  bool refetchPending = false;
  QPointer<QWidget> topNotificationEntry;
  Timer* topNotificationTimer = nullptr;
  Timer* refreshTimer = nullptr;
  int connectivitySubscription = 0;
  bool wasOffline = false;
  std::optional<QString> authToken;
  // The last connectivity list delivered (equal lists in a row count once).
  std::optional<QStringList> lastConnectivityKinds;

 signals:
  // One coalesced request to rebuild after setState.
  void rebuildRequested();
  // The refresh in flight has ended (joiners of fetchPosData wait for it).
  void fetchFinished();
  // Start-up has finished (or stopped early at a permission redirect).
  void startupFinished();

 private:
  // The four steps of refreshFromBackend (pos_screen_api.cpp).
  // 1. Fetch: everything at once from /pos/init.
  QCoro::Task<PosInitReply> fetchPosInit();
  // 2. Reconcile: the backend's unpaid orders with this device's pending
  //    table orders (builtHere: the selected order still being built here;
  //    onScreen: the orders of the selected bill, whose lines it holds).
  QCoro::Task<QList<QVariantMap>> reconcileUnpaidOrders(PosInitReply reply, QSet<QString> builtHere,
                                                        QSet<QString> onScreen);
  // 3. One state change: catalogue (when its hash differs from the one it
  //    was last replaced from), tables and unpaid orders replaced, the
  //    selected table order kept in step. Returns the new customer orders.
  QList<QVariantMap> applyPosInit(const PosInitReply& reply, const QList<QVariantMap>& unpaid,
                                  const QSet<QString>& builtHere);
  // 4. Cache: topping groups, picture files carried over, the catalogue
  //    stored for offline use (only when it changed since this screen last
  //    stored it), then the picture pass.
  QCoro::Task<> cachePosInit(PosInitReply reply);

  QString brandId_;
  // The catalogue hash of the answer this screen last stored for offline
  // use, and PosStore::catalogueWrites() right after: an answer with the
  // same hash is not written again while no other catalogue write came.
  QByteArray storedCatalogueHash_;
  quint64 writesWhenStored_ = 0;
  // The last /pos/init answer read and its reading, reused for the same
  // bytes (an idle store answers the same every 5 seconds).
  QByteArray lastPosInitBody_;
  std::optional<PosInitReply> lastPosInit_;
  QPointer<PosScreen> screen_;
  bool disposed_ = false;
  bool rebuildQueued_ = false;
  QMetaObject::Connection versionListener_;
  QMetaObject::Connection lifecycleListener_;
  PosStore store_;
  cart::WalkInDraftStore draftStore_;
  int pendingDraftWrites_ = 0;
  // Set by the first walk-in add or cancel on this screen: from then on the
  // start-up restore has nothing to bring back (a bill emptied by a cancel
  // looks blank, yet its draft is still on its way to being cancelled).
  bool walkInBillTouched_ = false;
  // One reorder request; false when it got no answer (kept for later).
  QCoro::Task<bool> postReorder(QString path, QVariantMap body);
  void keepPendingReorder(const QString& path, const QVariantMap& body, bool pending);
  bool sendingPendingReorders_ = false;
  // Content keys of realtime orders without an id, with when they came.
  QHash<QString, qint64> recentAnonymousOrders_;
  QCoro::Task<> persistAdd(QString addTime, QString draftId, QString lineId, QVariantMap price, QVariantMap product,
                           qint64 quantity);
};

// The screen element: owns its state and its view.
class PosScreen : public QWidget {
  Q_OBJECT
 public:
  explicit PosScreen(QString brandId, QWidget* parent = nullptr);
  ~PosScreen() override;

  const QString& brandId() const { return brandId_; }
  PosScreenState* state() const { return state_.get(); }
  std::shared_ptr<PosScreenState> sharedState() const { return state_; }
  PosScreenView* view() const { return view_; }

 private:
  QString brandId_;
  std::shared_ptr<PosScreenState> state_;
  PosScreenView* view_ = nullptr;
};

// The "/pos" route: a spinner while the stored store id is read, then the
// sign-in page (no store) or the POS screen for that store.
class PosScreenRoute : public QWidget {
  Q_OBJECT
 public:
  explicit PosScreenRoute(QWidget* parent = nullptr);
  QWidget* content() const { return content_; }

 private:
  QCoro::Task<> resolve();
  QPointer<QWidget> content_;
};

}  // namespace qv
