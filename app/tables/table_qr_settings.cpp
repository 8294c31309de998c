/*
 * Works out a store's table QR mode and name, first from this device and then from the server's
 * settings answer. kept() reads the device without a request, and readSettings() takes a kept mode
 * as the fallback for an answer that names none. Name and mode both go through brandOf(), so they
 * come from the same record. A mode that passes isMode() is written back under the key kept()
 * reads.
 */
#include "tables/table_qr_settings.h"

#include <QJsonDocument>
#include <stdexcept>

#include "core/value_reader.h"
#include "printing/cached_store_record.h"
#include "session/preference_store.h"
#include "tables/tables_log.h"

namespace qv::tables {

namespace {

// The store's record in a settings answer: under "brand", else the whole.
QJsonObject brandOf(const QJsonObject& body) {
  return body.value(QStringLiteral("brand")).isObject() ? body.value(QStringLiteral("brand")).toObject() : body;
}

}  // namespace

bool TableQrSettings::isMode(const QString& text) {
  return text == QLatin1String("static") || text == QLatin1String("rotating");
}

std::optional<QString> TableQrSettings::qrModeFromSettings(const QJsonObject& body,
                                                           const std::optional<QString>& cached) {
  const QJsonObject brandObj = brandOf(body);
  const QJsonObject config = brandObj.value(QStringLiteral("config")).isObject()
                                 ? brandObj.value(QStringLiteral("config")).toObject()
                                 : QJsonObject();
  QString mode;
  bool found = false;
  // The first value present decides, even a bad one: with table_qr_mode "auto" in the record and
  // "static" in its config, the result is none, not "static".
  for (const QJsonValue& v : {brandObj.value(QStringLiteral("table_qr_mode")),
                              config.value(QStringLiteral("table_qr_mode")), config.value(QStringLiteral("qr_mode"))})
    if (!v.isUndefined() && !v.isNull()) {
      mode = read::text(read::fromJson(v));
      found = true;
      break;
    }
  if (!found) mode = cached.value_or(QStringLiteral("static"));
  if (!isMode(mode)) return std::nullopt;
  return mode;
}

QString TableQrSettings::shopNameFromSettings(const QJsonObject& body) {
  return read::trimmed(read::fromJson(brandOf(body).value(QStringLiteral("name"))));
}

TableQrSettings::Kept TableQrSettings::kept(const QString& shop) {
  // An empty store would read the bare key prefix, which belongs to no store.
  if (shop.isEmpty()) return {};
  return {PreferenceStore::instance().getString(kQrModeKeyPrefix + shop),
          read::trimmed(printing::cachedStoreRecord(shop).value(QStringLiteral("name")))};
}

QCoro::Task<std::optional<TableQrSettings::Read>> TableQrSettings::readSettings(TablesSend send, QString shop,
                                                                                std::optional<QString> kept) {
  try {
    auto job = send(QByteArrayLiteral("GET"), ApiService::settings(), std::nullopt, {});
    const ApiResponse r = co_await std::move(job);
    if (r.statusCode != 200) co_return std::nullopt;
    const QJsonDocument doc = QJsonDocument::fromJson(r.rawBody);
    if (!doc.isObject()) co_return std::nullopt;
    // Without a store the kept mode is not used, so an answer that names no mode gives "static".
    Read out{shopNameFromSettings(doc.object()),
             qrModeFromSettings(doc.object(), shop.isEmpty() ? std::nullopt : kept)};
    // This also stores a mode that came from the fallback, not just one the answer named. A failed
    // write is logged and the mode is still returned.
    if (out.mode && !shop.isEmpty() && !PreferenceStore::instance().setString(kQrModeKeyPrefix + shop, *out.mode))
      qCWarning(lcTables).noquote() << "[TABLES] The table QR mode was not stored";
    co_return out;
  } catch (const std::exception& e) {
    // The mode stays as it was; the next opening asks again.
    qCWarning(lcTables).noquote() << "[TABLES] The table QR mode could not be read:" << e.what();
  }
  co_return std::nullopt;
}

}  // namespace qv::tables
