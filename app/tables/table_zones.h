// The store's zones: the ones listed (the general zone first, then those of
// the tables and of the saved order), what a zone move does to the tables,
// and the zone requests on POST "/tables" (the order, a move of many
// tables, a move of one with its fallback).
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <optional>

#include <qcoro/qcorotask.h>

#include "tables/table_requests.h"

namespace qv::tables {

struct TableZones {
  // What the zone sheet offers to add, those not yet listed.
  static inline const QStringList kZoneSuggestions{
      QStringLiteral("ห้องแอร์"), QStringLiteral("ระเบียง"), QStringLiteral("VIP"),  QStringLiteral("ชั้น 2"),
      QStringLiteral("หน้าร้าน"), QStringLiteral("ในสวน"),  QStringLiteral("ดาดฟ้า")};

  // The general zone, the tables' zones and the saved order's, sorted by
  // that order; never "ทั้งหมด".
  static QStringList storeExistingZones(const QList<QVariantMap>& tables, const QStringList& zoneOrder);

  // The tables of zone `from` put in zone `to` (a missing zone is the
  // general one; a blank but present one matches none), and the ids of
  // those moved.
  struct Moved {
    QList<QVariantMap> tables;
    QStringList ids;
  };
  static Moved movedTables(QList<QVariantMap> tables, const QString& from, const QString& to);

  // The order kept here (under the store, when there is one) and sent; true
  // when the server took it (then the POS reloads).
  static QCoro::Task<bool> saveZoneOrder(TablesSend send, QString brandId, QStringList zones);
  // The tables put in the zone on the server; true when taken.
  static QCoro::Task<bool> moveTables(TablesSend send, QStringList ids, QString zone);
  // One table put in the zone on the server; when the move is refused (an
  // answer came) and the table is known, its whole record with the new zone
  // goes once. None when taken, else why not.
  static QCoro::Task<std::optional<QString>> assignTable(TablesSend send, QString brandId, QString tableId,
                                                         QString zone, std::optional<QVariantMap> table);
};

}  // namespace qv::tables
