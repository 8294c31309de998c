// The completed receipt dialog's tax-invoice button, which the receipts
// feature hangs on it: absent until installed, and once installed it opens
// the buyer dialog on a copy of the receipt, the receipt dialog staying open;
// and the invoice of a paid bill adds up to what was paid in every VAT mode
// of a store, when first opened and when reopened to edit the buyer.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "cart/bill_totals.h"
#include "checkout/completed_receipt_dialog_state.h"
#include "checkout/payment_records.h"
#include "core/currency_helper.h"
#include "checkout/widgets/completed_receipt_modal.h"
#include "receipts/receipts_install.h"
#include "receipts/widgets/tax_invoice_a4_dialog.h"
#include "receipts/widgets/tax_invoice_buyer_dialog.h"
#include "session/preference_store.h"
#include "support/test_support.h"
#include "ui/overlay_host.h"

namespace {

// Clicks through a completed receipt's tax-invoice button in a real window and checks the dialogs
// and figures it leads to. Each test clears or installs the button's opener, shows a receipt with
// open(), then finds widgets by object name under the one window. The arithmetic test makes its
// receipts with the checkout's own functions and goes from receipt to buyer dialog to A4 preview
// and back. The opener and the overlay host are set through static functions and outlast a test,
// so the fixture clears both after each one.
class ReceiptTaxInvoice : public ::testing::Test {
 protected:
  void SetUp() override {
    // The store is a singleton, so one left open by an earlier test in the process would still be
    // open here.
    qv::PreferenceStore::instance().close();
    window.resize(1280, 800);
    window.show();
    qv::ui::OverlayHost::setGlobal(qv::ui::OverlayHost::install(&window));
  }
  void TearDown() override {
    qv::CompletedReceiptModal::setTaxInvoiceOpener({});
    // TearDown runs before the fixture's members are destroyed, so the global host pointer is
    // dropped while the window it belongs to still exists.
    qv::ui::OverlayHost::setGlobal(nullptr);
  }
  // Pending events run first, so a button just added or hidden is in its final state. Null means
  // that no button of that name is visible within the window.
  QPushButton* visibleButton(const QString& name) {
    qvtest::processEvents();
    for (auto* b : window.findChildren<QPushButton*>(name))
      if (b->isVisibleTo(&window)) return b;
    return nullptr;
  }
  // Returns once the receipt's preview has stopped loading. A wait of more than 20 seconds is
  // recorded as a failure, but the dialog is still returned.
  qv::CompletedReceiptDialog* open(QVariantMap slip) {
    qv::ReceiptRequest r;
    r.slip = std::make_shared<QVariantMap>(std::move(slip));
    auto* d = qv::CompletedReceiptModal::show(&window, std::move(r));
    EXPECT_TRUE(qvtest::waitUntil([d] { return !d->state()->previewLoading; }, 20000));
    return d;
  }
  // One line of 1 x 100 matching the total of 100, with no status and no VAT fields, so a test can
  // add just what it is about.
  QVariantMap paidBill() const {
    return {{"brand_id", "tax-brand"},
            {"receipt_no", "R7"},
            {"total_amount", 100.0},
            {"payment_method", "CASH"},
            {"items", QVariantList{QVariantMap{{"product_name", "กาแฟ"}, {"quantity", 1}, {"price", 100}}}}};
  }
  // Hidden widgets of the same name are passed over, so a dialog that was closed but still hangs
  // in the window's tree is not taken for the open one.
  template <typename T>
  T* visible(const QString& name) {
    for (auto* w : window.findChildren<T*>(name))
      if (w->isVisibleTo(&window)) return w;
    return nullptr;
  }
  // The result of the wait is dropped and the second lookup decides. It gives null after 5 seconds
  // without a match, so callers assert on it.
  template <typename T>
  T* waitForVisible(const QString& name) {
    qvtest::waitUntil([&] { return visible<T>(name) != nullptr; }, 5000);
    return visible<T>(name);
  }
  QWidget window;
};

// The receipt the checkout makes of a walk-in bill of one 100 baht line in a
// store of the given configuration.
QVariantMap paidReceipt(const QVariantMap& config, const QString& method) {
  const QList<QVariantMap> lines{{{"id", "p1"}, {"name", "กาแฟ"}, {"price", 100.0}, {"qty", 1}}};
  const std::optional<QVariantMap> noTable;
  qv::cart::BillInput bill;
  // The bill keeps the addresses of these two locals, so both must live until computeBillTotals
  // has run.
  bill.cartLines = &lines;
  bill.selectedTableOrder = &noTable;
  bill.paymentMethod = method;
  bill.brandRecord = {{"name", "ร้านทดสอบ"}, {"config", config}};
  qv::checkout::CheckoutInput in;
  in.brandId = "tax-brand";
  // The time, the ids and the token are fixed, so the records come out alike on every run.
  in.now = "2026-01-05T03:05:00.000Z";
  in.paymentId = "99999999-9999-4999-8999-999999999999";
  in.paymentMethod = method;
  in.totals = qv::cart::computeBillTotals(bill);
  // Exactly the payable amount is handed over, 107 baht for the 100 baht line with 7% on top.
  in.amountHanded = in.totals.payableAmount;
  in.cartLines = lines;
  in.walkInOrderId = "88888888-8888-4888-8888-888888888888";
  in.newUuid = [] { return QStringLiteral("77777777-7777-4777-8777-777777777777"); };
  in.generateToken = [] { return QStringLiteral("TOK"); };
  // The order matters: the totals go into the input, the records are built from that input, and
  // the receipt from both.
  const qv::checkout::CheckoutRecords records = qv::checkout::buildCheckoutRecords(in);
  return qv::checkout::buildPaymentReceipt(in, records, {bill.brandRecord, {}, "แคชเชียร์"}, "80mm");
}

TEST_F(ReceiptTaxInvoice, TheInvoiceOfAPaidBillAddsUpToWhatWasPaidInEveryVatMode) {
  qv::installReceipts();
  struct Case {
    const char* store;
    QVariantMap config;
    const char* method;
    // Worked by hand from the 100 baht line. With 7% on top the VAT is 7 and 107 is paid. With 7%
    // inside, the base is 100 / 1.07 = 93.457..., the VAT is the remaining 6.542..., and 100 is
    // paid.
    double paid, beforeVat, vat;
    const char* label;
  } cases[] = {
      {.store = "VAT added on top",
       .config = {{"vat", 7}, {"vat_mode", "excluded"}, {"tax_id", "0105550000001"}},
       .method = "promptpay",
       .paid = 107,
       .beforeVat = 100,
       .vat = 7,
       .label = "ภาษีมูลค่าเพิ่ม 7% (VAT 7%):"},
      {.store = "VAT inside the prices",
       .config = {{"vat", 7}, {"vat_mode", "included"}, {"tax_id", "0105550000001"}},
       .method = "promptpay",
       .paid = 100,
       .beforeVat = 93.45794392523365,
       .vat = 6.542056074766355,
       .label = "ภาษีมูลค่าเพิ่ม 7% (VAT 7%):"},
      {.store = "no VAT",
       .config = {{"vat_mode", "excluded"}},
       .method = "cash",
       .paid = 100,
       .beforeVat = 100,
       .vat = 0,
       .label = "ภาษีมูลค่าเพิ่ม (VAT 0% - ยกเว้น):"},
      {.store = "VAT of 10 percent added",
       .config = {{"vat", 10}, {"vat_mode", "excluded"}, {"tax_id", "0105550000001"}},
       .method = "promptpay",
       .paid = 110,
       .beforeVat = 100,
       .vat = 10,
       .label = "ภาษีมูลค่าเพิ่ม 10% (VAT 10%):"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.store);
    const QVariantMap receipt = paidReceipt(c.config, QString::fromLatin1(c.method));
    // The checkout's own total is settled first, so a later mismatch points to the dialogs and not
    // to the receipt.
    ASSERT_DOUBLE_EQ(receipt.value("total_amount").toDouble(), c.paid);
    qv::CompletedReceiptDialog* shown = open(receipt);
    auto* taxInvoice = shown->findChild<QPushButton*>("receipt-tax-invoice");
    ASSERT_NE(taxInvoice, nullptr);
    QTest::mouseClick(taxInvoice, Qt::LeftButton);
    // First opening, then the A4 preview's edit-buyer and a second pass.
    for (int pass = 0; pass < 2; ++pass) {
      SCOPED_TRACE(pass == 0 ? "first opening" : "reopened");
      auto* buyer = waitForVisible<qv::receipts::TaxInvoiceBuyerDialog>("taxInvoiceBuyerDialog");
      ASSERT_NE(buyer, nullptr);
      buyer->findChild<QLineEdit*>("nameField")->setText("บริษัท ลูกค้า จำกัด");
      // Must hold in both passes. If reopening added the 7% once more, 107 would turn into 114.49
      // here.
      EXPECT_EQ(buyer->findChild<QLabel*>("totalValue")->text(), CurrencyHelper::format(c.paid));
      QTest::mouseClick(buyer->findChild<QPushButton*>("previewButton"), Qt::LeftButton);
      auto* a4 = waitForVisible<qv::receipts::TaxInvoiceA4Dialog>("taxInvoiceA4Dialog");
      ASSERT_NE(a4, nullptr);
      const qv::receipts::A4VatBreakdown vat = a4->content().getVatBreakdown();
      // The receipt's own base and VAT, which add up to what was paid.
      EXPECT_DOUBLE_EQ(vat.total, c.paid);
      EXPECT_DOUBLE_EQ(vat.beforeVat, receipt.value("subtotal_before_vat").toDouble());
      EXPECT_DOUBLE_EQ(vat.vatAmount, receipt.value("vat_amount").toDouble());
      // The two checks above compare with the receipt. These compare with the hand-worked figures,
      // so an error shared by receipt and invoice shows too.
      EXPECT_NEAR(vat.beforeVat, c.beforeVat, 1e-9);
      EXPECT_NEAR(vat.vatAmount, c.vat, 1e-9);
      EXPECT_EQ(vat.vatLabel, QString::fromUtf8(c.label));
      // The first pass goes back to the buyer dialog, which the next pass waits for; the second
      // closes the preview. Both dialogs are looked up anew in each pass.
      QTest::mouseClick(a4->findChild<QPushButton*>(pass == 0 ? "editBuyerButton" : "closeButton"), Qt::LeftButton);
      qvtest::processEvents();
    }
    // The preview must be gone before the receipt is closed, and the receipt gone before the next
    // store's is shown, or the lookups by name could meet widgets of the previous case.
    ASSERT_TRUE(qvtest::waitUntil(
        [this] { return visible<qv::receipts::TaxInvoiceA4Dialog>("taxInvoiceA4Dialog") == nullptr; }, 5000));
    shown->findChild<QPushButton*>("receipt-done")->click();
    ASSERT_TRUE(qvtest::waitUntil([this] { return qv::CompletedReceiptModal::current(&window) == nullptr; }, 5000));
  }
}

TEST_F(ReceiptTaxInvoice, NoButtonUntilTheFeatureIsInstalled) {
  // Cleared here as well, so the test states its own starting point and does not lean on another
  // test's TearDown.
  qv::CompletedReceiptModal::setTaxInvoiceOpener({});
  open(paidBill());
  EXPECT_EQ(visibleButton("receipt-tax-invoice"), nullptr);
}

TEST_F(ReceiptTaxInvoice, ButtonOpensTheBuyerDialogOverTheReceipt) {
  qv::installReceipts();
  qv::CompletedReceiptDialog* receipt = open(paidBill());
  QPushButton* button = visibleButton("receipt-tax-invoice");
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->text(), qv::CompletedReceiptDialog::kTaxInvoiceButtonText);
  QTest::mouseClick(button, Qt::LeftButton);
  ASSERT_TRUE(qvtest::waitUntil(
      [this] { return !window.findChildren<qv::receipts::TaxInvoiceBuyerDialog*>().isEmpty(); }, 5000));
  auto* buyer = window.findChildren<qv::receipts::TaxInvoiceBuyerDialog*>().first();
  EXPECT_DOUBLE_EQ(buyer->getRawTotal(), 100.0);
  // The same pointer as before the click, so the receipt was neither closed nor replaced by a new
  // one.
  EXPECT_EQ(qv::CompletedReceiptModal::current(&window), receipt);
}

TEST_F(ReceiptTaxInvoice, NoButtonOnACancelledBill) {
  // With the feature installed, a missing button can only come from the bill being cancelled.
  qv::installReceipts();
  QVariantMap bill = paidBill();
  // Both marks of a cancelled bill are set together, so this test does not tell which of them
  // removes the button.
  bill["status"] = "cancelled";
  bill["is_cancelled"] = true;
  open(bill);
  EXPECT_EQ(visibleButton("receipt-tax-invoice"), nullptr);
}

}  // namespace
