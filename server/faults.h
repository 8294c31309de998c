// Faults set from the command line ("admin fault METHOD PATH STATUS|drop|holdMS
// N") for trying out how the program meets a refusing, silent or slow server:
// the next N requests of a path get that status without being handled, or are
// handled and lose their answer, or are handled and answered MS ms later (so
// a later request can overtake them). Kept in the data folder, so a running
// server picks them up at its next request.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace qvs {

class Store;

namespace faults {

// What one request meets: a status answered instead of the handler, or the
// handler's answer dropped (the connection cut after its work committed).
struct Hit {
  int status = 0;
  bool drop = false;
  int holdMs = 0;  // the handler's answer, as it was, sent this much later
};

// Stores a fault from "METHOD PATH STATUS|drop|holdMS N" (MS 1 to 60000). METHOD is GET, POST,
// PATCH, DELETE or "*"; PATH is the path as the server sees it ("/api/products"),
// a prefix when it ends in "/"; STATUS is 100 to 599; N = 0 clears the
// fault of that method and path. False with the reason on bad arguments.
bool set(Store& store, const QStringList& args, QString* error);

// The fault the request meets, counted down; nothing when none is set.
std::optional<Hit> take(Store& store, const QByteArray& method, const QString& path);

}  // namespace faults
}  // namespace qvs
