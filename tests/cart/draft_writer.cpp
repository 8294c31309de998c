// A child process for the draft restart test: adds the same product to a
// walk-in bill the given number of times, writing each add to the draft, then
// waits to be killed.
#include <QCoreApplication>
#include <cstdio>

#include "cart/line_pricing.h"
#include "cart/walk_in_bill.h"
#include "cart/walk_in_draft_store.h"
#include "cart/bill_totals.h"
#include "core/clock.h"
#include "data/database_helper.h"

namespace {
QCoro::Task<> addThenWait(int adds) {
  std::printf("path %s\n", qv::DatabaseHelper::databasePath().toUtf8().constData());
  std::fflush(stdout);
  qv::cart::WalkInDraftStore store(QStringLiteral("brand-1"));
  qv::cart::WalkInBill bill;
  const QVariantMap product{{"id", "p-1"}, {"name", "ชาเย็น"}, {"price", 45.0}};
  for (int i = 0; i < adds; ++i) {
    const QVariantMap price = qv::cart::calculatePrice(product, "normal", {}, qv::nowUtc().toLocalTime());
    const qv::cart::AddResult r = qv::cart::addProductToWalkIn(bill, product, price);
    qv::cart::BillInput in;
    in.cartLines = &bill.cartLines;
    auto write = store.persistWalkInCartItem(qv::cart::isoNowUtc(), r.draftOrderId, r.orderItemId, price, product,
                                             r.quantity, {}, qv::cart::rawTotal(in));
    co_await std::move(write);
    std::printf("added %d\n", i + 1);
    std::fflush(stdout);
  }
}
}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setOrganizationName("Quorvane");
  QCoreApplication::setApplicationName("quorvane-draft-writer");
  auto run = addThenWait(argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 3);
  return app.exec();
}
