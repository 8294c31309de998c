// The POS screen filled from what earlier refreshes stored on this device:
// the SQLite catalogue, this device's pending table orders and the
// preference caches.
#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <exception>

#include "core/value_reader.h"
#include "data/database_helper.h"
#include "pos/pos_screen.h"
#include "printing/printer_service.h"
#include "session/preference_store.h"
#include "settings/ble_barcode_service.h"
#include "settings/brand_settings_store.h"
#include "pos/pos_log.h"

namespace qv {

namespace {

QCoro::Task<bool> localPrinterIpsPresent(QString brand) {
  auto reading = DatabaseHelper::instance().getPrinterSettings(brand);
  const std::optional<QVariantMap> row = co_await std::move(reading);
  if (row && (!read::trimmed(row->value("ip")).isEmpty() || !read::trimmed(row->value("kitchen_ip")).isEmpty()))
    co_return true;
  PreferenceStore& prefs = PreferenceStore::instance();
  for (const QString& key : {QStringLiteral("printer_ip_"), QStringLiteral("printer_kitchen_ip_")})
    if (!prefs.getString(key + brand).value_or(QString()).trimmed().isEmpty()) co_return true;
  co_return false;
}

}  // namespace

QCoro::Task<> PosScreenState::loadCachedPosData() {
  auto self = shared_from_this();
  const QString brand = brandId();
  try {
    auto dirJob = ensurePosImageDirectory();
    co_await std::move(dirJob);
    auto readJob = store_.readCachedCatalogue(brand);
    const PosStore::CachedCatalogue cached = co_await std::move(readJob);
    if (cached.empty()) co_return;

    // The store record, its printer configuration (printer addresses set on
    // this device win) and its scanner configuration for a device that has
    // no mode of its own yet.
    PreferenceStore& prefs = PreferenceStore::instance();
    std::optional<QVariantMap> record;
    try {
      record = BrandSettingsStore::cachedRecord(brand);
      const QVariant config = record ? record->value("config") : QVariant();
      if (config.typeId() == QMetaType::QVariantMap) {
        auto localIps = localPrinterIpsPresent(brand);
        const bool keepIps = co_await std::move(localIps);
        auto printers = PrinterService::applyRemotePrinterConfig(brand, config.toMap(), keepIps);
        co_await std::move(printers);
        auto scanner = BleBarcodeService::instance().applyRemoteConfig(config.toMap(), brand, true);
        co_await std::move(scanner);
      }
    } catch (...) {
      // The cached printer and scanner settings are not applied; the offline load goes on.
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
    qCWarning(qv::lcPos).noquote() << "[OFFLINE POS] Cannot read local cache:" << QString::fromUtf8(e.what());
  } catch (...) {
    qCWarning(qv::lcPos).noquote() << "[OFFLINE POS] Cannot read local cache: unknown error";
  }
}

}  // namespace qv
