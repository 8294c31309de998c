// The retail side of the demo: the tables of retail details, repeated
// creates and the maker's central catalogue; a central catalogue of 2,000
// generated entries (a third of them packs, some marked, some only by name;
// 20 share a barcode with the demo goods), seeded with the demo store; and
// the demo store's 30 barcode goods in 3 master categories, added by "admin
// demo-retail" (as the demo bills are), so the seeded store the tests start
// from keeps its menu alone.
#pragma once

#include <QString>
#include <QStringList>

namespace qvs {
class Db;
namespace demo {

// Creates the retail tables when missing; safe before every use.
void retailSchema(Db& db);
// A valid EAN-13: the 12 digits given and their check digit.
QString ean13(const QString& twelveDigits);
// The demo store's goods in their master categories, inside the caller's
// transaction.
void seedDemoRetail(Db& db, const QString& brandId, const QString& now);
// The same in a transaction of its own, once ("admin demo-retail"): how
// many goods were written (0 when the store has retail goods already).
int seedDemoRetailGoods(Db& db, const QString& brandId);
// The barcodes the demo goods get, in their order.
QStringList demoStoreBarcodes(int n);
// The central catalogue of 2,000 entries, written only when it is empty;
// its first 20 share a barcode with the demo goods.
void seedCentralCatalogue(Db& db);
// A central catalogue of n generated entries (n / 3 packs), for tests and
// benchmarks; replaces what is there.
void writeCentralCatalogue(Db& db, int n, const QStringList& sharedBarcodes);

}  // namespace demo
}  // namespace qvs
