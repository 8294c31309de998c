/*
 * Sends a receipt picture's path over the messenger channel, turns the answer into lines with
 * their alternative texts, and runs the parser on them. Both scanning routes start in recognise():
 * recogniseLines() keeps just its lines, while scanReceipt() also waits for the parser's patterns
 * before parsing. fromScan() then flattens the parsed result and its matched rows into plain
 * values, and recordReceiptScan() passes that snapshot on detached.
 */
#include "ingredients/receipt_scan.h"

#include <QVariantMap>
#include <qcoro/qcorofuture.h>

#include "core/start_detached.h"
#include "core/value_reader.h"
#include "ingredients/ocr_analytics_service.h"
#include "ingredients/ingredient_receive_screen_state.h"
#include "ingredients/ingredients_log.h"
#include "quorvane/channel.h"

namespace qv::ingredients {

ReceiptScannerBridge& ReceiptScannerBridge::instance() {
  static ReceiptScannerBridge one;
  return one;
}

QCoro::Task<ReceiptScannerBridge::Recognised> ReceiptScannerBridge::recognise(QString path) {
  auto call = quorvane::Messenger::instance().invokeMethod(kChannel, QStringLiteral("scanReceipt"),
                                                           QVariantMap{{"path", path}, {"rotation", 0}});
  const quorvane::MethodReply reply = co_await std::move(call);
  Recognised out;
  if (!reply.ok()) {
    qCWarning(lcIngredients).noquote() << "[ReceiptScannerBridge] Native scanReceipt error:"
                                       << quorvane::describe(reply) << ". Falling back to parser.";
    co_return out;
  }
  const QVariant list = reply.value.toMap().value(QStringLiteral("lines"));
  // An answer that is no map, or whose lines are no list, gives the same empty result as a failed
  // call, so callers have one empty case to handle.
  if (reply.value.typeId() != QMetaType::QVariantMap ||
      (list.typeId() != QMetaType::QVariantList && list.typeId() != QMetaType::QStringList))
    co_return out;
  for (const QVariant& v : list.toList()) out.lines << read::text(v);
  // Older answers carry no other readings; a malformed entry is none.
  const QVariantList others = reply.value.toMap().value(QStringLiteral("otherReadings")).toList();
  // Keeps otherReadings as long as lines, index for index: value(i) past the end of a shorter list
  // yields an empty entry, so three lines with one list of others give that list and two empty
  // ones.
  for (qsizetype i = 0; i < out.lines.size(); ++i) {
    QStringList texts;
    for (const QVariant& v : others.value(i).toList())
      if (v.typeId() == QMetaType::QString) texts << v.toString();
    out.otherReadings << texts;
  }
  co_return out;
}

QCoro::Task<QStringList> ReceiptScannerBridge::recogniseLines(QString path) {
  const Recognised read = co_await recognise(std::move(path));
  co_return read.lines;
}

QCoro::Task<ReceiptParseResult> ReceiptScannerBridge::scanReceipt(QString path) {
  // The patterns compile on a pool thread while the recogniser reads, so the
  // parse that follows on this thread is a warm one.
  QFuture<void> prepared = ReceiptParserService::prepare();
  auto job = recognise(std::move(path));
  const Recognised read = co_await std::move(job);
  // Parsing waits for the compile too, since the recogniser may answer before the patterns are
  // ready.
  co_await prepared;
  co_return ReceiptParserService::instance().parseReceiptLines(read.lines, QDate::currentDate(), read.otherReadings);
}

ReceiptInitialSnapshot ReceiptInitialSnapshot::fromScan(const ReceiptParseResult& result,
                                                        const QList<ScannedReceiptItem>& rows) {
  ReceiptInitialSnapshot s;
  s.merchant = result.merchant;
  s.invoiceNumber = result.invoiceNumber;
  // startOfDay() supplies the time part; a receipt without a date leaves dateIso unset.
  if (result.date) s.dateIso = result.date->startOfDay().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz"));
  s.total = result.total;
  s.rawLines = result.rawLines.mid(0, 120);
  for (const ScannedReceiptItem& r : rows) {
    ReceiptInitialLineSnapshot l;
    l.receiptName = r.receiptRawName;
    if (r.ingredient) {
      l.matchedIngredientId = read::text(r.ingredient->value("id"));
      l.matchedIngredientName = read::text(r.ingredient->value("name"));
    }
    // The row's own unit wins; the ingredient's base unit stands in for it, and a row with neither
    // leaves the name unset.
    if (r.unitName)
      l.matchedUnitName = r.unitName;
    else if (r.ingredient)
      l.matchedUnitName = read::text(r.ingredient->value("base_unit"));
    l.purchaseQuantity = r.quantity;
    l.unitCost = r.unitCost;
    l.totalCost = r.lineTotal;
    l.isSelected = r.isSelected;
    l.confidence = r.matchScore;
    s.items << l;
  }
  return s;
}

void recordReceiptScan(const QString& picturePath, const ReceiptImportResult& result,
                       const ReceiptInitialSnapshot& snapshot) {
  startDetached(OcrAnalyticsService::instance().recordReceiptScan(picturePath, result, snapshot));
}

}  // namespace qv::ingredients
