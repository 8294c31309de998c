// The completed receipt dialog's tax-invoice button, which the receipts
// feature hangs on it: absent until installed, and once installed it opens
// the buyer dialog on a copy of the receipt, the receipt dialog staying open.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "checkout/completed_receipt_dialog_state.h"
#include "checkout/widgets/completed_receipt_modal.h"
#include "receipts/receipts_install.h"
#include "receipts/widgets/tax_invoice_buyer_dialog.h"
#include "session/preference_store.h"
#include "support/test_support.h"
#include "ui/overlay_host.h"

namespace {

class ReceiptTaxInvoice : public ::testing::Test {
 protected:
  void SetUp() override {
    qv::PreferenceStore::instance().close();
    window.resize(1280, 800);
    window.show();
    qv::ui::OverlayHost::setGlobal(qv::ui::OverlayHost::install(&window));
  }
  void TearDown() override {
    qv::CompletedReceiptModal::setTaxInvoiceOpener({});
    qv::ui::OverlayHost::setGlobal(nullptr);
  }
  QPushButton* visibleButton(const QString& name) {
    qvtest::processEvents();
    for (auto* b : window.findChildren<QPushButton*>(name))
      if (b->isVisibleTo(&window)) return b;
    return nullptr;
  }
  qv::CompletedReceiptDialog* open(QVariantMap slip) {
    qv::ReceiptRequest r;
    r.slip = std::make_shared<QVariantMap>(std::move(slip));
    auto* d = qv::CompletedReceiptModal::show(&window, std::move(r));
    EXPECT_TRUE(qvtest::waitUntil([d] { return !d->state()->previewLoading; }, 20000));
    return d;
  }
  QVariantMap paidBill() const {
    return {{"brand_id", "tax-brand"},
            {"receipt_no", "R7"},
            {"total_amount", 100.0},
            {"payment_method", "CASH"},
            {"items", QVariantList{QVariantMap{{"product_name", "กาแฟ"}, {"quantity", 1}, {"price", 100}}}}};
  }
  QWidget window;
};

TEST_F(ReceiptTaxInvoice, NoButtonUntilTheFeatureIsInstalled) {
  qv::CompletedReceiptModal::setTaxInvoiceOpener({});
  open(paidBill());
  EXPECT_EQ(visibleButton("receipt-tax-invoice"), nullptr);
}

TEST_F(ReceiptTaxInvoice, ButtonOpensTheBuyerDialogOverTheReceipt) {
  qv::installReceipts();
  qv::CompletedReceiptDialog* receipt = open(paidBill());
  QPushButton* button = visibleButton("receipt-tax-invoice");
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->text(), QString("ใบกำกับภาษี (A4)"));
  QTest::mouseClick(button, Qt::LeftButton);
  ASSERT_TRUE(qvtest::waitUntil(
      [this] { return !window.findChildren<qv::receipts::TaxInvoiceBuyerDialog*>().isEmpty(); }, 5000));
  auto* buyer = window.findChildren<qv::receipts::TaxInvoiceBuyerDialog*>().first();
  EXPECT_DOUBLE_EQ(buyer->getRawTotal(), 100.0);
  EXPECT_EQ(qv::CompletedReceiptModal::current(&window), receipt);
}

TEST_F(ReceiptTaxInvoice, NoButtonOnACancelledBill) {
  qv::installReceipts();
  QVariantMap bill = paidBill();
  bill["status"] = "cancelled";
  bill["is_cancelled"] = true;
  open(bill);
  EXPECT_EQ(visibleButton("receipt-tax-invoice"), nullptr);
}

}  // namespace
