// What the bill column shows, worked out from its inputs alone: the lines it
// lists and how each reads, which header actions and menu items appear, and
// the rows of the payment footer. The panel draws these; nothing here
// changes the bill.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <optional>

#include "cart/bill_totals.h"

namespace qv::cart {

// The texts the cashier reads; the tests compare against these names.
inline const QString kHoldBillText = QStringLiteral("พักบิลชั่วคราว");
inline const QString kRecallHeldBillText = QStringLiteral("เรียกคืนบิลที่พักไว้");
inline const QString kPayText = QStringLiteral("รับชำระเงิน");
inline const QString kShowQrText = QStringLiteral("แสดง QR");
inline const QString kQrChargeText = QStringLiteral("QR คิดเงิน");
inline const QString kSpecialSizeChip = QStringLiteral("พิเศษ");

// ---- lines -------------------------------------------------------------------
// A table bill's order_items, nothing in "tables" without one, else the
// walk-in lines.
QList<QVariantMap> shownCartLines(const QString& posMode, const std::optional<QVariantMap>& selectedTableOrder,
                                  const QList<QVariantMap>& cartLines);
// Indexes of lines that are not cancelled (an entry that is no map counts).
QList<int> selectableLineIndexes(const QList<QVariantMap>& lines);

struct CartLineView {
  QString name;
  double price = 0;
  double qty = 1;
  double toppingSum = 0;
  // (price + toppings) x qty.
  double amount = 0;
  // "x" and the whole part of qty.
  QString qtyPill;
  // "" for the normal size; "พิเศษ", "จัมโบ้" or the size in capitals.
  QString variantChip;
  QString note;
  QStringList toppingChips;
  bool cancelled = false;
  bool toppingLine = false;
  bool canEdit = false;
  bool hasDetails = false;
  // Added by staff at the POS, on a table bill.
  bool addedBadge = false;
  QString imageUrl;
  QString localImagePath;
  bool operator==(const CartLineView&) const = default;
};
CartLineView describeCartLine(const QVariantMap& line, bool hasTableBill, bool lineHasOptions, bool selectionMode,
                              const std::function<QString(double)>& money);

// A line's picture: full addresses as they are, paths on the image host,
// bare names in the public image store; "" without one.
QString cartLineImageUrl(const QVariantMap& line);

// ---- header ------------------------------------------------------------------
// Which of the panel's callbacks the host gave (a control without its
// callback is not shown).
struct CartPanelCallbacks {
  bool removeSelectedLines = false;
  bool cancelTableBill = false;
  bool printKitchenTicket = false;
  bool cancelWalkInBill = false;
  bool splitBill = false;
  bool moveTable = false;
  bool mergeTable = false;
  bool smartHold = false;
  bool parkTableOrder = false;
  bool assignToTable = false;
  bool switchToWalkIn = false;
  bool pay = false;
};

struct CartHeaderInputs {
  bool hasTableBill = false;
  bool linesShown = false;
  bool hasPausedBills = false;
  bool inBottomSheet = false;
  double headerWidth = 500;
  CartPanelCallbacks given;
};

enum class CartHeaderAction { print, split, tableMenu, deleteMenu, holdMenu, hold, recall, assign, moreMenu };

struct CartMenuItem {
  QString value;
  QString text;
  bool operator==(const CartMenuItem&) const = default;
};

struct CartHeaderLayout {
  bool compact = false;
  // Left to right.
  QList<CartHeaderAction> actions;
  // The delete menu: the table one ("cancel_all") or the walk-in one ("clear_all").
  bool tableDeleteMenu = false;
  QList<CartMenuItem> deleteMenu;
  QList<CartMenuItem> tableMenu;
  QList<CartMenuItem> holdMenu;
  QList<CartMenuItem> moreMenu;
};

// Compact below 430 wide or in the bottom sheet.
CartHeaderLayout cartHeaderLayout(const CartHeaderInputs& in);

// ---- footer ------------------------------------------------------------------
// The bill's figures, and what else the footer shows.
struct CartFooterInputs : BillTotals {
  bool hasTableBill = false;
  QString posMode = QStringLiteral("pos");
  QString paymentMethod = QStringLiteral("cash");
  int splitPeopleCount = 1;
  // Shown lines not yet sent to the table (is_local and not cancelled).
  bool hasUnsentLines = false;
  CartPanelCallbacks given;
};

struct CartSummaryRow {
  QString label;
  double amount = 0;
  bool emphasized = false;
};

struct CartFooterView {
  QList<CartSummaryRow> rows;
  QString totalLabel;
  bool struckRawTotal = false;
  bool sendToTable = false;
  bool payButton = false;
  QString payText;
};

CartFooterView cartFooter(const CartFooterInputs& in);
// "7" or "7.50".
QString vatRateText(double rate);
// A shown line that is a map with is_local true and not cancelled.
bool hasUnsentTableLines(const QList<QVariantMap>& lines);

}  // namespace qv::cart
