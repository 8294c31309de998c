// What later features hand to the POS screen. The POS names none of them:
// printing registers its kitchen-ticket queue here, checkout its pay flow, and
// features that work on an open screen (the bill's keys and scanner, the table picker, the guided
// tour) register to be told when a screen starts and ends.
#pragma once

#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <QWidget>
#include <array>
#include <functional>
#include <vector>

#include <qcoro/qcorotask.h>

namespace qv {

class PosScreenState;

// Where the kitchen tickets of incoming orders go.
class KitchenTicketQueue {
 public:
  virtual ~KitchenTicketQueue() = default;
  // The order is being queued, is queued, printed or given up.
  virtual QCoro::Task<bool> isOrderHandled(QString brandId, QString orderId) = 0;
  virtual QCoro::Task<> enqueueReceipt(QString brandId, QVariantMap ticket) = 0;
};

// The anchors a guided tour of the POS points at, by label; the layouts mark
// them on every rebuild.
struct PosTourTargets {
  static const std::array<const char*, 8>& labels();
  // The widget marked for a label, or null while it is not built.
  QPointer<QWidget> menu, tabs, qr, search, categories, products, cart, payment;
};

struct PosHooks {
  // A queue other than the automatic printing's (tests record tickets).
  KitchenTicketQueue* kitchenTicketQueue = nullptr;
  // The queue in use: the registered one, else the automatic printing's.
  KitchenTicketQueue& kitchenTickets() const;

  using ScreenHook = std::function<void(PosScreenState&)>;
  // The pay flow, started by the bill's pay button. While it is empty the
  // bill shows no pay button.
  ScreenHook paymentRequested;
  // Adds one unit of a product to the selected table bill (the table-order
  // feature, which also auto-saves the order). Left empty, a tap while a
  // table bill is selected adds nothing.
  std::function<void(PosScreenState&, const QVariantMap& product, const QVariantMap& linePrice)> addToTableBill;
  // Takes the chosen lines off the selected table bill (the table-order
  // feature). Left empty, table lines cannot be removed.
  std::function<QCoro::Task<>(PosScreenState&, QList<int> indexes)> removeTableLines;
  // Edits the size, options and toppings of a line of the selected table
  // bill and saves the order (the table-order feature). Left empty, table
  // lines offer no option edit.
  std::function<QCoro::Task<>(PosScreenState&, int index)> editTableLineOptions;
  // The bill column's title action (today's takings), given the column and
  // the bill's money text. Left empty, the title opens nothing.
  std::function<void(QWidget* context, std::function<QString(double)> formatCurrency)> billTitleTapped;
  // Each is called once a screen's state is attached to its screen (before
  // its start-up load), and once when the state is disposed (before its
  // notifiers turn inert).
  std::vector<ScreenHook> screenStarted;
  std::vector<ScreenHook> screenDisposed;
};

}  // namespace qv
