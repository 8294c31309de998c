// The period of a report request: "start_date" and "end_date" as calendar
// days of the store's own zone, refused with a 400 that names the field.
#pragma once

#include <QDate>
#include <QTimeZone>

#include "db.h"
#include "http_server.h"

namespace qvs {

struct ReportPeriod {
  QDate first, last;
  QTimeZone zone;
  qint64 fromMs = 0, toMs = 0;  // [first 00:00, last + 1 day 00:00) in the zone
  qint64 offsetMs = 0;          // the zone's offset at the start
  // Days from 1970-01-01 of an instant shifted by offsetMs.
  static constexpr qint64 kDayMs = 86400000;
};

// Both dates required, yyyy-MM-dd, the end not before the start and at most
// 400 days after it.
ReportPeriod reportPeriod(const HttpRequest& req, Db& db, const QString& brand);

}  // namespace qvs
