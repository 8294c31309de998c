/*
 * Builds a goods receipt from entered or scanned lines and sends it as one batch through
 * IngredientReceiptOutbox. A chosen unit option and a ReceiveCostLink become a line in lineFrom,
 * and addLine merges it with a line of the same ingredient and unit. submitBatch turns the lines
 * into a body and afterwards takes off what was booked. The coroutines may resume after the screen
 * is gone, so they test a QPointer before using members again.
 */
#include "ingredients/ingredient_receive_screen_state.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTimer>

#include "core/start_detached.h"
#include "core/value_reader.h"
#include "ingredients/ingredient_api_service.h"
#include "ingredients/ingredient_receive_data.h"
#include "ingredients/ingredient_receipt_outbox.h"
#include "ingredients/ingredient_rules.h"
#include "ingredients/stock_format.h"

namespace qv::ingredients {

namespace {

QString receiveText(const QVariant& v) { return read::text(v); }
QString firstNonEmpty(std::initializer_list<QString> texts) {
  for (const QString& t : texts)
    if (!t.isEmpty()) return t;
  return {};
}
// Option lists keep the first place of an id and take its later values.
void putOption(QList<ReceiveUnitOption>& out, const ReceiveUnitOption& o) {
  for (ReceiveUnitOption& existing : out)
    if (existing.value("id").toString() == o.value("id").toString()) {
      existing = o;
      return;
    }
  out << o;
}
ReceiveUnitOption makeOption(const QString& id, const QString& name, const QString& symbol, double conversion) {
  return {{"id", id}, {"name", name}, {"symbol", symbol}, {"conversion_to_base", conversion}};
}
// An ingredient without a base_unit_id gets an id made from its own, "base:7" for ingredient 7.
// defaultUnitId builds the same text, so the two must change together or the preselected unit
// finds no option.
QString baseOptionId(const QVariantMap& ingredient) {
  const QString id = receiveText(ingredient.value("base_unit_id"));
  return id.isEmpty() ? QStringLiteral("base:") + receiveText(ingredient.value("id")) : id;
}
// The unit_id goes first, so this option can meet a unit of the same id in putOption and overwrite
// it. A row without one is told apart by its own id behind the prefix, as in defaultUnitId.
QString ownOptionId(const QVariantMap& unit) {
  const QString id = receiveText(unit.value("unit_id"));
  return id.isEmpty() ? QStringLiteral("ingredient-unit:") + receiveText(unit.value("id")) : id;
}
// Ids compared as text, a null as null.
bool sameId(const QVariant& a, const QVariant& b) {
  // A line without a unit therefore merges only with another line without one.
  if (a.isNull() || b.isNull()) return a.isNull() && b.isNull();
  return a.toString() == b.toString();
}
QString twoDecimals(double x) { return QString::number(x, 'f', 2); }

}  // namespace

// The branch is chosen on the unrounded value: 0.99999 is below 1, takes four decimals and prints
// "1.0000".
QString formatCost(double x) {
  if (x >= 1) return QString::number(x, 'f', 2);
  if (x >= 0.01) return QString::number(x, 'f', 4);
  QString t = QString::number(x, 'f', 6);
  // Trailing zeros go, the point stays: zero is "0.".
  while (t.endsWith(QLatin1Char('0'))) t.chop(1);
  return t;
}

QString receiveAmount(const QVariant& v) { return formatStockDecimal(stockNumber(v)); }

// A list counts by its first entry alone. An empty list, or a first entry that is not a map, gives
// none, which both option builders turn into an empty map and fill from "base_unit".
std::optional<QVariantMap> baseMeasurementOf(const QVariantMap& ingredient) {
  const QVariant m = ingredient.value("measurement_units");
  if (m.typeId() == QMetaType::QVariantMap) return m.toMap();
  if (m.typeId() == QMetaType::QVariantList) {
    const QVariantList l = m.toList();
    if (!l.isEmpty() && l.first().typeId() == QMetaType::QVariantMap) return l.first().toMap();
  }
  return std::nullopt;
}

// The order of the three steps matters because putOption lets later values win: the base unit goes
// in first and keeps the top place, units of its dimension follow, and the ingredient's own
// purchase units come last and overwrite on a shared id.
QList<ReceiveUnitOption> IngredientReceiveScreenState::receiveUnitOptions(const QVariantMap& ingredient,
                                                                          const QList<QVariantMap>& units) {
  QList<ReceiveUnitOption> out;
  const QVariantMap base = baseMeasurementOf(ingredient).value_or(QVariantMap());
  const QString baseUnit = receiveText(ingredient.value("base_unit"));
  putOption(out, makeOption(baseOptionId(ingredient),
                            firstNonEmpty({receiveText(base.value("name")), baseUnit, QStringLiteral("หน่วย")}),
                            firstNonEmpty({receiveText(base.value("symbol")), baseUnit}), 1));
  const QString dimension = receiveText(base.value("dimension"));
  const double baseFactor = stockNumber(base.value("factor_to_canonical"));
  // Without a dimension or a positive base factor no ratio can be formed, so the general units are
  // left out and the own units still follow.
  if (!dimension.isEmpty() && baseFactor > 0)
    for (const QVariantMap& u : units) {
      const double f = stockNumber(u.value("factor_to_canonical"));
      if (receiveText(u.value("dimension")) != dimension || !(f > 0)) continue;
      // Both factors refer to the same canonical unit, so their ratio is the number of base units
      // in one of this unit: 1000 over a base factor of 1 gives 1000, and 1 over a base factor of
      // 1000 gives 0.001.
      putOption(out, makeOption(receiveText(u.value("id")), receiveText(u.value("name")),
                                receiveText(u.value("symbol")), f / baseFactor));
    }
  // An own unit whose unit_id is already listed replaces that entry where it stands, so its stored
  // conversion_to_base wins over the computed ratio.
  for (const QVariantMap& u : unitsOf(ingredient)) {
    const QVariantMap mu = u.value("measurement_units").toMap();
    const QString unitName = receiveText(u.value("unit_name"));
    putOption(out, makeOption(ownOptionId(u), firstNonEmpty({receiveText(mu.value("name")), unitName}),
                              firstNonEmpty({receiveText(mu.value("symbol")), unitName}),
                              stockNumber(u.value("conversion_to_base"))));
  }
  return out;
}

// Here the units passed in serve only to look up names and symbols; none becomes a choice through
// its dimension, as happens in the screen's version. The conversions come from the ingredient's
// own rows.
QList<QVariantMap> IngredientReceiveModalState::receiveUnitOptions(const QVariantMap& ingredient,
                                                                   const QList<QVariantMap>& units) {
  QList<ReceiveUnitOption> out;
  const QVariantMap base = baseMeasurementOf(ingredient).value_or(QVariantMap());
  const QString baseUnit = receiveText(ingredient.value("base_unit"));
  const QString fallback = QStringLiteral("หน่วย");
  putOption(out,
            makeOption(baseOptionId(ingredient), firstNonEmpty({receiveText(base.value("name")), baseUnit, fallback}),
                       firstNonEmpty({receiveText(base.value("symbol")), baseUnit, fallback}), 1));
  for (const QVariantMap& u : unitsOf(ingredient)) {
    QVariantMap known;
    for (const QVariantMap& m : units)
      if (receiveText(m.value("id")) == receiveText(u.value("unit_id"))) {
        known = m;
        break;
      }
    // The looked-up unit's name goes before the row's text, and the symbol falls back to the
    // resulting name, so neither is left empty.
    const QString name = firstNonEmpty({receiveText(known.value("name")), receiveText(u.value("unit_name")), fallback});
    putOption(out,
              makeOption(ownOptionId(u), name,
                         firstNonEmpty({receiveText(known.value("symbol")), receiveText(u.value("unit_symbol")), name}),
                         stockNumber(u.value("conversion_to_base"))));
  }
  return out;
}

// No id and an unknown id both give none, and lineFrom treats a missing option as the base unit.
std::optional<ReceiveUnitOption> optionById(const QList<ReceiveUnitOption>& options, const std::optional<QString>& id) {
  if (!id) return std::nullopt;
  for (const ReceiveUnitOption& o : options)
    if (o.value("id").toString() == *id) return o;
  return std::nullopt;
}

// The texts are parsed on each call, so a derived price is read back as rounded: after 100 for 3,
// u() works from "33.33".
double ReceiveCostLink::q() const { return stockNumber(quantity); }
double ReceiveCostLink::t() const { return stockNumber(total); }
double ReceiveCostLink::u() const { return stockNumber(unitCost); }

// At quantity 3, a unit price of 12.5 derives the total "37.50". A price not above zero clears the
// total, and without a quantity the total stays as it was.
void ReceiveCostLink::onUnitCostChanged(const QString& text) {
  unitCost = text;
  if (q() > 0) total = u() > 0 ? twoDecimals(q() * u()) : QString();
}

// The reverse of onUnitCostChanged: a total of 100 for 3 derives "33.33" through formatCost, so
// that small prices keep more decimals than the total does.
void ReceiveCostLink::onTotalCostChanged(const QString& text) {
  total = text;
  if (q() > 0) unitCost = t() > 0 ? formatCost(t() / q()) : QString();
}

void ReceiveCostLink::onQuantityChanged(const QString& text) {
  quantity = text;
  // A cleared or zero quantity leaves both prices alone, so emptying the field to type another
  // number loses neither.
  if (!(q() > 0)) return;
  if (!total.isEmpty()) {
    // The total is held and the unit price moves: 100 for 3 changed to 4 turns "33.33" into
    // "25.00". A total text not above zero derives nothing, yet still keeps the branch below from
    // running.
    if (t() > 0) unitCost = formatCost(t() / q());
  } else if (!unitCost.isEmpty() && u() > 0) {
    total = twoDecimals(q() * u());
  }
}

QString ReceiveCostLink::summary(const QString& unitLabel, double conversion, const QString& baseLabel) const {
  // A quantity and at least one of the two prices must be above zero, otherwise the summary is
  // empty.
  if (!(q() > 0) || !(t() > 0 || u() > 0)) return {};
  QString s = QStringLiteral("💡 สรุป: รับ ") + formatStockDecimal(q()) + QLatin1Char(' ') + unitLabel +
              QStringLiteral(" ยอดรวม ") + twoDecimals(t()) + QStringLiteral(" บาท (= ") + formatCost(u()) +
              QStringLiteral(" ฿/") + unitLabel;
  if (conversion != 1) {
    // The price is per purchase unit, so dividing by the base units it holds gives the base price:
    // 380 for a unit of 10 makes 38.00. The test on conversion keeps a zero from being divided by.
    const double perBase = conversion > 0 && u() > 0 ? u() / conversion : 0;
    s += QStringLiteral(" หรือ ") + formatCost(perBase) + QStringLiteral(" ฿/") + baseLabel;
  }
  return s + QLatin1Char(')');
}

QString conversionHint(const QString& unitLabel, double conversion, const QString& baseLabel) {
  // The exact comparison is enough, as the base option carries a literal 1 and equal factors
  // divide to exactly 1.
  if (conversion == 1) return {};
  return QStringLiteral("• 1 ") + unitLabel + QStringLiteral(" = ") + formatStockDecimal(conversion) +
         QLatin1Char(' ') + baseLabel + QStringLiteral(" (จะแปลงเป็นหน่วยสต็อกอัตโนมัติ)");
}

IngredientReceiveScreenState::IngredientReceiveScreenState(bool scanOnOpen, QObject* parent)
    : QObject(parent), autoScan(scanOnOpen) {}

QCoro::Task<> IngredientReceiveScreenState::load(std::optional<QString> ingredientId, std::optional<QString> unitId) {
  QPointer<IngredientReceiveScreenState> self(this);
  try {
    // The waiting receipt is read before the list, so it is already in place when the list request
    // fails.
    auto waitingJob = IngredientReceiptOutbox::waiting();
    std::optional<WaitingReceipt> w = co_await std::move(waitingJob);
    if (!self) co_return;
    waiting = std::move(w);
    auto job = IngredientApiService::listWithMetadata();
    const IngredientApiService::ListAndMetadata got = co_await std::move(job);
    if (!self) co_return;
    ingredients = got.ingredients;
    units = got.units;
    // Each load chooses anew: the requested ingredient if it is listed, otherwise the first one.
    // An earlier selection is not kept, unlike in takeIngredients.
    selectedIngredient.reset();
    for (const QVariantMap& i : ingredients)
      if (ingredientId && receiveText(i.value("id")) == *ingredientId) {
        selectedIngredient = i;
        break;
      }
    if (!selectedIngredient && !ingredients.isEmpty()) selectedIngredient = ingredients.first();
    if (unitId)
      selectedUnitId = unitId;
    else if (selectedIngredient)
      selectedUnitId = defaultUnitId(*selectedIngredient);
    else
      selectedUnitId.reset();
  } catch (const std::exception& e) {
    if (!self) co_return;
    if (onError) onError(failureText(e).remove(QStringLiteral("Exception: ")));
  }
  if (!self) co_return;
  // Reached after a failure as well, so the screen leaves its loading state either way.
  isLoading = false;
  emit changed();
  if (autoScan && !autoScanStarted) {
    // Set before the timer is queued, so a later load() does not start the scan a second time.
    autoScanStarted = true;
    // After the next frame, and only while the screen is open.
    QTimer::singleShot(0, this, [this] {
      if (onScan) onScan();
    });
  }
}

// Emits nothing itself; the caller emits changed(), as mergeImport does once for a whole import.
void IngredientReceiveScreenState::addLine(QVariantMap line) {
  for (QVariantMap& existing : lines) {
    if (!sameId(existing.value("ingredient_id"), line.value("ingredient_id")) ||
        !sameId(existing.value("unit_id"), line.value("unit_id")))
      continue;
    const double before = stockNumber(existing.value("purchase_quantity")),
                 added = stockNumber(line.value("purchase_quantity"));
    // Both priced: the merged line costs what the two cost together (2 at
    // 380 and 1 at 400 make 3 for 1,160), not the last price for all. A line
    // without a price leaves the merged line without one.
    const QVariant oldCost = existing.value("unit_cost"), newCost = line.value("unit_cost");
    // The test on the sum keeps the weighted average from dividing by zero.
    if (!oldCost.isNull() && oldCost.isValid() && !newCost.isNull() && newCost.isValid() && before + added > 0)
      line.insert("unit_cost", (before * stockNumber(oldCost) + added * stockNumber(newCost)) / (before + added));
    line.insert("purchase_quantity", before + added);
    // The base quantities are added, not recomputed from the merged quantity, as each line has
    // already applied the conversion it was entered with.
    line.insert("quantity_base",
                stockNumber(existing.value("quantity_base")) + stockNumber(line.value("quantity_base")));
    // The new line takes the old one's place in the list, so the position stays while name,
    // picture and conversion are those of the latest entry.
    existing = line;
    return;
  }
  lines << line;
}

void IngredientReceiveScreenState::takeIngredients(QList<QVariantMap> fresh) {
  ingredients = std::move(fresh);
  if (selectedIngredient) {
    const QString id = receiveText(selectedIngredient->value("id"));
    // If the fresh list no longer has the selected ingredient, the selection keeps its earlier
    // data.
    for (const QVariantMap& i : ingredients)
      if (receiveText(i.value("id")) == id) {
        selectedIngredient = i;
        break;
      }
  }
  emit changed();
}

// Leaves units, the chosen unit and isLoading untouched, so it can run behind an open screen
// without putting it back into the loading state.
QCoro::Task<> IngredientReceiveScreenState::refreshIngredients() {
  QPointer<IngredientReceiveScreenState> self(this);
  try {
    auto job = IngredientApiService::list();
    QList<QVariantMap> fresh = co_await std::move(job);
    if (self) takeIngredients(std::move(fresh));
  } catch (const std::exception&) {
    // The balances shown stay those of the last load.
  }
}

void IngredientReceiveScreenState::removeLine(qsizetype index) {
  // An index outside the list changes nothing and emits nothing; removeAt needs a valid position.
  if (index < 0 || index >= lines.size()) return;
  lines.removeAt(index);
  emit changed();
}

std::optional<QVariantMap> IngredientReceiveScreenState::lineFrom(const QVariantMap& ingredient,
                                                                  const std::optional<ReceiveUnitOption>& option,
                                                                  const ReceiveCostLink& cost) {
  const double q = cost.q();
  if (!(q > 0)) return std::nullopt;
  const QString baseUnit = receiveText(ingredient.value("base_unit"));
  // Without an option the quantity counts as base units already.
  const double conversion = option ? stockNumber(option->value("conversion_to_base")) : 1;
  const QString name =
      option ? firstNonEmpty({receiveText(option->value("name")), receiveText(option->value("symbol")), baseUnit})
             : baseUnit;
  const QString symbol = option ? firstNonEmpty({receiveText(option->value("symbol")), baseUnit}) : baseUnit;
  // Both amounts are stored: 3 sacks at a conversion of 25 give a purchase_quantity of 3 and a
  // quantity_base of 75. A blank price becomes null and not 0, since addLine averages costs only
  // when both lines carry one.
  return QVariantMap{{"ingredient_id", ingredient.value("id")},
                     {"ingredient_name", ingredient.value("name")},
                     {"image_url", ingredient.value("image_url")},
                     {"category", ingredient.value("category")},
                     {"unit_id", option ? QVariant(option->value("id").toString()) : QVariant()},
                     {"unit_name", name},
                     {"unit_symbol", symbol},
                     {"purchase_quantity", q},
                     {"conversion_to_base", conversion},
                     {"quantity_base", q * conversion},
                     {"base_unit", baseUnit},
                     {"unit_cost", cost.unitCost.trimmed().isEmpty() ? QVariant() : QVariant(cost.u())}};
}

// Texts the import found replace those on the screen, while empty ones leave them. The items go
// through addLine, so they also merge with lines entered by hand and with each other.
void IngredientReceiveScreenState::mergeImport(const ReceiptImportResult& result) {
  if (result.supplierName && !result.supplierName->isEmpty()) supplierName = *result.supplierName;
  if (result.invoiceNumber && !result.invoiceNumber->isEmpty()) invoiceNumber = *result.invoiceNumber;
  if (!result.note.isEmpty()) note = result.note;
  for (const QVariantMap& item : result.items) addLine(item);
  emit changed();
}

QCoro::Task<> IngredientReceiveScreenState::submitBatch() {
  // A waiting receipt can be sent again with no lines on the screen, since the outbox sends it in
  // place of the body built here. isSubmitting turns away a second call while the first is
  // awaited.
  if ((lines.isEmpty() && !waiting) || isSubmitting) co_return;
  QPointer<IngredientReceiveScreenState> self(this);
  isSubmitting = true;
  emit changed();
  QList<IngredientBody> items;
  QStringList shown;
  for (const QVariantMap& l : lines) {
    items << IngredientApiService::receiveBatchItem(l);
    shown << receiveText(l.value("ingredient_name")) + QLatin1Char(' ') + receiveAmount(l.value("purchase_quantity")) +
                 QLatin1Char(' ') + receiveText(l.value("unit_symbol"));
  }
  const QString invoice = invoiceNumber.trimmed(), supplier = supplierName.trimmed(), text = note.trimmed();
  // Empty texts are sent as empty texts, not null.
  const QByteArray body =
      bodyJson(IngredientApiService::receiveBatchBody(invoice, items, text, supplier, QDateTime::currentDateTimeUtc()));
  auto job = IngredientReceiptOutbox::submit(body, shown);
  const IngredientReceiptOutbox::Outcome out = co_await std::move(job);
  if (!self) co_return;
  using Kind = IngredientReceiptOutbox::Outcome::Kind;
  if (out.kind == Kind::Booked || out.kind == Kind::EarlierBooked) {
    hasChanges = true;
    // What the booked receipt held is off the screen; anything else stays.
    lines = IngredientReceiptOutbox::remainingAfter(lines, out.sentBody);
    // The invoice, supplier and note stay while lines remain, because the next save sends them
    // along with those lines.
    if (lines.isEmpty()) {
      invoiceNumber.clear();
      supplierName.clear();
      note.clear();
    }
  }
  // Read back from the outbox after every outcome, so the screen shows what is actually kept and
  // need not work it out from the kind.
  auto waitingJob = IngredientReceiptOutbox::waiting();
  std::optional<WaitingReceipt> now = co_await std::move(waitingJob);
  if (!self) co_return;
  waiting = std::move(now);
  isSubmitting = false;
  emit changed();
  if (out.kind == Kind::NoAnswer) {
    if (onError) onError(IngredientReceiptOutbox::kNoAnswer);
  } else if (out.kind == Kind::Refused) {
    // From here the receipt was booked, and the message depends on what is left: an earlier
    // receipt that held every line on the screen ends as a plain success.
    if (onError) onError(out.message);
  } else if (!lines.isEmpty()) {
    if (onWarning) onWarning(IngredientReceiptOutbox::kEarlierBooked.arg(lines.size()));
  } else if (onSuccess) {
    onSuccess(kSaved);
  }
  // The balances shown for the next lines include what was just booked.
  if (out.kind == Kind::Booked || out.kind == Kind::EarlierBooked) startDetached(refreshIngredients());
}

}  // namespace qv::ingredients
