/*
 * Computes where tiles go, keeps what a catalogue screen shows, and carries out live reordering.
 * Changes run through setState, which applies them at once and queues a redraw that emits
 * changed(). Loads are bracketed by beginLoad and finishLoad, and bodyFor turns their outcome into
 * the view to show. Coroutines hold the state through keepAlive, because the screen may close
 * while they wait. ProductScreenState reaches filter, selection and arranged rows through the
 * pointers in own_, which have to be set before start(). MergedDrag takes a drag from beginDrag
 * through mergedStep to endDrag, and takePending hands out the positions left to store.
 */
#include "ui/catalogue/catalogue_state.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>
#include <stdexcept>

#include "core/clock.h"
#include "core/queued_once.h"
#include "core/reorder_helper.h"
#include "core/start_detached.h"
#include "core/value_reader.h"
#include "net/api_answer.h"
#include "session/preference_store.h"
#include "session/storage_service.h"

namespace qv::ui::catalogue {

// Tiles fill row by row, and the padding is not included. With 3 columns, 100 by 140 tiles and
// gaps of 12, index 4 is column 1 of row 1, at (112, 152).
QPointF Geometry::offsetOf(int index) const {
  const int c = index % layoutColumns, r = index / layoutColumns;
  return {c * (tileWidth + columnGap), r * (rowGap + tileHeight)};
}

double Geometry::contentHeight(int count) const {
  // Rounds up to whole rows: 7 tiles in 3 columns make 3 rows, which at 140 high with gaps of 12
  // are 444. There is no gap after the last row, and no tiles give 0 instead of a negative gap.
  const int rows = count <= 0 ? 0 : (count + layoutColumns - 1) / layoutColumns;
  return rows <= 0 ? 0 : rows * tileHeight + (rows - 1) * rowGap;
}

// Returns the answer only if it passed all three tests and throws std::runtime_error otherwise,
// with a UTF-8 message. A null errorOf means the common api::answerErrorMessage.
QJsonObject loadedAnswer(const ApiResponse& r, const QString& refused, QString (*errorOf)(const QJsonObject&)) {
  if (r.statusCode != 200)
    throw std::runtime_error(QStringLiteral("การเชื่อมต่อผิดพลาด (Status Code: %1)").arg(r.statusCode).toStdString());
  const QJsonDocument doc = QJsonDocument::fromJson(r.rawBody);
  if (!doc.isObject()) throw std::runtime_error("the answer is not a JSON object");
  QJsonObject o = doc.object();
  // Only a JSON true passes; a missing field, 1 or "true" counts as refused.
  if (o.value(QStringLiteral("success")) != QJsonValue(true)) {
    const QString e = errorOf ? errorOf(o) : api::answerErrorMessage(o);
    throw std::runtime_error((e.isEmpty() ? refused : e).toStdString());
  }
  return o;
}

Geometry productGrid(double available, bool wide, const QString& size) {
  Geometry g;
  // The 32 and 16 taken off are the left and right padding set below and have to change with it.
  // The lower bound keeps the sums positive for a canvas that has no width yet: available 0 gives
  // 100.
  const double w = std::clamp(available - (wide ? 32 : 16), 100.0, 9999.0);
  // A size other than "large" or "small" is laid out as normal.
  const double maxTile = size == QLatin1String("large")   ? (wide ? 155 : 125)
                         : size == QLatin1String("small") ? (wide ? 100 : 78)
                                                          : (wide ? 125 : 95);
  g.columnGap = wide ? 12 : 6;
  g.rowGap = wide ? 12 : 8;
  const double aspect = size == QLatin1String("large") ? 0.70 : 0.73;
  g.columns = std::max(1, int(std::ceil(w / (maxTile + g.columnGap))));
  // One gap is added to the width because n tiles have only n - 1 gaps; this keeps a tile from
  // growing past maxTile. On a narrow screen at normal size, w 402 gives 402 / 101, so 4 columns,
  // but 408 / 101, so 5 layoutColumns; four tiles would be 96 wide, over the 95 allowed. offsetOf
  // and contentHeight use layoutColumns.
  g.layoutColumns = std::max(1, int(std::ceil((w + g.columnGap) / (maxTile + g.columnGap))));
  g.tileWidth = (w - (g.layoutColumns - 1) * g.columnGap) / g.layoutColumns;
  // The aspect is width over height, so a smaller one makes a taller tile: 100 wide at 0.70 is
  // about 143 high.
  g.tileHeight = g.tileWidth / aspect;
  g.padding = wide ? QMargins(16, 8, 16, 60) : QMargins(8, 8, 8, 110);
  return g;
}

Geometry productList(double available, bool wide, double rowHeight, double pitch) {
  Geometry g;
  g.tileWidth = std::clamp(available - 32, 100.0, 9999.0);
  g.tileHeight = rowHeight;
  // The pitch runs from one row's top to the next: rows 80 high at a pitch of 88 get a gap of 8.
  g.rowGap = pitch - rowHeight;
  g.padding = QMargins(16, 4, 16, wide ? 60 : 110);
  return g;
}

// The change runs before this returns, so it may capture the caller's locals by reference; the
// redraw is queued and may not. Once unmounted, the change is dropped as well as the redraw.
void changeAndRedraw(QObject* state, bool mounted, bool* redrawQueued, const std::function<void()>& change,
                     std::function<void()> redraw) {
  if (!mounted) return;
  if (change) change();
  callQueuedOnce(state, redrawQueued, std::move(redraw));
}

ScreenState::ScreenState(LogCategory log, QString tag) : log_(log), tag_(std::move(tag)) {}

void ScreenState::setState(const std::function<void()>& change) {
  changeAndRedraw(
      this, mounted_, &redrawQueued_,
      [this, &change] {
        if (change) change();
        ++changeCount_;
      },
      [this] {
        // Asked again, since the screen may have been unmounted while the redraw waited.
        if (mounted_) Q_EMIT changed();
      });
}

// The returned number equals loadGeneration_ until the next load begins, so a caller can tell
// after waiting whether its answer is still the latest. clearFailure has to be a real function; it
// is called without a test.
quint64 ScreenState::beginLoad(const std::function<void()>& clearFailure) {
  const quint64 load = ++loadGeneration_;
  setState([this, &clearFailure] {
    isLoading = true;
    clearFailure();
  });
  return load;
}

// The new rows and the end of loading go into one change, so no redraw sees one without the other.
// The generation is not compared here; that is for the caller to do first.
void ScreenState::finishLoad(const std::function<void()>& change) {
  ++loadsFinished_;
  setState([this, &change] {
    change();
    isLoading = false;
  });
}

// The order decides: a failure hides a running load, which is why beginLoad clears it, and a
// running load hides the empty view, so nothing is called empty before the answer is in.
Body ScreenState::bodyFor(bool failed, bool noneShown) const {
  if (failed) return Body::Error;
  if (isLoading) return Body::Loading;
  return noneShown ? Body::Empty : Body::Loaded;
}

// The parameters are taken by value because they have to live on in the coroutine while it waits.
// The new order is shown first and stored afterwards. False means no usable position or id and
// nothing changed; true means the row was placed, whatever the store reported.
QCoro::Task<bool> ScreenState::placeAtTypedPosition(QVariantMap saved, QByteArray answer, QString ownId,
                                                    std::function<QList<QVariantMap>()> all,
                                                    std::function<void(QList<QVariantMap>)> show,
                                                    std::function<QCoro::Task<bool>(QList<QVariantMap>)> store) {
  auto self = keepAlive();
  const std::optional<qint64> position = read::integer(saved.value(QStringLiteral("display_order")));
  const QJsonValue data = QJsonDocument::fromJson(answer).object().value(QStringLiteral("data"));
  // When the answer carries a data object its id is used; ownId serves only when there is none.
  const QString id = data.isObject() ? read::text(read::fromJson(data.toObject().value(QStringLiteral("id")))) : ownId;
  if (!position || *position <= 0 || id.isEmpty()) co_return false;
  const ReorderResult placed = ReorderListHelper::applyExplicitDisplayPosition(all(), id, *position);
  setState([&show, &placed] { show(placed.rows); });
  auto storing = store(placed.positions);
  co_await std::move(storing);
  co_return true;
}

void ScreenState::warn(const char* what, const QString& why) const {
  if (why.isEmpty())
    qCWarning(log_).noquote() << tag_ << what;
  else
    qCWarning(log_).noquote() << tag_ << what << why;
}

// With nothing stored, the mode stays as it was.
QCoro::Task<> ScreenState::loadSavedViewMode() {
  auto self = keepAlive();
  const std::optional<bool> stored = PreferenceStore::instance().getBool(kListViewKey);
  if (stored && mounted_) setState([this, v = *stored] { isListView = v; });
  co_return;
}

// The view switches before the choice is stored, so a failed store only costs the memory of it and
// leaves a warning.
QCoro::Task<> ScreenState::setListView(bool value) {
  auto self = keepAlive();
  setState([this, value] { isListView = value; });
  if (!PreferenceStore::instance().setBool(kListViewKey, value)) warn("The view mode was not stored");
  co_return;
}

// Looks from the particular to the general: for brand "b7" the key pos_product_size_b7, then
// pos_product_size, then "normal". An empty brand is first replaced by the stored one.
QCoro::Task<QString> ProductScreenState::storedProductSize(QString brand) {
  if (brand.isEmpty()) {
    auto job = StorageService::getBrandId();
    brand = co_await std::move(job);
  }
  auto specific = StorageService::getString(QStringLiteral("pos_product_size_") + brand);
  std::optional<QString> value = co_await std::move(specific);
  if (!value) {
    auto general = StorageService::getString(QStringLiteral("pos_product_size"));
    value = co_await std::move(general);
  }
  co_return value.value_or(QStringLiteral("normal"));
}

// A brand given here goes before brandId. Failures are caught so that openSession still completes,
// and an unchanged size causes no redraw.
QCoro::Task<> ProductScreenState::loadProductSize(std::optional<QString> given) {
  auto self = keepAlive();
  try {
    auto job = storedProductSize(given.value_or(brandId.value_or(QString())));
    const QString size = co_await std::move(job);
    if (mounted_ && size != productSize) setState([this, size] { productSize = size; });
  } catch (const std::exception& e) {
    // The tiles keep their size; the setting is read again at the next opening.
    warn("The tile size could not be read:", QString::fromUtf8(e.what()));
  }
}

// token has to stay valid until the task ends, and is written only when a brand and a token were
// found. Closed means the screen went away during the wait; Missing means either value was absent
// or empty.
QCoro::Task<ProductScreenState::Session> ProductScreenState::openSession(std::optional<QString>* token) {
  auto self = keepAlive();
  auto reading = storedSession();
  const StoredSession stored = co_await std::move(reading);
  if (!mounted_) co_return Session::Closed;
  if (stored.brand.isEmpty() || !stored.token || stored.token->isEmpty()) co_return Session::Missing;
  brandId = stored.brand;
  *token = stored.token;
  auto size = loadProductSize(stored.brand);
  co_await std::move(size);
  co_return Session::Open;
}

ProductScreenState::ProductScreenState(LogCategory log, QString tag, QString general)
    : ScreenState(log, std::move(tag)), general_(std::move(general)) {}

void ProductScreenState::start() {
  own_.rememberedCategory->reset();
  // Set before the saved mode is loaded: that coroutine waits for nothing, so a stored list view
  // is already in place when the call returns and would be overwritten by a later reset.
  isListView = false;
  startDetached(loadSavedViewMode());
  startDetached(loadProductSize());
  startDetached(loadSessionAndFetch());
}

// The remembered category goes before the chip filter; with neither, the editor gets no
// preselection.
std::optional<QString> ProductScreenState::editorPreselection() const {
  if (*own_.rememberedCategory) return *own_.rememberedCategory;
  if (*own_.categoryFilter != kAll) return *own_.categoryFilter;
  return std::nullopt;
}

void ProductScreenState::toggleTools() {
  setState([this] { *own_.toolsOpen = !*own_.toolsOpen; });
}

void ProductScreenState::chooseCategoryChip(const QString& id) {
  setState([this, id] {
    *own_.categoryFilter = id.isEmpty() ? kAll : id;
    *own_.toolsOpen = false;
    if (isReorderMode) {
      // An order arranged but not saved is dropped.
      isReorderMode = false;
      own_.arranged->clear();
    }
  });
}

// A filter on another category is left alone.
void ProductScreenState::dropFilterOn(const QString& id) {
  setState([this, id] {
    if (*own_.categoryFilter == id) *own_.categoryFilter = kAll;
  });
}

void ProductScreenState::startSelecting() {
  setState([this] {
    *own_.toolsOpen = false;
    *own_.selecting = true;
  });
}

void ProductScreenState::toggleSelectItem(const QString& id) {
  setState([this, id] {
    std::visit(
        [this, &id](auto* ids) {
          // The mode ends only when a tap removes the last chosen id. From {a, b}, tapping b
          // leaves {a} and the mode on; tapping a then empties the set and ends it. A mode just
          // started with nothing chosen stays on.
          if (!dropChosen(*ids, id))
            addChosen(*ids, id);
          else if (ids->isEmpty())
            *own_.selecting = false;
        },
        own_.chosen);
  });
}

void ProductScreenState::exitMultiSelectMode() {
  setState([this] {
    *own_.selecting = false;
    std::visit([](auto* ids) { ids->clear(); }, own_.chosen);
  });
}

qsizetype ProductScreenState::chosenCount() const {
  // The cast gives the alternatives one return type, as std::visit demands.
  return std::visit([](auto* ids) { return qsizetype(ids->size()); }, own_.chosen);
}

bool ProductScreenState::isChosen(const QString& id) const {
  return std::visit([&id](auto* ids) { return ids->contains(id); }, own_.chosen);
}

bool ProductScreenState::allVisibleSelected(qsizetype shownCount) const { return chosenCount() == shownCount; }

// Works as a switch: with all shown chosen it leaves the mode, else it adds the shown ids to those
// already chosen.
void ProductScreenState::selectAllOrClear() {
  const QStringList shown = visibleIds();
  if (allVisibleSelected(shown.size())) {
    exitMultiSelectMode();
    return;
  }
  setState([this, &shown] {
    std::visit(
        [&shown](auto* ids) {
          for (const QString& id : shown) addChosen(*ids, id);
        },
        own_.chosen);
  });
}

// Fewer than two rows cannot be reordered, so nothing changes then. The rows are copied into
// arranged and moved there, leaving products as they are. The selection is ended because its taps
// and the arranging exclude each other.
bool ProductScreenState::startArranging(const QList<QVariantMap>& shown, bool closeTools) {
  if (shown.size() < 2) return false;
  setState([this, &shown, closeTools] {
    if (closeTools) *own_.toolsOpen = false;
    *own_.selecting = false;
    std::visit([](auto* ids) { ids->clear(); }, own_.chosen);
    isReorderMode = true;
    *own_.arranged = shown;
  });
  return true;
}

void ProductScreenState::moveArranged(int from, int to) {
  // Also catches a move that arrives after a category chip has emptied the list.
  if (from < 0 || from >= own_.arranged->size()) return;
  setState([this, from, to] { moveRow(*own_.arranged, from, to); });
}

// A product with no category, or one whose category is not in the list, goes under general_.
QString ProductScreenState::categoryName(const QVariant& categoryId) const {
  const QString id = read::text(categoryId);
  if (id.isEmpty()) return general_;
  for (const QVariantMap& c : categories)
    if (read::text(c.value("id")) == id) return read::text(c.value("name"));
  return general_;
}

Geometry ProductScreenState::listGeometry(double available, bool wide) {
  return productList(available, wide, kListRowHeight, kListPitch);
}

// The same test as loadedAnswer, but answering false where that throws.
bool ProductScreenState::accepted(const ApiResponse& r) {
  if (r.statusCode != 200) return false;
  const QJsonDocument doc = QJsonDocument::fromJson(r.rawBody);
  return doc.isObject() && doc.object().value(QStringLiteral("success")) == QJsonValue(true);
}

// Deletes one after another, and a refused delete does not stop the rest. The count is what
// batchToast compares with the number asked for.
QCoro::Task<int> ProductScreenState::deleteEach(QStringList ids) {
  auto self = keepAlive();
  int done = 0;
  for (const QString& id : ids) {
    auto step = deleteSingleProduct(id);
    if (co_await std::move(step)) ++done;
  }
  co_return done;
}

// The first chip counts all products, not the sum of counts; a category missing from counts shows
// 0.
QList<Chip> ProductScreenState::categoryChips(const QHash<QString, int>& counts) const {
  QList<Chip> out{{kAll, QStringLiteral("ทั้งหมด"), int(products.size())}};
  for (const QVariantMap& c : categories) {
    const QString id = read::text(c.value("id"));
    const QString name = read::absent(c.value("name")) ? kNoName : read::text(c.value("name"));
    out << Chip{id, name, counts.value(id)};
  }
  return out;
}

// Stable, so categories with equal sort_order keep their order; a missing one counts as 0. Orders
// 2, none, 1 come out as none, 1, 2.
void sortCategories(QList<QVariantMap>& cats) {
  std::stable_sort(cats.begin(), cats.end(), [](const QVariantMap& a, const QVariantMap& b) {
    return read::integerOr(a.value("sort_order"), 0) < read::integerOr(b.value("sort_order"), 0);
  });
}

// Of 3, 3 done is a success, 0 an error and 2 a warning. Equality is tested first, so 0 of 0 is a
// success.
Toast batchToast(int done, int n) { return done == n ? Toast::Success : (done == 0 ? Toast::Error : Toast::Warning); }

// Thins out the steps of a live drag. Time and target are stored only for an admitted step, so
// refused ones do not prolong the wait: with a gap of 100 and a step at 1000, a new target is
// refused at 1060 and admitted at 1100.
bool admitLiveStep(const QString& dragged, const QString& target, std::optional<QString>& lastTarget, qint64& lastAt,
                   qint64 gapMs) {
  if (dragged.isEmpty() || dragged == target) return false;
  if (lastTarget && *lastTarget == target) return false;
  const qint64 now = nowMs();
  if (now - lastAt < gapMs) return false;
  lastAt = now;
  lastTarget = target;
  return true;
}

MergedDrag::MergedDrag(ScreenState& state, std::optional<QString>& dragging, std::optional<QString>& lastTarget)
    : state_(state), dragging_(dragging), lastTarget_(lastTarget) {}

void MergedDrag::beginDrag(const QString& id) {
  // Steps left from an earlier drag are disowned here; takePending gives nothing while this is
  // false.
  hasPendingReorder = false;
  lastTarget_.reset();
  state_.setState([this, id] { dragging_ = id; });
}

void MergedDrag::endDrag() {
  state_.setState([this] {
    dragging_.reset();
    lastTarget_.reset();
  });
  startDetached(finishDrag());
}

// Moves the row among those shown, then merges them into the full list and renumbers it, so rows
// hidden by a filter keep their place in the count. The positions wait for takePending and the
// rows are returned for display; nullopt means nothing to redraw. all() is called only for an
// admitted step.
std::optional<QList<QVariantMap>> MergedDrag::mergedStep(const QString& dragged, const QString& target,
                                                         const QList<QVariantMap>& shown,
                                                         const std::function<QList<QVariantMap>()>& all, qint64 gapMs) {
  if (!admitLiveStep(dragged, target, lastTarget_, lastLiveReorderAt, gapMs)) return std::nullopt;
  const QList<QVariantMap> moved = ReorderListHelper::moveItemByDrag(shown, dragged, target);
  ReorderResult merged = ReorderListHelper::mergeSubsetAndReindex(all(), moved);
  hasPendingReorder = true;
  pendingReorderItems = std::move(merged.positions);
  // A member of a local is not moved on return by itself; without std::move the list would be
  // copied.
  return std::move(merged.rows);
}

std::optional<QList<QVariantMap>> MergedDrag::takePending() {
  lastTarget_.reset();
  if (!hasPendingReorder || !pendingReorderItems) return std::nullopt;
  std::optional<QList<QVariantMap>> items = std::move(pendingReorderItems);
  hasPendingReorder = false;
  // A moved-from optional still holds a value, so it is emptied by hand. A second call then
  // returns nullopt and the same positions are not handed out twice.
  pendingReorderItems.reset();
  return items;
}

// Writes the new sort_order into rows with a matching id without moving them, and tells whether
// any differed. If positions repeats an id, the last one counts.
bool MergedDrag::placeAt(QList<QVariantMap>& rows, const QList<QVariantMap>& positions) {
  QHash<QString, QVariant> at;
  for (const QVariantMap& p : positions) at.insert(read::text(p.value("id")), p.value("sort_order"));
  bool changed = false;
  for (qsizetype i = 0; i < rows.size(); ++i) {
    // Read through as_const so that a shared list is not copied just by looking; the copy happens
    // only when a row really changes.
    const QVariantMap& row = std::as_const(rows)[i];
    const auto it = at.constFind(read::text(row.value("id")));
    if (it == at.constEnd() || read::integer(row.value("sort_order")) == read::integer(*it)) continue;
    rows[i].insert(QStringLiteral("sort_order"), *it);
    changed = true;
  }
  return changed;
}

}  // namespace qv::ui::catalogue
