// What the settings tests share: the session fixture (a scripted HTTPS
// server the app is pointed at, an in-memory secure store, a fresh
// preference file, a fake clock), the scanner service back to a fresh run,
// and readers of the cached store record.
#pragma once

#include <QJsonDocument>
#include <QJsonObject>

#include "session_fixture.h"
#include "settings/ble_barcode_service.h"
#include "settings/brand_settings_store.h"

namespace settingstest {

class SettingsTest : public qvtest::SessionTest {
 protected:
  void SetUp() override {
    SessionTest::SetUp();
    qv::BleBarcodeService::instance().resetForTest();
  }
  static qv::PreferenceStore& prefs() { return qv::PreferenceStore::instance(); }
  static void cache(const QString& brand, const QByteArray& text) {
    prefs().setString(qv::BrandSettingsStore::cacheKey(brand), QString::fromUtf8(text));
  }
  static void cache(const QString& brand, const QJsonObject& record) {
    cache(brand, QJsonDocument(record).toJson(QJsonDocument::Compact));
  }
  static std::optional<QString> cachedText(const QString& brand) {
    return prefs().getString(qv::BrandSettingsStore::cacheKey(brand));
  }
  static QJsonObject cached(const QString& brand) {
    return QJsonDocument::fromJson(cachedText(brand).value_or(QString()).toUtf8()).object();
  }
  static QJsonObject cachedConfig(const QString& brand) { return cached(brand).value("config").toObject(); }
};

}  // namespace settingstest
