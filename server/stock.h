// Product stock of the retail (barcode) goods: the balance is the goods'
// `retail_details.stock` (the same figure "/master-products" reports), every
// change is one transaction with its product lines (stock_api.cpp).
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace qvs {
class Db;
namespace stock {

// Creates the stock tables when missing; safe before every use.
void stockSchema(Db& db);
// A month of goods-in batches and adjustments for the store's retail goods,
// ending at their present stock with a few goods low (5 or fewer) and two
// out of stock; once per store ("admin demo-stock"). How many transactions
// were written (0 when the store has some already or has no retail goods).
int seedDemoStock(Db& db, const QString& brandId, const QDateTime& now);

// A paid sale: the retail goods on the paid lines of the orders leave the
// stock in one "sale" transaction (its ref_no the payment id), once per
// payment. How many lines were written.
int bookSaleStock(Db& db, const QString& brandId, const QString& paymentId, const QStringList& orderIds,
                  const QString& at);
// That sale cancelled: its goods come back in one "sale_reversal"
// transaction, once per payment.
int reverseSaleStock(Db& db, const QString& brandId, const QString& paymentId, const QString& at);

}  // namespace stock
}  // namespace qvs
