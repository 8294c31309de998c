// The paths the program calls: the maker API under "/api", the presence
// service's "/heartbeat", the hosted backend's user endpoint and public image
// store, the image host, and the customer self-ordering stand-in. One route
// table (api.cpp) maps method and path to a handler; the handlers live in a
// file per resource: session_api, account_api, status_api, settings_api,
// pos_api, sync_api, orders_api, images_api, kitchen_api, promotions_api;
// the loads every device of a store makes are answered off the event thread
// (load_api), and what a store may hold of them is bounded (store_bounds).
//
// Password hashing and checks run on a small pool of worker threads and
// answer back on the event thread, so a sign-in never holds up the other
// requests; failed sign-ins are limited per address and per account.
#pragma once

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <QVariant>
#include <deque>
#include <functional>

#include "http_server.h"
#include "server_limits.h"
#include "signin_limiter.h"

namespace qvs {

class Store;
class Realtime;
class Db;

class Api {
 public:
  using Respond = HttpServer::Respond;

  Api(Store& store, Realtime& realtime, const Limits& limits = Limits());
  ~Api();

  // Answers through `respond`, at once or (after a password check) later.
  void handle(const HttpRequest& req, Respond respond);
  // Whether an access token is valid and its user belongs to the store.
  bool tokenAllowsBrand(const QString& token, const QString& brandId);
  // Whether an upgrade request carries the backend's anonymous key.
  bool validApiKey(const QString& key) const;

  struct User {
    QString id, email, sessionId;
  };
  // One product of a set-up or completion body, checked.
  struct SetupProduct {
    QString name, category, imageUrl, imageName;
    double price = 0, special = 0, jumbo = 0;
    QJsonArray options;
    bool recommended = false;
  };
  struct Event {
    QString brand, table, type;
    QJsonObject record, old;
    QString broadcastEvent;  // non-empty: a broadcast instead of a change
  };

 private:
  enum Method { kGet = 1, kPost = 2, kPatch = 4, kDelete = 8 };
  using Handler = HttpResponse (Api::*)(const HttpRequest&);
  // Takes the request and answers it itself, now or later.
  using LaterHandler = void (Api::*)(const HttpRequest&, Respond);
  struct Route {
    int methods;   // Method bits
    QString path;  // exact, or a prefix when it ends in "/"
    Handler handler = nullptr;
    LaterHandler later = nullptr;
  };
  static constexpr char kPublicImagePrefix[] = "/storage/v1/object/public/images/";
  static constexpr char kImageHostPrefix[] = "/images/";
  static const QList<Route>& routes();
  const Route& route(const HttpRequest& req);
  // Runs one step of a request: an ApiError or any other exception becomes
  // the error answer; the realtime events of a step that succeeded are
  // published after it.
  HttpResponse guarded(const HttpRequest& req, const std::function<HttpResponse()>& step);

  // What a password job is for. Sign-in checks go before other jobs on the
  // workers; sign-ups may hold only half of the queue, so a flood of them
  // leaves room for the checks of existing accounts.
  enum class HashWork { SignIn, SignUp, Other };
  // Runs `job` on the password workers and then `then` on the event thread
  // with its result, guarded, and answers with what it returns. With too
  // many jobs (of the kind) already waiting, answers 503 at once and returns
  // false.
  bool offThread(const HttpRequest& req, std::function<QVariant()> job,
                 std::function<HttpResponse(const QVariant&)> then, Respond respond, HashWork work = HashWork::Other);
  bool hashQueueFull(HashWork work) const;
  static HttpResponse busy();
  // The password check of a sign-in. While the address or the account has
  // used up its failed attempts, `then` gets retryAfterSecs > 0 and no check
  // is made; otherwise userId is the user's when e-mail and password match,
  // else empty.
  struct SignIn {
    QString userId;
    int retryAfterSecs = 0;
  };
  void signIn(const HttpRequest& req, const QString& email, const QString& password, Respond respond,
              std::function<HttpResponse(const SignIn&)> then);
  static HttpResponse tooManyAttempts(int retryAfterSecs);

  // Sessions and the hosted backend's sign-in (session_api.cpp).
  void login(const HttpRequest& req, Respond respond);
  HttpResponse loggedIn(const QString& userId);
  HttpResponse refresh(const HttpRequest& req);
  HttpResponse logout(const HttpRequest& req);
  HttpResponse profile(const HttpRequest& req);
  HttpResponse backendUser(const HttpRequest& req);
  void authorize(const HttpRequest& req, Respond respond);
  HttpResponse authorized(const QString& userId, const QString& provider, const QString& redirect);
  // Tokens of a session; startSession also creates it (inside the caller's
  // transaction).
  QJsonObject issueSession(const QString& userId, const QString& sessionId);
  QJsonObject startSession(const QString& userId);
  // Sign-up, one-time codes, recovery and the first shop (account_api.cpp).
  void registerUser(const HttpRequest& req, Respond respond);
  HttpResponse registered(const QString& email, const QString& passwordHash);
  HttpResponse verifyOtp(const HttpRequest& req);
  HttpResponse resendOtp(const HttpRequest& req);
  HttpResponse recovery(const HttpRequest& req);
  void updatePassword(const HttpRequest& req, Respond respond);
  QString passwordOwner(const HttpRequest& req, const QString& ticket, bool spend);
  HttpResponse setupProfile(const HttpRequest& req);
  // The first menu and tables, the store templates and their completion,
  // the hosted template tables (onboarding_api.cpp).
  HttpResponse setupBrand(const HttpRequest& req);
  HttpResponse setupInitial(const HttpRequest& req);
  HttpResponse onboardingTemplates(const HttpRequest& req);
  HttpResponse onboardingComplete(const HttpRequest& req);
  HttpResponse hostedRest(const HttpRequest& req);
  QString ownedSetupBrand(const HttpRequest& req, const User& u, const QString& named);
  void addSetupMenu(const QString& brand, const QList<SetupProduct>& products);
  void setupTables(const QString& brand, int count, bool shrink);
  bool setupCompleted(const QString& brand);
  void markSetupCompleted(const QString& brand, const QString& timezone);
  void ensureTemplateTables();
  QJsonArray templateRows(const QString& table, bool activeOnly, const QString& orderBy);
  bool templatesReady_ = false;
  // Makes a code for the address, stores its hash and writes the mail to the
  // outbox folder.
  void mailCode(const QString& email, const QString& purpose);

  // Status, error logs, presence, push tokens (status_api.cpp).
  HttpResponse appVersion(const HttpRequest& req);
  HttpResponse logError(const HttpRequest& req);
  HttpResponse heartbeat(const HttpRequest& req);
  HttpResponse updateFcm(const HttpRequest& req);
  // The store record (settings_api.cpp).
  HttpResponse settings(const HttpRequest& req);
  // The customer pages' themes (themes_api.cpp).
  HttpResponse themes(const HttpRequest& req);
  HttpResponse applyTheme(const HttpRequest& req);
  void ensureThemePictures();
  void requireSettingsWrite(const User& u, const QString& brand, const QJsonObject& patch);
  QString themeModeOf(const QString& brand);
  bool mayChangeTheme(const User& u, const QString& brand);
  // POS bill checks (pos_api.cpp; its start data is a load, below).
  HttpResponse checkOrderStatus(const HttpRequest& req);
  // A table bill paid on a device (checkout_api.cpp): its orders closed and
  // the table's used QR token replaced; no payment is booked here.
  HttpResponse posCheckout(const HttpRequest& req);
  // The table's access token, when it is one of the used ones, becomes the
  // first of next (or a fresh one when next is empty or taken).
  void rotateTableToken(const QString& brand, const QString& tableId, const QStringList& used, const QStringList& next);
  // The store's bills of a period, a page at a time (receipts_api.cpp).
  HttpResponse receipts(const HttpRequest& req);
  // The sales report of a period (dashboard_api.cpp).
  HttpResponse dashboard(const HttpRequest& req);
  // The same, answered late while the admin switch "dashboard-hold" says so.
  void dashboardRoute(const HttpRequest& req, Respond respond);
  // The dashboard's product and ingredient stock reports of a period
  // (inventory_dashboard_api.cpp).
  HttpResponse inventoryDashboard(const HttpRequest& req);
  // The catalogue's order and new products, owner only (catalogue_api.cpp).
  HttpResponse postProducts(const HttpRequest& req);
  HttpResponse postCategories(const HttpRequest& req);
  HttpResponse reorderProducts(const QString& brand, const QJsonObject& body, bool retail);
  QString ownerScope(const HttpRequest& req, const QJsonObject& body);
  QString productCategory(const QString& brand, const QJsonObject& body);
  // Retail goods and the central catalogue (master_products_api.cpp).
  HttpResponse masterProducts(const HttpRequest& req);
  HttpResponse saveMasterProduct(const User& u, const QString& brand, const HttpRequest& req, const QJsonObject& body,
                                 const QJsonArray& categories);
  HttpResponse deleteMasterProduct(const HttpRequest& req);
  HttpResponse adminProducts(const HttpRequest& req);
  // The food menu and its categories (menu_api.cpp).
  HttpResponse productsRoute(const HttpRequest& req);
  HttpResponse saveMenuProduct(const QString& brand, const HttpRequest& req, const QJsonObject& body);
  HttpResponse deleteMenuProduct(const HttpRequest& req);
  HttpResponse categoriesRoute(const HttpRequest& req);
  HttpResponse masterCategoriesRoute(const HttpRequest& req);
  // The store of a menu request; a change also needs the menu permission
  // (or alsoKey).
  QString menuScope(const HttpRequest& req, const QJsonObject& body, bool write, const QString& alsoKey = {});
  // Discounts and storefront banners (promotions_api.cpp): each needs its
  // own permission key, reads included.
  HttpResponse discounts(const HttpRequest& req);
  HttpResponse banners(const HttpRequest& req);
  QJsonObject discountRecord(const QString& id);
  // A store's discounts as /pos/init serves them, for pricing an order here.
  QJsonArray posDiscounts(const QString& brand);
  QVariant bannerPicture(const QJsonObject& body);
  // Ingredients, their categories, units and movements (ingredients_api.cpp),
  // and the recipes of menu products (recipes_api.cpp). Reads take the token
  // as Bearer or in "x-pos-token".
  HttpResponse ingredientsRoute(const HttpRequest& req);
  HttpResponse recipesRoute(const HttpRequest& req);
  // Product stock of the retail goods (stock_api.cpp): goods-in and
  // adjustments, the balance, its overview and the transactions.
  HttpResponse stockRoute(const HttpRequest& req);
  // Goods receipts and waste, booked once per "Idempotency-Key".
  HttpResponse stockWrite(Db& db, const QString& brand, const QString& userId, const QString& action,
                          const HttpRequest& req, const QJsonObject& body);
  // Refuses with 403 unless the user holds one of the keys.
  void requireAnyPermission(const User& user, const QString& brandId, const QStringList& keys);
  // Pictures (images_api.cpp).
  HttpResponse publicImage(const HttpRequest& req);
  HttpResponse hostImage(const HttpRequest& req);
  HttpResponse image(const QString& relPath);

  // Staff accounts, uploads, profile changes, account deletion (staff_api.cpp).
  void staffRoute(const HttpRequest& req, Respond respond);
  HttpResponse staffList(const HttpRequest& req);
  HttpResponse staffRemove(const HttpRequest& req);
  QString staffBrand(const HttpRequest& req, const User& u);
  HttpResponse upload(const HttpRequest& req);
  // The receipt-scan accuracy reports (ocr_scans_api.cpp).
  HttpResponse ocrScans(const HttpRequest& req);
  void profileRoute(const HttpRequest& req, Respond respond);
  HttpResponse patchProfile(const HttpRequest& req);
  HttpResponse accountDeletion(const HttpRequest& req);
  void staffSchema();
  // The shop the user last switched to (empty: none stored), the user's own
  // shop, and what the profile says of both and of a pending invitation.
  QString currentBrandOf(const QString& userId);
  QString ownBrandOf(const QString& userId);
  void addProfileExtras(QJsonObject& profile, const QString& userId, const QString& email);
  bool staffSchemaReady_ = false;

  // Identity and store scope of a request (api.cpp).
  User requireUser(const HttpRequest& req);
  QString scopeBrand(const HttpRequest& req, const User& user, const QStringList& bodyBrands, bool required);
  bool isMember(const QString& userId, const QString& brandId);
  QString roleIn(const QString& userId, const QString& brandId);
  // Refuses with 403 unless the user holds the permission key of the
  // program's screen the request comes from, by the program's own rule:
  // the store's owner holds every key; staff hold the keys they were given
  // ("menu" also opens "menu_management", "receipt_history" also
  // "receipt"); "*" counts only for members who are not staff.
  void requirePermission(const User& user, const QString& brandId, const QString& key);

  // "/pos/sync" and its forms (sync_api.cpp).
  HttpResponse posSync(const HttpRequest& req);
  void syncPayment(const QString& brand, const QJsonObject& p, bool& duplicate);
  void syncCancelOrder(const QString& brand, const QJsonObject& p, bool& duplicate);
  void syncSaveTableOrder(const QString& brand, const QJsonObject& p);
  void syncCancelOrderItem(const QString& brand, const QJsonObject& p, bool& duplicate);
  // A cancel applied: the named orders of the store and the payment (when
  // given and booked) marked cancelled; returns how many rows changed.
  struct Cancel {
    QStringList orderIds;
    QString at, by, reason;
  };
  int applyCancel(const QString& brand, const Cancel& c, const QString& paymentId);
  // Lines merged into the paid bills from a bill the payment does not name
  // go back to that bill, open, on the table they now stand on.
  void returnMergedLines(const QString& brand, const QStringList& paidOrders, const QStringList& namedLines);

  // Table bills moved or merged, and table-change notices (tables_api.cpp).
  HttpResponse tableAction(const HttpRequest& req);
  HttpResponse sendNotification(const HttpRequest& req);
  // POST "/tables" and its actions, the table tokens (tables_write_api.cpp).
  static constexpr int kMaxTableTokens = 200;
  HttpResponse postTables(const HttpRequest& req);
  HttpResponse reorderTables(const QString& brand, const QJsonObject& body);
  HttpResponse reorderTableZones(const QString& brand, const QJsonObject& body);
  HttpResponse generateTableTokens(const QString& brand, const QJsonObject& body);
  void tableTokensSchema();
  // GET, the saves without an action, the zone move and DELETE of the
  // owner's table screen (tables_manage_api.cpp).
  HttpResponse tablesRoute(const HttpRequest& req);
  HttpResponse listTables(const HttpRequest& req);
  HttpResponse deleteTable(const HttpRequest& req);
  HttpResponse saveTables(const User& u, const QString& brand, const HttpRequest& req, const QJsonObject& body);
  HttpResponse moveTablesToZone(const QString& brand, const QJsonObject& body);
  void requireTableWriter(const User& u, const QString& brand);
  QString insertTable(const QString& brand, const QJsonObject& entry, qint64 sortOrder);
  qint64 nextTableSortOrder(const QString& brand);
  bool tableTokenTaken(const QString& token, const QString& exceptId);
  QString freshTablePasscode();
  QStringList activeTableTokens(const QString& tableId);
  void dropUsedTableTokens(const QString& brand, const QString& tableId, const QStringList& used);
  // The store's table QR mode: "static" unless its record or config says otherwise.
  QString tableQrMode(const QString& brand);
  bool tableTokensReady_ = false;

  // Shared topping groups, and what food products keep of toppings and
  // option groups (toppings_api.cpp).
  HttpResponse toppings(const HttpRequest& req);
  HttpResponse upsertToppingGroup(const User& u, const QString& brand, const HttpRequest& req, const QJsonObject& body);
  void toppingSchema();
  // Writes the product's "options" and "topping_group_ids" when the body
  // names them (400 naming a bad one); absent keys keep what is stored.
  void writeProductToppingFields(const QString& productId, const QJsonObject& body);
  // A product row's stored topping_group_ids as the list the API serves.
  static void addToppingFields(QJsonObject& product, const QVariantMap& row);

  // The kitchen screen's orders and changes (kitchen_api.cpp).
  HttpResponse kitchenOrders(const HttpRequest& req);
  HttpResponse kitchenUpdateStatus(const HttpRequest& req);
  HttpResponse kitchenUpdateItemStatus(const HttpRequest& req);
  HttpResponse kitchenCancelOrder(const HttpRequest& req);
  QString kitchenBrand(const HttpRequest& req, const User& u, const QJsonObject& body);
  QString kitchenStateOf(const QString& brand, const QString& orderId, QString* billStatus);
  void setKitchenState(const QString& brand, const QString& orderId, const QString& state);

  // Order rows, their events, and customer orders (orders_api.cpp).
  HttpResponse customerOrder(const HttpRequest& req);
  QVariantMap tableOfLink(const QString& link, QString& token);
  QString upsertOrder(const QString& brand, const QJsonObject& o);
  QString upsertItem(const QString& brand, const QString& orderId, const QJsonObject& item);
  void releaseTableIfFree(const QString& brand, const QString& tableId);
  void setTableStatus(const QString& brand, const QString& tableId, const QString& status);
  void recomputeOrderTotal(const QString& brand, const QString& orderId);
  // A stored row as the API shows it (the raw "data" copy left out).
  static QJsonObject orderRecord(QVariantMap row);
  static QJsonObject itemRecord(QVariantMap row);
  QJsonObject orderJson(const QString& id);
  QJsonObject itemJson(const QString& id);
  void emitOrder(const QString& brand, const QString& id, const QString& type);
  void emitItem(const QString& brand, const QString& id, const QString& type);

  // What one store may hold of the lists its devices load (store_bounds.cpp):
  // each refuses with 400 and a code naming the limit.
 public:
  enum class StoreList { Discounts, MenuProducts, RetailProducts, ToppingGroups, Categories, Banners, Tables };

 private:
  void requireStoreRoom(const QString& brand, StoreList list, qint64 adding = 1);
  // The same for a list the caller counted.
  void requireRoom(qint64 held, qint64 adding, qint64 limit, const QString& code, const QString& key,
                   const QString& what);
  void requireProductTextsFit(const QStringList& texts);
  // A product's option groups ("options"), or the topping groups it names.
  void requireOptionGroupsFit(const QJsonArray& groups, const QString& field);
  void requireToppingGroupFits(const QJsonArray& choices);
  // The configuration's whole size, as "/settings" bounds it; `key` is the
  // one named in a refusal.
  void requireConfigFits(const QJsonObject& before, const QJsonObject& after, const QString& key);

  // The loads every device of a store makes ("/pos/init", the menu, retail,
  // discount and topping lists), built on workers with a database connection
  // of their own, so one store's large answer holds no other request
  // (load_api.cpp). Access is checked on the event thread first.
  using LoadBuilder = std::function<HttpResponse(Db&)>;
  void load(const QString& brand, LoadBuilder build, Respond respond);
  void posInitRoute(const HttpRequest& req, Respond respond);
  void productsLoad(const HttpRequest& req, Respond respond);
  void masterProductsLoad(const HttpRequest& req, Respond respond);
  void discountsLoad(const HttpRequest& req, Respond respond);
  void toppingsLoad(const HttpRequest& req, Respond respond);
  static HttpResponse posInitAnswer(Db& db, const QString& brand);
  static HttpResponse menuListAnswer(Db& db, const QString& brand);
  static HttpResponse retailGoodsAnswer(Db& db, const QString& brand);
  static HttpResponse discountListAnswer(Db& db, const QString& brand);
  // The entries of a store's discounts (as the screen lists them or,
  // posForm, as /pos/init serves them) and topping groups, written as JSON.
  static void appendDiscounts(QByteArray& out, Db& db, const QString& brand, bool posForm);
  static void appendToppingGroups(QByteArray& out, Db& db, const QString& brand);
  QThreadPool loadPool_;
  // A store's loads on the workers, and those waiting their turn behind them.
  struct StoreLoads {
    int running = 0;
    std::deque<std::pair<LoadBuilder, Respond>> waiting;
  };
  QHash<QString, StoreLoads> loadsOf_;
  void startLoad(const QString& brand, LoadBuilder build, Respond respond);
  bool loadIndexReady_ = false;

  Store& store_;
  Realtime& realtime_;
  Limits limits_;
  QString actingUser_;    // the verified user of the "/pos/sync" being booked
  QList<Event> pending_;  // published after the request's transaction commits
  SignInLimiter signIns_;
  AddressLimiter signUps_;
  AddressLimiter passcodeMisses_;  // customer orders naming no table, per address
  QElapsedTimer clock_;            // the limiters' time
  int hashJobs_ = 0;               // password jobs waiting or running
  int signUpJobs_ = 0;             // of them, sign-ups
  bool toppingSchemaReady_ = false;
  QThreadPool hashPool_;
  QObject context_;  // answers of the workers come back on its thread; destroyed first
};

}  // namespace qvs
