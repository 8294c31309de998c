// The food product editor's record: what it was opened with, the fields as
// typed, the option group library and topping groups with their selections,
// the snapshot taken at opening, and the product map a save hands over. No
// widgets: the dialog (add_product_modal) draws and drives it.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <optional>

namespace qv::menu {

enum class ProductModalSubView { main, options, toppings, recipe };
// "ProductModalSubView." and the value's name.
QString subViewText(ProductModalSubView view);

// What the editor is opened with (the callbacks stay with the dialog).
struct ProductEditorArgs {
  QList<QVariantMap> categories;
  std::optional<QVariantMap> product;  // none: a new product
  QString brandId;
  std::optional<QString> preselectedCategoryId;
  std::optional<qint64> displayPosition;  // 1-based
};

// The preference that keeps a store's option group library on this device.
QString optionGroupsLibraryKey(const QString& brandId);

// An insertion-ordered set of texts.
class OrderedSet {
 public:
  bool contains(const QString& s) const { return items_.contains(s); }
  void add(const QString& s) {
    if (!items_.contains(s)) items_.append(s);
  }
  void remove(const QString& s) { items_.removeAll(s); }
  qsizetype size() const { return items_.size(); }
  bool isEmpty() const { return items_.isEmpty(); }
  const QStringList& items() const { return items_; }
  bool sameMembers(const OrderedSet& o) const;
  bool operator==(const OrderedSet& o) const = default;

 private:
  QStringList items_;
};

struct AddProductModalState {
  ProductModalSubView subView = ProductModalSubView::main;
  QString nameText, priceText, priceSpecialText, priceJumboText, categoryText, positionText;
  std::optional<QString> selectedCategoryId;
  bool isRecommended = false;
  bool isAvailable = true;
  bool isSaving = false;
  bool isClosing = false;
  QList<QVariantMap> categories;
  QList<QVariantMap> toppingGroups;
  OrderedSet selectedToppingGroupIds;
  bool isLoadingToppingGroups = false;
  QList<QVariantMap> optionGroupsLibrary;
  OrderedSet selectedOptionGroupIds;
  QList<QVariantMap> productOptionGroups;
  bool isLoadingOptionGroups = false;
  bool isOpeningGroupDialog = false;
  std::optional<QByteArray> pickedImageBytes;
  bool isUploadingImage = false;
  std::optional<QString> imageName;

  std::optional<QString> initialName;
  std::optional<double> initialPrice, initialPriceSpecial, initialPriceJumbo;
  std::optional<QString> initialCategoryId, initialCategoryText;
  std::optional<bool> initialIsRecommended, initialIsAvailable;
  std::optional<QString> initialImageName;
  std::optional<OrderedSet> initialSelectedToppingGroupIds, initialSelectedOptionGroupIds;
  std::optional<QString> initialCustomOptionsJson;
  std::optional<qint64> initialPosition;

  // A product without "topping_group_ids" (one read from the offline
  // mirror) has unknown references: its save leaves the key out, so the
  // server keeps them, until the selection is changed here.
  bool toppingIdsUnknown = false;
  bool toppingSelectionTouched = false;
  // The product names its picture in image_url (which the sales screen reads
  // before image_name): a save writes the picture to both.
  bool pictureFromImageUrl = false;
  // The topping groups arrived (their legacy copies are removed again from
  // a library built after them).
  bool toppingGroupsLoaded = false;

  QString brandId;
  std::optional<QVariantMap> product;

  bool isNew() const { return !product.has_value(); }
  QString productId() const;

  // Opening steps: categories, fields of the product or the preselection,
  // the product's toppings and own option groups, the position, the
  // snapshot.
  void open(const ProductEditorArgs& args);
  void captureInitialSnapshot();
  // The loaded topping groups' old copies taken out of the snapshot's
  // option groups, as the load takes them out of the library.
  void dropToppingCopiesFromSnapshot();
  bool hasUnsavedChanges() const;

  // The selected library groups in library order.
  QList<QVariantMap> customOptions() const;
  QString customOptionsJson() const;
  bool isOptionSelected(const QVariantMap& group) const;
  void toggleOptionSelection(qsizetype index);

  // The library from the preference text, the cached products' options
  // values (each a JSON text or a list) and the product's own groups; groups
  // added while it was built are merged in, and legacy topping copies go
  // when the topping groups are already there. The snapshot's option parts
  // become what was loaded; what the user changed meanwhile stays a change.
  void finishLibraryBuild(const std::optional<QString>& preference, const QVariantList& cachedOptions);
  // The JSON text of the library as the preference keeps it.
  QString libraryJson() const;
  // A group the option group editor made: replaces the library group of its
  // id or name in place, else is appended; selected.
  void applyAddedOptionGroup(QVariantMap group);
  // The option group editor's answer for the group at position: true when
  // it was a delete.
  bool applyEditedOptionGroup(qsizetype position, const QVariantMap& group, QVariantMap result);

  void applyLoadedToppingGroups(const QList<QVariantMap>& groups);
  void removeLegacyToppingCopies();
  void toggleToppingSelection(const QString& id);
  void applyAddedToppingGroup(const QVariantMap& group);
  bool applyEditedToppingGroup(qsizetype position, const QVariantMap& group, const QVariantMap& result);

  // Name, category text and a readable normal price.
  bool fieldsComplete() const;
  // A category id that is not UUID-shaped gives way to the UUID-shaped id
  // of the category of the typed name (letter case and blanks ignored).
  void resolveCategoryForSave();
  QVariantMap buildProductData() const;

  // The price variants the recipe view offers, from the prices as typed.
  QStringList availableVariants() const;
  // Typing in the category field.
  void categoryTyped(const QString& text);
  void categoryPicked(const QVariantMap& category);
};

// The summary cards' lines.
QString toppingSummaryLine(qsizetype selected, qsizetype loaded);
QString optionSummaryLine(qsizetype selected, qsizetype library);

}  // namespace qv::menu
