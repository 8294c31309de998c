// What one client may cost the server: deadlines of a connection, answers
// and requests in flight, sign-in and sign-up attempts, table passcodes that
// open nothing, password checks queued, realtime sockets (message sizes,
// channels, sockets per address, unsent messages), a store's configuration
// and uploaded pictures. Set with
// "admin limits KEY=VALUE..." (stored in the data folder) and read when the
// server starts.
#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <optional>

namespace qvs {

struct Limits {
  qint64 headDeadlineMs = 10000;        // TLS handshake, and a request head from its first byte
  qint64 bodyBytesPerSec = 32768;       // a body may take the head deadline plus its size at this rate
  qint64 idleMs = 30000;                // a connection with nothing to do
  qint64 maxInFlight = 16;              // requests read on a connection ahead of their answers
  qint64 maxUnsentBytes = 1 << 20;      // answers written but not yet taken by the client
  qint64 signInFailures = 5;            // failed sign-ins per address ...
  qint64 signInWindowSecs = 60;         // ... within this window
  qint64 signInAccountFailures = 20;    // per account; past them only addresses it signed in from go on
  qint64 signUpsPerAddress = 10;        // sign-ups per address ...
  qint64 signUpWindowSecs = 600;        // ... within this window
  qint64 tablePasscodeMisses = 10;      // customer orders whose passcode or link opens no table, per address ...
  qint64 tablePasscodeWindowSecs = 60;  // ... within this window
  qint64 hashThreads = 0;               // password-check workers; 0: half the cores, at least 1
  qint64 hashQueue = 32;                // password checks waiting or running, beyond that 503
  qint64 wsMaxMessageBytes = 65536;     // realtime socket frame and message
  qint64 wsMaxJoins = 16;               // channels joined on one realtime socket
  qint64 wsMaxSocketsPerAddress = 64;   // realtime sockets open from one address
  qint64 wsMaxUnsentBytes = 1 << 20;    // messages a realtime client has not taken; beyond, it is closed
  qint64 settingsBodyBytes = 65536;     // one "/settings" change
  qint64 settingsMaxKeys = 256;         // keys of a store's configuration
  qint64 settingsValueBytes = 16384;    // one value of it, as JSON
  qint64 settingsConfigBytes = 262144;  // the whole of it, as JSON
  qint64 uploadBytes = 256LL << 20;     // pictures uploaded for one store (or one user's own folders) ...
  qint64 uploadFiles = 2000;            // ... and their number; beyond either, 413

  // The stored keys over the defaults; unknown keys are ignored.
  static Limits fromJson(const QJsonObject& stored);
  // "KEY=VALUE" pairs merged into the stored keys; nothing on a bad pair,
  // with the reason in *error.
  static std::optional<QJsonObject> merge(const QJsonObject& stored, const QStringList& pairs, QString* error);
  QJsonObject toJson() const;
};

}  // namespace qvs
