/*
 * Shows the ingredients as tappable cards under a search field, with buttons to add one, receive
 * stock or scan a receipt. The state object holds the ingredients, units and categories; its
 * changed signal makes rebuild replace the cards. The dialogs run as coroutines that wait for an
 * answer and then reload the state, which leads back to rebuild. The screen can be closed while
 * one of them waits, so they hold a QPointer to it and check that before touching the state again.
 */
#include "ingredients/widgets/ingredient_list_screen.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "core/start_detached.h"
#include "core/value_reader.h"
#include "ingredients/ingredient_api_service.h"
#include "ingredients/ingredient_rules.h"
#include "ui/colour_scale.h"
#include "ingredients/stock_format.h"
#include "ingredients/widgets/ingredient_dialogs.h"
#include "ingredients/widgets/ingredient_elements.h"
#include "ingredients/widgets/ingredient_receive_screen.h"
#include "ingredients/widgets/ingredient_receive_sheet.h"
#include "ui/app_icons.h"
#include "ui/app_toast.h"
#include "ui/layout.h"
#include "ui/navigator.h"
#include "ui/responsive_modal.h"
#include "ui/theme_tokens.h"
#include "ui/widgets/form_kit.h"

namespace qv::ingredients {

namespace {
// What a hook gives once the screen is gone.
QCoro::Task<std::optional<QVariantMap>> nothing() { co_return std::nullopt; }
}  // namespace

// Builds the header buttons, the search row and the card list, and only then connects the state
// and starts loading. That order matters: rebuild uses shell_ and listLay_, so both must exist
// before changed can arrive. The list stays bare until the first such signal, as rebuild is not
// called from here.
IngredientListScreen::IngredientListScreen(QWidget* parent)
    : QWidget(parent), state_(new IngredientListScreenState(this)) {
  setObjectName("IngredientListScreen");
  auto* add = new QPushButton(this);
  add->setObjectName("add_ingredient");
  add->setFixedSize(40, 40);
  add->setToolTip(QStringLiteral("เพิ่มวัตถุดิบใหม่"));
  add->setIcon(ui::glyphIcon(ui::Glyph::Plus, Qt::white));
  add->setCursor(Qt::PointingHandCursor);
  add->setStyleSheet(
      QStringLiteral("QPushButton{background:%1;border:none;border-radius:12px;}").arg(ui::css(ui::scale::kStone800)));
  connect(add, &QPushButton::clicked, this, [this] { startDetached(addIngredient()); });
  auto* receive = new QPushButton(this);
  receive->setObjectName("receive_stock");
  receive->setFixedSize(40, 40);
  receive->setToolTip(QStringLiteral("รับเข้าสต็อก / บันทึกของเสีย"));
  receive->setText(QStringLiteral("📥"));
  receive->setCursor(Qt::PointingHandCursor);
  receive->setStyleSheet(QStringLiteral("QPushButton{background:%1;border:none;border-radius:12px;font-size:18px;}")
                             .arg(ui::css(ui::scale::kGreen50)));
  connect(receive, &QPushButton::clicked, this, [this] { startDetached(openReceiveSheet()); });
  auto* scan = new QPushButton(this);
  scan->setObjectName("scan_receipt");
  scan->setFixedSize(40, 40);
  scan->setToolTip(kScanText);
  scan->setIcon(ui::glyphIcon(ui::Glyph::Camera, QColor::fromRgba(ui::colors::kSuccess)));
  scan->setCursor(Qt::PointingHandCursor);
  scan->setStyleSheet(QStringLiteral("QPushButton{background:white;border:1px solid %1;border-radius:12px;}")
                          .arg(ui::css(ui::scale::kSlate200)));
  connect(scan, &QPushButton::clicked, this, [this] { openReceiptScan(); });
  auto* actions = new QWidget(this);
  actions->setLayout(ui::row({scan, receive, add}, 8));
  shell_ = new IngredientPageShell(IngredientListScreenState::kTitle, QStringLiteral("ดูยอดคงเหลือ รับเข้า และตัดของเสีย"),
                                   actions, {}, this);
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->addWidget(shell_);

  auto* body = new QWidget;
  search_ = new QLineEdit(body);
  search_->setObjectName("ingredient_search");
  search_->setPlaceholderText(QStringLiteral("ค้นหาวัตถุดิบ..."));
  search_->setMinimumHeight(42);
  search_->setStyleSheet(
      QStringLiteral("QLineEdit{border:1px solid %1;border-radius:12px;padding:0 12px;background:white;}")
          .arg(ui::css(ui::scale::kSlate200)));
  auto* go = new QPushButton(body);
  go->setObjectName("search_go");
  go->setFixedSize(42, 42);
  go->setIcon(ui::glyphIcon(ui::Glyph::ArrowForward, Qt::white));
  go->setStyleSheet(
      QStringLiteral("QPushButton{background:%1;border:none;border-radius:12px;}").arg(ui::css(ui::colors::kSuccess)));
  // Shared by Enter and the arrow button. The text reaches the state only here, so typing alone
  // searches nothing, and a reload by F5 leaves the last submitted text in the state rather than
  // half-typed input.
  const auto submit = [this] {
    state_->searchText = search_->text();
    startDetached(state_->load());
  };
  connect(search_, &QLineEdit::returnPressed, this, submit);
  connect(go, &QPushButton::clicked, this, submit);
  const CardList rows = cardList(body, QStringLiteral("ingredient_rows"), 16);
  QScrollArea* scroll = rows.scroll;
  list_ = rows.list;
  listLay_ = rows.layout;
  body->setLayout(ui::column({ui::row({ui::item(search_, 1), go}, 8), ui::item(scroll, 1)}, 10, QMargins(0, 6, 0, 0)));
  shell_->setBody(body);

  connect(state_, &IngredientListScreenState::changed, this, [this] { rebuild(); });
  // Both are started without waiting, so the ingredient load is not held back until the brand id
  // has arrived.
  startDetached(state_->loadBrandId());
  startDetached(state_->load());
}

// Finds the cards by the object name buildRow gives them; the two names must stay equal.
QList<QWidget*> IngredientListScreen::rowCards() const { return shownCards(list_, QStringLiteral("ingredient_row")); }

// Throws the cards away and builds them anew on each state change, so no pointer to a card may be
// kept across one. An error comes before the rows: its card is shown alone even if ingredients
// from an earlier load are still held.
void IngredientListScreen::rebuild() {
  shell_->setLoading(state_->isLoading, QStringLiteral("กำลังโหลดวัตถุดิบ..."));
  ui::clearLayout(listLay_);
  if (state_->errorMessage) {
    listLay_->addWidget(new MessageCard(
        *state_->errorMessage, [this] { startDetached(state_->load()); }, list_));
  } else if (state_->ingredients.isEmpty()) {
    auto* card = new QWidget(list_);
    auto* empty = new EmptyCard(QStringLiteral("🍽"), IngredientListScreenState::kEmptyText, card);
    auto* scan = ui::form::button(kScanText, ui::form::filled(ui::colors::kSuccess), card);
    scan->setObjectName("empty_scan");
    connect(scan, &QPushButton::clicked, this, [this] { openReceiptScan(); });
    auto* own = ui::form::button(QStringLiteral("เพิ่มวัตถุดิบเอง"), ui::form::filled(ui::scale::kStone800), card);
    own->setObjectName("add_own");
    connect(own, &QPushButton::clicked, this, [this] { startDetached(addIngredient()); });
    card->setLayout(ui::column({empty, ui::row({ui::stretch(), scan, own, ui::stretch()}, 10)}, 10));
    listLay_->addWidget(card);
  } else {
    for (const QVariantMap& row : state_->ingredients) listLay_->addWidget(buildRow(row));
  }
  // Added last on each pass so that a few cards stay at the top instead of spreading over the
  // height.
  listLay_->addStretch(1);
}

// Makes one card from the row's stock status, which decides the border, the subtitle, the amount
// colour and the badge. The tap handler holds its own copy of the row, so the editor opens with
// the data this card was drawn from.
QWidget* IngredientListScreen::buildRow(const QVariantMap& row) {
  auto* card = new ui::form::TapFrame([this, row] { startDetached(editIngredient(row)); }, list_);
  card->setInsetByBorder(false);
  card->setAttribute(Qt::WA_StyledBackground);
  card->setObjectName("ingredient_row");
  const StockStatus status = stockStatus(row);
  // Statuses other than None and Low fall through to red here, and likewise in the subtitle's
  // colour below.
  const QRgb border = status == StockStatus::None  ? ui::scale::kSlate200
                      : status == StockStatus::Low ? ui::scale::kOrange200
                                                   : ui::scale::kRed300;
  card->setStyleSheet(
      QStringLiteral("#ingredient_row{background:white;border:1px solid %1;border-radius:16px;}").arg(ui::css(border)));
  card->setProperty("ingredient_id", read::text(row.value("id")));
  card->setProperty("status_text", statusText(status));
  const QRgb statusInk = status == StockStatus::None  ? ui::colors::kSlate500
                         : status == StockStatus::Low ? ui::scale::kAmber700
                                                      : ui::colors::kError;
  // Low stock keeps the green amount; its warning is carried by the border, the subtitle and the
  // badge. Only Negative and Out turn the number red.
  const QRgb amountInk =
      status == StockStatus::Negative || status == StockStatus::Out ? ui::colors::kError : ui::colors::kSuccess;
  const QString name = read::isEmpty(row.value("name")) ? QStringLiteral("-") : read::text(row.value("name"));
  auto* title = ui::form::label(name, {15, QFont::Bold, ui::scale::kStone800}, card, ui::form::Fit::OneLine);
  auto* sub =
      ui::form::label(rowSubtitle(row), {12, status == StockStatus::None ? QFont::Normal : QFont::Bold, statusInk},
                      card, ui::form::Fit::OneLine);
  sub->setObjectName("row_subtitle");
  // A row without a balance passes an invalid QVariant as the quantity, not a zero, so the
  // formatter decides how that reads.
  const FormattedStock amount = formatSmartStock(balanceOf(row).value_or(QVariantMap()).value("quantity_on_hand"),
                                                 read::text(row.value("base_unit")));
  card->setProperty("amount_text", amount.fullText());
  // When the formatter picks the large unit both parts grow, the number from 15 to 16.5 and the
  // unit from 12 to 14.5.
  auto* value = ui::form::label(amount.value, {amount.isLargeUnit ? 16.5 : 15, 800, amountInk}, card);
  value->setObjectName("row_amount");
  auto* unit = ui::form::label(amount.unit, {amount.isLargeUnit ? 14.5 : 12, 800, amountInk}, card);
  // The amount keeps to the right edge when the badge below is wider.
  QVBoxLayout* trailing = ui::column({ui::row({ui::stretch(), value, unit}, 4)}, 4);
  const QString badge = statusBadge(status);
  if (!badge.isEmpty()) {
    const bool low = status == StockStatus::Low;
    auto* pill = ui::form::pill(badge, low ? ui::scale::kAmber800 : ui::scale::kRed800,
                                low ? ui::scale::kAmber100 : ui::scale::kRed100, card);
    pill->setObjectName("row_badge");
    trailing->addWidget(pill, 0, Qt::AlignRight);
  }
  // Only the middle column stretches. It takes the spare width, which keeps the amounts at the
  // right edge, and its one-line labels are the ones to give way on a narrow window.
  card->setLayout(ui::row({new IngredientAvatar(row, 46, isAlert(row), IngredientAvatar::Badge::None, card),
                           ui::item(ui::column({title, sub}, 2), 1), trailing},
                          12, QMargins(12, 10, 14, 10)));
  return card;
}

void IngredientListScreen::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_F5 || e->key() == Qt::Key_Refresh) {
    startDetached(state_->load());
    return;
  }
  QWidget::keyPressEvent(e);
}

// Opens the editor for a new ingredient and reloads once it reports a change. It stops early with
// a warning when there are no units, because the new ingredient's base unit is chosen from that
// list.
QCoro::Task<> IngredientListScreen::addIngredient() {
  QPointer<IngredientListScreen> self(this);
  if (state_->units.isEmpty()) {
    AppToast::warning(this, kNoUnits);
    co_return;
  }
  const QVariantMap base = defaultBaseUnit(state_->units).value_or(QVariantMap());
  // The hooks let the editor create a category or unit through this screen. They capture the
  // guarded pointer, not this, so a call after the screen is gone gives an empty result instead of
  // reaching a deleted object.
  EditorHooks hooks{state_, [self] { return self ? self->createCategory() : nothing(); },
                    [self] { return self ? self->createMeasurementUnit() : nothing(); }};
  auto job = ui::showResponsiveModal(
      this, [hooks, base] { return new IngredientEditorDialog(hooks, std::nullopt, base); }, 500);
  const QVariant result = co_await std::move(job);
  // The state is a child of this screen and is deleted with it, so self must be tested before
  // state_ is read. A result that is invalid or false means there is nothing to reload.
  if (!self || !result.toBool()) co_return;
  auto reload = state_->load();
  co_await std::move(reload);
}

// The ingredient is taken by value on purpose: the coroutine outlives the call, and the reload at
// its end rebuilds the list, which removes the tapped card and the row its handler held. A
// reference would be left dangling.
QCoro::Task<> IngredientListScreen::editIngredient(QVariantMap ingredient) {
  QPointer<IngredientListScreen> self(this);
  const QVariantMap base = editBaseUnit(ingredient, state_->units);
  // The unit hook is left empty, so unlike addIngredient this gives the editor no way to create a
  // measurement unit through the screen.
  EditorHooks hooks{state_, [self] { return self ? self->createCategory() : nothing(); }, {}};
  auto job = ui::showResponsiveModal(
      this, [hooks, ingredient, base] { return new IngredientEditorDialog(hooks, ingredient, base); }, 500);
  const QVariant result = co_await std::move(job);
  if (!self || !result.toBool()) co_return;
  auto reload = state_->load();
  co_await std::move(reload);
}

// The sheet has three outcomes: no value ends here, true means stock changed and the list is
// loaded again, and false moves on to the receipt scan.
QCoro::Task<> IngredientListScreen::openReceiveSheet() {
  QPointer<IngredientListScreen> self(this);
  auto job = showIngredientReceiveModal(this, state_->ingredients, state_->units);
  const std::optional<bool> result = co_await std::move(job);
  if (!self || !result) co_return;
  if (*result) {
    auto reload = state_->load();
    co_await std::move(reload);
  } else {
    openReceiptScan();
  }
}

// Opens the scan screen, which reports back through finished; only finished(true) causes a reload,
// so leaving without a change costs no request.
void IngredientListScreen::openReceiptScan() {
  auto* screen = new IngredientReceiveScreen(true);
  QPointer<IngredientListScreen> self(this);
  // With this as the context object the connection ends when the list screen is destroyed, even if
  // the scan screen lives on.
  connect(screen, &IngredientReceiveScreen::finished, this, [self](bool changed) {
    if (self && changed) startDetached(self->state_->load());
  });
  // The screen was made without a parent. The navigator receives it by push; when there is none,
  // nobody else would free it, so it is deleted here.
  if (Navigator* nav = Navigator::global())
    nav->push(screen);
  else
    delete screen;
}

// Asks for a name, creates the category through the service and returns it to the editor. No name
// gives an empty result, and the service is not called.
QCoro::Task<std::optional<QVariantMap>> IngredientListScreen::createCategory() {
  QPointer<IngredientListScreen> self(this);
  auto ask = askCategoryName(this);
  const std::optional<QString> name = co_await std::move(ask);
  if (!name) co_return std::nullopt;
  auto job = IngredientApiService::createCategory(*name);
  const QVariantMap made = co_await std::move(job);
  // Appending locally makes the new category available without a reload. If the screen has gone
  // meanwhile this step is skipped, but the category is still returned because the service call
  // has already been made.
  if (self) state_->categories.append(made);
  co_return made;
}

// Works like createCategory with a pair of names, passed on in the order they were asked for. The
// new unit joins the list that addIngredient, editIngredient and openReceiveSheet read, so the
// next dialog already has it.
QCoro::Task<std::optional<QVariantMap>> IngredientListScreen::createMeasurementUnit() {
  QPointer<IngredientListScreen> self(this);
  auto ask = askUnitNames(this);
  const auto names = co_await std::move(ask);
  if (!names) co_return std::nullopt;
  auto job = IngredientApiService::createUnit(names->first, names->second);
  const QVariantMap made = co_await std::move(job);
  if (self) state_->units.append(made);
  co_return made;
}

}  // namespace qv::ingredients
