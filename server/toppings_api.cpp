// Shared topping groups of a store (GET and POST /toppings) and the topping
// and option group fields food products keep. Every signed-in member of the
// store may read the groups; changing them takes the menu permission.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

#include "api.h"
#include "api_errors.h"
#include "api_fields.h"
#include "keyed_writes.h"
#include "json_rows.h"
#include "store.h"
#include "toppings.h"

namespace qvs {

namespace {

// Limits one list of choices, whether it belongs to a topping group or to an option group of a
// product.
constexpr qsizetype kMaxChoices = 100;
constexpr qsizetype kMaxToppingName = 200;
constexpr qsizetype kMaxText = 2000;
constexpr qsizetype kMaxKey = 200;
// Leaves room for the ids made here, which are UUIDs of 36 characters without braces.
constexpr qsizetype kMaxGroupId = 64;

QString freshToppingId() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

// Does not return, so callers go on without an else. The field path leads the message, as in
// "group.choices[2].name is required".
[[noreturn]] void badTopping(const QString& field, const QString& why) {
  fail(400, QStringLiteral("invalid_field"), field + QLatin1Char(' ') + why);
}

// Absent, null and blank text all come back empty, so a caller that requires a value tests
// isEmpty(). The limit applies after trimming, so outer spaces do not count towards it.
QString boundedText(const QJsonValue& v, const QString& field, qsizetype max) {
  if (v.isUndefined() || v.isNull()) return {};
  if (!v.isString()) badTopping(field, QStringLiteral("must be text"));
  const QString t = v.toString().trimmed();
  if (t.size() > max) badTopping(field, QStringLiteral("is too long"));
  return t;
}

// The choices of an upsert: each an object with a name; a price in baht
// (a number or numeric text, 0 when absent); an id kept when given, made
// when not, so that references to a choice survive its edits.
QJsonArray choicesOf(const QJsonValue& v, const QString& field, bool makeIds) {
  // An absent list counts as an empty one. An upsert that leaves out "choices" therefore stores a
  // group without any.
  if (v.isUndefined() || v.isNull()) return {};
  if (!v.isArray()) badTopping(field, QStringLiteral("must be a list"));
  const QJsonArray in = v.toArray();
  if (in.size() > kMaxChoices) badTopping(field, QStringLiteral("holds too many choices"));
  QJsonArray out;
  for (qsizetype i = 0; i < in.size(); ++i) {
    const QString at = QStringLiteral("%1[%2]").arg(field).arg(i);
    if (!in[i].isObject()) badTopping(at, QStringLiteral("must be an object"));
    // Works on a copy of the whole object, so members not checked here are carried along. The size
    // test at the end of the loop is what bounds them.
    QJsonObject c = in[i].toObject();
    const QString name = boundedText(c.value(QStringLiteral("name")), at + QStringLiteral(".name"), kMaxToppingName);
    if (name.isEmpty()) badTopping(at + QStringLiteral(".name"), QStringLiteral("is required"));
    c.insert(QStringLiteral("name"), name);
    const QJsonValue price = c.value(QStringLiteral("price"));
    // An absent or null price stays as it came; only a given one is replaced by what amount()
    // reads from it.
    if (!price.isUndefined() && !price.isNull()) c.insert(QStringLiteral("price"), amount(c, QStringLiteral("price")));
    const QString image =
        boundedText(c.value(QStringLiteral("image_name")), at + QStringLiteral(".image_name"), kMaxText);
    // Three cases: an absent image_name stays absent, a null or blank one is stored as null, and
    // other text is stored trimmed.
    if (!c.value(QStringLiteral("image_name")).isUndefined())
      c.insert(QStringLiteral("image_name"), image.isEmpty() ? QJsonValue() : QJsonValue(image));
    const QJsonValue id = c.value(QStringLiteral("id"));
    if (!id.isUndefined() && !id.isNull() && !id.isString())
      badTopping(at + QStringLiteral(".id"), QStringLiteral("must be text"));
    // The type was checked just above, so a blank result here means absent, null or empty text. A
    // given id is kept exactly as sent.
    if (makeIds && id.toString().trimmed().isEmpty()) c.insert(QStringLiteral("id"), freshToppingId());
    // Measured in bytes of compact JSON, so at most 8000, after the trimmed name, price and new id
    // are in place.
    if (QJsonDocument(c).toJson(QJsonDocument::Compact).size() > 4 * kMaxText)
      badTopping(at, QStringLiteral("is too large"));
    out.append(c);
  }
  return out;
}

// Turns the stored forms back into JSON ones: required is kept as 0 or 1 and choices as a JSON
// text.
QJsonObject groupJson(const QVariantMap& r) {
  return QJsonObject{{"id", r.value("id").toString()},
                     {"name", r.value("name").toString()},
                     {"type", r.value("type").toString()},
                     {"required", r.value("required").toInt() != 0},
                     {"choices", parseArray(r.value("choices").toString())}};
}

}  // namespace

void ensureToppingTables(Db& db) {
  db.exec(QStringLiteral(R"SQL(
CREATE TABLE IF NOT EXISTS topping_groups (
  id TEXT PRIMARY KEY, brand_id TEXT NOT NULL REFERENCES brands(id), name TEXT NOT NULL,
  type TEXT NOT NULL DEFAULT 'multiple', required INTEGER NOT NULL DEFAULT 0, choices TEXT NOT NULL DEFAULT '[]',
  sort_order INTEGER NOT NULL DEFAULT 0, created_at TEXT, updated_at TEXT);
CREATE INDEX IF NOT EXISTS topping_groups_brand ON topping_groups(brand_id, sort_order);
)SQL"));
  // SQLite's ADD COLUMN has no "if not exists" form and fails on a repeat, so the column is looked
  // up first. The products table must already exist, since ALTER TABLE needs it.
  bool hasColumn = false;
  for (const QVariantMap& c : db.query(QStringLiteral("PRAGMA table_info(products)")))
    if (c.value("name").toString() == QLatin1String("topping_group_ids")) hasColumn = true;
  if (!hasColumn) db.exec(QStringLiteral("ALTER TABLE products ADD COLUMN topping_group_ids TEXT DEFAULT '[]'"));
}

void Api::toppingSchema() {
  if (toppingSchemaReady_) return;
  ensureToppingTables(store_.db());
  // Set after the tables are made, so a call that throws leaves the flag false and the next one
  // tries again.
  toppingSchemaReady_ = true;
}

// Does not make the table itself, so toppingSchema() or ensureToppingTables() must have run
// before.
void Api::appendToppingGroups(QByteArray& out, Db& db, const QString& brand) {
  json::rows(out, db,
             QStringLiteral("SELECT id, name, type, required, choices FROM topping_groups WHERE brand_id = ? "
                            "ORDER BY sort_order, created_at, id"),
             {brand}, {{"required", json::Column::Bool}, {"choices", json::Column::List}});
}

// The row must come from a query that selects topping_group_ids.
void Api::addToppingFields(QJsonObject& product, const QVariantMap& row) {
  product.insert(QStringLiteral("topping_group_ids"), parseArray(row.value("topping_group_ids").toString()));
}

// Each field is written only when given: absent or null leaves the column alone, while an empty
// list clears it. The UPDATEs go by product id alone, so the caller must already have tied the
// product to the store.
void Api::writeProductToppingFields(const QString& productId, const QJsonObject& body) {
  toppingSchema();
  const QJsonValue ids = body.value(QStringLiteral("topping_group_ids"));
  if (!ids.isUndefined() && !ids.isNull()) {
    if (!ids.isArray()) badTopping(QStringLiteral("topping_group_ids"), QStringLiteral("must be a list"));
    QJsonArray kept;
    for (const QJsonValue& v : ids.toArray()) {
      const QString id = idText(v, QStringLiteral("topping_group_ids"));
      if (id.size() > kMaxGroupId)
        badTopping(QStringLiteral("topping_group_ids"), QStringLiteral("holds a too long id"));
      // Blanks and repeats are dropped and the first order is kept: ["a", "", "b", "a"] becomes
      // ["a", "b"]. The fit check below then sees the reduced list.
      if (!id.isEmpty() && !kept.contains(id)) kept.append(id);
    }
    requireOptionGroupsFit(kept, QStringLiteral("topping_group_ids"));
    store_.db().run(QStringLiteral("UPDATE products SET topping_group_ids = ? WHERE id = ?"),
                    {jsonText(kept), productId});
  }
  const QJsonValue options = body.value(QStringLiteral("options"));
  if (!options.isUndefined() && !options.isNull()) {
    if (!options.isArray()) badTopping(QStringLiteral("options"), QStringLiteral("must be a list"));
    const QJsonArray groups = options.toArray();
    requireOptionGroupsFit(groups, QStringLiteral("options"));
    // This loop only checks. What boundedText and choicesOf return is dropped and the list is
    // stored as sent, which is why no ids are asked for.
    for (qsizetype i = 0; i < groups.size(); ++i) {
      const QString at = QStringLiteral("options[%1]").arg(i);
      if (!groups[i].isObject()) badTopping(at, QStringLiteral("must be an object"));
      const QJsonObject g = groups[i].toObject();
      boundedText(g.value(QStringLiteral("name")), at + QStringLiteral(".name"), kMaxToppingName);
      choicesOf(g.value(QStringLiteral("choices")), at + QStringLiteral(".choices"), false);
    }
    store_.db().run(QStringLiteral("UPDATE products SET options = ? WHERE id = ?"), {jsonText(groups), productId});
  }
}

HttpResponse Api::toppings(const HttpRequest& req) {
  toppingSchema();
  const User u = requireUser(req);
  const QJsonObject body = parseObject(req.body);
  const QString brand = scopeBrand(req, u, {idText(body, QStringLiteral("brand_id"))}, true);
  requirePermission(u, brand, QStringLiteral("menu_management"));
  const QString action = text(body, QStringLiteral("action"));
  if (action == QLatin1String("upsert_group")) return upsertToppingGroup(u, brand, req, body);
  if (action == QLatin1String("delete_group")) {
    const QString id = idText(body, QStringLiteral("id"), true);
    if (id.isEmpty()) badTopping(QStringLiteral("id"), QStringLiteral("is required"));
    // With brand_id in the condition, another store's group matches no row and gets the same 404
    // as an id that does not exist.
    if (store_.db().run(QStringLiteral("DELETE FROM topping_groups WHERE id = ? AND brand_id = ?"), {id, brand}) == 0)
      fail(404, QStringLiteral("not_found"), QStringLiteral("No such topping group in this store"));
    return HttpResponse::json(200, QJsonObject{{"success", true}, {"id", id}});
  }
  fail(400, QStringLiteral("unknown_action"), QStringLiteral("action must be upsert_group or delete_group"));
}

HttpResponse Api::upsertToppingGroup(const User& u, const QString& brand, const HttpRequest& req,
                                     const QJsonObject& body) {
  Db& db = store_.db();
  // A save sent again after a lost reply answers what the first one made,
  // while the group is still there.
  const keyed::Write write = keyed::of(req, brand, u.id);
  // Opened before the lookup, so that the lookup, the group's write and the remembered answer
  // share one transaction. Only the commit at the end keeps the changes.
  Transaction tx(db);
  if (const std::optional<keyed::First> first = keyed::seen(db, write)) {
    // The first record is the group id handed to keyed::remember below. If that group has been
    // deleted since, the old answer would describe something that is gone, so it is not replayed.
    if (db.one(QStringLiteral("SELECT id FROM topping_groups WHERE id = ? AND brand_id = ?"),
               {first->records.value(0), brand})
            .isEmpty())
      keyed::recordGone();
    return keyed::replay(*first);
  }
  const QJsonObject group = object(body, QStringLiteral("group"), true);
  const QString name = boundedText(group.value(QStringLiteral("name")), QStringLiteral("group.name"), kMaxToppingName);
  if (name.isEmpty()) badTopping(QStringLiteral("group.name"), QStringLiteral("is required"));
  QString type = boundedText(group.value(QStringLiteral("type")), QStringLiteral("group.type"), 20);
  // Anything but "single", including an absent type, becomes "multiple".
  if (type != QLatin1String("single")) type = QStringLiteral("multiple");
  const QJsonValue required = group.value(QStringLiteral("required"));
  if (!required.isUndefined() && !required.isNull() && !required.isBool())
    badTopping(QStringLiteral("group.required"), QStringLiteral("must be true or false"));
  const QJsonArray choices = choicesOf(group.value(QStringLiteral("choices")), QStringLiteral("group.choices"), true);
  requireToppingGroupFits(choices);
  QString id = idText(group, QStringLiteral("id"));
  const QString now = nowIso();
  // An edit replaces name, type, required and choices together, so a field left out falls back to
  // its default instead of keeping the old value. sort_order and created_at stay. An unknown id
  // gives 404 and does not create a group.
  if (!id.isEmpty()) {
    if (db.run(QStringLiteral("UPDATE topping_groups SET name = ?, type = ?, required = ?, choices = ?, updated_at = ? "
                              "WHERE id = ? AND brand_id = ?"),
               {name, type, required.toBool(false) ? 1 : 0, jsonText(choices), now, id, brand}) == 0)
      fail(404, QStringLiteral("not_found"), QStringLiteral("No such topping group in this store"));
  } else {
    // One query gives both the number of groups and the next place: sort orders 0, 1 and 5 give n
    // = 3 and next = 6. In an empty store MAX is null and COALESCE makes it 0.
    const QVariantMap count =
        db.one(QStringLiteral("SELECT COUNT(*) AS n, COALESCE(MAX(sort_order) + 1, 0) AS next FROM topping_groups "
                              "WHERE brand_id = ?"),
               {brand});
    // Asked for new groups only, so a store at its limit can still edit the ones it has.
    requireRoom(count.value("n").toLongLong(), 1, limits_.storeToppingGroups, QStringLiteral("too_many_topping_groups"),
                QStringLiteral("topping-groups"), QStringLiteral("topping groups"));
    id = freshToppingId();
    db.run(QStringLiteral("INSERT INTO topping_groups(id, brand_id, name, type, required, choices, sort_order, "
                          "created_at, updated_at) VALUES(?,?,?,?,?,?,?,?,?)"),
           {id, brand, name, type, required.toBool(false) ? 1 : 0, jsonText(choices), count.value("next"), now, now});
  }
  // Read back from the table, so the answer shows what was stored, with the new ids of the group
  // and its choices.
  const HttpResponse answer = HttpResponse::json(
      200,
      QJsonObject{{"success", true},
                  {"group", groupJson(db.one(QStringLiteral("SELECT * FROM topping_groups WHERE id = ?"), {id}))}});
  // Must come before the commit. If the group were committed first and the program stopped in
  // between, the same request sent again would insert a second group.
  keyed::remember(db, write, answer, {id});
  tx.commit();
  return answer;
}

}  // namespace qvs

namespace qvs {

// The products must be there already, because the updates below find them by name or type. Each
// run inserts groups under fresh ids, so a second run for the same store would add them again.
void seedDemoToppings(Db& db, const QString& brand) {
  ensureToppingTables(db);
  const QString now = nowIso();
  struct Choice {
    const char* name;
    double price;
  };
  // Returns the new group's id for refer() to put into products. order becomes sort_order, so with
  // 0 and 1 taken here the next group made through upsertToppingGroup gets 2.
  const auto group = [&](const char* name, std::initializer_list<Choice> choices, int order) {
    QJsonArray list;
    for (const Choice& c : choices)
      list.append(QJsonObject{{"id", freshToppingId()}, {"name", QString::fromUtf8(c.name)}, {"price", c.price}});
    const QString id = freshToppingId();
    db.run(QStringLiteral("INSERT INTO topping_groups(id, brand_id, name, type, required, choices, sort_order, "
                          "created_at, updated_at) VALUES(?,?,?,?,?,?,?,?,?)"),
           {id, brand, QString::fromUtf8(name), QStringLiteral("multiple"), 0, jsonText(list), order, now, now});
    return id;
  };
  const QString eggs = group("ไข่", {{"ไข่ดาว", 10}, {"ไข่เจียว", 15}}, 0);
  const QString tea = group("ท็อปปิ้งชา", {{"ไข่มุก", 10}, {"พุดดิ้ง", 15}, {"วุ้นมะพร้าว", 10}}, 1);
  // Replaces the product's whole list with this one group. The name must match exactly; one that
  // is not found updates no row and raises no error.
  const auto refer = [&](const char* product, const QString& groupId) {
    db.run(QStringLiteral("UPDATE products SET topping_group_ids = ? WHERE brand_id = ? AND name = ?"),
           {jsonText(QJsonArray{groupId}), brand, QString::fromUtf8(product)});
  };
  for (const char* p : {"ข้าวผัดกะเพราหมูสับ", "ข้าวมันไก่", "ผัดไทยกุ้งสด"}) refer(p, eggs);
  for (const char* p : {"ชาไทย", "ชาเขียวมัทฉะ", "ชามะนาว", "ชานมไต้หวัน"}) refer(p, tea);
  // Drinks ask how sweet; the choices cost nothing.
  const QString sweetness = QStringLiteral("ระดับความหวาน");
  QJsonArray levels;
  for (const char* level : {"หวานน้อย", "หวานปกติ", "หวานมาก"})
    levels.append(QJsonObject{{"name", QString::fromUtf8(level)}, {"price", 0}});
  const QJsonArray options{QJsonObject{{"id", QStringLiteral("opt_") + sweetness},
                                       {"name", sweetness},
                                       {"type", QStringLiteral("single")},
                                       {"required", false},
                                       {"choices", levels}}};
  // Overwrites the options of every drink the store has, not just of those named above.
  db.run(QStringLiteral("UPDATE products SET options = ? WHERE brand_id = ? AND item_type = 'drink'"),
         {jsonText(options), brand});
}

}  // namespace qvs
