#include "printing/auto_print_service.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <QUuid>
#include <stdexcept>

#include "core/clock.h"
#include "session/preference_store.h"
#include "session/storage_service.h"

namespace qv {

namespace {

QString uriComponent(const QString& s) { return QString::fromLatin1(QUrl::toPercentEncoding(s)); }

// The first of the keys that holds a value, as text.
QString firstText(const QVariantMap& map, std::initializer_list<const char*> keys) {
  for (const char* key : keys) {
    const QString t = AutoPrintService::text(map.value(QLatin1String(key)));
    if (!t.isEmpty()) return t;
  }
  return {};
}

}  // namespace

AutoPrintService& AutoPrintService::instance() {
  static AutoPrintService* service = new AutoPrintService;
  return *service;
}

QString AutoPrintService::text(const QVariant& value) {
  if (!value.isValid() || value.isNull()) return {};
  const QString t = value.toString().trimmed();
  return t.compare(QLatin1String("null"), Qt::CaseInsensitive) == 0 ? QString() : t;
}

QString AutoPrintService::inboxPrefix(const QString& brandId) {
  return QStringLiteral("auto_print_bg_inbox_") + uriComponent(brandId) + QLatin1Char('_');
}

std::optional<QVariantMap> AutoPrintService::orderData(const QVariantMap& data) {
  QVariant raw = data.value(QStringLiteral("orderData"));
  if (text(raw).isEmpty() && raw.typeId() != QMetaType::QVariantMap) raw = data.value(QStringLiteral("order_data"));
  if (raw.typeId() == QMetaType::QVariantMap) return raw.toMap();
  if (raw.typeId() == QMetaType::QString && !raw.toString().trimmed().isEmpty()) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(raw.toString().toUtf8(), &error);
    if (error.error == QJsonParseError::NoError && doc.isObject()) return doc.object().toVariantMap();
  }
  return std::nullopt;
}

QCoro::Task<> AutoPrintService::stashBackgroundRemoteMessage(RemoteMessage message) {
  const QVariantMap& data = message.data;
  if (data.value(QStringLiteral("type")).toString() != QLatin1String("NEW_ORDER")) co_return;
  auto reading = StorageService::getBrandId();
  const QString current = (co_await reading).trimmed();
  QString brand = firstText(data, {"brandId", "brand_id"});
  if (brand.isEmpty()) brand = current;
  if (brand.isEmpty()) co_return;
  if (!current.isEmpty() && brand != current) co_return;
  const std::optional<QVariantMap> order = orderData(data);
  if (!order) co_return;
  QString orderId = firstText(*order, {"order_id", "orderId"});
  if (orderId.isEmpty()) orderId = firstText(data, {"order_id", "orderId"});
  if (orderId.isEmpty()) co_return;

  const QDateTime received = message.sentTime && message.sentTime->isValid() ? message.sentTime->toUTC() : nowUtc();
  const QString key = inboxPrefix(brand) + uriComponent(orderId) + QLatin1Char('_') +
                      QUuid::createUuid().toString(QUuid::WithoutBraces);
  QJsonObject entry{{QStringLiteral("data"), QJsonObject::fromVariantMap(data)},
                    {QStringLiteral("receivedAt"), received.toString(Qt::ISODateWithMs)}};
  const QString value = QString::fromUtf8(QJsonDocument(entry).toJson(QJsonDocument::Compact));
  if (!PreferenceStore::instance().setString(key, value))
    throw std::runtime_error("Cannot persist background print inbox");
}

}  // namespace qv
