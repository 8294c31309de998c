// The goods receipt's data side: the lines of one supplier delivery built by
// hand or from a scanned receipt, merged by ingredient and unit, and sent as
// one batch; the unit choices and price linkage of the entry sheets; the key
// that books a batch or a waste once when its answer was lost.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "ingredients/ingredient_receipt_outbox.h"

namespace qv::ingredients {

// The confirmed scan review: supplier and invoice number (none when their
// fields were empty), the note (never empty) and the lines with
// "receipt_raw_name".
struct ReceiptImportResult {
  std::optional<QString> supplierName;
  std::optional<QString> invoiceNumber;
  QString note;
  QList<QVariantMap> items;
};

// x >= 1: two decimals; 0.01 <= x < 1: four; below, six with the trailing
// zeros removed ("0.005").
QString formatCost(double x);
// formatStockDecimal of the lenient number of the value.
QString receiveAmount(const QVariant& v);
// "measurement_units" as a map (or the first map of a list); none otherwise.
std::optional<QVariantMap> baseMeasurementOf(const QVariantMap& ingredient);

// One unit choice: {"id", "name", "symbol", "conversion_to_base"}.
using ReceiveUnitOption = QVariantMap;
// The unit choices of the goods receipt's entry sheet and of the
// receive-and-waste sheet: IngredientReceiveScreenState::receiveUnitOptions
// and IngredientReceiveModalState::receiveUnitOptions.
std::optional<ReceiveUnitOption> optionById(const QList<ReceiveUnitOption>& options, const std::optional<QString>& id);

// The total and the unit price kept in step with the quantity. Each edit
// sets its own text and derives the other price; the sheets write the
// derived text into its field without raising another edit. A non-empty
// total leads when the quantity changes.
struct ReceiveCostLink {
  QString quantity, total, unitCost;
  void onQuantityChanged(const QString& text);
  void onTotalCostChanged(const QString& text);
  void onUnitCostChanged(const QString& text);
  double q() const;
  double t() const;
  double u() const;
  // "💡 สรุป: ..." or empty when it does not apply.
  QString summary(const QString& unitLabel, double conversion, const QString& baseLabel) const;
};
// "• 1 <unit> = <conversion> <base> (...)", empty for a conversion of 1.
QString conversionHint(const QString& unitLabel, double conversion, const QString& baseLabel);

class IngredientReceiveScreenState : public QObject {
  Q_OBJECT
 public:
  explicit IngredientReceiveScreenState(bool autoScan, QObject* parent = nullptr);

  static inline const QString kTitle = QStringLiteral("รับวัตถุดิบเข้า");
  static inline const QString kSaved = QStringLiteral("บันทึกใบรับวัตถุดิบเรียบร้อยแล้ว");
  static inline const QString kNoItems = QStringLiteral("ไม่พบรายการสินค้าในใบเสร็จ กรุณาตรวจสอบว่าภาพคมชัดและตั้งตรง");

  const bool autoScan;
  QList<QVariantMap> ingredients;
  QList<QVariantMap> units;
  QList<QVariantMap> lines;
  std::optional<QVariantMap> selectedIngredient;
  std::optional<QString> selectedUnitId;
  QString invoiceNumber, supplierName, note;
  // The entry sheet's quantity and unit cost live with the screen, so they
  // survive closing and reopening it (its total starts empty each time).
  ReceiveCostLink entry;
  bool isLoading = true;
  bool isSubmitting = false;
  bool hasChanges = false;
  bool autoScanStarted = false;

  // The screen's toasts and its scan action (the widget fills them).
  std::function<void(const QString&)> onError, onSuccess, onWarning;
  // The receipt sent without an answer: the next save sends it first.
  std::optional<WaitingReceipt> waiting;
  std::function<void()> onScan;

  QCoro::Task<> load(std::optional<QString> ingredientId = std::nullopt, std::optional<QString> unitId = std::nullopt);
  // Append, or merge into the first line of the same ingredient and unit.
  void addLine(QVariantMap line);
  // The entry sheet's unit choices: the base unit, the units of its
  // dimension (by their factors) and the ingredient's own purchase units.
  static QList<ReceiveUnitOption> receiveUnitOptions(const QVariantMap& ingredient, const QList<QVariantMap>& units);
  void removeLine(qsizetype index);
  // A fresh ingredient list, with the selected ingredient taken from it (so
  // its balance is the list's).
  void takeIngredients(QList<QVariantMap> fresh);
  // The list read again; a failure keeps what is shown.
  QCoro::Task<> refreshIngredients();
  // The entry sheet's line: none without an ingredient or a quantity > 0.
  static std::optional<QVariantMap> lineFrom(const QVariantMap& ingredient,
                                             const std::optional<ReceiveUnitOption>& option,
                                             const ReceiveCostLink& cost);
  void mergeImport(const ReceiptImportResult& result);
  QCoro::Task<> submitBatch();

 signals:
  void changed();
};

}  // namespace qv::ingredients
