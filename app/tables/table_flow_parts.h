// What the table flows share, private to tables/: small readers of a table
// bill, the push token, the walk-in drafts a failed park left to release,
// and the park's write and send (defined with the park in table_bill_flow),
// which the table actions reuse before a move or merge.
#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "tables/table_order_store.h"
#include "tables/tables_dialogs.h"

namespace qv {
class PosScreenState;
}

namespace qv::tables::flow {

using State = std::shared_ptr<PosScreenState>;

inline constexpr int kNotificationTimeoutMs = 15000;

// The picker over the screen's table data; an order dragged in it is
// written into the screen's table list at once and published again.
TablePickerRequest pickerRequest(const State& s, std::optional<QString> title, std::optional<QString> subtitle,
                                 bool withActions);

// The preference that names the table bill on screen, per store.
QString activeKey(const PosScreenState& s);
// A picked table's label ("โต๊ะ ?" when it has none).
QString tableLabelOfPicked(const QVariantMap& table);
// The push token of this platform, when it has one.
QCoro::Task<std::optional<QString>> messagingToken();
// The first unpaid group of the table (by id, ignoring letter case).
std::optional<QVariantMap> groupOfTable(const PosScreenState& s, const QString& tableId);
QList<QVariantMap> liveLinesOf(const QVariantList& items);
// The rows of a table order as it stands: its live lines, and its row
// ("cancelled" once nothing is live).
OrderSave orderRowsJob(const PosScreenState& s, const QVariantMap& order, const QString& id);

// Walk-in drafts whose lines a park that failed had taken over, by the
// table order holding them now: the next stored save of that order removes
// the draft's rows with its own, so the lines are never in both.
QHash<QString, QString>& draftsToRelease();
std::optional<QString> draftToReleaseWith(const QVariantMap& order);

QCoro::Task<> refreshPendingCount();
// Tells the store's other devices; a failure is dropped.
QCoro::Task<> sendNotification(QVariantMap body);

// The rows of a park as written: the order row, the lines as kept in
// memory afterwards, the send body and its queue entry's id.
struct ParkRows {
  QString orderId;
  QVariantMap orderRow;
  QVariantList savedItems;
  QVariantMap payload;
  qint64 queueId = 0;
};
// Writes the selected bill's rows with their queue entry, in one
// transaction; throws unless both are written.
QCoro::Task<ParkRows> writeParkRows(State s, std::optional<QString> releaseDraftId, std::optional<QString> token);

enum class SendOutcome { accepted, refused, unreachable };
// Posts a stored bill to the backend; its queue entry goes once the
// backend took it.
QCoro::Task<SendOutcome> sendSavedOrder(QVariantMap payload, qint64 queueId);

}  // namespace qv::tables::flow
