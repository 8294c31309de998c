// The central catalogue picker (480 by 610): the catalogue loaded once, the
// search (typed or scanned), the target category, the SINGLE / PACK / ALL
// tabs with their counts, the list of entries with their ticks (a painted
// list, so 20,000 entries filter at typing speed), select all on the shown
// entries and the import button. It closes with {"products",
// "local_category_id"} or nothing; it creates nothing itself.
#pragma once

#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QVariantMap>
#include <QWidget>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "retail/admin_import_state.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QStackedLayout;
class QToolButton;

namespace qv::retail {

class AdminImportModel;

class AdminImportDialog : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kWidth = 480;
  static constexpr int kHeight = 610;

  AdminImportDialog(QString accessToken, QString brandId, QList<QVariantMap> categories, QSet<QString> existingBarcodes,
                    QWidget* parent = nullptr);
  ~AdminImportDialog() override;

  // Opens it over a dark veil; the picked entries, or none when left.
  static QCoro::Task<std::optional<QVariantMap>> show(QPointer<QWidget> context, QString accessToken, QString brandId,
                                                      QList<QVariantMap> categories, QSet<QString> existingBarcodes);

  AdminImportDialogState& state() { return state_; }
  QLineEdit* searchField() const { return search_; }
  QComboBox* categoryField() const { return category_; }
  QToolButton* scanButton() const { return scan_; }
  QPushButton* tab(const QString& filter) const;
  QLabel* resultLabel() const { return result_; }
  QPushButton* selectAllButton() const { return selectAll_; }
  QPushButton* importButton() const { return import_; }
  QPushButton* cancelButton() const { return cancel_; }
  QListView* list() const { return list_; }
  QLabel* emptyLabel() const { return empty_; }
  QLabel* errorLabel() const { return error_; }
  // A code from the barcode sheet becomes the search.
  void applyScannedCode(const QString& code);
  // Taps a shown row (index in the shown list).
  void tapRow(int row);
  void refresh();

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QCoro::Task<> load();
  AdminImportDialogState state_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  AdminImportModel* model_;
  QStackedLayout* pages_;
  QWidget* spinnerPage_;
  QWidget* mainPage_;
  QLabel* error_;
  QLineEdit* search_;
  QComboBox* category_;
  QToolButton* scan_;
  QList<QPushButton*> tabs_;
  QLabel* result_;
  QPushButton* selectAll_;
  QListView* list_;
  QLabel* empty_;
  QPushButton* cancel_;
  QPushButton* import_;
  std::optional<QString> drawnFilter_;
};

}  // namespace qv::retail
