// The table side of the POS: the store's dining tables and zone order, the
// unpaid orders (the backend's and this device's pending ones), which of them
// the new-order detection has seen, and what the table picker shows. Plain
// data with its rules; the screen state owns one and changes it through its
// setState.
#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <optional>

#include "core/safe_value_notifier.h"

namespace qv {

// What the table picker shows: fixed copies taken when published.
struct TableSelectorData {
  QList<QVariantMap> tables;
  QList<QVariantMap> orders;
  bool loading = true;
  QStringList zoneOrder;
  bool operator==(const TableSelectorData& o) const {
    return loading == o.loading && tables == o.tables && orders == o.orders && zoneOrder == o.zoneOrder;
  }
};

class PosTablesState {
 public:
  // ---- table orders and their ids ----------------------------------------
  // The unpaid orders grouped per dining table (by table id, else access
  // token): each group has the id db::tableGroupId(identity), its source
  // order ids and orders, its lines merged and its total; an order without a
  // table stays on its own. Groups carry the dining table's sort_order.
  QList<QVariantMap> unpaidTableOrders() const;
  static QString tableIdentityForOrder(const QVariantMap& order);
  // The real order ids behind a group (or the order's own id).
  static QStringList sourceOrderIdsFor(const QVariantMap& order);
  static bool isUuid(const QString& text);
  // Like live lines merged by quantity (staff additions apart from customer
  // lines; cancelled lines never merged; a row an order already holds is
  // never folded into another line, so a save cannot count it twice). Lists
  // of 0 or 1 come back as given.
  static QVariantList consolidateLocalTableItems(const QVariantList& lines);
  // A new table access token: 6 characters from A-Z and 0-9.
  static QString generateTableToken();

  // ---- what a refresh brings ---------------------------------------------
  // The tables that are not switched off, in natural order.
  void replaceTables(const QList<QVariantMap>& tables);
  // The merged unpaid orders (backendOrders are the ones the backend itself
  // listed): those pending, preparing or done are kept, their lines given
  // the product's pictures where they have none. Returns the customer orders
  // seen for the first time; the first refresh records every id and returns
  // none.
  QList<QVariantMap> replaceUnpaidOrders(const QList<QVariantMap>& merged, const QList<QVariantMap>& backendOrders,
                                         const QList<QVariantMap>& products);
  // Ids of the selected order that the backend never listed: it was opened on
  // this device and is still being built, so it is neither old nor paid.
  QSet<QString> ordersBuiltHere(const std::optional<QVariantMap>& selected) const;
  // Every order id of the selected bill (its own and its source orders').
  static QSet<QString> ordersOnScreen(const std::optional<QVariantMap>& selected);

  // What becomes of the selected table order once the unpaid orders are new.
  struct SelectionInStep {
    // The order to keep selected (its fresh version with the lines still
    // being added here); none clears the selection.
    std::optional<QVariantMap> order;
    // Its line count or cancelled-line count changed.
    bool changed = false;
    // Cleared because the backend no longer lists it (paid or cancelled
    // elsewhere): its remembered selection goes too.
    bool goneElsewhere = false;
  };
  SelectionInStep keepInStep(const QVariantMap& selected, const QSet<QString>& builtHere) const;

  // ---- what the device cache brings --------------------------------------
  // Pending orders only when none are shown yet; tables (is_active read as a
  // flag) and the zone order only when there are some.
  void fillFromCache(const QList<QVariantMap>& pendingTableOrders, const QList<QVariantMap>& tables,
                     const QStringList& zoneOrder);

  // ---- the table picker --------------------------------------------------
  TableSelectorData tableSelectorData(bool loading) const;
  // Publishes fresh data to tableSelectorNotifier; nothing once the notifier
  // is disposed, and errors are swallowed.
  void publishTableSelectorData(bool loading);

  // ---- state --------------------------------------------------------------
  QList<QVariantMap> tableList;
  QStringList tableZoneOrder;
  QList<QVariantMap> unpaidOrders;
  QSet<QString> seenUnpaidOrderIds;
  bool unpaidBaselineReady = false;
  // Ids the backend itself listed as unpaid at some refresh (not local merges).
  QSet<QString> backendListedOrderIds;
  SafeValueNotifier<TableSelectorData> tableSelectorNotifier{TableSelectorData{}};
};

}  // namespace qv
