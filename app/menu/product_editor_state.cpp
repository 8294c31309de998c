/*
 * Keeps what one opening of the product editor shows and decides what a save sends. The open
 * method turns a product, or nothing, into field texts and selections and takes a snapshot,
 * against which hasUnsavedChanges compares. The option library and the topping groups are handed
 * in later, in either order; both steps correct the snapshot too, so that loading does not look
 * like an edit. Option groups are matched by id or by trimmed name throughout. Before a save,
 * resolveCategoryForSave settles the category id that buildProductData then reads.
 */
#include "menu/product_editor_state.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QSet>
#include <cmath>

#include "core/value_reader.h"
#include "menu/product_form_rules.h"

namespace qv::menu {

namespace {

QString groupIdText(const QVariantMap& m) { return read::text(m.value("id")); }
QString groupNameText(const QVariantMap& m) { return read::text(m.value("name")).trimmed(); }
bool isToppingCopy(const QVariantMap& m) { return read::text(m.value("source")) == QLatin1String("topping_group"); }

// A group's id, or "opt_" and its trimmed name when it has none.
QString groupIdOrMadeId(const QVariantMap& m, bool trimId) {
  // With trimId, an id " a1 " becomes "a1", and one of blanks only counts as missing; without it
  // the id is taken as it stands. A group named " Size " without an id becomes "opt_Size", so the
  // same name leads to the same made id each time.
  QString id = groupIdText(m);
  if (trimId) id = id.trimmed();
  return id.isEmpty() ? QStringLiteral("opt_") + groupNameText(m) : id;
}

// Text that cannot be read as a number counts as 0, so in the change check it equals a typed 0.
// fieldsComplete does not use this and still refuses such a price.
double editorPriceOrZero(const QString& text) { return readDecimal(text).value_or(0.0); }

// Maps are written with sorted keys, so equal groups in equal order give equal text, and the
// change check can compare strings. An empty list gives "[]", not an empty text.
QString groupsJsonText(const QList<QVariantMap>& groups) {
  QVariantList list;
  for (const QVariantMap& g : groups) list << g;
  return QString::fromUtf8(QJsonDocument::fromVariant(list).toJson(QJsonDocument::Compact));
}

// A stored options value: a list, or the JSON text of one.
QVariantList storedOptionsList(const QVariant& value) {
  // Broken JSON, a JSON object or a value of another type gives an empty list, so one bad stored
  // value does not stop the library build.
  if (value.typeId() == QMetaType::QVariantList) return value.toList();
  if (value.typeId() != QMetaType::QString && value.typeId() != QMetaType::QByteArray) return {};
  const QString t = value.toString().trimmed();
  if (t.isEmpty()) return {};
  QJsonParseError err{};
  const QJsonDocument doc = QJsonDocument::fromJson(t.toUtf8(), &err);
  if (err.error != QJsonParseError::NoError || !doc.isArray()) return {};
  return doc.array().toVariantList();
}

// A group the selection holds, by its id or its trimmed name.
bool selectedIn(const OrderedSet& selection, const QVariantMap& g) {
  return selection.contains(groupIdText(g)) || selection.contains(groupNameText(g));
}

// The loaded topping groups' ids and trimmed names.
struct ToppingNames {
  // Groups without an id or name are left out of these sets. Otherwise an empty text would get in,
  // and each option group lacking an id would pass for a topping copy.
  QSet<QString> ids, names;
  explicit ToppingNames(const QList<QVariantMap>& toppingGroups) {
    for (const QVariantMap& g : toppingGroups) {
      if (!read::absent(g.value("id"))) ids << groupIdText(g);
      if (!read::absent(g.value("name"))) names << groupNameText(g);
    }
  }
  // An old copy of a topping group kept among the option groups.
  bool copies(const QVariantMap& g) const {
    // The name alone is enough only when the group has an id: next to a topping group "Sauce", an
    // option group "Sauce" with no id is kept, while one with id "x7" is taken for a copy.
    return isToppingCopy(g) || ids.contains(groupIdText(g)) ||
           (names.contains(groupNameText(g)) && !read::absent(g.value("id")));
  }
};

// Keyed by trimmed name in the order names first arrive.
struct GroupsByName {
  // Putting a name a second time replaces the group but keeps its first place: A, B, then a new A
  // lists the new A before B.
  QStringList order;
  QHash<QString, QVariantMap> byName;
  bool has(const QString& name) const { return byName.contains(name); }
  void put(const QString& name, const QVariantMap& g) {
    if (!byName.contains(name)) order << name;
    byName.insert(name, g);
  }
  QList<QVariantMap> groups() const {
    QList<QVariantMap> out;
    for (const QString& n : order) out << byName.value(n);
    return out;
  }
};

}  // namespace

QString subViewText(ProductModalSubView view) {
  switch (view) {
    case ProductModalSubView::main: return QStringLiteral("ProductModalSubView.main");
    case ProductModalSubView::options: return QStringLiteral("ProductModalSubView.options");
    case ProductModalSubView::toppings: return QStringLiteral("ProductModalSubView.toppings");
    case ProductModalSubView::recipe: return QStringLiteral("ProductModalSubView.recipe");
  }
  return {};
}

QString optionGroupsLibraryKey(const QString& brandId) { return QStringLiteral("option_groups_library_") + brandId; }

bool OrderedSet::sameMembers(const OrderedSet& o) const {
  // Order does not count: {a, b} equals {b, a}. With equal sizes and no member held twice, looking
  // in one direction is enough.
  if (o.size() != size()) return false;
  for (const QString& s : items_)
    if (!o.contains(s)) return false;
  return true;
}

QString AddProductModalState::productId() const { return product ? read::text(product->value("id")) : QString(); }

void AddProductModalState::open(const ProductEditorArgs& args) {
  brandId = args.brandId;
  product = args.product;
  categories = args.categories;
  // A new product starts in the preselected category if its id is in the list, otherwise in the
  // first one. With no categories both the id and the text stay unset.
  if (!product) {
    bool found = false;
    if (args.preselectedCategoryId)
      for (const QVariantMap& c : categories)
        if (read::text(c.value("id")) == *args.preselectedCategoryId) {
          selectedCategoryId = *args.preselectedCategoryId;
          categoryText = read::text(c.value("name"));
          found = true;
          break;
        }
    if (!found && !categories.isEmpty()) {
      selectedCategoryId = read::text(categories.first().value("id"));
      categoryText = read::text(categories.first().value("name"));
    }
  } else {
    const QVariantMap& p = *product;
    nameText = read::text(p.value("name"));
    priceText = priceFieldText(p.value("price"));
    priceSpecialText = priceFieldText(p.value("price_special"));
    priceJumboText = priceFieldText(p.value("price_jumbo"));
    if (!read::absent(p.value("category_id"))) selectedCategoryId = read::text(p.value("category_id"));
    categoryText = read::text(p.value("category_name"));
    // The name shown comes from "category_name", then "category", and only then from the list by
    // the category id; if none has it, the field stays empty and fieldsComplete holds back the
    // save.
    if (read::absent(p.value("category_name"))) {
      if (!read::absent(p.value("category")))
        categoryText = read::text(p.value("category"));
      else if (selectedCategoryId)
        for (const QVariantMap& c : categories)
          if (read::text(c.value("id")) == *selectedCategoryId) {
            categoryText = read::text(c.value("name"));
            break;
          }
    }
    // The offline mirror keeps the flags as 0 and 1.
    isRecommended = read::flag(p.value("is_recommended"));
    // A product without this field counts as available; only a value present and read as false
    // switches it off.
    isAvailable = read::absent(p.value("is_available")) || read::flag(p.value("is_available"));
    // The picture as the sales screen reads it: image_url, else image_name.
    pictureFromImageUrl = !read::isEmpty(p.value("image_url"));
    const QVariant picture = pictureFromImageUrl ? p.value("image_url") : p.value("image_name");
    if (!read::absent(picture)) imageName = read::text(picture);
    // A missing key is not the same as an empty list: it means the product's toppings are not
    // known here. buildProductData then leaves the key out unless the user changed the toppings,
    // so a save does not clear them.
    toppingIdsUnknown = !p.contains(QStringLiteral("topping_group_ids"));
    const QVariant toppingIds = p.value("topping_group_ids");
    if (toppingIds.typeId() == QMetaType::QVariantList)
      for (const QVariant& v : toppingIds.toList())
        if (const QString id = read::text(v); !id.isEmpty()) selectedToppingGroupIds.add(id);
    const QVariant options = p.value("options");
    if (options.typeId() == QMetaType::QVariantList)
      for (const QVariant& v : options.toList()) {
        if (v.typeId() != QMetaType::QVariantMap) continue;
        QVariantMap g = v.toMap();
        // Topping copies are dropped here by their source mark or by an id among the selected
        // toppings. The comparison with the loaded topping groups has to wait until those arrive.
        if (isToppingCopy(g)) continue;
        if (const QString id = groupIdText(g); !id.isEmpty() && selectedToppingGroupIds.contains(id)) continue;
        if (!groupNameText(g).isEmpty()) {
          const QString id = groupIdOrMadeId(g, false);
          g.insert(QStringLiteral("id"), id);
          selectedOptionGroupIds.add(id);
          // Also by name, so an untouched save keeps it when the library's
          // group of that name carries another id.
          selectedOptionGroupIds.add(groupNameText(g));
        }
        // A group without a name is kept in this list but gets no id and no tick, and
        // finishLibraryBuild passes over it.
        productOptionGroups << g;
      }
  }
  // The field counts from 1 and "sort_order" from 0, so a stored 0 shows as "1". A display
  // position handed in by the caller goes before the stored order.
  if (args.displayPosition && *args.displayPosition >= 1)
    positionText = QString::number(*args.displayPosition);
  else if (product && !read::absent(product->value("sort_order")))
    if (const std::optional<qint64> order = read::integer(product->value("sort_order")))
      positionText = QString::number(*order + 1);
  // Must come last: it copies the fields as they are now, and one filled after it would show up as
  // an unsaved change.
  captureInitialSnapshot();
}

void AddProductModalState::captureInitialSnapshot() {
  initialName = nameText.trimmed();
  initialPrice = editorPriceOrZero(priceText);
  initialPriceSpecial = editorPriceOrZero(priceSpecialText);
  initialPriceJumbo = editorPriceOrZero(priceJumboText);
  initialCategoryId = selectedCategoryId;
  initialCategoryText = categoryText.trimmed();
  initialIsRecommended = isRecommended;
  initialIsAvailable = isAvailable;
  initialImageName = imageName;
  initialSelectedToppingGroupIds = selectedToppingGroupIds;
  initialSelectedOptionGroupIds = selectedOptionGroupIds;
  // The open method does not fill the library, so on a fresh state this is "[]".
  // finishLibraryBuild replaces it with the groups actually loaded.
  initialCustomOptionsJson = customOptionsJson();
  initialPosition = readWhole(positionText);
}

void AddProductModalState::dropToppingCopiesFromSnapshot() {
  if (!initialCustomOptionsJson) return;
  const ToppingNames toppings(toppingGroups);
  // Works on the snapshot's own text rather than the present library, so groups the user has since
  // added or edited do not slip into it.
  QList<QVariantMap> kept;
  for (const QVariant& v : storedOptionsList(*initialCustomOptionsJson))
    if (v.typeId() == QMetaType::QVariantMap && !toppings.copies(v.toMap())) kept << v.toMap();
  initialCustomOptionsJson = groupsJsonText(kept);
}

bool AddProductModalState::hasUnsavedChanges() const {
  // A newly picked picture is a change by itself, since its bytes are held apart from imageName.
  if (pickedImageBytes) return true;
  if (nameText.trimmed() != initialName.value_or(QString())) return true;
  // Compares numbers, not text, so "50" and "50.0" are the same price. A NaN on either side counts
  // as a change.
  const auto priceChanged = [](const QString& text, const std::optional<double>& was) {
    const double now = editorPriceOrZero(text);
    const double before = was.value_or(0.0);
    return std::isnan(now) || std::isnan(before) || now != before;
  };
  if (priceChanged(priceText, initialPrice) || priceChanged(priceSpecialText, initialPriceSpecial) ||
      priceChanged(priceJumboText, initialPriceJumbo))
    return true;
  if (selectedCategoryId.value_or(QString()) != initialCategoryId.value_or(QString())) return true;
  if (categoryText.trimmed() != initialCategoryText.value_or(QString())) return true;
  if (isRecommended != initialIsRecommended.value_or(false) || isAvailable != initialIsAvailable.value_or(true))
    return true;
  if (imageName.value_or(QString()) != initialImageName.value_or(QString())) return true;
  const auto setChanged = [](const OrderedSet& now, const std::optional<OrderedSet>& was) {
    return !now.sameMembers(was.value_or(OrderedSet()));
  };
  if (setChanged(selectedToppingGroupIds, initialSelectedToppingGroupIds) ||
      setChanged(selectedOptionGroupIds, initialSelectedOptionGroupIds))
    return true;
  // Finds what the id sets cannot: a ticked group whose choices or price were edited under the
  // same id, or a different order of the ticked groups.
  if (customOptionsJson() != initialCustomOptionsJson.value_or(QString())) return true;
  return readWhole(positionText) != initialPosition;
}

bool AddProductModalState::isOptionSelected(const QVariantMap& group) const {
  return selectedIn(selectedOptionGroupIds, group);
}

// The result follows the library's order, not the order of ticking. Ids in the selection that
// match no library group add nothing.
QList<QVariantMap> AddProductModalState::customOptions() const {
  QList<QVariantMap> out;
  for (const QVariantMap& g : optionGroupsLibrary)
    if (isOptionSelected(g)) out << g;
  return out;
}

QString AddProductModalState::customOptionsJson() const { return groupsJsonText(customOptions()); }

void AddProductModalState::toggleOptionSelection(qsizetype index) {
  if (index < 0 || index >= optionGroupsLibrary.size()) return;
  QVariantMap& g = optionGroupsLibrary[index];
  if (isOptionSelected(g)) {
    // Both the id and the name must go, as the open method ticks a group under both; with one left
    // behind the group would still count as selected.
    if (const QString id = groupIdText(g); !id.isEmpty()) selectedOptionGroupIds.remove(id);
    if (const QString name = groupNameText(g); !name.isEmpty()) selectedOptionGroupIds.remove(name);
    return;
  }
  const QString id = groupIdOrMadeId(g, false);
  // The id is written into the library's group as well, so a group that had none is found again by
  // the id just added to the selection.
  g.insert(QStringLiteral("id"), id);
  selectedOptionGroupIds.add(id);
}

// Merges four sources by trimmed name: the saved preference, the cached products, this product's
// own groups and whatever the user added meanwhile. The preference sets the base, cached groups
// only fill in missing names, and the user's groups win over all. The snapshot is then rebuilt
// without the user's part, so it still shows as unsaved.
void AddProductModalState::finishLibraryBuild(const std::optional<QString>& preference,
                                              const QVariantList& cachedOptions) {
  GroupsByName table;
  if (preference && !preference->trimmed().isEmpty()) {
    for (const QVariant& v : storedOptionsList(*preference)) {
      if (v.typeId() != QMetaType::QVariantMap) continue;
      QVariantMap g = v.toMap();
      const QString name = groupNameText(g);
      if (name.isEmpty()) continue;
      g.insert(QStringLiteral("id"), groupIdOrMadeId(g, true));
      // Within the preference a later group of the same name replaces the earlier one; among the
      // cached products below, the first one stays.
      table.put(name, g);
    }
  }
  // Products of a menu mostly share their option sets: a text read once
  // adds nothing the second time (only a name's first arrival counts).
  QSet<QString> readTexts;
  for (const QVariant& value : cachedOptions) {
    if (value.typeId() == QMetaType::QString) {
      const QString text = value.toString();
      if (readTexts.contains(text)) continue;
      readTexts.insert(text);
    }
    for (const QVariant& v : storedOptionsList(value)) {
      if (v.typeId() != QMetaType::QVariantMap) continue;
      QVariantMap g = v.toMap();
      if (isToppingCopy(g)) continue;
      const QString name = groupNameText(g);
      if (name.isEmpty() || table.has(name)) continue;
      g.insert(QStringLiteral("id"), groupIdOrMadeId(g, true));
      table.put(name, g);
    }
  }
  // The selection as loaded: the opening's, with the product's groups by
  // the ids the library gives them (what was ticked here meanwhile stays a
  // change).
  OrderedSet loadedSelection = initialSelectedOptionGroupIds.value_or(OrderedSet());
  // The product's own version enters only if the name is new. If it holds "Size" as "p1" and the
  // library has "Size" as "L9", L9's group stays and "p1" is ticked; L9 still shows as selected
  // because the open method also ticked the name "Size".
  for (QVariantMap& g : productOptionGroups) {
    const QString name = groupNameText(g);
    if (name.isEmpty()) continue;
    const QString id = groupIdOrMadeId(g, true);
    g.insert(QStringLiteral("id"), id);
    if (!table.has(name)) table.put(name, g);
    selectedOptionGroupIds.add(id);
    loadedSelection.add(id);
  }
  const QList<QVariantMap> loaded = table.groups();
  // Groups the user added while the library was being built.
  QList<QVariantMap> built = loaded;
  // The assignment below replaces the whole library, so groups already in it are carried over
  // first: in place of one with the same id or name, otherwise at the end.
  for (const QVariantMap& added : std::as_const(optionGroupsLibrary)) {
    const QString id = groupIdText(added);
    const QString name = groupNameText(added);
    bool replaced = false;
    for (QVariantMap& g : built)
      if ((!id.isEmpty() && groupIdText(g) == id) || groupNameText(g) == name) {
        g = added;
        replaced = true;
        break;
      }
    if (!replaced) built << added;
  }
  optionGroupsLibrary = built;
  // If the topping groups came first, their cleanup ran before these groups existed and has to be
  // repeated. If they are still to come, applyLoadedToppingGroups does it.
  if (toppingGroupsLoaded) removeLegacyToppingCopies();
  // The snapshot is what was loaded, not what was changed while it loaded.
  QList<QVariantMap> loadedOptions;
  // Built from the loaded groups and the loaded selection, not from the merged library. A group
  // ticked while loading is in selectedOptionGroupIds but not here, so hasUnsavedChanges reports
  // it.
  const ToppingNames toppings(toppingGroups);
  for (const QVariantMap& g : loaded)
    if (selectedIn(loadedSelection, g) && !(toppingGroupsLoaded && toppings.copies(g))) loadedOptions << g;
  initialSelectedOptionGroupIds = loadedSelection;
  initialCustomOptionsJson = groupsJsonText(loadedOptions);
}

// The whole library, ticked or not, in the form finishLibraryBuild reads back as its preference.
QString AddProductModalState::libraryJson() const { return groupsJsonText(optionGroupsLibrary); }

void AddProductModalState::applyAddedOptionGroup(QVariantMap group) {
  const QString name = groupNameText(group);
  // A group without an id gets one from its name, so adding "Size" again gives "opt_Size" again.
  // It takes the place of the first group with that id or name instead of standing beside it, and
  // is ticked either way.
  const QString id = groupIdText(group).isEmpty() ? QStringLiteral("opt_") + name : groupIdText(group);
  group.insert(QStringLiteral("id"), id);
  bool replaced = false;
  for (QVariantMap& g : optionGroupsLibrary)
    if (groupIdText(g) == id || groupNameText(g) == name) {
      g = group;
      replaced = true;
      break;
    }
  if (!replaced) optionGroupsLibrary << group;
  selectedOptionGroupIds.add(id);
}

// Returns true when the editor's result was a deletion, false when it was an edit. Only a boolean
// true in "deleted" removes the group; a 1 or a text is handled as an edit.
bool AddProductModalState::applyEditedOptionGroup(qsizetype position, const QVariantMap& group, QVariantMap result) {
  if (read::isTrue(result.value("deleted")) && result.value("deleted").typeId() == QMetaType::Bool) {
    QString id = read::text(result.value("id"));
    if (read::absent(result.value("id"))) id = read::absent(group.value("id")) ? QString() : groupIdText(group);
    const std::optional<QString> name =
        read::absent(group.value("name")) ? std::nullopt : std::optional<QString>(groupNameText(group));
    QList<QVariantMap> kept;
    for (const QVariantMap& g : std::as_const(optionGroupsLibrary)) {
      // With no id on either side the id text is empty and would match each library group that
      // lacks one, so only the name decides then.
      const bool byId = !read::absent(result.value("id")) || !read::absent(group.value("id"));
      if ((byId && groupIdText(g) == id) || (name && groupNameText(g) == *name)) continue;
      kept << g;
    }
    optionGroupsLibrary = kept;
    if (!id.isEmpty()) selectedOptionGroupIds.remove(id);
    if (name) selectedOptionGroupIds.remove(*name);
    return true;
  }
  const QString oldId = groupIdText(group);
  const QString oldName = groupNameText(group);
  QString newId = groupIdText(result);
  // The id survives a rename: the result's own id goes first, then the old one, and a name-based
  // id is made only when there is neither.
  if (newId.isEmpty()) newId = oldId.isEmpty() ? QStringLiteral("opt_") + groupNameText(result) : oldId;
  result.insert(QStringLiteral("id"), newId);
  bool placed = false;
  // The position counts only while the same group still stands there, as the library may have been
  // rebuilt or shortened since the editor opened. Otherwise the first group with the old id or
  // name is replaced, and if there is none the result is added at the end.
  if (position >= 0 && position < optionGroupsLibrary.size() && optionGroupsLibrary[position] == group) {
    optionGroupsLibrary[position] = result;
    placed = true;
  }
  for (qsizetype i = 0; !placed && i < optionGroupsLibrary.size(); ++i) {
    const QVariantMap& g = optionGroupsLibrary[i];
    if ((!oldId.isEmpty() && groupIdText(g) == oldId) || (!oldName.isEmpty() && groupNameText(g) == oldName)) {
      optionGroupsLibrary[i] = result;
      placed = true;
    }
  }
  if (!placed) optionGroupsLibrary << result;
  if (!oldId.isEmpty() && oldId != newId && selectedOptionGroupIds.contains(oldId)) {
    selectedOptionGroupIds.remove(oldId);
    selectedOptionGroupIds.add(newId);
  }
  // A tick held under the old name moves to the id. After renaming "Size" to "Cup", the selection
  // would otherwise keep "Size", losing this group if only the name was ticked, and ticking a
  // later group that takes that name.
  if (!oldName.isEmpty() && oldName != read::text(result.value("name")) && selectedOptionGroupIds.contains(oldName)) {
    selectedOptionGroupIds.remove(oldName);
    selectedOptionGroupIds.add(newId);
  }
  return false;
}

// The groups must be stored before the cleanup, which reads them to tell copies apart. The flag
// lets a library build that ends later clean up its own result.
void AddProductModalState::applyLoadedToppingGroups(const QList<QVariantMap>& groups) {
  toppingGroups = groups;
  toppingGroupsLoaded = true;
  removeLegacyToppingCopies();
  // The copies the load took away are gone from what was loaded too; the
  // selections are the user's and stay as they were.
  dropToppingCopiesFromSnapshot();
}

void AddProductModalState::removeLegacyToppingCopies() {
  const ToppingNames toppings(toppingGroups);
  QList<QVariantMap> kept;
  for (const QVariantMap& g : std::as_const(optionGroupsLibrary))
    if (!toppings.copies(g)) kept << g;
  optionGroupsLibrary = kept;
}

void AddProductModalState::toggleToppingSelection(const QString& id) {
  // Stays set even when a second tap restores the old selection: from then on the topping ids are
  // sent, also for a product whose toppings were not known.
  toppingSelectionTouched = true;
  if (selectedToppingGroupIds.contains(id))
    selectedToppingGroupIds.remove(id);
  else
    selectedToppingGroupIds.add(id);
}

void AddProductModalState::applyAddedToppingGroup(const QVariantMap& group) {
  toppingGroups << group;
  // A group without an id is listed but cannot be ticked, since toppings are selected by id alone.
  if (const QString id = groupIdText(group); !id.isEmpty()) {
    selectedToppingGroupIds.add(id);
    toppingSelectionTouched = true;
  }
}

// Returns true for a deletion, like applyEditedOptionGroup. An edit is placed by position alone,
// so the caller must pass the group's present index; one outside the list replaces nothing, though
// a changed id still moves the tick.
bool AddProductModalState::applyEditedToppingGroup(qsizetype position, const QVariantMap& group,
                                                   const QVariantMap& result) {
  if (result.value("deleted").typeId() == QMetaType::Bool && result.value("deleted").toBool()) {
    const QString id = read::absent(result.value("id")) ? groupIdText(group) : groupIdText(result);
    QList<QVariantMap> kept;
    for (const QVariantMap& g : std::as_const(toppingGroups))
      if (groupIdText(g) != id) kept << g;
    toppingGroups = kept;
    if (selectedToppingGroupIds.contains(id)) {
      selectedToppingGroupIds.remove(id);
      toppingSelectionTouched = true;
    }
    return true;
  }
  const QString oldId = groupIdText(group);
  const QString newId = groupIdText(result).isEmpty() ? oldId : groupIdText(result);
  if (position >= 0 && position < toppingGroups.size()) toppingGroups[position] = result;
  if (!oldId.isEmpty() && oldId != newId && selectedToppingGroupIds.contains(oldId)) {
    selectedToppingGroupIds.remove(oldId);
    selectedToppingGroupIds.add(newId);
    toppingSelectionTouched = true;
  }
  return false;
}

bool AddProductModalState::fieldsComplete() const {
  // Only the normal price is required; the special and jumbo prices may be empty or unreadable
  // without holding back the save.
  return !nameText.trimmed().isEmpty() && readDecimal(priceText).has_value() && !categoryText.trimmed().isEmpty();
}

// An id shaped like a UUID is kept as it is. Any other is dropped and looked up by name, ignoring
// case and outer blanks, among categories with such an id: "drinks" finds "Drinks". Without a
// match the id stays unset and only the typed name goes into the product.
void AddProductModalState::resolveCategoryForSave() {
  if (selectedCategoryId && isUuidShaped(selectedCategoryId->trimmed())) return;
  selectedCategoryId.reset();
  const QString wanted = categoryText.trimmed();
  for (const QVariantMap& c : std::as_const(categories)) {
    const QString id = read::text(c.value("id")).trimmed();
    if (read::text(c.value("name")).trimmed().compare(wanted, Qt::CaseInsensitive) == 0 && isUuidShaped(id)) {
      selectedCategoryId = read::text(c.value("id"));
      return;
    }
  }
}

// Reads the state without changing it, so the category has to be settled beforehand.
QVariantMap AddProductModalState::buildProductData() const {
  FoodFields f;
  f.name = nameText;
  f.categoryText = categoryText;
  f.selectedCategoryId = selectedCategoryId;
  f.price = priceText;
  f.priceSpecial = priceSpecialText;
  f.priceJumbo = priceJumboText;
  f.isRecommended = isRecommended;
  f.isAvailable = isAvailable;
  // The place shown at the opening was the product's then: left as it was,
  // it asks for no move, so an edit keeps the place the order now gives
  // the product (another device may have changed the order meanwhile).
  f.position = readWhole(positionText) == initialPosition ? QString() : positionText;
  QVariantList toppingIds;
  for (const QString& id : selectedToppingGroupIds.items()) toppingIds << id;
  // Takes only ticked groups and leaves out those marked as topping copies, since the toppings
  // travel as ids in their own field.
  QVariantList options;
  for (const QVariantMap& g : customOptions())
    if (!isToppingCopy(g)) options << g;
  QVariantMap m = buildFoodProduct(f, toppingIds, options, imageName ? QVariant(*imageName) : QVariant());
  if (toppingIdsUnknown && !toppingSelectionTouched) m.remove(QStringLiteral("topping_group_ids"));
  // The reference the sales screen reads first follows the picture too.
  if (pictureFromImageUrl) m.insert(QStringLiteral("image_url"), m.value(QStringLiteral("image_name")));
  return m;
}

// The normal size is always offered; the others need a price above 0. A special price of "15" with
// a jumbo price of "0" gives normal and special.
QStringList AddProductModalState::availableVariants() const {
  QStringList out{QStringLiteral("normal")};
  if (readDecimal(priceSpecialText).value_or(0) > 0) out << QStringLiteral("special");
  if (readDecimal(priceJumboText).value_or(0) > 0) out << QStringLiteral("jumbo");
  return out;
}

void AddProductModalState::categoryTyped(const QString& text) {
  categoryText = text;
  // The id is worked out again from each new text, so one picked earlier does not stay attached to
  // a name typed over it.
  selectedCategoryId = categoryIdForName(categoryChoices(categories), text);
}

void AddProductModalState::categoryPicked(const QVariantMap& category) {
  selectedCategoryId = read::text(category.value("id"));
  categoryText = read::text(category.value("name"));
}

// A selection goes before the number loaded, so ticked groups are counted even while the list is
// still empty. With 0 selected and 4 loaded, the line says that 4 can be chosen.
QString toppingSummaryLine(qsizetype selected, qsizetype loaded) {
  if (selected >= 1) return QStringLiteral("เปิดใช้งาน %1 กลุ่มท็อปปิ้ง").arg(selected);
  if (loaded == 0) return QStringLiteral("ยังไม่มีท็อปปิ้ง แตะเพื่อเพิ่ม");
  return QStringLiteral("ยังไม่ได้เลือก (มีให้เลือก %1 กลุ่ม)").arg(loaded);
}

QString optionSummaryLine(qsizetype selected, qsizetype library) {
  if (selected >= 1) return QStringLiteral("เปิดใช้งาน %1 กลุ่มตัวเลือก").arg(selected);
  if (library == 0) return QStringLiteral("ยังไม่มีกลุ่มตัวเลือก แตะเพื่อเพิ่ม");
  return QStringLiteral("ยังไม่ได้เลือก (มีให้เลือก %1 กลุ่ม)").arg(library);
}

}  // namespace qv::menu
