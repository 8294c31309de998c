// The POS screen filled from what earlier refreshes stored on this device:
// the SQLite catalogue, this device's pending table orders and the
// preference caches.
#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <exception>

#include "pos/pos_screen.h"
#include "session/preference_store.h"

namespace qv {

QCoro::Task<> PosScreenState::loadCachedPosData() {
  auto self = shared_from_this();
  const QString brand = brandId();
  try {
    auto dirJob = ensurePosImageDirectory();
    co_await std::move(dirJob);
    auto readJob = store_.readCachedCatalogue(brand);
    const PosStore::CachedCatalogue cached = co_await std::move(readJob);
    if (cached.empty()) co_return;

    // The store record; the printer and scanner re-apply belong to their
    // services, which read the same cached record.
    PreferenceStore& prefs = PreferenceStore::instance();
    std::optional<QVariantMap> record;
    try {
      if (const auto text = prefs.getString(QStringLiteral("cached_brand_settings_") + brand)) {
        const QJsonDocument doc = QJsonDocument::fromJson(text->toUtf8());
        if (doc.isObject()) record = doc.object().toVariantMap();
      }
    } catch (...) {
    }
    const std::optional<QString> toppingText = prefs.getString(QStringLiteral("cached_pos_topping_options_") + brand);
    const QStringList zones =
        prefs.getStringList(QStringLiteral("cached_table_zone_order_") + brand).value_or(QStringList());
    const QStringList catOrder =
        prefs.getStringList(QStringLiteral("cached_pos_category_order_") + brand).value_or(QStringList());
    const QStringList prodOrder =
        prefs.getStringList(QStringLiteral("cached_pos_product_order_") + brand).value_or(QStringList());

    if (!mounted()) co_return;
    setState([&] {
      tables.fillFromCache(cached.pendingTableOrders, cached.tables, zones);
      catalogue.fillFromCache(cached, catOrder, prodOrder, toppingText);
      if (record) brandRecord = *record;
    });
    tables.publishTableSelectorData(false);
  } catch (const std::exception& e) {
    qDebug().noquote() << "[OFFLINE POS] Cannot read local cache:" << QString::fromUtf8(e.what());
  } catch (...) {
    qDebug().noquote() << "[OFFLINE POS] Cannot read local cache: unknown error";
  }
}

}  // namespace qv
