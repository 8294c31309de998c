// What one store may hold of the lists every device of it loads, and the
// size of each entry: counted where an entry is made, refused with 400 and a
// code that names the limit. A count lowered below what a store holds
// refuses only new entries; the store can still shrink.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "api.h"
#include "api_errors.h"
#include "api_fields.h"
#include "store.h"

namespace qvs {

namespace {

struct ListBound {
  qint64 Limits::*limit;
  const char* key;   // the "admin limits" key
  const char* code;  // the refusal's error code
  const char* what;  // the list, in the message
  const char* countSql;
};

const ListBound& boundOf(Api::StoreList list) {
  static const ListBound kBounds[] = {
      {&Limits::storeDiscounts, "discounts", "too_many_discounts", "discounts",
       "SELECT COUNT(*) AS n FROM discounts WHERE brand_id = ?"},
      {&Limits::storeMenuProducts, "menu-products", "too_many_menu_products", "menu products",
       "SELECT COUNT(*) AS n FROM products WHERE brand_id = ? AND (item_type IS NULL OR item_type <> 'retail')"},
      {&Limits::storeRetailProducts, "retail-products", "too_many_retail_products", "retail goods",
       "SELECT COUNT(*) AS n FROM products WHERE brand_id = ? AND item_type = 'retail'"},
      {&Limits::storeToppingGroups, "topping-groups", "too_many_topping_groups", "topping groups",
       "SELECT COUNT(*) AS n FROM topping_groups WHERE brand_id = ?"},
      {&Limits::storeCategories, "categories", "too_many_categories", "food categories",
       "SELECT COUNT(*) AS n FROM categories WHERE brand_id = ?"},
      {&Limits::storeBanners, "banners", "too_many_banners", "banners",
       "SELECT COUNT(*) AS n FROM banners WHERE brand_id = ?"},
      {&Limits::storeTables, "tables", "too_many_tables", "tables",
       "SELECT COUNT(*) AS n FROM tables WHERE brand_id = ?"},
  };
  return kBounds[int(list)];
}

qsizetype compactSize(const QJsonObject& o) { return QJsonDocument(o).toJson(QJsonDocument::Compact).size(); }

}  // namespace

void Api::requireRoom(qint64 held, qint64 adding, qint64 limit, const QString& code, const QString& key,
                      const QString& what) {
  if (adding <= 0 || held + adding <= limit) return;
  fail(400, code,
       QStringLiteral("A store holds at most %1 %2 (limit \"%3\"); it has %4").arg(limit).arg(what, key).arg(held));
}

void Api::requireStoreRoom(const QString& brand, StoreList list, qint64 adding) {
  const ListBound& b = boundOf(list);
  const qint64 held = store_.db().one(QString::fromLatin1(b.countSql), {brand}).value("n").toLongLong();
  requireRoom(held, adding, limits_.*b.limit, QString::fromLatin1(b.code), QString::fromLatin1(b.key),
              QString::fromLatin1(b.what));
}

void Api::requireProductTextsFit(const QStringList& texts) {
  // As JSON, escapes included: what the product adds to every load.
  qsizetype bytes = 0;
  for (const QString& t : texts) bytes += QJsonDocument(QJsonArray{t}).toJson(QJsonDocument::Compact).size() - 2;
  if (bytes > limits_.productBytes)
    fail(400, QStringLiteral("product_too_large"),
         QStringLiteral("A product's texts may be at most %1 bytes (limit \"product-bytes\"); these are %2")
             .arg(limits_.productBytes)
             .arg(bytes));
}

void Api::requireOptionGroupsFit(const QJsonArray& groups, const QString& field) {
  if (groups.size() > limits_.productOptionGroups)
    fail(400, QStringLiteral("too_many_option_groups"),
         QStringLiteral("%1 holds at most %2 groups (limit \"product-option-groups\")")
             .arg(field)
             .arg(limits_.productOptionGroups));
  if (field != QLatin1String("options")) return;
  const qsizetype bytes = jsonText(groups).toUtf8().size();
  if (bytes > limits_.productOptionsBytes)
    fail(400, QStringLiteral("options_too_large"),
         QStringLiteral("A product's option groups may be at most %1 bytes (limit \"product-options-bytes\"); these "
                        "are %2")
             .arg(limits_.productOptionsBytes)
             .arg(bytes));
}

void Api::requireToppingGroupFits(const QJsonArray& choices) {
  const qsizetype bytes = jsonText(choices).toUtf8().size();
  if (bytes > limits_.toppingGroupBytes)
    fail(400, QStringLiteral("topping_group_too_large"),
         QStringLiteral("A topping group's choices may be at most %1 bytes (limit \"topping-group-bytes\"); these "
                        "are %2")
             .arg(limits_.toppingGroupBytes)
             .arg(bytes));
}

void Api::requireConfigFits(const QJsonObject& before, const QJsonObject& after, const QString& key) {
  // A change that makes the configuration no larger always goes through,
  // so one over a lowered bound can still shrink.
  const qsizetype total = compactSize(after);
  if (total > limits_.settingsConfigBytes && total > compactSize(before))
    fail(400, QStringLiteral("config_too_large"),
         QStringLiteral("The store configuration may be at most %1 bytes; \"%2\" does not fit")
             .arg(limits_.settingsConfigBytes)
             .arg(key));
}

}  // namespace qvs
