// The table form dialog: one new table, a batch of new tables (numbered or
// typed) or an edit with its delete. It only collects and checks input; the
// save and delete run on the screen's state after it closed.
#pragma once

#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>

#include "tables/table_form_state.h"
#include "ui/responsive_modal.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace qv::tables {

class TableManagementScreenState;

class TableFormModal : public QWidget, public ui::DismissGuard {
  Q_OBJECT
 public:
  static inline const QString kDiscardTitle = QStringLiteral("ละทิ้งการแก้ไข?");
  static constexpr double kMaxWidth = 560;

  TableFormModal(std::shared_ptr<TableManagementScreenState> screen, std::optional<QVariantMap> table,
                 QWidget* parent = nullptr);
  // Opens the form over the context's window.
  static void open(QWidget* context, std::shared_ptr<TableManagementScreenState> screen,
                   std::optional<QVariantMap> table);

  TableFormState& form() { return form_; }
  // The form's own steps, for tests.
  void save();
  // The ×, and every way of leaving the dialog from outside.
  void requestClose();
  void dismissRequested(ui::DismissWay) override { requestClose(); }
  void setBatch(bool batch);
  void setAutoNumbering(bool autoNumbering);

 protected:
  void keyPressEvent(QKeyEvent* e) override;

 private:
  void refresh();
  void rebuildZoneChips();
  void rebuildPreview();
  void close(bool saved);

  std::weak_ptr<TableManagementScreenState> screen_;
  TableFormState form_;
  QString idempotencyKey_;
  QStringList zones_;
  QLabel* title_;
  QLabel* subtitle_;
  QWidget* tabs_;
  QPushButton* singleTab_;
  QPushButton* batchTab_;
  QWidget* singleGroup_;
  QWidget* batchGroup_;
  QWidget* autoGroup_;
  QWidget* listGroup_;
  QPushButton* autoRadio_;
  QPushButton* listRadio_;
  QLineEdit* label_;
  QLineEdit* zone_;
  QLineEdit* sortOrder_;
  QLineEdit* prefix_;
  QLineEdit* start_;
  QPlainTextEdit* list_;
  QLabel* count_;
  QPushButton* minus_;
  QPushButton* plus_;
  QWidget* zoneChips_;
  QWidget* preview_;
  QLabel* previewTitle_;
  QPushButton* save_;
  QPushButton* delete_ = nullptr;
  QPushButton* qr_ = nullptr;
  bool asking_ = false;
};

}  // namespace qv::tables
