// What the product editor and its two group editors draw alike: the choice
// picture box and rows, the group cards of the options and toppings views,
// the confirm dialog, and the choice dialog both group editors open.
#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <QWidget>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "ui/app_icons.h"

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace qv::menu {

// Shows a dialog that neither a tap outside nor Escape closes.
QCoro::Task<QVariant> showFixedDialog(QWidget* context, std::function<QWidget*()> builder, double maxWidth);

// An editor's scrolling body (up and down only) on the card's own ground.
QScrollArea* editorScroll(QWidget* parent, const QString& name, QRgb ground);

// A question over the editor: true only for the confirming button. Escape
// and a tap outside count as no.
struct ConfirmText {
  QString title, message, note, cancel, confirm;
  bool danger = true;
};
QCoro::Task<bool> askConfirm(QWidget* context, ConfirmText text);

// The square picture of a choice: a spinner while uploading, the picture at
// an address, or the empty box with its texts; a small remove button on a
// picture.
class ChoicePictureBox : public QWidget {
  Q_OBJECT
 public:
  ChoicePictureBox(int side, ui::Glyph failedGlyph, QWidget* parent = nullptr);
  void setPicture(const QString& value, const std::optional<QString>& address);
  void setUploading(bool uploading);
  bool isUploading() const { return uploading_; }
  QString value() const { return value_; }
  QPushButton* removeButton() const { return remove_; }
 signals:
  void tapped();
  void removed();

 protected:
  void mouseReleaseEvent(QMouseEvent* e) override;
  void paintEvent(QPaintEvent*) override;

 private:
  void rebuild();
  int side_;
  ui::Glyph failedGlyph_;
  QString value_;
  std::optional<QString> address_;
  bool uploading_ = false;
  QWidget* body_ = nullptr;
  QPushButton* remove_;
};

// A choice row: a picture (the glyph on a light square without one), the
// name and a trailing widget.
QWidget* choiceRow(const QVariantMap& choice, int pictureSide, ui::Glyph placeholder, QWidget* trailing,
                   QWidget* parent);

// One group card of the options or toppings view.
struct GroupCardText {
  QString name, typeLine;
  bool required = false;
  bool selected = false;
  QList<QVariantMap> choices;
  ui::Glyph placeholder = ui::Glyph::Tune;
};
QWidget* groupCard(const GroupCardText& text, std::function<void()> onToggle, std::function<void()> onEdit,
                   QWidget* parent);

// The choice dialog of both group editors.
struct ChoiceDialogLook {
  QString title;
  QString nameHint;
  int pictureSide = 96;
  ui::Glyph failedGlyph = ui::Glyph::BrokenImage;
  bool withPrice = false;  // the topping editor's surcharge field
  QString note;            // the option editor's free-choice note
  bool focusName = true;
  QString saveText;
  bool editing = false;
};
struct ChoiceDialogResult {
  enum class Action { Save, Delete } action = Action::Save;
  QString name;
  QString priceText;
  QString picture;
};
class ChoiceDialog : public QWidget {
  Q_OBJECT
 public:
  using Picker = std::function<QCoro::Task<std::optional<QString>>(QPointer<QWidget> context)>;
  using ConfirmDelete = std::function<QCoro::Task<bool>(QPointer<QWidget> context, QString name)>;
  ChoiceDialog(ChoiceDialogLook look, const QVariantMap& choice, Picker picker, ConfirmDelete confirmDelete,
               QWidget* parent = nullptr);
  std::optional<ChoiceDialogResult> result() const { return result_; }
  QLineEdit* nameField() const { return name_; }
  QLineEdit* priceField() const { return price_; }
  ChoicePictureBox* pictureBox() const { return box_; }
  QPushButton* saveButton() const { return save_; }
  void save();
  QCoro::Task<> pickPicture();

 protected:
  bool eventFilter(QObject* o, QEvent* e) override;
  void paintEvent(QPaintEvent*) override;

 private:
  QCoro::Task<> askDelete();
  ChoiceDialogLook look_;
  Picker picker_;
  ConfirmDelete confirmDelete_;
  QLineEdit* name_;
  QLineEdit* price_ = nullptr;
  ChoicePictureBox* box_;
  QPushButton* save_;
  std::optional<ChoiceDialogResult> result_;
};

// Runs the choice dialog and answers what it closed with.
QCoro::Task<std::optional<ChoiceDialogResult>> runChoiceDialog(QWidget* context, ChoiceDialogLook look,
                                                               QVariantMap choice, ChoiceDialog::Picker picker,
                                                               ChoiceDialog::ConfirmDelete confirmDelete);

// Picks (gallery only, or camera falling back to the gallery), crops and
// uploads a square picture into the store's folder: the picture's full
// address, or none (cancelled, no file name, or failed after its toast).
struct PickLook {
  bool offerCamera = false;
  QString sourceTitle, sourceSubtitle, cropTitle;
  // Toast texts: a refusal or failure; withReason adds the failure's text.
  QString failure;
  bool withReason = false;
};
QCoro::Task<std::optional<QString>> pickAndUploadSquare(QPointer<QWidget> context, QString brandId, PickLook look);

// The dialogs' ground: a white card with round corners.
void paintDialogCard(QWidget* widget);

// The dialogs' foot row filled: the bin ("<part>_delete", only when
// editing) at the start, then "ยกเลิก" ("<part>_cancel") and the save
// button ("<part>_save") at the end, made on `parent`. The caller connects
// them.
struct EditorFoot {
  QToolButton* remove = nullptr;
  QPushButton* cancel = nullptr;
  QPushButton* save = nullptr;
};
EditorFoot fillEditorFoot(QHBoxLayout* row, QWidget* parent, const QString& part, bool editing,
                          const QString& removeTip, const QString& saveText);

}  // namespace qv::menu
