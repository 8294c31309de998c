// The working state of the product customisation dialog and its rules: the
// size, the option choices per group (read from and written back to the
// line's option note) and the toppings with their counts, the unit price,
// and the check of required groups at confirm. The dialog draws this state;
// every tap goes through these functions.
#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <functional>
#include <optional>

namespace qv::cart {

using OptionSelections = QList<QPair<QString, QStringList>>;
// The price map of a product in one size ("final", "original", ...).
using PriceOf = std::function<QVariantMap(const QVariantMap& product, const QString& variant)>;

// "group: a, b | group2: c" read back into its groups; pieces not of that
// form are ignored.
OptionSelections parseOptionNote(const QString& note);

bool isSingleChoiceGroup(const QVariantMap& group);
bool isRequiredGroup(const QVariantMap& group);
QStringList choiceNames(const QVariantMap& group);

struct CustomisationState {
  QString size = QStringLiteral("normal");
  // One entry per option group of the product, in its order.
  OptionSelections selections;
  QList<QVariantMap> toppings;
  bool sizeOffered = false;
};

CustomisationState openCustomisation(const QVariant& note, const QList<QVariantMap>& toppings, const QString& variant,
                                     const QList<QVariantMap>& optionGroups, const QVariantMap& product);

// The sizes the dialog offers: "normal" always, "special" and "jumbo" when
// their price is valid. Empty when no size choice is offered.
QStringList offeredSizes(const QVariantMap& product);
QString sizeLabel(const QString& size);
// A size's final price (its "price" when it has no final, 0 unreadable).
double sizePrice(const QVariantMap& product, const QString& size, const PriceOf& priceOf);

QStringList selectionsOf(const CustomisationState& s, const QString& groupName);
void tapOptionChoice(CustomisationState& s, const QVariantMap& group, const QString& choice);

// The topping entry matching a choice id (its topping_id, else its id).
int toppingQty(const CustomisationState& s, const QVariant& choiceId);
void toppingPlus(CustomisationState& s, const QVariantMap& toppingGroup, const QVariantMap& choice);
void toppingMinus(CustomisationState& s, const QVariant& choiceId);

// Size price plus price x qty of every chosen topping.
double customisedUnitPrice(const CustomisationState& s, const QVariantMap& product, const PriceOf& priceOf);
// The first required group without a choice, in the product's order.
std::optional<QString> missingRequiredGroup(const CustomisationState& s, const QList<QVariantMap>& optionGroups);
// The option note of the choices (groups in the product's order; "" when none).
QString customisationNote(const CustomisationState& s);
// {variant, note (null when none), toppings}.
QVariantMap customisationResult(const CustomisationState& s);

}  // namespace qv::cart
