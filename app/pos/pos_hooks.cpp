#include "pos/pos_hooks.h"

#include <QDebug>
#include <QSet>

#include "core/value_reader.h"
#include "pos/pos_screen.h"
#include "pos/pos_log.h"

namespace qv {

namespace {

// Until the printing side registers its queue, orders are claimed in memory
// (so each one is still handed on once) and their tickets only logged.
class LoggingTicketQueue : public KitchenTicketQueue {
 public:
  bool isOrderHandled(const QString& brandId, const QString& orderId) override {
    return claimed_.contains(brandId + QStringLiteral("::") + orderId);
  }
  QCoro::Task<> enqueueReceipt(QString brandId, QVariantMap ticket) override {
    const QString id = read::trimmed(ticket.value("order_id"));
    if (!id.isEmpty()) claimed_.insert(brandId + QStringLiteral("::") + id);
    qCDebug(qv::lcPos).noquote() << "🖨️ [AutoPrint] kitchen ticket (no printer queue on this build):" << id;
    co_return;
  }

 private:
  QSet<QString> claimed_;
};

}  // namespace

KitchenTicketQueue& PosHooks::kitchenTickets() const {
  static LoggingTicketQueue fallback;
  return kitchenTicketQueue ? *kitchenTicketQueue : fallback;
}

const std::array<const char*, 8>& PosTourTargets::labels() {
  static const std::array<const char*, 8> l{"pos-tour-menu",   "pos-tour-tabs",       "pos-tour-qr",
                                            "pos-tour-search", "pos-tour-categories", "pos-tour-products",
                                            "pos-tour-cart",   "pos-tour-payment"};
  return l;
}

PosHooks& PosScreenState::hooks() {
  static PosHooks registered;
  return registered;
}

}  // namespace qv
