/*
 * Supplies the defaults behind the POS hook points: a ticket queue that forwards to the automatic
 * printing service, the fixed list of tour labels, and the one hook registry that the screen
 * states share. Callers ask the registry for the queue, so a registered queue replaces the default
 * without any change on their side.
 */
#include "pos/pos_hooks.h"

#include "pos/pos_screen.h"
#include "pos/pos_log.h"
#include "printing/auto_print_service.h"

namespace qv {

namespace {

// The kitchen printer's own queue: persisted, retried, each order once.
class AutoPrintTicketQueue : public KitchenTicketQueue {
 public:
  QCoro::Task<bool> isOrderHandled(QString brandId, QString orderId) override {
    return AutoPrintService::instance().isOrderHandled(std::move(brandId), std::move(orderId));
  }
  QCoro::Task<> enqueueReceipt(QString brandId, QVariantMap ticket) override {
    return AutoPrintService::instance().enqueueReceipt(std::move(brandId), std::move(ticket));
  }
};

}  // namespace

KitchenTicketQueue& PosHooks::kitchenTickets() const {
  static AutoPrintTicketQueue printing;
  // The pointer is read on each call, so a queue registered later serves the next caller.
  return kitchenTicketQueue ? *kitchenTicketQueue : printing;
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
