// The retail goods' display order and the index the screen reads its goods
// through: sort_order (missing or unreadable after every numbered one), then
// created_at newest first when both have one, then id; and, built once per
// list of goods, the texts the search, the chips and the order read of each
// good, so that a keystroke over thousands walks plain texts.
#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <vector>

#include "retail/joined_texts.h"
#include "ui/catalogue/catalogue_state.h"

namespace qv::retail {

// The rows' positions in the display order, and a copy of them in it.
std::vector<int> masterDisplayPositions(const QList<QVariantMap>& rows);
QList<QVariantMap> sortedMasterGoods(const QList<QVariantMap>& rows);
// Name or SKU holding the query (letter case ignored) or the barcode holding
// it as typed; the query is not trimmed, and an empty one matches all.
bool masterGoodsMatch(const QVariantMap& product, const QString& query);

// What the derived lists read of each good of one list; it stands for the
// list while the list's stamp is the one it was made with.
class MasterGoodsIndex {
 public:
  static MasterGoodsIndex of(const QList<QVariantMap>& goods, quint64 revision);

  ui::catalogue::ListStamp stamp;
  // Positions in the list, in the display order.
  std::vector<int> order;
  QStringList ids, categoryIds;
  QHash<QString, int> categoryCounts;

  // The goods (by position) holding the query as masterGoodsMatch reads it;
  // the last answer is kept, as a redraw asks again for the same query.
  const std::vector<char>& hits(const QString& query) const;

 private:
  // Names and SKUs case-folded once (a case-blind search is then a plain
  // search for the folded query) and the barcodes as they are, each joined
  // for one scan per keystroke.
  JoinedTexts foldedNames_, foldedSkus_, barcodes_;
  mutable bool hitsMade_ = false;
  mutable QString hitsQuery_;
  mutable std::vector<char> hits_;
};

}  // namespace qv::retail
