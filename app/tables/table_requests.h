// What the table screen's parts send to "/tables" and read of its answers.
// The screen's state makes the send (its store and sign-in token); the parts
// take it, so each can be driven by a test of its own.
#pragma once

#include <QByteArray>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "net/api_service.h"

namespace qv::tables {

// One request of the store's API: method, address, body (none for a GET or
// a DELETE) and headers beyond the store's and the token. Throws as
// net::send does.
using TablesSend = std::function<QCoro::Task<ApiResponse>(QByteArray method, QString url,
                                                          std::optional<QByteArray> body, HttpHeaders extra)>;

// The answer of one POST "/tables": its status (none when none came, which
// is logged) and body.
struct TablesPost {
  std::optional<int> status;
  QByteArray body;
  // Taken: 200 or 201 with {"success": true}.
  bool accepted() const;
};

QCoro::Task<TablesPost> postTables(TablesSend send, QVariantMap body);

// DELETE "/tables?id=<id>": taken (200 with {"success": true}), or kept
// because the table's bill is still unpaid (409 "table_has_bill").
struct TableDeleted {
  bool ok = false;
  bool hasBill = false;
};
QCoro::Task<TableDeleted> deleteTableOnServer(TablesSend send, QString id);

// {"success": true} of a JSON object body.
bool saidSuccess(const QByteArray& body);
bool acceptedStatus(int status);

}  // namespace qv::tables
