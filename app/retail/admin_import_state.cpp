/*
 * Loads the central catalogue and works out which entries the picker shows and which it hands
 * back. setCatalogue reads each entry once into side tables that share the catalogue's indexes;
 * filterProducts then scans those tables and leaves a list of places plus the tab counts. Changes
 * to the search or the tab go through their setters, which filter again. Ticks are kept by id
 * apart from the filter, so result can gather entries that are not shown at the moment.
 */
#include "retail/admin_import_state.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include "core/value_reader.h"
#include "net/api_service.h"
#include "net/store_request.h"
#include "retail/retail_log.h"

namespace qv::retail {

// A flag that does not say yes, even an explicit false, does not settle the matter: the name is
// still tested. So "Cola x12" or "Cola * 6" counts as a pack with is_pack false.
bool AdminImportDialogState::isPackProduct(const QVariantMap& entry) {
  const QVariant flag = entry.value("is_pack");
  if (flag.typeId() == QMetaType::Bool && flag.toBool()) return true;
  if ((flag.typeId() == QMetaType::Int || flag.typeId() == QMetaType::LongLong || flag.typeId() == QMetaType::Double) &&
      flag.toDouble() == 1)
    return true;
  if (flag.typeId() == QMetaType::QString && flag.toString() == QLatin1String("true")) return true;
  QString name = read::text(entry.value("name")).toLower();
  name.replace(QStringLiteral("เฮลโหล"), QStringLiteral("hello"));
  static const QStringList kWords{QStringLiteral("แพ็ค"),   QStringLiteral("แพค"),    QStringLiteral("แพ็ก"),
                                  QStringLiteral("pack"),  QStringLiteral("ลัง"),     QStringLiteral("ยกลัง"),
                                  QStringLiteral("ยกโหล"), QStringLiteral("กล่องใหญ่")};
  for (const QString& w : kWords)
    if (name.contains(w)) return true;
  static const QRegularExpression kTimes(QStringLiteral("(?:[x×*])\\s*\\d+"),
                                         QRegularExpression::CaseInsensitiveOption);
  return kTimes.match(name).hasMatch();
}

// The caller owns the flag behind alive and must turn it false before this object goes away, since
// the coroutine may resume later.
QCoro::Task<> AdminImportDialogState::fetchAdminProducts(std::shared_ptr<bool> alive) {
  QString error;
  QList<QVariantMap> entries;
  try {
    auto job =
        net::send({.url = ApiService::adminProducts(), .store = brandId, .token = accessToken, .timeoutMs = 60000});
    const ApiResponse r = co_await std::move(job);
    const QJsonDocument doc = QJsonDocument::fromJson(r.rawBody);
    // Status 200 alone is not enough: success must be the JSON value true, so 1 or "true" counts
    // as a failed load.
    if (r.statusCode == 200 && doc.isObject() && doc.object().value(QStringLiteral("success")) == QJsonValue(true)) {
      for (const QJsonValue& v : doc.object().value(QStringLiteral("products")).toArray())
        if (v.isObject()) entries << v.toObject().toVariantMap();
    } else {
      qCWarning(lcRetail).noquote() << "[Retail] The central catalogue answered" << r.statusCode;
      error = kLoadFailed;
    }
  } catch (const std::exception& e) {
    qCWarning(lcRetail).noquote() << "[Retail] The central catalogue could not be loaded:" << e.what();
    error = QString::fromUtf8(e.what());
  }
  // The object may be gone after the wait. Up to here only locals and static members are used, and
  // the flag is held by the coroutine itself, so it can be tested before any field is touched.
  if (!alive || !*alive) co_return;
  loading = false;
  if (!error.isEmpty()) {
    errorText = error;
    co_return;
  }
  setCatalogue(std::move(entries));
}

void AdminImportDialogState::setCatalogue(QList<QVariantMap> list) {
  catalogue_ = std::move(list);
  loading = false;
  // entries_, names_ and barcodes_ must stay in step with catalogue_: place i means the same
  // product in all four, and filterProducts, shown and result rely on it.
  entries_.clear();
  entries_.reserve(size_t(catalogue_.size()));
  QStringList names, barcodes;
  names.reserve(catalogue_.size());
  barcodes.reserve(catalogue_.size());
  // What the filter reads of an entry never changes: read once.
  for (const QVariantMap& c : catalogue_) {
    Entry e;
    e.id = read::text(c.value("id"));
    e.barcode = read::text(c.value("barcode"));
    e.pack = isPackProduct(c);
    // Ownership is settled here, so existingBarcodes must be filled before this runs; a later
    // change shows only after another setCatalogue. An entry without a barcode is never taken as
    // owned.
    e.owned = !e.barcode.isEmpty() && existingBarcodes.contains(e.barcode);
    names << read::text(c.value("name")).toLower();
    barcodes << e.barcode;
    entries_.push_back(std::move(e));
  }
  names_ = JoinedTexts(names);
  barcodes_ = JoinedTexts(barcodes);
  filterProducts();
}

void AdminImportDialogState::filterProducts() {
  const QString query = searchText.trimmed().toLower();
  // The name holding the query, or the barcode holding it whatever the case.
  const bool searching = !query.isEmpty();
  if (searching) {
    hits_.assign(entries_.size(), 0);
    // The names were lower-cased on loading and the query just above, so an exact comparison is
    // enough. Both scans mark the same array, which makes a hit in either one count.
    names_.markHolders(query, Qt::CaseSensitive, hits_);
    barcodes_.markHolders(query, Qt::CaseInsensitive, hits_);
  }
  const bool everyKind = packFilter == kAll, packsOnly = packFilter == kPack;
  int singles = 0, packs = 0, all = 0;
  QList<int> shown;
  shown.reserve(qsizetype(entries_.size()));
  // The filter and the three counts in one pass.
  for (int i = 0; i < int(entries_.size()); ++i) {
    const Entry& e = entries_[size_t(i)];
    if (e.owned) continue;
    if (searching && !hits_[size_t(i)]) continue;
    // Counting comes before the tab test, so the counts follow the search but not the tab. With 10
    // entries, 2 owned and 5 of the rest matching, 2 of them packs, the counts are 3 singles, 2
    // packs and 5 in all, whichever tab is open.
    ++all;
    if (e.pack)
      ++packs;
    else
      ++singles;
    // On the single tab packsOnly is false, so it equals e.pack just for entries that are not
    // packs.
    if (everyKind || packsOnly == e.pack) shown << i;
  }
  singleCount = singles;
  packCount = packs;
  allCount = all;
  shown_ = std::move(shown);
}

QList<QVariantMap> AdminImportDialogState::shown() const {
  QList<QVariantMap> out;
  out.reserve(shown_.size());
  for (int i : shown_) out << catalogue_[i];
  return out;
}

void AdminImportDialogState::setSearchText(const QString& text) {
  searchText = text;
  filterProducts();
}

void AdminImportDialogState::setPackFilter(const QString& filter) {
  if (filter == packFilter) return;
  packFilter = filter;
  filterProducts();
}

void AdminImportDialogState::toggle(const QString& id) {
  // remove returns false when the id was not ticked, and only then is it inserted.
  if (!selectedIds.remove(id)) selectedIds.insert(id);
}

void AdminImportDialogState::setChecked(const QString& id, bool on) {
  if (on)
    selectedIds.insert(id);
  else
    selectedIds.remove(id);
}

bool AdminImportDialogState::allShownSelected() const {
  // An empty list is not "all selected", though the loop below would let it pass.
  if (shown_.isEmpty()) return false;
  for (int i : shown_)
    if (!selectedIds.contains(entries_[size_t(i)].id)) return false;
  return true;
}

void AdminImportDialogState::selectAllShown() {
  // Decided once before the loop, because setChecked changes what allShownSelected would answer. A
  // partly ticked list becomes fully ticked; ticks outside the shown list stay.
  const bool clear = allShownSelected();
  for (int i : shown_) setChecked(entries_[size_t(i)].id, !clear);
}

void AdminImportDialogState::setLocalCategory(const QString& id) {
  if (id.isEmpty() || id == kNoCategory)
    localCategoryId.reset();
  else
    localCategoryId = id;
}

// Walks the whole catalogue rather than shown_, so ticks made under another tab or search are
// included. Without a category the id is an invalid QVariant.
QVariantMap AdminImportDialogState::result() const {
  QVariantList picked;
  for (int i = 0; i < int(entries_.size()); ++i)
    if (selectedIds.contains(entries_[size_t(i)].id)) picked << catalogue_[i];
  return {{"products", picked}, {"local_category_id", localCategoryId ? QVariant(*localCategoryId) : QVariant()}};
}

QString AdminImportDialogState::resultLine() const {
  const QString head = packFilter == kPack ? QStringLiteral("ผลลัพธ์สินค้าแพ็ก (")
                       : packFilter == kAll ? QStringLiteral("ผลลัพธ์สินค้าทั้งหมด (")
                                            : QStringLiteral("ผลลัพธ์สินค้าเดี่ยว (");
  return head + QString::number(shown_.size()) + QStringLiteral(")");
}

QString AdminImportDialogState::emptyText() const {
  if (packFilter == kPack) return QStringLiteral("ไม่พบสินค้าแพ็ก");
  if (packFilter == kSingle) return QStringLiteral("ไม่พบสินค้าเดี่ยว");
  return QStringLiteral("ไม่พบสินค้าแอดมินกลาง");
}

}  // namespace qv::retail
