// A child process for the crash-safety test: writes payments one after the
// other and prints the order id of each one after its commit, until killed.
#include <QCoreApplication>
#include <cstdio>

#include "data/database_helper.h"
#include "data/payment_repository.h"
#include "payment_sample.h"

namespace {
QCoro::Task<> writeForever() {
  qv::PaymentRepository repo(qv::DatabaseHelper::instance());
  std::printf("path %s\n", qv::DatabaseHelper::databasePath().toUtf8().constData());
  std::fflush(stdout);
  for (int i = 0;; ++i) {
    const QString id = QStringLiteral("crash-%1").arg(i);
    const dbtest::SamplePayment p = dbtest::samplePayment(id, 10);
    auto save = repo.savePaymentToLocal(p.items, p.order, p.payment, p.sync);
    co_await std::move(save);
    std::printf("committed %s\n", id.toUtf8().constData());
    std::fflush(stdout);
  }
}
}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setOrganizationName("Quorvane");
  QCoreApplication::setApplicationName("quorvane-crash-writer");
  qputenv("QT_LOGGING_RULES", "*.debug=false");
  auto run = writeForever();
  return app.exec();
}
