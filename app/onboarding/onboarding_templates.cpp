/*
 * Loads the starter store types, products and banners, asking the app's own API first and falling
 * back to five table reads. The shape functions do no network work: they turn raw answers into
 * lists, or refuse them. A refused primary answer is nullopt and leads to the fallback, while a
 * failure in the fallback is thrown to the caller of loadTemplates. Photos from the library become
 * products under a store type of their own.
 */
#include "onboarding/onboarding_templates.h"

#include <QBuffer>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QPainter>
#include <QUrl>
#include <stdexcept>

#include "core/app_config.h"
#include "core/picture_link.h"
#include "core/value_reader.h"
#include "net/api_service.h"
#include "net/quorvane_app_http.h"
#include "onboarding/onboarding_log.h"
#include "onboarding/onboarding_palette.h"
#include "ui/theme_tokens.h"

namespace qv::onboarding {

namespace {

// Spent before the fallback starts, so the two limits add up: at worst about 4 + 8 = 12 s.
constexpr int kPrimaryTemplatesMs = 4000;
constexpr int kHostedTemplatesMs = 8000;

[[noreturn]] void templatesFail(const QString& text) { throw std::runtime_error(text.toStdString()); }

// A body that must be a list of objects: null is empty, anything else fails.
QList<QVariantMap> objectList(const QByteArray& body, const char* what) {
  // A literal null is handled before parsing and gives an empty list, not an error.
  if (body.trimmed() == "null") return {};
  QJsonParseError err{};
  const QJsonDocument doc = QJsonDocument::fromJson(body, &err);
  if (err.error != QJsonParseError::NoError) templatesFail(err.errorString());
  if (doc.isNull()) return {};
  if (!doc.isArray()) templatesFail(QStringLiteral("%1: the answer is not a list").arg(QLatin1String(what)));
  QList<QVariantMap> out;
  for (const QJsonValue& v : doc.array()) {
    // One bad row fails the whole list, so callers never get part of it from here.
    if (!v.isObject()) templatesFail(QStringLiteral("%1: a row is not an object").arg(QLatin1String(what)));
    out << read::map(read::fromJson(v));
  }
  return out;
}

// Accepts only numbers without a fraction: 7.0 gives 7, 7.5 gives nothing. Text is refused even
// when it spells a number, such as "7".
std::optional<qint64> wholeId(const QVariant& v) {
  const std::optional<double> d = read::number(v);
  if (!d || *d != qint64(*d) || v.typeId() == QMetaType::QString) return std::nullopt;
  return qint64(*d);
}

}  // namespace

// Returns nullopt for whatever should send loadTemplates to the fallback, and does not throw for a
// malformed answer.
std::optional<TemplateLists> shapePrimaryTemplates(const TemplateAnswer& answer) {
  if (answer.status != 200) return std::nullopt;
  const QJsonDocument doc = QJsonDocument::fromJson(answer.body);
  if (!doc.isObject()) return std::nullopt;
  const QJsonObject o = doc.object();
  // Only the JSON value true passes; 1 or the text "true" does not.
  if (o.value(QStringLiteral("success")) != QJsonValue(true)) return std::nullopt;
  TemplateLists lists;
  // Returns false only for a wrong shape. A missing or null key is accepted and leaves its list
  // empty.
  const auto readList = [&o](const char* key, QList<QVariantMap>& into) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isNull() || v.isUndefined()) return true;
    if (!v.isArray()) return false;
    for (const QJsonValue& row : v.toArray()) {
      if (!row.isObject()) return false;
      into << read::map(read::fromJson(row));
    }
    return true;
  };
  if (!readList("store_types", lists.storeTypes) || !readList("products", lists.products) ||
      !readList("banners", lists.banners))
    return std::nullopt;
  // Store types are the one list that must not be empty; products and banners may be.
  if (lists.storeTypes.isEmpty()) return std::nullopt;
  return lists;
}

// Treats the five answers in two groups. Store types, products and banners must be readable lists,
// or the load fails. The two photo answers are extras: a bad status or an unreadable body costs
// only photo entries.
TemplateLists shapeHostedTemplates(const TemplateAnswer& types, const TemplateAnswer& products,
                                   const TemplateAnswer& banners, const TemplateAnswer& photoCategories,
                                   const TemplateAnswer& photos) {
  if (types.status != 200) templatesFail(QStringLiteral("Exception: ") + kHostedUnreachable);
  TemplateLists lists;
  lists.storeTypes = objectList(types.body, "master_store_types");
  lists.products = objectList(products.body, "master_products");
  lists.banners = objectList(banners.body, "master_banners");

  QHash<qint64, QString> categoryNames;
  if (photoCategories.status == 200) {
    try {
      for (const QVariantMap& row : objectList(photoCategories.body, "categoriesphotoadmin")) {
        const std::optional<qint64> id = wholeId(row.value("id"));
        // A category without a usable id or name is passed over, and the rows after it are still
        // read.
        if (!id || read::absent(row.value("name"))) continue;
        categoryNames.insert(*id, read::text(row.value("name")));
      }
    } catch (const std::exception& e) {
      qCDebug(lcOnboarding) << "photo categories read up to an unreadable row:" << e.what();
    }
  }
  QList<QVariantMap> photoProducts;
  if (photos.status == 200) {
    // A row that fails a check ends the loop, but the products made before it stay: if the third
    // of five photos is bad, the first two are kept. A body that objectList refuses gives none.
    try {
      for (const QVariantMap& row : objectList(photos.body, "images")) {
        const QVariant idValue = row.value("id"), categoryValue = row.value("category_id"), price = row.value("price");
        // A missing id counts as 0, while one that is present but not whole ends the reading.
        const std::optional<qint64> id = read::absent(idValue) ? std::optional<qint64>(0) : wholeId(idValue);
        if (!id) templatesFail(QStringLiteral("images: an id is not a whole number"));
        std::optional<qint64> categoryId;
        if (!read::absent(categoryValue)) {
          categoryId = wholeId(categoryValue);
          if (!categoryId) templatesFail(QStringLiteral("images: a category_id is not a whole number"));
        }
        if (!read::absent(price) && (price.typeId() == QMetaType::QString || !read::number(price)))
          templatesFail(QStringLiteral("images: a price is not a number"));
        const QVariantMap embedded = read::map(row.value("categoriesphotoadmin"));
        // The name embedded in the row wins. Failing that, the category id is looked up in
        // categoryNames, and the general category covers both a missing id and an unknown one.
        QString category;
        if (!read::absent(embedded.value("name")))
          category = read::text(embedded.value("name"));
        else if (!categoryId)
          category = kGeneralCategory;
        else
          category = categoryNames.value(*categoryId, kGeneralCategory);
        // A missing price becomes 50, and the cost is half the price: 50 gives 25, 80 gives 40.
        const double p = read::absent(price) ? 50.0 : read::numberOr(price, 50.0);
        photoProducts << QVariantMap{
            {"id", double(*id + kPhotoProductIdBase)},
            {"store_type_id", double(kPhotoStoreTypeId)},
            {"name", read::absent(row.value("name")) ? kPhotoProductName : read::text(row.value("name"))},
            {"category_name", category},
            {"price", p},
            {"cost_price", p * 0.5},
            {"image_url", read::absent(row.value("url")) ? QString() : read::text(row.value("url"))},
            {"is_recommended", false}};
      }
    } catch (const std::exception& e) {
      qCDebug(lcOnboarding) << "photo library read up to an unreadable row:" << e.what();
    }
  }
  // The store type, its products and its banner are added together and share one store type id, so
  // that type never appears without products.
  if (!photoProducts.isEmpty()) {
    lists.storeTypes << QVariantMap{{"id", double(kPhotoStoreTypeId)}, {"name", kOtherStoreTypeName}};
    lists.products += photoProducts;
    lists.banners << QVariantMap{{"id", double(kPhotoStoreTypeId)},
                                 {"store_type_id", double(kPhotoStoreTypeId)},
                                 {"title", kPhotoBannerTitle},
                                 {"image_url", kPhotoBannerPath}};
  }
  return lists;
}

QString formatOnboardingImageUrl(const QString& link) { return pictureLink(link); }

// The picture is drawn and encoded on the first call only; later calls return a reference to the
// same bytes, which stay valid until the program ends.
const QByteArray& kOtherStoreTypeIconBytes() {
  // Drawn here rather than shipped: an amber tile with a grid of four dots.
  static const QByteArray bytes = [] {
    QImage image(160, 160, QImage::Format_RGB32);
    image.fill(QColor::fromRgba(ui::scale::kAmber100));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const QColor dots[] = {QColor::fromRgba(ui::scale::kAmber500), QColor::fromRgba(ui::scale::kOrange600),
                           QColor::fromRgba(ui::colors::kBrandGreen), QColor::fromRgba(ui::colors::kInfo)};
    for (int i = 0; i < 4; ++i) {
      p.setBrush(dots[i]);
      // Columns come from i % 2 and rows from i / 2, so the tiles start at 34 or 84 each way. With
      // a side of 42 the gap is 8 and the far margin 160 - 126 = 34, which centres the grid.
      p.drawRoundedRect(QRectF(34 + (i % 2) * 50, 34 + (i / 2) * 50, 42, 42), 12, 12);
    }
    // The painter must be finished with the image before it is encoded.
    p.end();
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 90);
    return out;
  }();
  return bytes;
}

// Either sign is enough: the reserved id, or the name appearing anywhere in the type's name. A
// missing id reads as -1.
bool usesOtherIcon(const QVariantMap& storeType) {
  return read::integerOr(storeType.value("id"), -1) == kPhotoStoreTypeId ||
         read::text(storeType.value("name")).contains(kOtherStoreTypeName);
}

namespace {

// Reads one table and does not throw for a failed request: the error travels in the answer with
// status 0, and loadTemplates judges all five together.
QCoro::Task<TemplateAnswer> hostedRead(QString table, QString query, QPointer<QObject> owner) {
  QUrl url(AppConfig::backendBase() + QStringLiteral("/rest/v1/") + table);
  url.setQuery(query);
  const QString key = AppConfig::backendAnonKey();
  HttpHeaders headers{{QByteArray("apikey"), key.toUtf8()}};
  // The same key goes out twice, as "apikey" and as the Bearer token.
  headers += bearerHeader(key);
  headers += jsonContentHeader();
  auto get = httpRequest("GET", url, headers, kHostedTemplatesMs, {}, ApiService::kMaxJsonAnswerBytes, owner);
  const HttpResult r = co_await std::move(get);
  co_return TemplateAnswer{r.status, r.body, r.error};
}

}  // namespace

QCoro::Task<TemplateLists> loadTemplates(QPointer<QObject> owner) {
  HttpHeaders json{{QByteArray("Content-Type"), QByteArray("application/json")}};
  auto primary = httpRequest("GET", QUrl(ApiService::onboardingTemplates()), json, kPrimaryTemplatesMs, {},
                             ApiService::kMaxJsonAnswerBytes, owner);
  const HttpResult first = co_await std::move(primary);
  // A usable first answer ends the load here, and none of the table reads is started.
  if (const std::optional<TemplateLists> lists = shapePrimaryTemplates({first.status, first.body, first.error})) {
    TemplateLists copy = *lists;
    co_return copy;
  }
  qCDebug(lcOnboarding) << "templates from the maker API not usable, status" << first.status << first.error;
  // The five reads run together; each is bounded by the same 8 s.
  const QString active = QStringLiteral("select=*&is_active=eq.true&order=sort_order.asc");
  // A QCoro task starts running when it is created, so all five requests are under way before the
  // first wait. Awaiting them in turn then takes as long as the slowest, not the sum.
  auto types = hostedRead(QStringLiteral("master_store_types"), active, owner);
  auto products = hostedRead(QStringLiteral("master_products"), active, owner);
  auto banners = hostedRead(QStringLiteral("master_banners"), active, owner);
  auto categories = hostedRead(QStringLiteral("categoriesphotoadmin"), QStringLiteral("select=*&order=id.asc"), owner);
  auto photos =
      hostedRead(QStringLiteral("images"), QStringLiteral("select=*,categoriesphotoadmin(name)&order=id.asc"), owner);
  const TemplateAnswer t = co_await std::move(types);
  const TemplateAnswer p = co_await std::move(products);
  const TemplateAnswer b = co_await std::move(banners);
  const TemplateAnswer c = co_await std::move(categories);
  const TemplateAnswer i = co_await std::move(photos);
  // A read that got no answer at all fails the load, even one of the two photo reads. The first
  // such read in this order supplies the message. A photo read answered with an error status
  // passes here and is left out while shaping.
  for (const TemplateAnswer* a : {&t, &p, &b, &c, &i})
    if (a->status == 0) templatesFail(a->error.isEmpty() ? QStringLiteral("Network error") : a->error);
  co_return shapeHostedTemplates(t, p, b, c, i);
}

}  // namespace qv::onboarding
