// The two group editors the product editor opens: AddOptionGroupModal for a
// free option group of the product (its answer goes to the store's library
// on this device) and AddToppingGroupModal for a shared topping group, which
// saves and deletes on the server itself. Both work on a copy of the group
// and close with the finished group, a delete answer, or nothing.
#pragma once

#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <QWidget>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "menu/save_keys.h"
#include "menu/widgets/group_editor_parts.h"
#include "ui/responsive_modal.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace qv::menu {

// The choice list, its heading and the choice dialog both editors share.
class GroupEditorBase : public QWidget {
  Q_OBJECT
 public:
  GroupEditorBase(QString brandId, std::optional<QVariantMap> initialGroup, QWidget* parent);
  const QVariantList& choices() const { return choices_; }
  QLineEdit* nameField() const { return name_; }
  bool isEditMode() const { return initialGroup_.has_value(); }
  // Adds (no index) or edits the choice at editIndex through the choice
  // dialog.
  QCoro::Task<> openChoiceDialog(std::optional<qsizetype> editIndex = std::nullopt);

 protected:
  // Lays out the title row, the name block (above the list) and the button
  // row around the scrolling middle.
  void build(QWidget* titleRow, QWidget* nameBlock, QWidget* buttonRow);
  void refreshChoices();
  virtual ChoiceDialogLook choiceLook(bool editing) const = 0;
  virtual QVariantMap choiceFrom(const std::optional<QVariantMap>& edited, const ChoiceDialogResult& r) const = 0;
  virtual QWidget* choiceTrailing(const QVariantMap& choice) const = 0;
  virtual ui::Glyph placeholderGlyph() const = 0;
  virtual int rowPictureSide() const = 0;
  virtual ChoiceDialog::Picker picker() = 0;
  virtual ChoiceDialog::ConfirmDelete choiceDeleteQuestion() const = 0;
  virtual QString emptyHint() const = 0;
  void paintEvent(QPaintEvent*) override;

  QString brandId_;
  std::optional<QVariantMap> initialGroup_;
  QVariantList choices_;
  QLineEdit* name_;
  QLabel* count_;
  QVBoxLayout* list_;
  QScrollArea* scroll_;
  QPushButton* addChoice_;
};

class AddOptionGroupModal : public GroupEditorBase {
  Q_OBJECT
 public:
  static constexpr double kMaxWidth = 440;
  AddOptionGroupModal(QString brandId, std::optional<QVariantMap> initialGroup, QWidget* parent = nullptr);
  QString groupType() const { return groupType_; }
  bool isRequired() const { return required_; }
  void setGroupType(const QString& type);
  void toggleRequired();
  void submitGroup();
  QCoro::Task<> confirmDeleteGroup();
  QCoro::Task<std::optional<QString>> pickAndUploadImage(QPointer<QWidget> context);

 protected:
  ChoiceDialogLook choiceLook(bool editing) const override;
  QVariantMap choiceFrom(const std::optional<QVariantMap>& edited, const ChoiceDialogResult& r) const override;
  QWidget* choiceTrailing(const QVariantMap& choice) const override;
  ui::Glyph placeholderGlyph() const override { return ui::Glyph::Tune; }
  int rowPictureSide() const override { return 38; }
  ChoiceDialog::Picker picker() override;
  ChoiceDialog::ConfirmDelete choiceDeleteQuestion() const override { return {}; }
  QString emptyHint() const override;

 private:
  void restyleSelector();
  QString groupType_;
  bool required_;
  QPushButton* single_;
  QPushButton* multiple_;
  QPushButton* requiredToggle_;
};

class AddToppingGroupModal : public GroupEditorBase, public ui::DismissGuard {
  Q_OBJECT
 public:
  static constexpr double kWidth = 440;
  AddToppingGroupModal(QString brandId, std::optional<QVariantMap> initialGroup, QWidget* parent = nullptr);
  bool hasUnsavedChanges() const;
  bool isSaving() const { return saving_; }
  bool isDeleting() const { return deleting_; }
  // The key of the save whose answer has not come (empty when none).
  QString idempotencyKey() const { return keys_->pendingKey(); }
  QCoro::Task<bool> showDiscardConfirmDialog();
  // "ยกเลิก" and the back key (also while a save runs); a tap beside the
  // editor and Escape leave it as it is.
  QCoro::Task<> requestClose();
  void dismissRequested(ui::DismissWay way) override;
  QCoro::Task<> submitGroup();
  QCoro::Task<> confirmDeleteGroup();
  QCoro::Task<std::optional<QString>> pickAndUploadToppingImage(QPointer<QWidget> context);
  static QWidget* buildPlaceholderIcon(int side, QWidget* parent);
  QPushButton* saveButton() const { return save_; }
  QPushButton* cancelButton() const { return cancel_; }

 protected:
  ChoiceDialogLook choiceLook(bool editing) const override;
  QVariantMap choiceFrom(const std::optional<QVariantMap>& edited, const ChoiceDialogResult& r) const override;
  QWidget* choiceTrailing(const QVariantMap& choice) const override;
  ui::Glyph placeholderGlyph() const override { return ui::Glyph::Restaurant; }
  int rowPictureSide() const override { return 40; }
  ChoiceDialog::Picker picker() override;
  ChoiceDialog::ConfirmDelete choiceDeleteQuestion() const override;
  QString emptyHint() const override;

 private:
  void setBusy(bool saving, bool deleting);
  QString initialGroupName_;
  QString initialChoicesJson_;
  // The saves of this opening: one sent again after a lost answer gets the
  // first one's result, a corrected one updates the group that made.
  std::shared_ptr<SaveKeys> keys_;
  bool saving_ = false;
  bool deleting_ = false;
  QPushButton* save_;
  QPushButton* cancel_;
  QToolButton* delete_ = nullptr;
};

}  // namespace qv::menu
