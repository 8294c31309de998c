// Reading a slip record: its writers use snake_case, camelCase and older
// words for the same field, so every field is read under a fixed list of
// synonym keys, and a missing or wrongly typed value falls back to a default.
#include <QJsonObject>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <cmath>
#include <limits>

#include "core/clock.h"
#include "core/value_reader.h"
#include "printing/cached_store_record.h"
#include "printing/printer_service.h"
#include "session/preference_store.h"

namespace qv {

namespace {

// Money fields read as 0 when they are missing, so this doubles as the test for "nothing stored"
// in items and totals. The margin of 0.001 lies below a hundredth, so a real amount of 0.01 still
// counts as stored, while rounding dust from double arithmetic does not.
bool nearZero(double v) { return std::fabs(v) < 0.001; }

// Absent also when the variant holds a JSON null (read::absent looks at the
// variant alone).
bool isNull(const QVariant& v) {
  return read::absent(v.typeId() == QMetaType::QJsonValue ? read::fromJson(v.toJsonValue()) : v);
}

// Covers raw bytes and a JSON string as well as a QString. Numeric readers ask this first, because
// a number written as text needs its own handling, such as dropping commas.
bool isTextual(const QVariant& v) {
  if (v.typeId() == QMetaType::QString || v.typeId() == QMetaType::QByteArray) return true;
  return v.typeId() == QMetaType::QJsonValue && v.toJsonValue().isString();
}

// A value that is a number already (not a text holding one).
std::optional<double> numberValue(const QVariant& v) {
  // Texts are turned away before read::number sees them, so the caller can tell a stored number
  // from a text and clean the text itself.
  if (isTextual(v)) return std::nullopt;
  return read::number(v);
}

int clampToInt(double d) {
  // The fraction is cut toward zero, so 2.9 gives 2 and -2.9 gives -2. The limits are tested
  // before the cast because converting a double outside the int range is undefined behaviour.
  const double t = std::trunc(d);
  if (t >= double(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
  if (t <= double(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
  return int(t);
}

// A map element: a map or a JSON object, never a text.
std::optional<QVariantMap> asMap(const QVariant& v) {
  switch (v.typeId()) {
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash:
    case QMetaType::QJsonObject: return read::map(v);
    case QMetaType::QJsonValue:
      if (v.toJsonValue().isObject()) return read::map(v);
      return std::nullopt;
    default: return std::nullopt;
  }
}

// Works like asMap, for lists. An empty optional means "not a list", which callers can tell apart
// from a list with no elements.
std::optional<QVariantList> asList(const QVariant& v) {
  switch (v.typeId()) {
    case QMetaType::QVariantList:
    case QMetaType::QJsonArray: return read::list(v);
    case QMetaType::QJsonValue:
      if (v.toJsonValue().isArray()) return read::list(v);
      return std::nullopt;
    default: return std::nullopt;
  }
}

// Elements that are not maps are dropped without a trace, so the result can be shorter than the
// input and its positions need not match those of the source list.
QList<QVariantMap> mapElements(const QVariantList& list) {
  QList<QVariantMap> out;
  for (const QVariant& e : list)
    if (auto m = asMap(e)) out << *m;
  return out;
}

// A value under one key that is there and not null.
std::optional<QVariant> present(const QVariantMap& m, const char* key) {
  auto it = m.constFind(QLatin1String(key));
  if (it == m.constEnd() || isNull(it.value())) return std::nullopt;
  return it.value();
}

// The comparison is exact, so callers lower or raise the case of the text first to match the way
// their words are written.
bool oneOf(const QString& s, std::initializer_list<const char*> words) {
  for (const char* w : words)
    if (s == QLatin1String(w)) return true;
  return false;
}

QList<QVariantMap> toppingsOf(const QVariantMap& item) {
  // A missing or null snapshot gives way to the plain toppings key. A snapshot that is there but
  // empty does not: it settles the matter, and the item has no toppings.
  std::optional<QVariant> v = present(item, "toppings_snapshot");
  if (!v) v = present(item, "toppings");
  if (!v) return {};
  if (auto list = asList(*v)) return mapElements(*list);
  // The list may also have been stored as JSON text. Blank text, text that does not parse and JSON
  // that is not an array all give no toppings rather than an error.
  if (isTextual(*v)) {
    const QString t = v->toString().trimmed();
    if (t.isEmpty()) return {};
    const QJsonDocument doc = QJsonDocument::fromJson(t.toUtf8());
    if (doc.isArray()) return mapElements(doc.array().toVariantList());
  }
  return {};
}

// Accepts the snapshot as a map or as JSON text holding an object. Everything else yields an empty
// map, which items takes as "no promotion".
QVariantMap promotionOf(const QVariantMap& item) {
  const QVariant v = item.value(QStringLiteral("promotion_snapshot"));
  if (auto m = asMap(v)) return *m;
  if (isTextual(v)) {
    const QString t = v.toString().trimmed();
    // The usual spellings of "nothing" return before the parser is called; the word null is
    // matched in any letter case.
    if (t.isEmpty() || t.compare(QLatin1String("null"), Qt::CaseInsensitive) == 0 || t == QLatin1String("{}"))
      return {};
    const QJsonDocument doc = QJsonDocument::fromJson(t.toUtf8());
    if (doc.isObject()) return doc.object().toVariantMap();
  }
  return {};
}

}  // namespace

// ------------------------------------------------------------------ readers

QString PrinterService::text(const QVariant& value) { return read::trimmed(value); }

// Keys are tried in the order given, and a value that is blank after trimming counts as missing.
// With {"receipt_type", "type"}, a blank receipt_type therefore lets type decide.
QString PrinterService::firstText(const QVariantMap& map, Keys keys, const QString& fallback) {
  for (const char* k : keys) {
    const QString t = text(map.value(QLatin1String(k)));
    if (!t.isEmpty()) return t;
  }
  return fallback;
}

// Returns the first value that reads as a number, or 0 when none does, so a caller cannot tell a
// missing amount from a stored 0. The order of the keys matters: a 0 under the first key hides a
// 50 under the second.
double PrinterService::firstDouble(const QVariantMap& map, Keys keys) {
  for (const char* k : keys) {
    const QVariant v = map.value(QLatin1String(k));
    // A flag stored under an amount's key must not be read as 1 or 0, so booleans are passed over
    // and the next key is tried.
    if (v.typeId() == QMetaType::Bool) continue;
    if (!isTextual(v)) {
      // A number ends the search, whatever it is (a stored 0 included).
      if (auto d = numberValue(v)) return *d;
    }
    // The slip's own rule: thousands separators in a text are dropped.
    QString t = text(v);
    if (t.isEmpty()) continue;
    // "1,250.50" becomes "1250.50" and reads as 1250.5. A text that is still no number does not
    // end the search; the next synonym gets its turn.
    t.remove(QLatin1Char(','));
    if (auto d = read::number(t)) return *d;
  }
  return 0;
}

// Meant for quantities: the fallback is 1, so an item without a readable count is charged as one
// unit. A stored number ends the search, 0 included, and loses its fraction through clampToInt.
int PrinterService::firstInt(const QVariantMap& map, Keys keys) {
  for (const char* k : keys) {
    const QVariant v = map.value(QLatin1String(k));
    if (v.typeId() == QMetaType::Bool) continue;
    if (auto d = numberValue(v)) return clampToInt(*d);
    if (auto n = read::wholeInt(v)) return *n;
  }
  return 1;
}

// Unlike the number readers, a false value does not end the search: one true synonym is enough,
// even when an earlier key says false.
bool PrinterService::firstFlag(const QVariantMap& map, Keys keys) {
  for (const char* k : keys)
    if (read::isTrue(map.value(QLatin1String(k)))) return true;
  return false;
}

// Reads one key only and reports absence as an empty optional, for fields where a default would be
// mistaken for a stored value. Results beyond the int range are held at its limits.
std::optional<int> PrinterService::optionalInt(const QVariantMap& map, const char* key) {
  const QVariant v = map.value(QLatin1String(key));
  if (v.typeId() == QMetaType::Bool) return std::nullopt;
  const auto n = read::integer(v);
  if (!n) return std::nullopt;
  return clampToInt(double(*n));
}

// -------------------------------------------------------------------- kinds

QString PrinterService::kindText(const QVariantMap& record) {
  // Lowered here once, so the kind tests below can compare with lower-case words only. The text is
  // empty when the record names no kind.
  return firstText(record, {"receipt_type", "receiptType", "type"}).toLower();
}

bool PrinterService::isKitchenConfirmSlip(const QVariantMap& record) {
  return kindText(record) == QLatin1String("kitchen_confirm");
}

bool PrinterService::isPaymentRequest(const QVariantMap& record) {
  return kindText(record) == QLatin1String("payment_request");
}

bool PrinterService::isKitchenTicket(const QVariantMap& record) {
  const QString kind = kindText(record);
  // These two kinds are ruled out before the flag is looked at, so a record marked as a kitchen
  // ticket still cannot turn either of them into one.
  if (oneOf(kind, {"kitchen_confirm", "payment_request"})) return false;
  if (firstFlag(record, {"is_kitchen_ticket", "isKitchenTicket"}) || oneOf(kind, {"kitchen", "order"})) return true;
  // The flag has been tested by now, so it outranks a kind of sale or receipt. Any other unknown
  // kind goes on to the payment check below, just as an empty one does.
  if (oneOf(kind, {"sale", "receipt"})) return false;
  // No kind: a slip without any trace of a payment is for the kitchen.
  for (const char* k :
       {"payment_method", "paymentMethod", "received_amount", "receivedAmount", "change_amount", "changeAmount"})
    if (!text(record.value(QLatin1String(k))).isEmpty()) return false;
  return true;
}

bool PrinterService::isReceiptCancelled(const QVariantMap& record) {
  // A kitchen confirmation is never treated as a cancelled bill, whatever its flag or status says,
  // so this test has to come first.
  if (isKitchenConfirmSlip(record)) return false;
  if (firstFlag(record, {"is_cancelled", "isCancelled"})) return true;
  if (oneOf(firstText(record, {"status", "order_status", "orderStatus"}).toLower(), {"cancelled", "void", "voided"}))
    return true;
  // The payment method can carry the cancellation too. It is compared in upper case, unlike the
  // status, which is why the word lists differ in case.
  return oneOf(firstText(record, {"payment_method", "paymentMethod"}).toUpper(), {"CANCELLED", "VOID"});
}

bool PrinterService::isItemCancelled(const QVariantMap& item) {
  if (firstFlag(item, {"is_cancelled", "isCancelled"})) return true;
  if (oneOf(firstText(item, {"status", "item_status", "itemStatus"}).toLower(), {"cancelled", "void", "voided"}))
    return true;
  // A cancellation time alone is enough: any text left after trimming marks the item as cancelled,
  // even without a flag or status.
  return !text(item.value(QStringLiteral("cancelled_at"))).isEmpty();
}

// -------------------------------------------------------------------- items

QList<ReceiptItem> PrinterService::items(const QVariantMap& record) {
  QVariant raw = record.value(QStringLiteral("items"));
  // Only a missing or null list falls back to order_items. An empty items list is kept and gives a
  // slip without lines.
  if (isNull(raw)) raw = record.value(QStringLiteral("order_items"));
  const auto list = asList(raw);
  if (!list) return {};
  const QList<QVariantMap> all = mapElements(*list);

  QList<QVariantMap> kept;
  bool anyLive = false;
  for (const QVariantMap& m : all)
    if (!isItemCancelled(m)) anyLive = true;
  // A voided bill whose every item was cancelled still shows what it held.
  const bool keepAll = isReceiptCancelled(record) && !anyLive;
  // On a bill that still has live items the cancelled ones are left out, so they add nothing to
  // the lines or to the sums that totals takes from them.
  for (const QVariantMap& m : all)
    if (keepAll || !isItemCancelled(m)) kept << m;

  QList<ReceiptItem> out;
  out.reserve(kept.size());
  for (const QVariantMap& m : kept) {
    ReceiptItem item;
    const int q = firstInt(m, {"quantity", "qty", "amount"});
    const double p = firstDouble(m, {"price", "unit_price", "unitPrice"});
    double lineTotal = firstDouble(m, {"total_price", "totalPrice", "line_total", "lineTotal", "subtotal"});
    // Without a stored total the line is priced as the bill priced it: its
    // toppings (price × their count) on each unit, so that the subtotal taken
    // from the lines and the bill's total agree.
    if (nearZero(lineTotal)) lineTotal = q * (p + toppingsPerUnit(m));
    double d = firstDouble(m, {"discount_amount", "discountAmount", "discount", "item_discount", "itemDiscount"});
    double o = firstDouble(m, {"original_price", "originalPrice", "regular_price", "regularPrice"});
    const QVariantMap promotion = promotionOf(m);
    if (!promotion.isEmpty()) {
      const double saved =
          firstDouble(promotion, {"savedAmount", "saved_amount", "discount_amount", "discountAmount", "discount"});
      // The promotion states its saving per unit, so it is multiplied by the quantity: 10 saved on
      // 3 units gives 30. It only fills a gap; a discount stored on the item is kept at this
      // point.
      if (saved > 0.001 && nearZero(d)) d = saved * q;
      const double promoOriginal = firstDouble(promotion, {"originalPrice", "original_price", "basePrice"});
      if (promoOriginal > 0.001 && nearZero(o)) o = promoOriginal;
    }
    // A regular price above the selling price decides the discount, replacing what was found
    // before. With o = 60, p = 50 and q = 2 it is 20. A selling price of 0 is excluded, so a free
    // item does not show its whole regular price as a discount.
    if (o > p && p > 0) d = (o - p) * q;

    item.quantity = q;
    item.lineTotal = lineTotal;
    item.discount = d;
    item.toppings = toppingsOf(m);
    item.name = firstText(m, {"product_name", "productName", "name", "title"}, QStringLiteral("รายการ"));
    item.variant = firstText(m, {"variant", "variant_name", "variantName", "size"});
    item.note = parseNote(firstText(m, {"note", "notes"}));
    out << item;
  }
  return out;
}

// Splits a note into chosen options and free text. "[Size: L | Extras: egg, cheese] no onion"
// gives the options L, egg and cheese and the text "no onion". Without brackets, the note is read
// as options only if every part between bars has a colon; otherwise it stays whole as text.
ParsedNote PrinterService::parseNote(const QString& raw) {
  const QString note = raw.trimmed();
  ParsedNote out;
  if (note.isEmpty()) return out;

  QString optionsPart;
  // The first closing bracket ends the options. The dot does not match a line break, so a
  // bracketed note running over several lines fails here and goes through the tests below.
  static const QRegularExpression bracketed(QStringLiteral("^\\[(.*?)\\]\\s*(.*)$"));
  const QRegularExpressionMatch match = bracketed.match(note);
  if (match.hasMatch()) {
    optionsPart = match.captured(1);
    out.text = match.captured(2).trimmed();
  } else if (!note.contains(QLatin1Char(':'))) {
    out.text = note;
    // Returning here leaves the options empty, so the whole note is printed as free text.
    return out;
  } else if (!note.contains(QLatin1Char('|')) && note.contains(QLatin1Char('\n'))) {
    out.text = note;
    return out;
  } else {
    const QStringList pieces = note.split(QLatin1Char('|'));
    for (const QString& piece : pieces) {
      // One part without a colon is enough to treat the whole note as text, so "Ice: less | call
      // me" is not cut into options.
      if (!piece.contains(QLatin1Char(':'))) {
        out.text = note;
        return out;
      }
    }
    optionsPart = note;
  }

  for (QString piece : optionsPart.split(QLatin1Char('|'))) {
    // Only the part after the last colon is kept, which drops the group's title. A part without a
    // colon, possible inside brackets, is kept whole.
    const int colon = piece.lastIndexOf(QLatin1Char(':'));
    if (colon >= 0) piece = piece.mid(colon + 1);
    piece = piece.trimmed();
    if (piece.isEmpty()) continue;
    for (const QString& option : piece.split(QLatin1Char(','))) {
      const QString t = option.trimmed();
      if (!t.isEmpty()) out.options << t;
    }
  }
  return out;
}

PrinterService::ToppingCharge PrinterService::toppingCharge(const QVariantMap& topping) {
  ToppingCharge c;
  // The count comes from qty, and quantity is consulted only when qty is missing or null. A qty
  // that is there but does not parse does not fall back; the count then keeps the default of
  // ToppingCharge.
  QVariant count = topping.value(QStringLiteral("qty"));
  if (!count.isValid() || count.isNull()) count = topping.value(QStringLiteral("quantity"));
  bool ok = false;
  const int n = read::trimmed(count).toInt(&ok);
  if (ok) c.count = n;
  const double price = read::trimmed(topping.value(QStringLiteral("price"))).toDouble(&ok);
  // Negative, infinite and unparsable prices leave the default in place, so they cannot pull down
  // or spoil the sum in toppingsPerUnit.
  if (ok && std::isfinite(price) && price > 0) c.price = price;
  return c;
}

// What one unit's toppings add: each topping's price times its count, as the
// slip prints them.
double PrinterService::toppingsPerUnit(const QVariantMap& item) {
  double sum = 0;
  for (const QVariantMap& t : toppingsOf(item)) {
    const ToppingCharge c = toppingCharge(t);
    sum += c.price * c.count;
  }
  return sum;
}

// ------------------------------------------------------------------- totals

ReceiptTotals PrinterService::totals(const QVariantMap& record, const QList<ReceiptItem>& items, bool storeHasTaxId) {
  double itemDiscounts = 0;
  double itemsGross = 0;
  for (const ReceiptItem& item : items) {
    itemDiscounts += std::fabs(item.discount);
    // A line total is what remains after its discount, so adding the discount back gives the price
    // before it. A line of 100 with 20 off counts as 120 gross.
    itemsGross += item.lineTotal + std::fabs(item.discount);
  }

  ReceiptTotals t;
  t.subtotal = firstDouble(record, {"subtotal", "subTotal", "total_before_discount", "totalBeforeDiscount"});
  if (!nearZero(t.subtotal)) {
    // The printed lines win over a stored subtotal that differs by more than 0.01: with 100 stored
    // and 120 gross, the slip shows 120. When the lines add up to nothing, the stored figure
    // stays.
    if (itemsGross > 0 && std::fabs(itemsGross - t.subtotal) > 0.01) t.subtotal = itemsGross;
  } else {
    t.subtotal = itemsGross;
  }
  double discount =
      firstDouble(record, {"total_discount", "totalDiscount", "discount_amount", "discountAmount", "discount"});
  // The bill's own discount, when there is one, stands instead of the items' discounts; the two
  // are never added together.
  if (nearZero(discount)) discount = itemDiscounts;
  t.total = firstDouble(record, {"total_amount", "totalAmount", "payable_amount", "payableAmount", "total_with_vat",
                                 "totalWithVat", "total_price", "totalPrice"});
  // With a subtotal of 120 and a discount of 20 the total becomes 100. The absolute value lets
  // records that store discounts as negative numbers give the same result.
  if (nearZero(t.total)) t.total = t.subtotal - std::fabs(discount);

  t.vatRate = firstDouble(record, {"vat_rate", "vatRate"});
  // Without a usable rate, a tax id on the store or the record brings in 7 percent. This comes
  // before the mode is chosen, because the mode's default depends on the rate.
  if (t.vatRate <= 0.001 && (storeHasTaxId || !firstText(record, {"tax_id", "taxId"}).isEmpty())) t.vatRate = 7;
  // A negative rate is no rate: it must never take VAT off an excluded total.
  if (t.vatRate < 0) t.vatRate = 0;
  t.vatAmount = firstDouble(record, {"vat_amount", "vatAmount"});
  t.subtotalBeforeVat = firstDouble(record, {"subtotal_before_vat", "subtotalBeforeVat"});
  t.vatMode = firstText(record, {"vat_mode", "vatMode"}).toLower();
  // A stored mode is respected as it is; only an empty one is derived from the rate.
  if (t.vatMode.isEmpty()) t.vatMode = t.vatRate > 0 ? QStringLiteral("included") : QStringLiteral("none");

  if (t.vatRate > 0 && t.vatMode == QLatin1String("included")) {
    // The tax is already inside the total, so it is divided out: 107 at 7 percent gives 100 before
    // VAT and 7 of VAT. The total itself does not change.
    if (nearZero(t.subtotalBeforeVat)) t.subtotalBeforeVat = t.total / (1 + t.vatRate / 100);
    if (nearZero(t.vatAmount)) t.vatAmount = t.total - t.subtotalBeforeVat;
  } else if (t.vatMode == QLatin1String("excluded")) {
    if (nearZero(t.subtotalBeforeVat)) t.subtotalBeforeVat = t.total;
    if (nearZero(t.vatAmount)) {
      // Here the tax goes on top: 100 at 7 percent gives 7 of VAT and a total of 107. A stored VAT
      // amount skips this step, and the total then stays as it was read, so the tax is not added
      // twice.
      t.vatAmount = t.vatRate / 100 * t.subtotalBeforeVat;
      t.total = t.subtotalBeforeVat + t.vatAmount;
    }
  }
  t.discount = std::fabs(discount);
  return t;
}

// ---------------------------------------------------------- store and people

QCoro::Task<BrandTaxInfo> PrinterService::loadBrandTaxInfo(QString brandId, QVariantMap record) {
  // The parameters are taken by value because a coroutine keeps its own copies, while references
  // could outlive what they point to. Besides the record, values come from the cached store
  // record, its config map and the preferences.
  const QVariantMap cached = printing::cachedStoreRecord(brandId);
  const QVariantMap config = read::map(cached.value(QStringLiteral("config")));
  auto& prefs = PreferenceStore::instance();

  // The record's keys win when not empty; then the first value that is there
  // in the chain, an empty stored text included.
  auto chain = [](std::initializer_list<std::optional<QVariant>> sources, const QString& fallback) {
    // A source counts when it is present, not when it is filled: an empty text in the first one
    // stops the search and the fallback is not used.
    for (const auto& s : sources)
      if (s) return read::text(*s);
    return fallback;
  };
  auto pref = [&prefs](const QString& key) -> std::optional<QVariant> {
    const QVariant v = prefs.value(key);
    // A missing or null preference becomes an empty optional, so the chain moves past it to the
    // next source or the fallback.
    if (isNull(v)) return std::nullopt;
    return v;
  };

  BrandTaxInfo info;
  info.name = firstText(record, {"brand_name", "brandName", "store_name", "shop_name"});
  if (info.name.isEmpty())
    info.name = chain({present(cached, "name"), present(cached, "brand_name")}, BrandTaxInfo::kDefaultName);

  info.taxId = firstText(record, {"tax_id", "taxId"});
  if (info.taxId.isEmpty())
    info.taxId = chain({present(config, "tax_id"), present(cached, "tax_id"), pref("brand_tax_id_" + brandId)}, {});
  info.taxId = info.taxId.trimmed();

  info.companyName = firstText(record, {"company_name", "companyName"});
  if (info.companyName.isEmpty())
    info.companyName = chain({present(config, "company_name"), present(cached, "company_name")}, {});
  info.companyName = info.companyName.trimmed();

  QString branchType = firstText(record, {"branch_type", "branchType"});
  if (branchType.isEmpty())
    branchType = chain({present(config, "branch_type"), present(cached, "branch_type")}, QStringLiteral("head_office"));
  branchType = branchType.trimmed().toLower();
  // An empty type can still arrive here, since a stored empty text stops the chain before its
  // fallback; it counts as the head office.
  info.isHeadOffice = branchType.isEmpty() || oneOf(branchType, {"head_office", "head"});
  const QString defaultBranch = info.isHeadOffice ? QStringLiteral("00000") : QStringLiteral("00001");

  info.branchNumber = firstText(record, {"branch_number", "branchNumber"});
  if (info.branchNumber.isEmpty())
    info.branchNumber = chain({present(config, "branch_number"), present(cached, "branch_number")}, defaultBranch);
  info.branchNumber = info.branchNumber.trimmed();
  // The default is applied a second time because the chain may have returned a stored blank, which
  // would otherwise leave the branch number empty.
  if (info.branchNumber.isEmpty()) info.branchNumber = defaultBranch;

  // The address and phone look at the top level before the configuration.
  info.address = firstText(record, {"address", "store_address"});
  if (info.address.isEmpty())
    info.address =
        chain({present(cached, "address"), present(config, "address"), pref("brand_address_" + brandId)}, {});
  info.address = info.address.trimmed();

  info.phone = firstText(record, {"phone", "store_phone"});
  if (info.phone.isEmpty()) info.phone = chain({present(cached, "phone"), present(config, "phone")}, {});
  info.phone = info.phone.trimmed();
  co_return info;
}

QString PrinterService::cashierName(const QVariantMap& record) {
  QString name = firstText(record, {"cashier_name", "cashierName"});
  const QVariant cashier = record.value(QStringLiteral("cashier"));
  // The cashier may be a nested map or a plain value. A map is searched for full_name and then
  // name, and is never turned into text itself; any other value is used as the name directly.
  const auto cashierMap = asMap(cashier);
  if (name.isEmpty() && cashierMap) {
    name = text(cashierMap->value(QStringLiteral("full_name")));
    if (name.isEmpty()) name = text(cashierMap->value(QStringLiteral("name")));
  }
  if (name.isEmpty() && !cashierMap) name = text(cashier);
  // An automatic "system" entry, in any letter case, is replaced by the same general word for
  // staff as a missing name.
  if (name.isEmpty() || name.compare(QLatin1String("system"), Qt::CaseInsensitive) == 0)
    return QStringLiteral("พนักงาน");
  return name;
}

QString PrinterService::billNumber(const QVariantMap& record) {
  return firstText(record, {"order_id", "orderId", "id", "bill_no", "receipt_no", "invoice_no", "receipt_number"});
}

QString PrinterService::tableLabel(const QVariantMap& record) {
  // The fallback matches the word isTableBill checks for, so a record without a table is not taken
  // for a table bill. Changing one means changing the other.
  return firstText(record, {"table_label", "tableLabel", "table", "table_name"}, QStringLiteral("Walk-in"));
}

bool PrinterService::isTableBill(const QString& label) {
  const QString t = label.trimmed();
  return !t.isEmpty() && t.toLower() != QLatin1String("walk-in");
}

QDateTime PrinterService::slipDate(const QVariantMap& record) {
  QString t = firstText(record, {"created_at", "createdAt", "paid_at", "paidAt", "date"});
  if (!t.isEmpty()) {
    // Dates written with a blank between day and time read like ISO ones.
    if (t.size() > 10 && t.at(10) == QLatin1Char(' ')) t[10] = QLatin1Char('T');
    const QDateTime d = QDateTime::fromString(t, Qt::ISODateWithMs);
    // A time without an offset is taken as local, and one with an offset is converted to local
    // time. A missing or unreadable date falls through to the current time, so the slip always has
    // a date.
    if (d.isValid()) return d.toLocalTime();
  }
  return QDateTime::fromMSecsSinceEpoch(nowMs()).toLocalTime();
}

}  // namespace qv
