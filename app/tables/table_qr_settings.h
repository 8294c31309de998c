// The store's table QR mode ("static" or "rotating") and name as the table
// screen reads them: what this device kept (the mode under
// "table_qr_mode_<store>", the name in the store record), then the answer of
// GET "/settings", whose mode is kept in turn.
#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>

#include <qcoro/qcorotask.h>

#include "tables/table_requests.h"

namespace qv::tables {

struct TableQrSettings {
  static inline const QString kQrModeKeyPrefix = QStringLiteral("table_qr_mode_");

  static bool isMode(const QString& text);
  // The mode an answer of GET "/settings" names, else the cached one, else
  // "static"; none when that is neither "static" nor "rotating".
  static std::optional<QString> qrModeFromSettings(const QJsonObject& body, const std::optional<QString>& cached);
  // The store's name in an answer of GET "/settings"; "" when it has none
  // (the screen then keeps the name of the store record cached on this
  // device).
  static QString shopNameFromSettings(const QJsonObject& body);

  // What this device holds for the store (nothing without one): the mode
  // kept, as it was stored, and the store record's name.
  struct Kept {
    std::optional<QString> mode;
    QString shopName;
  };
  static Kept kept(const QString& brandId);

  // The answer of GET "/settings": the store's name ("" for none) and its
  // mode (none when neither), the mode then kept for the store. None when
  // no readable answer came (logged).
  struct Read {
    QString shopName;
    std::optional<QString> mode;
  };
  static QCoro::Task<std::optional<Read>> readSettings(TablesSend send, QString brandId, std::optional<QString> kept);
};

}  // namespace qv::tables
