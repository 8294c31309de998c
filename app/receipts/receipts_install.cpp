/*
 * Makes the receipt history reachable and connects the tax invoice to the completed receipt
 * dialog. installReceipts hands CompletedReceiptModal a callback that opens the buyer dialog, then
 * registers the screen with two builders. The route builder picks known values out of an untyped
 * argument, while the by-name builder receives a map already; both end in
 * ReceiptHistoryScreen::paramsFrom, so the keys must be the ones it reads.
 */
#include "receipts/receipts_install.h"

#include "checkout/widgets/completed_receipt_modal.h"
#include "core/start_detached.h"
#include "core/value_reader.h"
#include "receipts/widgets/receipt_history_screen.h"
#include "receipts/widgets/tax_invoice_buyer_dialog.h"
#include "ui/screen_registry.h"

namespace qv {

namespace {
// "/receipt_history": a map gives its status filter, view mode and a custom
// range only when that value is a date range (a map with a start and an end
// date); anything else builds the screen's defaults.
QWidget* receiptHistory(const QVariant& arguments) {
  QVariantMap params;
  if (arguments.typeId() == QMetaType::QVariantMap) {
    const QVariantMap m = arguments.toMap();
    if (m.contains("statusFilter") && !m.value("statusFilter").isNull())
      params["statusFilter"] = read::text(m.value("statusFilter"));
    if (m.contains("viewMode") && !m.value("viewMode").isNull()) params["viewMode"] = read::text(m.value("viewMode"));
    const QVariant range = m.value("customDateRange");
    if (range.typeId() == QMetaType::QVariantMap) {
      const QVariantMap r = range.toMap();
      const QVariant s = r.value("start"), e = r.value("end");
      // Both ends must be real date values. A start alone, or dates given as text, leaves the
      // range out while a given viewMode still passes.
      const bool dates = (s.typeId() == QMetaType::QDateTime || s.typeId() == QMetaType::QDate) &&
                         (e.typeId() == QMetaType::QDateTime || e.typeId() == QMetaType::QDate);
      if (dates) params["customDateRange"] = r;
    }
  }
  return new receipts::ReceiptHistoryScreen(receipts::ReceiptHistoryScreen::paramsFrom(params));
}
}  // namespace

void installReceipts() {
  // The lambda is no coroutine and cannot await the dialog, so startDetached runs its task; the id
  // and the receipt come by value and are moved into it.
  CompletedReceiptModal::setTaxInvoiceOpener([](QWidget* context, QString brandId, QVariantMap receipt) {
    startDetached(receipts::TaxInvoiceBuyerModal::show(context, std::move(brandId), std::move(receipt)));
  });
  registerScreen({
      .route = QStringLiteral("/receipt_history"),
      .screen = QStringLiteral("ReceiptHistoryScreen"),
      .permission = QStringLiteral("receipt_history"),
      .drawer = DrawerEntry{.key = QStringLiteral("receipt_history"),
                            .text = QStringLiteral("ใบเสร็จย้อนหลัง"),
                            .icon = QStringLiteral("🧾"),
                            .order = 30,
                            .aliases = {QStringLiteral("receipt")},
                            .tourKey = QStringLiteral("receipt")},
      .build = receiptHistory,
      .buildByName = [](const QVariantMap& params) -> QWidget* {
        // The map goes to paramsFrom as it is; the filtering in receiptHistory serves the route's
        // arguments only.
        return new receipts::ReceiptHistoryScreen(receipts::ReceiptHistoryScreen::paramsFrom(params));
      },
      .firstScreen = FirstScreen{.rank = 40,
                                 .permissions = {QStringLiteral("receipt_history"), QStringLiteral("receipt")},
                                 .params = {{"statusFilter", "all"}, {"viewMode", "today"}}},
      .permissionAliases = {{.key = QStringLiteral("receipt"), .grantedBy = QStringLiteral("receipt_history")}},
  });
}

}  // namespace qv
