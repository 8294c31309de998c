// The review of a scanned supplier receipt: the lines read off it with the
// ingredient each was matched to, the supplier and receipt number to
// correct, lines to (de)select, delete, re-price or match by hand (or to a
// new ingredient made on the spot), and the confirmation that hands the
// goods receipt its lines.
#pragma once

#include <QDate>
#include <QPointer>
#include <QWidget>
#include <optional>

#include <qcoro/qcorotask.h>

#include "ingredients/ingredient_receive_screen_state.h"
#include "ingredients/receipt_matcher.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace qv::ingredients {

class ReceiptScanReviewView : public QWidget {
  Q_OBJECT
 public:
  ReceiptScanReviewView(std::optional<QString> merchant, std::optional<QString> invoiceNumber,
                        std::optional<QDate> date, QList<ScannedReceiptItem> items, QList<QVariantMap> ingredients,
                        QList<QVariantMap> units, QWidget* parent = nullptr);

  static inline const QString kNoneSelected = QStringLiteral("กรุณาเลือกวัตถุดิบอย่างน้อย 1 รายการ");
  static inline const QString kNoUnits = QStringLiteral("ไม่พบข้อมูลหน่วยนับในระบบ กรุณาลองใหม่อีกครั้ง");
  static inline const QString kAddUnitEntry = QStringLiteral("+ เพิ่มหน่วยรับเข้า...");

  QList<ScannedReceiptItem> items;
  QList<QVariantMap> existingIngredients;
  QList<QVariantMap> units;

  int selectedCount() const;
  int matchedCount() const;
  double selectedTotal() const;
  static bool isMatched(const ScannedReceiptItem& row);
  void applyMatchedIngredient(int index, const QVariantMap& ingredient);
  // The units a matched row may be received in: the base unit, the units of
  // its dimension and the ingredient's own purchase units.
  QList<ReceiveUnitOption> unitOptions(int index) const;
  // Receive the row in that unit (which confirms it).
  void chooseUnit(int index, const QString& optionId);
  // Attach a purchase unit to the row's ingredient (the add-unit dialog),
  // read the ingredient again and receive the row in it.
  QCoro::Task<> addUnitForRow(int index);
  // Selected rows whose printed unit still waits for the user's choice.
  int unconfirmedUnitCount() const;
  void removeRow(int index);
  void setSelected(int index, bool selected);
  // The result of confirming now, or the toast that stops it.
  struct Confirmation {
    std::optional<ReceiptImportResult> result;
    QString error;
  };
  Confirmation confirmation() const;
  void onConfirmImport();
  QCoro::Task<> showIngredientPicker(int index);
  // A new ingredient made from the name (none when nothing was made).
  QCoro::Task<std::optional<QVariantMap>> quickCreateIngredient(QString name);
  QCoro::Task<> loadUnitsIfNeeded();

  QLineEdit* supplierField() const { return supplier_; }
  QLineEdit* invoiceField() const { return invoice_; }
  QPushButton* confirmButton() const { return confirm_; }
  QList<QWidget*> rowCards() const;

 private:
  void rebuild();
  QWidget* buildRow(int index);

  std::optional<QDate> date_;
  QLineEdit* supplier_;
  QLineEdit* invoice_;
  QLabel* summary_ = nullptr;
  QLabel* summaryTotal_ = nullptr;
  QWidget* rows_ = nullptr;
  QVBoxLayout* rowsLay_ = nullptr;
  QPushButton* confirm_ = nullptr;
};

class ReceiptScanReviewModal {
 public:
  static QCoro::Task<std::optional<ReceiptImportResult>> show(QWidget* context, std::optional<QDate> date,
                                                              QList<QVariantMap> ingredients,
                                                              std::optional<QString> invoiceNumber,
                                                              QList<QVariantMap> units, std::optional<QString> merchant,
                                                              QList<ScannedReceiptItem> items);
};

}  // namespace qv::ingredients

Q_DECLARE_METATYPE(qv::ingredients::ReceiptImportResult)
