/*
 * Lets the user add, rename, reorder and delete zones and move tables between them, by dragging a
 * table or tapping it. The sheet keeps no list of its own: redraw() builds the suggestions and
 * zone cards from the screen state, and a saved change is followed by another redraw(). Zone
 * changes pass through runBusy(), which disables some buttons while the save runs; table moves do
 * not. Dialogs and saves are coroutines that can outlast the sheet, so they hold it by QPointer
 * and check it before touching it again.
 */
#include "tables/widgets/table_zone_sheet.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <utility>

#include "core/start_detached.h"
#include "core/value_reader.h"
#include "tables/table_management_screen_state.h"
#include "tables/table_zones.h"
#include "tables/table_selector_grid_state.h"
#include "tables/widgets/tables_looks.h"
#include "ui/colour_scale.h"
#include "ui/app_icons.h"
#include "ui/catalogue/catalogue_parts.h"
#include "ui/layout.h"
#include "ui/reorder_drag_controller.h"
#include "ui/reorder_ui_widgets.h"
#include "ui/responsive_modal.h"
#include "ui/theme_tokens.h"
#include "ui/tween.h"
#include "ui/widgets/form_kit.h"

namespace qv::tables {

namespace {

namespace tok = ui::colors;

using State = TableManagementScreenState;

// A missing label and an empty one read the same, "โต๊ะ -"; a label of 5 gives "โต๊ะ 5".
QString chipLabel(const QVariantMap& t) {
  const QString l = read::absent(t.value("label")) ? QString() : read::text(t.value("label"));
  return QStringLiteral("โต๊ะ ") + (l.isEmpty() ? QStringLiteral("-") : l);
}

QPushButton* smallButton(ui::Glyph g, const QString& name, QRgb ink) {
  auto* b = new QPushButton;
  b->setObjectName(name);
  b->setIcon(ui::glyphIcon(g, QColor::fromRgba(ink)));
  b->setFixedSize(32, 32);
  b->setCursor(Qt::PointingHandCursor);
  b->setStyleSheet(QStringLiteral("QPushButton{background:%1;border:1px solid %2;border-radius:10px;}"
                                  "QPushButton:disabled{background:%3;}")
                       .arg(ui::css(ui::scale::kWhite), ui::css(ui::scale::kSlate200), ui::css(tok::kSlate100)));
  return b;
}

// The object name doubles as the style selector, so the white background and the radius stay on
// the card and do not spread to its children. A plain QWidget paints a style sheet background only
// with WA_StyledBackground.
QWidget* sheetCard(const QString& name, double radius) {
  auto* card = new QWidget;
  card->setObjectName(name);
  card->setAttribute(Qt::WA_StyledBackground);
  card->setStyleSheet(
      QStringLiteral("#%1{background:%2;border-radius:%3px;}").arg(name, ui::css(ui::scale::kWhite)).arg(radius));
  return card;
}

// A one-line question with a text field: the new name, or none.
QCoro::Task<std::optional<QString>> askRename(QPointer<QWidget> context, QString zone) {
  if (!context) co_return std::nullopt;
  auto builder = [zone]() -> QWidget* {
    QWidget* card = sheetCard(QStringLiteral("table_zone_rename"), 24);
    auto* field = ui::form::lineField(QStringLiteral("ชื่อโซนใหม่..."));
    field->setObjectName(QStringLiteral("table_zone_rename_field"));
    field->setText(zone);
    field->setFocus();
    auto* cancel = ui::form::button(QStringLiteral("ยกเลิก"), ui::form::outlined(tok::kSlate500, ui::scale::kSlate200));
    auto* save = ui::form::button(QStringLiteral("บันทึก"), ui::form::filled(tok::kBrandGreen));
    cancel->setObjectName(QStringLiteral("table_zone_rename_cancel"));
    save->setObjectName(QStringLiteral("table_zone_rename_save"));
    QObject::connect(cancel, &QPushButton::clicked, card, [card] { ui::ResponsiveModal::finish(card); });
    QObject::connect(save, &QPushButton::clicked, card, [card, field, zone] {
      // Both sides are compared trimmed, so " VIP " typed for the zone "VIP" counts as unchanged.
      // The trimmed text is also what the dialog returns.
      const QString t = field->text().trimmed();
      // Blank or unchanged: the dialog stays open and nothing is sent.
      if (t.isEmpty() || t == zone.trimmed()) return;
      ui::ResponsiveModal::finish(card, t);
    });
    ui::hold(card, ui::column({ui::form::label(QStringLiteral("เปลี่ยนชื่อโซน"), {18, 800}),
                               ui::form::label(QStringLiteral("ระบุชื่อใหม่สำหรับโซน \"%1\"").arg(zone),
                                               {13, QFont::Normal, tok::kSlate500}, nullptr, ui::form::Fit::Wrap),
                               field, ui::row({ui::stretch(), cancel, save}, 8)},
                              12, {22, 20, 22, 20}));
    return card;
  };
  ui::ResponsiveModalOptions o;
  o.asDialog = true;
  auto shown = ui::showResponsiveModal(context, builder, 400, o);
  const QVariant v = co_await std::move(shown);
  // Save is the one button that finishes with a string. Any result of another type, as after
  // cancel, becomes "no name", which callers can tell from a real answer.
  if (v.typeId() != QMetaType::QString) co_return std::nullopt;
  co_return v.toString();
}

// The count only chooses the wording: a plain question for an empty zone, a notice about the
// tables for the others. An answer other than Yes gives false, so closing the question deletes
// nothing.
QCoro::Task<bool> askDeleteZone(QPointer<QWidget> context, QString zone, int count) {
  if (!context) co_return false;
  ui::form::Question q;
  q.title = QStringLiteral("ลบโซน \"%1\"?").arg(zone);
  q.lines << ui::form::QuestionLine{
      count == 0 ? QStringLiteral("ต้องการลบโซน \"%1\" ใช่หรือไม่?").arg(zone)
                 : QStringLiteral("มีโต๊ะอยู่ในโซนนี้ %1 โต๊ะ หากลบ โต๊ะทั้งหมดจะถูกย้ายไปยังโซน \"ทั่วไป\" อัตโนมัติ").arg(count),
      {14, QFont::Normal, tok::kSlate500}};
  q.no = QStringLiteral("ยกเลิก");
  q.yes = QStringLiteral("ยืนยันลบ");
  ui::form::QuestionLook look =
      ui::catalogue::questionLook(QStringLiteral("table_zone_delete"), QStringLiteral("table_zone_delete_cancel"),
                                  QStringLiteral("table_zone_delete_confirm"), 24, 0);
  look.equalButtons = false;
  look.maxWidth = 420;
  auto asked = ui::form::ask(context, q, look);
  co_return co_await std::move(asked) == ui::form::Answer::Yes;
}

// Offers one button per zone and returns the zone tapped. The current zone is listed but disabled,
// so the user sees where the table is and cannot pick that zone again.
QCoro::Task<std::optional<QString>> showTransferTableDialog(QPointer<QWidget> context, QStringList zones,
                                                            QString current, QString label) {
  if (!context) co_return std::nullopt;
  auto builder = [zones, current, label]() -> QWidget* {
    QWidget* card = sheetCard(QStringLiteral("table_zone_transfer"), 24);
    auto* v = new QVBoxLayout(card);
    v->setContentsMargins(20, 18, 20, 22);
    v->setSpacing(10);
    v->addWidget(ui::form::label(QStringLiteral("ย้าย %1 ไปยังโซนไหน?").arg(label), {17, 800}));
    auto* flow = new QHBoxLayout;
    flow->setSpacing(6);
    int n = 0;
    for (const QString& z : zones) {
      const bool here = z == current;
      auto* b = ui::form::button(here ? z + QStringLiteral(" (โซนปัจจุบัน)") : z,
                                 here ? ui::form::outlined(ui::scale::kSlate400, ui::scale::kSlate200)
                                      : ui::form::outlined(tok::kInfo, ui::scale::kSlate200));
      b->setObjectName(QStringLiteral("table_zone_transfer_chip"));
      b->setEnabled(!here);
      QObject::connect(b, &QPushButton::clicked, card, [card, z] { ui::ResponsiveModal::finish(card, z); });
      flow->addWidget(b);
      // Four buttons to a row: after the fourth the row is closed with a stretch, which keeps it
      // left-aligned, and a new one begins. Six zones give rows of four and two; the last row is
      // added after the loop.
      if (++n % 4 == 0) {
        flow->addStretch();
        v->addLayout(flow);
        flow = new QHBoxLayout;
        flow->setSpacing(6);
      }
    }
    flow->addStretch();
    v->addLayout(flow);
    return card;
  };
  ui::ResponsiveModalOptions o;
  o.asDialog = false;
  o.mobileTopRadius = 24;
  auto shown = ui::showResponsiveModal(context, builder, 560, o);
  const QVariant v = co_await std::move(shown);
  if (v.typeId() != QMetaType::QString) co_return std::nullopt;
  co_return v.toString();
}

// A zone card: a drop target for a dragged table chip.
class ZoneCard : public QWidget {
 public:
  explicit ZoneCard(QWidget* parent = nullptr) : QWidget(parent) {
    setObjectName(QStringLiteral("table_zone_card"));
    setAttribute(Qt::WA_StyledBackground);
    tween_ = new ui::Tween(180, QEasingCurve::OutCubic, this);
    connect(tween_, &ui::Tween::valueChanged, this, [this] { paintHeat(); });
    // The tween reports only changes, so the resting look has to be painted once here.
    paintHeat();
  }
  // Hover reports reach each card again and again; returning on an unchanged state keeps the tween
  // from being started anew each time.
  void setHot(bool hot) {
    if (hot == hot_) return;
    hot_ = hot;
    if (hot)
      tween_->forward();
    else
      tween_->reverse();
    if (emptyText) emptyText->setText(hot ? TableZoneSheet::kDropHere : TableZoneSheet::kEmptyZone);
  }
  // Set by redraw() only on the card of a zone without tables, null on the others, hence the check
  // in setHot().
  QLabel* emptyText = nullptr;

 private:
  // Blends the two background colours channel by channel with the tween value, while the border
  // switches in one step past the middle: at 0.5 it is still 1 px and grey, above that 2 px and
  // green.
  void paintHeat() {
    const double h = tween_->value();
    const QColor a = QColor::fromRgba(ui::scale::kSlate50), b = QColor::fromRgba(ui::scale::kGreen50);
    const QColor mix =
        QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * h, a.greenF() + (b.greenF() - a.greenF()) * h,
                         a.blueF() + (b.blueF() - a.blueF()) * h);
    setStyleSheet(QStringLiteral("#table_zone_card{background:%1;border:%2px solid %3;border-radius:16px;}")
                      .arg(mix.name(), h > 0.5 ? QStringLiteral("2") : QStringLiteral("1"),
                           h > 0.5 ? ui::css(tok::kBrandGreen) : ui::css(ui::scale::kSlate200)));
  }
  ui::Tween* tween_;
  bool hot_ = false;
};

}  // namespace

// The screen must not be null, since its signal is connected here. Later uses of screen_ have to
// lock it first and give up when the state is gone.
TableZoneSheet::TableZoneSheet(std::shared_ptr<TableManagementScreenState> screen, QWidget* parent)
    : QWidget(parent), screen_(screen) {
  setObjectName(QStringLiteral("table_zone_sheet"));
  setAttribute(Qt::WA_StyledBackground);
  setStyleSheet(
      QStringLiteral("#table_zone_sheet{background:%1;border-top-left-radius:24px;border-top-right-radius:24px;}")
          .arg(ui::css(ui::scale::kWhite)));
  auto* header = new QWidget;
  const ui::form::Header head =
      ui::form::header(header, {}, kTitle, QStringLiteral("เพิ่มโซนใหม่ จัดลำดับ หรือลาก/แตะเพื่อย้ายโต๊ะ"),
                       tables_looks::sheetHead(), QStringLiteral("table_zone_sheet_close"));
  connect(head.close, &QPushButton::clicked, this, [this] { ui::ResponsiveModal::finish(this); });
  header->setLayout(head.layout);
  field_ = ui::form::lineField(QStringLiteral("พิมพ์ชื่อโซนใหม่ (เช่น ระเบียง, VIP, ชั้น 2)..."));
  field_->setObjectName(QStringLiteral("table_zone_new_name"));
  connect(field_, &QLineEdit::returnPressed, this, [this] { addZone(field_->text()); });
  addButton_ = ui::form::button(QStringLiteral("เพิ่มโซน"), ui::form::filled(tok::kSlate900));
  addButton_->setObjectName(QStringLiteral("table_zone_add"));
  connect(addButton_, &QPushButton::clicked, this, [this] { addZone(field_->text()); });
  suggestions_ = new QWidget;
  cards_ = new QWidget;
  cards_->setObjectName(QStringLiteral("table_zone_cards"));
  cardsLayout_ = new QVBoxLayout(cards_);
  cardsLayout_->setContentsMargins(0, 0, 0, 0);
  cardsLayout_->setSpacing(10);
  auto* scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidget(cards_);
  // One controller serves chips and cards. A chip is registered under its table id, a card under
  // kCardPrefix plus its zone name, and the handlers below tell the two apart by that prefix.
  drag_ = new ui::ReorderDragController(this);
  drag_->setLongPressMs(State::kZoneChipLongPressMs);
  drag_->setReportEveryMove(false);
  connect(drag_, &ui::ReorderDragController::dragStarted, this, [this](const QString& id) {
    if (id.startsWith(kCardPrefix)) drag_->cancelDrag();  // cards are only targets
  });
  connect(drag_, &ui::ReorderDragController::hovered, this, [this](const QString&, const QString& target) {
    // Hovering over another chip, or over nothing, leaves the zone empty, which cools all the
    // cards; kCardPrefix + "VIP" gives "VIP" and warms that one.
    const QString zone = target.startsWith(kCardPrefix) ? target.mid(kCardPrefix.size()) : QString();
    hot_ = zone;
    // ZoneCard has no Q_OBJECT, so the cards are found by object name and cast. That name must
    // therefore stay reserved for ZoneCard, or the cast is invalid.
    for (QWidget* c : cards_->findChildren<QWidget*>(QStringLiteral("table_zone_card")))
      static_cast<ZoneCard*>(c)->setHot(!zone.isEmpty() && c->property("zone").toString() == zone);
  });
  connect(drag_, &ui::ReorderDragController::dropped, this, [this](const QString& id, const QString& target) {
    // Only a table chip let go over a card moves a table; a drop on another chip, or a drag
    // without an id, is ignored.
    if (!target.startsWith(kCardPrefix) || id.isEmpty() || id.startsWith(kCardPrefix)) return;
    auto s = screen_.lock();
    if (!s) return;
    QPointer<TableZoneSheet> self(this);
    // The coroutine lambda captures nothing and takes all it needs as parameters by value. Those
    // are kept in the coroutine's frame, while captures would die with the lambda when this
    // handler returns, before the save ends. The other detached lambdas named run follow the same
    // rule.
    auto run = [](std::shared_ptr<State> st, QString tableId, QString zone,
                  QPointer<TableZoneSheet> me) -> QCoro::Task<> {
      auto moving = st->assignTableToZone(tableId, zone);
      co_await std::move(moving);
      if (me) me->redraw();
    };
    startDetached(run(s, id, target.mid(kCardPrefix.size()), self));
  });
  connect(drag_, &ui::ReorderDragController::dragEnded, this, [this](const QString&, bool) {
    for (QWidget* c : cards_->findChildren<QWidget*>(QStringLiteral("table_zone_card")))
      static_cast<ZoneCard*>(c)->setHot(false);
    // The flag is cleared before the redraw, so a change put off during the drag is caught up with
    // once and not again after the next drag.
    if (std::exchange(redrawAfterDrag_, false)) redraw();
  });
  // The screen's tables and zones changed under the open sheet (a reload
  // begun before it opened landed): the cards follow, once a chip held is let go.
  connect(screen.get(), &State::changed, this, [this] {
    if (drag_->isDragging())
      redrawAfterDrag_ = true;
    else
      redraw();
  });
  setLayout(ui::column({header, ui::row({ui::item(field_, 1), addButton_}, 8), suggestions_, ui::item(scroll, 1)}, 12,
                       {20, 16, 20, 20}));
  setMinimumHeight(420);
  // Must come last: redraw() uses the add button, the suggestions holder, the card layout and the
  // drag controller made above.
  redraw();
}

void TableZoneSheet::open(QWidget* context, std::shared_ptr<TableManagementScreenState> screen) {
  if (!context || !screen) return;
  ui::ResponsiveModalOptions o;
  o.asDialog = false;
  o.mobileTopRadius = 24;
  o.desktopMaxHeightFactor = 0.9;
  // The builder holds the shared pointer, so the state is still there when the sheet is
  // constructed. Nobody waits for the result, as the sheet saves its changes while it is open.
  startDetached(ui::showResponsiveModal(
      context, [screen] { return new TableZoneSheet(screen); }, 720, o));
}

// Runs one save with busy_ set. The first redraw() shows the add, suggestion and delete buttons
// disabled, the second enables them again and shows the new state. A sheet closed meanwhile is
// left alone.
void TableZoneSheet::runBusy(std::function<QCoro::Task<>()> job) {
  QPointer<TableZoneSheet> self(this);
  busy_ = true;
  redraw();
  // The job is itself a lambda with captures, called as a coroutine. Keeping it in the parameter
  // work holds those captures in this frame until the job has finished.
  auto run = [](QPointer<TableZoneSheet> me, std::function<QCoro::Task<>()> work) -> QCoro::Task<> {
    auto task = work();
    co_await std::move(task);
    if (!me) co_return;
    me->busy_ = false;
    me->redraw();
  };
  startDetached(run(self, std::move(job)));
}

// Shared by the button, the return key and the suggestions. The name is trimmed before it is
// compared and saved, and a blank one does nothing.
void TableZoneSheet::addZone(const QString& name) {
  auto s = screen_.lock();
  if (!s || name.trimmed().isEmpty()) return;
  const QString zone = name.trimmed();
  // A taken name, or the reserved name of the "all" filter, leaves before field_->clear(), so the
  // typed text stays there to be corrected. The comparison is case-sensitive: "vip" passes it
  // beside "VIP".
  if (s->storeExistingZones().contains(zone) || zone == kAllZones) {
    // The state warns and saves nothing.
    startDetached(s->addNewZone(zone));
    return;
  }
  field_->clear();
  runBusy([s, zone]() -> QCoro::Task<> {
    auto adding = s->addNewZone(zone);
    co_await std::move(adding);
  });
}

// Asks first and saves after. The sheet and the state are both looked up again once the answer is
// in, because either may have gone while the dialog was open.
void TableZoneSheet::promptRenameZone(const QString& zone) {
  QPointer<TableZoneSheet> self(this);
  auto run = [](QPointer<TableZoneSheet> me, QString z) -> QCoro::Task<> {
    auto asking = askRename(QPointer<QWidget>(me.data()), z);
    const std::optional<QString> name = co_await std::move(asking);
    if (!me || !name) co_return;
    auto s = me->screen_.lock();
    if (!s) co_return;
    me->runBusy([s, z, n = *name]() -> QCoro::Task<> {
      auto renaming = s->renameZone(z, n);
      co_await std::move(renaming);
    });
  };
  startDetached(run(self, zone));
}

// The count is the one from the time the card was drawn and serves only the text of the question;
// deleteZone() is given the zone name alone.
void TableZoneSheet::promptDeleteZone(const QString& zone, int count) {
  QPointer<TableZoneSheet> self(this);
  auto run = [](QPointer<TableZoneSheet> me, QString z, int n) -> QCoro::Task<> {
    auto asking = askDeleteZone(QPointer<QWidget>(me.data()), z, n);
    const bool yes = co_await std::move(asking);
    if (!me || !yes) co_return;
    auto s = me->screen_.lock();
    if (!s) co_return;
    me->runBusy([s, z]() -> QCoro::Task<> {
      auto deleting = s->deleteZone(z);
      co_await std::move(deleting);
    });
  };
  startDetached(run(self, zone, count));
}

// Looks the table up afresh by id instead of relying on what the chip was drawn from. If no record
// matches, the map stays empty and the dialog is titled with "โต๊ะ -".
void TableZoneSheet::showTransfer(const QString& tableId) {
  auto s = screen_.lock();
  if (!s) return;
  QVariantMap table;
  for (const QVariantMap& t : s->tables)
    if (read::text(t.value("id")) == tableId) table = t;
  QPointer<TableZoneSheet> self(this);
  auto run = [](QPointer<TableZoneSheet> me, std::shared_ptr<State> st, QString id, QString current,
                QString label) -> QCoro::Task<> {
    auto asking = showTransferTableDialog(QPointer<QWidget>(me.data()), st->storeExistingZones(), current, label);
    const std::optional<QString> zone = co_await std::move(asking);
    // The state is held by st through the whole dialog, so a chosen zone is saved even if the
    // sheet has gone by then; only the redraw needs the sheet.
    if (!zone) co_return;
    auto moving = st->assignTableToZone(id, *zone);
    co_await std::move(moving);
    if (me) me->redraw();
  };
  startDetached(run(self, s, tableId, State::zoneOf(table), chipLabel(table)));
}

// Rebuilds the suggestions and all the cards from the state as it is now. Widgets made here last
// only until the next call, so nothing outside should keep a pointer to them. With the state gone,
// the last picture stays.
void TableZoneSheet::redraw() {
  auto s = screen_.lock();
  if (!s) return;
  const QStringList zones = s->storeExistingZones();
  // Suggestions not yet listed.
  {
    auto* row = new QWidget;
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(6);
    int shown = 0;
    for (const QString& z : TableZones::kZoneSuggestions) {
      if (zones.contains(z)) continue;
      auto* b = ui::form::button(QStringLiteral("+ ") + z, ui::form::outlined(tok::kInfo, ui::scale::kSlate200));
      b->setObjectName(QStringLiteral("table_zone_suggestion"));
      b->setMinimumHeight(30);
      b->setMaximumHeight(30);
      b->setEnabled(!busy_);
      connect(b, &QPushButton::clicked, this, [this, z] { addZone(z); });
      h->addWidget(b);
      ++shown;
    }
    h->addStretch();
    // A widget takes only one layout, so the one made on the first call is emptied and used again.
    // The row sits in its own scroll area, so many suggestions scroll sideways instead of widening
    // the sheet.
    auto* holder = suggestions_->layout() ? suggestions_->layout() : new QVBoxLayout(suggestions_);
    holder->setContentsMargins(0, 0, 0, 0);
    ui::clearLayout(holder);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFixedHeight(40);
    scroll->setWidget(row);
    holder->addWidget(scroll);
    // With every suggestion already a zone the strip would be empty, so it is hidden altogether.
    suggestions_->setVisible(shown > 0);
  }
  addButton_->setEnabled(!busy_);
  // The controller forgets its items before the layout is cleared, so it is not left holding chips
  // and cards that are being replaced.
  drag_->clearItems();
  ui::clearLayout(cardsLayout_);
  for (int i = 0; i < zones.size(); ++i) {
    const QString zone = zones[i];
    auto* card = new ZoneCard;
    // The hover handler compares this property with the zone in the target id to find the card to
    // warm.
    card->setProperty("zone", zone);
    QList<QVariantMap> inZone;
    for (const QVariantMap& t : s->tables)
      if (State::zoneOf(t) == zone) inZone << t;
    auto* badge = new ui::SortOrderRankBadge(i + 1);
    auto* name = ui::form::label(zone, {15, QFont::Bold}, nullptr, ui::form::Fit::OneLine);
    auto* count = ui::form::label(QStringLiteral("%1 โต๊ะ").arg(inZone.size()), {12, QFont::Normal, tok::kSlate500});
    auto* rename = smallButton(ui::Glyph::EditCalendar, QStringLiteral("table_zone_rename_button"), tok::kSlate500);
    auto* up = smallButton(ui::Glyph::ChevronLeft, QStringLiteral("table_zone_up"), tok::kSlate500);
    auto* down = smallButton(ui::Glyph::ChevronRight, QStringLiteral("table_zone_down"), tok::kSlate500);
    // Text marks where the glyph set has no pen or vertical arrows.
    rename->setIcon({});
    rename->setText(QStringLiteral("✎"));
    rename->setToolTip(QStringLiteral("เปลี่ยนชื่อโซน"));
    up->setIcon({});
    up->setText(QStringLiteral("▲"));
    down->setIcon({});
    down->setText(QStringLiteral("▼"));
    up->setToolTip(QStringLiteral("เลื่อนขึ้น"));
    down->setToolTip(QStringLiteral("เลื่อนลง"));
    // The ends of the list cannot move further: with three zones the first has no way up and the
    // third (2 + 1 < 3 is false) none down. A single zone has both buttons disabled.
    up->setEnabled(i > 0);
    down->setEnabled(i + 1 < zones.size());
    connect(rename, &QPushButton::clicked, this, [this, zone] { promptRenameZone(zone); });
    // The move names the zone and a step, -1 towards the start and 1 towards the end, not a
    // position, so a list that changed since this drawing does not make it move a different zone.
    connect(up, &QPushButton::clicked, this, [this, s, zone] {
      runBusy([s, zone]() -> QCoro::Task<> {
        auto moving = s->moveZone(zone, -1);
        co_await std::move(moving);
      });
    });
    connect(down, &QPushButton::clicked, this, [this, s, zone] {
      runBusy([s, zone]() -> QCoro::Task<> {
        auto moving = s->moveZone(zone, 1);
        co_await std::move(moving);
      });
    });
    auto* top = new QHBoxLayout;
    top->setSpacing(8);
    top->addWidget(badge);
    top->addWidget(name, 1);
    top->addWidget(count);
    top->addWidget(rename);
    top->addWidget(up);
    top->addWidget(down);
    // The general zone gets no delete button: it is where the delete question says the tables of a
    // deleted zone will go.
    if (zone != kGeneralZone) {
      auto* del = smallButton(ui::Glyph::Delete, QStringLiteral("table_zone_delete_button"), tok::kError);
      del->setEnabled(!busy_);
      const int n = int(inZone.size());
      connect(del, &QPushButton::clicked, this, [this, zone, n] { promptDeleteZone(zone, n); });
      top->addWidget(del);
    }
    auto* v = new QVBoxLayout(card);
    v->setContentsMargins(12, 10, 12, 12);
    v->setSpacing(8);
    v->addLayout(top);
    if (inZone.isEmpty()) {
      card->emptyText = ui::form::label(kEmptyZone, {12, QFont::Normal, tok::kSlate500});
      v->addWidget(card->emptyText);
    } else {
      QHBoxLayout* line = nullptr;
      for (int k = 0; k < inZone.size(); ++k) {
        // Five chips to a row: seven tables give rows of five and two. A row gets its closing
        // stretch when the next one begins, the last one after the loop, so all are left-aligned.
        if (k % 5 == 0) {
          if (line) line->addStretch();
          line = new QHBoxLayout;
          line->setSpacing(6);
          v->addLayout(line);
        }
        const QString id = read::text(inZone[k].value("id"));
        auto* chip = ui::form::button(QStringLiteral("▦ ") + chipLabel(inZone[k]) + QStringLiteral("  ⠿"),
                                      ui::form::outlined(tok::kSlate900, ui::scale::kSlate200));
        chip->setObjectName(QStringLiteral("table_zone_table_chip"));
        chip->setProperty("table_id", id);
        chip->setMinimumHeight(32);
        chip->setMaximumHeight(32);
        connect(chip, &QPushButton::clicked, this, [this, id] { showTransfer(id); });
        line->addWidget(chip);
        // A table without an id cannot be named to the state, so its chip is not made draggable.
        if (!id.isEmpty()) drag_->attach(chip, id);
      }
      if (line) line->addStretch();
    }
    cardsLayout_->addWidget(card);
    // The drop handler cuts the prefix off again to get the zone to assign. The whole card is the
    // target, so an empty zone can receive a table too.
    drag_->attach(card, kCardPrefix + zone);
  }
  // Takes up the spare height, so a few cards stay together at the top instead of being stretched
  // over the scroll area.
  cardsLayout_->addStretch();
}

}  // namespace qv::tables
