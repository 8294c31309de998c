/*
 * Keeps the faults as one compact JSON array in a single store setting, read afresh on each call
 * and not cached here. set checks all four arguments before it touches the store, then rewrites
 * the array with one entry changed. take scans the array in order, spends one count of the first
 * entry that matches and saves the array before it returns the hit.
 */
#include "faults.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "store.h"

namespace qvs::faults {

namespace {

const QString kKey = QStringLiteral("faults");

// Missing or unparsable text gives an empty array, which reads as no faults.
QJsonArray stored(Store& store) { return QJsonDocument::fromJson(store.setting(kKey).toUtf8()).array(); }

void keep(Store& store, const QJsonArray& list) {
  store.setSetting(kKey, QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact)));
}

// "/api/" matches "/api/products" but not "/api"; "/api" matches only itself.
bool pathMatches(const QString& pattern, const QString& path) {
  return pattern.endsWith(QLatin1Char('/')) ? path.startsWith(pattern) : path == pattern;
}

}  // namespace

bool set(Store& store, const QStringList& args, QString* error) {
  const auto refuse = [error](const QString& why) {
    if (error) *error = why;
    return false;
  };
  if (args.size() != 4) return refuse(QStringLiteral("expected METHOD PATH STATUS|drop|holdMS N"));
  const QString method = args[0].toUpper();
  static const QStringList kMethods{QStringLiteral("GET"), QStringLiteral("POST"), QStringLiteral("PATCH"),
                                    QStringLiteral("DELETE"), QStringLiteral("*")};
  if (!kMethods.contains(method)) return refuse(QStringLiteral("METHOD: expected GET, POST, PATCH, DELETE or *"));
  const QString path = args[1];
  if (!path.startsWith(QLatin1Char('/'))) return refuse(QStringLiteral("PATH: expected a path starting with /"));
  const bool drop = args[2] == QLatin1String("drop");
  bool ok = false;
  int holdMs = 0;
  if (args[2].startsWith(QLatin1String("hold"))) {
    holdMs = args[2].mid(4).toInt(&ok);
    if (!ok || holdMs < 1 || holdMs > 60000) return refuse(QStringLiteral("holdMS: expected 1 to 60000 ms"));
  }
  // A valid hold is at least 1, so holdMs == 0 means the argument was no hold: "hold250" gives
  // holdMs 250 and status 0, "503" is parsed here.
  const int status = drop || holdMs > 0 ? 0 : args[2].toInt(&ok);
  if (!drop && holdMs == 0 && (!ok || status < 100 || status > 599))
    return refuse(QStringLiteral("STATUS: expected 100 to 599, drop or holdMS"));
  const int n = args[3].toInt(&ok);
  if (!ok || n < 0) return refuse(QStringLiteral("N: expected a count >= 0"));

  QJsonArray list;
  // Leaving out the old entry makes a repeated set replace the count, not add to it; with N = 0
  // nothing is appended below, which clears the fault.
  for (const QJsonValue& v : stored(store)) {
    const QJsonObject f = v.toObject();
    if (f.value("method").toString() == method && f.value("path").toString() == path) continue;
    list.append(f);
  }
  if (n > 0)
    list.append(QJsonObject{
        {"method", method}, {"path", path}, {"status", status}, {"drop", drop}, {"hold_ms", holdMs}, {"left", n}});
  keep(store, list);
  return true;
}

std::optional<Hit> take(Store& store, const QByteArray& method, const QString& path) {
  QJsonArray list = stored(store);
  for (qsizetype i = 0; i < list.size(); ++i) {
    QJsonObject f = list[i].toObject();
    const QString m = f.value("method").toString();
    if (m != QLatin1String("*") && m.toLatin1() != method.toUpper()) continue;
    if (!pathMatches(f.value("path").toString(), path)) continue;
    const int left = f.value("left").toInt();
    if (left <= 0) continue;
    if (left == 1) {
      list.removeAt(i);
    } else {
      // f is a copy, so the lowered count must be put back into the list; N = 2 is stored as 2,
      // then 1, then removed.
      f.insert("left", left - 1);
      list[i] = f;
    }
    keep(store, list);
    return Hit{f.value("status").toInt(), f.value("drop").toBool(), f.value("hold_ms").toInt()};
  }
  return std::nullopt;
}

}  // namespace qvs::faults
