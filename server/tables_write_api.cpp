// POST "/tables": the writes of a store's dining tables, one action per
// request, chosen from a table of actions (each its own handler, so a new
// action is one more row). Every action acts for the verified user inside one
// of the user's stores, with the table or POS right; ids of another store
// are unknown here (404).
//
// The table tokens: besides its access token, a table holds the QR tickets
// generated for it (at most kMaxTableTokens, the oldest dropped). /pos/init
// lists them as the table's "access_tokens", the ordering page takes any of
// them, and a payment drops the ones its bill used.
#include <QJsonArray>
#include <QSet>

#include "api.h"
#include "api_errors.h"
#include "api_fields.h"
#include "auth.h"
#include "store.h"

namespace qvs {

namespace {

constexpr qsizetype kMaxReorderEntries = 2000;
constexpr qint64 kMaxGeneratedTokens = 50;
constexpr qsizetype kMaxZoneNameChars = 100;
// 18 random bytes: 24 URL-safe characters.
constexpr int kTokenBytes = 18;

const QString kAllZones = QStringLiteral("ทั้งหมด");

}  // namespace

void Api::tableTokensSchema() {
  if (tableTokensReady_) return;
  store_.db().exec(
      QStringLiteral("CREATE TABLE IF NOT EXISTS table_tokens (token TEXT PRIMARY KEY, brand_id TEXT NOT NULL, "
                     "table_id TEXT NOT NULL, created_at TEXT, seq INTEGER NOT NULL);"
                     "CREATE INDEX IF NOT EXISTS table_tokens_table ON table_tokens(table_id, seq);"));
  tableTokensReady_ = true;
}

QStringList Api::activeTableTokens(const QString& tableId) {
  tableTokensSchema();
  QStringList out;
  for (const QVariantMap& r :
       store_.db().query(QStringLiteral("SELECT token FROM table_tokens WHERE table_id = ? ORDER BY seq"), {tableId}))
    out << r.value("token").toString();
  return out;
}

void Api::dropUsedTableTokens(const QString& brand, const QString& tableId, const QStringList& used) {
  tableTokensSchema();
  for (const QString& t : used)
    store_.db().run(QStringLiteral("DELETE FROM table_tokens WHERE token = ? AND table_id = ? AND brand_id = ?"),
                    {t, tableId, brand});
}

QString Api::tableQrMode(const QString& brand) {
  const QVariantMap row = store_.db().one(QStringLiteral("SELECT record, config FROM brands WHERE id = ?"), {brand});
  const QJsonObject record = parseObjectText(row.value("record").toString());
  const QJsonObject config = parseObjectText(row.value("config").toString());
  for (const QJsonValue& v : {record.value(QStringLiteral("table_qr_mode")),
                              config.value(QStringLiteral("table_qr_mode")), config.value(QStringLiteral("qr_mode"))})
    if (v.isString() && !v.toString().trimmed().isEmpty()) return v.toString().trimmed();
  return QStringLiteral("static");
}

HttpResponse Api::postTables(const HttpRequest& req) {
  using Action = HttpResponse (Api::*)(const QString& brand, const QJsonObject& body);
  struct Entry {
    QLatin1String name;
    Action run;
  };
  static const Entry kActions[] = {
      {QLatin1String("reorder"), &Api::reorderTables},
      {QLatin1String("reorder_zones"), &Api::reorderTableZones},
      {QLatin1String("generate_tokens"), &Api::generateTableTokens},
  };
  // Actions of the owner's table screen only, not of the POS picker.
  static const Entry kOwnerActions[] = {
      {QLatin1String("batch_update_zone"), &Api::moveTablesToZone},
  };
  const User u = requireUser(req);
  const QJsonObject body = parseObject(req.body);
  const QString brand =
      scopeBrand(req, u, {text(body, QStringLiteral("brand_id")), text(body, QStringLiteral("brandId"))}, true);
  const QString action = text(body, QStringLiteral("action"));
  if (action.isEmpty()) return saveTables(u, brand, req, body);
  for (const Entry& e : kOwnerActions)
    if (action == e.name) {
      requireTableWriter(u, brand);
      return (this->*e.run)(brand, body);
    }
  // The table screen's right, or the POS's (the picker on the sales screen).
  try {
    requirePermission(u, brand, QStringLiteral("table"));
  } catch (const ApiError& e) {
    if (e.status != 403) throw;
    requirePermission(u, brand, QStringLiteral("pos"));
  }
  for (const Entry& e : kActions)
    if (action == e.name) return (this->*e.run)(brand, body);
  fail(400, QStringLiteral("unknown_action"), QStringLiteral("Unknown \"action\" %1").arg(action.left(40)));
}

// {items: [{id, sort_order}]}: the manual order of the store's tables.
HttpResponse Api::reorderTables(const QString& brand, const QJsonObject& body) {
  if (!body.value(QStringLiteral("items")).isArray())
    fail(400, QStringLiteral("missing_field"), QStringLiteral("Field \"items\" must be a list"));
  const QJsonArray items = body.value(QStringLiteral("items")).toArray();
  if (items.size() > kMaxReorderEntries)
    fail(400, QStringLiteral("too_many_items"),
         QStringLiteral("Field \"items\" holds at most %1 entries").arg(kMaxReorderEntries));
  QList<std::pair<QString, qint64>> rows;
  for (const QJsonValue& v : items) {
    if (!v.isObject()) fail(400, QStringLiteral("invalid_type"), QStringLiteral("Field \"items\" holds objects"));
    const QJsonObject o = v.toObject();
    const QString id = idText(o, QStringLiteral("id"), true);
    const QJsonValue order = o.value(QStringLiteral("sort_order"));
    const double n = order.toDouble(-1);
    if (!order.isDouble() || n < 0 || n > 1e6 || n != double(qint64(n)))
      fail(400, QStringLiteral("invalid_value"),
           QStringLiteral("Field \"sort_order\" must be a whole number from 0 to 1000000"));
    rows.append({id, qint64(n)});
  }
  Transaction tx(store_.db());
  for (const auto& [id, order] : rows)
    if (store_.db().run(QStringLiteral("UPDATE tables SET sort_order = ? WHERE id = ? AND brand_id = ?"),
                        {order, id, brand}) == 0)
      fail(404, QStringLiteral("table_not_found"), QStringLiteral("Unknown table %1").arg(id.left(40)));
  tx.commit();
  return HttpResponse::json(200, QJsonObject{{"success", true}, {"updated", int(rows.size())}});
}

// {zones: [name]}: the store's zone order, kept in its configuration.
HttpResponse Api::reorderTableZones(const QString& brand, const QJsonObject& body) {
  if (!body.value(QStringLiteral("zones")).isArray())
    fail(400, QStringLiteral("missing_field"), QStringLiteral("Field \"zones\" must be a list"));
  const QJsonArray zones = body.value(QStringLiteral("zones")).toArray();
  if (zones.size() > kMaxReorderEntries)
    fail(400, QStringLiteral("too_many_zones"),
         QStringLiteral("Field \"zones\" holds at most %1 entries").arg(kMaxReorderEntries));
  QJsonArray order;
  QSet<QString> seen;
  for (const QJsonValue& v : zones) {
    if (!v.isString()) fail(400, QStringLiteral("invalid_type"), QStringLiteral("Field \"zones\" holds texts"));
    const QString z = v.toString().trimmed();
    if (z.size() > kMaxZoneNameChars)
      fail(400, QStringLiteral("invalid_value"),
           QStringLiteral("A name in \"zones\" has at most %1 characters").arg(kMaxZoneNameChars));
    if (z.isEmpty() || z == kAllZones || seen.contains(z)) continue;
    seen.insert(z);
    order.append(z);
  }
  store_.mergeBrandConfig(brand, QJsonObject{{"table_zone_order", order}},
                          [this](const QJsonObject& before, const QJsonObject& after) {
                            requireConfigFits(before, after, QStringLiteral("table_zone_order"));
                          });
  return HttpResponse::json(200, QJsonObject{{"success", true}, {"zones", order}});
}

// {id, label, count 1..50}: new QR tickets of a table, from the system's
// secure random source, kept as the table's active tokens.
HttpResponse Api::generateTableTokens(const QString& brand, const QJsonObject& body) {
  const QString id = idText(body, QStringLiteral("id"), true);
  const QJsonValue given = body.value(QStringLiteral("count"));
  if (given.isUndefined() || given.isNull())
    fail(400, QStringLiteral("missing_field"), QStringLiteral("Field \"count\" is required"));
  const qint64 count = quantity(body, QStringLiteral("count"), kMaxGeneratedTokens);
  if (store_.db().one(QStringLiteral("SELECT id FROM tables WHERE id = ? AND brand_id = ?"), {id, brand}).isEmpty())
    fail(404, QStringLiteral("table_not_found"), QStringLiteral("Unknown table"));
  tableTokensSchema();
  Transaction tx(store_.db());
  qint64 seq = store_.db()
                   .one(QStringLiteral("SELECT COALESCE(MAX(seq), 0) AS s FROM table_tokens WHERE table_id = ?"), {id})
                   .value("s")
                   .toLongLong();
  const QString now = nowIso();
  QJsonArray tokens;
  for (qint64 i = 0; i < count; ++i) {
    QString token;
    // A clash of 144 random bits does not happen; the check keeps the key sound.
    do {
      token = auth::randomToken(kTokenBytes);
    } while (!store_.db().one(QStringLiteral("SELECT token FROM table_tokens WHERE token = ?"), {token}).isEmpty() ||
             !store_.db().one(QStringLiteral("SELECT id FROM tables WHERE access_token = ?"), {token}).isEmpty());
    store_.db().run(
        QStringLiteral("INSERT INTO table_tokens(token, brand_id, table_id, created_at, seq) VALUES(?,?,?,?,?)"),
        {token, brand, id, now, ++seq});
    tokens.append(token);
  }
  store_.db().run(QStringLiteral("DELETE FROM table_tokens WHERE table_id = ? AND token NOT IN (SELECT token FROM "
                                 "table_tokens WHERE table_id = ? ORDER BY seq DESC LIMIT ?)"),
                  {id, id, kMaxTableTokens});
  tx.commit();
  return HttpResponse::json(200, QJsonObject{{"success", true}, {"tokens", tokens}});
}

}  // namespace qvs
