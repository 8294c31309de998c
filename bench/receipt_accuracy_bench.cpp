// The recogniser on photographed receipts: the set of eleven drawn in the
// bundled fonts and photographed (tests/support/photographed_receipts.h),
// the held-out set of ten drawn the same way, and a fresh set of eleven in
// other fonts, shops and quantities, an unseen set of eleven made before
// any tuning on the fresh one, and a check set of ten made the same way
// before the per-line readings (both at first kept out of tuning, since
// studied line by line as well), a kept-out set of eleven written after
// the tuning on those, a sealed set of twelve written after the last
// tuning that had landed (none on the kept-out set yet), kept out of
// tuning until the kept-out set's was done and studied line by line since
// (unseen it read 51 of 66 before the kept-out set's study, 58 after it), and an
// untouched set of twelve written after the study of the kept-out set,
// when all seven before it were being or had been tuned on: it is kept out
// of all tuning and read for its summary only (never with -v). Each is read through
// "pos_quorvane/receipt_scanner" (the plug-in on libtesseract, as the
// goods-receipt screen reads a picture), parsed and matched against a shop
// that stocks their ingredients. An item line is right when a row has its
// ingredient, quantity and line total; -v lists each receipt's readings,
// rows and the true lines no row got right. The target: at least 90 % of
// all item lines right in each set; the median scan time of each set is
// given with it. The recogniser reads less of a picture when its deadline
// draws near, so on a machine loaded enough to slow a scan to tens of
// seconds the counts go down.
//
// Not part of the tests (they read a few of the pictures); run it from a
// Release build:
//   cmake --build --preset release --target receipt_accuracy_bench
//   QT_QPA_PLATFORM=offscreen build/release/bench/receipt_accuracy_bench [folder to keep the pictures] [-v]
//     [--set=photographed|held-out|fresh|unseen|check|kept-out|sealed|untouched] [--receipt=NAME]
// or, for one picture of one's own, its recognised lines:
//   QT_QPA_PLATFORM=offscreen build/release/bench/receipt_accuracy_bench --read PICTURE
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "ingredients/receipt_matcher.h"
#include "ingredients/receipt_parser.h"
#include "quorvane/channel.h"
#include "quorvane/engine.h"
#include "receipt_scanner/receipt_scanner_plugin.h"
#include "support/kept_out_receipts.h"
#include "support/photographed_receipts.h"
#include "support/receipt_accuracy.h"
#include "support/sealed_receipts.h"
#include "support/untouched_receipts.h"

namespace qvtest {
QString sourceDir();
}

namespace {

// The fresh set's shop: it stocks the ingredients of all three sets.
QList<QVariantMap> freshReceiptShop() {
  return qvtest::stockingAlso(qvtest::heldOutReceiptShop(), qvtest::freshReceiptIngredients(), QStringLiteral("f"));
}

// The unseen set's shop: it stocks the ingredients of all four sets.
QList<QVariantMap> unseenReceiptShop() {
  return qvtest::stockingAlso(freshReceiptShop(), qvtest::unseenReceiptIngredients(), QStringLiteral("u"));
}

// The check set's shop: it stocks the ingredients of all five sets.
QList<QVariantMap> checkReceiptShop() {
  return qvtest::stockingAlso(unseenReceiptShop(), qvtest::checkReceiptIngredients(), QStringLiteral("c"));
}

// The kept-out set's shop: it stocks the ingredients of all six sets.
QList<QVariantMap> keptOutReceiptShop() {
  return qvtest::stockingAlso(checkReceiptShop(), qvtest::keptOutReceiptIngredients(), QStringLiteral("k"));
}

// The sealed set's shop: it stocks the ingredients of all seven sets.
QList<QVariantMap> sealedReceiptShop() {
  return qvtest::stockingAlso(keptOutReceiptShop(), qvtest::sealedReceiptIngredients(), QStringLiteral("s"));
}

// The untouched set's shop: it stocks the ingredients of all eight sets.
QList<QVariantMap> untouchedReceiptShop() {
  return qvtest::stockingAlso(sealedReceiptShop(), qvtest::untouchedReceiptIngredients(), QStringLiteral("t"));
}

QStringList readThroughChannel(const QString& path, QString* error, QList<QStringList>* others = nullptr) {
  QStringList lines;
  QEventLoop loop;
  quorvane::Messenger::instance().invokeMethod(
      QStringLiteral("pos_quorvane/receipt_scanner"), QStringLiteral("scanReceipt"),
      QVariantMap{{"path", path}, {"rotation", 0}}, [&](quorvane::MethodReply reply) {
        lines = reply.value.toMap().value("lines").toStringList();
        if (others)
          for (const QVariant& v : reply.value.toMap().value("otherReadings").toList()) *others << v.toStringList();
        if (lines.isEmpty()) *error = reply.errorCode + ' ' + reply.errorMessage;
        loop.quit();
      });
  loop.exec();
  return lines;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QString keep, onlySet, onlyReceipt;
  bool verbose = false;
  static quorvane::PluginRegistrar registrar(QStringLiteral("ReceiptScannerPlugin"));
  ReceiptScannerPluginRegisterWithRegistrar(reinterpret_cast<QvPluginRegistrarRef>(&registrar));
  if (argc == 3 && QByteArray(argv[1]) == "--read") {
    QString error;
    for (const QString& l : readThroughChannel(QString::fromLocal8Bit(argv[2]), &error))
      std::printf("%s\n", qPrintable(l));
    if (!error.isEmpty()) std::printf("error: %s\n", qPrintable(error));
    return error.isEmpty() ? 0 : 1;
  }
  for (int i = 1; i < argc; ++i) {
    const QString arg = QString::fromLocal8Bit(argv[i]);
    if (arg == "-v")
      verbose = true;
    else if (arg.startsWith("--set="))
      onlySet = arg.mid(6);
    else if (arg.startsWith("--receipt="))
      onlyReceipt = arg.mid(10);
    else
      keep = QString::fromLocal8Bit(argv[i]);
  }
  QTemporaryDir temp;
  const QDir dir(keep.isEmpty() ? temp.path() : keep);
  QDir().mkpath(dir.path());
  const QString fonts = qvtest::sourceDir() + "/app/assets/fonts";
  struct Set {
    const char* title;
    QList<qvtest::PhotographedReceipt> receipts;
    QList<QVariantMap> shop;
  };
  const QList<Set> sets{
      {"photographed set", qvtest::photographedReceipts(fonts), qvtest::photographedReceiptShop()},
      {"held-out set", qvtest::heldOutPhotographedReceipts(fonts), qvtest::heldOutReceiptShop()},
      {"fresh set", qvtest::freshPhotographedReceipts(fonts), freshReceiptShop()},
      {"unseen set", qvtest::unseenPhotographedReceipts(fonts), unseenReceiptShop()},
      {"check set", qvtest::checkPhotographedReceipts(fonts), checkReceiptShop()},
      {"kept-out set", qvtest::keptOutPhotographedReceipts(fonts), keptOutReceiptShop()},
      {"sealed set", qvtest::sealedPhotographedReceipts(fonts), sealedReceiptShop()},
      {"untouched set", qvtest::untouchedPhotographedReceipts(fonts), untouchedReceiptShop()},
  };
  bool allMet = true;
  for (const Set& set : sets) {
    if (!onlySet.isEmpty() && !QString::fromLatin1(set.title).startsWith(onlySet)) continue;
    std::printf("%s:\n", set.title);
    int right = 0, lines = 0;
    std::vector<double> times;
    for (const qvtest::PhotographedReceipt& r : set.receipts) {
      if (!onlyReceipt.isEmpty() && r.name != onlyReceipt) continue;
      const QString path = dir.filePath(r.name + ".jpg");
      if (!qvtest::savePhotograph(r, path)) {
        std::fprintf(stderr, "could not write %s\n", qPrintable(path));
        return 1;
      }
      QElapsedTimer t;
      t.start();
      QString error;
      QList<QStringList> others;
      const QStringList read = readThroughChannel(path, &error, &others);
      const double ms = double(t.nsecsElapsed()) / 1e6;
      times.push_back(ms);
      const auto parsed =
          qv::ingredients::ReceiptParserService::instance().parseReceiptLines(read, QDate::currentDate(), others);
      const auto rows = qv::ingredients::IngredientMatcher::matchReceiptItems(set.shop, parsed.items);
      const int ok = qvtest::itemLinesRight(r.items, rows);
      right += ok;
      lines += int(r.items.size());
      const QImage picture(path);
      std::printf("  %-18s %4d x %-4d %3.0f dpi  %d/%d item lines right  %7.0f ms%s%s\n", qPrintable(r.name),
                  picture.width(), picture.height(), r.look.dpi, ok, int(r.items.size()), ms,
                  error.isEmpty() ? "" : "  ", qPrintable(error));
      if (verbose) {
        for (qsizetype i = 0; i < read.size(); ++i) {
          std::printf("      | %s\n", qPrintable(read.at(i)));
          for (const QString& other : others.value(i)) std::printf("      ~ %s\n", qPrintable(other));
        }
        for (const auto& row : rows)
          std::printf("      > %s -> %s  %g x  = %.2f\n", qPrintable(row.receiptRawName),
                      row.ingredient ? qPrintable(row.ingredient->value("name").toString()) : "-", row.quantity,
                      row.lineTotal);
        // The true lines no row got right.
        for (const qvtest::TrueItem& t : r.items)
          if (qvtest::itemLinesRight({t}, rows) == 0)
            std::printf("      ! %s  %g x  = %.2f\n", qPrintable(t.ingredient), t.quantity, t.lineTotal);
      }
    }
    std::sort(times.begin(), times.end());
    const double median = times.empty()      ? 0
                          : times.size() % 2 ? times[times.size() / 2]
                                             : (times[times.size() / 2 - 1] + times[times.size() / 2]) / 2;
    const double share = lines ? 100.0 * right / lines : 0;
    std::printf("  %s: %d/%d item lines right (%.1f %%, target >= 90 %%), median scan %.0f ms\n", set.title, right,
                lines, share, median);
    allMet = allMet && share >= 90;
  }
  return allMet ? 0 : 2;
}
