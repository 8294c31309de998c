/*
 * Prices products against a discount list and reads the toppings and options a product offers.
 * calculatePrice keeps one DiscountIndex per thread and lets it pick the largest discount in force
 * for the product, size and moment. getProductOptions and getToppingGroupsForProduct divide a
 * product's options between them: isToppingRef decides which entries are references to topping
 * groups and which are plain options. hasItemOptions combines both with the size prices.
 * standaloneToppingProducts makes topping choices look like products, so they can be priced the
 * same way.
 */
#include "cart/line_pricing.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QHash>
#include <QSet>
#include <optional>
#include <algorithm>
#include <cmath>

#include "cart/cart_log.h"
#include "core/picture_link.h"
#include "core/iso_date_time.h"
#include "core/value_reader.h"

namespace qv::cart {

namespace {
// ISO-8601 text; without a zone designator it is local time, a date alone
// is the first instant of that day.
std::optional<QDateTime> instantOf(const QVariant& v) {
  const QString s = read::trimmed(v);
  // Blank text gives no instant, just as unreadable text does; DiscountIndex then marks the bound
  // as bad instead of treating it as open.
  if (s.isEmpty()) return std::nullopt;
  const QDateTime dt = read::isoDateTime(s, true);
  if (!dt.isValid()) return std::nullopt;
  return dt;
}

// Only a numeric 0 switches a size off.
bool sizeFlagAllows(const QVariant& f) {
  // Bool and text flags return before the numeric test, so false or "0" leaves the size on.
  if (read::absent(f) || f.typeId() == QMetaType::Bool || f.typeId() == QMetaType::QString) return true;
  return f.toDouble() != 0.0;
}

// A product id as a key that keeps its type: "specific" matches an id equal
// in type and value only.
QString productKey(const QVariant& id) { return QString::number(id.typeId()) + QLatin1Char(':') + id.toString(); }

// Gives back the value unchanged when it is not text or does not parse, so callers must still
// check that they got a list. With onlyWhenBracket, text that does not start with "[" is not
// parsed at all.
QVariant decodedIfText(const QVariant& v, bool onlyWhenBracket) {
  if (v.typeId() != QMetaType::QString) return v;
  const QString t = v.toString().trimmed();
  if (onlyWhenBracket && !t.startsWith('[')) return v;
  QJsonParseError err{};
  const QJsonDocument doc = QJsonDocument::fromJson(t.toUtf8(), &err);
  if (err.error != QJsonParseError::NoError) return v;
  return doc.toVariant();
}

bool isToppingRef(const QVariantMap& m) {
  const QString s = read::text(m.value("source"));
  return s == QLatin1String("topping_group") || s == QLatin1String("pos_topping_group");
}
// A discount list read once for pricing many products: dates parsed, size
// flags and amounts read, and the "specific" ones found by product id, so a
// grid of thousands of tiles does not read every discount for every tile.
class DiscountIndex {
 public:
  explicit DiscountIndex(const QList<QVariantMap>& discounts);
  QVariantMap price(const QVariantMap& product, const QString& variant, const QDateTime& now) const;

 private:
  // One discount with its fields already read. The source map is kept whole because it becomes the
  // promotion_snapshot of a price it wins.
  struct Entry {
    QVariantMap source;
    std::optional<QDateTime> start, end;
    bool badStart = false, badEnd = false;  // present but unreadable: never in force
    bool normal = true, special = true, jumbo = true;
    double value = 0;
    int type = 0;  // 1 percentage, 2 fixed, 0 any other
  };
  // Kept in the order of the discount list; the two index lists below hold positions in it.
  QList<Entry> entries_;
  QList<int> forAll_;
  QHash<QString, QList<int>> byProduct_;  // ascending indexes
};

DiscountIndex::DiscountIndex(const QList<QVariantMap>& discounts) {
  for (const QVariantMap& d : discounts) {
    Entry e;
    e.source = d;
    if (!read::absent(d.value("start_date"))) {
      e.start = instantOf(d.value("start_date"));
      // A date that is present but unreadable must not look like a missing one, which means no
      // limit on that side.
      e.badStart = !e.start;
    }
    if (!read::absent(d.value("end_date"))) {
      e.end = instantOf(d.value("end_date"));
      e.badEnd = !e.end;
    }
    e.normal = sizeFlagAllows(d.value("apply_normal"));
    e.special = sizeFlagAllows(d.value("apply_special"));
    e.jumbo = sizeFlagAllows(d.value("apply_jumbo"));
    e.value = read::numberOr(d.value("value"), 0.0);
    const QString type = read::text(d.value("type"));
    e.type = type == QLatin1String("percentage") ? 1 : type == QLatin1String("fixed") ? 2 : 0;
    const int index = int(entries_.size());
    // Stored even when apply_to is neither "all" nor "specific"; no index list then points to it,
    // so it is never applied.
    entries_.append(e);
    const QString applyTo = read::text(d.value("apply_to"));
    if (applyTo == QLatin1String("all")) {
      forAll_.append(index);
    } else if (applyTo == QLatin1String("specific")) {
      const QVariant list = d.value("discount_products");
      if (list.typeId() != QMetaType::QVariantList) continue;
      for (const QVariant& link : list.toList()) {
        const QVariant id = link.toMap().value("product_id");
        QList<int>& at = byProduct_[productKey(id)];
        // A discount may link the same product twice. Indexes arrive in rising order, so comparing
        // with the last one is enough to keep the list ascending and free of duplicates, which the
        // merge in price() relies on.
        if (at.isEmpty() || at.last() != index) at.append(index);
      }
    }
  }
}

QVariantMap DiscountIndex::price(const QVariantMap& product, const QString& variant, const QDateTime& now) const {
  // A size without a price of its own, or an unknown size name, falls back to the base price.
  double price = read::numberOr(product.value("price"), 0.0);
  if (variant == QLatin1String("special") && !read::absent(product.value("price_special")))
    price = read::numberOr(product.value("price_special"), 0.0);
  if (variant == QLatin1String("jumbo") && !read::absent(product.value("price_jumbo")))
    price = read::numberOr(product.value("price_jumbo"), 0.0);

  const bool special = variant == QLatin1String("special");
  const bool jumbo = variant == QLatin1String("jumbo");
  // An empty list that outlives the call, so the reference below has something to bind to when no
  // discount names the product.
  static const QList<int> kNone;
  const auto found = byProduct_.constFind(productKey(product.value("id")));
  const QList<int>& specific = found == byProduct_.constEnd() ? kNone : *found;
  double best = 0;
  int bestIndex = -1;
  // Both lists ascend: walked together they give the discounts in list
  // order, so of equal amounts the first one wins.
  qsizetype a = 0, b = 0;
  // Example: forAll_ {0, 3} and specific {1} are visited as 0, 1, 3. An index sits in only one of
  // the two lists, so no discount is looked at twice.
  while (a < forAll_.size() || b < specific.size()) {
    int index;
    if (b >= specific.size() || (a < forAll_.size() && forAll_[a] < specific[b]))
      index = forAll_[a++];
    else
      index = specific[b++];
    const Entry& e = entries_[index];
    // Both ends are inclusive: a discount starting or ending exactly now is in force.
    if (e.badStart || e.badEnd || (e.start && *e.start > now) || (e.end && *e.end < now)) continue;
    if (!(special ? e.special : jumbo ? e.jumbo : e.normal)) continue;
    // On a price of 60, a percentage of 10 takes off 6 and a fixed 10 takes off 10. An unknown
    // type gives 0, which cannot win because best starts at 0 and must be exceeded.
    const double amount = e.type == 1 ? e.value / 100.0 * price : e.type == 2 ? e.value : 0.0;
    if (amount > best) {
      best = amount;
      bestIndex = index;
    }
  }
  // A fixed discount larger than the price makes the product free, never negative.
  const double net = std::max(0.0, price - best);
  // Quarters, halves away from zero; the net is taken to the satang first so
  // that 53.1 x 4 does not land just below a half.
  const double finalPrice = std::round(std::round(net * 100.0) / 25.0) * 25.0 / 100.0;
  // A null snapshot means that no discount applied. The "discount" figure also holds the rounding:
  // 99 less 10% is 89.10, which becomes 89.00, so the discount reads 10.00 and not 9.90.
  const QVariant snapshot = bestIndex < 0 ? QVariant() : QVariant(entries_[bestIndex].source);
  return {
      {"original", price}, {"final", finalPrice}, {"discount", price - finalPrice}, {"promotion_snapshot", snapshot}};
}

}  // namespace

QVariantMap calculatePrice(const QVariantMap& product, const QString& variant, const QList<QVariantMap>& discounts,
                           const QDateTime& now) {
  // The grid prices thousands of tiles against one list: it is read once and
  // read again only when the list changed (a change detaches it from the
  // copy kept here). Pricing runs on the UI thread; each thread keeps its own.
  thread_local QList<QVariantMap> indexedList;
  thread_local std::optional<DiscountIndex> index;
  // The test is about shared storage, not equal content: a separately built list with the same
  // discounts causes a new read. Callers gain from the index only by passing the same list, or
  // copies of it, each time.
  if (!index || !indexedList.isSharedWith(discounts) || indexedList.size() != discounts.size()) {
    // The copy has to be kept with the index. It holds the storage alive, so a later list cannot
    // turn up at the same address and be taken for this one.
    indexedList = discounts;
    index.emplace(discounts);
  }
  // The moment is passed on each call and not stored, so discounts start and end on time without a
  // new index.
  return index->price(product, variant, now);
}

// Zero, negative and unreadable values all count as no price; hasItemOptions uses this to tell
// whether a size is on offer.
bool isValidPrice(const QVariant& value) {
  if (read::absent(value)) return false;
  const auto n = read::number(value);
  return n && *n > 0;
}

// Example: id 7 with qty 2 and id 3 without a count give "3:1,7:2". The sort is by text, which is
// enough because only a stable order is needed.
QString toppingsKey(const QList<QVariantMap>& toppings) {
  QStringList parts;
  for (const QVariantMap& t : toppings) {
    QVariant id = t.value("topping_id");
    if (read::absent(id)) id = t.value("id");
    QVariant qty = t.value("qty");
    if (read::absent(qty)) qty = t.value("quantity");
    parts << read::text(id) + QLatin1Char(':') + (read::absent(qty) ? QStringLiteral("1") : read::text(qty));
  }
  parts.sort();
  return parts.join(QLatin1Char(','));
}

QVariant resolveToppingImageUrl(const QVariant& value) {
  const QString link = pictureLink(value);
  return link.isEmpty() ? QVariant() : QVariant(link);
}

// A choice that is no map or has no name is skipped. The remaining ones become product maps.
QList<QVariantMap> standaloneToppingProducts(const QList<QVariantMap>& toppingGroups) {
  QList<QVariantMap> out;
  for (const QVariantMap& g : toppingGroups) {
    for (const QVariant& c : g.value("choices").toList()) {
      if (c.typeId() != QMetaType::QVariantMap) continue;
      const QVariantMap choice = c.toMap();
      const QString name = read::text(choice.value("name"));
      if (name.isEmpty()) continue;
      // The stored name is preferred to the address here; the chosen reference feeds both
      // image_url and image_name below.
      QVariant ref = choice.value("image_name");
      if (read::absent(ref)) ref = choice.value("image_url");
      if (read::absent(ref)) ref = choice.value("image");
      const QString id = read::absent(choice.value("id")) ? QString() : read::text(choice.value("id"));
      // describeCartLine recognises this prefix. The null size prices make calculatePrice use the
      // base price for any size, and the empty options leave nothing to choose.
      out << QVariantMap{{"id", QStringLiteral("topping:") + id},
                         {"topping_id", id},
                         {"name", name},
                         {"price", read::numberOr(choice.value("price"), 0.0)},
                         {"price_special", QVariant()},
                         {"price_jumbo", QVariant()},
                         {"category_id", QStringLiteral("topping_cat")},
                         {"is_pos_topping_standalone", true},
                         {"image_url", resolveToppingImageUrl(ref)},
                         {"image_name", read::absent(ref) ? QVariant() : QVariant(read::text(ref))},
                         {"group_name", read::text(g.value("name"))},
                         {"is_active", true},
                         {"options", QVariantList()},
                         {"barcode", QString()}};
    }
  }
  return out;
}

// A group belongs to the product if its id is listed in topping_group_ids, or if a topping
// reference in the options has its id or its name.
QList<QVariantMap> getToppingGroupsForProduct(const QVariantMap& product, const QList<QVariantMap>& toppingGroups) {
  QSet<QString> ids;
  QSet<QString> names;
  // The field may hold a list or the JSON text of one. Empty ids are left out, since they would
  // match groups that have no id.
  const QVariant groupIds = decodedIfText(product.value("topping_group_ids"), true);
  if (groupIds.typeId() == QMetaType::QVariantList)
    for (const QVariant& v : groupIds.toList())
      if (!read::absent(v) && !read::text(v).isEmpty()) ids << read::text(v);
  const QVariant options = decodedIfText(product.value("options"), true);
  if (options.typeId() == QMetaType::QVariantList) {
    for (const QVariant& v : options.toList()) {
      if (v.typeId() != QMetaType::QVariantMap || !isToppingRef(v.toMap())) continue;
      const QVariantMap m = v.toMap();
      if (const QString id = read::text(m.value("id")); !id.isEmpty()) ids << id;
      if (const QString n = read::text(m.value("name")).trimmed(); !n.isEmpty()) names << n;
    }
  }
  // Walking the groups and not the collected ids keeps the order of toppingGroups and adds a group
  // once even when both id and name match.
  QList<QVariantMap> out;
  for (const QVariantMap& g : toppingGroups)
    if (ids.contains(read::text(g.value("id"))) || names.contains(read::text(g.value("name")).trimmed())) out << g;
  return out;
}

// Anything unreadable gives an empty list, but broken JSON text is also logged, while
// getToppingGroupsForProduct passes over it in silence.
QList<QVariantMap> getProductOptions(const QVariantMap& product) {
  QVariant options = product.value("options");
  if (read::absent(options)) return {};
  if (options.typeId() == QMetaType::QString) {
    if (options.toString().isEmpty()) return {};
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(options.toString().toUtf8(), &err);
    if (err.error != QJsonParseError::NoError || !doc.isArray()) {
      qCWarning(lcCart).noquote() << "Error decoding product options: "
                                  << (err.error != QJsonParseError::NoError ? err.errorString()
                                                                            : QStringLiteral("not a list"));
      return {};
    }
    options = doc.toVariant();
  }
  if (options.typeId() != QMetaType::QVariantList) return {};
  // Topping references are left out because getToppingGroupsForProduct resolves them; returning
  // them here would offer the toppings twice.
  QList<QVariantMap> out;
  for (const QVariant& v : options.toList())
    if (v.typeId() == QMetaType::QVariantMap && !isToppingRef(v.toMap())) out << v.toMap();
  return out;
}

// The first product with the line's id decides, and a line whose product is not in the list offers
// nothing. Ids are compared as text, unlike in productKey, so a numeric id can match one stored as
// text.
bool hasItemOptions(const QVariantMap& line, const QList<QVariantMap>& productList,
                    const QList<QVariantMap>& toppingGroups) {
  QVariant key = line.value("product_id");
  if (read::absent(key)) key = line.value("id");
  const QString k = read::text(key);
  for (const QVariantMap& p : productList) {
    if (read::text(p.value("id")) != k) continue;
    return isValidPrice(p.value("price_special")) || isValidPrice(p.value("price_jumbo")) ||
           !getProductOptions(p).isEmpty() || !getToppingGroupsForProduct(p, toppingGroups).isEmpty();
  }
  return false;
}

}  // namespace qv::cart
