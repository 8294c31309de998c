// The table bill's records as plain functions of their inputs: the lines a
// walk-in bill hands to a table and back, the table tokens, the order id a
// save uses, the rows and payloads a save, a park, a cancel and the kitchen
// ticket are made of, and the held-bill numbers. None of them touches the
// screen, the database or the network.
#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <functional>
#include <optional>

namespace qv::tables {

// ---- lines between the walk-in bill and a table --------------------------
// A walk-in line as a line of the table order orderId (no staff fields).
QVariantMap tableLineFromCartLine(const QVariantMap& cartLine, const QString& orderId, const QString& createdAt);
// The same, added by staff to an existing bill.
QVariantMap staffLineFromCartLine(const QVariantMap& cartLine, const QString& orderId, const QString& createdAt,
                                  const QString& staffId);
// An unsent table line as a walk-in line of the draft draftId.
QVariantMap cartLineFromTableLine(const QVariantMap& tableLine, const QString& draftId);
// The unsent lines of an order: local, not cancelled.
QList<QVariantMap> unsentLines(const QVariantMap& order);
// Moves unsent lines into the walk-in lines: a like line (product, variant,
// note, toppings) grows, else the line is appended.
void transferIntoWalkIn(QList<QVariantMap>& cartLines, const QList<QVariantMap>& moved, const QString& draftId);
// The order's lines without the local ones (cancelled local ones too).
QVariantList withoutLocalLines(const QVariantList& lines);
// One unit of a product on a table bill: a like staff line grows, else a new
// staff line is appended. Returns the index of the line.
int addProductToTableLines(QVariantList& lines, const QVariantMap& product, const QVariantMap& linePrice,
                           const QString& orderId, const QString& staffId, const QString& addTime);

// The line is a change made on this device, to be saved: a row the backend
// already holds keeps the count it holds there as cloud_qty.
void markChangedHere(QVariantMap& line);
// A table line with the size, option note and toppings the customisation
// dialog gave (variant, note, toppings); newPrice is the price of the
// result's size and is read only when the size changed.
QVariantMap customisedTableLine(QVariantMap line, const QVariantMap& result, const QVariantMap& newPrice);

// The first group whose table id equals tableId, ignoring letter case;
// groups known only by a token never match.
std::optional<QVariantMap> groupForTable(const QList<QVariantMap>& groups, const QString& tableId);

// ---- saving ---------------------------------------------------------------
// The order's own id when a UUID, else its first UUID source id, else none.
std::optional<QString> existingOrderId(const QVariantMap& order);
QString tableLabelOf(const QVariantMap& order);
// Live lines, each kept with a unique UUID id (the park renews the others).
QList<QVariantMap> renewLineIds(const QList<QVariantMap>& live, const std::function<QString()>& newUuid);
// The orders row of a table order kept on this device.
QVariantMap localOrderRow(const QVariantMap& order, const QString& id, const QString& brandId, double total,
                          const QString& status, const QString& now);
// With the line's is_local and cloud_qty marks (DatabaseHelper::ensureOrderItemLocalColumns).
QVariantMap autoSaveItemRow(const QVariantMap& line, const QString& orderId, const QString& now,
                            const std::function<QString()>& newUuid);
QVariantMap parkItemRow(const QVariantMap& line, const QString& orderId, const QString& now);
// Empty when the line has no id to be stored under.
QVariantMap cancelledItemRow(const QVariantMap& line, const QString& orderId, const QString& now);
// The body of a save_table_order send.
QVariantMap saveTableOrderPayload(const QVariantMap& orderRow, const QList<QVariantMap>& liveLines,
                                  const std::optional<QString>& fcmToken, const QString& now);
QVariantMap tableUpdateNotification(const QString& brandId, const QString& message, const QString& type,
                                    const QString& title, const std::optional<QString>& fcmToken);
// A direct send counts only when the answer is 200 or 201 and its JSON says
// success true, as the sync worker decides.
bool sendAccepted(int status, const QString& body);

// ---- kitchen ticket ---------------------------------------------------------
struct KitchenTicketInput {
  std::optional<QVariantMap> tableOrder;
  QList<QVariantMap> cartLines;
  std::optional<QString> walkInDraftOrderId;
  QString brandId;
  QVariantMap brandRecord;
  QString cashierName;
  qint64 nowMs = 0;
  QString createdAtLocal;
};
// The items of the live lines; none when nothing is live.
QVariantList kitchenTicketItems(const KitchenTicketInput& in);
// The ticket without its paper size.
QVariantMap kitchenTicket(const KitchenTicketInput& in);

// ---- cancelling lines ---------------------------------------------------------
QString lineKey(const QVariantMap& line);
// The order a line belongs to: its own UUID order id, else the unpaid order
// holding it, else the first UUID source id; else what was found.
QString resolveLineOrderId(const QVariantMap& line, const QList<QVariantMap>& unpaidOrders,
                           const QVariantMap& selected);
QVariantMap cancelItemPayload(const QString& itemId, const QString& orderId, const QString& brandId,
                              const QString& cancelledAt, const std::optional<QString>& fcmToken);
// The line with key marked cancelled in a list of lines; true when any was.
bool markCancelled(QVariantList& lines, const QString& key, const QString& at, const QString& by);

// ---- the table's ordering link ------------------------------------------------
// The origin of the shop's customer ordering pages (QV_SHOP_WEB_BASE, else
// the backend's base), without a trailing slash.
QString shopWebBase();
// The customer ordering link of a table: base, "/shop/", the shop id,
// "/table/", the table id and, unless the mode is "static", the token right
// after the table id. Ids and token are trimmed; nothing is encoded.
QString tableOrderUrl(const QString& webBase, const QString& brandId, const QString& tableId, const QString& qrMode,
                      const QString& token);

// ---- held bills ---------------------------------------------------------------
// The number a held bill's label carries ("พักบิล 3" gives 3), else 0.
int heldBillNumber(const QString& label);
int nextHeldBillNumber(const QStringList& labels);
// Held lines into the bill: a like line (id, variant, toppings, note) grows,
// else a copy with a new line id is appended.
void mergeHeldLines(QList<QVariantMap>& cartLines, const QList<QVariantMap>& held,
                    const std::function<QString()>& newUuid);

}  // namespace qv::tables
