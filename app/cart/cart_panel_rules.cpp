/*
 * Turns loosely typed line maps and the panel's flags into plain view structs ready to draw.
 * shownCartLines picks the list, describeCartLine reads one line of it, and hasUnsentTableLines
 * answers the question behind cartFooter's hasUnsentLines. cartHeaderLayout and cartFooter look
 * only at their input structs, so the caller gathers the figures and flags first. No state is kept
 * between calls.
 */
#include "cart/cart_panel_rules.h"

#include <cmath>

#include "cart/bill_lines.h"
#include "cart/option_note.h"
#include "core/currency_helper.h"
#include "core/picture_link.h"
#include "core/value_reader.h"

namespace qv::cart {

namespace {
// The order of the keys is their priority; an invalid QVariant comes back when none of them is
// present.
QVariant firstPresent(const QVariantMap& m, std::initializer_list<const char*> keys) {
  for (const char* k : keys)
    if (!read::absent(m.value(QLatin1String(k)))) return m.value(QLatin1String(k));
  return {};
}

double numberOf(const QVariant& v, double fallback) {
  if (read::absent(v)) return fallback;
  bool ok = false;
  const double d = read::text(v).trimmed().toDouble(&ok);
  return ok && std::isfinite(d) ? d : fallback;
}

CartMenuItem item(const char* value, const QString& text) { return {QString::fromLatin1(value), text}; }
}  // namespace

QList<QVariantMap> shownCartLines(const QString& posMode, const std::optional<QVariantMap>& selectedTableOrder,
                                  const QList<QVariantMap>& cartLines) {
  // A selected table order wins whatever posMode says. An entry that is no map becomes an empty
  // map instead of being dropped, so later entries keep their positions.
  if (selectedTableOrder) {
    QList<QVariantMap> out;
    for (const QVariant& v : read::list(selectedTableOrder->value("order_items"))) out << v.toMap();
    return out;
  }
  if (posMode == QLatin1String("tables")) return {};
  return cartLines;
}

// Gives positions in the list passed in, so they hold only while that list keeps its order and
// length.
QList<int> selectableLineIndexes(const QList<QVariantMap>& lines) {
  QList<int> out;
  for (int i = 0; i < lines.size(); ++i)
    if (read::text(lines[i].value("status")).toLower() != QLatin1String("cancelled")) out << i;
  return out;
}

QString cartLineImageUrl(const QVariantMap& line) {
  return pictureLink(firstPresent(line, {"image_url", "image_name", "image"}));
}

// Example: price 50, quantity 2 and one topping of 10 taken twice give a toppingSum of 20 and an
// amount of (50 + 20) x 2 = 140. toppingSum is for one unit of the line, before the line's own
// quantity.
CartLineView describeCartLine(const QVariantMap& line, bool hasTableBill, bool lineHasOptions, bool selectionMode,
                              const std::function<QString(double)>& money) {
  CartLineView v;
  // Status counts only on a table bill; a walk-in line is not shown as cancelled whatever its
  // status says.
  v.cancelled = hasTableBill && read::text(line.value("status")).toLower() == QLatin1String("cancelled");
  v.price = numberOf(line.value("price"), 0.0);
  // A missing quantity means one, but a stored 0 stays 0 and makes the amount 0.
  v.qty = numberOf(firstPresent(line, {"quantity", "qty"}), 1.0);
  v.name = read::text(firstPresent(line, {"name", "product_name"}));
  const QString variant = read::text(line.value("variant"));
  const QList<QVariantMap> toppings = decodeToppingsList(line.value("toppings_snapshot"));
  for (const QVariantMap& t : toppings) {
    const double tp = numberOf(t.value("price"), 0.0);
    const double tq = numberOf(firstPresent(t, {"quantity", "qty"}), 1.0);
    v.toppingSum += tp * tq;
    QString chip = read::text(firstPresent(t, {"topping_name", "name"}));
    if (tq > 1) chip += QStringLiteral(" x") + QString::number(qint64(std::trunc(tq)));
    // An empty money function leaves the price off the chip. The figure shown covers the topping's
    // count but not the line's quantity.
    if (tp > 0 && money) chip += QStringLiteral(" +") + money(tp * tq);
    v.toppingChips << chip;
  }
  v.amount = (v.price + v.toppingSum) * v.qty;
  v.qtyPill = QStringLiteral("x") + QString::number(qint64(std::trunc(v.qty)));
  // The size is compared without regard to case, and an empty one counts as normal.
  if (!variant.isEmpty() && variant.toLower() != QLatin1String("normal")) {
    const QString lower = variant.toLower();
    v.variantChip = lower == QLatin1String("special") ? kSpecialSizeChip
                    : lower == QLatin1String("jumbo") ? QStringLiteral("จัมโบ้")
                                                      : variant.toUpper();
  }
  // The toppings go along so that a note which merely repeats them comes back empty and is not
  // shown beside the chips.
  v.note = getDisplayNote(read::text(line.value("note")), toppings);
  const bool noProductId = read::absent(line.value("product_id"));
  // A line is a topping sold by itself if it is flagged so, or if it has no product_id and either
  // carries the "topping:" id prefix given by standaloneToppingProducts along with toppings, or
  // has a single topping with the line's own name.
  v.toppingLine =
      read::isTrue(line.value("is_pos_topping_standalone")) ||
      (noProductId && !toppings.isEmpty() && read::text(line.value("id")).startsWith(QLatin1String("topping:"))) ||
      (noProductId && toppings.size() == 1 &&
       read::text(firstPresent(toppings.first(), {"topping_name", "name"})) == v.name);
  // Needs cancelled and toppingLine from above, so it must stay below both.
  v.canEdit = lineHasOptions && !v.cancelled && !v.toppingLine && !selectionMode;
  v.hasDetails = !v.variantChip.isEmpty() || !v.note.isEmpty() || !toppings.isEmpty();
  v.addedBadge = hasTableBill && !v.cancelled &&
                 (!read::text(line.value("staff_id")).trimmed().isEmpty() ||
                  read::isTrue(line.value("has_staff_addition")) || read::isTrue(line.value("is_local")));
  v.imageUrl = cartLineImageUrl(line);
  v.localImagePath = read::text(line.value("local_image_path"));
  return v;
}

CartHeaderLayout cartHeaderLayout(const CartHeaderInputs& in) {
  CartHeaderLayout h;
  const CartPanelCallbacks& g = in.given;
  // A width of exactly 430 is still the wide layout, unless the panel sits in the bottom sheet.
  h.compact = in.headerWidth < 430 || in.inBottomSheet;
  const bool print = g.printKitchenTicket && in.linesShown;
  // The walk-in delete menu also carries "select_remove" alone when the
  // whole-bill cancel is not given: choosing lines needs only the removal.
  if (in.hasTableBill && g.cancelTableBill) {
    h.tableDeleteMenu = true;
    h.deleteMenu = {item("cancel_all", QStringLiteral("ลบทั้งหมด")),
                    item("select_remove", QStringLiteral("ลบบางรายการ"))};
  } else if (!in.hasTableBill && in.linesShown && (g.cancelWalkInBill || g.removeSelectedLines)) {
    if (g.cancelWalkInBill) h.deleteMenu << item("clear_all", QStringLiteral("ลบทั้งหมด"));
    if (g.removeSelectedLines) h.deleteMenu << item("select_remove", QStringLiteral("ลบบางรายการ"));
  }
  const bool split = in.linesShown && g.splitBill;
  // Worth offering only when there is something to hold or something to recall; the branches below
  // rely on at least one of the two being true.
  const bool hold = g.smartHold && !in.hasTableBill && (in.linesShown || in.hasPausedBills);
  const bool assign = !in.hasTableBill && in.linesShown && g.assignToTable;
  if (in.hasTableBill) {
    if (g.moveTable) h.tableMenu << item("move", QStringLiteral("ย้ายโต๊ะ"));
    if (g.mergeTable) h.tableMenu << item("merge", QStringLiteral("รวมโต๊ะ"));
  }
  // In the wide layout the controls get their own buttons, and the order of these appends is the
  // order on screen.
  if (!h.compact) {
    if (print) h.actions << CartHeaderAction::print;
    if (split) h.actions << CartHeaderAction::split;
    if (!h.tableMenu.isEmpty()) h.actions << CartHeaderAction::tableMenu;
    if (!h.deleteMenu.isEmpty()) h.actions << CartHeaderAction::deleteMenu;
    if (hold) {
      if (in.linesShown && in.hasPausedBills) {
        h.actions << CartHeaderAction::holdMenu;
        h.holdMenu = {item("1", QStringLiteral("พักบิลใหม่")), item("2", QStringLiteral("เรียกคืน (รวมสินค้า)"))};
      } else {
        // Only one of the two is possible here, so a plain button does without a menu: lines shown
        // means hold, otherwise there is a held bill to recall.
        h.actions << (in.linesShown ? CartHeaderAction::hold : CartHeaderAction::recall);
      }
    }
    if (assign) h.actions << CartHeaderAction::assign;
    return h;
  }
  // The table actions move into the "more" menu here, under values of their own ("move_table"
  // instead of "move"), so the separate table menu is emptied.
  h.tableMenu.clear();
  if (split) h.moreMenu << item("split_bill", QStringLiteral("หารบิลตามจำนวนคน"));
  if (assign) h.moreMenu << item("assign_table", QStringLiteral("ผูกรายการเข้าโต๊ะ"));
  if (hold) {
    if (in.linesShown && in.hasPausedBills) {
      h.moreMenu << item("smart_hold_1", QStringLiteral("พักบิลใหม่"))
                 << item("smart_hold_2", QStringLiteral("เรียกคืนบิล (รวมสินค้า)"));
    } else {
      // The one value "smart_hold_0" stands for both hold and recall; only the text tells them
      // apart, so the handler has to look at the bill itself.
      h.moreMenu << item("smart_hold_0", in.linesShown ? kHoldBillText : kRecallHeldBillText);
    }
  }
  if (in.hasTableBill && g.moveTable) h.moreMenu << item("move_table", QStringLiteral("ย้ายโต๊ะ"));
  if (in.hasTableBill && g.mergeTable) h.moreMenu << item("merge_table", QStringLiteral("รวมโต๊ะ"));
  // Offered in the compact layout only; the wide one has no control for it.
  if (in.hasTableBill && g.switchToWalkIn) h.moreMenu << item("switch_walk_in", QStringLiteral("สลับเป็นขายหน้าร้าน"));
  if (print) h.actions << CartHeaderAction::print;
  if (!h.deleteMenu.isEmpty()) h.actions << CartHeaderAction::deleteMenu;
  if (!h.moreMenu.isEmpty()) h.actions << CartHeaderAction::moreMenu;
  return h;
}

// The tolerance lets a rate such as 7.0000000001 still read as "7".
QString vatRateText(double rate) {
  if (std::fabs(rate - std::trunc(rate)) < 1e-9) return QString::number(qint64(std::trunc(rate)));
  return QString::number(rate, 'f', 2);
}

bool hasUnsentTableLines(const QList<QVariantMap>& lines) {
  for (const QVariantMap& l : lines)
    if (read::isTrue(l.value("is_local")) && read::text(l.value("status")).toLower() != QLatin1String("cancelled"))
      return true;
  return false;
}

// The bill's figures arrive already computed; the only arithmetic done here is the share per
// person.
CartFooterView cartFooter(const CartFooterInputs& in) {
  CartFooterView f;
  const bool included = in.vatMode == QLatin1String("included");
  // Without a VAT rate none of the VAT rows appear. With VAT included in the prices there are two
  // rows; with VAT added on top a third gives the new total.
  if (in.vatRate > 0) {
    f.rows << CartSummaryRow{included ? QStringLiteral("มูลค่าก่อน VAT") : QStringLiteral("ยอดก่อน VAT"),
                             in.subtotalBeforeVat, false};
    f.rows << CartSummaryRow{QStringLiteral("VAT ") + vatRateText(in.vatRate) + QStringLiteral("% (") +
                                 (included ? QStringLiteral("รวมในราคา") : QStringLiteral("คิดเพิ่ม")) +
                                 QStringLiteral(")"),
                             in.vatAmount, false};
    if (!included) f.rows << CartSummaryRow{QStringLiteral("ยอดรวม VAT"), in.totalWithVat, true};
  }
  // The share is not rounded here: 100 between 3 people stays 33.333..., and the shares are taken
  // from the payable amount, after any cash rounding in it.
  if (in.splitPeopleCount > 1)
    f.rows << CartSummaryRow{QStringLiteral("หาร %1 คน · คนละ").arg(in.splitPeopleCount),
                             in.payableAmount / in.splitPeopleCount, true};
  const bool cash = in.paymentMethod == QLatin1String("cash");
  f.totalLabel = QStringLiteral("ยอดสุทธิ ") + (cash ? QStringLiteral("(ปัดเศษ)") : QString());
  // Compared after conversion to satang, so a tiny floating point tail does not strike out a total
  // that reads the same.
  f.struckRawTotal = CurrencyHelper::toSatang(in.rawTotal) != CurrencyHelper::toSatang(in.payableAmount);
  f.sendToTable = in.hasTableBill && in.posMode == QLatin1String("pos") && in.given.parkTableOrder && in.hasUnsentLines;
  f.payButton = in.given.pay;
  const bool qr = in.paymentMethod == QLatin1String("promptpay");
  // When the order can also be sent to the table, the pay button says that it charges now, to set
  // the two apart.
  if (f.sendToTable)
    f.payText = qr ? kQrChargeText : QStringLiteral("คิดเงินทันที");
  else
    f.payText = qr ? kShowQrText : kPayText;
  return f;
}

}  // namespace qv::cart
