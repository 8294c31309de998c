/*
 * Turns the server's limits into stored JSON and back through one table, which ties each key name
 * to a field and its range. merge() checks "KEY=VALUE" pairs against the table and returns the
 * JSON to store; fromJson() lays such JSON over the defaults. Both hold values to the same ranges,
 * but merge() refuses what lies outside while fromJson() pulls it to the nearest bound. toJson()
 * writes out every limit in the table, defaults included.
 */
#include "server_limits.h"

namespace qvs {

namespace {

struct Key {
  const char* name;
  // A pointer to member, so one loop can read or write any limit: l.*k.field is that field of the
  // object l.
  qint64 Limits::*field;
  qint64 min, max;
};

// A field takes part in loading, merging and output only through its row here. The largest
// maximum, 2^40, is far below 2^53, so every allowed value passes through a JSON double unchanged.
const Key kKeys[] = {
    {"head-deadline-ms", &Limits::headDeadlineMs, 100, 3600000},
    {"body-bytes-per-sec", &Limits::bodyBytesPerSec, 1, qint64(1) << 40},
    {"idle-ms", &Limits::idleMs, 100, 3600000},
    {"max-in-flight", &Limits::maxInFlight, 1, 1024},
    {"max-unsent-bytes", &Limits::maxUnsentBytes, 4096, qint64(1) << 32},
    {"signin-failures", &Limits::signInFailures, 1, 1000000000},
    {"signin-window-secs", &Limits::signInWindowSecs, 1, 86400},
    {"signin-account-failures", &Limits::signInAccountFailures, 1, 1000000000},
    {"signups-per-address", &Limits::signUpsPerAddress, 1, 1000000000},
    {"signup-window-secs", &Limits::signUpWindowSecs, 1, 86400},
    {"table-passcode-misses", &Limits::tablePasscodeMisses, 1, 1000000000},
    {"table-passcode-window-secs", &Limits::tablePasscodeWindowSecs, 1, 86400},
    {"hash-threads", &Limits::hashThreads, 0, 64},
    {"hash-queue", &Limits::hashQueue, 1, 100000},
    {"ws-max-message-bytes", &Limits::wsMaxMessageBytes, 1024, qint64(1) << 30},
    {"ws-max-joins", &Limits::wsMaxJoins, 1, 10000},
    {"ws-max-sockets-per-address", &Limits::wsMaxSocketsPerAddress, 1, 100000},
    {"ws-max-unsent-bytes", &Limits::wsMaxUnsentBytes, 4096, qint64(1) << 32},
    {"settings-body-bytes", &Limits::settingsBodyBytes, 1024, qint64(1) << 30},
    {"settings-max-keys", &Limits::settingsMaxKeys, 1, 1000000},
    {"settings-value-bytes", &Limits::settingsValueBytes, 64, qint64(1) << 30},
    {"settings-config-bytes", &Limits::settingsConfigBytes, 1024, qint64(1) << 30},
    {"discounts", &Limits::storeDiscounts, 1, 1000000},
    {"discount-products", &Limits::storeDiscountProducts, 1, 100000000},
    {"menu-products", &Limits::storeMenuProducts, 1, 1000000},
    {"retail-products", &Limits::storeRetailProducts, 1, 1000000},
    {"product-bytes", &Limits::productBytes, 256, qint64(1) << 30},
    {"product-option-groups", &Limits::productOptionGroups, 1, 10000},
    {"product-options-bytes", &Limits::productOptionsBytes, 64, qint64(1) << 30},
    {"topping-groups", &Limits::storeToppingGroups, 1, 1000000},
    {"topping-group-bytes", &Limits::toppingGroupBytes, 64, qint64(1) << 30},
    {"categories", &Limits::storeCategories, 1, 1000000},
    {"banners", &Limits::storeBanners, 1, 1000000},
    {"tables", &Limits::storeTables, 1, 1000000},
    {"report-list-rows", &Limits::reportListRows, 10, 1000000},
    {"load-threads", &Limits::loadThreads, 1, 64},
    {"loads-per-store", &Limits::loadsPerStore, 1, 10000},
    {"loads-queued-per-store", &Limits::loadsQueuedPerStore, 0, 100000},
    {"upload-bytes", &Limits::uploadBytes, 1024, qint64(1) << 40},
    {"upload-files", &Limits::uploadFiles, 1, 100000000},
};

}  // namespace

Limits Limits::fromJson(const QJsonObject& stored) {
  Limits l;
  for (const Key& k : kKeys) {
    const QJsonValue v = stored.value(QLatin1String(k.name));
    // A missing or non-number value keeps the default. A stored idle-ms of 50 becomes 100, the
    // row's minimum, and 250.7 becomes 250.
    if (v.isDouble()) l.*k.field = qBound(k.min, qint64(v.toDouble()), k.max);
  }
  return l;
}

std::optional<QJsonObject> Limits::merge(const QJsonObject& stored, const QStringList& pairs, QString* error) {
  // Works on a copy, so a bad pair discards the earlier ones of the same call too. Of two pairs
  // with the same key the later wins.
  QJsonObject out = stored;
  for (const QString& pair : pairs) {
    const qsizetype eq = pair.indexOf(QLatin1Char('='));
    // Without "=", eq is -1 and left() returns the whole text: "idle-ms" alone still finds its
    // row, then fails on ok and gets the message with the range.
    const QString name = pair.left(eq);
    const Key* key = nullptr;
    for (const Key& k : kKeys)
      if (name == QLatin1String(k.name)) key = &k;
    bool ok = false;
    const qint64 value = eq > 0 ? pair.mid(eq + 1).toLongLong(&ok) : 0;
    if (!key || !ok || value < key->min || value > key->max) {
      QStringList names;
      for (const Key& k : kKeys) names << QString::fromLatin1(k.name);
      *error = key ? QStringLiteral("%1: expected a whole number from %2 to %3").arg(name).arg(key->min).arg(key->max)
                   : QStringLiteral("expected KEY=VALUE with KEY one of %1, got %2")
                         .arg(names.join(QLatin1String(", ")), pair);
      return std::nullopt;
    }
    out.insert(name, double(value));
  }
  return out;
}

QJsonObject Limits::toJson() const {
  QJsonObject o;
  for (const Key& k : kKeys) o.insert(QLatin1String(k.name), double(this->*k.field));
  return o;
}

}  // namespace qvs
