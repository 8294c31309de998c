/*
 * Runs the sheet for receiving or writing off one ingredient, in two settings. Inside the goods
 * receipt (Entry) a receive adds a line to the screen's list and sends nothing, while the
 * standalone sheet books it at once; waste is sent at once in both. The chosen ingredient and unit
 * live in the state object behind the sheet, the typed amounts in the cost object that links
 * quantity, total and unit price. Handlers write to these and then call refresh(), which redraws
 * from them, and submit() reads the same values. The add-unit dialog returns its choice to
 * addReceiveUnit(), which saves it and reloads.
 */
#include "ingredients/widgets/ingredient_receive_sheet.h"

#include <QComboBox>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <memory>

#include "core/start_detached.h"
#include "core/value_reader.h"
#include "ingredients/ingredient_api_service.h"
#include "ingredients/ingredient_receipt_outbox.h"
#include "ingredients/ingredient_receive_data.h"
#include "ingredients/ingredient_rules.h"
#include "ingredients/ingredients_log.h"
#include "ui/colour_scale.h"
#include "ingredients/receipt_matcher.h"
#include "ingredients/stock_format.h"
#include "ingredients/widgets/ingredient_dialogs.h"
#include "ingredients/widgets/ingredient_elements.h"
#include "ui/app_toast.h"
#include "ui/layout.h"
#include "ui/responsive_modal.h"
#include "ui/theme_tokens.h"
#include "ui/widgets/choice_picker.h"
#include "ui/widgets/form_kit.h"

namespace qv::ingredients {

namespace {

QLineEdit* sheetField(const QString& hint, const QString& name, QWidget* parent, const QString& suffix = {}) {
  QLineEdit* f = ui::form::lineField(hint, {}, {}, suffix, parent);
  f->setObjectName(name);
  return f;
}
QLabel* sheetCaption(const QString& text, QWidget* parent) {
  return ui::form::label(text, {12, QFont::Bold, ui::scale::kSlate600}, parent);
}
// Styles one half of the receive/waste switch. The accent counts only for the active half; the
// other is drawn grey whatever is passed.
void sheetSegment(QPushButton* b, bool active, QRgb accent) {
  b->setStyleSheet(active
                       ? QStringLiteral("QPushButton{background:white;color:%1;border:1px solid %1;border-radius:10px;"
                                        "font-weight:700;}")
                             .arg(ui::css(accent))
                       : QStringLiteral("QPushButton{background:transparent;color:%1;border:none;border-radius:10px;}")
                             .arg(ui::css(ui::scale::kSlate400)));
}
QString sheetText(const QVariant& v) { return read::text(v); }

}  // namespace

// Entry setting. The amounts are kept in screen->entry, outside the sheet, so an unfinished
// quantity or unit price is there again at the next opening. The total is cleared before build(),
// because build() copies the amounts into the fields. The screen is read at once and must not be
// null.
IngredientReceiveSheet::IngredientReceiveSheet(IngredientReceiveScreenState* screen, QWidget* parent)
    : QWidget(parent), kind_(Kind::Entry), screen_(screen), cost_(&screen->entry) {
  setObjectName("receive_entry_sheet");
  screen->entry.total.clear();  // the total is made new at each opening
  build();
}

// Standalone setting. The sheet takes over data as its child and keeps the amounts in own_, so
// nothing typed outlives it. The widgets are built and the signal connected before start(), since
// the handler for changed uses those widgets.
IngredientReceiveSheet::IngredientReceiveSheet(IngredientReceiveModalState* data, QWidget* parent)
    : QWidget(parent), kind_(Kind::Standalone), data_(data), cost_(&own_) {
  setObjectName("ingredient_receive_modal");
  data->setParent(this);
  connect(data, &IngredientReceiveModalState::changed, this, [this] {
    fillIngredientBox();
    refresh();
  });
  build();
  data->start();
}

// These accessors hide which state object is behind the sheet: screen_ in Entry, data_ in
// Standalone. Most return a reference into that object although they are const, so assigning to
// selected() or selectedUnit() changes the state itself, not a copy in the sheet.
QList<QVariantMap>& IngredientReceiveSheet::ingredientList() const {
  return screen_ ? screen_->ingredients : data_->ingredients;
}
const QList<QVariantMap>& IngredientReceiveSheet::unitList() const { return screen_ ? screen_->units : data_->units; }
std::optional<QVariantMap>& IngredientReceiveSheet::selected() const {
  return screen_ ? screen_->selectedIngredient : data_->selectedIngredient;
}
std::optional<QString>& IngredientReceiveSheet::selectedUnit() const {
  return screen_ ? screen_->selectedUnitId : data_->selectedUnitId;
}

// Creates the widgets for both settings; the constructors call it once, after the object name and
// cost_ are set, because the style rule is built from the name and the fields take their first
// text from cost_.
void IngredientReceiveSheet::build() {
  setAttribute(Qt::WA_StyledBackground);
  setStyleSheet(QStringLiteral("#%1{background:white;}").arg(objectName()));
  const bool entry = kind_ == Kind::Entry;
  // The title is left empty and the subtitle blank here; refresh() writes both, as they change
  // with the receive/waste switch.
  const ui::form::Header head = ui::form::header(this, ui::form::emojiMark(QStringLiteral("📥"), ui::scale::kGreen50),
                                                 QString(), QStringLiteral(" "), {}, QStringLiteral("dialog_close"));
  title_ = head.title;
  subtitle_ = head.subtitle;
  connect(head.close, &QPushButton::clicked, this, [this] { ui::ResponsiveModal::finish(this); });

  receiveSeg_ = new QPushButton(QStringLiteral("รับเข้าสต็อก (+)"), this);
  receiveSeg_->setObjectName("mode_receive");
  wasteSeg_ = new QPushButton(QStringLiteral("ของเสีย / ชำรุด (-)"), this);
  wasteSeg_->setObjectName("mode_waste");
  for (QPushButton* b : {receiveSeg_, wasteSeg_}) b->setMinimumHeight(38);
  connect(receiveSeg_, &QPushButton::clicked, this, [this] { setWasteMode(false); });
  connect(wasteSeg_, &QPushButton::clicked, this, [this] { setWasteMode(true); });
  auto* segments = new QWidget(this);
  segments->setObjectName("mode_switch");
  segments->setStyleSheet(
      QStringLiteral("#mode_switch{background:%1;border-radius:12px;}").arg(ui::css(ui::scale::kSlate50)));
  segments->setLayout(ui::row({ui::item(receiveSeg_, 1), ui::item(wasteSeg_, 1)}, 4, QMargins(4, 4, 4, 4)));

  if (!entry) {
    scan_ = ui::form::button(QStringLiteral("สแกนใบเสร็จรับวัตถุดิบ (AI)"), ui::form::outlined(ui::colors::kSuccess), this);
    scan_->setObjectName("sheet_scan");
    scan_->setToolTip(QStringLiteral("ถ่ายรูปบิล Makro/Lotus/ตลาด อ่านหลายรายการให้อัตโนมัติ"));
    // Ends with false, which differs from the close and cancel buttons, which give no result, and
    // from true, which means the entry was booked. The opener can thus tell a request for the scan
    // from a plain close.
    connect(scan_, &QPushButton::clicked, this, [this] { ui::ResponsiveModal::finish(this, false); });
  }
  loading_ = ui::form::label(QStringLiteral("กำลังโหลดวัตถุดิบ..."), {12, QFont::Normal, ui::scale::kSlate400}, this);
  emptyNote_ =
      ui::form::label(QStringLiteral("ยังไม่มีรายการวัตถุดิบในร้าน กดปุ่ม \"สแกนใบเสร็จรับวัตถุดิบ (AI)\" ด้านบนเพื่อสแกนบิลและสร้างวัตถุดิบ "
                                     "หรือกด \"+\" เพื่อเพิ่มวัตถุดิบก่อน"),
                      {12, QFont::Normal, ui::scale::kAmber800}, this, ui::form::Fit::Wrap);
  emptyNote_->setObjectName("no_ingredients_note");
  emptyNote_->setStyleSheet(
      emptyNote_->styleSheet() +
      QStringLiteral("QLabel{background:%1;border-radius:10px;padding:8px;}").arg(ui::css(ui::scale::kAmber50)));
  ingredientBox_ = new ui::ChoicePicker(QStringLiteral("เลือกวัตถุดิบ"), this);
  ingredientBox_->setObjectName("ingredient_choice");
  ingredientBox_->setMinimumHeight(40);
  // activated is raised by the user's choice and not by setCurrentIndex(), so refilling the box
  // from code does not run chooseIngredient() again.
  connect(ingredientBox_, &QComboBox::activated, this, [this](int i) { chooseIngredient(i); });

  chosenCard_ = new QWidget(this);
  chosenCard_->setObjectName("chosen_card");
  chosenCard_->setAttribute(Qt::WA_StyledBackground);
  chosenCard_->setStyleSheet(
      QStringLiteral("#chosen_card{background:%1;border-radius:14px;}").arg(ui::css(ui::scale::kSlate50)));
  // A holder of fixed size keeps the place in the row while refresh() swaps the avatar inside it.
  chosenAvatarHolder_ = new QWidget(chosenCard_);
  chosenAvatarHolder_->setFixedSize(44, 44);
  chosenAvatarHolder_->setLayout(new QHBoxLayout);
  chosenAvatarHolder_->layout()->setContentsMargins(0, 0, 0, 0);
  chosenName_ = ui::form::label({}, {14, QFont::Bold, ui::scale::kStone800}, chosenCard_, ui::form::Fit::OneLine);
  chosenBalance_ = ui::form::label({}, {12, QFont::Bold, ui::colors::kSuccess}, chosenCard_);
  chosenBalance_->setObjectName("chosen_balance");
  chosenCard_->setLayout(ui::row({chosenAvatarHolder_, ui::item(ui::column({chosenName_, chosenBalance_}, 2), 1)}, 10,
                                 QMargins(10, 8, 10, 8)));

  unitCaption_ = sheetCaption({}, this);
  unitCaption_->setObjectName("unit_caption");
  unitBox_ = new QComboBox(this);
  unitBox_->setObjectName("unit_choice");
  unitBox_->setMinimumHeight(40);
  // The unit id travels as item data, so the choice does not depend on the order of the options.
  connect(unitBox_, &QComboBox::activated, this, [this](int i) { chooseUnit(unitBox_->itemData(i).toString()); });
  // Present only in Entry, since addReceiveUnit() works on the screen's state. Elsewhere addUnit_
  // stays null, and its users test for that.
  if (entry) {
    addUnit_ = new QPushButton(QStringLiteral("+"), this);
    addUnit_->setObjectName("add_receive_unit");
    addUnit_->setToolTip(QStringLiteral("เพิ่มหน่วยรับเข้า"));
    addUnit_->setFixedSize(40, 40);
    connect(addUnit_, &QPushButton::clicked, this, [this] { startDetached(addReceiveUnit()); });
  }
  quantityCaption_ = sheetCaption({}, this);
  quantity_ = sheetField(QStringLiteral("เช่น 500"), "quantity_field", this);
  quantity_->setText(cost_->quantity);
  hint_ = ui::form::label({}, {11, QFont::Normal, ui::scale::kSlate400}, this, ui::form::Fit::Wrap);
  hint_->setObjectName("quantity_hint");
  conversionHint_ = ui::form::label({}, {11, QFont::Normal, ui::scale::kSky700}, this, ui::form::Fit::Wrap);
  conversionHint_->setObjectName("conversion_hint");

  wasteBox_ = new QWidget(this);
  reason_ = sheetField(QStringLiteral("เช่น เน่าเสีย, ตกหล่น, หมดอายุ, บรรจุภัณฑ์ฉีกขาด"), "waste_reason", wasteBox_);
  wasteBox_->setLayout(
      ui::column({sheetCaption(QStringLiteral("สาเหตุของเสีย / ชำรุด (ไม่บังคับ)"), wasteBox_), reason_}, 4));

  costBox_ = new QWidget(this);
  costBox_->setObjectName("cost_box");
  costBox_->setAttribute(Qt::WA_StyledBackground);
  costBox_->setStyleSheet(
      QStringLiteral("#cost_box{background:%1;border-radius:14px;}").arg(ui::css(ui::scale::kSlate50)));
  total_ = sheetField(QStringLiteral("เช่น 80"), "total_field", costBox_, QStringLiteral("฿"));
  total_->setText(cost_->total);
  unitCost_ = sheetField(QStringLiteral("เฉลี่ย/หน่วย"), "unit_cost_field", costBox_, QStringLiteral("฿"));
  unitCost_->setText(cost_->unitCost);
  unitCostCaption_ = sheetCaption({}, costBox_);
  summary_ = ui::form::label({}, {12, QFont::Bold, ui::scale::kEmerald700}, costBox_, ui::form::Fit::Wrap);
  summary_->setObjectName("cost_summary");
  costBox_->setLayout(ui::column(
      {sheetCaption(QStringLiteral("ราคาและต้นทุน (ระบบคำนวณให้อัตโนมัติ)"), costBox_),
       ui::row({ui::item(ui::column({sheetCaption(QStringLiteral("ราคารวมที่จ่าย (บาท)"), costBox_), total_}, 4), 1),
                ui::item(ui::column({unitCostCaption_, unitCost_}, 4), 1)},
               10),
       summary_},
      8, QMargins(12, 10, 12, 10)));
  // Only the user's own edits drive the linkage; what it writes back is set
  // without raising another edit.
  const auto sync = [this] {
    // The field is written only when its text differs. setText() moves the cursor to the end, so
    // rewriting the field being typed in would make editing in the middle of a number impossible.
    if (total_->text() != cost_->total) total_->setText(cost_->total);
    if (unitCost_->text() != cost_->unitCost) unitCost_->setText(cost_->unitCost);
    refresh();
  };
  connect(quantity_, &QLineEdit::textEdited, this, [this, sync](const QString& t) {
    cost_->onQuantityChanged(t);
    sync();
  });
  connect(total_, &QLineEdit::textEdited, this, [this, sync](const QString& t) {
    cost_->onTotalCostChanged(t);
    sync();
  });
  connect(unitCost_, &QLineEdit::textEdited, this, [this, sync](const QString& t) {
    cost_->onUnitCostChanged(t);
    sync();
  });

  // The bill and supplier fields are made in both settings and merely hidden in Entry, so submit()
  // can read them without a null test.
  billRow_ = new QWidget(this);
  bill_ = sheetField(QStringLiteral("ไม่บังคับ"), "bill_field", billRow_);
  supplier_ = sheetField(QStringLiteral("ไม่บังคับ"), "supplier_field", billRow_);
  billRow_->setLayout(
      ui::row({ui::item(ui::column({sheetCaption(QStringLiteral("เลขที่บิล / ใบเสร็จ"), billRow_), bill_}, 4), 1),
               ui::item(ui::column({sheetCaption(QStringLiteral("ร้านค้า / ผู้จำหน่าย"), billRow_), supplier_}, 4), 1)},
              10));
  billRow_->setVisible(!entry);

  main_ = new QPushButton(this);
  main_->setObjectName("sheet_main");
  main_->setMinimumHeight(46);
  connect(main_, &QPushButton::clicked, this, [this] { startDetached(submit()); });
  QPushButton* cancel = nullptr;
  if (!entry) {
    cancel =
        ui::form::button(QStringLiteral("ยกเลิก"), ui::form::outlined(ui::scale::kSlate600, ui::scale::kSlate200), this);
    cancel->setObjectName("sheet_cancel");
    connect(cancel, &QPushButton::clicked, this, [this] { ui::ResponsiveModal::finish(this); });
  }

  auto* content = new QWidget;
  auto* unitRow = new QHBoxLayout;
  unitRow->setSpacing(8);
  unitRow->addWidget(unitBox_, 1);
  if (addUnit_) unitRow->addWidget(addUnit_);
  // The order here is the order on screen. Many widgets were created with the sheet as parent;
  // adding them to the layout of content moves them under content, and so into the scroll area.
  QList<ui::LayoutItem> items{head.layout, segments};
  if (scan_) items << scan_;
  items << loading_ << emptyNote_ << sheetCaption(QStringLiteral("เลือกวัตถุดิบ"), content) << ingredientBox_ << chosenCard_
        << unitCaption_ << unitRow << quantityCaption_ << quantity_ << hint_ << conversionHint_ << wasteBox_ << costBox_
        << billRow_;
  if (cancel)
    items << ui::row({ui::item(cancel, 1), ui::item(main_, 2)}, 10);
  else
    items << main_;
  auto* contentLay = new QVBoxLayout(content);
  contentLay->setContentsMargins(20, 18, 20, 18);
  contentLay->setSpacing(10);
  for (const ui::LayoutItem& i : items) i.addTo(contentLay);
  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidget(content);
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->addWidget(scroll);
  setMinimumHeight(560);
  // The drop-down is filled before the first refresh(), which sets visibility and texts but does
  // not fill that box.
  fillIngredientBox();
  refresh();
}

// Refills the drop-down in the order of ingredientList(). chooseIngredient() uses the box index
// directly as a list index, so nothing may be sorted, skipped or inserted here alone.
void IngredientReceiveSheet::fillIngredientBox() {
  ingredientBox_->clear();
  const QList<QVariantMap>& list = ingredientList();
  // Each entry with the ingredient's avatar: 28 in the goods receipt's sheet,
  // 24 in the list's.
  const int avatar = kind_ == Kind::Entry ? 28 : 24;
  ingredientBox_->setIconSize(QSize(avatar + 4, avatar + 4));
  for (const QVariantMap& i : list)
    ingredientBox_->addItem(IngredientAvatar::icon(i, avatar), sheetText(i.value("name")), sheetText(i.value("id")));
  // The selection is a separate copy, so it is found again by id rather than by position. When it
  // is not in the list the index stays -1 and the placeholder shows.
  int at = -1;
  if (selected())
    for (int k = 0; k < list.size(); ++k)
      if (sheetText(list.at(k).value("id")) == sheetText(selected()->value("id"))) at = k;
  ingredientBox_->setCurrentIndex(at);
  ingredientBox_->setPlaceholderText(QStringLiteral("เลือกวัตถุดิบ"));
}

// Flips the mode and redraws; the ingredient, unit and amounts stay as typed, so switching back
// and forth loses nothing.
void IngredientReceiveSheet::setWasteMode(bool waste) {
  waste_ = waste;
  refresh();
}

// Takes over the ingredient at the given list position and ignores an index outside the list. The
// unit is chosen anew as well, because the previous unit id belonged to another ingredient.
void IngredientReceiveSheet::chooseIngredient(int index) {
  const QList<QVariantMap>& list = ingredientList();
  if (index < 0 || index >= list.size()) return;
  // Stores a copy of the map, so a later reload of the list does not change the selection by
  // itself.
  selected() = list.at(index);
  ingredientBox_->setCurrentIndex(index);
  if (kind_ == Kind::Standalone)
    data_->initSelectedUnit();
  else
    selectedUnit() = defaultUnitId(*selected());
  refresh();
}

// The new unit is stored first, so whatever runs afterwards sees its conversion. In Entry the
// typed amounts are left alone.
void IngredientReceiveSheet::chooseUnit(const QString& id) {
  selectedUnit() = id;
  if (kind_ == Kind::Standalone) {
    // A unit change runs the quantity linkage with the current quantity.
    cost_->onQuantityChanged(cost_->quantity);
    // Writing the results back with setText() does not raise textEdited, so the linkage is not
    // started a second time.
    total_->setText(cost_->total);
    unitCost_->setText(cost_->unitCost);
  }
  refresh();
}

// Works the options out afresh from the selection and the unit list, so they follow a reload or an
// added unit without a cache to clear. Without an ingredient there are none.
QList<ReceiveUnitOption> IngredientReceiveSheet::options() const {
  if (!selected()) return {};
  return kind_ == Kind::Entry ? IngredientReceiveScreenState::receiveUnitOptions(*selected(), unitList())
                              : IngredientReceiveModalState::receiveUnitOptions(*selected(), unitList());
}

// Yields nothing when no unit is chosen or when the stored id is not among the current options;
// callers then fall back to the base unit.
std::optional<ReceiveUnitOption> IngredientReceiveSheet::chosenOption() const {
  return optionById(options(), selectedUnit());
}

// Gives how many base units one chosen unit holds, 24 for a crate of 24 bottles. Without an option
// it is 1, which treats the typed quantity as base units.
double IngredientReceiveSheet::conversion() const {
  const auto o = chosenOption();
  return o ? stockNumber(o->value("conversion_to_base")) : 1;
}

// Name of the stock unit for captions. Standalone puts a general word where the ingredient has
// none; Entry may return an empty text.
QString IngredientReceiveSheet::baseLabel() const {
  const QString base = selected() ? sheetText(selected()->value("base_unit")) : QString();
  if (kind_ == Kind::Entry) return base;
  return base.isEmpty() ? QStringLiteral("หน่วย") : base;
}

// Prefers the symbol of the chosen unit and otherwise falls back to the base unit, in line with
// conversion(), which is 1 when no option is chosen.
QString IngredientReceiveSheet::unitLabel() const {
  const auto o = chosenOption();
  const QString symbol = o ? sheetText(o->value("symbol")) : QString();
  if (!symbol.isEmpty()) return symbol;
  return kind_ == Kind::Entry && selected() ? sheetText(selected()->value("base_unit")) : baseLabel();
}

// Brings the captions, visibility and unit list in line with the current state. It leaves the
// quantity, total and unit price fields untouched, so it can run on each keystroke. Call it after
// any change to the mode, selection, unit, amounts or submitting_.
void IngredientReceiveSheet::refresh() {
  const bool entry = kind_ == Kind::Entry;
  const QRgb accent = waste_ ? ui::colors::kError : ui::colors::kSuccess;
  title_->setText(waste_  ? QStringLiteral("บันทึกของเสีย / ชำรุด")
                  : entry ? QStringLiteral("เพิ่มรายการวัตถุดิบ")
                          : QStringLiteral("รับวัตถุดิบเข้าสต็อก"));
  if (subtitle_)
    subtitle_->setText(entry ? (waste_ ? QStringLiteral("บันทึกตัดยอดวัตถุดิบชำรุดหรือเน่าเสียออกจากสต็อก")
                                       : QStringLiteral("เลือกวัตถุดิบที่ต้องการรับเข้าสู่คลัง"))
                             : (waste_ ? QStringLiteral("ตัดยอดของเสียหรือชำรุดออกจากสต็อกห้องครัว")
                                       : QStringLiteral("เพิ่มยอดวัตถุดิบเข้าคลังพร้อมคำนวณต้นทุนเฉลี่ย")));
  sheetSegment(receiveSeg_, !waste_, ui::colors::kSuccess);
  sheetSegment(wasteSeg_, waste_, ui::colors::kError);
  if (scan_) scan_->setVisible(!waste_);
  // data_ is null in Entry, so that sheet does not show the loading line.
  const bool loading = data_ && data_->isLoading;
  loading_->setVisible(loading);
  // The list's sheet tells how to get ingredients (its scan button, "+");
  // the goods receipt's sheet has neither, and shows its empty drop-down.
  emptyNote_->setVisible(!entry && !loading && ingredientList().isEmpty());
  ingredientBox_->setVisible(!loading && (entry || !ingredientList().isEmpty()));

  const bool has = selected().has_value();
  chosenCard_->setVisible(has);
  if (has) {
    const QVariantMap& ing = *selected();
    // The old avatar is deleted at once and a new one put in its place; without this, each refresh
    // would add one more to the holder.
    qDeleteAll(chosenAvatarHolder_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
    chosenAvatarHolder_->layout()->addWidget(
        new IngredientAvatar(ing, entry ? 44 : 40, false, IngredientAvatar::Badge::None, chosenAvatarHolder_));
    chosenName_->setText(sheetText(ing.value("name")));
    // An ingredient without a balance gives an invalid value here, which goes to the formatter
    // like any other, so the line is still shown.
    const QVariant onHand = balanceOf(ing).value_or(QVariantMap()).value("quantity_on_hand");
    chosenBalance_->setText(QStringLiteral("คงเหลือปัจจุบัน: ") +
                            (entry ? receiveAmount(onHand) + QLatin1Char(' ') + sheetText(ing.value("base_unit"))
                                   : formatSmartStock(onHand, sheetText(ing.value("base_unit"))).fullText()));
    ui::form::setLook(chosenBalance_, {12, QFont::Bold, accent});
  }
  const QList<ReceiveUnitOption> opts = options();
  // Clearing and refilling does not raise activated, so chooseUnit() is not called from within
  // refresh().
  unitBox_->clear();
  for (const ReceiveUnitOption& o : opts)
    unitBox_->addItem(
        sheetText(o.value("name")) + QStringLiteral(" (") + sheetText(o.value("symbol")) + QLatin1Char(')'),
        o.value("id").toString());
  // No stored unit, or one that is not among the options, leaves the box without a choice, as
  // findData() then returns -1.
  unitBox_->setCurrentIndex(selectedUnit() ? unitBox_->findData(*selectedUnit()) : -1);
  // Entry hides the unit row when there is nothing to choose; Standalone keeps it even with an
  // empty list.
  const bool showUnits = !opts.isEmpty() || !entry;
  unitBox_->setVisible(showUnits);
  unitCaption_->setText(entry ? (waste_ ? QStringLiteral("หน่วยของเสีย") : QStringLiteral("รับเข้าเป็นหน่วย"))
                              : QStringLiteral("หน่วย"));
  unitCaption_->setVisible(showUnits);
  // A new purchase unit can be added only while receiving and only when the ingredient already has
  // options.
  if (addUnit_) addUnit_->setVisible(!opts.isEmpty() && !waste_);

  const QString unit = unitLabel();
  const double conv = conversion();
  if (entry) {
    quantityCaption_->setText((waste_ ? QStringLiteral("จำนวนของเสีย / ชำรุด (") : QStringLiteral("จำนวนที่รับเข้า (")) +
                              unit + QLatin1Char(')'));
    const QString base = baseLabel();
    // Waste comes first, then the conversion: a factor of 24 tells that the amount will be
    // converted to the base unit, a factor of 1 that it is added as typed.
    hint_->setText(waste_      ? QStringLiteral("ระบบจะตัดยอด ") + base + QStringLiteral(" ออกจากสต็อกทันที")
                   : conv != 1 ? QStringLiteral("ระบบจะแปลงและบันทึกเป็น ") + base + QStringLiteral(" ให้อัตโนมัติ")
                               : QStringLiteral("เพิ่มยอดสต็อกเป็น ") + base + QStringLiteral(" ตามจำนวนที่กรอก"));
    conversionHint_->hide();
  } else {
    quantityCaption_->setText((waste_ ? QStringLiteral("จำนวนของเสีย (") : QStringLiteral("จำนวนที่รับเข้า (")) + unit +
                              QLatin1Char(')'));
    hint_->hide();
    // Without an ingredient there is no base unit to compare with, so the hint is empty and its
    // label hidden.
    const QString hint = has ? conversionHint(unit, conv, baseLabel()) : QString();
    conversionHint_->setText(hint);
    conversionHint_->setVisible(!hint.isEmpty());
  }
  wasteBox_->setVisible(waste_);
  costBox_->setVisible(!waste_);
  billRow_->setVisible(!entry && !waste_);
  unitCostCaption_->setText(QStringLiteral("ราคา/") + unit);
  const QString summary = cost_->summary(unit, conv, baseLabel());
  summary_->setText(summary);
  summary_->setVisible(!summary.isEmpty());

  if (submitting_)
    main_->setText(entry ? QStringLiteral("กำลังบันทึก...") : QStringLiteral("⏳"));
  else if (entry)
    main_->setText(waste_ ? QStringLiteral("บันทึกตัดของเสีย (-)") : QStringLiteral("เพิ่มลงรายการใบรับ"));
  else
    main_->setText(waste_ ? QStringLiteral("บันทึกตัดของเสีย") : QStringLiteral("บันทึกรับเข้าสต็อก"));
  const QRgb ground = waste_ ? ui::colors::kError : ui::colors::kSlate900;
  ui::form::restyle(main_, ui::form::filled(ground));
  // Entry disables the button until an ingredient is chosen. Standalone leaves it usable and lets
  // submit() warn about what is lacking. Both disable it while a request runs.
  main_->setEnabled(!submitting_ && (!entry || has));
}

// Packs the current input into one item for the receipt body. The quantity stays in the chosen
// unit, with the conversion beside it.
IngredientBody IngredientReceiveSheet::standaloneItem() const {
  const double q = cost_->q();
  const auto o = chosenOption();
  QVariant cost;
  // The unit price field wins when it holds text. Otherwise the price is worked out from the
  // total: 80 paid for 5 gives 16. The q > 0 test prevents a division by zero, and with neither
  // field filled the cost stays an invalid value, not 0.
  if (!cost_->unitCost.trimmed().isEmpty())
    cost = cost_->u();
  else if (!cost_->total.trimmed().isEmpty() && q > 0)
    cost = cost_->t() / q;
  const QVariantMap line{{"ingredient_id", selected() ? selected()->value("id") : QVariant()},
                         {"unit_id", o ? QVariant(o->value("id").toString()) : QVariant()},
                         {"purchase_quantity", q},
                         {"conversion_to_base", conversion()},
                         {"unit_cost", cost}};
  return IngredientApiService::receiveBatchItem(line);
}

// Checks the input, then takes one of three ways: a line for the goods receipt, a receipt sent
// through the outbox, or a waste movement. After each wait self is tested, since the user may have
// closed the sheet meanwhile.
QCoro::Task<> IngredientReceiveSheet::submit() {
  // Stops a second press while a request is running. The flag is set further down with no wait in
  // between, so two runs cannot both get past this point.
  if (submitting_) co_return;
  QPointer<IngredientReceiveSheet> self(this);
  const bool entry = kind_ == Kind::Entry;
  if (!selected()) {
    AppToast::warning(this, kPickIngredient);
    co_return;
  }
  const double q = cost_->q();
  // Written as a negation so that a quantity that is not a number is refused too, along with zero
  // and negative values.
  if (!(q > 0)) {
    AppToast::warning(this, kQuantityRequired);
    co_return;
  }
  // Nothing is sent here; the line joins the list on the receive screen and is booked with the
  // others from there.
  if (entry && !waste_) {
    const auto line = IngredientReceiveScreenState::lineFrom(*selected(), chosenOption(), *cost_);
    // When no line can be made from the input, the sheet stays open with everything as typed.
    if (!line) co_return;
    QPointer<IngredientReceiveScreenState> screen = screen_;
    screen->addLine(*line);
    // The amounts live in the screen's state, so they are cleared by hand or the next opening
    // would start with them. The total is left, as the constructor clears it. Then changed is
    // emitted so that the receive screen draws the new line.
    screen->entry.quantity.clear();
    screen->entry.unitCost.clear();
    emit screen->changed();
    ui::ResponsiveModal::finish(this, true);
    co_return;
  }
  // Copied before the wait, so the waste request and the reload after it name the same ingredient
  // whatever is selected by then.
  const QString ingredientId = sheetText(selected()->value("id"));
  submitting_ = true;
  refresh();
  // The window is looked up now, because the success message for waste in Entry is shown after the
  // sheet has been finished.
  QWidget* toastContext = parentWidget() ? parentWidget()->window() : nullptr;
  const QString reason = reason_->text().trimmed();
  // Waste is reported in base units: 2 crates of 24 are taken off as 48. A receipt instead sends
  // the quantity and the conversion separately.
  const double base = q * conversion();
  const QString wasteNote = reason.isEmpty() ? kWasteNote : reason;
  // Turns a blank field into an absent value, so text made up of spaces is not sent as a bill
  // number, note or supplier.
  const auto orNull = [](const QString& t) -> std::optional<QString> {
    if (t.trimmed().isEmpty()) return std::nullopt;
    return t.trimmed();
  };
  QList<IngredientBody> items;
  items.append(standaloneItem());
  const std::optional<QString> bill = orNull(bill_->text()), note = orNull(reason),
                               supplier = orNull(supplier_->text());
  const bool waste = waste_;
  std::optional<QString> failure;
  if (!waste) {
    // A receipt sent before without an answer goes first, unchanged.
    const QString shownLine = sheetText(selected()->value("name")) + QLatin1Char(' ') + formatStockDecimal(q) +
                              QLatin1Char(' ') + unitLabel();
    // The body is turned into bytes with the current UTC time before it goes to the outbox, which
    // takes it together with the readable line shown to the user.
    const QByteArray body =
        bodyJson(IngredientApiService::receiveBatchBody(bill, items, note, supplier, QDateTime::currentDateTimeUtc()));
    auto job = IngredientReceiptOutbox::submit(body, {shownLine});
    const IngredientReceiptOutbox::Outcome out = co_await std::move(job);
    if (!self) co_return;
    using Kind = IngredientReceiptOutbox::Outcome::Kind;
    // The earlier receipt booked: this sheet's line is done only when it held it.
    const bool covered = out.kind == Kind::EarlierBooked &&
                         IngredientReceiptOutbox::remainingAfter(
                             {QVariantMap{{"ingredient_id", selected()->value("id")},
                                          {"unit_id", chosenOption() ? chosenOption()->value("id") : QVariant()},
                                          {"purchase_quantity", q},
                                          {"conversion_to_base", conversion()}}},
                             out.sentBody)
                             .isEmpty();
    // Success means that this receipt was booked, or that the earlier one was booked and held this
    // very line. In the second case remainingAfter() has nothing left over, and sending the line
    // again would count it twice.
    if (out.kind == Kind::Booked || covered) {
      AppToast::success(this, QStringLiteral("บันทึกรับเข้าสต็อกสำเร็จ!"));
      ui::ResponsiveModal::finish(this, true);
      co_return;
    }
    // The earlier receipt held something else, so this line is still to be sent. The warning lists
    // what was booked, and the sheet stays open with its input for another press.
    if (out.kind == Kind::EarlierBooked) {
      AppToast::warning(this,
                        IngredientReceiptOutbox::kEarlierBookedSheet.arg(out.sentShown.join(QStringLiteral(", "))));
    } else {
      AppToast::error(this, out.kind == Kind::NoAnswer ? IngredientReceiptOutbox::kNoAnswer
                                                       : QStringLiteral("เกิดข้อผิดพลาด: ") + out.message);
    }
    // Reached by the outcomes that leave the line unbooked: the button comes back to life and the
    // fields keep what was typed.
    submitting_ = false;
    refresh();
    co_return;
  }
  // Under the kept key of this waste: the same waste typed again after a lost
  // answer, in this opening or a new one, is taken off once.
  bool unknown = false;
  try {
    auto job = IngredientApiService::movement(ingredientId, wasteNote, base);
    co_await std::move(job);
  } catch (const IngredientApiError& e) {
    // Separates a refusal from a lost answer. When the server may have taken the request, the user
    // is told that no answer came rather than that it failed.
    unknown = e.mayHaveBeenTaken();
    failure = e.text();
  } catch (const std::exception& e) {
    failure = failureText(e);
  }
  if (!self) co_return;
  if (!failure) {
    if (entry) {
      // Taken into a local guarded pointer, because the sheet and its members may not be there
      // once it has been finished.
      QPointer<IngredientReceiveScreenState> screen = screen_;
      screen->entry.quantity.clear();
      ui::ResponsiveModal::finish(this, true);
      // Shown on the window noted earlier, as the sheet is already finished. Standalone does it
      // the other way round: message first, then finish.
      AppToast::success(toastContext, QStringLiteral("บันทึกของเสียเรียบร้อยแล้ว"));
      // The write-off changed the balance on the server, so the screen's data is loaded again. The
      // load runs detached, and the sheet does not wait for it.
      if (screen) startDetached(screen->load(ingredientId));
    } else {
      AppToast::success(this, QStringLiteral("บันทึกตัดของเสียเรียบร้อยแล้ว"));
      ui::ResponsiveModal::finish(this, true);
    }
    co_return;
  }
  // The prefix is removed from the stored text itself before it is shown; the user sees only the
  // message.
  const QString text = failure->remove(QStringLiteral("Exception: "));
  if (unknown)
    AppToast::error(this, IngredientReceiptOutbox::kNoAnswer);
  else
    AppToast::error(this, entry ? text : QStringLiteral("เกิดข้อผิดพลาด: ") + text);
  if (!self) co_return;
  // The sheet stays open after a failure with the reason and quantity unchanged, so the same waste
  // can be sent again.
  submitting_ = false;
  refresh();
}

// Asks for a further purchase unit and how many base units it holds. It does not attach the unit
// to the ingredient; that is left to the caller. No value comes back when the dialog is closed
// without a choice. The maps and the list are taken by value, because they must outlive the wait
// for the dialog.
QCoro::Task<std::optional<ReceiveUnitChoice>> askReceiveUnit(QWidget* context, QVariantMap ingredient,
                                                             QList<QVariantMap> units,
                                                             std::function<void(const QVariantMap&)> onCreated,
                                                             std::optional<QString> printedUnit) {
  const QVariantMap base = baseMeasurementOf(ingredient).value_or(QVariantMap());
  // Names the stock unit beside the conversion field: the unit's own name, else the ingredient's
  // base_unit text, else a general word.
  const QString baseName = [&] {
    const QString n = sheetText(base.value("name"));
    if (!n.isEmpty()) return n;
    const QString b = sheetText(ingredient.value("base_unit"));
    return b.isEmpty() ? QStringLiteral("หน่วยสต็อก") : b;
  }();
  const QString dimension = sheetText(base.value("dimension"));
  const double baseFactor = stockNumber(base.value("factor_to_canonical"));
  // Units the ingredient already has are left out of the candidates, so the same unit is not
  // offered twice.
  QSet<QString> attached;
  for (const QVariantMap& u : unitsOf(ingredient)) attached.insert(sheetText(u.value("unit_id")));
  // Any unit may be a purchase unit (a crate of a gram-counted good too); its
  // conversion is known only within one dimension, else it is typed.
  QList<QVariantMap> candidates;
  for (const QVariantMap& u : purchaseCandidates(base, units))
    if (!attached.contains(sheetText(u.value("id")))) candidates << u;
  // Suggests the conversion as the ratio of the two factors. With a base unit of factor 1 and a
  // candidate of factor 1000 in the same dimension, the field starts at 1000. Another dimension or
  // a factor that is not positive gives 1, which the user then corrects.
  const auto calculateKnown = [dimension, baseFactor](const QVariantMap& c) {
    const double f = stockNumber(c.value("factor_to_canonical"));
    if (baseFactor > 0 && f > 0 && sheetText(c.value("dimension")) == dimension) return prefillNumber(f / baseFactor);
    return QStringLiteral("1");
  };

  // The add-unit dialog: closes with {"unit", "conversion"}.
  struct AddUnitDialog {
    QList<QVariantMap> candidates;
    QComboBox* pick = nullptr;
    QLineEdit* conversion = nullptr;
    QLabel* caption = nullptr;
    QPushButton* ok = nullptr;
  };
  // Shared by the builder, the signal handlers and the detached creation of a unit, which can
  // outlast the dialog. The widget pointers in it are valid only while the dialog exists, so code
  // that has waited must test that first.
  const auto d = std::make_shared<AddUnitDialog>();
  d->candidates = candidates;
  // The unit a receipt printed starts chosen when the store has it.
  int first = 0;
  // The first candidate that fits the printed name is taken. Without a match, or without a printed
  // unit, the choice stays at position 0.
  if (printedUnit)
    for (int i = 0; i < candidates.size(); ++i)
      if (IngredientMatcher::namesUnit(sheetText(candidates.at(i).value("name")),
                                       sheetText(candidates.at(i).value("symbol")), *printedUnit)) {
        first = i;
        break;
      }
  const auto builder = [d, baseName, calculateKnown, onCreated, first]() -> QWidget* {
    auto* w = new QWidget;
    w->setObjectName("add_unit_dialog");
    w->setAttribute(Qt::WA_StyledBackground);
    w->setStyleSheet(QStringLiteral("#add_unit_dialog{background:white;}"));
    const ui::form::Header head =
        ui::form::header(w, ui::form::emojiMark(QStringLiteral("📏"), ui::scale::kEmerald50),
                         QStringLiteral("เพิ่มหน่วยรับเข้า"), {}, {}, QStringLiteral("dialog_close"));
    QObject::connect(head.close, &QPushButton::clicked, w, [w] { ui::ResponsiveModal::finish(w); });
    d->pick = new QComboBox(w);
    d->pick->setObjectName("unit_candidates");
    d->pick->setMinimumHeight(40);
    auto* create = new QPushButton(QStringLiteral("+"), w);
    create->setObjectName("create_custom_unit");
    create->setToolTip(QStringLiteral("สร้างหน่วยใหม่"));
    create->setFixedSize(40, 40);
    d->conversion = sheetField(QStringLiteral("เช่น 1 ลัง มี 24 ขวด"), "unit_conversion", w, baseName);
    d->caption = sheetCaption({}, w);
    d->ok = ui::form::button(QStringLiteral("เพิ่มหน่วย"), ui::form::filled(ui::colors::kSlate900), w);
    d->ok->setObjectName("add_unit_ok");
    auto* cancel =
        ui::form::button(QStringLiteral("ยกเลิก"), ui::form::outlined(ui::scale::kSlate600, ui::scale::kSlate200), w);
    cancel->setObjectName("add_unit_cancel");
    // Keeps the box in the order of candidates, as the handlers use the box index to look up the
    // unit. Clearing loses the current choice, so the caller sets it again afterwards.
    const auto fill = [d] {
      d->pick->clear();
      for (const QVariantMap& c : d->candidates)
        d->pick->addItem(sheetText(c.value("name")) + QStringLiteral(" (") + sheetText(c.value("symbol")) +
                         QLatin1Char(')'));
    };
    // Writes the question with the chosen unit's name and allows OK only with a unit chosen and a
    // conversion above zero; a blank field or 0 keeps the button off.
    const auto update = [d] {
      const int i = d->pick->currentIndex();
      d->caption->setText(QStringLiteral("1 ") +
                          (i >= 0 ? sheetText(d->candidates.value(i).value("name")) : QStringLiteral("หน่วย")) +
                          QStringLiteral(" มีเท่าไร"));
      d->ok->setEnabled(i >= 0 && stockNumber(d->conversion->text()) > 0);
    };
    fill();
    // With no candidates the index is -1, so OK stays disabled until a unit is created with the
    // plus button.
    d->pick->setCurrentIndex(d->candidates.isEmpty() ? -1 : first);
    d->conversion->setText(d->candidates.isEmpty() ? QStringLiteral("1") : calculateKnown(d->candidates.at(first)));
    // Choosing another unit replaces the typed conversion, which belonged to the unit before. The
    // call to update() is needed even so: if both units suggest 1, the text does not change, no
    // textChanged comes, and the caption would keep the old name.
    QObject::connect(d->pick, &QComboBox::activated, w, [d, calculateKnown, update](int i) {
      d->conversion->setText(calculateKnown(d->candidates.value(i)));
      update();
    });
    QObject::connect(d->conversion, &QLineEdit::textChanged, w, update);
    QObject::connect(d->ok, &QPushButton::clicked, w, [w, d] {
      // The button is enabled only with a valid index and a positive number, so both values are
      // usable here.
      ui::ResponsiveModal::finish(w, QVariantMap{{"unit", d->candidates.value(d->pick->currentIndex())},
                                                 {"conversion", stockNumber(d->conversion->text())}});
    });
    QObject::connect(cancel, &QPushButton::clicked, w, [w] { ui::ResponsiveModal::finish(w); });
    QObject::connect(create, &QPushButton::clicked, w, [w, d, fill, update, calculateKnown, onCreated] {
      // The lambda captures nothing and gets all it needs as parameters by value. Those are copied
      // into the coroutine, whereas captures would vanish with the lambda object when this click
      // handler returns at the first wait.
      auto createCustomReceiveUnit = [](QPointer<QWidget> alive, std::shared_ptr<AddUnitDialog> d,
                                        std::function<void()> fill, std::function<void()> update,
                                        std::function<QString(const QVariantMap&)> known,
                                        std::function<void(const QVariantMap&)> created) -> QCoro::Task<> {
        try {
          auto ask = askReceiveUnitNames(alive);
          const auto names = co_await std::move(ask);
          if (!names || !alive) co_return;
          auto job = IngredientApiService::createUnit(names->first, names->second);
          const QVariantMap made = co_await std::move(job);
          // Called before the test for the dialog: the unit now exists on the server, so the
          // caller has to learn of it even when the dialog was closed in the meantime.
          if (created) created(made);
          if (!alive) co_return;
          d->candidates.append(made);
          fill();
          // Refilling dropped the choice, so the new unit, appended last, is selected and its
          // conversion suggested before the caption and button are updated.
          d->pick->setCurrentIndex(d->candidates.size() - 1);
          d->conversion->setText(known(made));
          update();
        } catch (const std::exception& e) {
          if (alive) AppToast::error(alive, failureText(e).remove(QStringLiteral("Exception: ")));
        }
      };
      startDetached(createCustomReceiveUnit(w, d, fill, update, calculateKnown, onCreated));
    });
    // Sets the caption and button for the starting values, which were filled in before textChanged
    // was connected.
    update();
    auto* lay = new QVBoxLayout(w);
    lay->setContentsMargins(20, 18, 20, 18);
    lay->setSpacing(10);
    lay->addLayout(head.layout);
    lay->addWidget(sheetCaption(QStringLiteral("เลือกหน่วย"), w));
    lay->addLayout(ui::row({ui::item(d->pick, 1), create}, 8));
    lay->addWidget(d->caption);
    lay->addWidget(d->conversion);
    lay->addWidget(ui::form::label(QStringLiteral("เช่น 1 ลัง มี 24 ขวด"), {11, QFont::Normal, ui::scale::kSlate400}, w));
    lay->addLayout(ui::row({ui::item(cancel, 1), ui::item(d->ok, 1)}, 10));
    return w;
  };
  auto ask = ui::showResponsiveModal(context, builder, 430);
  // Closing without a result gives an empty map, which is turned into no value below.
  const QVariantMap result = (co_await std::move(ask)).toMap();
  if (result.isEmpty()) co_return std::nullopt;
  co_return ReceiveUnitChoice{result.value("unit").toMap(), result.value("conversion").toDouble()};
}

// Adds a purchase unit to the chosen ingredient from within the Entry sheet: ask, attach on the
// server, reload. Without a screen state or an ingredient it does nothing.
QCoro::Task<> IngredientReceiveSheet::addReceiveUnit() {
  if (!screen_ || !selected()) co_return;
  QPointer<IngredientReceiveSheet> self(this);
  QPointer<IngredientReceiveScreenState> screen = screen_;
  // A copy, so that the unit is attached to the ingredient the dialog was opened for, even if the
  // selection or the list changes during the waits.
  const QVariantMap ingredient = *selected();
  // A unit created in the dialog joins the screen's unit list straight away, even if the user then
  // cancels the dialog, since the unit itself already exists.
  auto ask = askReceiveUnit(this, ingredient, screen->units, [screen](const QVariantMap& made) {
    if (screen) screen->units.append(made);
  });
  const std::optional<ReceiveUnitChoice> choice = co_await std::move(ask);
  if (!choice || !self || !screen) co_return;
  try {
    // The unit has to be attached before the reload, or the fresh data would not contain it. If
    // attaching fails, the message is shown and nothing is reloaded.
    co_await IngredientApiService::addIngredientUnit(sheetText(ingredient.value("id")),
                                                     sheetText(choice->unit.value("id")), choice->conversion);
  } catch (const std::exception& e) {
    if (self) AppToast::error(this, failureText(e).remove(QStringLiteral("Exception: ")));
    co_return;
  }
  if (!screen) co_return;
  co_await screen->load(sheetText(ingredient.value("id")), sheetText(choice->unit.value("id")));
  // In Entry the sheet is not connected to the screen's changed signal, so it has to redraw itself
  // to offer the new unit.
  if (self) refresh();
}

// Opens the standalone sheet. The result is true after a booking or write-off, false when the user
// asked for the receipt scan, and absent when the sheet was closed. The new state object has no
// owner until the sheet's constructor makes it a child.
QCoro::Task<std::optional<bool>> showIngredientReceiveModal(QWidget* context, QList<QVariantMap> ingredients,
                                                            QList<QVariantMap> units) {
  auto job = ui::showResponsiveModalAs<bool>(
      context,
      [ingredients, units] { return new IngredientReceiveSheet(new IngredientReceiveModalState(ingredients, units)); },
      520);
  co_return co_await std::move(job);
}

}  // namespace qv::ingredients
