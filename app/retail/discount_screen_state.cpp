/*
 * Loads the store's discounts together with two lists of goods, narrows the discounts by search
 * text and scope, and turns a discount map into the short texts of its card. A load replaces the
 * three lists in one step. The body and the filtered list are worked out from them on each call,
 * so no derived copy can go stale. Creating and deleting pass their request and toasts to the base
 * class. The rules in the second half are static and depend only on their arguments.
 */
#include "retail/discount_screen_state.h"

#include <cmath>

#include "core/iso_date_time.h"
#include "core/value_reader.h"
#include "ui/colour_scale.h"
#include "retail/retail_log.h"
#include "ui/app_icons.h"
#include "ui/app_toast.h"

namespace qv::retail {

DiscountScreenState::DiscountScreenState(QObject* parent)
    : PromotionListState(QStringLiteral("discount"), QStringLiteral("discounts"), QStringLiteral("/discounts"),
                         kRefused, parent) {}

QCoro::Task<> DiscountScreenState::fetchDiscounts() {
  // The wait can outlast this object. The QPointer turns null when it is destroyed, so no member
  // is touched afterwards. A load without a body also stops here and leaves the lists as they
  // were.
  QPointer<DiscountScreenState> self(this);
  auto loading = loadLists({QStringLiteral("discounts"), QStringLiteral("products"), QStringLiteral("product_master")});
  const std::optional<QVariantMap> body = co_await std::move(loading);
  if (!self || !body) co_return;
  applyLoaded(body->value("discounts").toList(), read::maps(body->value("products")),
              read::maps(body->value("product_master")));
}

void DiscountScreenState::applyLoaded(QVariantList discounts, QList<QVariantMap> products,
                                      QList<QVariantMap> retailProducts) {
  // The lists are in place before endLoad(), so whatever it sets off already reads the new ones.
  discounts_ = std::move(discounts);
  products_ = std::move(products);
  retailProducts_ = std::move(retailProducts);
  endLoad();
}

QCoro::Task<bool> DiscountScreenState::createNewDiscount(QVariantMap discount) {
  return create(QStringLiteral("/discounts"), std::move(discount), kSaveUnanswered, kSaveFailed,
                [this] { AppToast::success(toastContext(), kSaved); });
}

QCoro::Task<bool> DiscountScreenState::deleteDiscount(QString id) {
  return write(QByteArrayLiteral("DELETE"), QStringLiteral("/discounts"), id, std::nullopt, kDeleteFailed, [this] {
    AppToast::show(toastContext(), kDeleted, true, QColor::fromRgba(ui::scale::kAmber500),
                   ui::glyphIcon(ui::Glyph::Delete, Qt::white));
  });
}

void DiscountScreenState::setSearchText(const QString& text) {
  search_ = text;
  Q_EMIT changed();
}

void DiscountScreenState::setScopeFilter(const QString& scope) {
  scope_ = scope;
  Q_EMIT changed();
}

// The order of the tests is the precedence: during a reload Loading wins even if older discounts
// are still held. NoDiscounts looks at the unfiltered list, so a store without discounts is not
// told that its search found nothing.
DiscountScreenState::Body DiscountScreenState::body() const {
  if (loading()) return Body::Loading;
  if (failed()) return Body::Failed;
  if (discounts_.isEmpty()) return Body::NoDiscounts;
  if (filteredDiscounts().isEmpty()) return Body::NoMatch;
  return Body::Grid;
}

QList<QVariantMap> DiscountScreenState::discountMaps(const QVariantList& list) {
  QList<QVariantMap> out;
  // Entries that are not maps are dropped, so the filter and the card texts only meet maps.
  for (const QVariant& v : list)
    if (v.typeId() == QMetaType::QVariantMap) out << v.toMap();
  return out;
}

QList<QVariantMap> DiscountScreenState::filteredDiscounts(const QVariantList& list, const QString& search,
                                                          const QString& scope) {
  // A search of blanks alone becomes empty and filters nothing.
  const QString needle = search.trimmed().toLower();
  QList<QVariantMap> out;
  for (const QVariantMap& d : discountMaps(list)) {
    if (!needle.isEmpty()) {
      bool hit = false;
      // One field holding the text is enough. As the type is searched too, "percent" finds the
      // discounts of type "percentage".
      for (const char* key : {"name", "value", "type"})
        if (read::text(d.value(QLatin1String(key))).toLower().contains(needle)) hit = true;
      if (!hit) continue;
    }
    // A scope other than "store" and "specific" passes both tests, which is how "all" works.
    if (scope == QLatin1String("store") && !isStoreWide(d)) continue;
    if (scope == QLatin1String("specific") && isStoreWide(d)) continue;
    out << d;
  }
  return out;
}

bool DiscountScreenState::isStoreWide(const QVariantMap& discount) {
  return read::text(discount.value("apply_to")) == QLatin1String("all");
}

std::optional<QDateTime> DiscountScreenState::parseDate(const QVariant& value) {
  const QString s = read::trimmed(value);
  if (s.isEmpty()) return std::nullopt;
  const QDateTime dt = read::isoDateTime(s, true);
  if (!dt.isValid()) return std::nullopt;
  // The day shown is the device's: 18:00 UTC on 31 January is already 1 February at UTC+7.
  return dt.toLocalTime();
}

QString DiscountScreenState::formatDateShort(const QDateTime& local) {
  const QDate d = local.date();
  // Buddhist era, last two digits: 5 March 2024 gives 2567 and is shown as 05/03/67.
  const QString era = QString::number(d.year() + 543);
  return QStringLiteral("%1/%2/%3")
      .arg(d.day(), 2, 10, QLatin1Char('0'))
      .arg(d.month(), 2, 10, QLatin1Char('0'))
      .arg(era.mid(2));
}

QString DiscountScreenState::dateRangeLabel(const QVariantMap& discount) {
  const auto start = parseDate(discount.value("start_date"));
  const auto end = parseDate(discount.value("end_date"));
  // parseDate() gives nothing for an unreadable date, so it is treated like a missing one.
  if (!start && !end) return kForever;
  if (!start) return QStringLiteral("สิ้นสุด: ") + formatDateShort(*end);
  if (!end) return QStringLiteral("เริ่ม: ") + formatDateShort(*start);
  return formatDateShort(*start) + QStringLiteral(" - ") + formatDateShort(*end);
}

QString DiscountScreenState::formatNumber(const QVariant& value) {
  const double n = read::numberOr(value, 0.0);
  // Whole numbers lose their decimals: 12 gives "12", 12.5 gives "12.50". The size is tested
  // before the cast, since converting a double beyond qint64 is undefined.
  if (std::isfinite(n) && n == std::floor(n) && std::fabs(n) < 1e15) return QString::number(qint64(n));
  return QString::number(n, 'f', 2);
}

QString DiscountScreenState::amountText(const QVariantMap& discount) {
  const QString n = formatNumber(discount.value("value"));
  // Every type but "percentage" is shown as a baht amount.
  return read::text(discount.value("type")) == QLatin1String("percentage") ? n + QLatin1Char('%')
                                                                           : QStringLiteral("฿") + n;
}

QString DiscountScreenState::scopeTag(const QVariantMap& discount) {
  return isStoreWide(discount) ? kStoreTag : kSomeTag;
}

QString DiscountScreenState::cardName(const QVariantMap& discount) {
  return read::absent(discount.value("name")) ? kNoName : read::text(discount.value("name"));
}

}  // namespace qv::retail
