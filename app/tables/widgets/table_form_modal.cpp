/*
 * Builds the table form once, in the constructor, and then drives it from form_. Edits in the
 * fields and taps on the buttons write into form_, and refresh() turns form_ back into texts, chip
 * looks and visible groups, so a change of mode keeps what was typed in the other one. save()
 * takes a finished record or batch out of form_, closes the dialog and only then starts the work
 * on the screen's state. Leaving without saving goes through requestClose(), which asks first when
 * something was changed. The screen's state is held weakly and locked for each use, so the form
 * does not keep it alive.
 */
#include "tables/widgets/table_form_modal.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QUuid>
#include <QVBoxLayout>

#include "core/start_detached.h"
#include "core/value_reader.h"
#include "tables/table_management_screen_state.h"
#include "tables/tables_dialogs.h"
#include "tables/widgets/tables_looks.h"
#include "ui/colour_scale.h"
#include "ui/app_icons.h"
#include "ui/app_toast.h"
#include "ui/layout.h"
#include "ui/responsive_modal.h"
#include "ui/theme_tokens.h"
#include "ui/widgets/form_kit.h"

namespace qv::tables {

namespace {

namespace tok = ui::colors;

// Collects what the form starts from: the edited table, if there is one, the zone selected on the
// screen and the suggestions for a new name. The position counts from 1, so a table at index 2 of
// the sorted list gets 3.
TableFormState::Opening openingFor(const TableManagementScreenState& s, const std::optional<QVariantMap>& table) {
  TableFormState::Opening o;
  o.table = table;
  if (table) {
    // Where the table stands among all of them, as the screen orders them:
    // deletes leave gaps in the stored sort orders.
    const QString id = read::trimmed(table->value("id"));
    const QList<QVariantMap> sorted = s.sortedAllTables();
    // A table without an id skips the search; otherwise it would match another one whose id is
    // empty as well.
    for (qsizetype i = 0; i < sorted.size() && !id.isEmpty(); ++i)
      if (read::trimmed(sorted[i].value("id")) == id) o.displayPosition = i + 1;
  }
  o.selectedZone = s.selectedZone;
  o.defaultPrefix = s.findDefaultPrefix();
  o.nextNumber = s.findNextTableNumber();
  return o;
}

// The form's chips are 30 px high; the look carries it, so that a chip
// restyled on a change of mode keeps it (a button's own least height is 44).
ui::form::ButtonLook chipLook(bool on, QRgb accent = tok::kSlate900) {
  // The accent only shows on a chip that is on. A chip that is off gets the same slate outline
  // whatever accent was passed.
  ui::form::ButtonLook look =
      on ? ui::form::filled(accent) : ui::form::outlined(ui::scale::kSlate700, ui::scale::kSlate200);
  look.height = 30;
  return look;
}

QPushButton* chipButton(const QString& text, bool on) {
  auto* b = ui::form::button(text, chipLook(on));
  b->setMaximumHeight(30);
  return b;
}

// Breaks the items into rows by count, not by width: 10 items at 4 per row give rows of 4, 4 and
// 2. Each row joins the box's layout before its items are added, so the items become children of
// the box right away. An empty list gives an empty box, and perRow must not be 0.
QWidget* flowRow(const QList<QWidget*>& items, int perRow) {
  auto* box = new QWidget;
  auto* v = new QVBoxLayout(box);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(6);
  QHBoxLayout* h = nullptr;
  for (int i = 0; i < items.size(); ++i) {
    if (i % perRow == 0) {
      h = new QHBoxLayout;
      h->setSpacing(6);
      v->addLayout(h);
    }
    h->addWidget(items[i]);
  }
  // Only the last row gets the stretch, which keeps its items together at the left when the row is
  // not full.
  if (h) h->addStretch();
  return box;
}

// Shows the question over the context and waits for the answer. Only the result "discard" gives
// true: the other button, an empty result or a context that is already gone all count as keeping
// the input.
QCoro::Task<bool> askDiscard(QPointer<QWidget> context) {
  if (!context) co_return false;
  auto builder = []() -> QWidget* {
    auto* card = new QWidget;
    card->setObjectName(QStringLiteral("table_discard_dialog"));
    card->setAttribute(Qt::WA_StyledBackground);
    card->setStyleSheet(
        QStringLiteral("#table_discard_dialog{background:%1;border-radius:24px;}").arg(ui::css(ui::scale::kWhite)));
    auto* icon =
        ui::form::mark(ui::form::glyphMark(ui::Glyph::Exclamation, tok::kWarning, ui::scale::kOrange50, 52, 26, 28));
    auto* keep = ui::form::button(QStringLiteral("แก้ไขต่อ"), ui::form::outlined(tok::kSlate500, ui::scale::kSlate200));
    auto* drop = ui::form::button(QStringLiteral("ละทิ้ง"), ui::form::filled(tok::kError));
    keep->setObjectName(QStringLiteral("table_discard_cancel"));
    drop->setObjectName(QStringLiteral("table_discard_confirm"));
    // Each button finishes the card with its own word, and that word is the value the co_await
    // below receives.
    QObject::connect(keep, &QPushButton::clicked, card,
                     [card] { ui::ResponsiveModal::finish(card, QStringLiteral("cancel")); });
    QObject::connect(drop, &QPushButton::clicked, card,
                     [card] { ui::ResponsiveModal::finish(card, QStringLiteral("discard")); });
    auto* text = ui::form::label(QStringLiteral("ข้อมูลที่คุณกรอกไว้จะไม่ถูกบันทึก\nคุณแน่ใจหรือไม่ที่จะละทิ้งการแก้ไขนี้?"),
                                 {14, QFont::Normal, tok::kSlate500}, nullptr, ui::form::Fit::Wrap);
    text->setAlignment(Qt::AlignCenter);
    ui::hold(card, ui::column({ui::item(icon, 0, Qt::AlignHCenter),
                               ui::item(ui::form::label(TableFormModal::kDiscardTitle, {18, 800}), 0, Qt::AlignHCenter),
                               text, ui::row({ui::item(keep, 1), ui::item(drop, 1)}, 8)},
                              12, {22, 20, 22, 20}));
    return card;
  };
  ui::ResponsiveModalOptions o;
  o.asDialog = true;
  auto shown = ui::showResponsiveModal(context, builder, 400, o);
  const QVariant answer = co_await std::move(shown);
  co_return answer.toString() == QLatin1String("discard");
}

}  // namespace

// The screen must not be null here, since the initialisers read from it at once; open() checks
// this before it builds a form. The zone names are read once and stay the same while the form is
// open. The idempotency key is also made once, so it belongs to this opening of the form and not
// to a single press of the save button.
TableFormModal::TableFormModal(std::shared_ptr<TableManagementScreenState> screen, std::optional<QVariantMap> table,
                               QWidget* parent)
    : QWidget(parent),
      screen_(screen),
      form_(openingFor(*screen, table)),
      idempotencyKey_(QUuid::createUuid().toString(QUuid::WithoutBraces)),
      zones_(screen->storeExistingZones()) {
  setObjectName(QStringLiteral("table_form"));
  setAttribute(Qt::WA_StyledBackground);
  setStyleSheet(QStringLiteral("#table_form{background:%1;border-radius:24px;}").arg(ui::css(ui::scale::kWhite)));
  // Lets the form itself take the focus, so that keyPressEvent() can get Escape when no field has
  // it.
  setFocusPolicy(Qt::StrongFocus);

  // Header.
  auto* header = new QWidget;
  const ui::form::Header head = ui::form::header(header, {}, form_.title(), form_.subtitle(), tables_looks::sheetHead(),
                                                 QStringLiteral("table_form_close"));
  title_ = head.title;
  subtitle_ = head.subtitle;
  connect(head.close, &QPushButton::clicked, this, [this] { requestClose(); });
  head.layout->setContentsMargins(20, 16, 12, 8);
  header->setLayout(head.layout);

  // Tabs (new tables only).
  singleTab_ = chipButton(QStringLiteral("โต๊ะเดี่ยว"), true);
  batchTab_ = chipButton(QStringLiteral("เพิ่มทีละหลายโต๊ะ"), false);
  singleTab_->setObjectName(QStringLiteral("table_form_single_tab"));
  batchTab_->setObjectName(QStringLiteral("table_form_batch_tab"));
  connect(singleTab_, &QPushButton::clicked, this, [this] { setBatch(false); });
  connect(batchTab_, &QPushButton::clicked, this, [this] { setBatch(true); });
  tabs_ = ui::hold(new QWidget, ui::row({ui::item(singleTab_, 1), ui::item(batchTab_, 1)}, 6));
  // An edit concerns one table and has no tabs; setBatch() refuses the switch in that case too.
  tabs_->setVisible(!form_.isEdit());

  const ui::form::TextLook caption{13, QFont::Bold, ui::scale::kSlate700};
  // One table and edit.
  label_ = ui::form::lineField(QStringLiteral("เช่น T-1, PP"));
  label_->setObjectName(QStringLiteral("table_form_label"));
  label_->setText(form_.labelText);
  // The label and the sort order are only stored as typed, without a refresh(). save() turns them
  // into a record later.
  connect(label_, &QLineEdit::textChanged, this, [this](const QString& t) { form_.labelText = t; });
  sortOrder_ = ui::form::lineField(QStringLiteral("ปล่อยว่าง = เรียงตามชื่อโต๊ะอัตโนมัติ"));
  sortOrder_->setObjectName(QStringLiteral("table_form_sort_order"));
  // This only hints which on-screen keyboard to show. QLineEdit still accepts letters, so the
  // stored text is not sure to be a number.
  sortOrder_->setInputMethodHints(Qt::ImhDigitsOnly);
  sortOrder_->setText(form_.sortOrderText);
  connect(sortOrder_, &QLineEdit::textChanged, this, [this](const QString& t) { form_.sortOrderText = t; });

  // Batch.
  autoRadio_ = chipButton(QStringLiteral("เรียงลำดับอัตโนมัติ"), true);
  listRadio_ = chipButton(QStringLiteral("พิมพ์รายชื่อเอง"), false);
  autoRadio_->setObjectName(QStringLiteral("table_form_auto"));
  listRadio_->setObjectName(QStringLiteral("table_form_typed"));
  connect(autoRadio_, &QPushButton::clicked, this, [this] { setAutoNumbering(true); });
  connect(listRadio_, &QPushButton::clicked, this, [this] { setAutoNumbering(false); });
  prefix_ = ui::form::lineField(QStringLiteral("เช่น T-, โต๊ะ "));
  prefix_->setObjectName(QStringLiteral("table_form_prefix"));
  // The text is set before the signal is connected, here and for the start number and the zone.
  // Otherwise textChanged would run refresh() now, while widgets it uses, such as save_ and
  // zoneChips_, are not built yet.
  prefix_->setText(form_.prefixText);
  connect(prefix_, &QLineEdit::textChanged, this, [this](const QString& t) {
    form_.prefixText = t;
    refresh();
  });
  start_ = ui::form::lineField(QStringLiteral("1"));
  start_->setObjectName(QStringLiteral("table_form_start"));
  start_->setInputMethodHints(Qt::ImhDigitsOnly);
  start_->setText(form_.startNumberText);
  connect(start_, &QLineEdit::textChanged, this, [this](const QString& t) {
    form_.startNumberText = t;
    refresh();
  });
  minus_ = chipButton(QStringLiteral("−"), false);
  plus_ = chipButton(QStringLiteral("+"), false);
  minus_->setObjectName(QStringLiteral("table_form_minus"));
  plus_->setObjectName(QStringLiteral("table_form_plus"));
  count_ = ui::form::label({}, {16, QFont::Bold});
  count_->setObjectName(QStringLiteral("table_form_count"));
  connect(minus_, &QPushButton::clicked, this, [this] {
    form_.addToBatchCount(-1);
    refresh();
  });
  connect(plus_, &QPushButton::clicked, this, [this] {
    form_.addToBatchCount(1);
    refresh();
  });
  QList<QWidget*> quick;
  // The group below places these buttons by index, quick[0] to quick[2], so this list and that row
  // have to change together.
  for (int n : {1, 5, 10}) {
    auto* b = chipButton(QStringLiteral("+%1").arg(n), false);
    b->setObjectName(QStringLiteral("table_form_quick_%1").arg(n));
    connect(b, &QPushButton::clicked, this, [this, n] {
      form_.addToBatchCount(n);
      refresh();
    });
    quick << b;
  }
  autoGroup_ = ui::hold(
      new QWidget,
      ui::column(
          {ui::row({ui::item(ui::form::formRow(QStringLiteral("คำนำหน้า"), prefix_, caption), 1),
                    ui::item(ui::form::formRow(QStringLiteral("เลขเริ่มต้น"), start_, caption), 1)},
                   10),
           ui::form::label(QStringLiteral("จำนวนโต๊ะที่จะสร้าง"), caption),
           ui::row({minus_, ui::item(count_, 0, Qt::AlignCenter), plus_, ui::stretch(), quick[0], quick[1], quick[2]},
                   8)},
          8));
  list_ = new QPlainTextEdit;
  list_->setObjectName(QStringLiteral("table_form_list"));
  list_->setPlaceholderText(QStringLiteral("เช่น VIP-1, VIP-2, T-10, บาร์ 1"));
  list_->setInputMethodHints(Qt::ImhMultiLine);
  list_->setFixedHeight(78);
  // Unlike QLineEdit, this signal does not carry the text, so it is read back from the editor.
  connect(list_, &QPlainTextEdit::textChanged, this, [this] {
    form_.tableListText = list_->toPlainText();
    refresh();
  });
  listGroup_ = ui::hold(
      new QWidget,
      ui::column({ui::form::formRow(QStringLiteral("รายชื่อโต๊ะ (คั่นด้วยจุลภาค , หรือขึ้นบรรทัดใหม่)"), list_, caption)}, 0));
  previewTitle_ = ui::form::label({}, {13, QFont::Bold, ui::scale::kSlate700});
  previewTitle_->setObjectName(QStringLiteral("table_form_preview_title"));
  preview_ = new QWidget;
  auto* previewScroll = new QScrollArea;
  previewScroll->setWidgetResizable(true);
  previewScroll->setFrameShape(QFrame::NoFrame);
  previewScroll->setFixedHeight(96);
  // The scroll area takes over preview_, which stays the same widget for the life of the form.
  // rebuildPreview() only swaps what is inside it.
  previewScroll->setWidget(preview_);
  previewScroll->setObjectName(QStringLiteral("table_form_preview"));

  // Zone picker (every mode).
  zone_ = ui::form::lineField(QStringLiteral("ระบุชื่อโซนของร้าน (ปล่อยว่าง = ทั่วไป)"));
  zone_->setObjectName(QStringLiteral("table_form_zone"));
  zone_->setText(form_.zoneText);
  connect(zone_, &QLineEdit::textChanged, this, [this](const QString& t) {
    form_.zoneText = t;
    refresh();
  });
  zoneChips_ = new QWidget;
  auto* zonePicker = ui::hold(
      new QWidget, ui::column({ui::form::formRow(QStringLiteral("โซน / พื้นที่โต๊ะ"), zone_, caption), zoneChips_}, 6));

  singleGroup_ =
      ui::hold(new QWidget, ui::column({ui::form::formRow(QStringLiteral("ชื่อเบอร์โต๊ะ *"), label_, caption)}, 0));
  // sortGroup and previewGroup have no member of their own. refresh() finds them by object name,
  // so those names must match the ones it looks up.
  auto* sortGroup = ui::form::formRow(QStringLiteral("ลำดับการแสดงผล (#1, #2...)"), sortOrder_, caption);
  batchGroup_ = ui::hold(new QWidget,
                         ui::column({ui::row({autoRadio_, listRadio_, ui::stretch()}, 6), autoGroup_, listGroup_}, 10));
  auto* previewGroup = ui::hold(new QWidget, ui::column({previewTitle_, previewScroll}, 6));
  previewGroup->setObjectName(QStringLiteral("table_form_preview_group"));

  auto* bodyContent = new QWidget;
  bodyContent->setLayout(
      ui::column({singleGroup_, batchGroup_, zonePicker, sortGroup, previewGroup, ui::stretch()}, 14, {20, 4, 20, 8}));
  auto* bodyScroll = new QScrollArea;
  bodyScroll->setWidgetResizable(true);
  bodyScroll->setFrameShape(QFrame::NoFrame);
  bodyScroll->setWidget(bodyContent);
  bodyScroll->setMinimumHeight(260);

  // Footer.
  save_ = ui::form::button({}, ui::form::filled(tok::kBrandGreen));
  save_->setObjectName(QStringLiteral("table_form_save"));
  connect(save_, &QPushButton::clicked, this, [this] { save(); });
  auto* footer = new QWidget;
  // delete_ and qr_ are made only for an edit and stay null for new tables.
  if (form_.isEdit()) {
    delete_ = ui::form::button(QStringLiteral("ลบโต๊ะ"), ui::form::outlined(tok::kError, tok::kError));
    delete_->setObjectName(QStringLiteral("table_form_delete"));
    connect(delete_, &QPushButton::clicked, this, [this] {
      // The table and the weak pointer are copied out before close(), so that nothing after it
      // reads members of a form that may be gone. The form closes with false, because
      // confirmDelete() has not run yet at that point.
      const QVariantMap table = *form_.initialTableData;
      auto weak = screen_;
      close(false);
      if (auto s = weak.lock()) startDetached(s->confirmDelete(table));
    });
    // The table's QR dialog opens over the form, which stays as it was.
    qr_ = ui::form::button(QStringLiteral("QR Code"), ui::form::outlined(ui::scale::kSlate700, ui::scale::kSlate200));
    qr_->setObjectName(QStringLiteral("table_form_qr"));
    connect(qr_, &QPushButton::clicked, this, [this] {
      auto s = screen_.lock();
      if (!s) return;
      // A request without a brand id ends in a toast; the QR dialog is not opened for it.
      const TableQrRequest request = s->tableQrRequest(*form_.initialTableData);
      if (request.brandId.isEmpty()) {
        ::AppToast::error(window(), TableManagementScreenState::kNoStore);
        return;
      }
      startDetached(dialogs().showTableQr(this, request));
    });
    footer->setLayout(ui::row({delete_, qr_, ui::item(save_, 1)}, 10, {20, 8, 20, 16}));
  } else {
    footer->setLayout(ui::row({ui::item(save_, 1)}, 10, {20, 8, 20, 16}));
  }
  // Rows that only some modes show.
  sortGroup->setObjectName(QStringLiteral("table_form_sort_group"));
  // This puts all the groups under the form. It has to come before refresh(), whose findChild()
  // calls only search the form's descendants and whose results are used without a null check.
  setLayout(ui::column({header, ui::item(tabs_, 0), ui::item(bodyScroll, 1), footer}, 6, {0, 0, 0, 0}));
  // Item 1 is the row of tabs, by its place in the column above. Putting another row before it
  // would give these margins to the wrong widget.
  if (!form_.isEdit()) layout()->itemAt(1)->widget()->setContentsMargins(20, 0, 20, 0);
  // Brings the widgets in line with form_ for the first time. The on and off looks given to
  // chipButton() above are only starting values, and the save button and the count have no text
  // until now.
  refresh();
}

// Does nothing without a context or a screen. The builder holds the screen's state strongly until
// it makes the form, which then keeps only a weak pointer.
void TableFormModal::open(QWidget* context, std::shared_ptr<TableManagementScreenState> screen,
                          std::optional<QVariantMap> table) {
  if (!context || !screen) return;
  ui::ResponsiveModalOptions o;
  o.barrierDismissible = false;
  o.mobileTopRadius = 24;
  startDetached(ui::showResponsiveModal(
      context, [screen, table] { return new TableFormModal(screen, table); }, kMaxWidth, o));
}

// Changes only the flag. The label, prefix, count and typed list stay in form_, so going back and
// forth between the tabs loses no input.
void TableFormModal::setBatch(bool batch) {
  if (form_.isEdit()) return;
  form_.isBatch = batch;
  refresh();
}

void TableFormModal::setAutoNumbering(bool autoNumbering) {
  form_.isAutoNumbering = autoNumbering;
  refresh();
}

// Derives the widgets from form_ and writes nothing back, so it may be called again at any time
// once the constructor has built everything. It has to follow each change to a value that is shown
// here.
void TableFormModal::refresh() {
  title_->setText(form_.title());
  if (subtitle_) subtitle_->setText(form_.subtitle());  // the head leaves out an empty subtitle
  const bool batch = form_.isBatch && !form_.isEdit();
  ui::form::restyle(singleTab_, chipLook(!batch));
  ui::form::restyle(batchTab_, chipLook(batch));
  ui::form::restyle(autoRadio_, chipLook(form_.isAutoNumbering, tok::kBrandGreen));
  ui::form::restyle(listRadio_, chipLook(!form_.isAutoNumbering, tok::kBrandGreen));
  singleGroup_->setVisible(!batch);
  findChild<QWidget*>(QStringLiteral("table_form_sort_group"))->setVisible(!batch);
  batchGroup_->setVisible(batch);
  // Both groups sit inside batchGroup_, so for a single table they stay hidden whatever this flag
  // says.
  autoGroup_->setVisible(form_.isAutoNumbering);
  listGroup_->setVisible(!form_.isAutoNumbering);
  findChild<QWidget*>(QStringLiteral("table_form_preview_group"))->setVisible(batch);
  count_->setText(QString::number(form_.batchCount) + QStringLiteral(" โต๊ะ"));
  // Minus works down to 1 and plus up to 100: at 99 it is still enabled and takes the last step.
  // The quick buttons are not disabled here, so at 99 the +10 button still asks addToBatchCount()
  // for ten more.
  minus_->setEnabled(form_.batchCount >= 2);
  plus_->setEnabled(form_.batchCount <= 99);
  save_->setText(form_.saveText());
  rebuildZoneChips();
  // The preview is hidden in the other modes and can be left as it is. Switching to batch runs
  // through here too, so it is rebuilt whenever it comes into view.
  if (batch) rebuildPreview();
}

// Makes new chips on each refresh(), so that the chip matching the zone field is the one that is
// lit. The field is trimmed for the comparison: " VIP " lights the chip "VIP", while "vip" does
// not.
void TableFormModal::rebuildZoneChips() {
  QList<QWidget*> chips;
  for (const QString& z : zones_) {
    auto* b = chipButton(z, z == form_.zoneText.trimmed());
    b->setObjectName(QStringLiteral("table_form_zone_chip"));
    // A tap goes through the field: setText() emits textChanged, which stores the zone and calls
    // refresh(), and that builds these chips anew. When the field already holds exactly this text,
    // no signal comes and nothing changes.
    connect(b, &QPushButton::clicked, this, [this, z] { zone_->setText(z); });
    chips << b;
  }
  QWidget* box = flowRow(chips, 4);
  // A widget takes one layout only and Qt refuses a second, so the first one is kept and emptied
  // on later calls.
  auto* holder = zoneChips_->layout() ? zoneChips_->layout() : new QVBoxLayout(zoneChips_);
  holder->setContentsMargins(0, 0, 0, 0);
  ui::clearLayout(holder);
  holder->addWidget(box);
}

// The title counts all the labels, while at most kPreviewChips of them get a chip. The rest share
// one last pill: with kPreviewChips + 3 labels it says 3.
void TableFormModal::rebuildPreview() {
  const QStringList labels = form_.batchLabels();
  previewTitle_->setText(QStringLiteral("ตัวอย่างโต๊ะที่จะสร้าง (%1 โต๊ะ)").arg(labels.size()));
  QList<QWidget*> chips;
  for (int i = 0; i < labels.size() && i < TableFormState::kPreviewChips; ++i) {
    auto* c = ui::form::pill(labels[i], tok::kBrandGreenDark, ui::scale::kGreen50);
    c->setObjectName(QStringLiteral("table_form_preview_chip"));
    chips << c;
  }
  if (labels.size() > TableFormState::kPreviewChips) {
    auto* more = ui::form::pill(QStringLiteral("+ อีก %1 โต๊ะ").arg(labels.size() - TableFormState::kPreviewChips),
                                tok::kSlate500, tok::kSlate100);
    more->setObjectName(QStringLiteral("table_form_preview_more"));
    chips << more;
  }
  // No labels means nothing to create yet, for example while the typed list is empty, so a short
  // note takes the place of the chips.
  QWidget* box = chips.isEmpty() ? ui::form::label(QStringLiteral("ยังไม่มีรายชื่อโต๊ะ"), {13, QFont::Normal, tok::kSlate500})
                                 : flowRow(chips, 6);
  auto* holder = preview_->layout() ? preview_->layout() : new QVBoxLayout(preview_);
  holder->setContentsMargins(0, 0, 0, 0);
  ui::clearLayout(holder);
  holder->addWidget(box);
}

// Checks the input, closes the form and then hands the work to the screen's state. The local
// shared pointer keeps that state alive after the form is gone. If the state no longer exists,
// nothing happens and the form stays open.
void TableFormModal::save() {
  auto s = screen_.lock();
  if (!s) return;
  if (form_.isBatch && !form_.isEdit()) {
    if (form_.batchLabels().isEmpty()) {
      ::AppToast::warning(window(), TableFormState::kEmptyBatch);
      return;
    }
    // The passcode is passed as a function, not as a value, so that batchEntries() can draw more
    // than one.
    const QList<QVariantMap> entries = form_.batchEntries([s] { return s->generatePasscode(); });
    // Copied before close() for the same reason as the entries: the members may not be there
    // afterwards. The true given to close() means that a save was asked for, as the save itself
    // starts after it.
    const QString key = idempotencyKey_;
    close(true);
    startDetached(s->saveBatchTables(entries, key));
    return;
  }
  // Only a new table gets a fresh passcode; an edit passes an empty string in its place.
  const std::optional<QVariantMap> record = form_.singleRecord(form_.isEdit() ? QString() : s->generatePasscode());
  if (!record) return;  // a blank label: the form stays open
  const QString key = idempotencyKey_;
  close(true);
  startDetached(s->saveTableData(*record, key));
}

// Closes at once when nothing was changed and asks otherwise. While the question is open, asking_
// makes further calls return, so pressing Escape or the × again does not stack a second question.
void TableFormModal::requestClose() {
  if (asking_) return;
  if (!form_.hasUnsavedChanges()) {
    close(false);
    return;
  }
  asking_ = true;
  QPointer<TableFormModal> self(this);
  // The pointer is a parameter and not a capture on purpose. Parameters are copied into the
  // coroutine's frame, while captures live in the lambda object, which is gone once requestClose()
  // returns and the coroutine may still be waiting.
  auto run = [](QPointer<TableFormModal> me) -> QCoro::Task<> {
    auto asking = askDiscard(QPointer<QWidget>(me.data()));
    const bool discard = co_await std::move(asking);
    // The form can be destroyed while the question is open; the QPointer is null then and no
    // member may be used.
    if (!me) co_return;
    // Cleared for either answer, so that after going on with the edit the next attempt to leave
    // asks again.
    me->asking_ = false;
    if (discard) me->close(false);
  };
  startDetached(run(self));
}

// Ends the modal with this value as its result. The name hides QWidget::close(), so a call inside
// this class comes here and needs the argument.
void TableFormModal::close(bool saved) { ui::ResponsiveModal::finish(this, saved); }

// Escape takes the same way out as the × and is not passed on, so it cannot skip the question
// about unsaved input.
void TableFormModal::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Escape) {
    requestClose();
    return;
  }
  QWidget::keyPressEvent(e);
}

}  // namespace qv::tables
