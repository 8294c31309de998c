/*
 * Derives the texts and sums of an A4 tax invoice from two maps, the receipt and the seller's
 * details. loadSellerInfo collects a seller map, which then goes to the constructor; after that
 * the getters only read the two maps. getItems yields the lines still standing, the item helpers
 * price them, and paginateItems spreads them over pages. getVatBreakdown sits on top of
 * getDiscount, getSubtotal and getTotalAmount, which take the receipt's stored figure where it is
 * usable and otherwise work one out.
 */
#include "receipts/tax_invoice_content.h"

#include <QLocale>
#include <QRegularExpression>
#include <cmath>

#include "account/profile_cache_service.h"
#include "receipts/receipt_record.h"
#include "core/iso_date_time.h"
#include "core/value_reader.h"
#include "printing/printer_service.h"
#include "receipts/receipts_log.h"
#include "session/preference_store.h"
#include "settings/brand_settings.h"

namespace qv::receipts {
namespace {

// The value of the first key that is present and not null (an empty text
// counts), or an invalid value.
QVariant placedFirst(const QVariantMap& m, std::initializer_list<const char*> keys) {
  for (const char* k : keys) {
    const QVariant v = m.value(QLatin1String(k));
    if (v.isValid() && !v.isNull()) return v;
  }
  return {};
}

std::optional<double> amount(const QVariantMap& m, const char* key) {
  return read::number(m.value(QLatin1String(key)));
}

// Unlike placedFirst, a present value that gives no number is passed over for the next key; a zero
// is a number and ends the search.
std::optional<double> firstAmount(const QVariantMap& m, std::initializer_list<const char*> keys) {
  for (const char* k : keys)
    if (const std::optional<double> v = amount(m, k)) return v;
  return std::nullopt;
}

// QChar's own letter test would also accept Thai letters and so let them into the invoice number
// and the file name.
bool isAsciiWord(QChar c) {
  return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
         (c >= QLatin1Char('0') && c <= QLatin1Char('9'));
}

QString rateText(double r) {
  if (r == std::floor(r)) return QString::number(qint64(r));
  return QString::number(r, 'g', QLocale::FloatingPointShortest);
}

}  // namespace

TaxInvoiceContent::TaxInvoiceContent(QVariantMap receipt, QVariantMap sellerInfo)
    : receipt_(std::move(receipt)), seller_(std::move(sellerInfo)) {}

// brandId is taken by value because the coroutine suspends at co_await, when a caller's reference
// could already be gone.
QCoro::Task<QVariantMap> TaxInvoiceContent::loadSellerInfo(QString brandId) {
  QVariantMap out;
  if (brandId.isEmpty()) co_return out;
  auto profileTask = ProfileCacheService::load(brandId);
  const std::optional<QVariantMap> profile = co_await profileTask;
  if (profile) out.insert(*profile);
  PreferenceStore& prefs = PreferenceStore::instance();
  const QVariantMap record = read::map(prefs.value(QStringLiteral("cached_brand_settings_") + brandId));
  // Inserting a map replaces keys that exist, so the cached settings win over the profile.
  if (!record.isEmpty()) out.insert(BrandSettings::sellerView(record));
  const auto fillFrom = [&](const QString& prefKey, const char* key) {
    const QString stored = prefs.getString(prefKey + brandId).value_or(QString()).trimmed();
    const QVariant present = out.value(QLatin1String(key));
    // Only fills a gap: a value already set, even to an empty text, is kept.
    if (!stored.isEmpty() && (!present.isValid() || present.isNull())) out.insert(QLatin1String(key), stored);
  };
  fillFrom(QStringLiteral("brand_tax_id_"), "tax_id");
  fillFrom(QStringLiteral("brand_address_"), "address");
  co_return out;
}

QString TaxInvoiceContent::getSellerNameTh() const {
  const QString company = read::trimmed(placedFirst(seller_, {"company_name", "company"}));
  if (!company.isEmpty()) return company;
  QVariant v = placedFirst(seller_, {"name", "brand_name"});
  if (!v.isValid()) v = placedFirst(receipt_, {"brand_name"});
  return v.isValid() ? read::trimmed(v) : QStringLiteral("ร้านค้า");
}

QString TaxInvoiceContent::getSellerNameEn() const {
  return read::trimmed(placedFirst(seller_, {"company_name_en", "name_en", "brand_name_en"}));
}

QString TaxInvoiceContent::getSellerTaxId() const {
  QVariant v = placedFirst(seller_, {"tax_id", "taxId"});
  if (!v.isValid()) v = placedFirst(receipt_, {"tax_id"});
  return read::trimmed(v);
}

QString TaxInvoiceContent::getSellerBranch() const {
  const QVariant type = placedFirst(seller_, {"branch_type"});
  // A seller without a branch_type counts as the head office, and a branch without a number as
  // 00001.
  const QString t = type.isValid() ? read::trimmed(type).toLower() : QStringLiteral("head_office");
  if (BrandSettings::isHeadOffice(t)) return QStringLiteral("สำนักงานใหญ่ (Head Office)");
  const QVariant number = placedFirst(seller_, {"branch_number"});
  const QString n = number.isValid() ? read::text(number) : QStringLiteral("00001");
  return QStringLiteral("สาขาที่ ") + n + QStringLiteral(" (Branch No. ") + n + QStringLiteral(")");
}

QString TaxInvoiceContent::getSellerAddress() const {
  QVariant a = placedFirst(seller_, {"address"});
  if (!a.isValid()) a = placedFirst(receipt_, {"address"});
  QVariant p = placedFirst(seller_, {"phone"});
  if (!p.isValid()) p = placedFirst(receipt_, {"phone"});
  const QString address = read::trimmed(a);
  const QString phone = read::trimmed(p);
  if (phone.isEmpty()) return address;
  if (address.isEmpty()) return QStringLiteral("โทร. ") + phone;
  return address + QStringLiteral("  โทร. ") + phone;
}

QDateTime TaxInvoiceContent::invoiceTime() const {
  const QVariant v = placedFirst(receipt_, {"created_at", "date"});
  if (v.typeId() == QMetaType::QString && !v.toString().trimmed().isEmpty()) {
    const QDateTime t = read::isoDateTime(v.toString().trimmed());
    // The day depends on this conversion: a bill stored as 18:30 UTC belongs to the next day at
    // UTC+7, in the date shown as well as in a number built from the date.
    if (t.isValid()) return t.toLocalTime();
  }
  return QDateTime::currentDateTime();
}

QString TaxInvoiceContent::getFormattedDateOnly() const {
  // The Thai locale does not change the calendar: yyyy stays the Gregorian year.
  return QLocale(QLocale::Thai, QLocale::Thailand).toString(invoiceTime(), QStringLiteral("dd/MM/yyyy"));
}

QString TaxInvoiceContent::getFormattedTimeOnly() const {
  return QLocale(QLocale::Thai, QLocale::Thailand).toString(invoiceTime(), QStringLiteral("HH:mm")) +
         QStringLiteral(" น.");
}

QString TaxInvoiceContent::getPaymentMethodLabel() const {
  const QVariant v = placedFirst(receipt_, {"payment_method", "paymentMethod"});
  const QString m = (v.isValid() ? read::text(v) : QStringLiteral("CASH")).toUpper();
  if (m == QLatin1String("CASH")) return QStringLiteral("เงินสด (CASH)");
  if (m == QLatin1String("PROMPTPAY") || m == QLatin1String("QR")) return QStringLiteral("พร้อมเพย์ (PromptPay QR)");
  if (m == QLatin1String("CREDIT") || m == QLatin1String("CREDIT_CARD"))
    return QStringLiteral("บัตรเครดิต (Credit Card)");
  if (m == QLatin1String("TRANSFER")) return QStringLiteral("โอนเงิน (Bank Transfer)");
  return m;
}

QString TaxInvoiceContent::getFormattedInvoiceNo() const {
  for (const char* key : {"bill_no", "receipt_no", "invoice_no", "receipt_number", "queue_no"}) {
    const QString raw = read::trimmed(receipt_.value(QLatin1String(key)));
    // Texts with a hyphen, as UUIDs have, or over 12 characters are not taken as bill numbers, and
    // the next key is tried. The length is counted with any "#" still in.
    if (raw.isEmpty() || raw.contains(QLatin1Char('-')) || raw.size() > 12) continue;
    QString n = raw;
    n.remove(QLatin1Char('#'));
    n = n.trimmed().toUpper();
    // "#a102" becomes "INV-A102", and "inv55" becomes "INV55" without a second prefix.
    return n.startsWith(QLatin1String("INV")) ? n : QStringLiteral("INV-") + n;
  }
  const QString date = invoiceTime().toString(QStringLiteral("yyMMdd"));
  QString tail;
  // Id "ab-12-9f3c" is reduced to AB129F3C and its last four, 9F3C, end the number; a shorter id
  // is used whole, and one with no usable character gives 0001.
  for (const QChar c : read::text(placedFirst(receipt_, {"order_id", "orderId", "id"})))
    if (isAsciiWord(c)) tail += c.toUpper();
  if (tail.size() >= 4) tail = tail.right(4);
  if (tail.isEmpty()) tail = QStringLiteral("0001");
  return QStringLiteral("INV-") + date + QLatin1Char('-') + tail;
}

QString TaxInvoiceContent::getCashierName() const {
  const QVariant v = placedFirst(receipt_, {"cashier_name", "cashier"});
  return v.isValid() ? read::text(v) : kDefaultCashierName;
}

QList<QVariantMap> TaxInvoiceContent::getItems() const {
  QVariant list = receipt_.value(QStringLiteral("items"));
  // order_items is read only when items is missing or null; an empty items list means no lines.
  if (!list.isValid() || list.isNull()) list = receipt_.value(QStringLiteral("order_items"));
  QList<QVariantMap> out;
  if (list.typeId() != QMetaType::QVariantList) return out;
  for (const QVariant& v : list.toList()) {
    if (v.typeId() != QMetaType::QVariantMap) continue;
    const QVariantMap item = v.toMap();
    // Needed here as well, because the record of a cancelled bill still carries its voided lines.
    if (isItemCancelled(item)) continue;
    out << item;
  }
  return out;
}

QString TaxInvoiceContent::itemName(const QVariantMap& item) {
  const QVariant v = placedFirst(item, {"product_name", "name", "title"});
  return v.isValid() ? read::text(v) : kDefaultItemName;
}

double TaxInvoiceContent::itemQuantity(const QVariantMap& item) {
  return firstAmount(item, {"quantity", "qty"}).value_or(1.0);
}

namespace {
// The price a line was sold at and, when a promotion lowered it, the price
// before the promotion (0 when there is none).
std::pair<double, double> soldAndOriginal(const QVariantMap& item) {
  const double sold = firstAmount(item, {"price", "unit_price"}).value_or(0.0);
  const double original = firstAmount(item, {"original_price", "originalPrice"}).value_or(0.0);
  // The original price counts only above a positive sold price: 80 with 100 before gives {80,
  // 100}, 100 with 100 gives {100, 0}, and a free line has no original.
  return {sold, original > sold && sold > 0 ? original : 0.0};
}
}  // namespace

// A line the POS stored holds the promotion's price with the price before it
// and the toppings apart: the invoice shows the unit before the discount,
// toppings included, so that unit × quantity − discount is what was paid.
double TaxInvoiceContent::itemPrice(const QVariantMap& item) {
  const auto [sold, original] = soldAndOriginal(item);
  return (original > 0 ? original : sold) + PrinterService::toppingsPerUnit(item);
}

double TaxInvoiceContent::itemDiscount(const QVariantMap& item) {
  const auto [sold, original] = soldAndOriginal(item);
  // The promotion's cut is per unit and so multiplied; the discount field is taken for the whole
  // line, and only when there is no such cut.
  if (original > 0) return (original - sold) * itemQuantity(item);
  return amount(item, "discount").value_or(0.0);
}

double TaxInvoiceContent::itemAmount(const QVariantMap& item) {
  // Sold at 80, before at 100, toppings 10, quantity 2: 2 × 110 − 40 = 180, the same as 2 × 90.
  return itemQuantity(item) * itemPrice(item) - itemDiscount(item);
}

QString TaxInvoiceContent::quantityText(double q) {
  if (q == std::floor(q)) return QString::number(qint64(q));
  return QString::number(q, 'f', 1);
}

double TaxInvoiceContent::calculateItemsSubtotal(const QList<QVariantMap>& items) {
  double sum = 0;
  for (const QVariantMap& i : items) sum += itemAmount(i);
  return sum;
}

// Up to 7 lines fill one page, 8 to 14 are halved, and longer lists give off pages of 10 until at
// most 14 remain. So 15 gives 10 + 5, 18 gives 10 + 4 + 4, and the last page never holds more than
// 7.
QList<A4InvoicePageData> TaxInvoiceContent::paginateItems(const QList<QVariantMap>& items) {
  QList<QList<QVariantMap>> chunks;
  if (items.isEmpty()) {
    // No lines still give one empty page, so the result has a last page in every case.
    chunks << QList<QVariantMap>{};
  } else if (items.size() < 8) {
    chunks << items;
  } else {
    qsizetype at = 0;
    while (at < items.size()) {
      const qsizetype left = items.size() - at;
      if (left > 14) {
        chunks << items.mid(at, 10);
        at += 10;
      } else if (left >= 8) {
        const qsizetype first = (left + 1) / 2;
        chunks << items.mid(at, first) << items.mid(at + first);
        at = items.size();
      } else {
        chunks << items.mid(at);
        at = items.size();
      }
    }
  }
  QList<A4InvoicePageData> pages;
  int number = 1;
  double running = 0;
  for (int i = 0; i < chunks.size(); ++i) {
    A4InvoicePageData p;
    p.pageIndex = i;
    p.pageCount = int(chunks.size());
    p.items = chunks[i];
    p.firstItemNumber = number;
    p.isLastPage = i == chunks.size() - 1;
    // Includes this page's own lines, after their discounts, and carries over to the next page.
    running += calculateItemsSubtotal(p.items);
    p.runningSubtotal = running;
    number += int(p.items.size());
    pages << p;
  }
  return pages;
}

double TaxInvoiceContent::getSubtotal() const {
  const double s = amount(receipt_, "subtotal").value_or(0.0);
  double t = 0;
  for (const QVariantMap& i : getItems()) t += itemQuantity(i) * itemPrice(i);
  // The stored subtotal is used only when the lines carry no price or agree with it within 0.01.
  // Lines count here before discounts, so a stored 180 against lines of 2 × 110 is set aside and
  // 220 returned.
  if (s > 0.001 && (t <= 0.001 || std::abs(s - t) <= 0.01)) return s;
  if (t > 0.001) return t;
  return amount(receipt_, "total_amount").value_or(0.0);
}

double TaxInvoiceContent::getDiscount() const {
  // A discount stored as −20 counts as 20; the lines are summed only when the figure found here is
  // zero or absent.
  const double d = std::abs(firstAmount(receipt_, {"total_discount", "discount_amount", "discount"}).value_or(0.0));
  if (d > 0.001) return d;
  double sum = 0;
  for (const QVariantMap& i : getItems())
    sum += std::abs(firstAmount(i, {"discount", "discount_amount"}).value_or(0.0));
  return sum;
}

double TaxInvoiceContent::getTotalAmount() const {
  const double t = firstAmount(receipt_, {"total_amount", "total"}).value_or(0.0);
  if (t > 0.001) return t;
  return getSubtotal() - getDiscount();
}

A4VatBreakdown TaxInvoiceContent::getVatBreakdown() const {
  A4VatBreakdown b;
  b.discount = getDiscount();
  b.subtotal = getSubtotal();
  const double T = getTotalAmount();
  const QVariant modeValue = receipt_.value(QStringLiteral("vat_mode"));
  const QString mode = modeValue.isValid() ? read::text(modeValue) : QStringLiteral("included");
  const QVariant rateValue = receipt_.value(QStringLiteral("vat_rate"));
  // A missing or unreadable rate becomes 7 percent; a stored 0 stays 0 and ends in the no-VAT
  // branch.
  const double r = rateValue.isValid() ? read::number(rateValue).value_or(7.0) : 7.0;
  const std::optional<double> g = amount(receipt_, "vat_amount");
  const std::optional<double> base = amount(receipt_, "subtotal_before_vat");
  if (mode == QLatin1String("none") || !(r > 0)) {
    b.beforeVat = T;
    b.total = T;
    b.vatAmount = 0;
    b.vatLabel = kNoVatLabel;
    return b;
  }
  if (mode == QLatin1String("excluded")) {
    // Tax on top: a T of 100 at 7 percent gives 7 and a total of 107, unless positive stored
    // figures take their place.
    b.vatAmount = (g && *g > 0) ? *g : (r / 100.0) * T;
    b.beforeVat = (base && *base > 0) ? *base : T;
    b.total = b.beforeVat + b.vatAmount;
  } else {
    // Any other mode, unknown words too, takes the tax as inside T: 107 × 7 / 107 = 7 leaves 100
    // before VAT, and the total stays 107.
    b.vatAmount = (g && *g > 0) ? *g : T * r / (r + 100.0);
    b.beforeVat = (base && *base > 0) ? *base : T - b.vatAmount;
    b.total = T;
  }
  const QString p = rateText(r) + QLatin1Char('%');
  b.vatLabel = QStringLiteral("ภาษีมูลค่าเพิ่ม ") + p + QStringLiteral(" (VAT ") + p + QStringLiteral("):");
  return b;
}

QString TaxInvoiceContent::fileSafe(const QString& invoiceNo) {
  QString out;
  // Replaces one for one, so "INV/55" becomes "INV_55" and Thai letters turn into underscores.
  for (const QChar c : invoiceNo)
    out += (isAsciiWord(c) || c == QLatin1Char('_') || c == QLatin1Char('-')) ? c : QLatin1Char('_');
  return out;
}

}  // namespace qv::receipts
