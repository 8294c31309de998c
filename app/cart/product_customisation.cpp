/*
 * Holds the rules behind customising one product line: a saved line is turned into an editable
 * state, taps change that state, and the result is turned back into line fields. openCustomisation
 * builds the CustomisationState from the option note, toppings and size; the tap and topping
 * functions then edit it in place. Prices are computed from the state on demand, so no total has
 * to be kept in step. At confirm, missingRequiredGroup is meant to be asked before
 * customisationResult, which does not check the groups itself.
 */
#include "cart/product_customisation.h"

#include "cart/line_pricing.h"
#include "cart/option_note.h"
#include "core/value_reader.h"

namespace qv::cart {

namespace {
// An entry without topping_id is matched by its plain id, so both entry shapes can be counted,
// raised and lowered alike.
QString toppingIdOf(const QVariantMap& t) {
  return read::text(read::absent(t.value("topping_id")) ? t.value("id") : t.value("topping_id"));
}

// Hands out a pointer into the list, so a caller can edit the names in place. Appending to or
// copying over the list may invalidate it. With duplicate group names the first one wins.
QStringList* findGroup(OptionSelections& sel, const QString& name) {
  for (auto& [group, names] : sel)
    if (group == name) return &names;
  return nullptr;
}
}  // namespace

OptionSelections parseOptionNote(const QString& note) {
  OptionSelections out;
  if (note.trimmed().isEmpty()) return out;
  // "Spice: mild, hot | extra" gives one entry, Spice with mild and hot: "extra" splits into one
  // part instead of two and is skipped.
  for (const QString& piece : note.split(QStringLiteral(" | "))) {
    const QStringList parts = piece.split(QStringLiteral(": "));
    if (parts.size() != 2) continue;
    QStringList names;
    for (const QString& n : parts[1].split(QStringLiteral(", "))) names << n.trimmed();
    out << qMakePair(parts[0].trimmed(), names);
  }
  return out;
}

bool isSingleChoiceGroup(const QVariantMap& group) {
  return read::text(group.value("type")) == QLatin1String("single");
}

// Strict on purpose of type: the number 1 or the text "true" does not make a group required, only
// a real boolean does.
bool isRequiredGroup(const QVariantMap& group) {
  const QVariant r = group.value("required");
  return r.typeId() == QMetaType::Bool && r.toBool();
}

QStringList choiceNames(const QVariantMap& group) {
  QStringList out;
  for (const QVariant& c : read::list(group.value("choices"))) out << read::text(c.toMap().value("name"));
  return out;
}

CustomisationState openCustomisation(const QVariant& note, const QList<QVariantMap>& toppings, const QString& variant,
                                     const QList<QVariantMap>& optionGroups, const QVariantMap& product) {
  CustomisationState s;
  // An unknown or empty variant opens as "normal", so the size is one of three known values from
  // here on.
  s.size =
      variant == QLatin1String("special") || variant == QLatin1String("jumbo") ? variant : QStringLiteral("normal");
  const QString noteText = read::absent(note) ? QString() : read::text(note);
  OptionSelections fromNote;
  if (!noteText.trimmed().isEmpty()) fromNote = parseOptionNote(noteText);
  // Walks the product's groups, not the note's, so the selections follow the product's order and a
  // group found only in the note is dropped.
  for (const QVariantMap& g : optionGroups) {
    const QString name = read::text(g.value("name"));
    QStringList chosen;
    if (const QStringList* named = findGroup(fromNote, name)) {
      chosen = *named;
    } else if (isRequiredGroup(g)) {
      // A required group the note does not mention starts on its first choice; an optional one
      // starts empty.
      const QStringList names = choiceNames(g);
      if (!names.isEmpty()) chosen << names.first();
    }
    s.selections << qMakePair(name, chosen);
  }
  s.toppings = toppings;
  s.sizeOffered = isValidPrice(product.value("price_special")) || isValidPrice(product.value("price_jumbo"));
  return s;
}

QStringList offeredSizes(const QVariantMap& product) {
  QStringList out;
  const bool special = isValidPrice(product.value("price_special"));
  const bool jumbo = isValidPrice(product.value("price_jumbo"));
  // "normal" alone is no choice, so without a valid special or jumbo price the list stays empty.
  // This is the same test that sets sizeOffered.
  if (!special && !jumbo) return out;
  out << QStringLiteral("normal");
  if (special) out << QStringLiteral("special");
  if (jumbo) out << QStringLiteral("jumbo");
  return out;
}

QString sizeLabel(const QString& size) {
  if (size == QLatin1String("special")) return QStringLiteral("พิเศษ ⭐");
  if (size == QLatin1String("jumbo")) return QStringLiteral("จัมโบ้ 🔥");
  return QStringLiteral("ธรรมดา");
}

double sizePrice(const QVariantMap& product, const QString& size, const PriceOf& priceOf) {
  // Calling an empty std::function throws, so a missing price source counts as 0 instead.
  if (!priceOf) return 0;
  const QVariantMap p = priceOf(product, size);
  if (const auto f = read::number(p.value("final"))) return *f;
  return read::numberOr(p.value("price"), 0.0);
}

QStringList selectionsOf(const CustomisationState& s, const QString& groupName) {
  for (const auto& [group, names] : s.selections)
    if (group == groupName) return names;
  return {};
}

void tapOptionChoice(CustomisationState& s, const QVariantMap& group, const QString& choice) {
  const QString name = read::text(group.value("name"));
  QStringList* chosen = findGroup(s.selections, name);
  if (!chosen) {
    // Appending may move the list's storage, so the pointer is taken from the new last entry
    // afterwards.
    s.selections << qMakePair(name, QStringList());
    chosen = &s.selections.last().second;
  }
  const bool selected = chosen->contains(choice);
  // A single-choice tap replaces the old choice. Tapping the selected one again clears it only in
  // an optional group; a required group keeps it.
  if (isSingleChoiceGroup(group)) {
    if (!selected)
      *chosen = QStringList{choice};
    else if (!isRequiredGroup(group))
      chosen->clear();
    return;
  }
  // Other groups toggle, and choices stay in the order they were tapped. A required group can be
  // emptied this way, which missingRequiredGroup then reports.
  if (selected)
    chosen->removeAll(choice);
  else
    chosen->append(choice);
}

int toppingQty(const CustomisationState& s, const QVariant& choiceId) {
  const QString id = read::text(choiceId);
  for (const QVariantMap& t : s.toppings)
    if (toppingIdOf(t) == id) return int(read::integerOr(t.value("qty"), 0));
  return 0;
}

void toppingPlus(CustomisationState& s, const QVariantMap& toppingGroup, const QVariantMap& choice) {
  const QString id = read::text(choice.value("id"));
  // A topping already in the list only has its count raised; its stored name and price stay as
  // they were.
  for (QVariantMap& t : s.toppings) {
    if (toppingIdOf(t) != id) continue;
    t.insert("qty", read::integerOr(t.value("qty"), 0) + 1);
    return;
  }
  QVariantMap entry{{"topping_id", choice.value("id")},
                    {"name", read::text(choice.value("name"))},
                    {"price", read::numberOr(choice.value("price"), 0.0)},
                    {"qty", 1},
                    {"group_name", read::text(toppingGroup.value("name"))}};
  // Whichever picture field is picked, the entry keeps it under image_url; without a picture the
  // key is left out.
  const QVariant picture = read::first(choice, {"image_name", "image_url", "image"});
  if (!read::isEmpty(picture)) entry.insert("image_url", picture);
  s.toppings << entry;
}

void toppingMinus(CustomisationState& s, const QVariant& choiceId) {
  const QString id = read::text(choiceId);
  for (int i = 0; i < s.toppings.size(); ++i) {
    if (toppingIdOf(s.toppings[i]) != id) continue;
    const qint64 q = read::integerOr(s.toppings[i].value("qty"), 0);
    if (q < 1) return;
    // The last unit takes the entry out, so lowering never leaves a topping with count 0.
    // Returning right after keeps the loop from going on over the shortened list.
    if (q == 1)
      s.toppings.removeAt(i);
    else
      s.toppings[i].insert("qty", q - 1);
    return;
  }
}

// With a size price of 50 and a topping of 10 taken twice, the unit price is 50 + 10 x 2 = 70. The
// line's own quantity plays no part.
double customisedUnitPrice(const CustomisationState& s, const QVariantMap& product, const PriceOf& priceOf) {
  double unit = sizePrice(product, s.size, priceOf);
  for (const QVariantMap& t : s.toppings)
    unit += read::numberOr(t.value("price"), 0.0) * double(read::integerOr(t.value("qty"), 1));
  return unit;
}

std::optional<QString> missingRequiredGroup(const CustomisationState& s, const QList<QVariantMap>& optionGroups) {
  for (const QVariantMap& g : optionGroups) {
    if (!isRequiredGroup(g)) continue;
    const QString name = read::text(g.value("name"));
    // A group with no entry in the state also reads as empty, so it is reported just like one
    // whose choices were cleared.
    if (selectionsOf(s, name).isEmpty()) return name;
  }
  return std::nullopt;
}

QString customisationNote(const CustomisationState& s) { return buildOptionNote(s.selections); }

QVariantMap customisationResult(const CustomisationState& s) {
  const QString note = customisationNote(s);
  QVariantList toppings;
  for (const QVariantMap& t : s.toppings) toppings << t;
  return {{"variant", s.size}, {"note", note.isEmpty() ? QVariant() : QVariant(note)}, {"toppings", toppings}};
}

}  // namespace qv::cart
