/*
 * Keeps what the discount form holds and turns it into the record to send. The form writes the
 * public fields directly; the two product lists are fixed at construction, and the tab and search
 * text only choose what visibleProducts returns. nameError and valueError are meant to be asked
 * before buildDiscount, which checks nothing itself. The static helpers format dates and read
 * product entries without touching the state.
 */
#include "retail/add_discount_modal_state.h"

#include <QVariantList>

#include "core/value_reader.h"

namespace qv::retail {

namespace {
std::optional<double> parsedValue(const QString& text) {
  bool ok = false;
  const double v = text.trimmed().toDouble(&ok);
  if (!ok || text.trimmed().isEmpty()) return std::nullopt;
  return v;
}
}  // namespace

AddDiscountModalState::AddDiscountModalState(QList<QVariantMap> menuProducts, QList<QVariantMap> retailProducts)
    : menu_(std::move(menuProducts)), retail_(std::move(retailProducts)) {}

void AddDiscountModalState::toggleProduct(const QString& id) {
  if (chosenIds.contains(id))
    chosenIds.removeAll(id);
  else
    chosenIds << id;
}

QList<QVariantMap> AddDiscountModalState::visibleProducts() const {
  if (productSearch.isEmpty()) return tabProducts();
  // Name and SKU are lower-cased the same way, so letter case is ignored. The needle is not
  // trimmed: a typed space has to match too.
  const QString needle = productSearch.toLower();
  QList<QVariantMap> out;
  for (const QVariantMap& p : tabProducts())
    if (productName(p).toLower().contains(needle) || productSku(p).toLower().contains(needle)) out << p;
  return out;
}

QString AddDiscountModalState::nameError() const { return name.trimmed().isEmpty() ? kNameRequired : QString(); }

QString AddDiscountModalState::valueError() const { return parsedValue(valueText) ? QString() : kValueNotNumber; }

bool AddDiscountModalState::hasUnsavedChanges() const {
  if (!name.isEmpty() || !valueText.isEmpty()) return true;
  // These repeat the defaults in the header. A default changed there must change here as well, or
  // a fresh form would count as edited. The tab and the product search do not count as changes.
  const bool pristine = type == QLatin1String("percentage") && applyNormal && applySpecial && applyJumbo && !start &&
                        !end && scope == QLatin1String("all") && chosenIds.isEmpty();
  return !pristine;
}

// An unreadable value goes out as 0, so valueError must be empty before this is called.
QVariantMap AddDiscountModalState::buildDiscount() const {
  const bool all = scope == QLatin1String("all");
  QVariantList ids;
  // Products chosen before the scope went back to "all" stay in chosenIds but are not sent.
  if (!all)
    for (const QString& id : chosenIds) ids << id;
  const auto wire = [](const std::optional<QDateTime>& t) {
    return t ? QVariant(wireDateTime(*t)) : QVariant(QMetaType::fromType<std::nullptr_t>());
  };
  // A QVariantMap (and the JSON written from it) orders its keys by name;
  // the maker API reads them by name.
  return {{"name", name.trimmed()},
          {"type", type},
          {"value", parsedValue(valueText).value_or(0.0)},
          {"apply_to", all ? QStringLiteral("all") : QStringLiteral("specific")},
          {"apply_normal", applyNormal},
          {"apply_special", applySpecial},
          {"apply_jumbo", applyJumbo},
          {"start_date", wire(start)},
          {"end_date", wire(end)},
          {"product_ids", ids}};
}

QString AddDiscountModalState::formatDateTime(const std::optional<QDateTime>& value) {
  if (!value) return kUnset;
  return value->toString(QStringLiteral("dd/MM/yyyy HH:mm"));
}

QString AddDiscountModalState::wireDateTime(const QDateTime& value) {
  // The seconds are literal text in the pattern, so 14:05:37 is written as 14:05:00.000 whatever
  // the value carries.
  return value.toString(QStringLiteral("yyyy-MM-ddTHH:mm:00.000"));
}

QDateTime AddDiscountModalState::pickedDateTime(const QDate& day, const QTime& now) {
  return QDateTime(day, QTime(now.hour(), now.minute(), 0));
}

QString AddDiscountModalState::productId(const QVariantMap& p) { return read::text(p.value("id")); }

QString AddDiscountModalState::productName(const QVariantMap& p) {
  return read::absent(p.value("name")) ? QStringLiteral("ไม่มีชื่อ") : read::text(p.value("name"));
}

QString AddDiscountModalState::productSku(const QVariantMap& p) { return read::text(p.value("sku")); }

QStringList AddDiscountModalState::priceTags(const QVariantMap& p) {
  // The normal price always gets a tag, "฿0" when it is missing; the other two appear only when
  // the entry has them.
  QStringList tags{QStringLiteral("฿") +
                   (read::absent(p.value("price")) ? QStringLiteral("0") : read::text(p.value("price")))};
  if (!read::absent(p.value("price_special"))) tags << QStringLiteral("S: ฿") + read::text(p.value("price_special"));
  if (!read::absent(p.value("price_jumbo"))) tags << QStringLiteral("J: ฿") + read::text(p.value("price_jumbo"));
  return tags;
}

}  // namespace qv::retail
