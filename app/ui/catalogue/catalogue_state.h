// What the catalogue screens (the food menu, the retail goods, the tables)
// share in their states: the state's base (an open screen, one redraw a
// turn, the store, the stored view mode and sign-in, the tile size, a saved
// row's typed place), the kinds of message they show, a load's answer, the
// placing of a grid or list of tiles, the pace of a live drag and the move
// of a row in a reorder list. Each screen keeps its own lists, requests and
// rules.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QLoggingCategory>
#include <QMargins>
#include <QObject>
#include <QPointF>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QtGlobal>
#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include <qcoro/qcorotask.h>

#include "net/api_service.h"
#include "session/storage_service.h"
#include "ui/app_toast.h"

namespace qv::ui::catalogue {

// The place of each tile in a grid (or a list: one column).
struct Geometry {
  int columns = 1;        // the grid's columns
  int layoutColumns = 1;  // the columns the tiles are placed in
  double tileWidth = 0, tileHeight = 0, columnGap = 0, rowGap = 0;
  QMargins padding;
  QPointF offsetOf(int index) const;
  double contentHeight(int count) const;
};

// The three messages a catalogue state asks its screen to show.
using Toast = ::Feedback;
// A batch's message: a success when all n were done, an error when none, a
// warning between.
Toast batchToast(int done, int n);

// The answer of a catalogue load: a 200 whose body is a JSON object with
// "success" true. Anything else throws: "การเชื่อมต่อผิดพลาด (Status Code: n)"
// for another status, the server's error (read by errorOf, the common
// reader when none is given), else `refused`, for a refusal.
QJsonObject loadedAnswer(const ApiResponse& r, const QString& refused,
                         QString (*errorOf)(const QJsonObject&) = nullptr);

// What a catalogue screen's body shows: the loading scene, the failure, the
// empty view, the rows, or (the retail goods) the reorder list.
enum class Body { Loading, Error, Empty, Loaded, Reorder };

// What the three states hold alike: whether their screen is still open, one
// redraw for all the changes of a turn, the store, the view mode kept on
// this device and the stored sign-in a screen starts from.
class ScreenState : public QObject {
  Q_OBJECT
 public:
  // One switch for the three screens: each opens in the view last chosen.
  static inline const QString kListViewKey = QStringLiteral("products_management_is_list_view");
  static inline const QString kNoSession = QStringLiteral("ไม่พบเซสชัน กรุณาล็อกอินใหม่อีกครั้ง");
  static inline const QString kOffline = QStringLiteral("ไม่พบการเชื่อมต่ออินเทอร์เน็ต");
  static inline const QString kPreparing = QStringLiteral("กำลังเตรียม POS Quorvane");

  bool mounted() const { return mounted_; }
  // Applies a change and asks for one redraw on the next turn; nothing once
  // the screen closed.
  void setState(const std::function<void()>& change);
  // Counts the changes made through setState: a redraw that finds the
  // count it drew last has nothing new to show.
  quint64 changeCount() const { return changeCount_; }
  QCoro::Task<> loadSavedViewMode();
  QCoro::Task<> setListView(bool value);
  // How many times this state has finished a load (tests and benchmarks).
  int loadsFinished() const { return loadsFinished_; }

  std::optional<QString> brandId;
  bool isListView = false;
  bool isLoading = true;

 signals:
  void changed();

 protected:
  using LogCategory = const QLoggingCategory& (*)();
  // log and tag: where and under what a failed store is reported.
  ScreenState(LogCategory log, QString tag);
  // The stored store (trimmed) and sign-in token.
  using StoredSession = StorageService::SignIn;
  static QCoro::Task<StoredSession> storedSession() { return StorageService::getSignIn(); }
  // What keeps the state alive across a coroutine's waits.
  virtual std::shared_ptr<void> keepAlive() = 0;
  void warn(const char* what, const QString& why = {}) const;
  // A load began: the loading flag on and its failure cleared by
  // clearFailure (one redraw). Its number: once a later load began it is
  // no longer current, and its answer is dropped.
  quint64 beginLoad(const std::function<void()>& clearFailure);
  bool isCurrentLoad(quint64 load) const { return load == loadGeneration_; }
  // A load ended: counted, and `change` applied with the loading flag off
  // (one redraw).
  void finishLoad(const std::function<void()>& change);
  // A failed load first, then a running one, then none shown or the rows.
  Body bodyFor(bool failed, bool noneShown) const;
  // After a save, the saved row moved to the place typed in its form
  // ("display_order", 1-based, above 0 asks for one): the row is the one
  // the answer's "data"."id" names when "data" is an object, else ownId.
  // The whole order (as `all` gives it) with the row moved goes to `show`
  // (one redraw) and its positions to `store`. False, and nothing done,
  // without a place asked for or an id.
  QCoro::Task<bool> placeAtTypedPosition(QVariantMap saved, QByteArray answer, QString ownId,
                                         std::function<QList<QVariantMap>()> all,
                                         std::function<void(QList<QVariantMap>)> show,
                                         std::function<QCoro::Task<bool>(QList<QVariantMap>)> store);

  bool mounted_ = true;
  int loadsFinished_ = 0;

 private:
  LogCategory log_;
  QString tag_;
  bool redrawQueued_ = false;
  quint64 changeCount_ = 0;
  quint64 loadGeneration_ = 0;
};

// A category (or zone) chip: its id, its name and how many rows it holds.
struct Chip {
  QString id, name;
  int count = 0;
};

// Which list an index of rows was made of: its storage, its size and its
// owner's count of the changes it made to it. A list changed in place by
// its owner counts anew; one put in place from outside shows by its storage.
struct ListStamp {
  const void* data = nullptr;
  qsizetype size = -1;
  quint64 revision = ~quint64(0);
  template <typename T>
  static ListStamp of(const QList<T>& list, quint64 revision) {
    return {list.constData(), list.size(), revision};
  }
};

// The chosen rows of a multi-select, held once each: a list keeps the order
// they were chosen in, a set none.
inline bool dropChosen(QStringList& ids, const QString& id) { return ids.removeAll(id) > 0; }
inline bool dropChosen(QSet<QString>& ids, const QString& id) { return ids.remove(id); }
inline void addChosen(QStringList& ids, const QString& id) {
  if (!ids.contains(id)) ids << id;
}
inline void addChosen(QSet<QString>& ids, const QString& id) { ids.insert(id); }

// The states of the two product screens (food menu, retail goods): the
// products and their categories, the search, the category filter, the
// multi-select, the reorder mode, the tile size and the start from the
// stored sign-in. The filter, the selection, the tools' switch, the
// arranged rows and the remembered category are the state's own fields,
// under the names its screen gives them; the state binds them here (own())
// and the steps below change them.
class ProductScreenState : public ScreenState {
  Q_OBJECT
 public:
  static inline const QString kAll = QStringLiteral("ALL");
  static inline const QString kNoName = QStringLiteral("ไม่มีชื่อ");
  static constexpr double kListRowHeight = 76;
  static constexpr double kListPitch = 84;

  // The screen opened: the view mode and tile size restored, the session
  // read and the first load started, none awaited.
  void start();
  virtual QCoro::Task<> loadSessionAndFetch() = 0;
  void toggleTools();
  bool toolsOpen() const { return *own_.toolsOpen; }
  QCoro::Task<> loadProductSize(std::optional<QString> brandId = std::nullopt);
  // The tile size a store keeps: "pos_product_size_<brand>" (the stored
  // store id when brandId is empty), else "pos_product_size", else
  // "normal".
  static QCoro::Task<QString> storedProductSize(QString brandId);
  // The name of the category with that id; the general category's name for
  // none or an unknown one.
  QString categoryName(const QVariant& categoryId) const;
  static Geometry listGeometry(double availableWidth, bool wide);
  // A 200 answer of {"success": true}.
  static bool accepted(const ApiResponse& r);
  // The chosen products deleted, once the screen's question is answered yes.
  virtual QCoro::Task<> deleteSelectedProducts() = 0;
  // Deletes one product, only here once the server gave it up.
  virtual QCoro::Task<bool> deleteSingleProduct(QString id) = 0;

  // A chip: the filter ("ALL" for none), the tools closed, and reorder mode
  // left with its arranged rows unsaved.
  void chooseCategoryChip(const QString& id);
  // Multi-select: a chosen product let go (the last one ends the mode),
  // another chosen; the mode left with nothing chosen; every shown product
  // chosen, or the mode left when all of them already were.
  void toggleSelectItem(const QString& id);
  void exitMultiSelectMode();
  void selectAllOrClear();
  bool allVisibleSelected(qsizetype shownCount) const;
  bool selecting() const { return *own_.selecting; }
  bool isChosen(const QString& id) const;
  qsizetype chosenCount() const;
  // The editor's category for a new product: the remembered one, else the
  // filter's (none for all).
  std::optional<QString> editorPreselection() const;

  QList<QVariantMap> products;
  QList<QVariantMap> categories;
  QString searchQuery;
  bool isReorderMode = false;
  QString productSize = QStringLiteral("normal");

 protected:
  // general: the name of the category a product without one is shown in.
  ProductScreenState(LogCategory log, QString tag, QString general);
  // The state's own fields the steps here change.
  struct Own {
    QString* categoryFilter;
    bool* selecting;
    std::variant<QStringList*, QSet<QString>*> chosen;
    bool* toolsOpen;
    QList<QVariantMap>* arranged;
    // The category the editor offers the next new product.
    std::optional<QString>* rememberedCategory;
  };
  void own(const Own& fields) { own_ = fields; }
  // The ids of the shown products, in their order.
  virtual QStringList visibleIds() const = 0;
  // A category gone: when it was the filter's, every product is shown.
  void dropFilterOn(const QString& id);
  // Multi-select mode on, the tools closed.
  void startSelecting();
  // Reorder mode on over the shown rows (multi-select left; the tools
  // closed when closeTools); false, and nothing changed, for fewer than 2.
  bool startArranging(const QList<QVariantMap>& shown, bool closeTools);
  // An arranged row from `from` to `to`; nothing when `from` is not a row.
  void moveArranged(int from, int to);
  // "ทั้งหมด" with every product, then each category with its count (by
  // category id).
  QList<Chip> categoryChips(const QHash<QString, int>& counts) const;
  // The products deleted one after another; how many the server gave up.
  QCoro::Task<int> deleteEach(QStringList ids);
  // The stored sign-in: with a store and a token both kept (in brandId and
  // *token) and the store's tile size read, Open; without, Missing; Closed
  // when the screen closed meanwhile.
  enum class Session { Open, Missing, Closed };
  QCoro::Task<Session> openSession(std::optional<QString>* token);
  QString brand() const { return brandId.value_or(QString()); }
  // Whether an index made of `products` (stamped with productsRevision_)
  // still stands for it.
  bool indexCurrent(const ListStamp& x) const {
    return x.data == products.constData() && x.size == products.size() && x.revision == productsRevision_;
  }

  // Counts the changes of `products` made here (a list set from outside
  // shows by its storage).
  quint64 productsRevision_ = 0;

 private:
  QString general_;
  Own own_{};
};

// A state (Derived, made by make_shared) with the hooks its screen gives it
// (Ui has at least `toast`).
template <typename Derived, typename Base, typename Ui>
class WithUi : public Base, public std::enable_shared_from_this<Derived> {
 public:
  void setUi(Ui ui) { ui_ = std::move(ui); }
  // The screen closed: later results change and show nothing.
  void unmount() {
    this->mounted_ = false;
    ui_ = {};
  }

 protected:
  using Base::Base;
  std::shared_ptr<void> keepAlive() override { return this->shared_from_this(); }
  void toast(Toast kind, const QString& message) {
    if (this->mounted_ && ui_.toast) ui_.toast(kind, message);
  }
  // The screen's question (`ask`, one of the hooks; none without a screen)
  // answered yes, with the screen still open.
  template <typename Ask, typename... Args>
  QCoro::Task<bool> confirmed(const Ask& ask, Args... args) {
    if (!ask) co_return false;
    auto asking = ask(std::move(args)...);
    const bool yes = co_await std::move(asking);
    co_return yes&& this->mounted_;
  }
  Ui ui_;
};

// The product grid for the measured width (both paddings come off it) and
// the stored tile size ("small", "normal", "large"). `columns` counts the
// tiles of full width a row holds; the tiles are placed in as many columns
// as fit with their gaps.
Geometry productGrid(double availableWidth, bool wide, const QString& productSize);
// One row a line, rowHeight high every pitch.
Geometry productList(double availableWidth, bool wide, double rowHeight, double pitch);

// A change to a state whose screen is open (none once it closed), and one
// redraw on the next turn for every change made in this one.
void changeAndRedraw(QObject* state, bool mounted, bool* redrawQueued, const std::function<void()>& change,
                     std::function<void()> redraw);

// The pace of a live drag: a hover moves the dragged row only onto another
// row than the last one moved onto, and at most once every gapMs. On a yes
// the step is counted (lastTarget, lastAt).
bool admitLiveStep(const QString& dragged, const QString& target, std::optional<QString>& lastTarget, qint64& lastAt,
                   qint64 gapMs);

// A live drag over the shown rows whose whole order is stored once, when
// the drag ends (the retail goods, the tables): each step, paced as
// admitLiveStep, moves the dragged row onto the target among the shown ones
// and merges them back into the whole order. The lifted row and the row
// the last step moved onto are the state's own fields, bound when it is
// made; the drag's end runs the state's own finish (finishDrag).
class MergedDrag {
 public:
  bool hasPendingReorder = false;
  // The positions ({"id", "sort_order"}) of the last step, to store.
  std::optional<QList<QVariantMap>> pendingReorderItems;
  qint64 lastLiveReorderAt = 0;

  // A long press lifted the row: no step taken yet, its id kept (redraw).
  void beginDrag(const QString& id);
  // Drop, release or cancel: the lifted row and the last target cleared
  // (redraw), then the order stored once by finishDrag.
  void endDrag();

 protected:
  MergedDrag(ScreenState& state, std::optional<QString>& dragging, std::optional<QString>& lastTarget);
  ~MergedDrag() = default;
  // The whole order after the step (`all` gives it before), none when the
  // step is not taken.
  std::optional<QList<QVariantMap>> mergedStep(const QString& dragged, const QString& target,
                                               const QList<QVariantMap>& shown,
                                               const std::function<QList<QVariantMap>()>& all, qint64 gapMs);
  // The drag ended: the positions to store, none when nothing moved.
  std::optional<QList<QVariantMap>> takePending();
  // The positions' sort_orders written into `rows` (by id); false, and
  // nothing touched, when they held them already. A load that landed after
  // the drag's last step brought the order from before the drag: the drop
  // shows the order it stores.
  static bool placeAt(QList<QVariantMap>& rows, const QList<QVariantMap>& positions);
  // What the state stores when a drag ends, under its own name.
  virtual QCoro::Task<> finishDrag() = 0;

 private:
  ScreenState& state_;
  std::optional<QString>& dragging_;
  std::optional<QString>& lastTarget_;
};

// The keys of a catalogue order read once per row (a sort of thousands then
// compares numbers and texts, not maps), and the rows' positions in the
// order `less` gives them, equal rows in their first order.
struct OrderKey {
  qint64 sortOrder;
  QString createdAt, id;
  int index;
};
template <typename Less>
std::vector<int> orderedPositions(std::vector<OrderKey> keys, Less less) {
  std::stable_sort(keys.begin(), keys.end(), less);
  std::vector<int> out;
  out.reserve(keys.size());
  for (const OrderKey& k : keys) out.push_back(k.index);
  return out;
}
// Categories by sort_order (missing 0), equal ones in their first order.
void sortCategories(QList<QVariantMap>& categories);

// A reorder list's row from `from` to `to` (clamped); false when `from` is
// not a row.
template <typename T>
bool moveRow(QList<T>& rows, int from, int to) {
  if (from < 0 || from >= rows.size()) return false;
  rows.insert(std::clamp(to, 0, int(rows.size()) - 1), rows.takeAt(from));
  return true;
}

}  // namespace qv::ui::catalogue
