// The retail side of the demo: the tables of retail details, repeated
// creates and the maker's central catalogue, the demo store's 30 barcode
// goods in 3 master categories, and a central catalogue of 2,000 generated
// entries (a third of them packs, some marked, some only by name; 20 share a
// barcode with the store's goods).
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
// The demo store's goods and the central catalogue, inside the caller's
// transaction. The central catalogue is written only when it is empty.
void seedDemoRetail(Db& db, const QString& brandId, const QString& now);
// A central catalogue of n generated entries (n / 3 packs), for tests and
// benchmarks; replaces what is there.
void writeCentralCatalogue(Db& db, int n, const QStringList& sharedBarcodes);

}  // namespace demo
}  // namespace qvs
