/*
 * Collects the buyer's details and the VAT choice for a full tax invoice and passes them to the A4
 * preview. The constructor builds the whole form before filling it through applyBuyer, because
 * refresh() touches widgets from several sections. Buyer texts live in the edit fields, while
 * isHeadOffice_ and choice_ are members; their setters change the member and call refresh(), which
 * writes it back to the tiles, the switch and the totals. currentBuyer() reads the form when the
 * cashier proceeds. TaxInvoiceBuyerModal::show turns the dialog's signals into a modal result and
 * starts the preview from it.
 */
#include "receipts/widgets/tax_invoice_buyer_dialog.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QVBoxLayout>

#include "core/currency_helper.h"
#include "core/start_detached.h"
#include "ui/colour_scale.h"
#include "receipts/widgets/tax_invoice_a4_dialog.h"
#include "ui/responsive_modal.h"
#include "ui/text_lines.h"
#include "ui/theme_tokens.h"
#include "ui/widgets/form_kit.h"

namespace qv::receipts {
namespace {

// The dialog's captions and fields: the kit's, greener when focused.
ui::form::TextLook buyerCaptionLook() { return {13, QFont::Bold, ui::scale::kSlate700}; }

ui::form::FieldLook buyerFieldLook() {
  ui::form::FieldLook look;
  look.height = 0;
  look.border = ui::scale::kSlate300;
  look.padding = QStringLiteral("8px 10px");
  look.focusBorder = ui::colors::kSuccess;
  look.focusWidth = 0;
  return look;
}

QLineEdit* buyerField(const QString& objectName, const QString& hint, QWidget* parent) {
  QLineEdit* e = ui::form::lineField(hint, buyerFieldLook(), {}, {}, parent);
  e->setObjectName(objectName);
  return e;
}

// A checkable button used as one of a pair. It keeps no exclusivity of its own: refresh() sets
// both tiles of a pair after each click. A subtitle becomes a second line and raises the minimum
// height from 44 to 56.
QPushButton* tile(const QString& objectName, const QString& title, const QString& sub, QWidget* parent) {
  auto* b = new QPushButton(ui::buttonText(sub.isEmpty() ? title : title + QLatin1Char('\n') + sub), parent);
  b->setObjectName(objectName);
  b->setCheckable(true);
  b->setMinimumHeight(sub.isEmpty() ? 44 : 56);
  b->setStyleSheet(
      QStringLiteral("QPushButton{border:1px solid %1;border-radius:10px;background:white;color:%2;padding:6px;"
                     "font-size:13px;}QPushButton:checked{border:2px solid %3;background:%4;color:%5;"
                     "font-weight:700;}")
          .arg(ui::css(ui::scale::kSlate300), ui::css(ui::scale::kSlate700), ui::css(ui::colors::kSuccess),
               ui::css(ui::scale::kGreen50), ui::css(ui::scale::kGreen900)));
  return b;
}

}  // namespace

// choice_ is worked out from the member receipt_, because the parameter has been moved from by
// then. This relies on receipt_ being declared before choice_, as members are initialised in order
// of declaration.
TaxInvoiceBuyerDialog::TaxInvoiceBuyerDialog(QString brandId, QVariantMap receipt,
                                             std::optional<BuyerTaxInfo> initialInfo,
                                             std::optional<bool> initialVatEnabled,
                                             std::optional<QString> initialVatMode, QWidget* parent)
    : QWidget(parent),
      brandId_(std::move(brandId)),
      receipt_(std::move(receipt)),
      choice_(TaxInvoiceVat::openingChoice(receipt_, initialVatEnabled, initialVatMode)) {
  setObjectName(QStringLiteral("taxInvoiceBuyerDialog"));
  // The same width is given to showResponsiveModal, so the modal and its content agree.
  setFixedWidth(kContentWidth);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  outer->addWidget(scroll);
  auto* body = new QWidget(scroll);
  scroll->setWidget(body);
  auto* col = new QVBoxLayout(body);
  col->setContentsMargins(20, 20, 20, 20);
  col->setSpacing(8);

  // Title row.
  ui::form::HeaderLook head;
  head.title = ui::form::TextLook{17, 800};
  head.titleFit = head.subtitleFit = ui::form::Fit::Natural;
  head.textSpacing = -1;
  head.alignMarkTop = false;
  head.closeSize = 0;
  const ui::form::Header header = ui::form::header(
      body, ui::form::emojiMark(QStringLiteral("🧾"), 0, 0, 0, 22), QStringLiteral("ข้อมูลผู้ซื้อ (ใบกำกับภาษีเต็มรูป)"),
      QStringLiteral("กรอกรายละเอียดผู้ซื้อเพื่อพิมพ์/บันทึกเอกสาร A4"), head, QStringLiteral("closeButton"));
  connect(header.close, &QPushButton::clicked, this, &TaxInvoiceBuyerDialog::cancelled);
  col->addLayout(header.layout);

  // Recent buyers.
  chipsBox_ = new QWidget(body);
  chipsBox_->setObjectName(QStringLiteral("recentBuyers"));
  auto* chipsCol = new QVBoxLayout(chipsBox_);
  chipsCol->setContentsMargins(0, 4, 0, 4);
  chipsCol->addWidget(ui::form::label(QStringLiteral("เลือกลูกค้าที่เคยออกให้ล่าสุด:"), buyerCaptionLook(), chipsBox_));
  auto* chipsScroll = new QScrollArea(chipsBox_);
  chipsScroll->setFrameShape(QFrame::NoFrame);
  chipsScroll->setWidgetResizable(true);
  chipsScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  chipsScroll->setFixedHeight(48);
  auto* chipsInner = new QWidget(chipsScroll);
  chipsRow_ = new QHBoxLayout(chipsInner);
  chipsRow_->setContentsMargins(0, 0, 0, 0);
  chipsScroll->setWidget(chipsInner);
  chipsCol->addWidget(chipsScroll);
  auto* divider = new QFrame(chipsBox_);
  divider->setFrameShape(QFrame::HLine);
  chipsCol->addWidget(divider);
  // Hidden until buildChips finds at least one recent buyer, so a store without any sees neither
  // the caption nor the divider.
  chipsBox_->hide();
  col->addWidget(chipsBox_);

  // Buyer fields.
  const BuyerTaxInfo init = initialInfo.value_or(BuyerTaxInfo{});
  col->addWidget(ui::form::label(QStringLiteral("ชื่อลูกค้า / ชื่อบริษัท (ภาษาไทย) *"), buyerCaptionLook(), body));
  name_ = buyerField(QStringLiteral("nameField"), QStringLiteral("เช่น บริษัท ตัวอย่าง จำกัด หรือ นายสมชาย ใจดี"), body);
  col->addWidget(name_);
  nameError_ = new QLabel(kNameRequired, body);
  nameError_->setObjectName(QStringLiteral("nameError"));
  nameError_->setStyleSheet(QStringLiteral("color:%1;font-size:12px;").arg(ui::css(ui::colors::kError)));
  nameError_->hide();
  col->addWidget(nameError_);
  // Typing a real character clears the error at once, and so does picking a recent buyer, since
  // setText emits textChanged too. An emptied field does not bring the error back; only
  // proceedToPreview shows it.
  connect(name_, &QLineEdit::textChanged, this, [this](const QString& t) {
    if (!t.trimmed().isEmpty()) nameError_->hide();
  });

  col->addWidget(ui::form::label(QStringLiteral("ชื่อภาษาอังกฤษ / Company Name (EN) - ไม่บังคับ"), buyerCaptionLook(), body));
  nameEn_ = buyerField(QStringLiteral("nameEnField"), QStringLiteral("เช่น Example Company Limited (ถ้ามี)"), body);
  col->addWidget(nameEn_);

  col->addWidget(ui::form::label(QStringLiteral("เลขประจำตัวผู้เสียภาษีอากร (13 หลัก)"), buyerCaptionLook(), body));
  taxId_ = buyerField(QStringLiteral("taxIdField"), QStringLiteral("เลข 13 หลัก (กรณีเป็นบุคคล/นิติบุคคล)"), body);
  taxId_->setMaxLength(13);
  // Accepts digits only, from none up to 13, so the field can be left empty or be partly typed.
  // The field is the validator's parent and deletes it.
  taxId_->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,13}")), taxId_));
  taxId_->setInputMethodHints(Qt::ImhDigitsOnly);
  col->addWidget(taxId_);

  col->addWidget(ui::form::label(QStringLiteral("สถานประกอบการ / สาขา"), buyerCaptionLook(), body));
  auto* branchRow = new QHBoxLayout;
  headOfficeTile_ = tile(QStringLiteral("headOfficeTile"), QStringLiteral("สำนักงานใหญ่"), {}, body);
  branchTile_ = tile(QStringLiteral("branchTile"), QStringLiteral("สาขาที่ระบุ"), {}, body);
  branchRow->addWidget(headOfficeTile_, 1);
  branchRow->addWidget(branchTile_, 1);
  col->addLayout(branchRow);
  // The tiles use clicked, which setChecked does not emit, so refresh() can set their state
  // without calling these handlers again.
  connect(headOfficeTile_, &QPushButton::clicked, this, [this] { setHeadOffice(true); });
  connect(branchTile_, &QPushButton::clicked, this, [this] { setHeadOffice(false); });
  branchNumber_ = buyerField(QStringLiteral("branchNumberField"), QStringLiteral("เช่น 00001 หรือ 1"), body);
  branchNumber_->setInputMethodHints(Qt::ImhDigitsOnly);
  col->addWidget(branchNumber_);

  col->addWidget(ui::form::label(QStringLiteral("ที่อยู่ผู้ซื้อ"), buyerCaptionLook(), body));
  address_ = new QPlainTextEdit(body);
  address_->setObjectName(QStringLiteral("addressField"));
  address_->setPlaceholderText(QStringLiteral("เลขที่ อาคาร ถนน แขวง/ตำบล เขต/อำเภอ จังหวัด รหัสไปรษณีย์"));
  address_->setFixedHeight(64);
  col->addWidget(address_);

  auto* contactRow = new QHBoxLayout;
  auto* phoneCol = new QVBoxLayout;
  phoneCol->addWidget(ui::form::label(QStringLiteral("เบอร์โทรศัพท์"), buyerCaptionLook(), body));
  phone_ = buyerField(QStringLiteral("phoneField"), QStringLiteral("08X-XXX-XXXX"), body);
  phone_->setInputMethodHints(Qt::ImhDialableCharactersOnly);
  phoneCol->addWidget(phone_);
  auto* emailCol = new QVBoxLayout;
  emailCol->addWidget(ui::form::label(QStringLiteral("อีเมล (ไม่บังคับ)"), buyerCaptionLook(), body));
  email_ = buyerField(QStringLiteral("emailField"), QStringLiteral("example@company.co.th"), body);
  email_->setInputMethodHints(Qt::ImhEmailCharactersOnly);
  emailCol->addWidget(email_);
  contactRow->addLayout(phoneCol, 1);
  contactRow->addLayout(emailCol, 1);
  col->addLayout(contactRow);

  // VAT panel.
  col->addWidget(ui::form::label(QStringLiteral("การคิดภาษีมูลค่าเพิ่ม (VAT 7%)"), buyerCaptionLook(), body));
  auto* vatBox = new QFrame(body);
  vatBox->setObjectName(QStringLiteral("vatPanel"));
  vatBox->setStyleSheet(QStringLiteral("#vatPanel{border:1px solid %1;border-radius:12px;background:white;}")
                            .arg(ui::css(ui::scale::kSlate200)));
  auto* vatCol = new QVBoxLayout(vatBox);
  vatSwitch_ = new QCheckBox(QStringLiteral("คำนวณภาษีมูลค่าเพิ่ม (VAT 7%)"), vatBox);
  vatSwitch_->setObjectName(QStringLiteral("vatSwitch"));
  vatCol->addWidget(vatSwitch_);
  // Unlike clicked, toggled also fires when code changes the switch, which is why refresh() blocks
  // its signals.
  connect(vatSwitch_, &QCheckBox::toggled, this, &TaxInvoiceBuyerDialog::setVatEnabled);
  modeTiles_ = new QWidget(vatBox);
  auto* modeRow = new QHBoxLayout(modeTiles_);
  modeRow->setContentsMargins(0, 0, 0, 0);
  // The subtitles are fixed illustrations, not figures from this receipt. With VAT included, 100 /
  // 1.07 = 93.46 is the base and 6.54 the tax; with VAT excluded, 7 is added to 100.
  includedTile_ = tile(QStringLiteral("includedTile"), QStringLiteral("ราคารวม VAT (แนะนำ)"),
                       QStringLiteral("100 = ฐาน 93.46 + VAT 6.54"), modeTiles_);
  excludedTile_ = tile(QStringLiteral("excludedTile"), QStringLiteral("ราคาไม่รวม VAT"),
                       QStringLiteral("100 + VAT 7% = 107.00"), modeTiles_);
  modeRow->addWidget(includedTile_, 1);
  modeRow->addWidget(excludedTile_, 1);
  connect(includedTile_, &QPushButton::clicked, this, [this] { setVatMode(QStringLiteral("included")); });
  connect(excludedTile_, &QPushButton::clicked, this, [this] { setVatMode(QStringLiteral("excluded")); });
  vatCol->addWidget(modeTiles_);
  // Adds one line to the totals and hands its labels back through the pointers. labelOut may be
  // null when the caption never changes; valueOut is written without a check and must be given.
  // The lambda captures locals by reference, so it is usable only within the constructor.
  const auto summaryRow = [&](const QString& label, QLabel** labelOut, QLabel** valueOut, const QString& name,
                              bool bold) {
    auto* r = new QHBoxLayout;
    auto* l = new QLabel(label, vatBox);
    auto* v = new QLabel(vatBox);
    v->setObjectName(name);
    v->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    if (bold) {
      l->setStyleSheet(QStringLiteral("font-weight:800;"));
      v->setStyleSheet(QStringLiteral("font-weight:800;color:%1;font-size:15px;").arg(ui::css(ui::colors::kSuccess)));
    }
    r->addWidget(l, 1);
    r->addWidget(v);
    vatCol->addLayout(r);
    if (labelOut) *labelOut = l;
    *valueOut = v;
  };
  summaryRow(QStringLiteral("มูลค่าก่อนภาษี:"), nullptr, &beforeVatValue_, QStringLiteral("beforeVatValue"), false);
  // The caption is left empty here because refresh() writes it, with the rate or the exempt text.
  summaryRow({}, &vatLabel_, &vatValue_, QStringLiteral("vatValue"), false);
  auto* sumRule = new QFrame(vatBox);
  sumRule->setFrameShape(QFrame::HLine);
  vatCol->addWidget(sumRule);
  summaryRow(QStringLiteral("ยอดเงินสุทธิทั้งสิ้น:"), nullptr, &totalValue_, QStringLiteral("totalValue"), true);
  col->addWidget(vatBox);

  // Actions.
  auto* actions = new QHBoxLayout;
  auto* cancel = new QPushButton(QStringLiteral("ยกเลิก"), body);
  cancel->setObjectName(QStringLiteral("cancelButton"));
  auto* preview = new QPushButton(QStringLiteral("ดูตัวอย่างใบกำกับ A4  →"), body);
  preview->setObjectName(QStringLiteral("previewButton"));
  preview->setStyleSheet(QStringLiteral("QPushButton{background:%1;color:white;border-radius:10px;padding:10px;"
                                        "font-weight:700;}")
                             .arg(ui::css(ui::colors::kSuccess)));
  cancel->setStyleSheet(QStringLiteral("QPushButton{border:1px solid %1;border-radius:10px;padding:10px;}")
                            .arg(ui::css(ui::scale::kSlate300)));
  connect(cancel, &QPushButton::clicked, this, &TaxInvoiceBuyerDialog::cancelled);
  // The returned bool can be ignored: a refusal has already shown the error under the name.
  connect(preview, &QPushButton::clicked, this, [this] { proceedToPreview(); });
  actions->addWidget(cancel, 1);
  actions->addWidget(preview, 2);
  col->addLayout(actions);

  // Opening values.
  applyBuyer(init);
  // Has to follow applyBuyer, which has just written the buyer's own number into the field. A new
  // buyer or a head office gets 00000; a branch buyer with number 00001 keeps it.
  if (!initialInfo || initialInfo->isHeadOffice) branchNumber_->setText(QStringLiteral("00000"));
  {
    const QSignalBlocker block(vatSwitch_);
    vatSwitch_->setChecked(choice_.enabled);
  }
  refresh();
  // Comes last, as the chips go into a row built above and a chip fills the finished form.
  loadRecentBuyers();
}

// Replaces the whole list before rebuilding the chips. proceedToPreview later hands the same list
// to the save.
void TaxInvoiceBuyerDialog::loadRecentBuyers() {
  recent_ = RecentTaxBuyers::load(brandId_);
  buildChips();
  refresh();
}

void TaxInvoiceBuyerDialog::buildChips() {
  // takeAt passes ownership of the layout item to the caller, and deleting the item does not
  // delete its widget, so both are deleted. The trailing stretch has no widget; deleting that null
  // pointer does nothing.
  while (QLayoutItem* item = chipsRow_->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  for (const BuyerTaxInfo& b : recent_) {
    // The chip carries the label made by chipLabel, and the tooltip gives the stored name in full.
    auto* chip = new QPushButton(QStringLiteral("🕘 ") + RecentTaxBuyers::chipLabel(b.name), chipsRow_->parentWidget());
    chip->setObjectName(QStringLiteral("recentBuyerChip"));
    chip->setToolTip(b.name);
    chip->setStyleSheet(
        QStringLiteral("QPushButton{border:1px solid %1;border-radius:16px;background:%2;"
                       "padding:6px 12px;color:%3;}")
            .arg(ui::css(ui::scale::kGreen200), ui::css(ui::scale::kGreen50), ui::css(ui::scale::kGreen900)));
    // The buyer is captured by copy, since b refers into recent_, which a later load replaces.
    // applyBuyer does not rebuild the chips, so a chip is not deleted during its own click.
    connect(chip, &QPushButton::clicked, this, [this, b] { applyBuyer(b); });
    chipsRow_->addWidget(chip);
  }
  // Keeps the chips to the left. It is added on every build because the loop above removed the
  // previous one.
  chipsRow_->addStretch(1);
  chipsBox_->setVisible(!recent_.isEmpty());
}

// Overwrites every buyer field, so text already typed is lost and an empty value clears its field.
// The VAT choice belongs to the receipt and not to the buyer, and stays as it is.
void TaxInvoiceBuyerDialog::applyBuyer(const BuyerTaxInfo& b) {
  name_->setText(b.name);
  nameEn_->setText(b.nameEn);
  taxId_->setText(b.taxId);
  branchNumber_->setText(b.branchNumber);
  address_->setPlainText(b.address);
  phone_->setText(b.phone);
  email_->setText(b.email);
  isHeadOffice_ = b.isHeadOffice;
  refresh();
}

// The branch number is only hidden for a head office, not cleared, so switching back to the branch
// tile shows what was typed.
void TaxInvoiceBuyerDialog::setHeadOffice(bool headOffice) {
  isHeadOffice_ = headOffice;
  refresh();
}

// The mode is kept while VAT is off, so turning the switch on again restores the tile chosen
// before.
void TaxInvoiceBuyerDialog::setVatEnabled(bool enabled) {
  choice_.enabled = enabled;
  refresh();
}

// The text is normalised before it is stored, because refresh() compares the mode with the literal
// "included".
void TaxInvoiceBuyerDialog::setVatMode(const QString& mode) {
  choice_.mode = TaxInvoiceVat::normalisedMode(mode);
  refresh();
}

// Writes the members to the widgets and never the reverse, so it can be called at any time after
// construction of the form. A click toggles a checkable tile by itself; setting both tiles here
// keeps a second click on the chosen one from clearing it.
void TaxInvoiceBuyerDialog::refresh() {
  headOfficeTile_->setChecked(isHeadOffice_);
  branchTile_->setChecked(!isHeadOffice_);
  branchNumber_->setVisible(!isHeadOffice_);
  {
    // Without the block, a changed switch would emit toggled, and setVatEnabled would call
    // refresh() again from inside itself.
    const QSignalBlocker block(vatSwitch_);
    vatSwitch_->setChecked(choice_.enabled);
  }
  modeTiles_->setVisible(choice_.enabled);
  // The two tests are opposites, so exactly one tile is checked; a mode other than "included"
  // counts as excluded.
  includedTile_->setChecked(choice_.mode == QLatin1String("included"));
  excludedTile_->setChecked(choice_.mode != QLatin1String("included"));
  // One breakdown feeds all three figures, so they belong to the same calculation. Its rate is
  // printed in the shortest form: 7.0 appears as 7 and 7.5 as 7.5.
  const BuyerVatBreakdown b = currentBreakdown();
  beforeVatValue_->setText(CurrencyHelper::format(b.beforeVat));
  // The receipt's own rate when its figures are shown (7 as a rule).
  vatLabel_->setText(
      choice_.enabled
          ? QStringLiteral("ภาษีมูลค่าเพิ่ม %1%:").arg(QString::number(b.rate, 'g', QLocale::FloatingPointShortest))
          : QStringLiteral("ภาษีมูลค่าเพิ่ม (VAT 0% - ยกเว้น):"));
  // With VAT off the tax line is forced to zero whatever the breakdown holds, to agree with the 0%
  // caption.
  vatValue_->setText(CurrencyHelper::format(choice_.enabled ? b.vatAmount : 0.0));
  totalValue_->setText(CurrencyHelper::format(b.total));
}

// Reads the form with the outer spaces trimmed from each text. For a head office the number is
// 00000 even if the hidden field still holds a branch number, so 00001 left there does not reach
// the invoice.
BuyerTaxInfo TaxInvoiceBuyerDialog::currentBuyer() const {
  BuyerTaxInfo b;
  b.name = name_->text().trimmed();
  b.nameEn = nameEn_->text().trimmed();
  b.taxId = taxId_->text().trimmed();
  b.isHeadOffice = isHeadOffice_;
  b.branchNumber = isHeadOffice_ ? QStringLiteral("00000") : branchNumber_->text().trimmed();
  b.address = address_->toPlainText().trimmed();
  b.phone = phone_->text().trimmed();
  b.email = email_->text().trimmed();
  return b;
}

// The name is the only field that can stop the cashier, and one made of spaces counts as empty.
// Returns false with the dialog still open, or true once the buyer is saved and the signal sent.
bool TaxInvoiceBuyerDialog::proceedToPreview() {
  if (name_->text().trimmed().isEmpty()) {
    nameError_->show();
    return false;
  }
  const BuyerTaxInfo buyer = currentBuyer();
  // Saved before the signal, because the listener in TaxInvoiceBuyerModal::show closes the dialog.
  // The stored buyer and the one sent are the same trimmed copy.
  RecentTaxBuyers::save(brandId_, recent_, buyer);
  // The VAT choice is not sent separately: it travels inside the receipt that completed() returns.
  emit proceeded(buyer, TaxInvoiceVat::completed(receipt_, choice_));
  return true;
}

QCoro::Task<> TaxInvoiceBuyerModal::show(QWidget* context, QString brandId, QVariantMap receipt,
                                         std::optional<BuyerTaxInfo> initialInfo, std::optional<bool> initialVatEnabled,
                                         std::optional<QString> initialVatMode) {
  // The context may be destroyed while the dialog is open, so the code after the wait goes through
  // this guard and not the raw pointer.
  QPointer<QWidget> guard(context);
  auto builder = [=]() -> QWidget* {
    auto* dialog = new TaxInvoiceBuyerDialog(brandId, receipt, initialInfo, initialVatEnabled, initialVatMode);
    QObject::connect(dialog, &TaxInvoiceBuyerDialog::cancelled, dialog,
                     [dialog] { ui::ResponsiveModal::finish(dialog); });
    QObject::connect(
        dialog, &TaxInvoiceBuyerDialog::proceeded, dialog,
        [dialog](const BuyerTaxInfo& buyer, const QVariantMap& completed) {
          // Both values are packed into one map, the buyer as JSON, because a modal result is a
          // single QVariant. The keys and the JSON form must match the unpacking after the wait.
          ui::ResponsiveModal::finish(dialog, QVariantMap{{"buyer", buyer.toJson()}, {"receipt", completed}});
        });
    return dialog;
  };
  auto shown = ui::showResponsiveModal(context, builder, TaxInvoiceBuyerDialog::kContentWidth);
  const QVariant result = co_await std::move(shown);
  // The type tells the outcomes apart: proceeding returns a map, cancelling passes none. Without a
  // map, or with the context gone, no preview is opened.
  if (!guard || result.typeId() != QMetaType::QVariantMap) co_return;
  const QVariantMap m = result.toMap();
  // The preview runs on its own; this call ends with the buyer dialog.
  startDetached(TaxInvoiceA4Modal::show(guard, brandId, BuyerTaxInfo::fromJson(m.value("buyer").toMap()),
                                        m.value("receipt").toMap()));
}

}  // namespace qv::receipts
