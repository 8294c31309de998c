/*
 * Shows and edits a product's recipe, one offered size at a time, on top of a state object that
 * holds the lines and flags. The state's changed signal leads to rebuild, which throws the body
 * away and draws it again from the state, so the widgets hold no data of their own. A tap on a
 * line or an add button opens the line dialog; its answer comes back as a map, which addItem hands
 * to the state. Leaving the screen or switching size with unsaved edits first asks whether to
 * save. Methods that wait for a dialog or a save are coroutines and check afterwards that the
 * screen still exists.
 */
#include "ingredients/widgets/product_recipe_screen.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "core/app_config.h"
#include "core/start_detached.h"
#include "core/value_reader.h"
#include "ui/colour_scale.h"
#include "ingredients/stock_format.h"
#include "ingredients/widgets/ingredient_elements.h"
#include "ui/app_toast.h"
#include "ui/layout.h"
#include "ui/text_lines.h"
#include "ui/progress_ring.h"
#include "ui/responsive_modal.h"
#include "ui/theme_tokens.h"
#include "ui/widgets/choice_picker.h"
#include "ui/widgets/form_kit.h"
#include "ui/widgets/notice_card.h"

namespace qv::ingredients {

namespace {

// The 0 is a placeholder, so an untouched field reads as empty text and not as "0". Nothing is
// validated here; the raw text goes to lineFrom when the dialog is confirmed.
QLineEdit* numberField(const QString& name, QWidget* parent) {
  auto* f = new QLineEdit(parent);
  f->setObjectName(name);
  f->setPlaceholderText(QStringLiteral("0"));
  f->setMinimumHeight(40);
  f->setStyleSheet(QStringLiteral("QLineEdit{border:1px solid %1;border-radius:10px;padding:0 10px;}")
                       .arg(ui::css(ui::scale::kSlate200)));
  return f;
}

// The line dialog: the ingredient, its unit, the quantity and the waste.
class RecipeLineDialog : public QWidget {
 public:
  // Works on its own copies of the line's values and changes nothing in the state. The result
  // leaves through the modal's finish value, and addItem applies it.
  RecipeLineDialog(ProductRecipeScreenState* state, RecipeLineStart start, bool editing)
      : state_(state), start_(std::move(start)) {
    setObjectName("recipe_line_dialog");
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#recipe_line_dialog{background:white;}"));
    // These two follow the user's choices from here on, while start_ keeps the values the dialog
    // was opened with.
    ingredient_ = start_.ingredient;
    unitId_ = start_.unitId;
    const ui::form::Header head = ui::form::header(
        this, ui::form::emojiMark(IngredientAvatar::groupEmoji(ingredient_), ui::scale::kEmerald50, 38),
        editing ? QStringLiteral("แก้ไขวัตถุดิบในสูตร") : QStringLiteral("เพิ่มวัตถุดิบในสูตร"),
        QStringLiteral("สูตรขนาด: ") + ProductRecipeScreenState::variantLabel(state->selectedVariant), {},
        QStringLiteral("dialog_close"));
    // Finishing without a value gives addItem an empty map, which it takes as no change.
    connect(head.close, &QPushButton::clicked, this, [this] { ui::ResponsiveModal::finish(this); });
    ingredients_ = new ui::ChoicePicker(QStringLiteral("เลือกวัตถุดิบ"), this);
    ingredients_->setObjectName("recipe_ingredient");
    ingredients_->setMinimumHeight(38);
    if (start_.ingredientNotLoaded)
      ingredients_->addItem(read::text(ingredient_.value("name")) + QStringLiteral(" (ไม่อยู่ในรายการ)"));
    // Rows are added in the order of state->ingredients, because the handler below turns a row
    // number back into a position in that list.
    for (const QVariantMap& i : state->ingredients) {
      ingredients_->addItem(IngredientAvatar::groupEmoji(i) + QLatin1Char(' ') + read::text(i.value("name")));
      if (!start_.ingredientNotLoaded && read::text(i.value("id")) == read::text(ingredient_.value("id")))
        ingredients_->setCurrentIndex(ingredients_->count() - 1);
    }
    // The activated signal comes from a user's choice only, so setCurrentIndex above does not
    // trigger it. An extra first entry for an ingredient outside the list shifts the rest by one:
    // with it, row 3 means ingredients[2]; without it, row 3 means ingredients[3].
    connect(ingredients_, &QComboBox::activated, this, [this](int i) {
      const int offset = start_.ingredientNotLoaded ? 1 : 0;
      if (i < offset) return;
      ingredient_ = state_->ingredients.value(i - offset);
      // The former unit belongs to the former ingredient, so the choice restarts at the new one's
      // default before the unit box is refilled.
      unitId_ = ProductRecipeScreenState::defaultUnitIdOf(ingredient_);
      fillUnits();
    });
    units_ = new QComboBox(this);
    units_->setObjectName("recipe_unit");
    units_->setMinimumHeight(38);
    // Row i of the box is options_[i]. The refill selects the same unit again and puts its symbol
    // in the quantity caption.
    connect(units_, &QComboBox::activated, this, [this](int i) {
      unitId_ = options_.value(i).id;
      fillUnits();
    });
    quantity_ = numberField(QStringLiteral("recipe_quantity"), this);
    quantity_->setText(start_.quantityText);
    waste_ = numberField(QStringLiteral("recipe_waste"), this);
    waste_->setText(start_.wasteText);
    quantityCaption_ = ui::form::label({}, {12, QFont::Bold, ui::scale::kStone800}, this);
    auto* ok = ui::form::button(editing ? QStringLiteral("บันทึกแก้ไข") : QStringLiteral("เพิ่มในสูตร"),
                                ui::form::filled(ui::scale::kStone800), this);
    ok->setObjectName("recipe_confirm");
    connect(ok, &QPushButton::clicked, this, [this] { confirm(); });
    QPushButton* other =
        editing ? ui::form::button(QStringLiteral("ลบวัตถุดิบ"), ui::form::outlined(ui::colors::kError), this)
                : ui::form::button(QStringLiteral("ยกเลิก"), ui::form::outlined(ui::scale::kStone800), this);
    other->setObjectName(editing ? "recipe_delete" : "recipe_cancel");
    connect(other, &QPushButton::clicked, this, [this, editing] {
      // Delete answers with a map holding "delete"; cancel answers with an invalid QVariant.
      // addItem tells them apart by the key.
      ui::ResponsiveModal::finish(this, editing ? QVariant(QVariantMap{{"delete", true}}) : QVariant());
    });
    setLayout(ui::column(
        {head.layout, ui::form::label(QStringLiteral("เลือกวัตถุดิบ"), {12, QFont::Bold, ui::scale::kStone800}, this),
         ingredients_, ui::form::label(QStringLiteral("หน่วยที่ใช้ในสูตร"), {12, QFont::Bold, ui::scale::kStone800}, this),
         units_,
         ui::row({ui::item(ui::column({quantityCaption_, quantity_}, 4), 6),
                  ui::item(ui::column({ui::form::label(QStringLiteral("สูญเสีย (%)"),
                                                       {12, QFont::Bold, ui::scale::kStone800}, this),
                                       waste_},
                                      4),
                           4)},
                 10),
         ui::form::label(ProductRecipeScreenState::kNote, {11, QFont::Normal, ui::colors::kSlate500}, this,
                         ui::form::Fit::Wrap),
         ui::row({ui::item(other, 1), ui::item(ok, 1)}, 10)},
        10, QMargins(20, 18, 20, 18)));
    // Runs last because it writes to both the unit box and the quantity caption, which have to
    // exist by then.
    fillUnits();
  }

 private:
  // Reloads the options of the current ingredient and fills the box in the same order. Selection
  // goes by unit id and not by row, so it survives a refill. Call it after any change to
  // ingredient_ or unitId_, otherwise the caption names the wrong unit.
  void fillUnits() {
    options_ = state_->unitOptions(ingredient_);
    units_->clear();
    for (const RecipeUnitOption& o : options_) {
      units_->addItem(o.name + QStringLiteral(" (") + o.symbol + QLatin1Char(')'));
      if (o.id == unitId_) units_->setCurrentIndex(units_->count() - 1);
    }
    QString symbol;
    for (const RecipeUnitOption& o : options_)
      if (o.id == unitId_) symbol = o.symbol;
    quantityCaption_->setText(QStringLiteral("ปริมาณ (") + symbol + QLatin1Char(')'));
  }
  void confirm() {
    // Starts from the first option as a fallback for an id that matches none. With an empty list,
    // value(0) gives a default-constructed option instead of reading out of bounds.
    RecipeUnitOption unit = options_.value(0);
    for (const RecipeUnitOption& o : options_)
      if (o.id == unitId_) unit = o;
    // Both texts go in unparsed; lineFrom decides whether they make a line and returns none if
    // not.
    const auto line = ProductRecipeScreenState::lineFrom(ingredient_, unit, quantity_->text(), waste_->text());
    if (!line) return;  // stays open, no message
    ui::ResponsiveModal::finish(this, QVariantMap{{"line", *line}});
  }

  // Borrowed from the screen, which is its parent object; the dialog must not delete it.
  ProductRecipeScreenState* state_;
  // Kept after construction because the ingredient handler needs ingredientNotLoaded to work out
  // its row offset.
  RecipeLineStart start_;
  QVariantMap ingredient_;
  QString unitId_;
  // Same order and length as the rows of units_; fillUnits replaces both together.
  QList<RecipeUnitOption> options_;
  QComboBox* ingredients_;
  QComboBox* units_;
  QLineEdit* quantity_;
  QLineEdit* waste_;
  QLabel* quantityCaption_;
};

}  // namespace

// Connects to the state before starting the load, so that changes signalled while loading reach
// rebuild. The rebuild before it gives the save button its text and fills the body for the time
// until the first signal. The state is a child of this widget and is destroyed with it.
ProductRecipeScreen::ProductRecipeScreen(QString productId, QStringList availableVariants, QWidget* parent)
    : QWidget(parent), state_(new ProductRecipeScreenState(std::move(productId), std::move(availableVariants), this)) {
  setObjectName("ProductRecipeScreen");
  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  // Created without a parent; the scroll area takes ownership in setWidget.
  body_ = new QWidget;
  body_->setObjectName("recipe_body");
  bodyLay_ = new QVBoxLayout(body_);
  bodyLay_->setContentsMargins(4, 4, 4, 12);
  bodyLay_->setSpacing(8);
  scroll->setWidget(body_);
  // Sits outside body_, so rebuild updates this one button instead of making it anew. Its text is
  // empty until then.
  save_ = ui::form::button({}, ui::form::filled(ui::scale::kStone800), this);
  save_->setObjectName("recipe_save");
  // The click handler cannot wait for a coroutine, so the task is started detached here and in the
  // handlers below.
  connect(save_, &QPushButton::clicked, this, [this] { startDetached(save()); });
  setLayout(ui::column({ui::item(scroll, 1), save_}, 8));
  connect(state_, &ProductRecipeScreenState::changed, this, [this] { rebuild(); });
  rebuild();
  startDetached(state_->load());
}

// Draws one of three views from the state: a progress ring while loading, the failure notice, or
// the tabs and lines. The whole body is replaced, so pointers to widgets inside it must not be
// kept across a call.
void ProductRecipeScreen::rebuild() {
  ui::clearLayout(bodyLay_);
  const QString label = ProductRecipeScreenState::variantLabel(state_->selectedVariant);
  // The save button is set before the early returns below, so its text and enabled state are right
  // in all three views.
  save_->setText(state_->isSaving ? QStringLiteral("กำลังบันทึก...") : ui::buttonText(QStringLiteral("บันทึกสูตร ") + label));
  save_->setEnabled(!state_->isLoading && !state_->isSaving);
  // Tested before the error, so a message left from an earlier attempt is not shown while a load
  // is running.
  if (state_->isLoading) {
    bodyLay_->addStretch(1);
    bodyLay_->addWidget(new ui::ProgressRing(32, QColor::fromRgba(ui::colors::kSuccess), body_), 0, Qt::AlignHCenter);
    bodyLay_->addStretch(1);
    return;
  }
  if (state_->loadError) {
    ui::form::NoticeLook look = ui::form::failureLook(ui::scale::kStone800);
    look.spacing = 8;
    look.padding = QMargins();
    look.stretchBelow = 1;
    look.messageName = QStringLiteral("recipe_error");
    look.actionName = QStringLiteral("recipe_retry");
    // The notice carries the state's error text and a retry button that starts the same load as
    // the constructor does.
    bodyLay_->addWidget(
        ui::form::notice(
            QStringLiteral("recipe_failure"),
            {std::nullopt, {}, *state_->loadError, QStringLiteral("ลองใหม่"), [this] { startDetached(state_->load()); }},
            look, body_),
        1);
    return;
  }
  const QStringList variants = state_->currentVariants();
  // With a single size there is nothing to switch, so the tabs are left out; selectedVariant still
  // decides which lines are shown.
  if (variants.size() > 1) {
    auto* tabs = new QHBoxLayout;
    tabs->setSpacing(6);
    for (const QString& v : variants) {
      // Marks the shown size, which gets the dark style; sizes found in savedVariants get a tick
      // after their label, whether shown or not.
      const bool on = v == state_->selectedVariant;
      auto* tab =
          new QPushButton(ui::buttonText(ProductRecipeScreenState::variantLabel(v) +
                                         (state_->savedVariants.contains(v) ? QStringLiteral(" ✓") : QString())),
                          body_);
      tab->setObjectName("variant_tab");
      tab->setProperty("variant", v);
      tab->setMinimumHeight(36);
      tab->setStyleSheet(
          on ? QStringLiteral("QPushButton{background:%1;color:white;font-weight:bold;border:none;border-radius:12px;}")
                   .arg(ui::css(ui::scale::kStone800))
             : QStringLiteral("QPushButton{background:%1;color:%2;border:none;border-radius:12px;}")
                   .arg(ui::css(ui::colors::kSlate100), ui::css(ui::scale::kStone800)));
      // The key is captured by value, since the loop variable is gone by the time of the click.
      connect(tab, &QPushButton::clicked, this, [this, v] { startDetached(selectVariant(v)); });
      tabs->addWidget(tab, 1);
    }
    bodyLay_->addLayout(tabs);
  }
  // A size without an entry gives an empty list here, which leads to the empty card below.
  const QList<QVariantMap> lines = state_->recipeLines.value(state_->selectedVariant);
  auto* add = ui::form::button(QStringLiteral("เพิ่มวัตถุดิบ"), ui::form::filled(ui::colors::kSuccess), body_);
  add->setObjectName("recipe_add");
  connect(add, &QPushButton::clicked, this, [this] { startDetached(addItem()); });
  bodyLay_->addLayout(
      ui::row({ui::form::label(QStringLiteral("วัตถุดิบที่ใช้"), {15, QFont::Bold, ui::scale::kStone800}, body_),
               ui::form::pill(QString::number(lines.size()), ui::scale::kStone800, ui::colors::kSlate100, body_),
               ui::stretch(), add},
              8));
  if (lines.isEmpty()) {
    auto* card = new QWidget(body_);
    auto* empty =
        new EmptyCard(QStringLiteral("🌿"), QStringLiteral("ยังไม่มีวัตถุดิบในสูตรขนาด \"") + label + QLatin1Char('"'), card);
    auto* here = ui::form::button(QStringLiteral("กดที่นี่เพื่อเพิ่มวัตถุดิบ"), ui::form::outlined(ui::colors::kSuccess), card);
    here->setObjectName("recipe_add_here");
    connect(here, &QPushButton::clicked, this, [this] { startDetached(addItem()); });
    card->setLayout(ui::column({empty, ui::item(here, 0, Qt::AlignHCenter)}, 8));
    bodyLay_->addWidget(card);
  }
  // Each card keeps its position in this size's list. After a line is added or removed the cards
  // have to be rebuilt, or a tap opens the wrong line.
  for (int i = 0; i < lines.size(); ++i) bodyLay_->addWidget(buildLineCard(lines.at(i), i));
  bodyLay_->addStretch(1);
}

// Builds the card for one line, showing the amount as entered beside the amount in the base unit.
// The index is not checked here; it is passed on to addItem when the card is tapped.
QWidget* ProductRecipeScreen::buildLineCard(const QVariantMap& line, int index) {
  auto* card = new ui::form::TapFrame([this, index] { startDetached(addItem(index)); }, body_);
  card->setInsetByBorder(false);
  card->setAttribute(Qt::WA_StyledBackground);
  card->setObjectName("recipe_line");
  card->setStyleSheet(QStringLiteral("#recipe_line{background:white;border:1px solid %1;border-radius:14px;}")
                          .arg(ui::css(ui::scale::kSlate200)));
  // A line stores the ingredient's name but not what the avatar may draw from the full record. The
  // loaded record is used when the state has one, otherwise a map with just the name stands in.
  QVariantMap pictureOf{{"name", line.value("ingredient_name")}};
  if (const auto ing = state_->loadedIngredient(read::text(line.value("ingredient_id")))) pictureOf = *ing;
  auto* name = ui::form::label(read::text(line.value("ingredient_name")), {14, QFont::Bold, ui::scale::kStone800}, card,
                               ui::form::Fit::OneLine);
  QVBoxLayout* texts = ui::column({name}, 2);
  // Tests for the key and not the value: a line without an entered quantity shows its base amount
  // alone, while an entered 0 is still shown.
  if (line.contains("entered_quantity"))
    texts->addWidget(ui::form::label(
        QStringLiteral("กรอก: ") + ProductRecipeScreenState::numberText(stockNumber(line.value("entered_quantity"))) +
            QLatin1Char(' ') + read::text(line.value("entered_unit")),
        {11, QFont::Normal, ui::colors::kSlate500}, card));
  const double waste = stockNumber(line.value("waste_percent"));
  // A waste of zero gets no pill; a line with 5 shows one with "5%", as far as numberText leaves
  // the figure plain.
  if (waste > 0)
    texts->addWidget(
        ui::form::pill(QStringLiteral("สูญเสีย ") + ProductRecipeScreenState::numberText(waste) + QLatin1Char('%'),
                       ui::scale::kAmber800, ui::scale::kAmber100, card),
        0, Qt::AlignLeft);
  // The quantity in the base unit, which can differ in figure and unit from the entered one on the
  // left.
  auto* amount = ui::form::pill(ProductRecipeScreenState::numberText(stockNumber(line.value("quantity_base"))) +
                                    QLatin1Char(' ') + read::text(line.value("base_unit")),
                                ui::colors::kSuccess, ui::scale::kGreen50, card);
  amount->setObjectName("recipe_line_amount");
  card->setLayout(
      ui::row({new IngredientAvatar(pictureOf, 40, false, IngredientAvatar::Badge::None, card), ui::item(texts, 1),
               amount, ui::form::label(QStringLiteral("›"), {18, QFont::Bold, ui::scale::kSlate400}, card)},
              10, QMargins(10, 8, 12, 8)));
  return card;
}

// Opens the line dialog and applies its answer. The same editIndex goes to lineStart, applyLine
// and removeLine, so it has to mean the same line before and after the wait.
QCoro::Task<> ProductRecipeScreen::addItem(std::optional<int> editIndex) {
  QPointer<ProductRecipeScreen> self(this);
  const std::optional<RecipeLineStart> start = state_->lineStart(editIndex);
  // No start values means that no line can be edited now; the user gets the warning and no dialog
  // opens.
  if (!start) {
    AppToast::warning(this, ProductRecipeScreenState::kNeedIngredients);
    co_return;
  }
  const bool editing = editIndex.has_value();
  // The dialog's builder captures this pointer and a copy of the start values, so it does not go
  // through the screen.
  ProductRecipeScreenState* state = state_;
  RecipeLineStart s = *start;
  auto job = ui::showResponsiveModal(
      this, [state, s, editing] { return new RecipeLineDialog(state, s, editing); }, 460);
  const QVariant answer = co_await std::move(job);
  // The screen can be destroyed while the dialog is open. From here on members are used, so a
  // vanished screen has to end the coroutine first.
  if (!self) co_return;
  const QVariantMap m = answer.toMap();
  // A dismissed dialog gives an empty map and passes both branches. The removal message appears
  // only if removeLine reports success, and editIndex is tested before it is dereferenced.
  if (m.contains("line")) {
    state_->applyLine(editIndex, m.value("line").toMap());
  } else if (m.value("delete").toBool() && editIndex && state_->removeLine(*editIndex)) {
    AppToast::info(this, ProductRecipeScreenState::kLineRemoved);
  }
}

// Leaves the saving to the state and turns its result into a toast: success, a warning for a
// recipe without lines, an error for every other result. An empty message means that nothing is
// shown.
QCoro::Task<> ProductRecipeScreen::save() {
  QPointer<ProductRecipeScreen> self(this);
  auto job = state_->save();
  const ProductRecipeScreenState::Saved r = co_await std::move(job);
  if (!self || r.message.isEmpty()) co_return;
  if (r.result == ProductRecipeScreenState::SaveResult::Saved)
    AppToast::success(this, r.message);
  else if (r.result == ProductRecipeScreenState::SaveResult::NoLines)
    AppToast::warning(this, r.message);
  else
    AppToast::error(this, r.message);
}

QCoro::Task<std::optional<bool>> ProductRecipeScreen::showUnsavedDialog() {
  auto job = ui::showResponsiveModal(
      this,
      [] {
        auto* w = new QWidget;
        w->setObjectName("recipe_unsaved_dialog");
        w->setAttribute(Qt::WA_StyledBackground);
        w->setStyleSheet(QStringLiteral("#recipe_unsaved_dialog{background:white;}"));
        auto* title = ui::form::label(kUnsavedTitle, {17, 800, ui::scale::kStone800, QStringLiteral("Kanit")}, w);
        auto* sub =
            ui::form::label(QStringLiteral("คุณมีการแก้ไขสูตรที่ยังไม่ได้บันทึก"), {13, QFont::Bold, ui::colors::kSlate500}, w);
        auto* text = ui::form::label(QStringLiteral("ต้องการบันทึกการเปลี่ยนแปลงก่อนออกจากหน้านี้หรือไม่?"),
                                     {13, QFont::Normal, ui::colors::kSlate500}, w, ui::form::Fit::Wrap);
        auto* no = ui::form::button(QStringLiteral("ไม่บันทึก"), ui::form::outlined(ui::scale::kStone800), w);
        no->setObjectName("unsaved_discard");
        auto* yes = ui::form::button(QStringLiteral("บันทึกสูตร"), ui::form::filled(ui::scale::kStone800), w);
        yes->setObjectName("unsaved_save");
        // False is a real answer here and must stay distinct from closing the dialog without one,
        // so it is sent as a value.
        QObject::connect(no, &QPushButton::clicked, w, [w] { ui::ResponsiveModal::finish(w, false); });
        QObject::connect(yes, &QPushButton::clicked, w, [w] { ui::ResponsiveModal::finish(w, true); });
        w->setLayout(ui::column({ui::form::label(QStringLiteral("💾"), {28}, w), title, sub, text,
                                 ui::row({ui::item(no, 1), ui::item(yes, 1)}, 10)},
                                10, QMargins(20, 18, 20, 18)));
        return w;
      },
      360,
      [] {
        ui::ResponsiveModalOptions o;
        // An alpha of 128 out of 255 darkens the background by about half.
        o.barrierColor = QColor(0, 0, 0, 128);
        return o;
      }());
  const QVariant v = co_await std::move(job);
  // Separates a dismissal from "do not save": the former is an invalid or null QVariant, the
  // latter a valid one holding false.
  if (!v.isValid() || v.isNull()) co_return std::nullopt;
  co_return v.toBool();
}

// Returns true when the caller may leave the screen. Without unsaved edits that is at once; a
// dismissed question means stay; discarding means leave; saving means leave only if it worked.
QCoro::Task<bool> ProductRecipeScreen::handleBack() {
  QPointer<ProductRecipeScreen> self(this);
  if (!state_->isDirty) co_return true;
  auto ask = showUnsavedDialog();
  const std::optional<bool> answer = co_await std::move(ask);
  // A screen that is already gone has nothing left to hold back, so the answer is true.
  if (!self) co_return true;
  if (!answer) co_return false;
  if (*answer) {
    auto job = save();
    co_await std::move(job);
    if (!self) co_return true;
    // save returns no result, so success is read from the flag: edits still marked unsaved keep
    // the user here.
    co_return !state_->isDirty;
  }
  // With the flag cleared, a second call returns at the first test and does not ask again.
  state_->isDirty = false;
  co_return true;
}

// The key is taken by value on purpose. This coroutine is started from a tab's handler, and a
// rebuild during the wait can remove that tab along with its captured string.
QCoro::Task<> ProductRecipeScreen::selectVariant(QString key) {
  QPointer<ProductRecipeScreen> self(this);
  if (key == state_->selectedVariant) co_return;
  if (state_->isDirty) {
    auto ask = showUnsavedDialog();
    const std::optional<bool> answer = co_await std::move(ask);
    // Dismissing the question keeps the present size and its unsaved edits.
    if (!self || !answer) co_return;
    if (*answer) {
      auto job = save();
      co_await std::move(job);
      // Edits still unsaved after the attempt mean that it failed, so the size does not change.
      if (!self || state_->isDirty) co_return;
    } else {
      state_->isDirty = false;
    }
  }
  // A plain assignment sends no signal, so the redraw has to be called by hand.
  state_->selectedVariant = key;
  rebuild();
}

}  // namespace qv::ingredients
