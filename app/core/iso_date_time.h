// The one reading of an ISO 8601 date and time that the screens and records
// share.
#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

namespace qv::read {

// A date and time in ISO 8601 (milliseconds optional; without a zone, local
// time); with dateAlone also a bare date, as the first instant of its day.
// Invalid when the text holds none.
inline QDateTime isoDateTime(const QString& iso, bool dateAlone = false) {
  QDateTime t = QDateTime::fromString(iso, Qt::ISODateWithMs);
  if (!t.isValid()) t = QDateTime::fromString(iso, Qt::ISODate);
  if (!t.isValid() && dateAlone) {
    const QDate d = QDate::fromString(iso, Qt::ISODate);
    if (d.isValid()) t = d.startOfDay();
  }
  return t;
}

}  // namespace qv::read
