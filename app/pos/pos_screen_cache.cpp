// The POS screen filled from what earlier refreshes stored on this device:
// the SQLite catalogue, this device's pending table orders and the
// preference caches.
#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <exception>

#include "pos/pos_screen.h"
#include "session/preference_store.h"
#include "settings/ble_barcode_service.h"
#include "settings/brand_settings_store.h"
#include "pos/pos_log.h"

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

    // The store record, and its scanner configuration for a device that has
    // no mode of its own yet. (The printer configuration's re-apply comes
    // with the printer settings.)
    PreferenceStore& prefs = PreferenceStore::instance();
    std::optional<QVariantMap> record;
    try {
      record = BrandSettingsStore::cachedRecord(brand);
      const QVariant config = record ? record->value("config") : QVariant();
      if (config.typeId() == QMetaType::QVariantMap) {
        auto scanner = BleBarcodeService::instance().applyRemoteConfig(config.toMap(), brand, true);
        co_await std::move(scanner);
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
    qCDebug(qv::lcPos).noquote() << "[OFFLINE POS] Cannot read local cache:" << QString::fromUtf8(e.what());
  } catch (...) {
    qCDebug(qv::lcPos).noquote() << "[OFFLINE POS] Cannot read local cache: unknown error";
  }
}

}  // namespace qv
