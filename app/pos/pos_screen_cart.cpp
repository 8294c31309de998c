// What the POS screen needs of the bill and of table orders: bill totals,
// item count and payable amount, the grouping of unpaid orders per table,
// the real order ids behind a group, and the cart bounce.
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>

#include "pos/pos_screen.h"
#include "core/clock.h"
#include "core/currency_helper.h"
#include "cart/bill_lines.h"
#include "cart/bill_totals.h"
#include "core/value_reader.h"

namespace qv {

namespace {

bool absent(const QVariant& v) { return !v.isValid() || v.isNull(); }

// Whole-number reading: the text must be an integer literal.
qint64 wholeOr(const QVariant& v, qint64 fallback) {
  bool ok = false;
  const qint64 n = read::trimmed(v).toLongLong(&ok);
  return ok ? n : fallback;
}

// "Usable": present, not blank and not the text null.
QString usable(const QVariant& v) { return read::trimmed(v); }

// The toppings as compact JSON text for use inside a merge key. Object keys are written in sorted
// order, so field order has no effect, but list order does: the same two toppings listed the other
// way round give another key.
QString stringListKey(const QList<QVariantMap>& toppings) {
  QJsonArray list;
  for (const QVariantMap& t : toppings) list.append(QJsonObject::fromVariantMap(t));
  return QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact));
}

bool staffAddition(const QVariantMap& line) {
  if (read::isTrue(line.value("is_local")) || read::isTrue(line.value("has_staff_addition"))) return true;
  const QString staff = read::text(line.value("staff_id")).trimmed();
  return !staff.isEmpty() && staff != QLatin1String("null");
}

qint64 lineCount(const QVariantMap& line) {
  // quantity wins over qty, and a line with neither, or with unreadable text, counts as 1. A
  // stored 0 stays 0.
  QVariant q = line.value("quantity");
  if (absent(q)) q = line.value("qty");
  if (absent(q)) return 1;
  return wholeOr(q, 1);
}

QString mergeKey(const QVariantMap& line) {
  QString product = read::trimmed(line.value("product_id"));
  if (absent(line.value("product_id"))) product = read::trimmed(line.value("id"));
  QString variant = read::trimmed(line.value("variant"));
  if (absent(line.value("variant"))) variant = QStringLiteral("normal");
  // Two lines merge when all five parts agree: staff flag, product, variant, note and toppings.
  // The control character between them keeps neighbouring texts from running together, so "1" with
  // "23" differs from "12" with "3".
  return QStringList{staffAddition(line) ? QStringLiteral("1") : QStringLiteral("0"), product, variant,
                     read::trimmed(line.value("note")),
                     stringListKey(cart::decodeToppingsList(line.value("toppings_snapshot")))}
      .join(QChar(0x1F));
}

// Like lines merged: staff additions stay apart from customer lines and
// cancelled lines are never merged.
QVariantList consolidateLines(const QVariantList& lines) {
  if (lines.size() <= 1) return lines;
  QVariantList out;
  // Maps a merge key to a position in out, not in lines. The two drift apart once a line has been
  // merged away.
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
    if (at == firstLive.constEnd()) {
      firstLive.insert(key, int(out.size()));
      out << line;
      continue;
    }
    // The first line of a kind keeps its place and its other fields; later ones add their count.
    // Quantities 2 and 1 leave one line with both quantity and qty at 3, so readers of either
    // field agree.
    QVariantMap merged = out[*at].toMap();
    const qint64 sum = lineCount(merged) + lineCount(line);
    merged.insert("quantity", sum);
    merged.insert("qty", sum);
    // The staff flag is part of the key, so both lines are staff additions here. The earlier one
    // may carry different marks, so the later line's staff_id fills a gap and its is_local is
    // passed on.
    if (staffAddition(line)) {
      merged.insert("has_staff_addition", true);
      if (absent(merged.value("staff_id"))) merged.insert("staff_id", read::text(line.value("staff_id")).trimmed());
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

double PosScreenState::orderTotal(const QVariantMap& order) { return cart::orderTotal(order); }

// Nothing is stored: the three getters below each work out the whole bill again, so take this
// result once when several figures are needed.
cart::BillTotals PosScreenState::billTotals() const {
  cart::BillInput in;
  in.cartLines = &cartLines;
  in.selectedTableOrder = &selectedTableOrder;
  in.posMode = posMode;
  in.paymentMethod = selectedPaymentMethod;
  in.brandRecord = brandRecord;
  in.brandTaxId = brandTaxId;
  return cart::computeBillTotals(in);
}

double PosScreenState::rawTotal() const { return billTotals().rawTotal; }

int PosScreenState::totalItems() const { return billTotals().totalItems; }

double PosScreenState::payableAmount() const { return billTotals().payableAmount; }

QString PosScreenState::formatCurrency(double amount) { return CurrencyHelper::format(amount); }

void PosScreenState::triggerCartBounce(std::optional<int> lineIndex) {
  if (!mounted()) return;
  cartBounceActive.setValue(true);
  bouncedCartLineIndex.setValue(lineIndex);
  QPointer<PosScreenState> guard(this);
  // The cart's flag drops after 180 ms and the line's mark after 380 ms, so the line stays marked
  // 200 ms longer. The guard covers a state destroyed before a timer fires.
  singleShot(180, this, [guard] {
    if (guard && guard->mounted()) guard->cartBounceActive.setValue(false);
  });
  singleShot(380, this, [guard] {
    if (guard && guard->mounted()) guard->bouncedCartLineIndex.setValue(std::nullopt);
  });
}

// Accepts the 8-4-4-4-12 hex form in either letter case, without braces; blanks around it are
// ignored and the version digit is not checked.
bool PosScreenState::isUuid(const QString& text) {
  static const QRegularExpression re(
      QStringLiteral("^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$"));
  return re.match(text.trimmed()).hasMatch();
}

// Finds the key under which orders of one table are grouped: a table id on the order, then one in
// its nested table map, then an access token. The prefix keeps an id and a token with the same
// text apart. An empty result means the order cannot be tied to a table.
QString PosScreenState::tableIdentityForOrder(const QVariantMap& order) {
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

QStringList PosScreenState::sourceOrderIdsFor(const QVariantMap& order) {
  QStringList out;
  const QVariant ids = order.value("_source_order_ids");
  if (ids.typeId() == QMetaType::QVariantList || ids.typeId() == QMetaType::QStringList) {
    for (const QVariant& v : ids.toList())
      if (const QString id = usable(v); !id.isEmpty()) out << id;
    // A list that is present decides, even when empty: falling back to id would hand out a group's
    // made-up "table-group-" id as if it were a real order.
    return out;
  }
  if (const QString id = usable(order.value("id")); !id.isEmpty()) out << id;
  return out;
}

QList<QVariantMap> PosScreenState::unpaidTableOrders() const {
  QList<QVariantMap> result;
  QHash<QString, int> groupAt;
  for (const QVariantMap& order : unpaidOrders) {
    const QString identity = tableIdentityForOrder(order);
    const QString id = read::text(order.value("id")).trimmed();
    const QVariantList lines = itemsOf(order);
    // Without an identity the order stays a bill of its own, with its own id and total, and is not
    // entered in groupAt.
    if (identity.isEmpty()) {
      QVariantMap copy = order;
      copy.insert("_source_order_ids", id.isEmpty() ? QVariantList() : QVariantList{id});
      copy.insert("_source_orders", QVariantList{QVariant(order)});
      copy.insert("order_items", consolidateLines(lines));
      result << copy;
      continue;
    }
    auto at = groupAt.find(identity);
    if (at == groupAt.end()) {
      QVariantMap group = order;
      // The group starts as a copy of its first order, then its lists and total are cleared,
      // because the shared steps below add the first order just like later ones. Leaving
      // order_items in place would count its lines twice.
      group.insert("id", QStringLiteral("table-group-") + identity);
      group.insert("_table_group_key", identity);
      group.insert("_source_order_ids", QVariantList());
      group.insert("_source_orders", QVariantList());
      group.insert("_table_access_tokens", QVariantList());
      group.insert("order_items", QVariantList());
      group.insert("total_price", 0.0);
      group.insert("_order_count", 0);
      // An index is kept rather than a reference, since appending to result may move its elements.
      at = groupAt.insert(identity, int(result.size()));
      result << group;
    }
    QVariantMap& group = result[*at];
    QVariantList sources = group.value("_source_order_ids").toList();
    if (!id.isEmpty() && !sources.contains(id)) sources << id;
    group.insert("_source_order_ids", sources);
    QVariantList orders = group.value("_source_orders").toList();
    orders << QVariant(order);
    group.insert("_source_orders", orders);
    QVariantList items = group.value("order_items").toList();
    items << lines;
    group.insert("order_items", consolidateLines(items));
    group.insert("total_price", orderTotal(group));
    const QString token = usable(order.value("table_access_token"));
    QVariantList tokens = group.value("_table_access_tokens").toList();
    if (!token.isEmpty() && !tokens.contains(token)) tokens << token;
    group.insert("_table_access_tokens", tokens);
    // Counts distinct non-blank ids, so an order seen twice under one id counts once.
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
      // No break here: a later table may still match by id and replace this label match.
      if (!label.isEmpty() && read::trimmed(t.value("label")).toLower() == label) match = t;
    }
    if (!match) continue;
    const QVariant so = match->value("sort_order");
    std::optional<qint64> n;
    // Text must be a whole number, so "2.5" sets no order, while a numeric 2.5 is cut to 2. A bool
    // is passed over.
    if (so.typeId() == QMetaType::QString) {
      bool ok = false;
      const qint64 v = so.toString().trimmed().toLongLong(&ok);
      if (ok) n = v;
    } else if (!absent(so) && so.typeId() != QMetaType::Bool) {
      if (const auto d = read::number(so)) n = qint64(std::trunc(*d));
    }
    if (n) entry.insert("table_sort_order", *n);
  }
  return result;
}

}  // namespace qv
