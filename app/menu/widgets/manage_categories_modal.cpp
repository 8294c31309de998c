/*
 * Shows the category manager as a view over a shared state object that holds the categories, the
 * search query, the mode and the requests. show() packs its arguments into that state and opens
 * the dialog, and the constructor hands the state four callbacks for asking a name, confirming a
 * delete, showing a toast and closing. Taps, typing and drops call the state; its changed signal
 * leads back to rebuild(), which draws the controls and a new list from what the state then says.
 * The two prompts are coroutines that the state reaches through those callbacks.
 */
#include "menu/widgets/manage_categories_modal.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/start_detached.h"
#include "core/value_reader.h"
#include "ui/app_icons.h"
#include "ui/app_toast.h"
#include "ui/progress_ring.h"
#include "ui/reorder_drag_controller.h"
#include "ui/reorder_ui_widgets.h"
#include "ui/responsive_modal.h"
#include "ui/theme_tokens.h"
#include "ui/colour_scale.h"
#include "ui/catalogue/catalogue_parts.h"
#include "ui/layout.h"
#include "ui/widgets/form_kit.h"

namespace qv::menu {

namespace {

using CatState = ManageCategoriesModalState;
namespace form = ui::form;
namespace col = ui::colors;

// The button has no parent until a layout takes it in. fromRgba keeps the alpha held in ink, which
// the plain QColor(QRgb) constructor would drop.
QToolButton* iconButton(ui::Glyph g, QRgb ink, const QString& name, const QString& tip) {
  auto* b = new QToolButton;
  b->setObjectName(name);
  b->setIcon(ui::glyphIcon(g, QColor::fromRgba(ink)));
  b->setIconSize({18, 18});
  b->setFixedSize(34, 34);
  b->setToolTip(tip);
  b->setCursor(Qt::PointingHandCursor);
  b->setAutoRaise(true);
  return b;
}

// The id selector keeps the border and background on the row itself, so its labels and buttons
// don't inherit them. The name passed in must equal the row's object name, or the sheet matches
// nothing.
QString rowSheet(const QString& name) {
  return QStringLiteral("#%1{background:%2;border:1px solid %3;border-radius:12px;}")
      .arg(name, ui::css(ui::scale::kWhite), ui::css(ui::scale::kSlate200));
}

// A small dialog card the two prompts share.
QWidget* promptCard(const QString& name) {
  auto* card = new QWidget;
  card->setObjectName(name);
  card->setAttribute(Qt::WA_StyledBackground);
  card->setStyleSheet(QStringLiteral("#%1{background:%2;border-radius:20px;}").arg(name, ui::css(ui::scale::kWhite)));
  card->setMinimumWidth(340);
  return card;
}

}  // namespace

// The strings are taken by value because the coroutine goes on after its caller's own copies may
// be gone. A context that is already null gives none without opening a dialog.
QCoro::Task<std::optional<QString>> askCategoryName(QPointer<QWidget> context, QString title, QString hint,
                                                    QString initial) {
  if (!context) co_return std::nullopt;
  auto builder = [title, hint, initial]() -> QWidget* {
    QWidget* card = promptCard(QStringLiteral("category_name_prompt"));
    auto* field = form::lineField(hint);
    field->setObjectName(QStringLiteral("category_name_field"));
    field->setText(initial);
    auto* cancel = form::button(QStringLiteral("ยกเลิก"), form::outlined(col::kSlate500, ui::scale::kSlate200));
    auto* save = form::button(QStringLiteral("บันทึก"), form::filled(col::kSlate900));
    cancel->setObjectName(QStringLiteral("category_name_cancel"));
    save->setObjectName(QStringLiteral("category_name_save"));
    // The save button and the Return key share this check. "  Tea " finishes the dialog with
    // "Tea", while a name of spaces does nothing and leaves the dialog open for another try.
    const auto finishWithName = [card, field] {
      const QString name = field->text().trimmed();
      if (!name.isEmpty()) ui::ResponsiveModal::finish(card, name);
    };
    QObject::connect(save, &QPushButton::clicked, card, finishWithName);
    QObject::connect(field, &QLineEdit::returnPressed, card, finishWithName);
    // Cancel finishes with an invalid QVariant, which carries no name, so the caller gets none and
    // not an empty string.
    QObject::connect(cancel, &QPushButton::clicked, card, [card] { ui::ResponsiveModal::finish(card, QVariant()); });
    ui::hold(card, ui::column({form::label(title, {18, 800}), field, ui::row({ui::stretch(), cancel, save}, 8)}, 14,
                              {22, 20, 22, 20}));
    field->setFocus();
    return card;
  };
  ui::ResponsiveModalOptions o;
  o.asDialog = true;
  auto shown = ui::showResponsiveModalAs<QString>(context, builder, 400, o);
  const std::optional<QString> name = co_await std::move(shown);
  if (!name || name->trimmed().isEmpty()) co_return std::nullopt;
  co_return name->trimmed();
}

// Resolves to true for the Yes answer alone; cancelling, closing unanswered or a null context all
// count as no. An empty name is replaced by a general phrase without quotation marks.
QCoro::Task<bool> confirmCategoryDelete(QPointer<QWidget> context, QString name) {
  if (!context) co_return false;
  const QString shown = name.isEmpty() ? QStringLiteral("หมวดหมู่นี้") : QStringLiteral("\"") + name + "\"";
  ui::form::Question q;
  q.title = QStringLiteral("ยืนยันการลบหมวดหมู่");
  // This line is shown as rich text, so the name is escaped: a category called "A<b>" appears as
  // typed and can't alter the markup. Colour and name go in through one arg() call, which leaves a
  // "%1" inside the name alone.
  ui::form::QuestionLine question{
      QStringLiteral("คุณต้องการลบหมวดหมู่ <span style=\"color:%1;font-weight:700\">%2</span> ใช่หรือไม่?")
          .arg(ui::css(col::kError), shown.toHtmlEscaped()),
      {0, 0, 0}};
  question.rich = true;
  q.lines << question
          << form::QuestionLine{QStringLiteral("สินค้าในหมวดหมู่นี้จะไม่ถูกลบ แต่จะกลายเป็นไม่มีหมวดหมู่"),
                                {12, QFont::Normal, col::kSlate500}};
  q.no = QStringLiteral("ยกเลิก");
  q.yes = QStringLiteral("ลบหมวดหมู่");
  form::QuestionLook look =
      ui::catalogue::questionLook(QStringLiteral("category_delete_prompt"), QStringLiteral("category_delete_cancel"),
                                  QStringLiteral("category_delete_confirm"), 20, 340);
  look.equalButtons = false;
  look.maxWidth = 420;
  auto asked = form::ask(context, q, look);
  co_return co_await std::move(asked) == form::Answer::Yes;
}

// The task stays suspended while the dialog is open and carries no result; changes reach the
// caller through the three callbacks. The raw context pointer is used only before the suspension,
// so it has to be valid just at the call.
QCoro::Task<> ManageCategoriesModal::show(QWidget* context, QString brandId, QList<QVariantMap> categories,
                                          std::function<void(QList<QVariantMap>)> onCategoriesChanged,
                                          std::function<void(QString)> onCategoryDeleted,
                                          std::optional<QString> selectedCategoryId, bool isMaster,
                                          std::function<void(std::optional<QString>)> onSelectedCategoryChanged) {
  CatState::Params p;
  p.brandId = brandId;
  p.categories = categories;
  p.selectedCategoryId = selectedCategoryId;
  p.isMaster = isMaster;
  p.onCategoriesChanged = std::move(onCategoriesChanged);
  p.onCategoryDeleted = std::move(onCategoryDeleted);
  p.onSelectedCategoryChanged = std::move(onSelectedCategoryChanged);
  auto state = CatState::create(std::move(p));
  ui::ResponsiveModalOptions o;
  o.barrierColor = QColor(0, 0, 0, 128);
  o.asDialog = true;
  // The lambda copies the shared pointer, so this coroutine and the widget both own the state, and
  // it lasts until the later of the two is done.
  auto shown = ui::showResponsiveModal(
      context, [state] { return new ManageCategoriesModal(state); }, kWidth, o);
  co_await std::move(shown);
}

// The order matters: the callbacks are set before anything can ask for them, and the widgets that
// rebuild() touches are all created before its first call.
ManageCategoriesModal::ManageCategoriesModal(std::shared_ptr<ManageCategoriesModalState> state, QWidget* parent)
    : QWidget(parent), state_(std::move(state)) {
  setObjectName(QStringLiteral("manage_categories_modal"));
  setFixedWidth(kWidth);
  setMaximumHeight(kMaxHeight);
  setMinimumHeight(qMin(kMaxHeight, 420));

  // The state can outlive this widget, so the callbacks hold a guarded pointer. Once the widget is
  // gone, the two prompts receive a null context and answer none or false, and toast and close do
  // nothing.
  QPointer<ManageCategoriesModal> self(this);
  CatState::Ui ui;
  ui.askName = [self](QString title, QString hint, QString initial) {
    return askCategoryName(QPointer<QWidget>(self.data()), title, hint, initial);
  };
  ui.confirmDelete = [self](QString name) { return confirmCategoryDelete(QPointer<QWidget>(self.data()), name); };
  ui.toast = [self](CatState::Toast kind, QString message) {
    if (!self) return;
    ::AppToast::feedback(self->window(), kind, message);
  };
  ui.close = [self] {
    if (self) ui::ResponsiveModal::finish(self, QVariant());
  };
  state_->setUi(ui);
  // Naming this widget as the receiver makes Qt drop the connection when it is destroyed, so a
  // late signal can't reach a dead dialog.
  connect(state_.get(), &ManageCategoriesModalState::changed, this, &ManageCategoriesModal::rebuild);

  reorderSwitch_ = iconButton(ui::Glyph::Swap, col::kSlate900, QStringLiteral("category_reorder_switch"),
                              QStringLiteral("จัดเรียงหมวดหมู่"));
  form::HeaderLook headLook;
  headLook.title = {17, 800};
  headLook.subtitle = {12, QFont::Normal, col::kSlate500};
  headLook.spacing = 12;
  headLook.textSpacing = 2;
  headLook.alignMarkTop = headLook.alignEndTop = false;
  const form::Header head =
      form::header(this, form::glyphMark(ui::Glyph::Grid, ui::scale::kWhite, col::kSlate900, 40, 12, 20),
                   state_->title(), QStringLiteral("แก้ไขชื่อ หรือลบหมวดหมู่ที่ไม่ต้องการ"), headLook, {}, reorderSwitch_);
  // The search is cleared before the switch into reorder mode, because the drag list shows all
  // categories and the search field's text would no longer fit it. Leaving the mode finds the
  // field already empty.
  connect(reorderSwitch_, &QToolButton::clicked, this, [this] {
    if (!state_->isReorderMode()) search_->clear();
    state_->setReorderMode(!state_->isReorderMode());
  });

  search_ = form::lineField(QStringLiteral("ค้นหาหมวดหมู่..."), {}, QStringLiteral("🔍"));
  search_->setObjectName(QStringLiteral("category_search"));
  search_->setClearButtonEnabled(true);
  connect(search_, &QLineEdit::textChanged, this, [this](const QString& t) { state_->setSearchQuery(t); });

  note_ = form::label(QStringLiteral("แตะค้างแล้วลากเพื่อสลับลำดับหมวดหมู่ (หน้า POS จะแสดงตามนี้)"),
                      {12, QFont::Normal, col::kSlate500}, nullptr, form::Fit::Wrap);
  note_->setObjectName(QStringLiteral("category_reorder_note"));

  scroll_ = new QScrollArea;
  scroll_->setWidgetResizable(true);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
  scroll_->viewport()->setAutoFillBackground(false);

  bottom_ = form::button(QStringLiteral("เพิ่มหมวดหมู่ใหม่"), form::filled(col::kSlate900));
  bottom_->setObjectName(QStringLiteral("category_bottom_button"));
  // One button serves both modes, so the mode is read at the click and not when the connection is
  // made. A slot can't await, hence the detached start of the add request.
  connect(bottom_, &QPushButton::clicked, this, [this] {
    if (state_->isReorderMode())
      state_->finishReorder();
    else
      startDetached(state_->promptAddCategory());
  });

  // Only the scroll area has a stretch factor, so it takes the height left over when the search
  // field or the note is hidden.
  ui::hold(this, ui::column({head.layout, search_, note_, ui::item(scroll_, 1), bottom_}, 12, {20, 20, 20, 20}));
  // Must stay last: the search field, note, scroll area and bottom button have no initial value in
  // the class, and rebuild() uses all four.
  rebuild();
}

// The state may live on in show() or in a request still running, so it is told here that its
// dialog is going away.
ManageCategoriesModal::~ManageCategoriesModal() { state_->detach(); }

// Paints the white card itself with a corner radius of 24 and leaves the area outside the curve
// unpainted.
void ManageCategoriesModal::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  path.addRoundedRect(QRectF(rect()), 24, 24);
  p.fillPath(path, QColor::fromRgba(ui::scale::kWhite));
}

// The handlers capture the category by value, since the reference points into a list local to
// rebuild() that is gone before the first tap. A missing or absent name is shown as kNoName, but
// the map handed to the state stays unchanged.
QWidget* ManageCategoriesModal::normalRow(const QVariantMap& category) {
  const QString id = read::text(category.value("id"));
  QString name = read::text(category.value("name"));
  if (!category.contains(QStringLiteral("name")) || read::absent(category.value("name"))) name = CatState::kNoName;
  QPointer<ManageCategoriesModal> self(this);
  auto* row = new form::TapFrame([self, category] {
    if (self && !self->state_->isSaving()) self->state_->pick(category);
  });
  row->setObjectName(QStringLiteral("category_row"));
  row->setProperty("category_id", id);
  row->setAttribute(Qt::WA_StyledBackground);
  row->setStyleSheet(rowSheet(QStringLiteral("category_row")));
  row->setMinimumHeight(52);
  auto* icon = form::mark(form::glyphMark(ui::Glyph::Grid, col::kSlate500, col::kSlate100, 32, 9, 16));
  auto* label = form::label(name, {14, QFont::DemiBold}, nullptr, form::Fit::OneLine);
  label->setObjectName(QStringLiteral("category_name"));
  auto* edit =
      iconButton(ui::Glyph::EditCalendar, col::kSlate500, QStringLiteral("category_edit"), QStringLiteral("แก้ไขชื่อ"));
  auto* remove = iconButton(ui::Glyph::Delete, col::kError, QStringLiteral("category_delete"), QStringLiteral("ลบ"));
  // The request runs on after the click returns, and a rebuild may delete this row and its buttons
  // meanwhile. So it takes the captured copy and the state, and nothing from the row.
  connect(edit, &QToolButton::clicked, this, [self, category] {
    if (self) startDetached(self->state_->promptEditCategory(category));
  });
  connect(remove, &QToolButton::clicked, this, [self, category] {
    if (self) startDetached(self->state_->confirmDeleteCategory(category));
  });
  QWidget* badge = nullptr;
  // Ids are compared as text. Without a selection, no row gets the badge, even one whose own id is
  // empty.
  const auto selected = state_->selectedCategoryId();
  if (selected && *selected == id) {
    badge = form::pill(QStringLiteral("เลือกอยู่"), col::kBrandGreenDark, col::kBrandGreenPale);
    badge->setObjectName(QStringLiteral("category_selected_badge"));
  }
  auto* h = ui::row({icon, ui::item(label, 1)}, 10, {12, 8, 8, 8});
  if (badge) h->addWidget(badge);
  h->addWidget(edit);
  h->addWidget(remove);
  row->setLayout(h);
  return row;
}

// The row for reorder mode has no tap action or buttons that could compete with the long press.
// The position is the number shown to the user, counted from 1.
QWidget* ManageCategoriesModal::dragRow(const QVariantMap& category, int position) {
  auto* row = new QFrame;
  row->setObjectName(QStringLiteral("category_drag_row"));
  row->setProperty("category_id", read::text(category.value("id")));
  row->setAttribute(Qt::WA_StyledBackground);
  row->setStyleSheet(rowSheet(QStringLiteral("category_drag_row")));
  row->setMinimumHeight(52);
  QString name = read::text(category.value("name"));
  if (read::absent(category.value("name"))) name = CatState::kNoName;
  auto* pos = form::pill(QString::number(position), ui::scale::kWhite, col::kSlate900);
  auto* label = form::label(name, {14, QFont::DemiBold}, nullptr, form::Fit::OneLine);
  auto* handle = form::mark(form::glyphMark(ui::Glyph::DragHandle, col::kSlate500, 0, 0, 0, 20));
  row->setLayout(ui::row({pos, ui::item(label, 1), handle}, 10, {12, 8, 12, 8}));
  return row;
}

// Runs at construction, on each changed signal and after a drop that moves nothing. The controls
// are refreshed every time, but the list is left alone while a row is being dragged. Otherwise the
// whole list is made anew, so pointers to old rows must not be kept.
void ManageCategoriesModal::rebuild() {
  const bool reorder = state_->isReorderMode();
  reorderSwitch_->setVisible(state_->showsReorderSwitch());
  reorderSwitch_->setIcon(ui::glyphIcon(reorder ? ui::Glyph::Check : ui::Glyph::Swap,
                                        QColor::fromRgba(reorder ? ui::scale::kWhite : col::kSlate900)));
  reorderSwitch_->setToolTip(reorder ? QStringLiteral("เสร็จสิ้น") : QStringLiteral("จัดเรียงหมวดหมู่"));
  // The button is 34 pixels square, so a radius of 17 makes the dark background a circle. The
  // empty sheet removes it again outside reorder mode.
  reorderSwitch_->setStyleSheet(
      reorder ? QStringLiteral("QToolButton{background:%1;border-radius:17px;}").arg(ui::css(col::kSlate900))
              : QString());
  search_->setVisible(state_->showsSearch());
  note_->setVisible(reorder);
  bottom_->setText(reorder ? QStringLiteral("เสร็จสิ้นการจัดเรียง") : QStringLiteral("เพิ่มหมวดหมู่ใหม่"));
  // In reorder mode the button stays enabled even during a save, so there is a way out of the
  // mode; otherwise a running save blocks adding.
  bottom_->setEnabled(reorder || !state_->isSaving());

  if (drag_ && drag_->isDragging()) return;  // the lifted row keeps its list until it lands
  list_ = new QWidget;
  list_->setObjectName(QStringLiteral("category_list"));
  list_->setAttribute(Qt::WA_StyledBackground);
  list_->setStyleSheet(QStringLiteral("#category_list{background:%1;}").arg(ui::css(ui::scale::kWhite)));
  listLayout_ = new QVBoxLayout(list_);
  listLayout_->setContentsMargins(0, 0, 0, 0);
  listLayout_->setSpacing(8);
  // The old controller served the list now being replaced. Only the reorder branch makes a new
  // one, so null means that no drag list is showing, which the check above and onDragEnded() rely
  // on.
  drag_ = nullptr;
  // Saving is tested before the mode, so a save begun in reorder mode also shows the ring and
  // offers no rows to drag.
  if (state_->isSaving()) {
    listLayout_->addStretch();
    listLayout_->addWidget(new ui::ProgressRing(36, QColor::fromRgba(col::kSlate900)), 0, Qt::AlignCenter);
    listLayout_->addStretch();
  } else if (reorder) {
    drag_ = new ui::ReorderDragController(list_);
    drag_->setLongPressMs(250);
    // The controller gets the full list in the same order as the rows attached below, and under
    // the same ids, so its order can later be compared with the state's.
    drag_->setRows(state_->categoriesList());
    int i = 0;
    for (const QVariantMap& c : state_->categoriesList()) {
      QWidget* r = dragRow(c, ++i);
      listLayout_->addWidget(r);
      drag_->attach(r, read::text(c.value("id")));
    }
    listLayout_->addStretch();
    // The queued connection lets the controller finish emitting before onDragEnded() runs, since
    // that may rebuild and discard the list the controller is working on. By then drag_ may have
    // changed, so the slot checks it again.
    connect(drag_, &ui::ReorderDragController::dragEnded, this, &ManageCategoriesModal::onDragEnded,
            Qt::QueuedConnection);
  } else {
    const QList<QVariantMap> shown = state_->filteredCategories();
    if (shown.isEmpty()) {
      auto* empty = form::label(state_->emptyText(), {14, QFont::Normal, col::kSlate500});
      empty->setObjectName(QStringLiteral("category_empty"));
      auto* icon = form::mark(form::glyphMark(ui::Glyph::Grid, col::kSlate500, col::kSlate100, 56, 16, 28));
      listLayout_->addStretch();
      listLayout_->addWidget(icon, 0, Qt::AlignCenter);
      listLayout_->addWidget(empty, 0, Qt::AlignCenter);
      listLayout_->addStretch();
    } else {
      for (const QVariantMap& c : shown) listLayout_->addWidget(normalRow(c));
      // The stretch takes the spare height, so a short list stays at the top with its rows at
      // their own height.
      listLayout_->addStretch();
    }
  }
  // Setting the widget gives the scroll area ownership and deletes the previous list with its
  // rows. It comes after filling because QScrollArea expects the layout to be in place already.
  scroll_->setWidget(list_);
}

// Works out the move by finding the dragged id in the state's order and in the controller's. A
// cancelled or unchanged drag still rebuilds, because updates to the list were held back while the
// row was lifted.
void ManageCategoriesModal::onDragEnded(const QString& id, bool cancelled) {
  if (cancelled || !drag_ || !drag_->orderChanged()) {
    rebuild();
    return;
  }
  // With A, B, C, dragging A to the end gives from 0 and to 2, and the state is asked to move 0 to
  // 3. Dragging C to the front gives from 2 and to 0, passed on as they are.
  int from = -1, to = -1;
  const QList<QVariantMap>& before = state_->categoriesList();
  for (int i = 0; i < before.size(); ++i)
    if (read::text(before[i].value("id")) == id) from = i;
  const QList<QVariantMap>& after = drag_->rows();
  for (int i = 0; i < after.size(); ++i)
    if (read::text(after[i].value("id")) == id) to = i;
  // An id found in only one of the lists leaves a -1, for example when the category was removed
  // during the drag. The drop is then ignored and the state's order is drawn again.
  if (from < 0 || to < 0 || from == to) {
    rebuild();
    return;
  }
  // The drop counts the dragged row as still in its place.
  state_->moveRow(from, from < to ? to + 1 : to);
}

}  // namespace qv::menu
