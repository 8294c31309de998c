// The food product editor: one dialog in which an owner creates or edits a
// food product (picture, name, category, three prices, flags, position),
// picks option groups from the store's library on this device and shared
// topping groups, and reaches the product's recipe. It stores nothing of the
// product itself: the save callback persists the map it builds and answers
// whether the editor may close. The group editors, picture uploads and the
// library write what they change at once.
//
// The menu screen opens an existing product with
//   AddProductModal::Params p;
//   p.product = productMap;           // as GET /products or the mirror has it
//   p.displayPosition = index + 1;    // in the full sorted product list
//   p.onDelete = [..] { .. };
//   p.onSave = [..](QVariantMap m) -> QCoro::Task<bool> { m["id"] = id; .. };
//   co_await AddProductModal::open(context, p);
#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "menu/product_editor_state.h"
#include "ui/responsive_modal.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace qv::ui {
struct ProcessedImage;
}

namespace qv::menu {

class ProductRecipeEmbed;
class EditorPictureBox;

class AddProductModal : public QWidget, public ui::DismissGuard {
  Q_OBJECT
 public:
  static constexpr double kMaxWidth = 860;

  // The category manager the "จัดการ" button opens (the menu screen's
  // feature registers it; without one the button is hidden).
  struct CategoryCallbacks {
    std::function<void(QList<QVariantMap>)> onCategoriesChanged;
    std::function<void(QString)> onCategoryDeleted;
    std::function<void(std::optional<QString>)> onSelectedCategoryChanged;
  };
  using CategoryManager = std::function<QCoro::Task<>(QWidget* context, QString brandId, QList<QVariantMap> categories,
                                                      std::optional<QString> selectedId, CategoryCallbacks callbacks)>;
  static void setCategoryManager(CategoryManager manager);

  struct Params {
    std::function<QCoro::Task<bool>(QVariantMap product)> onSave;
    std::function<void()> onDelete;  // existing products of the menu screen only
    QList<QVariantMap> categories;
    std::optional<QVariantMap> product;  // none: a new product
    QString brandId;
    std::optional<QString> preselectedCategoryId;
    std::optional<qint64> displayPosition;
    std::function<void(QVariantMap)> onCategoryAdded;
  };

  explicit AddProductModal(Params params, QWidget* parent = nullptr);
  ~AddProductModal() override;

  // Shows the editor through the responsive modal (a dialog of at most 860
  // on wide windows, a bottom sheet on narrow ones).
  static QCoro::Task<> open(QWidget* context, Params params);

  AddProductModalState& state() { return state_; }
  const AddProductModalState& state() const { return state_; }
  bool isSaving() const { return state_.isSaving; }

  QCoro::Task<> fetchOptionGroups();
  QCoro::Task<> fetchToppingGroups();
  QCoro::Task<> saveAndClose();
  // The ×, the back button of the other views and every way of leaving
  // the dialog from outside.
  QCoro::Task<> requestClose();
  void dismissRequested(ui::DismissWay way) override;
  void closeModal();
  QCoro::Task<> confirmDelete();
  QCoro::Task<> pickAndUploadImage();
  // The steps after the crop: the upload and what it answers.
  QCoro::Task<> uploadProcessed(ui::ProcessedImage image);
  QCoro::Task<> openAddOptionGroupModal();
  QCoro::Task<> openEditOptionGroupModal(qsizetype position, QVariantMap group);
  QCoro::Task<> openAddToppingGroupModal();
  QCoro::Task<> openEditToppingGroupModal(qsizetype position, QVariantMap group);
  QCoro::Task<> openManageCategories();
  QCoro::Task<> saveOptionGroupsLibrary();
  // A group editor for a new group (one at a time; a failed editor is
  // logged) or an existing one: the group it gives, none when closed or
  // when this editor is gone.
  QCoro::Task<std::optional<QVariantMap>> askGroup(std::function<QWidget*()> build, double width, bool isNew);
  void setSubView(ProductModalSubView view);
  // Rebuilds what depends on the state (the summaries, the group lists).
  void refresh();

  QLineEdit* nameField() const { return name_; }
  QComboBox* categoryField() const { return category_; }
  QLineEdit* priceField() const { return price_; }
  QLineEdit* specialField() const { return special_; }
  QLineEdit* jumboField() const { return jumbo_; }
  QLineEdit* positionField() const { return position_; }
  QCheckBox* recommendedBox() const { return recommended_; }
  QCheckBox* availableBox() const { return available_; }
  QPushButton* saveButton() const { return saveButton_; }
  QPushButton* manageCategoriesButton() const { return manage_; }
  QScrollArea* scrollArea() const { return scroll_; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  QWidget* buildBaseDetailsTab();
  QWidget* buildPriceSection();
  QWidget* buildStatusToggles();
  QWidget* buildSortOrderCard();
  void buildImagePreview();
  QWidget* buildToppingSummaryCard();
  QWidget* buildOptionsSummaryCard();
  QWidget* buildRecipeSection();
  QWidget* buildRecipeSaveHint();
  void buildShownGroupTab();
  void buildOptionsTab();
  void buildToppingGroupsTab();
  void buildHeader();
  void buildBottomBar();
  void layoutBaseDetails();
  void fillCategories();
  void readFields();
  void setSaving(bool saving);
  void applyDialogHeight();
  QCoro::Task<> leaveRecipeView();

  Params params_;
  AddProductModalState state_;
  QVBoxLayout* headerHolder_;
  QVBoxLayout* bottomHolder_;
  QScrollArea* scroll_;
  QWidget* mainPage_;
  QWidget* optionsPage_;
  QWidget* toppingsPage_;
  QWidget* recipePage_;
  QVBoxLayout* mainCards_;
  QVBoxLayout* optionsList_;
  QVBoxLayout* toppingsList_;
  QWidget* baseDetails_ = nullptr;
  QWidget* pricesBox_ = nullptr;
  QWidget* tilesBox_ = nullptr;
  EditorPictureBox* picture_ = nullptr;
  QLineEdit* name_;
  QComboBox* category_;
  QPushButton* manage_;
  QLineEdit* price_;
  QLineEdit* special_;
  QLineEdit* jumbo_;
  QLineEdit* position_;
  QCheckBox* recommended_;
  QCheckBox* available_;
  QPushButton* saveButton_ = nullptr;
  std::unique_ptr<ProductRecipeEmbed> recipe_;
  bool filling_ = false;
  bool optionsTabStale_ = true;
  bool toppingsTabStale_ = true;
};

}  // namespace qv::menu
