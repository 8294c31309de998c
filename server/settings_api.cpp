// The store record and its configuration.
#include "api.h"

#include <QJsonObject>

#include "api_errors.h"
#include "api_fields.h"
#include "store.h"

namespace qvs {

HttpResponse Api::settings(const HttpRequest& req) {
  const User u = requireUser(req);
  const QString brand = scopeBrand(req, u, {}, true);
  const auto record = [&] {
    const QVariantMap b = store_.db().one(
        QStringLiteral("SELECT id, owner_id, name, record, config, created_at, updated_at FROM brands WHERE id = ?"),
        {brand});
    QJsonObject o = parseObjectText(b.value("record").toString());
    o.insert("id", b.value("id").toString());
    o.insert("owner_id", b.value("owner_id").toString());
    o.insert("name", b.value("name").toString());
    o.insert("config", parseObjectText(b.value("config").toString()));
    o.insert("created_at", b.value("created_at").toString());
    o.insert("updated_at", b.value("updated_at").toString());
    return o;
  };
  if (req.method == "GET") {
    const QJsonObject r = record();
    // The store settings screen lets only the owner edit.
    const bool owner = roleIn(u.id, brand) == QLatin1String("owner");
    return HttpResponse::json(200, QJsonObject{{"success", true}, {"settings", r}, {"brand", r}, {"isOwner", owner}});
  }
  const QJsonObject patch = parseObject(req.body);
  if (roleIn(u.id, brand) != QLatin1String("owner"))
    fail(403, QStringLiteral("owner_only"), QStringLiteral("Only the store owner may change settings"));
  store_.mergeBrandConfig(brand, patch);
  return HttpResponse::json(200, QJsonObject{{"success", true}, {"settings", record()}});
}

}  // namespace qvs
