/*
 * Puts the retail goods in display order and builds the index that searching and category
 * filtering read. Each row is reduced to a small key that carries its position, and the sorted
 * positions serve both the sorted copy and the index. Everything in the index is addressed by
 * position in the list it was built from, so it must not be used with another list. Search flags
 * are made on demand and kept for the last query.
 */
#include "retail/master_goods_index.h"

#include "core/natural_sort_helper.h"
#include "core/value_reader.h"
#include "ui/catalogue/catalogue_state.h"

namespace qv::retail {

namespace {

// After every numbered good.
constexpr qint64 kUnnumbered = qint64(1) << 30;

QString goodsIdOf(const QVariantMap& m) { return read::text(m.value(QStringLiteral("id"))); }

}  // namespace

std::vector<int> masterDisplayPositions(const QList<QVariantMap>& rows) {
  using ui::catalogue::OrderKey;
  std::vector<OrderKey> keys;
  keys.reserve(size_t(rows.size()));
  for (int i = 0; i < rows.size(); ++i) {
    const QVariantMap& r = rows[i];
    keys.push_back({NaturalSortHelper::parseSortOrder(r.value(QStringLiteral("sort_order"))).value_or(kUnnumbered),
                    read::text(r.value(QStringLiteral("created_at"))), goodsIdOf(r), i});
  }
  return ui::catalogue::orderedPositions(std::move(keys), [](const OrderKey& a, const OrderKey& b) {
    // Rows without a usable number all share kUnnumbered, so they come out equal here and are told
    // apart by the later tests.
    if (a.sortOrder != b.sortOrder) return a.sortOrder < b.sortOrder;
    if (!a.createdAt.isEmpty() && !b.createdAt.isEmpty() && a.createdAt != b.createdAt)
      return a.createdAt > b.createdAt;
    return a.id < b.id;
  });
}

QList<QVariantMap> sortedMasterGoods(const QList<QVariantMap>& rows) {
  QList<QVariantMap> out;
  out.reserve(rows.size());
  for (const int i : masterDisplayPositions(rows)) out << rows[i];
  return out;
}

bool masterGoodsMatch(const QVariantMap& p, const QString& query) {
  if (query.isEmpty()) return true;
  if (read::text(p.value("name")).contains(query, Qt::CaseInsensitive)) return true;
  if (read::text(p.value("barcode")).contains(query, Qt::CaseSensitive)) return true;
  return read::text(p.value("sku")).contains(query, Qt::CaseInsensitive);
}

MasterGoodsIndex MasterGoodsIndex::of(const QList<QVariantMap>& goods, quint64 revision) {
  MasterGoodsIndex x;
  x.stamp = ui::catalogue::ListStamp::of(goods, revision);
  x.ids.reserve(goods.size());
  x.categoryIds.reserve(goods.size());
  QStringList names, skus, barcodes;
  names.reserve(goods.size());
  skus.reserve(goods.size());
  barcodes.reserve(goods.size());
  for (const QVariantMap& p : goods) {
    x.ids << goodsIdOf(p);
    names << read::text(p.value(QStringLiteral("name"))).toCaseFolded();
    skus << read::text(p.value(QStringLiteral("sku"))).toCaseFolded();
    barcodes << read::text(p.value(QStringLiteral("barcode")));
    x.categoryIds << read::text(p.value(QStringLiteral("category_id")));
    // QHash starts a missing count at 0, so the first good of a category makes it 1.
    ++x.categoryCounts[x.categoryIds.back()];
  }
  x.foldedNames_ = JoinedTexts(names);
  x.foldedSkus_ = JoinedTexts(skus);
  x.barcodes_ = JoinedTexts(barcodes);
  // These positions point into goods, just as those of ids and categoryIds do, so one position
  // reads them all.
  x.order = masterDisplayPositions(goods);
  return x;
}

const std::vector<char>& MasterGoodsIndex::hits(const QString& query) const {
  // The result is a reference to a member that the next different query overwrites, so a caller
  // must finish with it before asking again.
  if (hitsMade_ && hitsQuery_ == query && hits_.size() == size_t(ids.size())) return hits_;
  // Cleared first because the three scans below only set flags. A good marked by any one of them
  // is a hit.
  hits_.assign(size_t(ids.size()), 0);
  // The same test as masterGoodsMatch, on the index's texts.
  const QString folded = query.toCaseFolded();
  foldedNames_.markHolders(folded, Qt::CaseSensitive, hits_);
  barcodes_.markHolders(query, Qt::CaseSensitive, hits_);
  foldedSkus_.markHolders(folded, Qt::CaseSensitive, hits_);
  hitsMade_ = true;
  hitsQuery_ = query;
  return hits_;
}

}  // namespace qv::retail
