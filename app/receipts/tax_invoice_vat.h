// The buyer dialog's VAT choice applied to a receipt: the amount it applies
// to, its breakdown at the fixed 7 percent, and the figures it writes into
// the dialog's copy of the receipt map.
#pragma once

#include <QString>
#include <QVariantMap>
#include <optional>

namespace qv::receipts {

struct BuyerVatBreakdown {
  double beforeVat = 0;
  double total = 0;
  double vatAmount = 0;
  // The rate the figures were taken at, in percent.
  double rate = 7.0;
};

struct TaxInvoiceVatChoice {
  bool enabled = true;
  QString mode = QStringLiteral("included");  // "included" or "excluded"
};

// The VAT a paid receipt was booked with: its own pre-VAT base and VAT, so
// an invoice of it adds up to what was paid whatever the store's VAT mode.
struct ReceiptVatFigures {
  TaxInvoiceVatChoice choice;  // off for mode "none" or no rate
  double rate = 0;
  double beforeVat = 0;
  double vatAmount = 0;
  double total() const { return beforeVat + vatAmount; }
  bool matches(const TaxInvoiceVatChoice& other) const {
    return choice.enabled == other.enabled && (!other.enabled || choice.mode == other.mode);
  }
};

class TaxInvoiceVat {
 public:
  static constexpr double kRate = 7.0;
  // Where a completed copy keeps the amount the VAT choice was applied to,
  // so that a second pass over the copy starts from it again (otherwise an
  // added VAT would be added once more).
  static constexpr const char* kBaseTotalKey = "tax_invoice_base_total";

  // The base kept by an earlier pass, else "total_amount", "total" or
  // "total_price" when above 0.001, else the live item lines (quantity x
  // price - discount; cancelled lines count nothing); 0 when none of them
  // gives more than 0.001.
  static double rawTotal(const QVariantMap& receipt);
  static BuyerVatBreakdown breakdown(double rawTotal, const TaxInvoiceVatChoice& choice);
  // The receipt's own VAT: "subtotal_before_vat" above 0.001 and
  // "vat_amount" (else the same keys of "vat_snapshot"), with its mode and
  // rate; none when the receipt carries no such figures.
  static std::optional<ReceiptVatFigures> receiptFigures(const QVariantMap& receipt);
  // What the invoice shows for the choice: the receipt's own figures when
  // the choice is the one it was booked with, else the fixed 7 percent
  // applied to the raw total.
  static BuyerVatBreakdown figuresFor(const QVariantMap& receipt, const TaxInvoiceVatChoice& choice);
  // The mode as the dialog keeps it: "excluded" for exactly that text,
  // anything else "included".
  static QString normalisedMode(const QString& candidate);
  // The dialog's opening choice: given values first, else the receipt's own
  // VAT (off for a receipt booked without VAT), else VAT on and the
  // receipt's "vat_mode".
  static TaxInvoiceVatChoice openingChoice(const QVariantMap& receipt, std::optional<bool> initialEnabled,
                                           std::optional<QString> initialMode);
  // The copy of receipt with the VAT keys, totals and the base written in.
  static QVariantMap completed(const QVariantMap& receipt, const TaxInvoiceVatChoice& choice);
  // The choice that reopening the buyer dialog from the A4 preview starts
  // with: off for "vat_mode" "none", else on when "vat_rate" (7 when absent
  // or not a number) is above 0; the mode "included" when absent.
  static TaxInvoiceVatChoice reopeningChoice(const QVariantMap& receipt);
};

}  // namespace qv::receipts
