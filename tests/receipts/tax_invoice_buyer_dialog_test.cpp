// The buyer dialog as a real widget: fields, the one check, recent buyers,
// and the VAT figures it writes.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>

#include "core/start_detached.h"
#include "receipts/widgets/tax_invoice_buyer_dialog.h"
#include "session/preference_store.h"
#include "support/test_support.h"
#include "support/wheel_repaint.h"
#include "ui/overlay_host.h"

using namespace qv::receipts;

namespace {

// What one press of the preview button handed over. A count of 0 means the dialog refused to go
// on, and buyer and receipt are then left at their defaults.
struct Opened {
  BuyerTaxInfo buyer;
  QVariantMap receipt;
  int count = 0;
};

// Presses the preview button and returns what the dialog emitted. click() runs its handlers before
// it returns, and no event loop is spun here, so proceeded has to be emitted within the click
// itself to be counted.
Opened proceed(TaxInvoiceBuyerDialog& d) {
  Opened o;
  QObject::connect(&d, &TaxInvoiceBuyerDialog::proceeded, [&o](const BuyerTaxInfo& b, const QVariantMap& r) {
    o.buyer = b;
    o.receipt = r;
    ++o.count;
  });
  d.findChild<QPushButton*>("previewButton")->click();
  return o;
}

// Recent buyers are kept in the preference store under a key per brand and outlast the dialog, so
// a case that counts them clears its brand first.
void clearRecent(const QString& brand) { qv::PreferenceStore::instance().remove(RecentTaxBuyers::key(brand)); }

}  // namespace

TEST(TaxInvoiceBuyerDialog, NameIsTheOnlyCheck) {
  clearRecent("b1");
  TaxInvoiceBuyerDialog d("b1", {{"total_amount", 100}});
  // isVisible() is true for a child only when its window is shown, so the visibility checks below
  // need this call.
  d.show();
  auto* name = d.findChild<QLineEdit*>("nameField");
  // A name of blanks counts as no name: the dialog shows its error and emits nothing.
  name->setText("   ");
  Opened none = proceed(d);
  EXPECT_EQ(none.count, 0);
  EXPECT_TRUE(d.findChild<QLabel*>("nameError")->isVisible());
  EXPECT_EQ(d.findChild<QLabel*>("nameError")->text(), qv::receipts::TaxInvoiceBuyerDialog::kNameRequired);

  name->setText("  ร้านลูกค้า  ");
  auto* tax = d.findChild<QLineEdit*>("taxIdField");
  // The text is typed key by key, as a user would enter it. The letter is dropped, which leaves 16
  // digits, and the field stops taking them after the 13th.
  QTest::keyClicks(tax, "12a34567890123456");
  EXPECT_EQ(tax->text(), "1234567890123");  // digits only, 13 at most
  d.findChild<QPushButton*>("branchTile")->click();
  EXPECT_TRUE(d.findChild<QLineEdit*>("branchNumberField")->isVisible());
  // An empty branch number does not hold the dialog back, and it is handed on empty, with no
  // default put in its place.
  d.findChild<QLineEdit*>("branchNumberField")->clear();
  Opened o = proceed(d);
  ASSERT_EQ(o.count, 1);
  // The blanks around the name are trimmed off before it is handed over.
  EXPECT_EQ(o.buyer.name, "ร้านลูกค้า");
  EXPECT_FALSE(o.buyer.isHeadOffice);
  EXPECT_EQ(o.buyer.branchNumber, "");
  EXPECT_DOUBLE_EQ(o.receipt.value("total_amount").toDouble(), 100);
  // Without a VAT mode in the receipt the dialog uses "included", which leaves the total at 100.
  EXPECT_EQ(o.receipt.value("vat_mode").toString(), "included");

  d.findChild<QLineEdit*>("branchNumberField")->setText("00009");
  d.findChild<QPushButton*>("headOfficeTile")->click();
  // Choosing the head office overrules the typed 00009: the buyer gets 00000.
  EXPECT_EQ(d.currentBuyer().branchNumber, "00000");
}

TEST(TaxInvoiceBuyerDialog, SummaryFollowsSwitchAndMode) {
  // The mode comes from the receipt itself here, as no choice is passed to the constructor.
  TaxInvoiceBuyerDialog d("", {{"total_amount", 100}, {"vat_mode", "excluded"}});
  d.show();
  EXPECT_EQ(d.vatChoice().mode, "excluded");
  EXPECT_TRUE(d.findChild<QPushButton*>("excludedTile")->isChecked());
  const QString total = d.findChild<QLabel*>("totalValue")->text();
  d.findChild<QPushButton*>("includedTile")->click();
  // With VAT on top the total is 107, and with VAT included it is 100, so the label has to change.
  EXPECT_NE(d.findChild<QLabel*>("totalValue")->text(), total);
  d.findChild<QCheckBox*>("vatSwitch")->click();
  EXPECT_FALSE(d.vatChoice().enabled);
  EXPECT_FALSE(d.findChild<QPushButton*>("includedTile")->isVisible());
  // "none" is not a mode the dialog can offer as a tile, so it falls back to "included".
  TaxInvoiceBuyerDialog none("", {}, std::nullopt, true, QString("none"));
  EXPECT_EQ(none.vatChoice().mode, "included");
}

TEST(TaxInvoiceBuyerDialog, RecentBuyersAtMostEightNamesCut) {
  const QString brand = "b2";
  clearRecent(brand);
  // Nine buyers go in, one more than the list keeps. The tax id differs each time, so none is
  // taken for a repeat, and the ninth has the long name needed for the cut below.
  for (int i = 1; i <= 9; ++i) {
    TaxInvoiceBuyerDialog d(brand, {{"total_amount", 50}});
    d.findChild<QLineEdit*>("nameField")
        ->setText(i == 9 ? QString("บริษัทชื่อยาวมากเกินยี่สิบตัวอักษรแน่นอน") : QString("ผู้ซื้อ %1").arg(i));
    d.findChild<QLineEdit*>("taxIdField")->setText(QString::number(i));
    ASSERT_EQ(proceed(d).count, 1);
  }
  TaxInvoiceBuyerDialog d(brand, {});
  d.show();
  // The newest buyer comes first, so the list runs from 9 down to 2.
  ASSERT_EQ(d.recentBuyers().size(), RecentTaxBuyers::kMaxEntries);
  EXPECT_EQ(d.recentBuyers().last().name, "ผู้ซื้อ 2");  // the first one dropped
  const QList<QPushButton*> chips = d.findChildren<QPushButton*>("recentBuyerChip");
  ASSERT_EQ(chips.size(), 8);
  const QString longName = d.recentBuyers().first().name;
  // Names over 20 characters are cut to 20 and end in three dots. Only the end of the chip's text
  // is compared, so anything before the name is left open.
  EXPECT_TRUE(chips.first()->text().endsWith(longName.left(20) + "..."));

  // The same name and tax id moves to the front without a second entry.
  d.findChild<QLineEdit*>("nameField")->setText("ผู้ซื้อ 5");
  d.findChild<QLineEdit*>("taxIdField")->setText("5");
  ASSERT_EQ(proceed(d).count, 1);
  const QList<BuyerTaxInfo> stored = RecentTaxBuyers::load(brand);
  EXPECT_EQ(stored.size(), 8);
  EXPECT_EQ(stored.first().name, "ผู้ซื้อ 5");

  // A chip fills the fields; an unreadable entry hides no other.
  QStringList raw = *qv::PreferenceStore::instance().getStringList(RecentTaxBuyers::key(brand));
  // The broken entry goes between good ones. The store now holds 9 strings, and the 8 readable
  // ones must all still be listed.
  raw.insert(1, "{not json");
  qv::PreferenceStore::instance().setStringList(RecentTaxBuyers::key(brand), raw);
  TaxInvoiceBuyerDialog e(brand, {});
  EXPECT_EQ(e.recentBuyers().size(), 8);
  // Chips follow the order of the readable entries, so chip 1 belongs to recentBuyers()[1] and the
  // broken string does not shift them.
  e.findChildren<QPushButton*>("recentBuyerChip")[1]->click();
  EXPECT_EQ(e.findChild<QLineEdit*>("nameField")->text(), e.recentBuyers()[1].name);
}

// Feeds the receipt of a first pass back into a second dialog, as happens when the user returns to
// it. The total must stay 107; taking 107 as the new base would give 114.49.
TEST(TaxInvoiceBuyerDialog, ReopenedAfterExcludedChargesVatOnce) {
  TaxInvoiceBuyerDialog first("", {{"total_amount", 100}}, std::nullopt, true, QString("excluded"));
  first.findChild<QLineEdit*>("nameField")->setText("ลูกค้า");
  const Opened a = proceed(first);
  ASSERT_EQ(a.count, 1);
  EXPECT_DOUBLE_EQ(a.receipt.value("total_amount").toDouble(), 107);
  const TaxInvoiceVatChoice back = TaxInvoiceVat::reopeningChoice(a.receipt);
  TaxInvoiceBuyerDialog again("", a.receipt, a.buyer, back.enabled, back.mode);
  EXPECT_EQ(again.findChild<QLineEdit*>("nameField")->text(), "ลูกค้า");
  // The amount before VAT is found again from the completed receipt, not read from its
  // total_amount of 107.
  EXPECT_DOUBLE_EQ(again.getRawTotal(), 100);
  const Opened b = proceed(again);
  ASSERT_EQ(b.count, 1);
  EXPECT_DOUBLE_EQ(b.receipt.value("total_amount").toDouble(), 107);
  EXPECT_DOUBLE_EQ(b.receipt.value("vat_amount").toDouble(), 7.000000000000001);
}

// Wheel-scrolling the dialog leaves the window as a full repaint draws it:
// the rounded corners of its card stay cut, at every window size.
TEST(TaxInvoiceBuyerDialog, WheelScrollingLeavesNoMarksAtTheEdges) {
  for (const QSize size : {QSize(1280, 720), QSize(800, 700), QSize(480, 800)}) {
    // Names the window size in any failure message, since the same checks run for each size.
    SCOPED_TRACE(QStringLiteral("%1x%2").arg(size.width()).arg(size.height()).toStdString());
    QWidget window;
    window.resize(size);
    window.show();
    // The modal opens in the global overlay host, so the host is installed on this window before
    // show() is called.
    qv::ui::OverlayHost::setGlobal(qv::ui::OverlayHost::install(&window));
    // Started without waiting for its end, because the test has to scroll while the dialog is
    // open.
    qv::startDetached(
        TaxInvoiceBuyerModal::show(&window, "wheel-brand", QVariantMap{{"total_amount", 100.0}}, {}, {}, {}));
    QAbstractScrollArea* scroll = nullptr;
    // The dialog may take a few turns of the event loop to appear, so its scroll area is looked
    // for until it is found.
    ASSERT_TRUE(qvtest::waitUntil(
        [&] { return (scroll = qvtest::scrollableArea(window.findChild<TaxInvoiceBuyerDialog*>())) != nullptr; }));
    const qvtest::WheelRepaint r = qvtest::wheelAgainstRepaint(&window, scroll, 3);
    // If nothing had scrolled, comparing the two pictures would prove nothing.
    EXPECT_GT(r.scrolledBy, 0);
    EXPECT_EQ(r.differing, 0) << "at " << r.where.x() << "," << r.where.y() << " " << r.where.width() << "x"
                              << r.where.height();
    // The host sits on this window, which is destroyed at the end of the loop body, so the global
    // pointer is cleared first.
    qv::ui::OverlayHost::setGlobal(nullptr);
  }
}
