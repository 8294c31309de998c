/*
 * Shows the form for a new discount and hands the finished map to its caller. The constructor puts
 * a details section and a products section into a scroll area, between a fixed title and a fixed
 * save button. Input handlers write into state_, and refresh() with the three rebuild methods
 * draws from it, so a change made in code needs one of those calls to be seen. save() checks the
 * name and the value before it calls onSave_, while the ways of leaving go through requestClose().
 * The sections must be built before the first refresh(), which uses their widgets.
 */
#include "retail/widgets/add_discount_modal.h"

#include <QComboBox>
#include <QDateTime>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "core/clock.h"
#include "core/start_detached.h"
#include "ui/colour_scale.h"
#include "retail/widgets/promotion_dialogs.h"
#include "ui/app_icons.h"
#include "ui/responsive_modal.h"
#include "ui/layout.h"
#include "ui/theme_tokens.h"
#include "ui/widgets/form_kit.h"
#include "ui/widgets/thai_date_time_picker.h"

namespace qv::retail {

namespace {

const ui::form::TextLook kCaption{13, QFont::DemiBold, ui::scale::kSlate700};

// The field under its caption with its check's line under it (`error`).
QWidget* fieldWithError(const QString& caption, QWidget* field, QLabel** error, QWidget* parent) {
  *error = ui::form::label({}, {11.5, QFont::Normal, ui::colors::kError}, parent);
  // The error label moves from parent into this box when it is added to the layout. It starts
  // empty and is filled by save() through the pointer handed back in error.
  auto* box = new QWidget(parent);
  auto* col = new QVBoxLayout(box);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(4);
  col->addWidget(ui::form::formRow(caption, field, kCaption));
  col->addWidget(*error);
  return box;
}

QString chipSheet(bool on) {
  return on ? QStringLiteral(
                  "QPushButton{background:%1;color:white;border:none;border-radius:10px;padding:0 12px;"
                  "font-weight:700;}")
                  .arg(ui::css(ui::colors::kSlate900))
            : QStringLiteral(
                  "QPushButton{background:white;color:%1;border:1px solid %2;border-radius:10px;"
                  "padding:0 12px;}")
                  .arg(ui::css(ui::scale::kSlate600), ui::css(ui::scale::kSlate200));
}

// Both looks keep a 3 px bottom border, transparent when off, so that the text does not jump when
// the tab changes. In the first sheet the one colour fills both places marked %1.
QString tabSheet(bool on) {
  return on ? QStringLiteral(
                  "QPushButton{background:transparent;color:%1;border:none;border-bottom:3px solid %1;"
                  "font-weight:700;padding:6px 4px;}")
                  .arg(ui::css(ui::colors::kSlate900))
            : QStringLiteral(
                  "QPushButton{background:transparent;color:%1;border:none;border-bottom:3px solid "
                  "transparent;padding:6px 4px;}")
                  .arg(ui::css(ui::scale::kSlate400));
}

}  // namespace

// Takes the two product lists but no stored discount, so the form opens with the starting values
// of its state.
AddDiscountModal::AddDiscountModal(SaveCallback onSave, QList<QVariantMap> menuProducts,
                                   QList<QVariantMap> retailProducts, QWidget* parent)
    : QWidget(parent),
      state_(std::move(menuProducts), std::move(retailProducts)),
      onSave_(std::move(onSave)),
      exit_(this, kDiscardTitle, QStringLiteral("ทำต่อ")) {
  setObjectName("AddDiscountModal");
  setAttribute(Qt::WA_StyledBackground);
  setStyleSheet(QStringLiteral("#AddDiscountModal{background:white;}"));
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  auto* head = new QWidget(this);
  ui::form::HeaderLook headLook;
  headLook.title = {19, 800, ui::colors::kSlate900};
  headLook.titleFit = ui::form::Fit::Natural;
  headLook.alignEndTop = false;
  const ui::form::Header header = ui::form::header(head, {}, kTitle, {}, headLook, QStringLiteral("discount_close"));
  // The close button asks about unsaved changes first, as Escape does.
  connect(header.close, &QPushButton::clicked, this, [this] { startDetached(requestClose()); });
  header.layout->setContentsMargins(22, 18, 18, 12);
  head->setLayout(header.layout);
  col->addWidget(head);

  auto* area = new QScrollArea(this);
  area->setObjectName("discount_form");
  area->setFrameShape(QFrame::NoFrame);
  // Lets the form body follow the width of the scroll area instead of keeping its own size.
  area->setWidgetResizable(true);
  area->setStyleSheet(QStringLiteral("QScrollArea{background:white;}"));
  // Made without a parent, because setWidget below hands it to the scroll area.
  auto* form = new QWidget;
  form->setObjectName("discount_form_body");
  form->setAttribute(Qt::WA_StyledBackground);
  form->setStyleSheet(QStringLiteral("#discount_form_body{background:white;}"));
  auto* fl = new QVBoxLayout(form);
  fl->setContentsMargins(22, 4, 22, 16);
  fl->setSpacing(14);
  fl->addWidget(buildDetailsSection());
  fl->addWidget(buildProductsSection());
  // Takes up spare height, so a short form stays at the top.
  fl->addStretch(1);
  area->setWidget(form);
  col->addWidget(area, 1);

  auto* foot = new QWidget(this);
  auto* footLay = new QHBoxLayout(foot);
  footLay->setContentsMargins(22, 10, 22, 18);
  auto* saveButton = ui::form::button(QStringLiteral("บันทึกโปรโมชัน"), ui::form::filled(ui::colors::kSlate900), foot);
  saveButton->setObjectName("discount_save");
  saveButton->setMinimumHeight(50);
  connect(saveButton, &QPushButton::clicked, this, &AddDiscountModal::save);
  footLay->addWidget(saveButton);
  col->addWidget(foot);
  // Comes last because it writes to widgets that both sections create.
  refresh();
}

// Returns a widget without a parent, which the caller's layout adopts, and sets the field pointers
// that refresh(), rebuildDates() and rebuildFlags() rely on.
QWidget* AddDiscountModal::buildDetailsSection() {
  auto* w = new QWidget;
  auto* col = new QVBoxLayout(w);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(14);
  auto* row = new QHBoxLayout;
  row->setSpacing(10);
  name_ = ui::form::lineField(QStringLiteral("เช่น ลดล้างสต็อก"), {}, {}, {}, w);
  name_->setObjectName("discount_name_field");
  // textEdited reports typing but not setText, so refresh() can write to the field without the
  // text coming back into the state. The value and search fields work the same way.
  connect(name_, &QLineEdit::textEdited, this, [this](const QString& t) { state_.name = t; });
  QWidget* nameBox = fieldWithError(QStringLiteral("ชื่อโปรโมชัน"), name_, &nameError_, w);
  type_ = new QComboBox(w);
  type_->setObjectName("discount_type");
  // The sign is what the user sees, and the item data is what goes into state_.type. The order
  // counts: refresh() selects the fixed amount as index 1.
  type_->addItem(QStringLiteral("%"), QStringLiteral("percentage"));
  type_->addItem(QStringLiteral("฿"), QStringLiteral("fixed"));
  type_->setMinimumHeight(42);
  type_->setStyleSheet(ui::form::fieldSheet({}, QStringLiteral("QComboBox")));
  // activated fires for a choice made by the user, not for the setCurrentIndex in refresh().
  connect(type_, &QComboBox::activated, this, [this](int i) { state_.type = type_->itemData(i).toString(); });
  value_ = ui::form::lineField(QStringLiteral("0"), {}, {}, {}, w);
  value_->setObjectName("discount_value");
  // Sends the field's events through eventFilter, which prepares the old text for being typed
  // over.
  value_->installEventFilter(this);
  connect(value_, &QLineEdit::textEdited, this, [this](const QString& t) { state_.valueText = t; });
  QWidget* valueBox = fieldWithError(QStringLiteral("มูลค่า"), value_, &valueError_, w);
  auto* typeBox = new QWidget(w);
  auto* tb = new QVBoxLayout(typeBox);
  tb->setContentsMargins(0, 0, 0, 0);
  tb->addWidget(ui::form::formRow(QStringLiteral("ประเภท"), type_, kCaption));
  tb->addStretch(1);
  row->addWidget(nameBox, 2, Qt::AlignTop);
  row->addWidget(typeBox, 1, Qt::AlignTop);
  row->addWidget(valueBox, 1, Qt::AlignTop);
  col->addLayout(row);

  auto* period = new QFrame(w);
  period->setObjectName("discount_period");
  period->setStyleSheet(QStringLiteral("#discount_period{background:%1;border:1px solid %2;border-radius:14px;}")
                            .arg(ui::css(ui::scale::kSlate50), ui::css(ui::scale::kSlate200)));
  auto* pl = new QVBoxLayout(period);
  pl->setContentsMargins(14, 12, 14, 14);
  auto* ph = new QHBoxLayout;
  ph->addWidget(ui::form::label(QStringLiteral("ระยะเวลา (ไม่บังคับ)"), kCaption, period), 1);
  clearDates_ = new QPushButton(QStringLiteral("ล้างค่า"), period);
  clearDates_->setObjectName("discount_clear_dates");
  clearDates_->setFlat(true);
  clearDates_->setCursor(Qt::PointingHandCursor);
  clearDates_->setStyleSheet(
      QStringLiteral("QPushButton{color:%1;border:none;font-weight:700;}").arg(ui::css(ui::colors::kError)));
  // Empties both ends of the period at once; rebuildDates() then hides this button as well.
  connect(clearDates_, &QPushButton::clicked, this, [this] {
    state_.start.reset();
    state_.end.reset();
    rebuildDates();
  });
  ph->addWidget(clearDates_);
  pl->addLayout(ph);
  auto* dates = new QHBoxLayout;
  dates->setSpacing(10);
  // Start and end differ in caption, object name and target pointer, so one loop builds both.
  for (bool isStart : {true, false}) {
    auto* box = new QWidget(period);
    auto* bl = new QVBoxLayout(box);
    bl->setContentsMargins(0, 0, 0, 0);
    bl->setSpacing(4);
    bl->addWidget(ui::form::label(isStart ? QStringLiteral("เริ่มต้น") : QStringLiteral("สิ้นสุด"),
                                  {12, QFont::Normal, ui::colors::kSlate500}, box));
    auto* field = new QPushButton(box);
    field->setObjectName(isStart ? "discount_start" : "discount_end");
    field->setIcon(ui::glyphIcon(ui::Glyph::Calendar, QColor::fromRgba(ui::colors::kSlate500)));
    field->setMinimumHeight(42);
    field->setCursor(Qt::PointingHandCursor);
    // isStart is captured by value, since the loop variable is gone by the time of the click.
    connect(field, &QPushButton::clicked, this, [this, isStart] { startDetached(pickDateTime(isStart)); });
    bl->addWidget(field);
    (isStart ? startField_ : endField_) = field;
    dates->addWidget(box, 1);
  }
  pl->addLayout(dates);
  col->addWidget(period);

  col->addWidget(ui::form::label(QStringLiteral("เงื่อนไขราคา"), kCaption, w));
  flagsRow_ = new QWidget(w);
  // A layout created with a widget installs itself there, so no pointer is kept; rebuildFlags()
  // gets it back through layout(). The row stays empty until the first refresh().
  new QHBoxLayout(flagsRow_);
  flagsRow_->layout()->setContentsMargins(0, 0, 0, 0);
  col->addWidget(flagsRow_);
  return w;
}

// Makes a push button that looks like a checkbox. The mark, the border and the value sent by a
// click are fixed when it is built, so the button has to be replaced after each change; a second
// click on the same one would send the same value again.
QWidget* AddDiscountModal::buildCustomCheckbox(const QString& label, bool value, std::function<void(bool)> onChanged) {
  auto* b = new QPushButton((value ? QStringLiteral("☑  ") : QStringLiteral("☐  ")) + label);
  b->setObjectName("discount_flag");
  b->setProperty("checked_flag", value);
  b->setMinimumHeight(44);
  b->setCursor(Qt::PointingHandCursor);
  b->setStyleSheet(
      QStringLiteral("QPushButton{background:white;color:%1;border:%2px solid %3;border-radius:12px;font-weight:%4;}")
          .arg(ui::css(ui::colors::kSlate900), value ? QStringLiteral("2") : QStringLiteral("1"),
               ui::css(value ? ui::colors::kSlate900 : ui::scale::kSlate200),
               value ? QStringLiteral("700") : QStringLiteral("400")));
  connect(b, &QPushButton::clicked, this, [onChanged, value] { onChanged(!value); });
  return b;
}

void AddDiscountModal::rebuildFlags() {
  // The cast relies on buildDetailsSection having given the row a QHBoxLayout.
  auto* lay = static_cast<QHBoxLayout*>(flagsRow_->layout());
  ui::clearLayout(lay);
  lay->setSpacing(10);
  // flag points at a member of state_, which lives as long as the dialog, so the stored lambda may
  // keep the pointer after this method returns.
  const auto add = [&](const QString& label, bool* flag) {
    lay->addWidget(buildCustomCheckbox(label, *flag,
                                       [this, flag](bool v) {
                                         *flag = v;
                                         // Rebuilding clears the row that holds the clicked
                                         // button, so it waits until the click has been handled.
                                         // For a flag that is on, the click passes false, the flag
                                         // changes at once, and the next turn of the event loop
                                         // draws the empty box.
                                         QTimer::singleShot(0, this, [this] { rebuildFlags(); });
                                       }),
                   1);
  };
  add(QStringLiteral("ราคาปกติ"), &state_.applyNormal);
  add(QStringLiteral("ราคาพิเศษ"), &state_.applySpecial);
  add(QStringLiteral("ราคาจัมโบ้"), &state_.applyJumbo);
}

// Builds the choice between the whole shop and single products. The tabs, search field and list
// sit together in specific_, so that refresh() can show or hide them in one step.
QWidget* AddDiscountModal::buildProductsSection() {
  auto* w = new QWidget;
  auto* col = new QVBoxLayout(w);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(10);
  auto* line = new QFrame(w);
  line->setFrameShape(QFrame::HLine);
  line->setStyleSheet(QStringLiteral("color:%1;").arg(ui::css(ui::scale::kSlate200)));
  col->addWidget(line);
  col->addWidget(ui::form::label(QStringLiteral("สินค้าที่ร่วมรายการ"), {15, QFont::Bold, ui::colors::kSlate900}, w));
  auto* sw = new QHBoxLayout;
  sw->setSpacing(6);
  scopeAll_ = new QPushButton(QStringLiteral("ทั้งร้าน"), w);
  scopeAll_->setObjectName("discount_scope_all");
  scopeSome_ = new QPushButton(QStringLiteral("เลือกเฉพาะบางเมนู"), w);
  scopeSome_->setObjectName("discount_scope_specific");
  for (QPushButton* b : {scopeAll_, scopeSome_}) {
    b->setMinimumHeight(40);
    b->setCursor(Qt::PointingHandCursor);
    sw->addWidget(b, 1);
  }
  // The words "all" and "specific" are kept in the state as they stand; refresh() compares with
  // "all" and treats any other value as a choice of single products.
  connect(scopeAll_, &QPushButton::clicked, this, [this] {
    state_.scope = QStringLiteral("all");
    refresh();
  });
  connect(scopeSome_, &QPushButton::clicked, this, [this] {
    state_.scope = QStringLiteral("specific");
    refresh();
  });
  col->addLayout(sw);
  allNote_ = ui::form::label(AddDiscountModalState::kAllScopeNote, {13, QFont::Normal, ui::colors::kSlate500}, w,
                             ui::form::Fit::Wrap);
  col->addWidget(allNote_);
  specific_ = new QWidget(w);
  auto* sl = new QVBoxLayout(specific_);
  sl->setContentsMargins(0, 0, 0, 0);
  sl->setSpacing(10);
  auto* tabs = new QHBoxLayout;
  tabMenu_ = new QPushButton(QStringLiteral("อาหารหน้าร้าน"), specific_);
  tabMenu_->setObjectName("discount_tab_menu");
  tabRetail_ = new QPushButton(QStringLiteral("สินค้าบาร์โค้ด"), specific_);
  tabRetail_->setObjectName("discount_tab_retail");
  tabs->addWidget(tabMenu_);
  tabs->addWidget(tabRetail_);
  tabs->addStretch(1);
  // Changing the tab leaves the search text alone, so the same search is applied to the other
  // list.
  connect(tabMenu_, &QPushButton::clicked, this, [this] {
    state_.tab = AddDiscountModalState::Tab::Menu;
    refresh();
  });
  connect(tabRetail_, &QPushButton::clicked, this, [this] {
    state_.tab = AddDiscountModalState::Tab::Retail;
    refresh();
  });
  sl->addLayout(tabs);
  productSearch_ = ui::form::lineField(QStringLiteral("ค้นหาชื่อสินค้า หรือ SKU..."), {}, QStringLiteral("🔍"), {}, specific_);
  productSearch_->setObjectName("discount_product_search");
  // Typing redraws just the list, which spares the rest of the form a refresh.
  connect(productSearch_, &QLineEdit::textEdited, this, [this](const QString& t) {
    state_.productSearch = t;
    rebuildProducts();
  });
  sl->addWidget(productSearch_);
  auto* list = new QWidget(specific_);
  // This is the layout inside the list widget; rebuildProducts() empties and refills it while the
  // widget stays.
  productList_ = new QVBoxLayout(list);
  productList_->setContentsMargins(0, 0, 0, 0);
  productList_->setSpacing(8);
  sl->addWidget(list);
  col->addWidget(specific_);
  return w;
}

// Replaces the whole list with cards for the products that the state makes visible under the
// current tab and search, each marked by whether its id is chosen.
void AddDiscountModal::rebuildProducts() {
  ui::clearLayout(productList_);
  // The note is tied to the tab's full list, before the search: a tab without products shows it,
  // while a search without a match leaves the space empty.
  if (state_.tabProducts().isEmpty()) {
    auto* none = ui::form::label(AddDiscountModalState::kNoProducts, {13, QFont::Normal, ui::colors::kSlate500});
    none->setObjectName("discount_no_products");
    productList_->addWidget(none);
    return;
  }
  for (const QVariantMap& p : state_.visibleProducts()) {
    const QString id = AddDiscountModalState::productId(p);
    const bool on = state_.isChosen(id);
    auto* card = new QPushButton;
    card->setObjectName("discount_product");
    card->setProperty("product_id", id);
    card->setProperty("chosen", on);
    card->setCursor(Qt::PointingHandCursor);
    // A button takes its size from its own text and icon, not from a layout placed inside it, so
    // the height for two lines of text has to be set by hand.
    card->setMinimumHeight(58);
    card->setStyleSheet(QStringLiteral("QPushButton{background:%1;border:%2px solid %3;border-radius:12px;"
                                       "text-align:left;}")
                            .arg(ui::css(on ? ui::scale::kSlate50 : ui::scale::kWhite),
                                 on ? QStringLiteral("2") : QStringLiteral("1"),
                                 ui::css(on ? ui::colors::kSlate900 : ui::scale::kSlate200)));
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(12, 8, 12, 8);
    row->addWidget(ui::form::label(on ? QStringLiteral("☑") : QStringLiteral("☐"),
                                   {18, QFont::Bold, ui::colors::kSlate900}, card));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(ui::form::label(AddDiscountModalState::productName(p),
                                     {13.5, QFont::DemiBold, ui::colors::kSlate900}, card, ui::form::Fit::OneLine));
    const QString sku = AddDiscountModalState::productSku(p);
    // A product without an SKU gets a card with the name alone, instead of a bare prefix.
    if (!sku.isEmpty())
      texts->addWidget(
          ui::form::label(QStringLiteral("SKU: ") + sku, {11.5, QFont::Normal, ui::colors::kSlate500}, card));
    row->addLayout(texts, 1);
    for (const QString& tag : AddDiscountModalState::priceTags(p))
      row->addWidget(ui::form::pill(tag, ui::scale::kSlate700, ui::colors::kSlate100, card));
    // Clicks on the labels should count as clicks on the card. The loop has to follow the last
    // addWidget, since it reaches just the children that exist by then.
    for (QWidget* c : card->findChildren<QWidget*>()) c->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The id is copied into the handler because p ends with the loop.
    connect(card, &QPushButton::clicked, this, [this, id] {
      state_.toggleProduct(id);
      // Put off for the same reason as in rebuildFlags(): the list being cleared contains the card
      // whose click is still running.
      QTimer::singleShot(0, this, [this] { rebuildProducts(); });
    });
    productList_->addWidget(card);
  }
}

// Writes both dates on their buttons, an unset one in a paler colour and normal weight.
void AddDiscountModal::rebuildDates() {
  const auto show = [](QPushButton* b, const std::optional<QDateTime>& v) {
    b->setText(AddDiscountModalState::formatDateTime(v));
    b->setStyleSheet(QStringLiteral("QPushButton{background:white;border:1px solid %1;border-radius:10px;"
                                    "text-align:left;padding:0 10px;color:%2;font-weight:%3;}")
                         .arg(ui::css(ui::scale::kSlate200), ui::css(v ? ui::colors::kSlate900 : ui::scale::kSlate400),
                              v ? QStringLiteral("700") : QStringLiteral("400")));
  };
  show(startField_, state_.start);
  show(endField_, state_.end);
  // One date is enough for the clear button to appear.
  clearDates_->setVisible(state_.start || state_.end);
}

// Draws the whole form from state_. It is used after construction and when the scope or the tab
// changes; smaller changes call a single rebuild method.
void AddDiscountModal::refresh() {
  // setText would move the cursor to the end, so the text is written only when it differs.
  if (name_->text() != state_.name) name_->setText(state_.name);
  if (value_->text() != state_.valueText) value_->setText(state_.valueText);
  // Any type other than "fixed" is shown as the percentage, at index 0.
  type_->setCurrentIndex(state_.type == QLatin1String("fixed") ? 1 : 0);
  rebuildDates();
  rebuildFlags();
  const bool all = state_.scope == QLatin1String("all");
  scopeAll_->setStyleSheet(chipSheet(all));
  scopeSome_->setStyleSheet(chipSheet(!all));
  allNote_->setVisible(all);
  specific_->setVisible(!all);
  tabMenu_->setStyleSheet(tabSheet(state_.tab == AddDiscountModalState::Tab::Menu));
  tabRetail_->setStyleSheet(tabSheet(state_.tab == AddDiscountModalState::Tab::Retail));
  if (productSearch_->text() != state_.productSearch) productSearch_->setText(state_.productSearch);
  rebuildProducts();
}

void AddDiscountModal::save() {
  const QString nameError = state_.nameError();
  const QString valueError = state_.valueError();
  // Both messages are set before the method may return, so two mistakes show together, and a
  // corrected field loses its old message because its text is now empty.
  nameError_->setText(nameError);
  valueError_->setText(valueError);
  if (!nameError.isEmpty() || !valueError.isEmpty()) return;
  const QVariantMap discount = state_.buildDiscount();
  // The caller gets the map before the dialog closes, and an empty callback is allowed.
  if (onSave_) onSave_(discount);
  exit_.finish();
}

// Waits for mayLeave to decide, with the state saying whether anything is unsaved, and closes only
// if leaving was allowed and the dialog still exists.
QCoro::Task<> AddDiscountModal::requestClose() {
  QPointer<AddDiscountModal> self(this);
  auto leaving = exit_.mayLeave(state_.hasUnsavedChanges());
  const bool leave = co_await std::move(leaving);
  if (leave && self) self->exit_.finish();
}

void AddDiscountModal::dismissRequested(ui::DismissWay) { startDetached(requestClose()); }

// Opens the picker for one end of the period and stores the answer. The date comes from the field
// when it is set, otherwise from today: a start of 5 March 09:00 reopened at 14:20 begins at 5
// March, 14:20.
QCoro::Task<> AddDiscountModal::pickDateTime(bool isStart) {
  QPointer<AddDiscountModal> self(this);
  // Local time, because the picker should open on the user's own day; in UTC the date can be a day
  // off around midnight.
  const QDateTime now = nowUtc().toLocalTime();
  const std::optional<QDateTime> current = isStart ? state_.start : state_.end;
  ui::ThaiDateTimePickerParams params;
  params.title = isStart ? QStringLiteral("วันและเวลาเริ่มต้น") : QStringLiteral("วันและเวลาสิ้นสุด");
  params.firstDate = AddDiscountModalState::kFirstDay;
  params.lastDate = AddDiscountModalState::kLastDay;
  params.initialDate = current ? current->date() : now.date();
  // The time starts at the time of day now, not at the field's.
  params.initialTime = now.time();
  auto asked = ui::showThaiDateTimePicker(this, params);
  const std::optional<QDateTime> picked = co_await std::move(asked);
  // A cancelled picker leaves the earlier date as it was.
  if (!self || !picked) co_return;
  (isStart ? state_.start : state_.end) = AddDiscountModalState::pickedDateTime(picked->date(), picked->time());
  rebuildDates();
}

// Makes typing replace the old value when the field gets the focus or a click. It watches and does
// not swallow: the event goes on to the field afterwards.
bool AddDiscountModal::eventFilter(QObject* watched, QEvent* e) {
  if (watched == value_ && (e->type() == QEvent::FocusIn || e->type() == QEvent::MouseButtonPress)) {
    // Without this, typing 5 behind the "0" would give "05". A text such as "0.5" does not match
    // and is selected instead.
    if (value_->text() == QLatin1String("0")) {
      value_->clear();
      // clear() does not emit textEdited, so the state has to be emptied here as well.
      state_.valueText.clear();
    } else if (!value_->text().isEmpty()) {
      // Waits one turn of the event loop, because the field handles the mouse press after this
      // filter and would undo the selection by placing its cursor. With the field as context, the
      // call is dropped if the field is destroyed first.
      QTimer::singleShot(0, value_, [f = value_] { f->selectAll(); });
    }
  }
  return QWidget::eventFilter(watched, e);
}

void AddDiscountModal::keyPressEvent(QKeyEvent* e) {
  // Escape and the Back key ask before closing; accepting the event keeps it from travelling on to
  // a parent widget.
  if (e->key() == Qt::Key_Escape || e->key() == Qt::Key_Back) {
    startDetached(requestClose());
    e->accept();
    return;
  }
  QWidget::keyPressEvent(e);
}

}  // namespace qv::retail
