/*
 * Groups unpaid orders into one bill per dining table, keeps the bill on screen in step with each
 * refresh, and hands the table picker its data. replaceUnpaidOrders fills unpaidOrders and also
 * records which ids the backend has listed and which have been seen. unpaidTableOrders derives the
 * groups from that list on demand, and keepInStep matches the selection against them. A selection
 * that matches nothing is judged by those recorded ids: still being built here, or gone elsewhere.
 * Line merging is shared by the groups and by consolidateLocalTableItems, so both follow the same
 * rules.
 */
#include "pos/pos_tables_state.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>

#include "core/natural_sort_helper.h"
#include "core/value_reader.h"
#include "cart/bill_lines.h"
#include "data/table_group_rows.h"
#include "pos/pos_bill_state.h"

namespace qv {

namespace {

// Only a real boolean false counts. A missing value, the number 0 or the text "false" does not, so
// replaceTables keeps a table that has no is_active at all.
bool isFalse(const QVariant& v) { return v.typeId() == QMetaType::Bool && !v.toBool(); }

// Whole-number reading: the text must be an integer literal.
qint64 wholeOr(const QVariant& v, qint64 fallback) {
  // Text such as "2.5" or "3 pcs" fails as a whole and gives the fallback; no leading part is
  // read.
  bool ok = false;
  const qint64 n = read::trimmed(v).toLongLong(&ok);
  return ok ? n : fallback;
}

// "Usable": present, not blank and not the text null.
QString usable(const QVariant& v) { return read::trimmed(v); }

// Ids an item is known by: its id, else its order_item_id.
QString itemId(const QVariantMap& item) {
  QString id = read::trimmed(item.value("id"));
  if (id.isEmpty()) id = read::trimmed(item.value("order_item_id"));
  return id;
}

// The keys inside each topping come out sorted, so their original order does not matter, but the
// order of the toppings in the list does.
QString stringListKey(const QList<QVariantMap>& toppings) {
  QJsonArray list;
  for (const QVariantMap& t : toppings) list.append(QJsonObject::fromVariantMap(t));
  return QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact));
}

// A staff_id holding the text "null" counts as no staff member.
bool staffAddition(const QVariantMap& line) {
  if (read::isTrue(line.value("is_local")) || read::isTrue(line.value("has_staff_addition"))) return true;
  const QString staff = read::text(line.value("staff_id")).trimmed();
  return !staff.isEmpty() && staff != QLatin1String("null");
}

// quantity wins over qty. A line with neither, or with an unreadable count, counts as 1; a zero or
// negative count is passed on as it is.
qint64 lineCount(const QVariantMap& line) {
  QVariant q = line.value("quantity");
  if (read::absent(q)) q = line.value("qty");
  if (read::absent(q)) return 1;
  return wholeOr(q, 1);
}

// Two lines are alike when this key is equal. A line without a variant equals one whose variant is
// "normal", and a line without product_id goes by its id. The separator character keeps
// neighbouring fields apart: product "1" with variant "23" must not equal product "12" with
// variant "3".
QString mergeKey(const QVariantMap& line) {
  QString product = read::trimmed(line.value("product_id"));
  if (read::absent(line.value("product_id"))) product = read::trimmed(line.value("id"));
  QString variant = read::trimmed(line.value("variant"));
  if (read::absent(line.value("variant"))) variant = QStringLiteral("normal");
  return QStringList{staffAddition(line) ? QStringLiteral("1") : QStringLiteral("0"), product, variant,
                     read::trimmed(line.value("note")),
                     stringListKey(cart::decodeToppingsList(line.value("toppings_snapshot")))}
      .join(QChar(0x1F));
}

// A line the backend (or a parked save) holds as a row of its order, also
// once it was changed here (it then carries the count held there as
// cloud_qty). Such a row keeps its own count there: folding it into another
// line would send the sum under the other line's id while the row itself
// stays, so the quantity would count twice once the bill is saved.
bool storedRow(const QVariantMap& line) {
  return (!read::isTrue(line.value("is_local")) || line.contains("cloud_qty")) && !itemId(line).isEmpty() &&
         !read::trimmed(line.value("order_id")).isEmpty();
}

// Like lines merged: staff additions stay apart from customer lines,
// cancelled lines are never merged, and a stored row is never folded into
// another line (lines added here still grow a like stored row).
QVariantList consolidateLines(const QVariantList& lines) {
  if (lines.size() <= 1) return lines;
  QVariantList out;
  // Maps a key to the position in out of the first live line with it. Positions stay valid because
  // out is only appended to or overwritten in place.
  QHash<QString, int> firstLive;
  for (const QVariant& v : lines) {
    if (v.typeId() != QMetaType::QVariantMap) {
      out << v;
      continue;
    }
    const QVariantMap line = v.toMap();
    if (cart::isCancelledItem(line)) {
      out << line;
      continue;
    }
    const QString key = mergeKey(line);
    const auto at = firstLive.constFind(key);
    // A stored row whose key is already known is appended, but the map keeps pointing at the first
    // line. With equal keys, stored 2, stored 1 and a local 3 give two lines, 5 and 1.
    if (at == firstLive.constEnd() || storedRow(line)) {
      if (at == firstLive.constEnd()) firstLive.insert(key, int(out.size()));
      out << line;
      continue;
    }
    // The merged line keeps the first line's place, id and other fields. The sum goes under both
    // names because lineCount reads quantity first and other lines may carry only qty.
    QVariantMap merged = out[*at].toMap();
    const qint64 sum = lineCount(merged) + lineCount(line);
    merged.insert("quantity", sum);
    merged.insert("qty", sum);
    // The staff flag is part of the key, so both lines are staff additions here. The local mark
    // must spread to the merged line, since keepInStep carries over only lines that have it.
    if (staffAddition(line)) {
      merged.insert("has_staff_addition", true);
      if (read::absent(merged.value("staff_id")))
        merged.insert("staff_id", read::text(line.value("staff_id")).trimmed());
      if (read::isTrue(line.value("is_local"))) merged.insert("is_local", true);
    }
    out[*at] = merged;
  }
  return out;
}

QVariantList itemsOf(const QVariantMap& order) {
  const QVariant v = order.value("order_items");
  return v.typeId() == QMetaType::QVariantList ? v.toList() : QVariantList();
}

}  // namespace

// ------------------------------------------------------------------ ids

QVariantList PosTablesState::consolidateLocalTableItems(const QVariantList& lines) { return consolidateLines(lines); }

// Surrounding blanks are ignored, but the five hyphenated groups must fill the rest; braces or
// missing hyphens fail. The version digit is not checked.
bool PosTablesState::isUuid(const QString& text) {
  static const QRegularExpression re(
      QStringLiteral("^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$"));
  return re.match(text.trimmed()).hasMatch();
}

QString PosTablesState::generateTableToken() {
  static const QString alphabet = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
  QString token;
  token.reserve(6);
  for (int i = 0; i < 6; ++i) token += alphabet.at(QRandomGenerator::system()->bounded(alphabet.size()));
  return token;
}

// Tries the order's own table ids first, then the nested table map, and an access token last. The
// prefix keeps an id and a token with the same text apart: table_id "7" gives "table:7", a token
// "7" gives "token:7". An empty result means the order belongs to no table.
QString PosTablesState::tableIdentityForOrder(const QVariantMap& order) {
  for (const char* k : {"table_id", "tableId", "tableID", "table_uuid", "tableUuid", "table_uid", "tableUid"})
    if (const QString v = usable(order.value(QString::fromLatin1(k))); !v.isEmpty())
      return QStringLiteral("table:") + v;
  const QVariant table = order.value("table");
  if (table.typeId() == QMetaType::QVariantMap) {
    const QVariantMap t = table.toMap();
    for (const char* k : {"id", "uuid", "table_id"})
      if (const QString v = usable(t.value(QString::fromLatin1(k))); !v.isEmpty()) return QStringLiteral("table:") + v;
  }
  for (const char* k : {"table_access_token", "tableAccessToken", "access_token"})
    if (const QString v = usable(order.value(QString::fromLatin1(k))); !v.isEmpty())
      return QStringLiteral("token:") + v;
  return {};
}

QStringList PosTablesState::sourceOrderIdsFor(const QVariantMap& order) {
  QStringList out;
  const QVariant ids = order.value("_source_order_ids");
  // A list that is present is final, even when empty. Falling back to id would be wrong for a
  // group, whose id is made from its table identity and is not an order id.
  if (ids.typeId() == QMetaType::QVariantList || ids.typeId() == QMetaType::QStringList) {
    for (const QVariant& v : ids.toList())
      if (const QString id = usable(v); !id.isEmpty()) out << id;
    return out;
  }
  if (const QString id = usable(order.value("id")); !id.isEmpty()) out << id;
  return out;
}

// ------------------------------------------------------------------ groups

QList<QVariantMap> PosTablesState::unpaidTableOrders() const {
  QList<QVariantMap> result;
  // Position in result of each table's group, by identity. Groups therefore stand where their
  // first order stood, mixed with the orders that have no table.
  QHash<QString, int> groupAt;
  for (const QVariantMap& order : unpaidOrders) {
    const QString identity = tableIdentityForOrder(order);
    const QString id = read::text(order.value("id")).trimmed();
    const QVariantList lines = itemsOf(order);
    if (identity.isEmpty()) {
      // An order without a table stays a bill of its own under its own id, yet gets the same
      // source fields as a group so that callers can read both alike.
      QVariantMap copy = order;
      copy.insert("_source_order_ids", id.isEmpty() ? QVariantList() : QVariantList{id});
      copy.insert("_source_orders", QVariantList{QVariant(order)});
      copy.insert("order_items", consolidateLines(lines));
      result << copy;
      continue;
    }
    auto at = groupAt.find(identity);
    if (at == groupAt.end()) {
      // The group starts as a copy of its first order, so fields not reset here, such as the
      // label, are that order's. The collected fields start empty because the first order is added
      // below like the others; otherwise its lines would count twice.
      QVariantMap group = order;
      group.insert("id", db::tableGroupId(identity));
      group.insert("_table_group_key", identity);
      group.insert("_source_order_ids", QVariantList());
      group.insert("_source_orders", QVariantList());
      group.insert("_table_access_tokens", QVariantList());
      group.insert("order_items", QVariantList());
      group.insert("total_price", 0.0);
      group.insert("_order_count", 0);
      at = groupAt.insert(identity, int(result.size()));
      result << group;
    }
    // Taken only after the append above, because growing the list can move its entries.
    QVariantMap& group = result[*at];
    QVariantList sources = group.value("_source_order_ids").toList();
    if (!id.isEmpty() && !sources.contains(id)) sources << id;
    group.insert("_source_order_ids", sources);
    QVariantList orders = group.value("_source_orders").toList();
    orders << QVariant(order);
    group.insert("_source_orders", orders);
    QVariantList items = group.value("order_items").toList();
    items << lines;
    // Merging runs again with every order added, so a line added here in a later order can still
    // grow a like row of an earlier one.
    group.insert("order_items", consolidateLines(items));
    // Must follow the insert of the items, as the total is asked for the group as it stands now.
    group.insert("total_price", PosBillState::orderTotal(group));
    const QString token = usable(order.value("table_access_token"));
    QVariantList tokens = group.value("_table_access_tokens").toList();
    if (!token.isEmpty() && !tokens.contains(token)) tokens << token;
    group.insert("_table_access_tokens", tokens);
    group.insert("_order_count", sources.size());
  }
  // The dining table's manual order: an id match wins, else the last label match.
  for (QVariantMap& entry : result) {
    const QString tableId = read::trimmed(entry.value("table_id"));
    const QString label = read::trimmed(entry.value("table_label")).toLower();
    std::optional<QVariantMap> match;
    for (const QVariantMap& t : tableList) {
      if (!tableId.isEmpty() && read::trimmed(t.value("id")) == tableId) {
        match = t;
        break;
      }
      // No break here: a table further down with the matching id can still replace a label match.
      if (!label.isEmpty() && read::trimmed(t.value("label")).toLower() == label) match = t;
    }
    if (!match) continue;
    const QVariant so = match->value("sort_order");
    std::optional<qint64> n;
    // Text must be a whole number, while a numeric value is cut towards zero, so 2.9 gives 2.
    // Booleans and unreadable values leave the entry without a new sort order.
    if (so.typeId() == QMetaType::QString) {
      bool ok = false;
      const qint64 v = so.toString().trimmed().toLongLong(&ok);
      if (ok) n = v;
    } else if (!read::absent(so) && so.typeId() != QMetaType::Bool) {
      if (const auto d = read::number(so)) n = qint64(std::trunc(*d));
    }
    if (n) entry.insert("table_sort_order", *n);
  }
  return result;
}

// ------------------------------------------------------------------ refresh

void PosTablesState::replaceTables(const QList<QVariantMap>& tables) {
  QList<QVariantMap> active;
  for (const QVariantMap& t : tables)
    if (!isFalse(t.value("is_active"))) active << t;
  tableList = NaturalSortHelper::sortTables(active);
}

QList<QVariantMap> PosTablesState::replaceUnpaidOrders(const QList<QVariantMap>& merged,
                                                       const QList<QVariantMap>& backendOrders,
                                                       const QList<QVariantMap>& products) {
  // If two products share an id, the later one wins.
  QHash<QString, QVariantMap> byId;
  for (const QVariantMap& p : products) byId.insert(read::text(p.value("id")), p);
  QList<QVariantMap> unpaid;
  for (QVariantMap order : merged) {
    // Orders in any status other than these three, compared exactly, leave the unpaid list.
    const QString status = read::text(order.value("status"));
    if (status != QLatin1String("pending") && status != QLatin1String("preparing") && status != QLatin1String("done"))
      continue;
    const QVariant raw = order.value("order_items");
    if (raw.typeId() == QMetaType::QVariantList) {
      QVariantList items = raw.toList();
      for (QVariant& v : items) {
        if (v.typeId() != QMetaType::QVariantMap) continue;
        QVariantMap item = v.toMap();
        const auto p = byId.constFind(read::text(item.value("product_id")));
        // Product data only fills gaps; an image the item already has is kept. An item without a
        // product id is skipped so that it cannot pick up a product whose id is blank.
        if (read::isEmpty(item.value("product_id")) || p == byId.constEnd()) continue;
        if (!item.contains("image_url") || read::absent(item.value("image_url")))
          item.insert("image_url",
                      read::absent(p->value("image_url")) ? p->value("image_name") : p->value("image_url"));
        if (!item.contains("local_image_path") || read::absent(item.value("local_image_path")))
          item.insert("local_image_path", p->value("local_image_path"));
        v = item;
      }
      order.insert("order_items", items);
    }
    unpaid << order;
  }
  unpaidOrders = unpaid;
  // Ids are added whatever the order's status, and a refresh does not remove any, so an order once
  // listed no longer counts as built here.
  for (const QVariantMap& o : backendOrders)
    if (const QString id = read::trimmed(o.value("id")); !id.isEmpty()) backendListedOrderIds.insert(id);

  QList<QVariantMap> newOrders;
  // The first refresh only marks what is already there as seen. If it brings A and B, nothing is
  // returned; if the next brings A, B and a pending QR order C, only C is.
  if (!unpaidBaselineReady) {
    for (const QVariantMap& o : std::as_const(unpaidOrders))
      if (const QString id = read::trimmed(o.value("id")); !id.isEmpty()) seenUnpaidOrderIds.insert(id);
    unpaidBaselineReady = true;
    return newOrders;
  }
  for (const QVariantMap& o : std::as_const(unpaidOrders)) {
    const QString id = read::trimmed(o.value("id"));
    if (id.isEmpty() || seenUnpaidOrderIds.contains(id)) continue;
    // Marked before status and channel are tested, so an order first met as done is not reported
    // if it turns pending later.
    seenUnpaidOrderIds.insert(id);
    const QString st = read::text(o.value("status")).toLower();
    const QString ch = read::text(o.value("channel")).toLower();
    if ((st == QLatin1String("pending") || st == QLatin1String("preparing")) &&
        (ch == QLatin1String("qr") || ch == QLatin1String("customer_qr") || ch == QLatin1String("table_qr")))
      newOrders << o;
  }
  return newOrders;
}

// Holds the selection's own id beside its source ids; for a group that is the group id as well as
// the ids of its orders.
QSet<QString> PosTablesState::ordersOnScreen(const std::optional<QVariantMap>& selected) {
  QSet<QString> ids;
  if (!selected) return ids;
  for (const QString& id : sourceOrderIdsFor(*selected)) ids.insert(id);
  if (const QString own = read::trimmed(selected->value("id")); !own.isEmpty()) ids.insert(own);
  return ids;
}

// The answer depends on when it is asked: replaceUnpaidOrders adds to the listed ids, so the same
// selection can yield fewer ids after a refresh than before it.
QSet<QString> PosTablesState::ordersBuiltHere(const std::optional<QVariantMap>& selected) const {
  QSet<QString> builtHere;
  for (const QString& id : ordersOnScreen(selected))
    if (!backendListedOrderIds.contains(id)) builtHere.insert(id);
  return builtHere;
}

// Has three outcomes: the fresh bill with the unsaved local lines put back, the mark
// goneElsewhere, or the selection itself kept. If none applies, the result holds no order.
PosTablesState::SelectionInStep PosTablesState::keepInStep(const QVariantMap& s, const QSet<QString>& builtHere) const {
  const QString sId = read::trimmed(s.value("id"));
  const QString sTable = read::trimmed(s.value("table_id"));
  const QString sIdentity = tableIdentityForOrder(s);
  const QString sLabel = read::trimmed(s.value("table_label"));
  const QStringList sSources = sourceOrderIdsFor(s);
  std::optional<QVariantMap> fresh;
  for (const QVariantMap& g : unpaidTableOrders()) {
    // One agreeing feature is enough, and the first matching group wins. Each test needs a
    // non-empty value, or two bills with blank labels would match each other.
    bool match = (!sId.isEmpty() && sId == read::trimmed(g.value("id"))) ||
                 (!sIdentity.isEmpty() && sIdentity == tableIdentityForOrder(g)) ||
                 (!sTable.isEmpty() && sTable == read::trimmed(g.value("table_id"))) ||
                 (!sLabel.isEmpty() && sLabel == read::trimmed(g.value("table_label")));
    if (!match && !sSources.isEmpty())
      for (const QString& gid : sourceOrderIdsFor(g))
        if (sSources.contains(gid)) match = true;
    if (match) {
      fresh = g;
      break;
    }
  }
  // Groups carry a group id in place of their orders' ids, so a selection known only by an order
  // id is looked up among the single orders too.
  if (!fresh)
    for (const QVariantMap& o : unpaidOrders) {
      const QString oid = read::trimmed(o.value("id"));
      if ((!sId.isEmpty() && oid == sId) || (!oid.isEmpty() && sSources.contains(oid))) {
        fresh = o;
        break;
      }
    }
  const auto liveLine = [](const QVariant& v) {
    return v.typeId() == QMetaType::QVariantMap &&
           read::text(v.toMap().value("status")).toLower() != QLatin1String("cancelled");
  };
  SelectionInStep result;
  if (fresh) {
    QVariantList items = fresh->value("order_items").toList();
    // Both ids of a row lead to its position, so a local line known by either one finds it instead
    // of being added as a second row.
    QHash<QString, int> have;
    for (int i = 0; i < items.size(); ++i) {
      const QVariantMap m = items[i].toMap();
      for (const char* k : {"id", "order_item_id"})
        if (const QString t = read::trimmed(m.value(QString::fromLatin1(k))); !t.isEmpty()) have.insert(t, i);
    }
    for (const QVariant& v : s.value("order_items").toList()) {
      if (!liveLine(v)) continue;
      const QVariantMap m = v.toMap();
      // Lines without the local mark come from the fresh bill alone; if such a line has vanished
      // there, it vanishes here too.
      if (!read::isTrue(m.value("is_local"))) continue;
      const QString id = itemId(m);
      if (id.isEmpty()) continue;
      // A row changed here and not saved yet keeps the change, unless it
      // was cancelled meanwhile.
      if (const auto at = have.constFind(id); at != have.constEnd()) {
        if (liveLine(items[*at])) items[*at] = m;
        continue;
      }
      // Recording the new position makes a second local line with the same id overwrite this one
      // instead of doubling it.
      have.insert(id, int(items.size()));
      items << m;
    }
    QVariantMap copy = *fresh;
    copy.insert("order_items", items);
    const auto cancelledCount = [](const QVariantList& list) {
      return std::count_if(list.begin(), list.end(), [](const QVariant& v) {
        return read::text(v.toMap().value("status")).toLower() == QLatin1String("cancelled");
      });
    };
    const QVariantList before = s.value("order_items").toList();
    // Compares only the number of lines and of cancelled lines. Three lines of which one became
    // cancelled count as changed; a quantity going from 2 to 3 does not.
    result.changed = before.size() != items.size() || cancelledCount(before) != cancelledCount(items);
    result.order = copy;
    return result;
  }
  bool stillBuilding = !sSources.isEmpty() || !sId.isEmpty();
  // Every source id must be in builtHere, or the selection's own id if it has no sources. With
  // sources A and B and only A built here, the bill no longer counts as being built.
  for (const QString& id : sSources.isEmpty() ? QStringList{sId} : sSources)
    if (!builtHere.contains(id)) stillBuilding = false;
  // The bill was known as an order but is no longer among the unpaid ones, so the selection has to
  // be given up instead of kept alive by its old lines.
  const bool known = !stillBuilding && (isUuid(sId) || !sSources.isEmpty() || seenUnpaidOrderIds.contains(sId));
  if (known) {
    result.goneElsewhere = true;
    return result;
  }
  // A table opened here and still being built stays chosen before its
  // first line too: the next tap must land on it, not on a walk-in bill.
  const QVariantList items = s.value("order_items").toList();
  if (stillBuilding || std::any_of(items.begin(), items.end(), liveLine)) result.order = s;
  return result;
}

// ------------------------------------------------------------------ cache

void PosTablesState::fillFromCache(const QList<QVariantMap>& pendingTableOrders, const QList<QVariantMap>& tables,
                                   const QStringList& zoneOrder) {
  // Cached orders only fill an empty list and never replace loaded ones. The seen ids are left
  // alone, so the baseline is still taken from the first real refresh.
  if (unpaidOrders.isEmpty() && !pendingTableOrders.isEmpty()) unpaidOrders = pendingTableOrders;
  if (!zoneOrder.isEmpty()) tableZoneOrder = zoneOrder;
  QList<QVariantMap> flagged;
  for (QVariantMap t : tables) {
    const QVariant active = t.value("is_active");
    // Only a value that reads as the number 0 becomes false; one that does not read as a number
    // becomes true.
    t.insert("is_active", !(read::number(active) && *read::number(active) == 0));
    flagged << t;
  }
  // An empty cache leaves the present tables in place.
  if (!flagged.isEmpty()) tableList = NaturalSortHelper::sortTables(flagged);
}

// ------------------------------------------------------------------ picker

TableSelectorData PosTablesState::tableSelectorData(bool loading) const {
  TableSelectorData data;
  data.tables = NaturalSortHelper::sortTables(tableList);
  // The picker gets the single orders, not the groups made by unpaidTableOrders.
  data.orders = unpaidOrders;
  data.loading = loading;
  data.zoneOrder = tableZoneOrder;
  return data;
}

void PosTablesState::publishTableSelectorData(bool loading) {
  // A refresh can finish after the notifier was disposed; it then has nobody to tell.
  if (tableSelectorNotifier.isDisposed()) return;
  try {
    tableSelectorNotifier.setValue(tableSelectorData(loading));
  } catch (...) {
    // The table selector keeps the data it has.
  }
}

}  // namespace qv
