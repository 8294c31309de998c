/*
 * Shows a goods receipt as a list of line cards and lets the user fill it by hand, fill it from a
 * scanned bill, and send it. The data lives in the state object: buttons and coroutines here
 * change that state or call it, its changed signal runs rebuild(), and rebuild() redraws the
 * cards, the count, the waiting panel and the confirm button from it. Manual lines come back
 * through the entry sheet, which writes to the same state, while a scan passes through image
 * picking, reading, matching and a review before its result is merged. The coroutines run
 * detached, so they check that the screen still exists after each wait.
 */
#include "ingredients/widgets/ingredient_receive_screen.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "core/start_detached.h"
#include "core/value_reader.h"
#include "ingredients/ingredient_api_service.h"
#include "ui/colour_scale.h"
#include "ingredients/receipt_matcher.h"
#include "ingredients/receipt_scan.h"
#include "ingredients/stock_format.h"
#include "ingredients/widgets/ingredient_elements.h"
#include "ingredients/widgets/ingredient_receive_sheet.h"
#include "ingredients/widgets/receipt_scan_review.h"
#include "ui/app_icons.h"
#include "ui/app_toast.h"
#include "ui/layout.h"
#include "ui/navigator.h"
#include "ui/responsive_modal.h"
#include "ui/theme_tokens.h"
#include "ui/widgets/form_kit.h"
#include "ui/widgets/image_cropper_helper.h"

namespace qv::ingredients {

// Builds the fixed widgets once; whatever depends on data is filled in by rebuild(). The state is
// a child of this widget and so shares its lifetime.
IngredientReceiveScreen::IngredientReceiveScreen(bool autoScan, QWidget* parent)
    : QWidget(parent), state_(new IngredientReceiveScreenState(autoScan, this)) {
  setObjectName("IngredientReceiveScreen");
  setFocusPolicy(Qt::StrongFocus);
  // The state keeps these callbacks as stored functions, so they hold a guarded pointer: a message
  // that arrives once the screen is gone does nothing instead of touching a dead widget.
  QPointer<IngredientReceiveScreen> self(this);
  state_->onError = [self](const QString& m) {
    if (self) AppToast::error(self, m);
  };
  state_->onSuccess = [self](const QString& m) {
    if (self) AppToast::success(self, m);
  };
  state_->onWarning = [self](const QString& m) {
    if (self) AppToast::warning(self, m);
  };
  // Lets the state start the same scan flow as the header button. A plain callback cannot await a
  // coroutine, so the task is launched detached.
  state_->onScan = [self] {
    if (self) startDetached(self->startScanReceipt());
  };

  auto* actions = new QWidget;
  scan_ = ui::form::button(QStringLiteral("สแกนบิล"), ui::form::outlined(ui::colors::kSuccess), actions);
  scan_->setObjectName("header_scan");
  connect(scan_, &QPushButton::clicked, this, [this] { startDetached(startScanReceipt()); });
  auto* add = ui::form::button(QStringLiteral("เพิ่ม"), ui::form::filled(ui::colors::kSlate900), actions);
  add->setObjectName("header_add");
  add->setIcon(ui::glyphIcon(ui::Glyph::Plus, Qt::white));
  connect(add, &QPushButton::clicked, this, [this] { startDetached(showAddItemModal()); });
  actions->setLayout(ui::row({scan_, add}, 8));
  shell_ = new IngredientPageShell(
      IngredientReceiveScreenState::kTitle, QStringLiteral("หนึ่งใบรับเพิ่มวัตถุดิบได้หลายรายการ"), actions, [this] { close(); },
      this);
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->addWidget(shell_);

  auto* body = new QWidget;
  auto* heading = ui::form::label(QStringLiteral("รายการในใบรับ"), {15, QFont::Bold, ui::scale::kStone800}, body);
  count_ = ui::form::label({}, {13, QFont::Bold, ui::colors::kSuccess}, body);
  count_->setObjectName("line_count");
  const CardList lines = cardList(body, QStringLiteral("receive_lines"), 8);
  QScrollArea* scroll = lines.scroll;
  list_ = lines.list;
  listLay_ = lines.layout;
  confirm_ = ui::form::button({}, ui::form::filled(ui::colors::kSlate900), body);
  confirm_->setObjectName("confirm_receive");
  confirm_->setMinimumHeight(50);
  connect(confirm_, &QPushButton::clicked, this, [this] { startDetached(state_->submitBatch()); });
  waitingBox_ = new QWidget(body);
  waitingBox_->setObjectName("receive_waiting");
  waitingBox_->setAttribute(Qt::WA_StyledBackground);
  waitingBox_->setStyleSheet(QStringLiteral("#receive_waiting{background:%1;border:1px solid %2;border-radius:16px;}")
                                 .arg(ui::css(ui::scale::kOrange100), ui::css(ui::scale::kAmber500)));
  auto* waitingTitle =
      ui::form::label(IngredientReceiptOutbox::kWaitingTitle, {14, QFont::Bold, ui::scale::kOrange700}, waitingBox_);
  waitingLines_ = ui::form::label({}, {13, QFont::Normal, ui::scale::kStone800}, waitingBox_, ui::form::Fit::Wrap);
  waitingLines_->setObjectName("receive_waiting_lines");
  auto* waitingHint = ui::form::label(IngredientReceiptOutbox::kWaitingHint, {12, QFont::Normal, ui::colors::kSlate500},
                                      waitingBox_, ui::form::Fit::Wrap);
  sendAgain_ = ui::form::button(QStringLiteral("ส่งอีกครั้ง"), ui::form::filled(ui::scale::kOrange600), waitingBox_);
  sendAgain_->setObjectName("receive_send_again");
  // Sends through the same submitBatch() as the confirm button, so both share one path and both
  // are disabled while isSubmitting is set.
  connect(sendAgain_, &QPushButton::clicked, this, [this] { startDetached(state_->submitBatch()); });
  waitingBox_->setLayout(ui::column({ui::row({ui::item(waitingTitle, 1), sendAgain_}, 8), waitingLines_, waitingHint},
                                    6, QMargins(14, 12, 14, 12)));
  waitingBox_->hide();
  body->setLayout(ui::column({ui::row({heading, ui::stretch(), count_}, 8), waitingBox_, ui::item(scroll, 1), confirm_},
                             10, QMargins(0, 6, 0, 8)));
  shell_->setBody(body);
  // The order matters: the connection is made before load() so that its changes are drawn, and the
  // first rebuild() gives the screen its content before any data has come.
  connect(state_, &IngredientReceiveScreenState::changed, this, [this] { rebuild(); });
  rebuild();
  startDetached(state_->load());
}

// Uses the object name that buildLine() gives its cards, so the two strings have to stay the same;
// the empty card has another name and is not meant to count as a line.
QList<QWidget*> IngredientReceiveScreen::lineCards() const { return shownCards(list_, QStringLiteral("receive_line")); }

// Redraws from the state without keeping anything of the old rows, so it can run after any change.
// Code that sets state fields directly has to emit changed itself to get here.
void IngredientReceiveScreen::rebuild() {
  shell_->setLoading(state_->isLoading, QStringLiteral("กำลังดาวน์โหลดข้อมูลสต็อก..."));
  // The cards are made anew rather than updated, because each remove button remembers the position
  // its line had when the card was built.
  ui::clearLayout(listLay_);
  const qsizetype n = state_->lines.size();
  count_->setText(QString::number(n) + QStringLiteral(" รายการ"));
  // An empty receipt shows one card with the same two ways to begin as the header: scan a bill or
  // add by hand.
  if (n == 0) {
    auto* card = new QWidget(list_);
    card->setObjectName("receive_empty");
    card->setAttribute(Qt::WA_StyledBackground);
    card->setStyleSheet(QStringLiteral("#receive_empty{background:white;border:1px solid %1;border-radius:18px;}")
                            .arg(ui::css(ui::scale::kSlate200)));
    auto* icon = ui::form::mark(ui::form::emojiMark(QStringLiteral("🧾"), ui::scale::kGreen50, 64, -1, 28), card);
    auto* title = ui::form::label(QStringLiteral("สแกนบิลใบเสร็จด้วย AI"), {16, 800, ui::scale::kStone800}, card);
    auto* text = ui::form::label(QStringLiteral("ถ่ายรูปใบเสร็จจาก Makro, Lotus, Big C หรือตลาดสด\n"
                                                "AI จะช่วยอ่านชื่อ จำนวน ราคา และจับคู่กับสต็อกในร้านให้อัตโนมัติ"),
                                 {12, QFont::Normal, ui::colors::kSlate500}, card, ui::form::Fit::Wrap);
    text->setAlignment(Qt::AlignCenter);
    auto* scan = ui::form::button(QStringLiteral("ถ่ายหรือเลือกรูปใบเสร็จ"), ui::form::filled(ui::colors::kSuccess), card);
    scan->setObjectName("empty_scan");
    connect(scan, &QPushButton::clicked, this, [this] { startDetached(startScanReceipt()); });
    auto* manual = ui::form::button(QStringLiteral("เพิ่มด้วยตนเอง"),
                                    ui::form::outlined(ui::scale::kStone800, ui::scale::kSlate200), card);
    manual->setObjectName("empty_manual");
    connect(manual, &QPushButton::clicked, this, [this] { startDetached(showAddItemModal()); });
    card->setLayout(ui::column({ui::item(icon, 0, Qt::AlignHCenter), ui::item(title, 0, Qt::AlignHCenter), text,
                                ui::row({ui::stretch(), scan, manual, ui::stretch()}, 10)},
                               10, QMargins(18, 22, 18, 22)));
    listLay_->addWidget(card);
  } else {
    for (qsizetype i = 0; i < n; ++i) listLay_->addWidget(buildLine(i, state_->lines.at(i)));
  }
  // Takes up the spare height below the cards, so that a short list stays at the top.
  listLay_->addStretch(1);
  // While a receipt waits for its answer, the confirm sends that one, and says so.
  const std::optional<WaitingReceipt>& w = state_->waiting;
  waitingBox_->setVisible(w.has_value());
  if (w) waitingLines_->setText(QStringLiteral("• ") + w->shown.join(QStringLiteral("\n• ")));
  // Disabled during a submit even though the panel itself may stay visible.
  sendAgain_->setEnabled(!state_->isSubmitting);
  // The first true case wins: saving, then a waiting receipt, then the current list. With 3 lines
  // in the list and a waiting receipt of 2, the button says 2, since that is what the press sends.
  confirm_->setText(state_->isSubmitting ? QStringLiteral("กำลังบันทึก...")
                    : w                  ? QStringLiteral("ส่งใบรับที่ค้างอีกครั้ง (") + QString::number(w->shown.size()) +
                              QStringLiteral(" รายการ)")
                        : QStringLiteral("ยืนยันรับเข้า ") + QString::number(n) + QStringLiteral(" รายการ"));
  // A waiting receipt keeps the button usable with an empty list: n = 0 and no waiting receipt
  // disables it, n = 0 with one does not.
  confirm_->setEnabled(!state_->isSubmitting && (n > 0 || w));
}

// Makes the card for one line, owned by list_. The index must be the line's position in
// state_->lines, because the remove button acts on it.
QWidget* IngredientReceiveScreen::buildLine(qsizetype index, const QVariantMap& line) {
  auto* card = new QWidget(list_);
  card->setObjectName("receive_line");
  card->setAttribute(Qt::WA_StyledBackground);
  card->setStyleSheet(QStringLiteral("#receive_line{background:white;border:1px solid %1;border-radius:16px;}")
                          .arg(ui::css(ui::scale::kSlate200)));
  // The avatar takes a map shaped like an ingredient, so the line's ingredient_id and
  // ingredient_name are passed on as id and name.
  const QVariantMap avatar{{"id", line.value("ingredient_id")},
                           {"name", line.value("ingredient_name")},
                           {"image_url", line.value("image_url")},
                           {"category", line.value("category")}};
  auto* name = ui::form::label(read::text(line.value("ingredient_name")), {14, QFont::Bold, ui::scale::kStone800}, card,
                               ui::form::Fit::OneLine);
  // Shows the amount as bought beside the amount that reaches stock. For 2 crates of 24 bottles
  // the first number is 2 with the crate's symbol and the second is 48 with the base unit.
  const QString amounts = receiveAmount(line.value("purchase_quantity")) + QLatin1Char(' ') +
                          read::text(line.value("unit_symbol")) + QStringLiteral("  •  เข้าสต็อก ") +
                          receiveAmount(line.value("quantity_base")) + QLatin1Char(' ') +
                          read::text(line.value("base_unit"));
  auto* amount = ui::form::label(amounts, {12, QFont::Normal, ui::colors::kSlate500}, card);
  amount->setObjectName("line_amounts");
  QVBoxLayout* texts = ui::column({name, amount}, 2);
  // A line without a price gets no cost row. A price of 0 is a real value and is still shown.
  if (!line.value("unit_cost").isNull() && line.value("unit_cost").isValid()) {
    auto* cost = ui::form::label(QStringLiteral("ราคาต่อหน่วย ฿") + receiveAmount(line.value("unit_cost")),
                                 {12, QFont::Normal, ui::colors::kSlate500}, card);
    cost->setObjectName("line_cost");
    texts->addWidget(cost);
  }
  auto* remove = new QPushButton(card);
  remove->setObjectName("line_remove");
  remove->setToolTip(QStringLiteral("ลบรายการ"));
  remove->setFixedSize(36, 36);
  remove->setIcon(ui::glyphIcon(ui::Glyph::Delete, QColor::fromRgba(ui::colors::kError)));
  remove->setStyleSheet(QStringLiteral("QPushButton{background:transparent;border:none;}"));
  // The captured index holds only for the list as it was drawn; after a removal the cards have to
  // be rebuilt before another press, or the later ones would point one place too far.
  connect(remove, &QPushButton::clicked, this, [this, index] { state_->removeLine(index); });
  card->setLayout(ui::row(
      {new IngredientAvatar(avatar, 42, false, IngredientAvatar::Badge::None, card), ui::item(texts, 1), remove}, 12,
      QMargins(12, 10, 10, 10)));
  return card;
}

// Opens the entry sheet on this screen's state. Its result is not read: the sheet adds the line to
// the state and emits changed, which redraws the list.
QCoro::Task<> IngredientReceiveScreen::showAddItemModal() {
  QPointer<IngredientReceiveScreenState> state = state_;
  auto job = ui::showResponsiveModal(
      this, [state]() -> QWidget* { return new IngredientReceiveSheet(state.data()); }, 600);
  co_await std::move(job);
}

// Runs the scan from picture to merged lines. Each wait can outlast the screen, so self is tested
// before any member is used again.
QCoro::Task<> IngredientReceiveScreen::startScanReceipt() {
  QPointer<IngredientReceiveScreen> self(this);
  try {
    auto sourceJob = ui::ImageCropperHelper::showSourcePicker(
        this, QStringLiteral("สแกนใบเสร็จรับวัตถุดิบ (AI)"), QStringLiteral("เลือกถ่ายภาพบิลด้วยกล้อง หรือเลือกภาพใบเสร็จจากเครื่อง"));
    const std::optional<ui::ImageSource> source = co_await std::move(sourceJob);
    // Leaving either picker ends the flow quietly; the loading flag is set later, so there is
    // nothing to undo.
    if (!self || !source) co_return;
    auto pickJob = ui::ImageCropperHelper::pickImage(this, *source);
    const std::optional<QString> path = co_await std::move(pickJob);
    if (!self || !path || path->isEmpty()) co_return;
    // The flag is a plain field, so changed is emitted by hand to make rebuild() show the loading
    // view while the receipt is read.
    state_->isLoading = true;
    emit state_->changed();
    auto scanJob = ReceiptScannerBridge::instance().scanReceipt(*path);
    const ReceiptParseResult parsed = co_await std::move(scanJob);
    if (!self) co_return;
    const QList<ScannedReceiptItem> rows = IngredientMatcher::matchReceiptItems(state_->ingredients, parsed.items);
    // Loading ends before the review opens, so the screen behind it is already back to normal
    // whether the user accepts or cancels.
    state_->isLoading = false;
    emit state_->changed();
    if (rows.isEmpty()) {
      AppToast::error(this, IngredientReceiveScreenState::kNoItems);
      co_return;
    }
    // Taken before the review, so that recordReceiptScan() gets the rows as scanned beside the
    // result the user settled on.
    const ReceiptInitialSnapshot snapshot = ReceiptInitialSnapshot::fromScan(parsed, rows);
    auto review = ReceiptScanReviewModal::show(this, parsed.date, state_->ingredients, parsed.invoiceNumber,
                                               state_->units, parsed.merchant, rows);
    const std::optional<ReceiptImportResult> result = co_await std::move(review);
    if (!self || !result) co_return;
    recordReceiptScan(*path, *result, snapshot);
    // The inner try keeps a failed reload away from the outer handler, which would report a scan
    // error and drop the lines the user has just reviewed.
    try {
      auto reload = IngredientApiService::list();
      QList<QVariantMap> fresh = co_await std::move(reload);
      if (self) state_->takeIngredients(std::move(fresh));
    } catch (const std::exception&) {
      // The review's own lines are merged all the same.
    }
    // Needed here as well, since both the normal path and the caught reload error arrive after a
    // wait.
    if (!self) co_return;
    state_->mergeImport(*result);
    AppToast::success(this, QStringLiteral("นำเข้า ") + QString::number(result->items.size()) +
                                QStringLiteral(" รายการจากใบเสร็จเรียบร้อยแล้ว"));
  } catch (const std::exception& e) {
    if (!self) co_return;
    // An error may come while the loading view is on, so it is switched off here; otherwise the
    // screen would stay in it.
    state_->isLoading = false;
    emit state_->changed();
    AppToast::error(this,
                    QStringLiteral("เกิดข้อผิดพลาดในการสแกน: ") + failureText(e).remove(QStringLiteral("Exception: ")));
  }
}

// Leaves the page once: closed_ stops a second press from emitting finished or popping again. The
// signal goes out before the pop, while the page is still in place. This hides QWidget::close(),
// so a call through a QWidget pointer does not come here.
void IngredientReceiveScreen::close() {
  if (closed_) return;
  closed_ = true;
  emit finished(state_->hasChanges);
  if (Navigator* nav = Navigator::global()) nav->popPageOf(this);
}

// Escape and the Android back key leave through close(), so finished is emitted for them too.
// Returning without the base call keeps the event accepted, and it does not travel on to the
// parent.
void IngredientReceiveScreen::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Escape || e->key() == Qt::Key_Back) {
    close();
    return;
  }
  QWidget::keyPressEvent(e);
}

}  // namespace qv::ingredients
