/*
 * Holds the state behind the recipe editor of one product: it loads ingredients, units and saved
 * recipes, keeps a list of lines per size, and posts the shown size. load() fills the hashes that
 * the rest works on. A dialog then runs lineStart() to get its opening values, lineFrom() to turn
 * the confirmed texts into a line, and applyLine() to store it. Quantities are kept in the
 * ingredient's base unit, with the unit the user typed carried beside them until the next load.
 * Changes to the state are announced through changed().
 */
#include "ingredients/product_recipe_state.h"

#include <QPointer>
#include <cmath>

#include "core/value_reader.h"
#include "ingredients/ingredient_api_service.h"
#include "ingredients/ingredient_rules.h"
#include "ingredients/stock_format.h"
#include "net/api_service.h"

namespace qv::ingredients {

namespace {
// Serves twice: it fixes the order in which sizes are listed, and load() drops recipes whose key
// is not in it.
const QStringList kVariantOrder{QStringLiteral("normal"), QStringLiteral("special"), QStringLiteral("jumbo")};

// The joined record may arrive as an object or as a list; for a list only the first element
// counts. An empty list, or a first element that is no map, gives nothing.
std::optional<QVariantMap> firstMap(const QVariant& v) {
  if (v.typeId() == QMetaType::QVariantMap) return v.toMap();
  if (v.typeId() == QMetaType::QVariantList) {
    const QVariantList l = v.toList();
    if (!l.isEmpty() && l.first().typeId() == QMetaType::QVariantMap) return l.first().toMap();
  }
  return std::nullopt;
}

QString nonEmpty(std::initializer_list<QString> texts) {
  for (const QString& t : texts)
    if (!t.isEmpty()) return t;
  return {};
}
}  // namespace

ProductRecipeScreenState::ProductRecipeScreenState(QString product, QStringList variants, QObject* parent)
    : QObject(parent), productId(std::move(product)), availableVariants(std::move(variants)) {
  // Seeds the known sizes, so a size without a saved recipe starts with no lines and a yield of 1.
  for (const QString& k : kVariantOrder) {
    recipeLines.insert(k, {});
    yieldByVariant.insert(k, 1.0);
  }
}

// An unknown key gets the label of the normal size.
QString ProductRecipeScreenState::variantLabel(const QString& key) {
  if (key == QLatin1String("special")) return QStringLiteral("พิเศษ");
  if (key == QLatin1String("jumbo")) return QStringLiteral("จัมโบ้");
  return QStringLiteral("ธรรมดา");
}

// "normal" is in the result whatever the product offers, so the list is never empty and load() can
// take its first entry as a fallback. A size with a saved recipe stays listed even if the product
// no longer names it.
QStringList ProductRecipeScreenState::currentVariants() const {
  QStringList out;
  for (const QString& k : kVariantOrder)
    if (k == QLatin1String("normal") || availableVariants.contains(k) || savedVariants.contains(k)) out << k;
  return out;
}

QString ProductRecipeScreenState::defaultUnitIdOf(const QVariantMap& ingredient) {
  const QString id = read::text(ingredient.value("base_unit_id"));
  return id.isEmpty() ? QStringLiteral("base:") + read::text(ingredient.value("id")) : id;
}

QList<QVariantMap> ProductRecipeScreenState::ingredientUnitsOf(const QVariantMap& ingredient) {
  return unitsOf(ingredient);
}

// Gathers units in three steps: the base unit at conversion 1, units of the same dimension from
// the loaded list, then the ingredient's own units. Later steps override earlier ones with the
// same id, so a conversion set on the ingredient itself wins over the general one.
QList<RecipeUnitOption> ProductRecipeScreenState::unitOptions(const QVariantMap& ingredient) const {
  QList<RecipeUnitOption> out;
  // Replaces in place, so an overridden unit keeps its position and the base unit stays first.
  const auto put = [&](const RecipeUnitOption& o) {
    for (RecipeUnitOption& e : out)
      if (e.id == o.id) {
        e = o;
        return;
      }
    out.append(o);
  };
  const std::optional<QVariantMap> base = firstMap(ingredient.value("measurement_units"));
  const QString baseUnit = read::text(ingredient.value("base_unit"));
  put({defaultUnitIdOf(ingredient),
       nonEmpty({base ? read::text(base->value("name")) : QString(), baseUnit, QStringLiteral("หน่วย")}),
       nonEmpty({base ? read::text(base->value("symbol")) : QString(), baseUnit}), 1.0});
  if (base) {
    const QString dim = read::text(base->value("dimension"));
    const double f = stockNumber(base->value("factor_to_canonical"));
    // The base factor is a divisor below, so it must be above 0; without a dimension there is
    // nothing to compare units by.
    if (!dim.isEmpty() && f > 0)
      for (const QVariantMap& u : units) {
        const double uf = stockNumber(u.value("factor_to_canonical"));
        if (read::text(u.value("dimension")) != dim || uf <= 0) continue;
        // Both factors lead to the same canonical unit, so their quotient converts to the base
        // unit. With a base factor of 1 and a unit factor of 1000, one such unit is 1000 base
        // units; the other way round it is 0.001.
        put({read::text(u.value("id")), read::text(u.value("name")), read::text(u.value("symbol")), uf / f});
      }
  }
  for (const QVariantMap& iu : ingredientUnitsOf(ingredient)) {
    const QVariantMap mu = read::map(iu.value("measurement_units"));
    // An ingredient's own unit may have no shared unit id; the prefix keeps its row id from
    // clashing with one.
    const QString id = read::isEmpty(iu.value("unit_id"))
                           ? QStringLiteral("ingredient-unit:") + read::text(iu.value("id"))
                           : read::text(iu.value("unit_id"));
    put({id, nonEmpty({read::text(mu.value("name")), read::text(iu.value("unit_name"))}),
         nonEmpty({read::text(mu.value("symbol")), read::text(iu.value("unit_name"))}),
         stockNumber(iu.value("conversion_to_base"))});
  }
  return out;
}

std::optional<QVariantMap> ProductRecipeScreenState::loadedIngredient(const QString& id) const {
  for (const QVariantMap& i : ingredients)
    if (read::text(i.value("id")) == id) return i;
  return std::nullopt;
}

QCoro::Task<> ProductRecipeScreenState::load() {
  // The screen can be destroyed while a request is pending, so members are touched after a wait
  // only once this pointer has been checked.
  QPointer<ProductRecipeScreenState> self(this);
  isLoading = true;
  loadError.reset();
  emit changed();
  try {
    const QString base = ApiService::baseUrl() + QStringLiteral("/ingredients");
    auto listJob = IngredientApiService::request("GET", base + QStringLiteral("?limit=100"), false, {},
                                                 IngredientApiService::kListFailed);
    auto unitJob = IngredientApiService::request("GET", base + QStringLiteral("?view=metadata"), false, {},
                                                 QStringLiteral("โหลดหน่วยวัตถุดิบไม่สำเร็จ"));
    auto recipeJob = IngredientApiService::request("GET", ApiService::recipes(productId), false, {},
                                                   QStringLiteral("โหลดสูตรไม่สำเร็จ"));
    // All three finish; the first failure in this order is the one shown.
    std::exception_ptr failure;
    QVariantMap list, meta, recipes;
    try {
      list = co_await std::move(listJob);
    } catch (...) {
      failure = std::current_exception();
    }
    try {
      meta = co_await std::move(unitJob);
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
    try {
      recipes = co_await std::move(recipeJob);
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
    if (failure) std::rethrow_exception(failure);
    if (!self) co_return;
    // Must be set before the recipes are read, since loadedIngredient() searches this list for
    // names, base units and pictures.
    ingredients = read::maps(list.value("ingredients"));
    units = read::maps(meta.value("units"));
    for (const QVariantMap& r : read::maps(recipes.value("recipes"))) {
      // A recipe without a variant key belongs to the normal size.
      const QString key =
          read::isEmpty(r.value("variant_key")) ? QStringLiteral("normal") : read::text(r.value("variant_key"));
      if (!kVariantOrder.contains(key)) continue;
      if (!savedVariants.contains(key)) savedVariants << key;
      const std::optional<double> y = read::number(r.value("yield_quantity"));
      yieldByVariant[key] = y && std::isfinite(*y) ? *y : 1.0;
      QList<QVariantMap> lines;
      for (const QVariantMap& item : read::maps(r.value("product_recipe_items"))) {
        const QString ingId = read::text(item.value("ingredient_id"));
        const std::optional<QVariantMap> ing = loadedIngredient(ingId);
        // The list request asks for at most 100 ingredients, so a line's ingredient may be absent;
        // it then gets a generic name and an empty base unit, and its id is kept. No entered unit
        // is set here, so lineStart() shows a loaded line in the base unit.
        lines.append({{"ingredient_id", item.value("ingredient_id")},
                      {"ingredient_name", ing ? read::text(ing->value("name")) : QStringLiteral("วัตถุดิบ")},
                      {"base_unit", ing ? read::text(ing->value("base_unit")) : QString()},
                      {"quantity_base", stockNumber(item.value("quantity_base"))},
                      {"waste_percent", stockNumber(item.value("waste_percent"))},
                      {"image_url", ing ? ing->value("image_url") : QVariant()}});
      }
      recipeLines[key] = lines;
    }
  } catch (const std::exception& e) {
    if (!self) co_return;
    loadError = withoutExceptionPrefix(failureText(e));
  }
  if (!self) co_return;
  // Falls back to "normal", the first entry, when the selected size is not among those on offer.
  if (!currentVariants().contains(selectedVariant)) selectedVariant = currentVariants().value(0);
  isLoading = false;
  emit changed();
}

// An index outside the shown lines is treated like none: the dialog opens for a new line with the
// first loaded ingredient and empty texts.
std::optional<RecipeLineStart> ProductRecipeScreenState::lineStart(std::optional<int> editIndex) const {
  if (ingredients.isEmpty()) return std::nullopt;
  RecipeLineStart s;
  const QList<QVariantMap> lines = recipeLines.value(selectedVariant);
  const bool editing = editIndex && *editIndex >= 0 && *editIndex < lines.size();
  const QVariantMap line = editing ? lines.at(*editIndex) : QVariantMap();
  if (editing) {
    const QString id = read::text(line.value("ingredient_id"));
    if (const auto ing = loadedIngredient(id)) {
      s.ingredient = *ing;
    } else {
      // Never swapped silently for another ingredient.
      s.ingredient = {{"id", id}, {"name", line.value("ingredient_name")}, {"base_unit", line.value("base_unit")}};
      s.ingredientNotLoaded = true;
    }
  } else {
    s.ingredient = ingredients.first();
  }
  const QString entered = read::text(line.value("entered_unit_id"));
  s.unitId = defaultUnitIdOf(s.ingredient);
  // The unit entered earlier is preselected only if it is still offered; otherwise the base unit
  // set above stands.
  for (const RecipeUnitOption& o : unitOptions(s.ingredient))
    if (!entered.isEmpty() && o.id == entered) s.unitId = entered;
  if (editing) {
    // A line made in the dialog reopens with the number the user typed, a loaded one with its base
    // quantity.
    const QVariant q = line.contains("entered_quantity") ? line.value("entered_quantity") : line.value("quantity_base");
    s.quantityText = numberText(stockNumber(q));
    s.wasteText = wasteFieldText(stockNumber(line.value("waste_percent")));
  }
  return s;
}

// Converts the typed quantity to the base unit and keeps the typed one beside it: 1.5 of a unit
// with conversion 1000 gives quantity_base 1500 and entered_quantity 1.5.
std::optional<QVariantMap> ProductRecipeScreenState::lineFrom(const QVariantMap& ingredient,
                                                              const RecipeUnitOption& unit, const QString& quantityText,
                                                              const QString& wasteText) {
  const double q = stockNumber(quantityText), w = stockNumber(wasteText);
  // Written as a negated comparison so that a quantity that is not a number is refused too.
  if (!(q > 0) || w < 0 || w > 100) return std::nullopt;
  return QVariantMap{{"ingredient_id", ingredient.value("id")},
                     {"ingredient_name", read::text(ingredient.value("name"))},
                     {"base_unit", read::text(ingredient.value("base_unit"))},
                     {"quantity_base", q * unit.conversionToBase},
                     {"entered_quantity", q},
                     {"entered_unit", unit.symbol},
                     {"entered_unit_id", unit.id},
                     {"waste_percent", w},
                     {"image_url", ingredient.value("image_url")}};
}

void ProductRecipeScreenState::applyLine(std::optional<int> editIndex, const QVariantMap& line) {
  // A reference into recipeLines, so the changes below reach the stored list directly.
  QList<QVariantMap>& lines = shownLines();
  if (editIndex && *editIndex >= 0 && *editIndex < lines.size()) {
    lines[*editIndex] = line;
  } else {
    const QString id = read::text(line.value("ingredient_id"));
    bool replaced = false;
    for (QVariantMap& l : lines)
      if (read::text(l.value("ingredient_id")) == id) {
        l = line;
        replaced = true;
        break;
      }
    if (!replaced) lines.append(line);
  }
  isDirty = true;
  emit changed();
}

// False means the index was out of range: nothing changed, and no signal is sent.
bool ProductRecipeScreenState::removeLine(int index) {
  QList<QVariantMap>& lines = shownLines();
  if (index < 0 || index >= lines.size()) return false;
  lines.removeAt(index);
  isDirty = true;
  emit changed();
  return true;
}

// Writes the items by hand and splices them into the head in place of a null. The splice relies on
// bodyJson() writing that pair without spaces. The entered quantity and unit are left out, so only
// base quantities reach the server.
QByteArray ProductRecipeScreenState::saveBody() const {
  // The items' own keys keep their order as written above.
  QByteArray itemsText = "[";
  const QList<QVariantMap> lines = recipeLines.value(selectedVariant);
  for (qsizetype i = 0; i < lines.size(); ++i) {
    const QVariantMap& l = lines.at(i);
    const IngredientBody item{{"ingredient_id", QJsonValue::fromVariant(l.value("ingredient_id"))},
                              {"quantity_base", stockNumber(l.value("quantity_base"))},
                              {"waste_percent", stockNumber(l.value("waste_percent"))}};
    if (i) itemsText += ',';
    itemsText += bodyJson(item);
  }
  itemsText += ']';
  const IngredientBody head{{"product_id", productId},
                            {"variant_key", selectedVariant},
                            {"yield_quantity", yieldByVariant.value(selectedVariant, 1.0)},
                            {"items", QJsonValue(QJsonValue::Null)}};
  QByteArray out = bodyJson(head);
  // Quotes inside JSON string values are escaped, so this pattern cannot match within the product
  // id or the variant key.
  out.replace(QByteArrayLiteral("\"items\":null"), QByteArrayLiteral("\"items\":") + itemsText);
  return out;
}

QCoro::Task<ProductRecipeScreenState::Saved> ProductRecipeScreenState::save() {
  QPointer<ProductRecipeScreenState> self(this);
  if (recipeLines.value(selectedVariant).isEmpty()) co_return Saved{SaveResult::NoLines, kNeedOneLine};
  // The user may switch size while the request runs; the copy keeps the saved mark and the message
  // on the size that was sent.
  const QString variant = selectedVariant;
  isSaving = true;
  emit changed();
  SaveResult result = SaveResult::Saved;
  QString text;
  try {
    auto job = IngredientApiService::request("POST", ApiService::saveRecipe(), false, saveBody(), kSaveFailed);
    co_await std::move(job);
    // The request succeeded though the screen is gone, so the result is still Saved, with no text
    // to show.
    if (!self) co_return Saved{SaveResult::Saved, {}};
    if (!savedVariants.contains(variant)) savedVariants << variant;
    isDirty = false;
    text = QStringLiteral("บันทึกสูตร") + variantLabel(variant) + QStringLiteral("เรียบร้อยแล้ว");
  } catch (const std::exception& e) {
    // On failure isDirty is left as it was, so the edits still count as unsaved.
    if (!self) co_return Saved{SaveResult::Failed, {}};
    result = SaveResult::Failed;
    text = failureText(e).remove(QStringLiteral("Exception: "));
  }
  isSaving = false;
  emit changed();
  co_return Saved{result, text};
}

// Whole numbers below 1e15 get one decimal, 150 as "150.0"; others use up to 15 significant
// digits, which hides binary rounding: 0.1 + 0.2 reads "0.3". From 1e15 on the form is
// exponential, "1e+15".
QString ProductRecipeScreenState::numberText(double x) {
  if (std::isfinite(x) && x == std::round(x) && std::fabs(x) < 1e15)
    return QString::number(x, 'f', 0) + QStringLiteral(".0");
  return QString::number(x, 'g', 15);
}

QString ProductRecipeScreenState::wasteFieldText(double waste) {
  if (!(waste > 0)) return {};
  QString t = numberText(waste);
  if (t.endsWith(QLatin1String(".0"))) t.chop(2);
  return t;
}

}  // namespace qv::ingredients
