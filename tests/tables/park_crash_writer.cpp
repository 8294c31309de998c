// A child process for the park crash test: over and over, a walk-in bill of
// three lines is stored as its draft, then handed to a table and parked the
// way the POS does it (the table's rows, the draft's removal and the send's
// queue entry in one write). It prints each bill before the hand-over and
// after it, until it is killed.
#include <QCoreApplication>
#include <cstdio>

#include "cart/walk_in_bill.h"
#include "data/database_helper.h"
#include "tables/table_order_rules.h"
#include "tables/table_order_store.h"

namespace {

QCoro::Task<> writeForever() {
  using namespace qv;
  std::printf("path %s\n", DatabaseHelper::databasePath().toUtf8().constData());
  std::fflush(stdout);
  const QString brand = QStringLiteral("brand-1");
  for (int i = 0;; ++i) {
    const QString draft = cart::newUuid();
    QList<QVariantMap> lines;
    for (int n = 0; n < 3; ++n)
      lines << QVariantMap{
          {"order_item_id", cart::newUuid()},        {"order_id", draft}, {"id", QStringLiteral("P%1").arg(n)},
          {"name", QStringLiteral("เมนู %1").arg(n)}, {"price", 40.0 + n}, {"qty", n + 1}};
    auto drafting = tables::TableOrderStore::writeWalkInDraft(brand, draft, lines, 0.0, cart::isoNowUtc());
    co_await std::move(drafting);
    const QString order = cart::newUuid();
    std::printf("draft %s %s\n", draft.toUtf8().constData(), order.toUtf8().constData());
    std::fflush(stdout);
    const QString now = cart::isoNowUtc();
    const QVariantMap tableOrder{
        {"id", order}, {"table_id", QStringLiteral("T1")}, {"table_label", QStringLiteral("A1")}};
    tables::OrderSave job;
    job.orderRow = tables::localOrderRow(tableOrder, order, brand, 0.0, QStringLiteral("pending"), now);
    QList<QVariantMap> live;
    for (const QVariantMap& c : lines) live << tables::tableLineFromCartLine(c, order, now);
    for (const QVariantMap& l : live) job.itemRows << tables::parkItemRow(l, order, now);
    job.releaseDraftId = draft;
    job.queueEntry = QVariantMap{{"type", QStringLiteral("SAVE_TABLE_ORDER")},
                                 {"payload", tables::saveTableOrderPayload(job.orderRow, live, std::nullopt, now)}};
    auto parking = tables::TableOrderStore::save(job);
    co_await std::move(parking);
    std::printf("parked %s\n", order.toUtf8().constData());
    std::fflush(stdout);
  }
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setOrganizationName("Quorvane");
  QCoreApplication::setApplicationName("quorvane-park-crash-writer");
  qputenv("QT_LOGGING_RULES", "*.debug=false");
  auto run = writeForever();
  return app.exec();
}
