/*
 * Lets the user check the rows read from a scanned receipt, tie each to a stock ingredient and
 * unit, and import the selected ones. The rows in items are the single source: handlers change a
 * row by its index and call rebuild, which makes all cards anew, while typing in a number field
 * refreshes just the totals. Dialogs opened from a row can pick or create an ingredient or add a
 * unit, and their coroutines check after each wait that the view still exists. Confirming runs the
 * checks in confirmation and closes the modal with a result; a failed check keeps it open with a
 * message.
 */
#include "ingredients/widgets/receipt_scan_review.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <cmath>
#include <memory>

#include "core/start_detached.h"
#include "core/value_reader.h"
#include "ingredients/ingredient_api_service.h"
#include "ui/colour_scale.h"
#include "ingredients/stock_format.h"
#include "ingredients/widgets/ingredient_elements.h"
#include "ingredients/widgets/ingredient_receive_sheet.h"
#include "ui/app_toast.h"
#include "ui/layout.h"
#include "ui/responsive_modal.h"
#include "ui/text_lines.h"
#include "ui/theme_tokens.h"
#include "ui/widgets/form_kit.h"

namespace qv::ingredients {

namespace {

QString reviewText(const QVariant& v) { return read::text(v); }
// No zero padding: day 7 of month 3 comes out as 7/3 and the year.
QString reviewDate(const QDate& d) { return QStringLiteral("%1/%2/%3").arg(d.day()).arg(d.month()).arg(d.year()); }
// Adds the object name to the form kit's line field; the suffix carries the unit or currency shown
// with the number.
QLineEdit* reviewField(const QString& hint, const QString& name, QWidget* parent, const QString& suffix = {}) {
  QLineEdit* f = ui::form::lineField(hint, {}, {}, suffix, parent);
  f->setObjectName(name);
  return f;
}
// A number as the review's fields take one: none when it cannot be read.
std::optional<double> reviewNumber(const QString& text) {
  bool ok = false;
  const double d = text.trimmed().toDouble(&ok);
  if (!ok || !std::isfinite(d)) return std::nullopt;
  return d;
}

// A row's unit drop-down: the wheel scrolls the list of rows past it; only
// once it was clicked (focused) does the wheel step through its units.
class ReviewUnitBox : public QComboBox {
 public:
  // StrongFocus takes focus by click and Tab but not by the wheel. With a policy that includes the
  // wheel, scrolling over the box would focus it and defeat the test in wheelEvent.
  explicit ReviewUnitBox(QWidget* parent) : QComboBox(parent) { setFocusPolicy(Qt::StrongFocus); }

 protected:
  void wheelEvent(QWheelEvent* e) override {
    if (!hasFocus()) {
      // An ignored event goes on to the parent widgets, and so reaches the scroll area around the
      // rows.
      e->ignore();
      return;
    }
    QComboBox::wheelEvent(e);
  }
};

}  // namespace

// Lays out the fixed parts once: header, receipt card, summary and buttons. The rows come from
// rebuild, which touches nothing but their own container, so supplier and invoice text typed by
// the user survive it.
ReceiptScanReviewView::ReceiptScanReviewView(std::optional<QString> merchant, std::optional<QString> invoiceNumber,
                                             std::optional<QDate> date, QList<ScannedReceiptItem> rows,
                                             QList<QVariantMap> ingredients, QList<QVariantMap> givenUnits,
                                             QWidget* parent)
    : QWidget(parent),
      items(std::move(rows)),
      existingIngredients(std::move(ingredients)),
      units(std::move(givenUnits)),
      date_(date) {
  setObjectName("receipt_scan_review");
  setAttribute(Qt::WA_StyledBackground);
  setStyleSheet(QStringLiteral("#receipt_scan_review{background:%1;}").arg(ui::css(ui::scale::kSlate50)));
  const ui::form::Header head = ui::form::header(
      this, ui::form::emojiMark(QStringLiteral("🧾"), ui::scale::kGreen50), QStringLiteral("ผลการสแกนใบเสร็จ (AI)"),
      QStringLiteral("ระบบจับคู่รายการวัตถุดิบและคำนวณราคาให้อัตโนมัติ"), {}, QStringLiteral("dialog_close"));
  // Closing without a value makes the modal's show return none, the same as the cancel button
  // does.
  connect(head.close, &QPushButton::clicked, this, [this] { ui::ResponsiveModal::finish(this); });
  supplier_ = reviewField(QStringLiteral("เช่น Makro, โลตัส, ตลาดสด"), "review_supplier", this);
  invoice_ = reviewField(QStringLiteral("เช่น INV-100234"), "review_invoice", this);
  // The parser's fallback merchant is not a real name, so the field stays empty and the import
  // carries no supplier unless the user types one.
  if (merchant && *merchant != ReceiptParseResult::kFallbackMerchant) supplier_->setText(*merchant);
  if (invoiceNumber) invoice_->setText(*invoiceNumber);
  const auto caption = [this](const QString& t) {
    return ui::form::label(t, {12, QFont::Bold, ui::scale::kSlate600}, this);
  };
  // Made without a parent; it gets one when its layout is installed in the scrolled widget further
  // down.
  auto* card = new QWidget;
  card->setObjectName("review_receipt_card");
  card->setAttribute(Qt::WA_StyledBackground);
  card->setStyleSheet(QStringLiteral("#review_receipt_card{background:white;border-radius:14px;}"));
  QVBoxLayout* cardLay =
      ui::column({ui::row({ui::item(ui::column({caption(QStringLiteral("ผู้จำหน่าย / ร้านค้า")), supplier_}, 4), 1),
                           ui::item(ui::column({caption(QStringLiteral("เลขที่ใบเสร็จ")), invoice_}, 4), 1)},
                          10)},
                 6, QMargins(12, 10, 12, 10));
  // The date is shown but cannot be edited. It also goes into the import note, where a missing
  // date is replaced by the word for today.
  if (date_) {
    auto* d = ui::form::label(QStringLiteral("📅 วันที่ในใบเสร็จ: ") + reviewDate(*date_),
                              {12, QFont::Normal, ui::scale::kSlate600}, card);
    d->setObjectName("review_date");
    cardLay->addWidget(d);
  }
  card->setLayout(cardLay);
  // This label, the total and the confirm button start empty; rebuild fills in their texts.
  summary_ = ui::form::label({}, {12, QFont::Bold, ui::scale::kSlate600}, this);
  summary_->setObjectName("review_summary");
  summaryTotal_ = ui::form::label({}, {14, 800, ui::colors::kSuccess}, this);
  summaryTotal_->setObjectName("review_total");
  // A container for the row cards alone, so that clearing its layout leaves the receipt card and
  // the summary in place.
  rows_ = new QWidget;
  rowsLay_ = new QVBoxLayout(rows_);
  rowsLay_->setContentsMargins(0, 0, 0, 0);
  rowsLay_->setSpacing(8);
  auto* scrolled = new QWidget;
  // The stretch at the end takes up spare height, so a few rows stay together at the top.
  scrolled->setLayout(
      ui::column({card, ui::row({summary_, ui::stretch(), summaryTotal_}, 8), rows_, ui::stretch()}, 10));
  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  // The rows narrow to the list's width; the scroll bar keeps its place, so
  // a wrapped note cannot make them wider than the list when it appears.
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  scroll->setWidget(scrolled);
  auto* note = ui::form::label(QStringLiteral("📶 ข้อมูลสแกนอาจถูกส่งผ่าน Wi-Fi เท่านั้นเพื่อปรับปรุงความแม่นยำ (ปิดได้ในตั้งค่าร้าน)"),
                               {11, QFont::Normal, ui::scale::kSlate400}, this, ui::form::Fit::Wrap);
  auto* cancel =
      ui::form::button(QStringLiteral("ยกเลิก"), ui::form::outlined(ui::scale::kSlate600, ui::scale::kSlate200), this);
  cancel->setObjectName("review_cancel");
  connect(cancel, &QPushButton::clicked, this, [this] { ui::ResponsiveModal::finish(this); });
  confirm_ = ui::form::button({}, ui::form::filled(ui::colors::kSuccess), this);
  confirm_->setObjectName("review_confirm");
  connect(confirm_, &QPushButton::clicked, this, [this] { onConfirmImport(); });
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(18, 16, 18, 16);
  lay->setSpacing(10);
  lay->addLayout(head.layout);
  lay->addWidget(scroll, 1);
  lay->addWidget(note);
  lay->addLayout(ui::row({ui::item(cancel, 1), ui::item(confirm_, 2)}, 10));
  // The smaller value counts, so the minimum height is 640.
  setMinimumHeight(qMin(750, 640));
  rebuild();
  // The rows are already on screen by now; fetching the units does not hold up the view.
  if (units.isEmpty()) startDetached(loadUnitsIfNeeded());
}

// Fetches the unit list when the caller gave none. A failure is silent here, because
// quickCreateIngredient fetches again if the list is still empty and then reports the problem.
QCoro::Task<> ReceiptScanReviewView::loadUnitsIfNeeded() {
  QPointer<ReceiptScanReviewView> self(this);
  try {
    auto job = IngredientApiService::metadata();
    const QVariantMap meta = co_await std::move(job);
    // The view may have been closed during the request, in which case the answer is dropped.
    if (self) units = read::maps(meta.value("units"));
  } catch (const std::exception&) {
    // The units stay empty; a quick creation asks again.
  }
}

// A match needs both an ingredient and a score of at least kMinScore. A row can hold a weaker
// suggestion: its chip and frame then show it as unmatched, yet confirmation accepts it, since
// that tests for the ingredient alone.
bool ReceiptScanReviewView::isMatched(const ScannedReceiptItem& row) {
  return row.ingredient.has_value() && row.matchScore >= IngredientMatcher::kMinScore;
}

int ReceiptScanReviewView::selectedCount() const {
  int n = 0;
  for (const ScannedReceiptItem& r : items) n += r.isSelected ? 1 : 0;
  return n;
}

// Counts within the selected rows, so the figure cannot exceed selectedCount; a matched row that
// is deselected drops out.
int ReceiptScanReviewView::matchedCount() const {
  int n = 0;
  for (const ScannedReceiptItem& r : items) n += r.isSelected && isMatched(r) ? 1 : 0;
  return n;
}

// Sums quantity times unit cost over the selected rows. A row without a price adds nothing: 2 at
// 35 and 3 with no price make 70.
double ReceiptScanReviewView::selectedTotal() const {
  double sum = 0;
  for (const ScannedReceiptItem& r : items)
    if (r.isSelected) sum += r.quantity * r.unitCost.value_or(0);
  return sum;
}

QList<QWidget*> ReceiptScanReviewView::rowCards() const { return shownCards(rows_, QStringLiteral("review_row")); }

// Ties a row to the ingredient the user picked and restarts its unit at that ingredient's base
// unit. The quantity and price from the receipt stay as they are.
void ReceiptScanReviewView::applyMatchedIngredient(int index, const QVariantMap& ingredient) {
  if (index < 0 || index >= items.size()) return;
  ScannedReceiptItem& r = items[index];
  r.ingredient = ingredient;
  // A choice made by hand counts as certain, so the chip shows 100%.
  r.matchScore = 1;
  const QString baseId = reviewText(ingredient.value("base_unit_id"));
  // An ingredient without a base unit id gets a made-up one from its own id: for id 42 it is
  // "base:42". The prefix keeps it apart from a plain unit id.
  r.unitId = baseId.isEmpty() ? QStringLiteral("base:") + reviewText(ingredient.value("id")) : baseId;
  const QString base = reviewText(ingredient.value("base_unit"));
  // The base unit comes as one text, which serves as both name and symbol; a general word for unit
  // fills in when it is empty.
  r.unitName = base.isEmpty() ? QStringLiteral("หน่วย") : base;
  r.unitSymbol = r.unitName;
  // The unit now is the base unit, so a quantity of 3 is also 3 in stock. A factor left from an
  // earlier unit would give a wrong stock quantity.
  r.conversionToBase = 1;
  // The base unit stands in for a printed unit it does not name.
  r.unitUnconfirmed = r.receiptUnit && !IngredientMatcher::namesUnit(*r.unitName, *r.unitSymbol, *r.receiptUnit);
  rebuild();
}

// The units the row's ingredient can be received in. A bad index or a row without an ingredient
// gives an empty list, which chooseUnit relies on.
QList<ReceiveUnitOption> ReceiptScanReviewView::unitOptions(int index) const {
  if (index < 0 || index >= items.size() || !items.at(index).ingredient) return {};
  return IngredientReceiveScreenState::receiveUnitOptions(*items.at(index).ingredient, units);
}

// Sets a row's unit from the option with this id; an id that is not offered changes nothing. A bad
// index ends here too, as it yields no options, so items[index] below needs no check of its own.
void ReceiptScanReviewView::chooseUnit(int index, const QString& optionId) {
  const std::optional<ReceiveUnitOption> o = optionById(unitOptions(index), optionId);
  if (!o) return;
  ScannedReceiptItem& r = items[index];
  const QString name = reviewText(o->value("name")), symbol = reviewText(o->value("symbol"));
  r.unitId = optionId;
  // Name and symbol fill in for each other, so a unit with just one of them still has both.
  r.unitName = name.isEmpty() ? symbol : name;
  r.unitSymbol = symbol.isEmpty() ? name : symbol;
  // The number of base units in one of this unit. With a factor of 12, a quantity of 2 is imported
  // as 24 base units.
  r.conversionToBase = stockNumber(o->value("conversion_to_base"));
  // An explicit choice settles the unit, which lifts the warning on the card and the block in
  // confirmation.
  r.unitUnconfirmed = false;
  rebuild();
}

// Asks for a unit and its conversion, attaches it to the row's ingredient through the service,
// reloads the ingredients and then selects the unit for the row. The order matters: chooseUnit
// finds the new unit only in a reloaded ingredient record.
QCoro::Task<> ReceiptScanReviewView::addUnitForRow(int index) {
  if (index < 0 || index >= items.size() || !items.at(index).ingredient) co_return;
  QPointer<ReceiptScanReviewView> self(this);
  // Copied, because items can change during the waits below and a reference into it would not stay
  // valid.
  const QVariantMap ingredient = *items.at(index).ingredient;
  const QString ingredientId = reviewText(ingredient.value("id"));
  // A unit made inside the dialog is appended to units through the callback at once, so it is kept
  // even if the dialog is then dismissed.
  auto ask = askReceiveUnit(
      this, ingredient, units,
      [self](const QVariantMap& made) {
        if (self) self->units.append(made);
      },
      items.at(index).receiptUnit);
  const std::optional<ReceiveUnitChoice> choice = co_await std::move(ask);
  // The drop-down stands on its "add unit" entry after the click. Nothing in the row has changed,
  // so a redraw is what brings the right unit back.
  if (!self || !choice) {
    if (self) rebuild();  // the drop-down shows the row's unit again
    co_return;
  }
  const QString unitId = reviewText(choice->unit.value("id"));
  try {
    // The service stores the link first; the list fetched after it then includes the new unit with
    // its conversion.
    co_await IngredientApiService::addIngredientUnit(ingredientId, unitId, choice->conversion);
    auto reload = IngredientApiService::list();
    const QList<QVariantMap> fresh = co_await std::move(reload);
    // Checked before the members are written, since the view may have closed during either
    // request.
    if (!self) co_return;
    existingIngredients = fresh;
    // Every row of this ingredient now offers the unit; this row takes it.
    for (ScannedReceiptItem& r : items)
      if (r.ingredient && reviewText(r.ingredient->value("id")) == ingredientId)
        for (const QVariantMap& i : fresh)
          if (reviewText(i.value("id")) == ingredientId) r.ingredient = i;
  } catch (const std::exception& e) {
    if (!self) co_return;
    AppToast::error(this, failureText(e).remove(QStringLiteral("Exception: ")));
    // The redraw also takes the drop-down off its "add unit" entry after a failure.
    rebuild();
    co_return;
  }
  // The row count is tested again because rows may have been removed during the waits.
  if (index < items.size()) chooseUnit(index, unitId);
}

// Counts the rows that hold up an import for their unit. Deselected rows and rows without an
// ingredient are left out, so deselecting a row is one way past the check.
int ReceiptScanReviewView::unconfirmedUnitCount() const {
  int n = 0;
  for (const ScannedReceiptItem& r : items) n += r.isSelected && r.ingredient && r.unitUnconfirmed ? 1 : 0;
  return n;
}

// Removing a row moves the later ones down by one, while their cards still hold the old indexes.
// The rebuild gives them the new ones.
void ReceiptScanReviewView::removeRow(int index) {
  if (index < 0 || index >= items.size()) return;
  items.removeAt(index);
  rebuild();
}

// Redraws everything, since the selection changes the frame, the name's colour, the summary and
// the confirm button's count.
void ReceiptScanReviewView::setSelected(int index, bool selected) {
  if (index < 0 || index >= items.size()) return;
  items[index].isSelected = selected;
  rebuild();
}

// Checks the selected rows and builds the import result, or gives the message of the first check
// that fails: nothing selected, then rows without an ingredient, then units still to be confirmed.
// It changes nothing, so it can be called at any time.
ReceiptScanReviewView::Confirmation ReceiptScanReviewView::confirmation() const {
  // Pointers into items, valid because nothing in this method alters the list.
  QList<const ScannedReceiptItem*> chosen;
  for (const ScannedReceiptItem& r : items)
    if (r.isSelected) chosen << &r;
  if (chosen.isEmpty()) return {std::nullopt, kNoneSelected};
  int unmatched = 0;
  // Looks at the ingredient alone and not at the score, so the loop below can dereference it for
  // every chosen row.
  for (const ScannedReceiptItem* r : chosen) unmatched += r->ingredient ? 0 : 1;
  if (unmatched > 0)
    return {std::nullopt, QStringLiteral("มี %1 รายการที่ยังไม่ได้จับคู่กับสต็อก กรุณาเลือกวัตถุดิบหรือยกเลิกการเลือก").arg(unmatched)};
  // The local units is a count and hides the member list of that name inside this statement.
  if (const int units = unconfirmedUnitCount(); units > 0)
    return {std::nullopt,
            QStringLiteral("มี %1 รายการที่หน่วยในใบเสร็จไม่ตรงกับหน่วยของวัตถุดิบ กรุณาเลือกหน่วยก่อนนำเข้า").arg(units)};
  ReceiptImportResult out;
  // Trimmed, so a field with nothing but spaces counts as not filled in and its value stays none.
  const QString supplier = supplier_->text().trimmed(), invoice = invoice_->text().trimmed();
  if (!supplier.isEmpty()) out.supplierName = supplier;
  if (!invoice.isEmpty()) out.invoiceNumber = invoice;
  // The note names the supplier, or a general word for a purchase bill when there is none,
  // followed by the receipt date in brackets.
  out.note = QStringLiteral("สแกนจากใบเสร็จ ") + (supplier.isEmpty() ? QStringLiteral("บิลซื้อ") : supplier) +
             QStringLiteral(" (") + (date_ ? reviewDate(*date_) : QStringLiteral("วันนี้")) + QLatin1Char(')');
  for (const ScannedReceiptItem* r : chosen) {
    const QVariantMap& ing = *r->ingredient;
    QString base = reviewText(ing.value("base_unit"));
    if (base.isEmpty()) base = QStringLiteral("หน่วย");
    // A factor of zero or less would wipe out or reverse the stock quantity, so it counts as 1: a
    // quantity of 2 with factor 0 is imported as 2 base units.
    const double conversion = r->conversionToBase > 0 ? r->conversionToBase : 1;
    // unit_cost is the price of one purchase unit and is not divided by the conversion: 2 units of
    // 12 at 60 give quantity_base 24 and unit_cost 60. A missing price or unit id is stored as an
    // invalid QVariant, which keeps "no price" apart from a price of 0.
    out.items << QVariantMap{{"receipt_raw_name", r->receiptRawName},
                             {"ingredient_id", ing.value("id")},
                             {"ingredient_name", ing.value("name")},
                             {"image_url", ing.value("image_url")},
                             {"category", ing.value("category")},
                             {"unit_id", r->unitId ? QVariant(*r->unitId) : QVariant()},
                             {"unit_name", r->unitName.value_or(base)},
                             {"unit_symbol", r->unitSymbol.value_or(base)},
                             {"purchase_quantity", r->quantity},
                             {"conversion_to_base", conversion},
                             {"quantity_base", r->quantity * conversion},
                             {"base_unit", base},
                             {"unit_cost", r->unitCost ? QVariant(*r->unitCost) : QVariant()}};
  }
  return {out, {}};
}

// On a failed check the modal stays open with its rows as they are, so the user can put them right
// and confirm again.
void ReceiptScanReviewView::onConfirmImport() {
  const Confirmation c = confirmation();
  if (!c.result) {
    AppToast::error(this, c.error);
    return;
  }
  // Wrapped in its own type, which ReceiptScanReviewModal::show tests for when the modal closes.
  ui::ResponsiveModal::finish(this, QVariant::fromValue(*c.result));
}

// Makes all row cards again from items and refreshes the summary, total and confirm button. Call
// it after any change to a row's index, selection, ingredient or unit; number edits go through
// updateTotal in buildRow instead.
void ReceiptScanReviewView::rebuild() {
  // Reached from signals of the very widgets being cleared, such as the check box and the remove
  // button, so the clearing has to leave the sender alive until its signal has returned.
  ui::clearLayout(rowsLay_);
  for (int i = 0; i < items.size(); ++i) rowsLay_->addWidget(buildRow(i));
  summary_->setText(
      QStringLiteral("เลือก %1 / %2 รายการ (จับคู่สำเร็จ %3)").arg(selectedCount()).arg(items.size()).arg(matchedCount()));
  summaryTotal_->setText(QStringLiteral("฿") + formatStockDecimal(selectedTotal()));
  confirm_->setText(QStringLiteral("✓ นำเข้าสู่ใบรับ (%1 รายการ)").arg(selectedCount()));
}

// Builds the card for one row. Its handlers capture the index and not the reference r, which is
// valid only while the card is being built; the card therefore has to be replaced when indexes
// shift.
QWidget* ReceiptScanReviewView::buildRow(int index) {
  const ScannedReceiptItem& r = items.at(index);
  auto* card = new QWidget(rows_);
  card->setObjectName("review_row");
  card->setAttribute(Qt::WA_StyledBackground);
  const bool matched = isMatched(r);
  // The note and the quantity suffix dereference receiptUnit when this is true, so whoever sets
  // unitUnconfirmed must have set receiptUnit too.
  const bool unitWaits = r.ingredient && r.unitUnconfirmed;
  // Grey for a deselected row whatever its match, green for a matched row with a settled unit,
  // orange for a selected row that still lacks one of these.
  const QString frame = !r.isSelected           ? QStringLiteral("1px solid %1").arg(ui::css(ui::scale::kSlate200))
                        : matched && !unitWaits ? QStringLiteral("1.5px solid %1").arg(ui::css(ui::scale::kGreen200))
                                                : QStringLiteral("1.5px solid %1").arg(ui::css(ui::scale::kOrange200));
  card->setStyleSheet(QStringLiteral("#review_row{background:white;border:%1;border-radius:14px;}").arg(frame));
  card->setProperty("matched", matched);
  card->setProperty("unit_unconfirmed", unitWaits);
  auto* check = new QCheckBox(card);
  check->setObjectName("review_select");
  // Set before the signal is connected. The other way round, a selected row would call setSelected
  // and start a rebuild from within a rebuild.
  check->setChecked(r.isSelected);
  connect(check, &QCheckBox::toggled, this, [this, index](bool on) { setSelected(index, on); });
  auto* name =
      ui::form::label(r.receiptRawName, {14, QFont::Bold, r.isSelected ? ui::scale::kStone800 : ui::scale::kSlate400},
                      card, ui::form::Fit::OneLine);
  // The ingredient is read only in the matched case, where isMatched has made sure it exists. The
  // score is cut to a whole per cent: 0.875 shows as 87%.
  auto* chip = new QPushButton(matched ? ui::buttonText(QStringLiteral("✅ จับคู่: %1 (%2%) ▾")
                                                            .arg(reviewText(r.ingredient->value("name")))
                                                            .arg(int(r.matchScore * 100)))
                                       : QStringLiteral("❓ ยังไม่ได้จับคู่สต็อก (แตะเพื่อเลือก) ▾"),
                               card);
  chip->setObjectName("review_match_chip");
  chip->setStyleSheet(QStringLiteral("QPushButton{background:%1;color:%2;border:none;border-radius:8px;padding:4px 8px;"
                                     "text-align:left;}")
                          .arg(ui::css(matched ? ui::scale::kGreen50 : ui::scale::kAmber50),
                               ui::css(matched ? ui::scale::kEmerald700 : ui::scale::kAmber800)));
  connect(chip, &QPushButton::clicked, this, [this, index] { startDetached(showIngredientPicker(index)); });
  auto* remove = new QPushButton(QStringLiteral("🗑"), card);
  remove->setObjectName("review_remove");
  remove->setToolTip(QStringLiteral("ลบรายการนี้ออก"));
  remove->setFixedSize(32, 32);
  connect(remove, &QPushButton::clicked, this, [this, index] { removeRow(index); });
  // While the printed unit waits for a choice, the quantity is in it.
  const QString unit = unitWaits ? *r.receiptUnit : r.unitSymbol.value_or(r.unitName.value_or(QStringLiteral("หน่วย")));
  // The suffix is fixed when the card is built; choosing another unit rebuilds the card and so
  // brings the new one.
  auto* qty = reviewField({}, "review_quantity", card, unit);
  // Stays null for a row without an ingredient, which has no units to offer; the layout below then
  // leaves out the unit column.
  QComboBox* unitBox = nullptr;
  if (r.ingredient) {
    unitBox = new ReviewUnitBox(card);
    unitBox->setObjectName("review_unit");
    unitBox->setMinimumHeight(36);
    // As narrow as the row needs (a long unit name is cut in the closed box).
    unitBox->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // Together with the size policy above, this bases the box's width on six characters and not on
    // its longest entry.
    unitBox->setMinimumContentsLength(6);
    for (const ReceiveUnitOption& o : unitOptions(index))
      unitBox->addItem(
          reviewText(o.value("name")) + QStringLiteral(" (") + reviewText(o.value("symbol")) + QLatin1Char(')'),
          o.value("id").toString());
    // Added without item data. The empty id is how the handler below tells this entry from a real
    // unit.
    unitBox->addItem(kAddUnitEntry);
    unitBox->setPlaceholderText(QStringLiteral("เลือกหน่วย"));
    // Index -1 shows the placeholder instead of a unit. It is used while the printed unit waits
    // for a choice, and findData also returns it for an id that is not on offer.
    unitBox->setCurrentIndex(unitWaits || !r.unitId ? -1 : unitBox->findData(*r.unitId));
    if (unitWaits)
      unitBox->setStyleSheet(
          QStringLiteral("QComboBox{border:1.5px solid %1;border-radius:8px;padding:0 8px;background:%2;}")
              .arg(ui::css(ui::scale::kOrange200), ui::css(ui::scale::kAmber50)));
    // Uses activated and not currentIndexChanged, so that setting the index above does not count
    // as the user's choice.
    connect(unitBox, &QComboBox::activated, this, [this, index, unitBox](int i) {
      const QString id = unitBox->itemData(i).toString();
      if (id.isEmpty())
        startDetached(addUnitForRow(index));
      else
        chooseUnit(index, id);
    });
  }
  // setText does not emit textEdited, so filling in the field does not write back to the row.
  qty->setText(prefillNumber(r.quantity));
  auto* price = reviewField({}, "review_price", card, QStringLiteral("฿"));
  // An unknown price leaves the field empty, so it does not look like a price of 0.
  if (r.unitCost) price->setText(prefillNumber(*r.unitCost));
  // The row's total treats a missing price as 0, the same as selectedTotal does.
  auto* total = ui::form::label(QStringLiteral("฿") + formatStockDecimal(r.quantity * r.unitCost.value_or(0)),
                                {13, 800, ui::scale::kStone800}, card);
  total->setObjectName("review_row_total");
  // Refreshes the row total and the summary in place. A full rebuild on each keystroke would
  // replace the field being typed in and lose its focus and cursor. The confirm button is left
  // alone because typing does not change the number of selected rows.
  const auto updateTotal = [this, index, total, card] {
    if (index >= items.size()) return;
    const ScannedReceiptItem& row = items.at(index);
    total->setText(QStringLiteral("฿") + formatStockDecimal(row.quantity * row.unitCost.value_or(0)));
    // The same wording as in rebuild; the two have to be changed together.
    summary_->setText(
        QStringLiteral("เลือก %1 / %2 รายการ (จับคู่สำเร็จ %3)").arg(selectedCount()).arg(items.size()).arg(matchedCount()));
    summaryTotal_->setText(QStringLiteral("฿") + formatStockDecimal(selectedTotal()));
    Q_UNUSED(card);
  };
  connect(qty, &QLineEdit::textEdited, this, [this, index, updateTotal](const QString& t) {
    // Unreadable or empty text makes the quantity 0, so the total falls to 0 while the user is
    // retyping.
    if (index < items.size()) items[index].quantity = reviewNumber(t).value_or(0);
    updateTotal();
  });
  connect(price, &QLineEdit::textEdited, this, [this, index, updateTotal](const QString& t) {
    // Unlike the quantity, an unreadable price becomes none, and the import then carries no price
    // for the row.
    if (index < items.size()) items[index].unitCost = reviewNumber(t);
    updateTotal();
  });
  const auto cap = [card](const QString& t) {
    return ui::form::label(t, {11, QFont::Normal, ui::scale::kSlate400}, card);
  };
  auto* figures = new QHBoxLayout;
  figures->setSpacing(10);
  ui::item(ui::column({cap(QStringLiteral("จำนวน")), qty}, 2), 1).addTo(figures);
  // item and column set the widths here: quantity, unit and price share the space equally, while
  // the total takes what it needs.
  if (unitBox) ui::item(ui::column({cap(QStringLiteral("หน่วย")), unitBox}, 2), 1).addTo(figures);
  ui::item(ui::column({cap(QStringLiteral("ราคา/หน่วย")), price}, 2), 1).addTo(figures);
  figures->addLayout(ui::column({cap(QStringLiteral("รวม")), total}, 2));
  auto* parts = new QVBoxLayout;
  parts->setSpacing(8);
  parts->setContentsMargins(12, 10, 12, 10);
  parts->addLayout(ui::row({check, ui::item(ui::column({name, chip}, 4), 1), remove}, 8));
  // Tells the user why the row is orange and names the printed unit; it goes away with the rebuild
  // after a unit is chosen.
  if (unitWaits) {
    auto* note = ui::form::label(
        QStringLiteral(
            "⚠️ ใบเสร็จระบุหน่วย \"%1\" ซึ่งไม่ใช่หน่วยของวัตถุดิบนี้ "
            "กรุณาเลือกหน่วยที่รับเข้า")
            .arg(*r.receiptUnit),
        {12, QFont::Bold, ui::scale::kAmber800}, card, ui::form::Fit::Wrap);
    note->setObjectName("review_unit_note");
    parts->addWidget(note);
  }
  parts->addLayout(figures);
  card->setLayout(parts);
  return card;
}

// Opens a searchable list of ingredients for one row and applies the one picked or newly created.
// The sheet answers with the whole ingredient record as a map.
QCoro::Task<> ReceiptScanReviewView::showIngredientPicker(int index) {
  if (index < 0 || index >= items.size()) co_return;
  QPointer<ReceiptScanReviewView> self(this);
  // The sheet works with copies of the receipt name and current id, so it does not depend on the
  // row staying in place while it is open.
  const QString raw = items.at(index).receiptRawName;
  const QString currentId =
      items.at(index).ingredient ? reviewText(items.at(index).ingredient->value("id")) : QString();
  const auto builder = [self, raw, currentId]() -> QWidget* {
    auto* w = new QWidget;
    w->setObjectName("ingredient_picker");
    w->setAttribute(Qt::WA_StyledBackground);
    w->setStyleSheet(QStringLiteral("#ingredient_picker{background:white;}"));
    auto* title = ui::form::label(QStringLiteral("🔗 จับคู่: \"%1\"").arg(raw), {15, 800, ui::scale::kStone800}, w);
    auto* search = reviewField(QStringLiteral("ค้นหาชื่อวัตถุดิบในร้าน..."), "picker_search", w);
    auto* create = ui::form::button({}, ui::form::outlined(ui::colors::kSuccess), w);
    create->setObjectName("picker_create");
    auto* list = new QWidget(w);
    auto* listLay = new QVBoxLayout(list);
    listLay->setContentsMargins(0, 0, 0, 0);
    listLay->setSpacing(2);
    auto* scroll = new QScrollArea(w);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(list);
    // Filters the list by the search text, ignoring case; an empty search matches every name. It
    // reads the view's present ingredients on each run, so a list reloaded in the meantime shows
    // up with the next keystroke.
    const auto fill = [self, w, search, create, list, listLay, raw, currentId] {
      if (!self) return;
      const QString q = search->text().trimmed();
      // The button offers the typed text as the new name, or the receipt's own text while the
      // search is empty. The click handler makes the same choice.
      create->setText(ui::buttonText(QStringLiteral("สร้าง \"%1\" เป็นวัตถุดิบใหม่").arg(q.isEmpty() ? raw : q)));
      ui::clearLayout(listLay);
      int shown = 0;
      for (const QVariantMap& ing : self->existingIngredients) {
        const QString name = reviewText(ing.value("name"));
        if (!name.toLower().contains(q.toLower())) continue;
        const bool current = reviewText(ing.value("id")) == currentId;
        auto* tile = new QPushButton(ui::buttonText((current ? QStringLiteral("✓ ") : QString()) + name +
                                                    QStringLiteral("\nหน่วยนับ: ") + reviewText(ing.value("base_unit"))),
                                     list);
        tile->setObjectName("picker_tile");
        tile->setStyleSheet(
            QStringLiteral("QPushButton{text-align:left;border:none;border-bottom:1px solid %1;padding:8px;"
                           "color:%2;font-weight:%3;background:white;}")
                .arg(ui::css(ui::scale::kSlate200), ui::css(current ? ui::colors::kSuccess : ui::scale::kStone800))
                .arg(current ? 700 : 400));
        // The lambda copies the record, so it stays valid when existingIngredients is replaced.
        QObject::connect(tile, &QPushButton::clicked, w, [w, ing] { ui::ResponsiveModal::finish(w, ing); });
        listLay->addWidget(tile);
        ++shown;
      }
      if (shown == 0)
        listLay->addWidget(ui::form::label(QStringLiteral("ยังไม่มีวัตถุดิบที่ตรงกัน กดปุ่มสร้างด้านบนได้เลย"),
                                           {12, QFont::Normal, ui::scale::kSlate400}, list));
      listLay->addStretch(1);
    };
    // Filtering follows typing only; the call to fill further down makes the first list.
    QObject::connect(search, &QLineEdit::textEdited, w, fill);
    QObject::connect(create, &QPushButton::clicked, w, [self, w, search, raw] {
      if (!self) return;
      const QString q = search->text().trimmed();
      // A coroutine lambda without captures: everything it needs comes in as parameters, which are
      // copied into its frame. Captures would live in the lambda object, which is gone when this
      // handler returns, while the coroutine is still waiting.
      auto make = [](QPointer<ReceiptScanReviewView> review, QPointer<QWidget> sheet, QString name) -> QCoro::Task<> {
        if (!review) co_return;
        auto job = review->quickCreateIngredient(name);
        const std::optional<QVariantMap> made = co_await std::move(job);
        // Closes the picker with the new ingredient, as if it had been picked from the list. If
        // none was made, the picker stays open.
        if (made && sheet) ui::ResponsiveModal::finish(sheet, *made);
      };
      startDetached(make(self, w, q.isEmpty() ? raw : q));
    });
    fill();
    auto* lay = new QVBoxLayout(w);
    lay->setContentsMargins(18, 16, 18, 16);
    lay->setSpacing(10);
    lay->addWidget(title);
    lay->addWidget(search);
    lay->addWidget(create);
    lay->addWidget(scroll, 1);
    w->setMinimumHeight(480);
    search->setFocus();
    return w;
  };
  auto job = ui::showResponsiveModal(this, builder, 600);
  const QVariant picked = co_await std::move(job);
  // A dismissed sheet does not give a map, and the row then keeps its present ingredient.
  if (!self || picked.typeId() != QMetaType::QVariantMap) co_return;
  // The index was checked before the wait; applyMatchedIngredient checks it again for rows removed
  // since.
  applyMatchedIngredient(index, picked.toMap());
}

// Asks for a name and a base unit, creates the ingredient and returns its record, or none if the
// user cancels or the view is gone. It does not touch the row; the picker passes the record on.
QCoro::Task<std::optional<QVariantMap>> ReceiptScanReviewView::quickCreateIngredient(QString proposed) {
  QPointer<ReceiptScanReviewView> self(this);
  // A local copy, so the dialog's builder and its handlers do not depend on the member list.
  QList<QVariantMap> unitList = units;
  if (unitList.isEmpty()) {
    try {
      auto job = IngredientApiService::metadata();
      const QVariantMap meta = co_await std::move(job);
      unitList = read::maps(meta.value("units"));
      // Kept in the view as well, so the next creation need not fetch the units again.
      if (self) units = unitList;
    } catch (const std::exception&) {
      // Told below when the list is still empty.
    }
  }
  // Both the message and the dialog below need the view as their parent, so this comes before the
  // test for units.
  if (!self) co_return std::nullopt;
  if (unitList.isEmpty()) {
    AppToast::error(this, kNoUnits);
    co_return std::nullopt;
  }
  // Preselects the first unit with the Thai symbol or word for kilogram; when there is none, it
  // stays at the first unit.
  int preselect = 0;
  for (int i = 0; i < unitList.size(); ++i) {
    const QVariantMap& u = unitList.at(i);
    if (reviewText(u.value("symbol")).toLower() == QStringLiteral("กก.") ||
        reviewText(u.value("name")).contains(QStringLiteral("กิโล"))) {
      preselect = i;
      break;
    }
  }
  const auto builder = [self, proposed, unitList, preselect]() -> QWidget* {
    auto* w = new QWidget;
    w->setObjectName("quick_create_dialog");
    w->setAttribute(Qt::WA_StyledBackground);
    w->setStyleSheet(QStringLiteral("#quick_create_dialog{background:white;}"));
    auto* title = ui::form::label(QStringLiteral("สร้างวัตถุดิบใหม่ลงคลัง"), {16, 800, ui::scale::kStone800}, w);
    auto* name = reviewField({}, "quick_name", w);
    name->setText(proposed);
    auto* unit = new QComboBox(w);
    unit->setObjectName("quick_unit");
    unit->setMinimumHeight(40);
    for (const QVariantMap& u : unitList)
      unit->addItem(reviewText(u.value("name")) + QStringLiteral(" (") + reviewText(u.value("symbol")) +
                    QLatin1Char(')'));
    unit->setCurrentIndex(preselect);
    auto* cancel =
        ui::form::button(QStringLiteral("ยกเลิก"), ui::form::outlined(ui::scale::kSlate600, ui::scale::kSlate200), w);
    auto* ok = ui::form::button(QStringLiteral("สร้างและจับคู่"), ui::form::filled(ui::colors::kSuccess), w);
    ok->setObjectName("quick_create");
    QObject::connect(cancel, &QPushButton::clicked, w, [w] { ui::ResponsiveModal::finish(w); });
    QObject::connect(ok, &QPushButton::clicked, w, [self, w, name, unit, unitList, ok, cancel] {
      const QString n = name->text().trimmed();
      // A blank name sends nothing and leaves the dialog open.
      if (n.isEmpty()) return;
      // No captures here either, for the same reason as in the picker: the parameters live in the
      // coroutine's frame for as long as it runs. The guarded pointers turn null if the view or
      // dialog is destroyed meanwhile.
      auto run = [](QPointer<ReceiptScanReviewView> review, QPointer<QWidget> dialog, QString n, QVariantMap chosen,
                    QPointer<QPushButton> ok, QPointer<QPushButton> cancel) -> QCoro::Task<> {
        // Blocks both buttons while the requests run, so a second click cannot create the
        // ingredient twice. The buttons are tested each time because the dialog may be gone.
        const auto busy = [&](bool on) {
          if (ok) {
            ok->setEnabled(!on);
            ok->setText(on ? QStringLiteral("กำลังสร้าง...") : QStringLiteral("สร้างและจับคู่"));
          }
          if (cancel) cancel->setEnabled(!on);
        };
        busy(true);
        QString id;
        try {
          auto create = IngredientApiService::create({{"name", n},
                                                      {"base_unit_id", reviewText(chosen.value("id"))},
                                                      {"minimum_stock", 0},
                                                      {"allow_negative", true}});
          id = co_await std::move(create);
        } catch (const std::exception& e) {
          // Nothing was created, so the buttons come back and the dialog stays open with the name
          // for another try.
          busy(false);
          if (dialog)
            AppToast::error(
                dialog, QStringLiteral("สร้างวัตถุดิบไม่สำเร็จ: ") + failureText(e).remove(QStringLiteral("Exception: ")));
          co_return;
        }
        // The reload has a try block of its own, because by now the ingredient exists and a
        // failure here must not be reported as a failed creation.
        std::optional<QVariantMap> found;
        try {
          auto reload = IngredientApiService::list();
          const QList<QVariantMap> fresh = co_await std::move(reload);
          if (review) review->existingIngredients = fresh;
          // Takes the first record with the new id or with the same trimmed name. The name serves
          // when the service returned no id.
          for (const QVariantMap& i : fresh)
            if ((!id.isEmpty() && reviewText(i.value("id")) == id) || reviewText(i.value("name")).trimmed() == n) {
              found = i;
              break;
            }
        } catch (const std::exception&) {
          // Made but not reloaded: the new ingredient is taken from what was
          // sent, so the user is not led to make it twice.
          if (!id.isEmpty()) {
            const QString symbol = reviewText(chosen.value("symbol"));
            // Carries the fields that applyMatchedIngredient reads: id, name, base_unit_id and
            // base_unit. The unit's symbol is used for base_unit, or its name when the symbol is
            // empty.
            found = QVariantMap{{"id", id},
                                {"name", n},
                                {"base_unit_id", reviewText(chosen.value("id"))},
                                {"base_unit", symbol.isEmpty() ? reviewText(chosen.value("name")) : symbol},
                                {"ingredient_units", QVariantList()}};
            if (review) review->existingIngredients << *found;
          }
        }
        busy(false);
        // With no record found, the dialog closes with an invalid QVariant and the caller gets
        // none.
        if (dialog) ui::ResponsiveModal::finish(dialog, found ? QVariant(*found) : QVariant());
      };
      // The box lists the units in the order of unitList, so its current row picks the chosen one;
      // value gives an empty map if no row is current.
      startDetached(run(self, w, n, unitList.value(unit->currentIndex()), ok, cancel));
    });
    auto* lay = new QVBoxLayout(w);
    lay->setContentsMargins(20, 18, 20, 18);
    lay->setSpacing(8);
    lay->addWidget(title);
    lay->addWidget(ui::form::label(QStringLiteral("ชื่อวัตถุดิบ"), {12, QFont::Bold, ui::scale::kSlate600}, w));
    lay->addWidget(name);
    lay->addWidget(ui::form::label(QStringLiteral("หน่วยนับหลักในสต็อก"), {12, QFont::Bold, ui::scale::kSlate600}, w));
    lay->addWidget(unit);
    lay->addLayout(ui::row({ui::item(cancel, 1), ui::item(ok, 1)}, 10));
    return w;
  };
  auto job = ui::showResponsiveModal(this, builder, 420);
  const QVariant made = co_await std::move(job);
  // Cancelling and a creation without a record both arrive here as something other than a map.
  if (made.typeId() != QMetaType::QVariantMap) co_return std::nullopt;
  co_return made.toMap();
}

// Opens the review in a modal and returns the checked import, or none when it was closed or
// cancelled. Nothing is stored here; the caller decides what to do with the result.
QCoro::Task<std::optional<ReceiptImportResult>> ReceiptScanReviewModal::show(
    QWidget* context, std::optional<QDate> date, QList<QVariantMap> ingredients, std::optional<QString> invoiceNumber,
    QList<QVariantMap> units, std::optional<QString> merchant, QList<ScannedReceiptItem> items) {
  ui::ResponsiveModalOptions options;
  options.mobileBackgroundColor = QColor::fromRgba(ui::scale::kSlate50);
  auto job = ui::showResponsiveModal(
      context,
      [=]() -> QWidget* { return new ReceiptScanReviewView(merchant, invoiceNumber, date, items, ingredients, units); },
      680, options);
  const QVariant v = co_await std::move(job);
  // Compares the exact type too, since canConvert alone also accepts values that could merely be
  // converted.
  if (!v.canConvert<ReceiptImportResult>() || v.typeId() != qMetaTypeId<ReceiptImportResult>()) co_return std::nullopt;
  co_return v.value<ReceiptImportResult>();
}

}  // namespace qv::ingredients
