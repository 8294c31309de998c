// The scan of a supplier receipt: the recogniser channel
// "pos_quorvane/receipt_scanner" (a picture's path in, its text lines in
// reading order out) with the parser behind it, and the snapshot of what the
// scan found before the user touched it (kept for the accuracy reports).
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include <qcoro/qcorotask.h>

#include "ingredients/receipt_matcher.h"
#include "ingredients/receipt_parser.h"

namespace qv::ingredients {

struct ReceiptImportResult;

class ReceiptScannerBridge {
 public:
  static inline const QString kChannel = QStringLiteral("pos_quorvane/receipt_scanner");
  static ReceiptScannerBridge& instance();
  // Never fails: without an answer the parser gets no lines.
  QCoro::Task<ReceiptParseResult> scanReceipt(QString path);
  // The recogniser's lines alone (empty on any failure).
  static QCoro::Task<QStringList> recogniseLines(QString path);
  // Its lines and, for each, the other texts its readings gave.
  struct Recognised {
    QStringList lines;
    QList<QStringList> otherReadings;
  };
  static QCoro::Task<Recognised> recognise(QString path);
};

struct ReceiptInitialLineSnapshot {
  QString receiptName;
  std::optional<QString> matchedIngredientId, matchedIngredientName, matchedUnitName;
  double purchaseQuantity = 0;
  std::optional<double> unitCost;
  double totalCost = 0;
  bool isSelected = true;
  double confidence = 0;
};

struct ReceiptInitialSnapshot {
  QString merchant;
  std::optional<QString> invoiceNumber;
  std::optional<QString> dateIso;  // "2024-01-15T00:00:00.000"
  double total = 0;
  QStringList rawLines;  // the first 120
  QList<ReceiptInitialLineSnapshot> items;
  static ReceiptInitialSnapshot fromScan(const ReceiptParseResult& result, const QList<ScannedReceiptItem>& rows);
};

// Hands a confirmed scan to the accuracy reports; returns at once.
void recordReceiptScan(const QString& picturePath, const ReceiptImportResult& result,
                       const ReceiptInitialSnapshot& snapshot);

}  // namespace qv::ingredients
