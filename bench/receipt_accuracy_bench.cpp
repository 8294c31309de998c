// The recogniser on photographed receipts: the set of eleven drawn in the
// bundled fonts and photographed (tests/support/photographed_receipts.h),
// each read through "pos_quorvane/receipt_scanner" (the plug-in on
// libtesseract, as the goods-receipt screen reads a picture), parsed and
// matched against a shop that stocks their ingredients. An item line is
// right when a row has its ingredient, quantity and line total. The target:
// at least 90 % of all item lines right.
//
// Not part of the tests (they read a few of the pictures); run it from a
// Release build:
//   cmake --build --preset release --target receipt_accuracy_bench
//   QT_QPA_PLATFORM=offscreen build/release/bench/receipt_accuracy_bench [folder to keep the pictures] [-v]
// or, for one picture of one's own, its recognised lines:
//   QT_QPA_PLATFORM=offscreen build/release/bench/receipt_accuracy_bench --read PICTURE
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <cstdio>

#include "ingredients/receipt_matcher.h"
#include "ingredients/receipt_parser.h"
#include "quorvane/channel.h"
#include "quorvane/engine.h"
#include "receipt_scanner/receipt_scanner_plugin.h"
#include "support/photographed_receipts.h"
#include "support/receipt_accuracy.h"

namespace qvtest {
QString sourceDir();
}

namespace {

QStringList readThroughChannel(const QString& path, QString* error) {
  QStringList lines;
  QEventLoop loop;
  quorvane::Messenger::instance().invokeMethod(
      QStringLiteral("pos_quorvane/receipt_scanner"), QStringLiteral("scanReceipt"),
      QVariantMap{{"path", path}, {"rotation", 0}}, [&](quorvane::MethodReply reply) {
        lines = reply.value.toMap().value("lines").toStringList();
        if (lines.isEmpty()) *error = reply.errorCode + ' ' + reply.errorMessage;
        loop.quit();
      });
  loop.exec();
  return lines;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QString keep;
  bool verbose = false;
  static quorvane::PluginRegistrar registrar(QStringLiteral("ReceiptScannerPlugin"));
  ReceiptScannerPluginRegisterWithRegistrar(reinterpret_cast<QvPluginRegistrarRef>(&registrar));
  if (argc == 3 && QByteArray(argv[1]) == "--read") {
    QString error;
    for (const QString& l : readThroughChannel(QString::fromLocal8Bit(argv[2]), &error)) std::printf("%s\n", qPrintable(l));
    if (!error.isEmpty()) std::printf("error: %s\n", qPrintable(error));
    return error.isEmpty() ? 0 : 1;
  }
  for (int i = 1; i < argc; ++i) {
    if (QByteArray(argv[i]) == "-v")
      verbose = true;
    else
      keep = QString::fromLocal8Bit(argv[i]);
  }
  QTemporaryDir temp;
  const QDir dir(keep.isEmpty() ? temp.path() : keep);
  QDir().mkpath(dir.path());
  const QList<QVariantMap> shop = qvtest::photographedReceiptShop();
  int right = 0, lines = 0;
  for (const qvtest::PhotographedReceipt& r : qvtest::photographedReceipts(qvtest::sourceDir() + "/app/assets/fonts")) {
    const QString path = dir.filePath(r.name + ".jpg");
    if (!qvtest::savePhotograph(r, path)) {
      std::fprintf(stderr, "could not write %s\n", qPrintable(path));
      return 1;
    }
    QElapsedTimer t;
    t.start();
    QString error;
    const QStringList read = readThroughChannel(path, &error);
    const double ms = double(t.nsecsElapsed()) / 1e6;
    const auto parsed = qv::ingredients::ReceiptParserService::instance().parseReceiptLines(read);
    const auto rows = qv::ingredients::IngredientMatcher::matchReceiptItems(shop, parsed.items);
    const int ok = qvtest::itemLinesRight(r.items, rows);
    right += ok;
    lines += int(r.items.size());
    const QImage picture(path);
    std::printf("%-18s %4d x %-4d %3.0f dpi  %d/%d item lines right  %7.0f ms%s%s\n", qPrintable(r.name), picture.width(),
                picture.height(), r.look.dpi, ok, int(r.items.size()), ms, error.isEmpty() ? "" : "  ",
                qPrintable(error));
    if (verbose) {
      for (const QString& l : read) std::printf("    | %s\n", qPrintable(l));
      for (const auto& row : rows)
        std::printf("    > %s -> %s  %g x  = %.2f\n", qPrintable(row.receiptRawName),
                    row.ingredient ? qPrintable(row.ingredient->value("name").toString()) : "-", row.quantity,
                    row.lineTotal);
    }
  }
  const double share = lines ? 100.0 * right / lines : 0;
  std::printf("overall: %d/%d item lines right (%.1f %%, target >= 90 %%)\n", right, lines, share);
  return share >= 90 ? 0 : 2;
}
