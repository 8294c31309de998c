/*
 * Composes the text for a table's tag and puts the three requests to the tag writer as coroutines
 * over one shared channel. The payload is computed from the table, the screen's store and the web
 * base alone, so it can be built before any writer is asked. Each request awaits one reply and
 * reduces it to what a screen needs: a yes or no, an outcome with a reason, or a log line. Nothing
 * is kept between calls.
 */
#include "tables/table_nfc_writer.h"

#include <QStringList>
#include <QUrl>

#include "core/value_reader.h"
#include "quorvane/channel.h"
#include "tables/table_selector_grid_state.h"
#include "tables/tables_log.h"

namespace qv::tables {

QString TableNfcWriter::buildTableNfcPayload(const QVariantMap& t, const QString& screenBrandId,
                                             const QString& webBase) {
  const QString id = idOfTable(t);
  const QString token = read::absent(t.value("access_token")) ? QString() : read::text(t.value("access_token"));
  const QString label = labelOfTable(t);
  QString shop;
  if (!read::absent(t.value("brand_id")))
    shop = read::text(t.value("brand_id"));
  else if (!read::absent(t.value("brandId")))
    shop = read::text(t.value("brandId"));
  else if (t.value("brand").typeId() == QMetaType::QVariantMap && !read::absent(t.value("brand").toMap().value("id")))
    shop = read::text(t.value("brand").toMap().value("id"));
  else
    shop = screenBrandId;
  // The token follows the id with no separator, as in tableOrderUrl: store 7, table T1 and token
  // abc end in "/shop/7/table/T1abc". If one of the three is empty, the quorvane link below is
  // built instead.
  if (!shop.isEmpty() && !id.isEmpty() && !token.isEmpty())
    return webBase + QStringLiteral("/shop/") + shop + QStringLiteral("/table/") + id + token;
  // Form encoding: unreserved characters kept, a blank as "+".
  const auto component = [](const QString& v) {
    // Blanks are left out of the encoding so that the next step can turn them into "+"; a real
    // plus is already "%2B" by then. "A 1+2" becomes "A+1%2B2".
    return QString::fromLatin1(QUrl::toPercentEncoding(v, QByteArrayLiteral(" ")))
        .replace(QLatin1Char(' '), QLatin1Char('+'));
  };
  QStringList query;
  if (!token.isEmpty()) query << QStringLiteral("token=") + component(token);
  if (!label.isEmpty()) query << QStringLiteral("label=") + component(label);
  const QString path =
      id.isEmpty() ? QString() : QStringLiteral("/") + QString::fromLatin1(QUrl::toPercentEncoding(id));
  return QStringLiteral("quorvane://table") + path + QStringLiteral("?") + query.join(QLatin1Char('&'));
}

QCoro::Task<bool> TableNfcWriter::isNfcAvailable() {
  auto asking = quorvane::Messenger::instance().invokeMethod(kNfcChannel, QStringLiteral("isNfcAvailable"));
  const quorvane::MethodReply r = co_await std::move(asking);
  // The type is checked first because toBool would also accept a number or a text such as "true".
  co_return r.ok() && r.value.typeId() == QMetaType::Bool&& r.value.toBool();
}

QCoro::Task<TableNfcWriter::Written> TableNfcWriter::writeNfcTag(QString payload) {
  auto writing = quorvane::Messenger::instance().invokeMethod(kNfcChannel, QStringLiteral("writeNfcTag"),
                                                              QVariantMap{{"payload", payload}});
  const quorvane::MethodReply r = co_await std::move(writing);
  if (r.ok()) co_return Written{Written::Outcome::Written, {}};
  // Only this exact error code counts as cancelled; other replies that are not ok, a missing
  // handler included, end as Failed.
  if (r.kind == quorvane::MethodReply::Kind::Error && r.errorCode == QLatin1String("CANCELLED"))
    co_return Written{Written::Outcome::Cancelled, {}};
  co_return Written{Written::Outcome::Failed, r.errorMessage};
}

QCoro::Task<> TableNfcWriter::cancelNfcWrite() {
  auto cancelling = quorvane::Messenger::instance().invokeMethod(kNfcChannel, QStringLiteral("cancelNfcWrite"));
  const quorvane::MethodReply r = co_await std::move(cancelling);
  if (!r.ok())
    qCWarning(lcTables).noquote() << "[TABLES] The NFC write could not be cancelled:" << quorvane::describe(r);
}

}  // namespace qv::tables
