/*
 * Turns the products of an answer into rows of the device's copy and rows back into the screen's
 * maps, with PosStore doing the database work. Going in, write prepares the category rows itself
 * and gives PosStore a function that makes a product row on demand by its index. Going out, read
 * passes each product row through productFromRow. Flags are held as 0 or 1 and options as JSON
 * text, so productValues and productFromRow have to change together. Both write and read need a
 * store id and log a standard exception instead of passing it on.
 */
#include "menu/menu_mirror.h"

#include <QJsonDocument>
#include <cmath>
#include <stdexcept>

#include "core/value_reader.h"
#include "data/database_helper.h"
#include "data/pos_store.h"
#include "menu/menu_catalogue_order.h"
#include "menu/menu_log.h"

namespace qv::menu {

namespace {

// A price of the copy: the value's text read as a real number; missing 0.
double mirrorPrice(const QVariant& v, const char* what) {
  if (read::absent(v)) return 0;
  const QString t = read::text(v).trimmed();
  bool ok = false;
  // Blank text counts as 0, so a price of "  " is stored as 0 while "abc" throws.
  const double d = (t.isEmpty() ? QStringLiteral("0") : t).toDouble(&ok);
  if (!ok || !std::isfinite(d))
    throw std::runtime_error(std::string("not a number in ") + what + ": " + t.toStdString());
  return d;
}

// The same from the answer's value: a whole number (the usual price) is
// taken as it is, which is what its text reads back as; anything else goes
// the way of its text.
double mirrorPrice(const QJsonValue& j, const char* what) {
  // Below 9.0e15 a double still holds each whole number exactly, so the shortcut loses nothing: 45
  // is returned here, while 45.5 goes on to the text version.
  if (j.isDouble()) {
    const double d = j.toDouble();
    // (A negative zero reads back as zero.)
    if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9.0e15) return d == 0 ? 0.0 : d;
  }
  return mirrorPrice(j.toVariant(), what);
}

const QString kMirrorIdKey = QStringLiteral("id");

// A missing value becomes a null of text type, which keeps it apart from a text that is present
// but empty.
QVariant mirrorText(const QVariant& v) {
  return read::absent(v) ? QVariant(QMetaType::fromType<QString>()) : QVariant(read::text(v));
}

}  // namespace

// The order here is the order of the list productValues returns; a column added, removed or moved
// in one must be changed at the same place in the other.
const QStringList& MenuMirror::productColumns() {
  static const QStringList columns{"id",        "category_id",  "barcode",        "sku",         "name",
                                   "brand_id",  "price",        "price_special",  "price_jumbo", "image_url",
                                   "options",   "is_available", "is_recommended", "item_type",   "sort_order",
                                   "created_at"};
  return columns;
}

QVariantList MenuMirror::productValues(const QString& brandId, const QJsonObject& received) {
  // Each field read as the screen's map holds it (the answer's value as a
  // variant); the kinds a menu is made of (whole prices, flags, lists) are
  // read from the answer directly, as this runs for every product.
  const auto field = [&received](const char* key) { return received.value(QLatin1String(key)); };
  const auto text = [](const QJsonValue& j) { return mirrorText(j.toVariant()); };
  const QJsonValue url = field("image_url");
  // image_name is consulted when image_url is null or missing; an empty image_url is a value and
  // is kept.
  const QJsonValue image = url.isNull() || url.isUndefined() ? field("image_name") : url;
  const QJsonValue options = field("options");
  const QJsonValue available = field("is_available");
  const QJsonValue recommended = field("is_recommended");
  const QJsonValue sortOrder = field("sort_order");
  QString optionsText = QStringLiteral("[]");
  // An options value that is not a list, or is an empty one, is stored as "[]", so the column
  // holds a JSON list either way.
  if (options.isArray() && !options.toArray().isEmpty())
    optionsText = QString::fromUtf8(QJsonDocument(options.toArray()).toJson(QJsonDocument::Compact));
  // A product counts as available unless the answer holds a JSON false, and as recommended only
  // for a JSON true. A numeric sort_order loses its fraction, 3.7 becoming 3, and other kinds go
  // through menuSortOrderOf.
  return {read::text(field("id").toVariant()),
          text(field("category_id")),
          text(field("barcode")),
          text(field("sku")),
          text(field("name")),
          brandId,
          mirrorPrice(field("price"), "price"),
          mirrorPrice(field("price_special"), "price_special"),
          mirrorPrice(field("price_jumbo"), "price_jumbo"),
          text(image),
          optionsText,
          available.isBool() && !available.toBool() ? 0 : 1,
          recommended.isBool() && recommended.toBool() ? 1 : 0,
          text(field("item_type")),
          sortOrder.isDouble() ? qint64(std::trunc(sortOrder.toDouble())) : menuSortOrderOf(sortOrder.toVariant()),
          text(field("created_at"))};
}

// The row's other columns pass through unchanged. The one stored picture is given under both
// image_url and image_name, whichever of them the answer had used.
QVariantMap MenuMirror::productFromRow(const QVariantMap& row) {
  QVariantMap p = row;
  p.insert(QStringLiteral("image_name"), mirrorText(row.value("image_url")));
  const QVariant avail = row.value("is_available");
  p.insert(QStringLiteral("is_available"), read::absent(avail) || read::integerOr(avail, 1) != 0);
  p.insert(QStringLiteral("is_recommended"), read::integerOr(row.value("is_recommended"), 0) == 1);
  // Text that does not parse as a JSON list gives an empty list, so one damaged row does not fail
  // the whole read.
  const QJsonDocument options = QJsonDocument::fromJson(read::text(row.value("options")).toUtf8());
  p.insert(QStringLiteral("options"), options.isArray() ? options.array().toVariantList() : QVariantList());
  return p;
}

QCoro::Task<> MenuMirror::write(QString brandId, QList<QVariantMap> cats, QJsonArray received, std::vector<int> order) {
  if (brandId.isEmpty()) co_return;
  try {
    db::Rows catRows;
    for (const QVariantMap& c : cats) {
      const QString id = read::text(c.value("id"));
      if (id.isEmpty()) continue;
      catRows << QVariantMap{{"id", id},
                             {"brand_id", brandId},
                             {"name", mirrorText(c.value("name"))},
                             {"sort_order", read::integerOr(c.value("sort_order"), 0)}};
    }
    // The products' rows are made on the database's worker, in the
    // catalogue order.
    PosStore::MenuProducts rows{
        productColumns(), qsizetype(order.size()), [brandId, received, order](qsizetype k) {
          // k is the place in the catalogue and order[k] the index in the answer: with an order of
          // 2, 0, 1 the first row written is received[2]. The function owns copies of all it uses,
          // since it runs on the worker.
          const QJsonValue v = received.at(order[size_t(k)]);
          if (!v.isObject() || read::text(v.toObject().value(kMirrorIdKey).toVariant()).isEmpty())
            return QVariantList();
          return productValues(brandId, v.toObject());
        }};
    auto job = PosStore(DatabaseHelper::instance()).replaceMenu(brandId, catRows, std::move(rows));
    co_await std::move(job);
  } catch (const std::exception& e) {
    qCWarning(lcMenu).noquote() << "Error caching menu to SQLite: " << e.what();
  }
}

QCoro::Task<std::optional<MenuMirror::Menu>> MenuMirror::read(QString brandId) {
  if (brandId.isEmpty()) co_return std::nullopt;
  try {
    auto job = PosStore(DatabaseHelper::instance()).readMenu(brandId);
    const PosStore::MenuRows rows = co_await std::move(job);
    // A copy with categories but no products still counts as a menu; only when both are empty does
    // the caller get none.
    if (rows.categories.isEmpty() && rows.products.isEmpty()) co_return std::nullopt;
    Menu menu{rows.categories, {}};
    menu.products.reserve(rows.products.size());
    for (const QVariantMap& r : rows.products) menu.products << productFromRow(r);
    co_return menu;
  } catch (const std::exception& e) {
    qCWarning(lcMenu).noquote() << "[Menu] This device's copy of the menu could not be read:" << e.what();
    co_return std::nullopt;
  }
}

}  // namespace qv::menu
