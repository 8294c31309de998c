/*
 * Fetches a store's themes, filters them by category and sends the chosen one to the server.
 * open() starts loadThemes(), which reads the access token and the store id, asks the server,
 * gathers the answer in locals and copies them into the members in one go after the last wait. The
 * screen then draws visibleThemes() and passes a tapped theme to applyTheme(), which depends on
 * the canApply flag the load has set. Both coroutines look at a guarded pointer and mounted_
 * before they touch the object after a wait, so late answers to a closed screen are dropped.
 */
#include "settings/theme_selection_screen_state.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QUrl>
#include <stdexcept>

#include "core/app_config.h"
#include "core/ordered_json.h"
#include "core/start_detached.h"
#include "core/value_reader.h"
#include "net/api_answer.h"
#include "net/api_service.h"
#include "net/store_request.h"
#include "session/storage_service.h"
#include "settings/brand_tutorial_service.h"
#include "settings/settings_log.h"
#include "settings/settings_session.h"

namespace qv {

namespace {

using ThemesState = ThemeSelectionScreenState;

QString nested(const ShopTheme& t, const char* key) { return read::text(t.record.value(QLatin1String(key))); }

// A failed read is logged and gives an empty id instead of an exception, so the callers still send
// their request, with an empty store.
QCoro::Task<QString> currentBrand() {
  QString brand;
  try {
    auto job = StorageService::getBrandId();
    brand = co_await std::move(job);
  } catch (const std::exception& e) {
    qCWarning(lcSettings).noquote() << "[Themes] store id not read:" << e.what();
  }
  co_return brand.trimmed();
}

}  // namespace

QString ShopTheme::themeMode() const { return nested(*this, "theme_mode"); }
QString ShopTheme::slug() const { return nested(*this, "slug"); }
QString ShopTheme::imageUrl() const { return nested(*this, "image_url"); }
QString ShopTheme::categoryId() const { return nested(*this, "category_id"); }
QString ShopTheme::displayName() const {
  const QVariant n = record.value(QStringLiteral("name"));
  return read::absent(n) ? QStringLiteral("UNKNOWN THEME") : read::text(n).toUpper();
}

// Takes 40 off the width and then the gaps between the columns. A width of 400 gives 3 columns
// with gaps of 10: (400 - 40 - 20) / 3 = 113.3.
double ThemeGrid::cardWidth(double width) const { return (width - 40 - (columns - 1) * horizontalSpacing) / columns; }
// Only the part from the card's width scales; the 46 is fixed. A card 113.3 wide is 236.1 + 46 =
// 282.1 high.
double ThemeGrid::cardHeight(double width) const { return cardWidth(width) / 0.48 + 46; }

// Trailing slashes are cut because pictureLink() puts its own "/" after the base.
ThemesState::ThemeSelectionScreenState(QObject* parent) : QObject(parent), imageHostBase(AppConfig::imageHostBase()) {
  while (imageHostBase.endsWith(QLatin1Char('/'))) imageHostBase.chop(1);
}

void ThemesState::open() {
  // Set before the load starts, since loadThemes() publishes nothing while this is false; it also
  // lets a closed screen open again.
  mounted_ = true;
  startDetached(loadThemes());
}

void ThemesState::close() { mounted_ = false; }

ThemeGrid ThemesState::gridFor(double width) {
  // The limits are exclusive and tested in rising order: 429 gives 3 columns, 430 gives 4.
  if (width < 430) return {3, 10, 10};
  if (width < 680) return {4, 16, 12};
  if (width < 980) return {5, 16, 12};
  return {6, 16, 12};
}

QString ThemesState::backendDomain() { return QUrl(AppConfig::backendBase().trimmed()).host(); }

QString ThemesState::pictureLink(const QString& imageUrl, const QString& base, const QString& backendDomain) {
  // The placeholder lies on the image host too, never an outside service.
  if (imageUrl.isEmpty()) return base + QStringLiteral("/300x600?text=No+Image");
  // An empty domain must be ruled out first, because contains() is true for an empty text and
  // every link would match. This test also has to precede the "http" one, or full links on the
  // backend would be returned unchanged. Only the part after the last "/" is kept, so a path
  // ending in "/a/dark.png" becomes "/themes/dark.png" on the base.
  if (!backendDomain.isEmpty() && imageUrl.contains(backendDomain))
    return base + QStringLiteral("/themes/") + imageUrl.mid(imageUrl.lastIndexOf(QLatin1Char('/')) + 1);
  if (imageUrl.startsWith(QLatin1String("http"))) return imageUrl;
  // "themes/dark.png" and plain "dark.png" both end as "/themes/dark.png" on the base; this line
  // keeps the folder from being doubled.
  if (imageUrl.startsWith(QLatin1String("themes/"))) return base + QLatin1Char('/') + imageUrl;
  return base + QStringLiteral("/themes/") + imageUrl;
}

QString ThemesState::pictureLinkOf(const ShopTheme& theme) const {
  return pictureLink(theme.imageUrl(), imageHostBase, backendDomain());
}

void ThemesState::selectCategory(const QString& id) {
  if (!mounted_) return;
  selectedCategory = id;
  emit changed();
}

QList<ShopTheme> ThemesState::visibleThemes() const {
  // The full list includes themes without a record; in a category they are left out, as they have
  // no category to match.
  if (selectedCategory == kAll) return themes;
  QList<ShopTheme> out;
  for (const ShopTheme& t : themes)
    if (t.hasRecord && t.categoryId() == selectedCategory) out << t;
  return out;
}

bool ThemesState::canChoose(const ShopTheme& t) const {
  // Permission is not looked at here; applyTheme() checks canApply itself.
  if (t.themeMode() == currentMode) return false;
  return !t.id.isEmpty() && !t.slug().isEmpty() && !t.themeMode().isEmpty();
}

QCoro::Task<> ThemesState::loadThemes() {
  // The object can be destroyed during any wait below, so after one the members are reached
  // through this pointer only.
  QPointer<ThemesState> self(this);
  loading = true;
  emit changed();
  try {
    auto tokenJob = settingsAccessToken();
    const std::optional<QString> token = co_await std::move(tokenJob);
    auto brandJob = currentBrand();
    const QString brand = co_await std::move(brandJob);
    auto get = net::send({.url = ApiService::themes(), .store = brand, .token = token, .timeoutMs = kRequestTimeoutMs});
    const ApiResponse response = co_await std::move(get);
    if (response.statusCode != 200) throw std::runtime_error("API Error: " + std::to_string(response.statusCode));
    const QJsonDocument doc = QJsonDocument::fromJson(response.rawBody);
    if (!doc.isObject()) throw std::runtime_error("the answer is not a JSON object");
    const QVariantMap answer = doc.object().toVariantMap();
    if (!read::isTrue(answer.value(QStringLiteral("success")))) {
      const QString why = api::answerErrorMessage(answer);
      throw std::runtime_error((why.isEmpty() ? QStringLiteral("Cannot load themes") : why).toStdString());
    }
    const QVariantMap data = read::map(answer.value(QStringLiteral("data")));
    QList<ThemeCategory> cats;
    for (const QVariant& v : read::list(data.value(QStringLiteral("categories")))) {
      if (v.typeId() != QMetaType::QVariantMap) {
        // An entry that is not an object becomes an "ALL" entry rather than being skipped, as does
        // one lacking both id and name.
        cats.append({kAll, kAllName});
        continue;
      }
      const QVariantMap m = v.toMap();
      cats.append({read::absent(m.value("id")) ? kAll : read::text(m.value("id")),
                   read::absent(m.value("name")) ? kAllName : read::text(m.value("name"))});
    }
    // Keeps "ALL" first, so the unfiltered list can be chosen even when the server sends no
    // categories: A, B becomes ALL, A, B.
    if (cats.isEmpty() || cats.first().id != kAll) cats.prepend({kAll, kAllName});
    QList<ShopTheme> list;
    for (const QVariant& v : read::list(data.value(QStringLiteral("themes")))) {
      const QVariantMap m = read::map(v);
      ShopTheme t;
      t.id = read::absent(m.value("id")) ? QString() : read::text(m.value("id"));
      const QVariant nestedRecord = m.value(QStringLiteral("marketplace_themes"));
      t.hasRecord = nestedRecord.typeId() == QMetaType::QVariantMap;
      if (t.hasRecord) t.record = nestedRecord.toMap();
      list << t;
    }
    const QVariant config = data.value(QStringLiteral("currentConfig"));
    QString mode = QStringLiteral("standard");
    if (config.typeId() == QMetaType::QVariantMap && config.toMap().contains(QStringLiteral("mode")))
      mode = read::text(config.toMap().value(QStringLiteral("mode")));
    // Strict on purpose of permission: only a JSON true counts, while a missing key, the number 1
    // or the text "true" gives false.
    const auto isTrue = [&data](const char* key) {
      const QVariant v = data.value(QLatin1String(key));
      return v.typeId() == QMetaType::Bool && v.toBool();
    };
    const bool owner = isTrue("isOwner");
    const bool allowed = owner || isTrue("canApply");
    // Settles the theme tutorial's flag of the store; the answer is not used here.
    auto tutorial = BrandTutorialService::isCompleted(brand);
    // Finished before the members are written, so if it throws, the catch below keeps the previous
    // themes.
    co_await std::move(tutorial);
    if (!self || !self->mounted_) co_return;
    // No wait lies between these assignments, so the screen never draws a half-replaced state.
    self->themes = list;
    self->categories = cats;
    self->currentMode = mode;
    self->isOwner = owner;
    self->canApply = allowed;
    self->loading = false;
    emit self->changed();
  } catch (const std::exception& e) {
    qCWarning(lcSettings).noquote() << "Fetch Themes Error: " + QString::fromUtf8(e.what());
    // Earlier themes and categories stay as they were; only the loading mark is cleared, and no
    // toast is shown.
    if (self && self->mounted_) {
      self->loading = false;
      emit self->changed();
    }
  }
}

// The theme is taken by value because the coroutine outlives the call, and a reference into the
// list could dangle once a load replaces it.
QCoro::Task<> ThemesState::applyTheme(ShopTheme theme) {
  QPointer<ThemesState> self(this);
  if (!canApply) {
    emit toastRequested(kOwnerOnlyMessage, false);
    co_return;
  }
  const QString mode = theme.themeMode();
  QString failure;
  try {
    auto tokenJob = settingsAccessToken();
    const std::optional<QString> token = co_await std::move(tokenJob);
    auto brandJob = currentBrand();
    const QString brand = co_await std::move(brandJob);
    const QByteArray body = orderedJsonObject({{"slug", theme.slug()}, {"themeMode", mode}});
    auto post = net::send({.method = "POST",
                           .url = ApiService::applyTheme(),
                           .store = brand,
                           .token = token,
                           .body = body,
                           .timeoutMs = kRequestTimeoutMs});
    const ApiResponse response = co_await std::move(post);
    const QJsonDocument doc = QJsonDocument::fromJson(response.rawBody);
    // Parsed before the status is judged, so that an error status with a JSON body can still show
    // the server's own message.
    if (!doc.isObject()) throw std::runtime_error("the answer is not a JSON object");
    const QVariantMap answer = doc.object().toVariantMap();
    // Done only when the status says so too.
    const bool ok = response.statusCode >= 200 && response.statusCode < 300 &&
                    read::isTrue(answer.value(QStringLiteral("success")));
    if (!ok) {
      const QString why = api::answerErrorMessage(answer);
      failure = QStringLiteral("Exception: ") + (why.isEmpty() ? QStringLiteral("Apply theme failed") : why);
    }
  } catch (const std::exception& e) {
    failure = QString::fromUtf8(e.what());
  }
  // The server may already have switched the theme by now; a closed screen just isn't told.
  if (!self || !self->mounted_) co_return;
  if (!failure.isEmpty()) {
    qCWarning(lcSettings).noquote() << "[Themes] apply failed:" << failure;
    emit self->toastRequested(kErrorPrefix + failure, false);
    co_return;
  }
  // Updated without a new load; from here canChoose() refuses this theme as the one in use.
  self->currentMode = mode;
  emit self->changed();
  emit self->toastRequested(kAppliedMessage, true);
}

}  // namespace qv
