// The cashier's sales screen for one store. All of its state lives in one
// object, PosScreenState, shared by the data refresh, the incoming-order
// handling, the layouts and the bill; each group of its operations lives in
// its own source file (pos_screen_api, pos_screen_cache, pos_screen_fcm,
// pos_screen_cart, pos_screen_ui).
#pragma once

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "cart/bill_totals.h"
#include "core/safe_value_notifier.h"
#include "pos/pos_hooks.h"

namespace qv {

class Timer;
class PosScreen;
class PosScreenView;
enum class AppLifecycleState;

// What the table selector shows: fixed copies taken when published.
struct TableSelectorData {
  QList<QVariantMap> tables;
  QList<QVariantMap> orders;
  bool loading = true;
  QStringList zoneOrder;
  bool operator==(const TableSelectorData& o) const {
    return loading == o.loading && tables == o.tables && orders == o.orders && zoneOrder == o.zoneOrder;
  }
};

// The kitchen ticket of an incoming customer order: a six-key slip record
// (brand_name, table_label, order_id, items, total_amount, is_kitchen_ticket).
using IncomingOrderTicket = QVariantMap;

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
  void publishTableSelectorData(bool loading);
  static QString generateTableToken();
  QCoro::Task<std::optional<QString>> getValidToken();
  // Connectivity notification (list of connection kinds).
  void onConnectivityChanged(const QStringList& kinds);

  // ---- cache (pos_screen_cache.cpp) --------------------------------------
  QCoro::Task<> loadCachedPosData();
  int comparePosProducts(const QVariantMap& a, const QVariantMap& b) const;

  // ---- data refresh, brand settings, pictures, table checks (pos_screen_api.cpp)
  QCoro::Task<> fetchPosData(bool forceRefreshIfRunning = false);
  QCoro::Task<> performFetchPosData();
  QCoro::Task<> fetchBrandSettings();
  QCoro::Task<> ensurePosImageDirectory();
  QCoro::Task<> cacheProductImages(QList<QVariantMap> products);
  void syncCartImagesFromProducts();
  QString productImageUrl(const QVariantMap& product) const;
  static QString deterministicUrlHash(const QString& url);
  QCoro::Task<> restoreActiveTableOrderIfAny();
  // True only when the backend says this table order was paid elsewhere.
  QCoro::Task<bool> checkIfOrderAlreadyPaid(QVariantMap order);
  // Steps of one refresh that may fail into the cache fallback; true when the
  // screen was found unmounted and the refresh ended early.
  QCoro::Task<bool> refreshFromBackend();
  static constexpr int kPaidCheckTimeoutMs = 3000;
  static constexpr int kImageDownloadTimeoutMs = 15000;

  // ---- incoming orders (pos_screen_fcm.cpp) ------------------------------
  void setupFCM();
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

  // ---- bill and table orders (pos_screen_cart.cpp) -----------------------
  static double orderTotal(const QVariantMap& order);
  QList<QVariantMap> unpaidTableOrders() const;
  static QString tableIdentityForOrder(const QVariantMap& order);
  static QStringList sourceOrderIdsFor(const QVariantMap& order);
  static bool isUuid(const QString& text);
  void triggerCartBounce(std::optional<int> lineIndex = std::nullopt);
  // The bill's figures, from the bill feature's arithmetic.
  cart::BillTotals billTotals() const;
  int totalItems() const;
  double rawTotal() const;
  double payableAmount() const;
  static QString formatCurrency(double amount);

  // ---- feedback (pos_screen_ui.cpp) --------------------------------------
  // The screen's own message at the top. With an error, the error is logged
  // with the text as given; the text shown is sanitised. icon names a glyph
  // ("check_circle", "error_outline", "info", "restaurant", "table", ...).
  void showPosToast(const QString& message, bool isSuccess = true, const QString& error = {},
                    const QString& action = {}, const QString& icon = {}, const QString& stackTrace = {});
  void showTopNotification(const QColor& color, const QString& icon, const QString& text);
  void hideTopNotification();

  // ---- state (every field starts as the screen's first view needs it) ----
  PosTourTargets tourTargets;
  std::function<void(const std::function<void()>&)> mobileCartSheetRefresh;
  SafeValueNotifier<bool> cartBounceActive{false};
  SafeValueNotifier<std::optional<int>> bouncedCartLineIndex{std::nullopt};
  bool printInProgress = false;
  bool isProcessingPayment = false;
  bool hasPausedBills = false;
  QString posMode = QStringLiteral("pos");
  QString selectedCategoryId = QStringLiteral("ALL");
  QString selectedPaymentMethod = QStringLiteral("cash");
  bool showProductImages = true;
  bool showProductNames = true;
  bool showBarcodeProducts = true;
  QString productTileSize = QStringLiteral("normal");
  int splitPeopleCount = 1;
  QString cashierDisplayName = QStringLiteral("พนักงาน");
  QList<QVariantMap> categoryList;
  QList<QVariantMap> masterCategoryList;
  QStringList categoryOrder;
  QStringList productOrder;
  QStringList tableZoneOrder;
  QList<QVariantMap> productList;
  std::optional<QString> draggingProductId;
  std::optional<QString> lastReorderTargetId;
  QDateTime lastReorderAt = QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
  bool reorderChanged = false;
  QList<QVariantMap> tableList;
  QList<QVariantMap> discountList;
  QList<QVariantMap> toppingGroups;
  QList<QVariantMap> cartLines;
  QList<QVariantMap> cancelledCartLines;
  std::optional<QString> walkInDraftOrderId;
  QList<QVariantMap> unpaidOrders;
  QSet<QString> seenUnpaidOrderIds;
  bool unpaidBaselineReady = false;
  // A refresh is in flight; joiners of fetchPosData wait for fetchFinished.
  bool isFetchingPosData = false;
  bool refetchPending = false;
  bool isCachingImages = false;
  SafeValueNotifier<TableSelectorData> tableSelectorNotifier{TableSelectorData{}};
  QVariantMap brandRecord;
  QString brandTaxId;
  std::optional<QVariantMap> selectedTableOrder;
  QString searchText;
  QString wedgeBuffer;
  QDateTime lastWedgeKeyAt = QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
  QString lastScannedCode;
  QDateTime lastScannedAt = QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
  QPointer<QWidget> topNotificationEntry;
  Timer* topNotificationTimer = nullptr;
  Timer* refreshTimer = nullptr;
  int connectivitySubscription = 0;
  bool wasOffline = false;
  std::optional<QString> authToken;
  // The last connectivity list delivered (equal lists in a row count once).
  std::optional<QStringList> lastConnectivityKinds;
  // Ids the backend itself listed as unpaid at some refresh (not local merges).
  QSet<QString> backendListedOrderIds;

 signals:
  // One coalesced request to rebuild after setState.
  void rebuildRequested();
  // The refresh in flight has ended (joiners of fetchPosData wait for it).
  void fetchFinished();
  // Start-up has finished (or stopped early at a permission redirect).
  void startupFinished();

 private:
  QString brandId_;
  QPointer<PosScreen> screen_;
  bool disposed_ = false;
  bool rebuildQueued_ = false;
  QMetaObject::Connection versionListener_;
  QMetaObject::Connection lifecycleListener_;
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
