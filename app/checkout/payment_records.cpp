/*
 * Turns the state of one checkout into plain maps and lists for storing, syncing, printing and the
 * backend request; nothing is written or sent from here. buildCheckoutRecords comes first and
 * settles ids, tokens, item rows and the VAT snapshot. buildPaymentReceipt and
 * buildCheckoutRequest then read its result instead of working values out again, so ids and
 * amounts agree between them. Item rows come from three sources (live cart lines, cancelled cart
 * lines, stored table items), and each has its own builder on top of the shared itemRow. The clock
 * value and fresh ids come in through CheckoutInput, so newUuid and generateToken must be
 * callable.
 */
#include "checkout/payment_records.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

#include "cart/bill_totals.h"
#include "core/value_reader.h"
#include "core/token_payload.h"

namespace qv::checkout {

namespace {

// The first of the keys whose value is present (null and missing skip).
QVariant firstPresent(const QVariantMap& m, std::initializer_list<const char*> keys) {
  // The order of the keys is their priority: with both "quantity" and "qty" set, {"quantity",
  // "qty"} gives the first.
  for (const char* k : keys) {
    const QVariant v = m.value(QLatin1String(k));
    if (!read::absent(v)) return v;
  }
  // An invalid QVariant, which read::absent reports as absent, so callers can put their own
  // default in its place.
  return {};
}

// A QStringList inside a QVariant keeps its own type id, so testing for QVariantList alone would
// miss it; toList() converts both.
bool isListValue(const QVariant& v) {
  return v.typeId() == QMetaType::QVariantList || v.typeId() == QMetaType::QStringList;
}

QString withoutToppingPrefix(const QString& id) {
  QString out = id;
  // 8 is the length of "topping:". The first occurrence goes wherever it stands, so "topping:12"
  // becomes "12" and an id without it comes back unchanged.
  const int at = out.indexOf(QLatin1String("topping:"));
  if (at >= 0) out.remove(at, 8);
  return out;
}

// Goes by contains(), not by read::absent: a key holding null is copied as null, while a missing
// key leaves the row without that column.
void copyIfPresent(QVariantMap& row, const QVariantMap& line, std::initializer_list<const char*> keys) {
  for (const char* k : keys)
    if (line.contains(QLatin1String(k))) row.insert(QLatin1String(k), line.value(QLatin1String(k)));
}

// A line with neither key counts as one piece. The value is passed on unconverted, so a quantity
// stored as text stays text.
QVariant quantityOf(const QVariantMap& line) {
  const QVariant q = firstPresent(line, {"quantity", "qty"});
  return read::absent(q) ? QVariant(1) : q;
}

// An absent snapshot becomes an empty list, so the column holds a list rather than null for lines
// without toppings.
QVariant toppingsOf(const QVariantMap& line) {
  const QVariant t = line.value("toppings_snapshot");
  return read::absent(t) ? QVariant(QVariantList()) : t;
}

// The columns every order item row takes from its line: its ids, product,
// name, amount and price, the line's optional fields and its toppings.
QVariantMap itemRow(const QString& id, const QString& orderId, const QVariant& productId, const QVariant& name,
                    const QVariant& price, const QVariantMap& line) {
  QVariantMap row{{"id", id},
                  {"order_id", orderId},
                  {"product_id", productId},
                  {"product_name", name},
                  {"quantity", quantityOf(line)},
                  {"price", price}};
  // These columns may be missing from the finished row, unlike toppings_snapshot below, which is
  // inserted for every line.
  copyIfPresent(row, line, {"original_price", "discount", "variant", "note", "promotion_snapshot"});
  row.insert("toppings_snapshot", toppingsOf(line));
  return row;
}

QVariantMap liveWalkInRow(const QVariantMap& line, const CheckoutInput& in, const QString& orderId) {
  const QVariant itemId = line.value("order_item_id");
  // A line that already carries an order_item_id keeps it as the row id; only a line without one
  // draws a fresh UUID.
  const QString id = read::absent(itemId) ? in.newUuid() : read::text(itemId);
  QVariant productId;
  if (read::isTrue(line.value("is_pos_topping_standalone"))) {
    const QVariant raw = line.value("id");
    // A standalone topping's cart id carries the prefix, so "topping:7" is stored as product "7".
    // Without a cart id the product takes the item id, or a UUID of its own drawn separately from
    // the row's.
    productId = !read::absent(raw) ? QVariant(withoutToppingPrefix(read::text(raw)))
                                   : QVariant(read::absent(itemId) ? in.newUuid() : read::text(itemId));
  } else {
    productId = line.value("id");
  }
  // Name and price go in just as the cart line has them; the "Unknown" and 0.0 defaults apply only
  // to cancelled and table rows.
  QVariantMap row = itemRow(id, orderId, productId, line.value("name"), line.value("price"), line);
  row.insert("status", QStringLiteral("active"));
  row.insert("created_at", in.now);
  return row;
}

// product_id is asked before id because a stored item's id can be that of the row itself, as
// tableItemRow uses it. fallbackId serves standalone toppings only; another line with neither key
// gives an invalid value.
QVariant productIdOfStoredLine(const QVariantMap& line, const QVariant& fallbackId) {
  if (read::isTrue(line.value("is_pos_topping_standalone"))) {
    const QVariant raw = firstPresent(line, {"product_id", "id"});
    return read::absent(raw) ? fallbackId : QVariant(withoutToppingPrefix(read::text(raw)));
  }
  return firstPresent(line, {"product_id", "id"});
}

QVariant nameOf(const QVariantMap& line) {
  const QVariant n = firstPresent(line, {"product_name", "name"});
  return read::absent(n) ? QVariant(QStringLiteral("Unknown")) : n;
}

QVariant priceOf(const QVariantMap& line) {
  const QVariant p = line.value("price");
  return read::absent(p) ? QVariant(0.0) : p;
}

QVariantMap cancelledWalkInRow(const QVariantMap& line, const CheckoutInput& in, const QString& orderId) {
  const QVariant itemId = line.value("order_item_id");
  const QString id = read::absent(itemId) ? in.newUuid() : read::text(itemId);
  // Worked out before it is known to be needed, so a line without order_item_id takes two UUIDs
  // from the generator. This matters to a test that feeds a fixed sequence of ids.
  const QVariant fallback = read::absent(itemId) ? QVariant(in.newUuid()) : QVariant(read::text(itemId));
  QVariantMap row = itemRow(id, orderId, productIdOfStoredLine(line, fallback), nameOf(line), priceOf(line), line);
  row.insert("status", QStringLiteral("cancelled"));
  row.insert("cancelled_by", line.value("cancelled_by"));
  // The line's own cancel time is kept when it has one, and the checkout time stands in otherwise;
  // created_at is the checkout time in both cases.
  const QVariant at = line.value("cancelled_at");
  row.insert("cancelled_at", read::absent(at) ? QVariant(in.now) : at);
  row.insert("created_at", in.now);
  return row;
}

// Builds a row from a stored table item. usedIds is shared by all items of one bill and grows with
// each call, which is what keeps row ids unique within the bill.
QVariantMap tableItemRow(const QVariantMap& item, const CheckoutInput& in, const QString& orderId,
                         QSet<QString>& usedIds) {
  const QString own = read::trimmed(item.value("id"));
  QString id;
  // The stored id survives only if it is a UUID not yet taken on this bill. When two items carry
  // the same UUID, the first keeps it and the second gets a new one.
  if (isUuid(own) && !usedIds.contains(own))
    id = own;
  else
    id = in.newUuid();
  usedIds.insert(id);
  // The id must be settled before this call, since it is also the product fallback for a
  // standalone topping.
  QVariantMap row = itemRow(id, orderId, productIdOfStoredLine(item, id), nameOf(item), priceOf(item), item);
  const QVariant status = item.value("status");
  row.insert("status", read::absent(status) ? QVariant(QStringLiteral("active")) : status);
  // Cancelled items are filtered out by buildCheckoutRecords before they get here, so the cancel
  // columns are written as explicit nulls.
  row.insert("cancelled_by", QVariant());
  row.insert("cancelled_at", QVariant());
  row.insert("cancel_reason", QVariant());
  // Keeps the time the item was ordered; the checkout time is used only when none was stored.
  const QVariant created = item.value("created_at");
  row.insert("created_at", read::absent(created) ? QVariant(in.now) : created);
  return row;
}

QVariantList toVariantList(const QList<QVariantMap>& maps) {
  QVariantList out;
  out.reserve(maps.size());
  // Each map is wrapped as one QVariant element, giving a list of maps.
  for (const QVariantMap& m : maps) out << m;
  return out;
}

QVariantList toVariantList(const QStringList& texts) {
  QVariantList out;
  for (const QString& t : texts) out << t;
  return out;
}

// Configuration first for the tax identity; the record first for address
// and phone. Only a missing (null) value falls back.
QVariant preferred(const QVariantMap& first, const QVariantMap& second, const char* key) {
  // Because only null falls back, an empty text set in the first map hides a filled one in the
  // second.
  const QVariant a = first.value(QLatin1String(key));
  if (!read::absent(a)) return a;
  return second.value(QLatin1String(key));
}

}  // namespace

// Checks the shape only: hex groups of 8-4-4-4-12, with no look at version bits. The test runs on
// trimmed text but the caller's value keeps its spaces, so a caller must trim before storing it.
bool isUuid(const QVariant& value) {
  if (read::absent(value)) return false;
  static const QRegularExpression re(
      QStringLiteral("^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$"));
  return re.match(read::text(value).trimmed()).hasMatch();
}

QStringList uniqueTextList(const QVariantList& values) {
  QStringList out;
  for (const QVariant& v : values) {
    const QString t = read::absent(v) ? QString() : read::text(v).trimmed();
    // Dropping the word "null" keeps a null that was once turned into text from passing as a
    // token. Duplicates are compared with case, so " a ", "A", "NULL", "a" gives "a", "A".
    if (t.isEmpty() || t.compare(QLatin1String("null"), Qt::CaseInsensitive) == 0 || out.contains(t)) continue;
    out << t;
  }
  return out;
}

QStringList tableTokens(const QVariantMap& table) {
  const QVariant list = table.value("access_tokens");
  if (isListValue(list)) {
    const QStringList tokens = uniqueTextList(list.toList());
    // A list that holds nothing usable, such as one empty text, counts as no list, and the single
    // access_token is tried next.
    if (!tokens.isEmpty()) return tokens;
  }
  return uniqueTextList({table.value("access_token")});
}

// The collecting order matters: buildCheckoutRecords writes the first token to the order row, so
// listed tokens come before the order's single keys, and those before the source orders.
QStringList usedTableTokensForOrder(const QVariantMap& order) {
  QVariantList all;
  const QVariant listed = order.value("_table_access_tokens");
  // Streaming one list into another appends its elements; it does not nest the list.
  if (isListValue(listed)) all << listed.toList();
  for (const char* k : {"table_access_token", "tableAccessToken", "access_token"}) all << order.value(k);
  for (const QVariant& v : order.value("_source_orders").toList()) {
    // Entries that are not maps are passed over, so a malformed source order adds no tokens.
    if (v.typeId() != QMetaType::QVariantMap) continue;
    const QVariantMap src = v.toMap();
    for (const char* k : {"table_access_token", "tableAccessToken", "access_token"}) all << src.value(k);
  }
  return uniqueTextList(all);
}

QStringList nextTableTokensAfterPayment(const QVariantMap& order, const QList<QVariantMap>& tableList,
                                        const std::function<QString()>& generateToken) {
  const QVariant tid = order.value("table_id"), tlabel = order.value("table_label");
  QStringList tokens;
  for (const QVariantMap& t : tableList) {
    // The absent test keeps a bill without a table id from matching a table that has none either;
    // the label test below does the same.
    const bool idMatch = !read::absent(tid) && read::text(t.value("id")) == read::text(tid);
    const bool labelMatch = !read::absent(tlabel) && read::text(t.value("label")) == read::text(tlabel);
    // The first table in list order that matches by id or by label decides, and later ones are not
    // looked at.
    if (idMatch || labelMatch) {
      tokens = tableTokens(t);
      break;
    }
  }
  const QStringList used = usedTableTokensForOrder(order);
  QStringList left;
  for (const QString& t : tokens)
    if (!used.contains(t)) left << t;
  // With table tokens a and b and a used, b is left. With both used, or no table matched, one
  // generated token is returned, so the result is never empty.
  if (left.isEmpty()) left << generateToken();
  return left;
}

QString currentUserId(const std::optional<QString>& authToken) { return tokenSubjectOrUnknown(authToken); }

std::optional<QString> currentUserUuidOrNull(const std::optional<QString>& authToken) {
  static const QRegularExpression re(
      QStringLiteral("^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$"));
  const QString id = currentUserId(authToken);
  // The "unknown" that currentUserId gives without a subject fails this pattern and becomes
  // nullopt. Unlike isUuid there is no trimming, so a padded id fails as well.
  if (re.match(id).hasMatch()) return id;
  return std::nullopt;
}

// Takes the map by value and adds to that copy; a key of the same name already in it is
// overwritten by the bill's figure.
QVariantMap withVatFields(const cart::BillTotals& t, QVariantMap fields) {
  fields.insert(QStringLiteral("subtotal_before_vat"), t.subtotalBeforeVat);
  fields.insert(QStringLiteral("vat_rate"), t.vatRate);
  // A rate of 0 forces "none", whatever mode the totals still carry.
  fields.insert(QStringLiteral("vat_mode"), t.vatRate > 0 ? t.vatMode : QStringLiteral("none"));
  fields.insert(QStringLiteral("vat_amount"), t.vatAmount);
  fields.insert(QStringLiteral("total_with_vat"), t.totalWithVat);
  return fields;
}

// The steps build on each other: the order id before the item rows, the rows before receiptItems,
// and the snapshot before the payment row and sync payload. Fresh ids and tokens are drawn on the
// way, so a second call for the same payment can give different ones; build once and pass the
// result on.
CheckoutRecords buildCheckoutRecords(const CheckoutInput& in) {
  CheckoutRecords r;
  const cart::BillTotals& t = in.totals;
  r.isTable = in.tableOrder.has_value();
  r.payable = t.payableAmount;
  const bool promptPay = in.paymentMethod.compare(QLatin1String("promptpay"), Qt::CaseInsensitive) == 0;
  r.methodUpper = in.paymentMethod.toUpper();
  // PromptPay counts as paid exactly, and amountHanded is ignored. For cash, 500 handed over on
  // 437 gives 63 change, while 400 gives 0 rather than a negative amount.
  r.received = promptPay ? r.payable : in.amountHanded;
  r.change = promptPay ? 0.0 : qMax(0.0, in.amountHanded - r.payable);

  // Empty for a walk-in, so each later lookup on it comes back absent.
  const QVariantMap order = in.tableOrder.value_or(QVariantMap());
  if (r.isTable) {
    r.sourceOrderIds = [&] {
      QStringList ids;
      const QVariant listed = order.value("_source_order_ids");
      // A list that is present is final even when it yields nothing: the order's own id is used
      // only when there is no list. Repeated ids are kept here, unlike in uniqueTextList.
      if (isListValue(listed)) {
        for (const QVariant& v : listed.toList()) {
          const QString id = read::text(v).trimmed();
          if (!id.isEmpty() && id.compare(QLatin1String("null"), Qt::CaseInsensitive) != 0) ids << id;
        }
        return ids;
      }
      const QString own = read::text(order.value("id")).trimmed();
      if (!own.isEmpty() && own.compare(QLatin1String("null"), Qt::CaseInsensitive) != 0) ids << own;
      return ids;
    }();
    for (const QString& id : r.sourceOrderIds)
      if (isUuid(id)) r.uuidSourceIds << id;
    const QString own = read::text(order.value("id"));
    // The first UUID source becomes the paid order, then the order's own id, then a fresh UUID.
    // With sources "draft-1", U1, U2 the order id is U1, while sourceOrderIds still holds all
    // three.
    if (!r.uuidSourceIds.isEmpty())
      r.orderId = r.uuidSourceIds.first();
    else if (isUuid(own))
      r.orderId = own.trimmed();
    else
      r.orderId = in.newUuid();
    r.tableId = order.value("table_id");
    const QVariant label = order.value("table_label");
    r.tableLabel = read::absent(label) ? QStringLiteral("?") : read::text(label);
    r.billType = QStringLiteral("table");
    const QVariant channel = order.value("channel");
    r.channel = read::absent(channel) ? QStringLiteral("staff_pos") : read::text(channel);
    r.usedTokens = usedTableTokensForOrder(order);
    r.nextTokens = nextTableTokensAfterPayment(order, in.tableList, in.generateToken);
  } else {
    r.orderId = in.walkInOrderId;
    r.tableLabel = QStringLiteral("Walk-in");
    r.billType = QStringLiteral("pos");
    r.channel = QStringLiteral("pos");
  }

  // Item rows.
  if (r.isTable) {
    // One set for the whole bill, so an id repeated across merged orders is noticed.
    QSet<QString> used;
    for (const QVariant& v : order.value("order_items").toList()) {
      const QVariantMap item = v.toMap();
      // Compared in lower case, so "Cancelled" is skipped too; such items get no row at all.
      if (read::text(item.value("status")).toLower() == QLatin1String("cancelled")) continue;
      r.items << tableItemRow(item, in, r.orderId, used);
    }
  } else {
    for (const QVariantMap& line : in.cartLines) r.items << liveWalkInRow(line, in, r.orderId);
    for (const QVariantMap& line : in.cancelledCartLines) r.items << cancelledWalkInRow(line, in, r.orderId);
  }
  // Only cancelled walk-in rows are dropped here, since table items were filtered above. They stay
  // in r.items but are not printed.
  for (const QVariant& v : std::as_const(r.items))
    if (read::text(v.toMap().value("status")) != QLatin1String("cancelled")) r.receiptItems << v;

  // The floor of 1 prevents a division by zero or a negative share.
  const int split = qMax(1, in.split);
  // Not rounded: 100 split by 3 stays 33.333... in the records.
  const double perPerson = r.payable / split;
  r.vatSnapshot = withVatFields(t, {{"raw_total", t.rawTotal},
                                    {"payable_amount", r.payable},
                                    {"split_people", split},
                                    {"amount_per_person", perPerson}});

  r.orderRow = QVariantMap{{"id", r.orderId},
                           {"brand_id", in.brandId},
                           {"table_label", r.tableLabel},
                           {"payment_id", in.paymentId},
                           {"status", QStringLiteral("paid")},
                           {"total_price", r.payable},
                           {"type", r.billType},
                           {"channel", r.channel},
                           {"created_at", in.now},
                           {"updated_at", in.now}};
  // Walk-in rows lack both keys altogether, while a table bill without tokens gets a null
  // table_access_token.
  if (r.isTable) {
    r.orderRow.insert("table_id", r.tableId);
    r.orderRow.insert("table_access_token", r.usedTokens.isEmpty() ? QVariant() : QVariant(r.usedTokens.first()));
  }

  // The payment row stores the snapshot as JSON text; the sync payload and the receipt carry the
  // same data as a map.
  const QByteArray snapshotJson =
      QJsonDocument(QJsonObject::fromVariantMap(r.vatSnapshot)).toJson(QJsonDocument::Compact);
  r.paymentRow = withVatFields(t, {{"id", in.paymentId},
                                   {"order_id", r.orderId},
                                   {"brand_id", in.brandId},
                                   {"total_amount", r.payable},
                                   {"vat_snapshot", QString::fromUtf8(snapshotJson)},
                                   {"received_amount", r.received},
                                   {"change_amount", r.change},
                                   {"payment_method", r.methodUpper},
                                   {"cashier_id", in.cashierId},
                                   {"created_at", in.now}});

  QVariant cartItems;
  if (r.isTable) {
    const QVariant stored = order.value("order_items");
    // The stored items go out as they are, cancelled ones included, unlike r.items. That is why
    // cancelledCartItems below is empty for a table bill.
    cartItems = read::absent(stored) ? QVariant() : stored;
  } else {
    cartItems = toVariantList(in.cartLines);
  }
  // Narrower than channel: a table order whose channel is "delivery" keeps that as its channel but
  // has the source "staff_pos".
  const QString source = !r.isTable ? QStringLiteral("pos")
                         : read::text(order.value("channel")) == QLatin1String("customer_qr")
                             ? QStringLiteral("customer_qr")
                             : QStringLiteral("staff_pos");
  r.syncPayload =
      withVatFields(t, {{"cartItems", cartItems},
                        {"cancelledCartItems", r.isTable ? QVariantList() : toVariantList(in.cancelledCartLines)},
                        {"brandId", in.brandId},
                        {"type", r.isTable ? QStringLiteral("tables") : QStringLiteral("pos")},
                        {"channel", r.channel},
                        {"source", source},
                        {"used_tokens", toVariantList(r.usedTokens)},
                        {"next_tokens", toVariantList(r.nextTokens)},
                        {"table_label", r.tableLabel},
                        {"source_order_ids", toVariantList(r.sourceOrderIds)},
                        {"table_id", r.tableId},
                        {"vat_snapshot", r.vatSnapshot},
                        {"split_people", split},
                        {"amount_per_person", perPerson}});
  return r;
}

// VAT and split figures are read from the snapshot and amounts from the records, so the slip shows
// what was stored. Nothing is calculated again here.
QVariantMap buildPaymentReceipt(const CheckoutInput& in, const CheckoutRecords& r, const ReceiptStore& store,
                                const QString& paperSize) {
  const QVariantMap config = cart::brandConfig(store.brandRecord);
  const QVariantMap& record = store.brandRecord;
  const QString name = read::text(record.value("name"));
  QVariant taxId = preferred(config, record, "tax_id");
  // Third and last source for the tax id, after the brand configuration and the brand record.
  if (read::absent(taxId)) taxId = store.brandTaxId;
  const auto orEmpty = [](const QVariant& v, const QVariant& fallback) { return read::absent(v) ? fallback : v; };
  const QVariantMap& snap = r.vatSnapshot;
  return QVariantMap{
      {"brand_id", in.brandId},
      {"brand_name", name.trimmed().isEmpty() ? kDefaultShopName : name},
      {"table_label", r.tableLabel},
      {"order_id", r.orderId},
      {"items", r.receiptItems},
      {"subtotal_before_vat", snap.value("subtotal_before_vat")},
      {"vat_rate", snap.value("vat_rate")},
      {"vat_mode", snap.value("vat_mode")},
      {"vat_amount", snap.value("vat_amount")},
      {"total_with_vat", snap.value("total_with_vat")},
      {"vat_snapshot", snap},
      {"split_people", snap.value("split_people")},
      {"amount_per_person", snap.value("amount_per_person")},
      {"total_amount", r.payable},
      {"payment_method", r.methodUpper},
      {"received_amount", r.received},
      {"change_amount", r.change},
      {"cashier_name", store.cashierDisplayName},
      {"paper_size", paperSize},
      {"created_at", in.now},
      {"tax_id", taxId},
      {"company_name", orEmpty(preferred(config, record, "company_name"), QString())},
      {"branch_type", orEmpty(preferred(config, record, "branch_type"), QStringLiteral("head_office"))},
      {"branch_number", orEmpty(preferred(config, record, "branch_number"), QString())},
      {"address", orEmpty(preferred(record, config, "address"), QString())},
      {"phone", orEmpty(preferred(record, config, "phone"), QString())},
  };
}

QStringList checkoutRequestIds(const CheckoutRecords& r) {
  return r.uuidSourceIds.isEmpty() ? QStringList{r.orderId} : r.uuidSourceIds;
}

QVariantMap buildCheckoutRequest(const CheckoutRecords& r, const std::optional<QString>& fcmToken) {
  // Has at least one entry, because checkoutRequestIds falls back to the order id, so first()
  // holds. That first id equals r.orderId in both cases.
  const QStringList ids = checkoutRequestIds(r);
  QVariantMap body{{"order_id", ids.first()},
                   {"order_ids", toVariantList(ids)},
                   {"table_id", r.tableId},
                   {"table_label", r.tableLabel},
                   {"used_tokens", toVariantList(r.usedTokens)},
                   {"now_iso", r.orderRow.value("created_at")}};
  // Without a token the key is left out rather than sent empty.
  if (fcmToken && !fcmToken->isEmpty()) body.insert("fcm_token", *fcmToken);
  return body;
}

}  // namespace qv::checkout
