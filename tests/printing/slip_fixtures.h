// Records and readers shared by the slip tests.
#pragma once

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <QVariantMap>

#include "core/value_reader.h"
#include "printing/printer_service.h"
#include "session/preference_store.h"

#include <ostream>

// Readable texts in test failures.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace slips {

// A record written as JSON, read the way the program reads JSON maps.
inline QVariantMap record(const char* json) {
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(json), &error);
  if (error.error != QJsonParseError::NoError || !doc.isObject()) return {{"__bad_fixture__", QString(json)}};
  return doc.object().toVariantMap();
}

// One line as a short text: "text", "left | right", "left", "---", "[spacer 56]",
// "[logo]" or "[qr payload]".
inline QString describe(const qv::TicketLine& l) {
  if (l.isSeparator) return QStringLiteral("---");
  if (l.isSpacer) return QStringLiteral("[spacer %1]").arg(l.height);
  if (l.image) return QStringLiteral("[logo]");
  if (l.qrData) return QStringLiteral("[qr %1]").arg(*l.qrData);
  if (l.text) return *l.text;
  QString s = l.left.value_or(QString());
  if (l.right) s += QStringLiteral(" | ") + *l.right;
  return s;
}

inline QStringList describe(const QList<qv::TicketLine>& lines) {
  QStringList out;
  for (const auto& l : lines) out << describe(l);
  return out;
}

// The first line whose description starts with the prefix, or nullptr.
inline const qv::TicketLine* find(const QList<qv::TicketLine>& lines, const QString& prefix) {
  for (const auto& l : lines)
    if (describe(l).startsWith(prefix)) return &l;
  return nullptr;
}

inline int count(const QList<qv::TicketLine>& lines, const QString& prefix) {
  int n = 0;
  for (const auto& l : lines)
    if (describe(l).startsWith(prefix)) ++n;
  return n;
}

// Forgets every preference a slip reads for these stores.
inline void clearStorePrefs(const QStringList& brands) {
  QStringList keys;
  for (const QString& b : brands)
    for (const char* k :
         {"cached_brand_settings_", "brand_tax_id_", "brand_address_", "store_logo_path_", "show_receipt_logo_",
          "printer_feed_lines_", "printer_paper_size_", "printer_kitchen_paper_size_"})
      keys << QString::fromLatin1(k) + b;
  qv::PreferenceStore::instance().removeMany(keys);
}

inline void cacheStoreRecord(const QString& brand, const char* json) {
  qv::PreferenceStore::instance().setString(QStringLiteral("cached_brand_settings_") + brand, QString::fromUtf8(json));
}

}  // namespace slips
