// What one client may cost the server: deadlines of a connection, answers
// and requests in flight, sign-in and sign-up attempts, table passcodes that
// open nothing, password checks queued, realtime sockets (message sizes,
// channels, sockets per address, unsent messages), a store's configuration,
// the lists every device of a store loads, the workers that build those
// loads, and uploaded pictures. Set with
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
  // What every device of a store loads ("/pos/init" and the screens'
  // lists): the largest store these allow answers 13.3 MiB, under half of
  // the program's 32 MiB answer cap.
  qint64 storeDiscounts = 200;           // discounts of a store
  qint64 storeDiscountProducts = 10000;  // products named by its discounts, together
  qint64 storeMenuProducts = 500;        // its menu (food) products
  qint64 storeRetailProducts = 2000;     // its retail (barcode) goods
  qint64 productBytes = 2048;            // one product's texts (name, codes, picture links, description) as JSON
  qint64 productOptionGroups = 20;       // option groups of one product, and shared topping groups it names
  qint64 productOptionsBytes = 8192;     // one product's option groups as JSON
  qint64 storeToppingGroups = 100;       // shared topping groups of a store
  qint64 toppingGroupBytes = 8192;       // one topping group's choices as JSON
  qint64 storeCategories = 200;          // its food categories, and its retail categories (each)
  qint64 storeBanners = 50;              // its storefront banners
  qint64 storeTables = 500;              // its tables
  qint64 reportListRows = 5000;          // rows of a sales report's full item and topping lists (its
                                         // counts and sums still cover every item)
  qint64 loadThreads = 4;                // workers building those loads off the event thread
  qint64 loadsPerStore = 3;              // loads of one store on the workers at once (so one store
                                         // leaves a worker to the others); the rest wait their turn
  qint64 loadsQueuedPerStore = 64;       // loads of one store waiting; beyond, 503
  qint64 uploadBytes = 256LL << 20;      // pictures uploaded for one store, its members' own folders included ...
  qint64 uploadFiles = 2000;             // ... and their number; beyond either, 413

  // The stored keys over the defaults; unknown keys are ignored.
  static Limits fromJson(const QJsonObject& stored);
  // "KEY=VALUE" pairs merged into the stored keys; nothing on a bad pair,
  // with the reason in *error.
  static std::optional<QJsonObject> merge(const QJsonObject& stored, const QStringList& pairs, QString* error);
  QJsonObject toJson() const;
};

}  // namespace qvs
