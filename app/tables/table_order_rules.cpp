/*
 * Converts lines between the cart and table orders, and shapes them into the maps that are stored,
 * sent, printed or cancelled. Lines are loose maps in which one fact can sit under two names
 * ("quantity" or "qty", "id" or "order_item_id"), so small helpers read them with fallbacks before
 * the builders copy fields out. The "is_local" mark ties the edits together: changes set it, the
 * line filters sort by it and the autosave row keeps it. Parked rows and the save payload take
 * line ids as given, so renewLineIds belongs before them. Nothing is kept between calls; functions
 * given a list by reference change it in place.
 */
#include "tables/table_order_rules.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include "cart/bill_lines.h"
#include "cart/line_pricing.h"
#include "cart/walk_in_bill.h"
#include "checkout/payment_records.h"
#include "core/app_config.h"
#include "core/value_reader.h"
#include "pos/pos_tables_state.h"

namespace qv::tables {

namespace {

// Present, not blank and not the text null.
QString usable(const QVariant& v) {
  const QString t = read::text(v).trimmed();
  return t.compare(QLatin1String("null"), Qt::CaseInsensitive) == 0 ? QString() : t;
}

// Only an absent value gives way to the fallback; a present one, zero included, passes through
// with its type unchanged.
QVariant orDefault(const QVariant& v, const QVariant& fallback) { return read::absent(v) ? fallback : v; }

// "quantity" wins over "qty" as soon as it is present, even if it can't be read. Text that is not
// a whole number counts as 1, so "3" gives 3 and "2.5" gives 1. Zero and negative numbers are
// returned as they are.
qint64 wholeCount(const QVariant& quantity, const QVariant& qty) {
  QVariant v = read::absent(quantity) ? qty : quantity;
  if (read::absent(v)) return 1;
  bool ok = false;
  const qint64 n = read::text(v).trimmed().toLongLong(&ok);
  return ok ? n : 1;
}

double real(const QVariant& v, double fallback) {
  const std::optional<double> d = read::number(v);
  return d ? *d : fallback;
}

// A snapshot as one text column. Text is passed on untouched, so a snapshot that is already JSON
// text is not encoded a second time; lists and maps become compact JSON, and an absent value stays
// null.
QVariant encoded(const QVariant& v) {
  if (read::absent(v)) return {};
  if (v.typeId() == QMetaType::QString) return v;
  const QJsonValue j = QJsonValue::fromVariant(v);
  if (j.isArray()) return QString::fromUtf8(QJsonDocument(j.toArray()).toJson(QJsonDocument::Compact));
  if (j.isObject()) return QString::fromUtf8(QJsonDocument(j.toObject()).toJson(QJsonDocument::Compact));
  return read::text(v);
}

// Toppings are decoded before the key is made, so lines are compared by what their snapshots
// decode to and not by the raw stored value.
QString toppingsText(const QVariant& snapshot) { return cart::toppingsKey(cart::decodeToppingsList(snapshot)); }

// One of the three marks is enough. addProductToTableLines raises the quantity of such lines only,
// so a line without a mark is left alone and the product gets a line of its own.
bool isStaffLine(const QVariantMap& line) {
  if (read::isTrue(line.value("is_local")) || read::isTrue(line.value("has_staff_addition"))) return true;
  return !usable(line.value("staff_id")).isEmpty();
}

}  // namespace

// Call this before changing a quantity, because it records the count the line had until now. A
// line of 2 raised to 3 and then to 4 keeps "cloud_qty" 2: the second call finds the line marked
// already. A line created here is local from the start and gets no "cloud_qty".
void markChangedHere(QVariantMap& line) {
  if (!read::isTrue(line.value("is_local")) && !line.contains("cloud_qty"))
    line.insert("cloud_qty", wholeCount(line.value("quantity"), line.value("qty")));
  line.insert("is_local", true);
}

// The note and toppings are replaced on each call, but price, discount and promotion change only
// with the variant. A blank variant counts as "normal" on both sides, so going from blank to
// "normal" doesn't reprice the line.
QVariantMap customisedTableLine(QVariantMap line, const QVariantMap& result, const QVariantMap& newPrice) {
  QString oldVariant = read::trimmed(line.value("variant"));
  if (oldVariant.isEmpty()) oldVariant = QStringLiteral("normal");
  QString newVariant = read::trimmed(result.value("variant"));
  if (newVariant.isEmpty()) newVariant = QStringLiteral("normal");
  line.insert("note", read::isEmpty(result.value("note")) ? QVariant() : QVariant(read::text(result.value("note"))));
  line.insert("toppings_snapshot", read::list(result.value("toppings")));
  if (newVariant != oldVariant) {
    const QVariant final = newPrice.value("final");
    line.insert("variant", newVariant);
    // The final price is preferred, then the plain one, then 0. With "price" 60 and "final" 50 the
    // line costs 50.
    line.insert("price", read::numberOr(read::isEmpty(final) ? newPrice.value("price") : final, 0.0));
    line.insert("original_price", newPrice.value("original"));
    line.insert("discount", newPrice.value("discount"));
    // The line and its saved rows carry the same promotion.
    line.insert("promotion_snapshot", newPrice.value("promotion_snapshot"));
  }
  // The quantity is not touched above, so "cloud_qty" still gets the count from before this edit.
  markChangedHere(line);
  return line;
}

namespace {

// "product_id" comes first because the "id" of a table line made here names the line, not the
// product.
QString productKeyOf(const QVariantMap& line) {
  return read::trimmed(read::absent(line.value("product_id")) ? line.value("id") : line.value("product_id"));
}

}  // namespace

// ------------------------------------------------------------------ lines

QVariantMap tableLineFromCartLine(const QVariantMap& c, const QString& orderId, const QString& createdAt) {
  // The names shift between the two shapes: a cart line's "id" is the product and becomes
  // "product_id", and its "qty" becomes "quantity". The table line gets a fresh id, so adding the
  // same cart line twice gives two separate lines.
  QVariantMap l{{"id", cart::newUuid()},
                {"order_id", orderId},
                {"product_id", c.value("id")},
                {"product_name", c.value("name")},
                {"variant", orDefault(c.value("variant"), QStringLiteral("normal"))},
                {"price", orDefault(c.value("price"), 0.0)},
                {"original_price", orDefault(c.value("original_price"), c.value("price"))},
                {"discount", orDefault(c.value("discount"), 0.0)},
                {"promotion_snapshot", c.value("promotion_snapshot")},
                {"toppings_snapshot", c.value("toppings_snapshot")},
                {"quantity", orDefault(c.value("qty"), 1)},
                {"status", QStringLiteral("active")},
                {"created_at", createdAt},
                {"is_local", true},
                {"image_url", c.value("image_url")},
                {"local_image_path", c.value("local_image_path")},
                {"note", c.value("note")}};
  if (read::isTrue(c.value("is_pos_topping_standalone"))) l.insert("is_pos_topping_standalone", true);
  return l;
}

QVariantMap staffLineFromCartLine(const QVariantMap& c, const QString& orderId, const QString& createdAt,
                                  const QString& staffId) {
  // The shared conversion runs first and the staff marks are added on top, so both kinds of line
  // stay alike in their other fields.
  QVariantMap l = tableLineFromCartLine(c, orderId, createdAt);
  l.insert("has_staff_addition", true);
  l.insert("staff_id", staffId);
  return l;
}

// The reverse of tableLineFromCartLine: "product_id" goes back to "id", and the line's own id is
// kept as "order_item_id". Only a line without an id gets a new one.
QVariantMap cartLineFromTableLine(const QVariantMap& t, const QString& draftId) {
  QString lineId = read::text(t.value("id"));
  if (read::absent(t.value("id")) || lineId.isEmpty()) lineId = cart::newUuid();
  QVariant q = t.value("quantity");
  if (read::absent(q)) q = QStringLiteral("1");
  const std::optional<double> n = read::number(q);
  // Fractions are cut towards zero here, so "2.7" gives 2, where wholeCount would give 1 for the
  // same text. A missing or unreadable quantity gives 1, and "qty" is not looked at.
  const qint64 qty = n ? qint64(*n) : 1;
  QVariantMap c{
      {"order_item_id", lineId},
      {"order_id", draftId},
      {"id", t.value("product_id")},
      {"name", orDefault(t.value("product_name"), QStringLiteral("สินค้า"))},
      {"image_url", t.value("image_url")},
      {"local_image_path", t.value("local_image_path")},
      {"variant", read::absent(t.value("variant")) ? QStringLiteral("normal") : read::text(t.value("variant"))},
      {"price", orDefault(t.value("price"), 0.0)},
      {"original_price", orDefault(t.value("original_price"), orDefault(t.value("price"), 0.0))},
      {"discount", orDefault(t.value("discount"), 0.0)},
      {"promotion_snapshot", t.value("promotion_snapshot")},
      {"qty", qty},
      {"toppings_snapshot", t.value("toppings_snapshot")}};
  if (!read::absent(t.value("note"))) c.insert("note", read::text(t.value("note")));
  if (read::isTrue(t.value("is_pos_topping_standalone"))) c.insert("is_pos_topping_standalone", true);
  return c;
}

// Lines that carry the local mark and are not cancelled. Sent lines that were changed here are
// among them, since markChangedHere sets the same mark.
QList<QVariantMap> unsentLines(const QVariantMap& order) {
  QList<QVariantMap> out;
  for (const QVariant& v : read::list(order.value("order_items"))) {
    if (v.typeId() != QMetaType::QVariantMap) continue;
    const QVariantMap l = v.toMap();
    if (read::isTrue(l.value("is_local")) && read::text(l.value("status")) != QLatin1String("cancelled")) out << l;
  }
  return out;
}

// Lines join when product, variant, note and toppings agree: 2 in the cart and 1 moved make 3. The
// price is not compared, and the cart line keeps its own price and id.
void transferIntoWalkIn(QList<QVariantMap>& cartLines, const QList<QVariantMap>& moved, const QString& draftId) {
  for (const QVariantMap& t : moved) {
    const QVariantMap c = cartLineFromTableLine(t, draftId);
    const QString note = read::text(c.value("note"));
    const QString toppings = toppingsText(c.value("toppings_snapshot"));
    bool joined = false;
    for (QVariantMap& w : cartLines) {
      if (read::text(w.value("id")) != read::text(c.value("id")) ||
          read::text(w.value("variant")) != read::text(c.value("variant")) || read::text(w.value("note")) != note ||
          toppingsText(w.value("toppings_snapshot")) != toppings)
        continue;
      // Only the count moves over. The search stops at the first match, so a moved line is counted
      // once even if several cart lines would fit.
      w.insert("qty", read::integerOr(w.value("qty"), 1) + c.value("qty").toLongLong());
      joined = true;
      break;
    }
    // An appended line is searched for the next moved ones too, so two equal moved lines end up as
    // one.
    if (!joined) cartLines << c;
  }
}

// The local mark alone decides, so a sent line that was changed here is dropped along with the new
// ones. Entries that are not maps are kept.
QVariantList withoutLocalLines(const QVariantList& lines) {
  QVariantList out;
  for (const QVariant& v : lines)
    if (v.typeId() != QMetaType::QVariantMap || !read::isTrue(v.toMap().value("is_local"))) out << v;
  return out;
}

int addProductToTableLines(QVariantList& lines, const QVariantMap& product, const QVariantMap& linePrice,
                           const QString& orderId, const QString& staffId, const QString& addTime) {
  // Local lines are consolidated before the search, which can shift positions. The returned index
  // belongs to the list as this call leaves it, so an index taken earlier may no longer fit.
  lines = PosTablesState::consolidateLocalTableItems(lines);
  const bool standalone = read::isTrue(product.value("is_pos_topping_standalone"));
  QString key = read::trimmed(product.value("id"));
  // The prefix is 8 characters long, so "topping:12" is looked up and stored as "12".
  if (standalone && key.startsWith(QLatin1String("topping:"))) key = key.mid(8);
  for (int i = 0; i < lines.size(); ++i) {
    if (lines[i].typeId() != QMetaType::QVariantMap) continue;
    QVariantMap l = lines[i].toMap();
    if (cart::isCancelledItem(l) || !isStaffLine(l) || productKeyOf(l) != key) continue;
    const QString variant =
        read::absent(l.value("variant")) ? QStringLiteral("normal") : read::trimmed(l.value("variant"));
    // Only a plain line takes one more: normal variant, no note and no toppings. Otherwise the
    // added piece would take on a customisation that nobody chose for it.
    if (variant != QLatin1String("normal") || !read::trimmed(l.value("note")).isEmpty() ||
        !cart::decodeToppingsList(l.value("toppings_snapshot")).isEmpty())
      continue;
    // The new count is worked out first, then the old one is recorded, then both names are
    // written. A sent line of 2 ends with "quantity" 3, "qty" 3 and "cloud_qty" 2, and readers of
    // either name agree.
    const qint64 n = wholeCount(l.value("quantity"), l.value("qty")) + 1;
    markChangedHere(l);
    l.insert("quantity", n);
    l.insert("qty", n);
    lines[i] = l;
    return i;
  }
  QVariant productId = product.value("id");
  if (standalone)
    productId = key.isEmpty() ? cart::newUuid() : key;
  else if (read::absent(productId))
    productId = QVariant();
  else
    productId = read::text(productId);
  const QVariant finalPrice =
      read::absent(linePrice.value("final")) ? linePrice.value("price") : linePrice.value("final");
  QVariantMap line{{"id", cart::newUuid()},
                   {"order_id", orderId},
                   {"product_id", productId},
                   {"product_name", product.value("name")},
                   {"variant", QStringLiteral("normal")},
                   {"price", finalPrice},
                   {"original_price", linePrice.value("original")},
                   {"discount", linePrice.value("discount")},
                   {"promotion_snapshot", linePrice.value("promotion_snapshot")},
                   {"quantity", 1},
                   {"qty", 1},
                   {"status", QStringLiteral("active")},
                   {"created_at", addTime},
                   {"is_local", true},
                   {"has_staff_addition", true},
                   {"staff_id", staffId},
                   {"image_url", read::absent(product.value("image_url")) ? product.value("image_name")
                                                                          : product.value("image_url")},
                   {"local_image_path", product.value("local_image_path")},
                   {"note", QVariant()},
                   {"toppings_snapshot", QVariantList()}};
  if (standalone) line.insert("is_pos_topping_standalone", true);
  lines << line;
  return int(lines.size()) - 1;
}

// Ids are compared trimmed and without regard to case. A blank id finds nothing, so groups without
// a table are never returned; of several groups for one table the first is taken.
std::optional<QVariantMap> groupForTable(const QList<QVariantMap>& groups, const QString& tableId) {
  const QString want = tableId.trimmed().toLower();
  if (want.isEmpty()) return std::nullopt;
  for (const QVariantMap& g : groups) {
    const QString gid = read::trimmed(g.value("table_id"));
    if (!gid.isEmpty() && gid.toLower() == want) return g;
  }
  return std::nullopt;
}

// ------------------------------------------------------------------ saving

std::optional<QString> existingOrderId(const QVariantMap& order) {
  // The order's own id comes first, then the first of its source ids that is a UUID. None means
  // that no id here can be reused for a save.
  const QString own = read::text(order.value("id"));
  if (PosTablesState::isUuid(own)) return own.trimmed();
  for (const QString& id : PosTablesState::sourceOrderIdsFor(order))
    if (PosTablesState::isUuid(id)) return id;
  return std::nullopt;
}

QString tableLabelOf(const QVariantMap& order) {
  return read::absent(order.value("table_label")) ? QStringLiteral("โต๊ะ ?") : read::text(order.value("table_label"));
}

// Gives back the lines in the same order, with ids that can serve as keys. An id is kept if it is
// a UUID seen for the first time; with ids A, A and "x", the first line keeps A and the other two
// get new ones. Ids are compared after trimming.
QList<QVariantMap> renewLineIds(const QList<QVariantMap>& live, const std::function<QString()>& newUuid) {
  QSet<QString> used;
  QList<QVariantMap> out;
  for (QVariantMap l : live) {
    QString id = read::absent(l.value("id")) ? newUuid() : read::text(l.value("id"));
    if (!PosTablesState::isUuid(id) || used.contains(id.trimmed())) id = newUuid();
    id = id.trimmed();
    used.insert(id);
    l.insert("id", id);
    out << l;
  }
  return out;
}

QVariantMap localOrderRow(const QVariantMap& order, const QString& id, const QString& brandId, double total,
                          const QString& status, const QString& now) {
  // The row is built afresh from these fields, so others on the order are not carried over.
  // "created_at" survives a repeated save, while "updated_at" moves to now each time.
  QVariantMap row{
      {"id", id},
      {"brand_id", brandId},
      {"table_label", tableLabelOf(order)},
      {"table_id", read::absent(order.value("table_id")) ? QVariant() : QVariant(read::text(order.value("table_id")))},
      {"table_access_token", read::absent(order.value("table_access_token"))
                                 ? QVariant()
                                 : QVariant(read::text(order.value("table_access_token")))},
      {"channel",
       read::absent(order.value("channel")) ? QStringLiteral("staff_pos") : read::text(order.value("channel"))},
      {"status", status},
      {"total_price", total},
      {"type", QStringLiteral("table")},
      {"created_at", orDefault(order.value("created_at"), now)},
      {"updated_at", now}};
  if (status == QLatin1String("cancelled")) row.insert("cancelled_at", now);
  return row;
}

namespace {

// The columns shared by the three kinds of item row. The id, the status and the snapshots are
// missing on purpose: each caller adds its own. A line of 50 without an original price gets 50 for
// it too.
QVariantMap itemRowBase(const QVariantMap& l, const QString& orderId, const QString& now, const QString& noName) {
  const double price = real(l.value("price"), 0.0);
  QVariant name = l.value("product_name");
  if (read::absent(name)) name = l.value("name");
  return QVariantMap{
      {"order_id", orderId},
      {"product_id", read::text(read::absent(l.value("product_id")) ? l.value("id") : l.value("product_id"))},
      {"product_name", read::absent(name) ? noName : read::text(name)},
      {"quantity", wholeCount(l.value("quantity"), l.value("qty"))},
      {"price", price},
      {"original_price", real(l.value("original_price"), price)},
      {"discount", real(l.value("discount"), 0.0)},
      {"variant", read::absent(l.value("variant")) ? QStringLiteral("normal") : read::text(l.value("variant"))},
      {"note", read::absent(l.value("note")) ? QVariant() : QVariant(read::text(l.value("note")))},
      {"created_at", orDefault(l.value("created_at"), now)},
      {"updated_at", now}};
}

}  // namespace

QVariantMap autoSaveItemRow(const QVariantMap& l, const QString& orderId, const QString& now,
                            const std::function<QString()>& newUuid) {
  QVariantMap row = itemRowBase(l, orderId, now, QStringLiteral("ไม่ระบุสินค้า"));
  row.insert("id", read::absent(l.value("id")) ? newUuid() : read::text(l.value("id")));
  row.insert("toppings_snapshot", encoded(l.value("toppings_snapshot")));
  row.insert("promotion_snapshot", encoded(l.value("promotion_snapshot")));
  row.insert("status", read::absent(l.value("status")) ? QStringLiteral("active") : read::text(l.value("status")));
  row.insert("staff_id", read::absent(l.value("staff_id")) ? QVariant() : QVariant(read::text(l.value("staff_id"))));
  // A line added or changed here stays marked until a park sends it, so that
  // it is counted and shown again even on a bill the backend holds.
  row.insert("is_local", read::isTrue(l.value("is_local")) ? 1 : 0);
  // Null means that no sent count was recorded, which is not the same as a recorded 0.
  row.insert("cloud_qty",
             read::absent(l.value("cloud_qty")) ? QVariant() : QVariant(read::integerOr(l.value("cloud_qty"), 0)));
  return row;
}

// Unlike the autosave row, this one carries neither "is_local" nor "cloud_qty" and makes no id for
// a line without one. The status is written as active whatever the line says, so cancelled lines
// must go through cancelledItemRow.
QVariantMap parkItemRow(const QVariantMap& l, const QString& orderId, const QString& now) {
  QVariantMap row = itemRowBase(l, orderId, now, QStringLiteral("ไม่ระบุสินค้า"));
  row.insert("id", read::text(l.value("id")));
  row.insert("toppings_snapshot", encoded(l.value("toppings_snapshot")));
  row.insert("promotion_snapshot", encoded(l.value("promotion_snapshot")));
  row.insert("status", QStringLiteral("active"));
  row.insert("staff_id", read::absent(l.value("staff_id")) ? QVariant() : QVariant(read::text(l.value("staff_id"))));
  return row;
}

QVariantMap cancelledItemRow(const QVariantMap& l, const QString& orderId, const QString& now) {
  const QString id = lineKey(l);
  // Without an id there is no row to address, so the result is an empty map that callers must
  // check for before storing it.
  if (id.isEmpty()) return {};
  QVariantMap row = itemRowBase(l, orderId, now, QStringLiteral("อาหาร"));
  row.insert("original_price", real(l.value("original_price"), real(l.value("price"), 0.0)));
  row.insert("id", id);
  row.insert("status", QStringLiteral("cancelled"));
  // A time already on the line is kept, so saving the bill again later doesn't move the moment of
  // cancelling.
  row.insert("cancelled_at", orDefault(l.value("cancelled_at"), now));
  row.insert("cancelled_by", l.value("cancelled_by"));
  row.insert("cancel_reason", l.value("cancel_reason"));
  row.insert("staff_id", read::absent(l.value("staff_id")) ? QVariant() : QVariant(read::text(l.value("staff_id"))));
  return row;
}

QVariantMap saveTableOrderPayload(const QVariantMap& orderRow, const QList<QVariantMap>& liveLines,
                                  const std::optional<QString>& fcmToken, const QString& now) {
  // Only the listed fields go out; a "cancelled_at" on the row stays behind. Snapshots are sent as
  // they are on the line, not turned into text as in the stored rows. Each item is sent as active,
  // so pass live lines only.
  QVariantMap orderData;
  for (const char* k : {"id", "brand_id", "table_id", "table_label", "table_access_token", "channel", "status",
                        "total_price", "type", "created_at", "updated_at"})
    orderData.insert(k, orderRow.value(k));
  if (fcmToken) orderData.insert("fcm_token", *fcmToken);
  QVariantList items;
  const QString orderId = read::text(orderRow.value("id"));
  for (const QVariantMap& l : liveLines) {
    QVariant name = l.value("product_name");
    if (read::absent(name)) name = l.value("name");
    const double price = real(l.value("price"), 0.0);
    items << QVariantMap{
        {"id", l.value("id")},
        {"order_id", orderId},
        {"product_id", read::absent(l.value("product_id")) ? l.value("id") : l.value("product_id")},
        {"product_name", read::absent(name) ? QStringLiteral("อาหาร") : read::text(name)},
        {"quantity", wholeCount(l.value("quantity"), l.value("qty"))},
        {"price", price},
        {"original_price", real(l.value("original_price"), price)},
        {"discount", real(l.value("discount"), 0.0)},
        {"variant", read::absent(l.value("variant")) ? QStringLiteral("normal") : read::text(l.value("variant"))},
        {"note", l.value("note")},
        {"toppings_snapshot", l.value("toppings_snapshot")},
        {"promotion_snapshot", l.value("promotion_snapshot")},
        {"status", QStringLiteral("active")},
        {"staff_id", l.value("staff_id")},
        {"created_at", orDefault(l.value("created_at"), now)}};
  }
  return QVariantMap{{"action", QStringLiteral("save_table_order")},
                     {"fcm_token", fcmToken ? QVariant(*fcmToken) : QVariant()},
                     {"orderData", orderData},
                     {"itemsToSave", items}};
}

QVariantMap tableUpdateNotification(const QString& brandId, const QString& message, const QString& type,
                                    const QString& title, const std::optional<QString>& fcmToken) {
  return QVariantMap{{"brandId", brandId},
                     {"message", message},
                     {"type", type},
                     {"is_silent", QStringLiteral("true")},
                     {"excludeToken", fcmToken ? QVariant(*fcmToken) : QVariant()},
                     {"title", title}};
}

// A good status is not enough: the body must be a JSON object whose "success" is the boolean true.
// A 200 with an empty body, with "success" as the text "true" or with the number 1 counts as
// refused.
bool sendAccepted(int status, const QString& body) {
  if (status != 200 && status != 201) return false;
  const QJsonDocument doc = QJsonDocument::fromJson(body.toUtf8());
  return doc.isObject() && doc.object().value(QStringLiteral("success")) == QJsonValue(true);
}

// ------------------------------------------------------------------ kitchen ticket

QVariantList kitchenTicketItems(const KitchenTicketInput& in) {
  QVariantList lines;
  // A table order takes precedence even if it has no lines; the cart is read only when there is no
  // table order.
  if (in.tableOrder)
    lines = read::list(in.tableOrder->value("order_items"));
  else
    for (const QVariantMap& l : in.cartLines) lines << l;
  QVariantList items;
  for (const QVariant& v : lines) {
    if (v.typeId() != QMetaType::QVariantMap) continue;
    const QVariantMap l = v.toMap();
    if (cart::isCancelledItem(l)) continue;
    QVariant name = l.value("product_name");
    if (read::absent(name)) name = l.value("name");
    QVariant qty = l.value("quantity");
    if (read::absent(qty)) qty = l.value("qty");
    // Name and quantity keep the type they had on the line, while the two amounts are turned into
    // numbers, with 0 for what can't be read.
    items << QVariantMap{{"product_name", read::absent(name) ? QVariant(QStringLiteral("ไม่ระบุสินค้า")) : name},
                         {"quantity", read::absent(qty) ? QVariant(1) : qty},
                         {"variant", l.value("variant")},
                         {"note", l.value("note")},
                         {"price", real(l.value("price"), 0.0)},
                         {"toppings_snapshot", l.value("toppings_snapshot")},
                         {"toppings_total", real(l.value("toppings_total"), 0.0)}};
  }
  return items;
}

QVariantMap kitchenTicket(const KitchenTicketInput& in) {
  QString id;
  QString label = QStringLiteral("Walk-in");
  if (in.tableOrder) {
    const QStringList ids = PosTablesState::sourceOrderIdsFor(*in.tableOrder);
    // A table bill made of several orders shows all their ids, such as "A, B"; its own id is used
    // only when there are no source ids.
    id = ids.isEmpty() ? read::text(in.tableOrder->value("id")) : ids.join(QStringLiteral(", "));
    const QVariant tl = in.tableOrder->value("table_label");
    const QVariant table = in.tableOrder->value("table");
    if (!read::absent(tl))
      label = read::text(tl);
    else if (table.typeId() == QMetaType::QVariantMap)
      label = read::text(table.toMap().value("label"));
  } else if (in.walkInDraftOrderId) {
    id = *in.walkInDraftOrderId;
  }
  // A ticket needs some id even for a walk-in without a draft, so the current time in milliseconds
  // stands in.
  if (id.isEmpty()) id = QString::number(in.nowMs);
  const QVariant name = in.brandRecord.value("name");
  return QVariantMap{{"id", id},
                     {"is_kitchen_ticket", true},
                     {"receipt_type", QStringLiteral("kitchen")},
                     {"brand_id", in.brandId},
                     {"brand_name", read::absent(name) ? QVariant(checkout::kDefaultShopName) : name},
                     {"table_label", label},
                     {"order_id", id},
                     {"items", kitchenTicketItems(in)},
                     {"cashier_name", in.cashierName},
                     {"created_at", in.createdAtLocal}};
}

// ------------------------------------------------------------------ cancelling

QString lineKey(const QVariantMap& line) {
  // "order_item_id" comes first because on a cart line "id" is the product, and two lines of one
  // product would share it.
  const QVariant k = read::absent(line.value("order_item_id")) ? line.value("id") : line.value("order_item_id");
  return read::absent(k) ? QString() : read::text(k);
}

// Tries the line's own order id, then the unpaid order that holds the line, then the source orders
// of the selected bill, and takes the first UUID. If there is none, the last id found is returned
// although it is not a UUID, and it may be empty.
QString resolveLineOrderId(const QVariantMap& line, const QList<QVariantMap>& unpaidOrders,
                           const QVariantMap& selected) {
  QVariant o = line.value("order_id");
  if (read::absent(o)) o = line.value("orderId");
  QString id = read::absent(o) ? QString() : read::text(o);
  if (PosTablesState::isUuid(id)) return id.trimmed();
  const QString key = lineKey(line);
  for (const QVariantMap& order : unpaidOrders) {
    bool holds = false;
    for (const QVariant& v : read::list(order.value("order_items"))) {
      // Both names are checked, since the key may have come from either one. The first order that
      // holds the line ends the search.
      const QVariantMap l = v.toMap();
      if (read::text(l.value("id")) == key || read::text(l.value("order_item_id")) == key) holds = true;
    }
    if (holds) {
      id = read::text(order.value("id"));
      break;
    }
  }
  if (PosTablesState::isUuid(id)) return id.trimmed();
  for (const QString& s : PosTablesState::sourceOrderIdsFor(selected))
    if (PosTablesState::isUuid(s)) return s;
  return id;
}

QVariantMap cancelItemPayload(const QString& itemId, const QString& orderId, const QString& brandId,
                              const QString& cancelledAt, const std::optional<QString>& fcmToken) {
  QVariantMap p{{"action", QStringLiteral("cancel_order_item")}, {"itemId", itemId}};
  // An unknown order id is left out of the request instead of being sent as empty text; the token
  // is treated the same way.
  if (!orderId.isEmpty()) p.insert("orderId", orderId);
  p.insert("brandId", brandId);
  p.insert("cancelledAt", cancelledAt);
  if (fcmToken) p.insert("fcm_token", *fcmToken);
  return p;
}

// Changes each line whose "id" or "order_item_id" equals the key, not just the first. False means
// that nothing matched and the list is unchanged.
bool markCancelled(QVariantList& lines, const QString& key, const QString& at, const QString& by) {
  bool any = false;
  for (QVariant& v : lines) {
    if (v.typeId() != QMetaType::QVariantMap) continue;
    QVariantMap l = v.toMap();
    if (read::text(l.value("id")) != key && read::text(l.value("order_item_id")) != key) continue;
    l.insert("status", QStringLiteral("cancelled"));
    l.insert("cancelled_by", by);
    l.insert("cancelled_at", at);
    // The map above is a copy, so the changed line has to be put back into the list.
    v = l;
    any = true;
  }
  return any;
}

// ------------------------------------------------------------------ held bills

int heldBillNumber(const QString& label) {
  // The whole label must match, with or without blanks before the digits, so "พักบิล 12" and
  // "พักบิล12" both give 12. Other labels, and numbers too large for an int, give 0 and so don't
  // affect the next number.
  static const QRegularExpression re(QStringLiteral("^พักบิล\\s*([0-9]+)$"));
  const QRegularExpressionMatch m = re.match(label);
  if (!m.hasMatch()) return 0;
  bool ok = false;
  const int n = m.captured(1).toInt(&ok);
  return ok ? n : 0;
}

// One above the highest number in use, so gaps are not filled: labels 1 and 4 give 5, and no held
// bills give 1.
int nextHeldBillNumber(const QStringList& labels) {
  int top = 0;
  for (const QString& l : labels) top = std::max(top, heldBillNumber(l));
  return top + 1;
}

void mergeHeldLines(QList<QVariantMap>& cartLines, const QList<QVariantMap>& held,
                    const std::function<QString()>& newUuid) {
  const auto toppings = [](const QVariantMap& l) { return toppingsText(l.value("toppings_snapshot")); };
  for (const QVariantMap& h : held) {
    bool joined = false;
    for (QVariantMap& c : cartLines) {
      // A missing note and an empty one count as different here, unlike in transferIntoWalkIn,
      // which compares only their text.
      const bool notesEqual = read::absent(c.value("note")) == read::absent(h.value("note")) &&
                              read::text(c.value("note")) == read::text(h.value("note"));
      if (read::text(c.value("id")) != read::text(h.value("id")) ||
          read::text(c.value("variant")) != read::text(h.value("variant")) || toppings(c) != toppings(h) || !notesEqual)
        continue;
      c.insert("qty", read::integerOr(c.value("qty"), 1) + read::integerOr(h.value("qty"), 1));
      joined = true;
      break;
    }
    if (joined) continue;
    QVariantMap copy = h;
    // The held line is copied with a new line id, so it can't clash with the bill it came from;
    // its other fields, the price included, stay as held.
    copy.insert("order_item_id", newUuid());
    cartLines << copy;
  }
}

// ---------------------------------------------------------------- ordering link

QString shopWebBase() {
  // The environment variable goes before the configured backend address. Trailing slashes are cut
  // because the paths added later start with one.
  QString base = qEnvironmentVariable("QV_SHOP_WEB_BASE").trimmed();
  if (base.isEmpty()) base = AppConfig::backendBase().trimmed();
  while (base.endsWith(QLatin1Char('/'))) base.chop(1);
  return base;
}

// In "static" mode the link ends with the table id and so doesn't depend on the token; in other
// modes the token follows directly. Table T1 with token abc ends in "T1" or "T1abc".
QString tableOrderUrl(const QString& webBase, const QString& brandId, const QString& tableId, const QString& qrMode,
                      const QString& token) {
  return webBase + QStringLiteral("/shop/") + brandId.trimmed() + QStringLiteral("/table/") + tableId.trimmed() +
         (qrMode == QLatin1String("static") ? QString() : token.trimmed());
}

}  // namespace qv::tables
