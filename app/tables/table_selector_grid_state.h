// The working state of the table picker's grid: the tables in display order
// and the zone order it shows, the chosen zone tab, and the live drag
// reorder of tables and zones with their saving. Plain data and rules; the
// grid widget (tables/widgets/table_selector_modal) draws it.
//
// A running drag keeps its own list: a snapshot the POS publishes meanwhile
// renews only what no drag holds.
#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "pos/pos_tables_state.h"

namespace qv::tables {

inline const QString kAllZones = QStringLiteral("ทั้งหมด");
inline const QString kGeneralZone = QStringLiteral("ทั่วไป");
// A table's id and label ("" for none).
QString idOfTable(const QVariantMap& table);
QString labelOfTable(const QVariantMap& table);
inline const QString kLoadingTables = QStringLiteral("กำลังโหลดข้อมูลโต๊ะ");
inline const QString kNoTables = QStringLiteral("ไม่มีข้อมูลโต๊ะในระบบ");
inline const QString kTableFree = QStringLiteral("โต๊ะว่าง");
inline const QString kTableHasOrder = QStringLiteral("โต๊ะมีออเดอร์");

// A picker tab: its zone and the number of tables in it.
struct ZoneTab {
  QString zone;
  int count = 0;
};

class TableSelectorGridContentState {
 public:
  static constexpr qint64 kLiveMoveGapMs = 160;
  static constexpr qint64 kTableLongPressMs = 450;
  static constexpr qint64 kZoneLongPressMs = 350;

  // A table's zone: its trimmed zone, "ทั่วไป" when blank.
  static QString zoneOf(const QVariantMap& table);
  // Some order's table_id equals the table's id (trimmed, any case); orders
  // without table_id never count.
  static bool hasOrder(const QList<QVariantMap>& orders, const QVariantMap& table);
  // "ทั้งหมด", every table's zone in list order, then the saved names.
  static QStringList zoneSet(const QList<QVariantMap>& tables, const QStringList& zoneOrder);
  // Tabs only with 3 names or more, or 2 of which neither is "ทั่วไป".
  static bool tabsShown(const QStringList& zoneSet);
  // The accessible name of a card: status, " โต๊ะ ", label.
  static QString accessibleName(const QVariantMap& table, bool hasOrder);

  void open(const TableSelectorData& snapshot);
  // A new snapshot: the lists no drag holds are taken from it.
  void applySnapshot(const TableSelectorData& snapshot);

  const TableSelectorData& snapshot() const { return snapshot_; }
  QStringList zones() const { return zoneSet(snapshot_.tables, currentZoneOrder); }
  bool showTabs() const { return tabsShown(zones()); }
  // The tabs in their order with their counts.
  QList<ZoneTab> tabs() const;
  QList<QVariantMap> visibleTables() const;
  // Loading with nothing to show in the chosen zone.
  bool showsLoading() const { return snapshot_.loading && visibleTables().isEmpty(); }
  // Read from the snapshot's orders gathered once per snapshot: every card
  // asks on every redraw.
  bool hasOrder(const QVariantMap& table) const;
  bool hasOrderId(const QString& tableId) const;
  static QSet<QString> orderedTableIds(const QList<QVariantMap>& orders);

  // ---- table drag -----------------------------------------------------------
  void startTableDrag(const QString& id) { draggingTableId = id; }
  // Moves the dragged table to the target's place and renumbers every table;
  // false when no move happened (see the rules in the source).
  bool liveReorderTable(const QString& draggedId, const QString& targetId);
  // The drag's end: clears the drag and, when it moved anything, gives the
  // new positions {id, sort_order} of every table with an id.
  std::optional<QList<QVariantMap>> finalizeTableReorder();

  // ---- zone drag -------------------------------------------------------------
  void startZoneDrag(const QString& zone) { draggingZone = zone; }
  bool liveReorderZone(const QString& dragged, const QString& target, const QStringList& shown);
  std::optional<QStringList> finalizeZoneReorder();

  QList<QVariantMap> orderedTables;
  QStringList currentZoneOrder;
  QString selectedZone = kAllZones;
  std::optional<QString> draggingTableId;
  std::optional<QString> lastTableTargetId;
  qint64 lastTableMoveAt = 0;
  bool tableOrderChanged = false;
  std::optional<QString> draggingZone;
  std::optional<QString> lastZoneTarget;
  qint64 lastZoneMoveAt = 0;
  bool zoneOrderChanged = false;

 private:
  TableSelectorData snapshot_;
  QSet<QString> orderedIds_;
};

// Where a finished drag's order goes. The screen's own table list is told at
// once (write-backs); then the store: the local rows or the cached zone
// order, POST "/tables", and the POS data notifier. Failures are only logged:
// the order stays on screen.
struct TableOrderSave {
  // The store the tables belong to; empty: the stored one.
  QString brandId;
  std::function<void(const QList<QVariantMap>& positions)> onTableOrder;
  std::function<void(const QStringList& zones)> onZoneOrder;
};
QCoro::Task<> saveTableOrder(TableOrderSave save, QList<QVariantMap> positions);
QCoro::Task<> saveZoneOrder(TableOrderSave save, QStringList zones);
// POST "/tables" with the action body: Bearer only with a token, "x-brand-id"
// when the store is known, the transport's time-out. The status, or none
// when no answer came.
QCoro::Task<std::optional<int>> postTablesAction(QString brandId, QVariantMap body);

}  // namespace qv::tables
