/*
 * Puts the table page together and keeps it in step with its state object. Taps, searches and
 * drags call methods on state_, whose changed signal leads to rebuild(), and that reads the state
 * again and updates the widgets. Tables and zone chips share one drag controller, where an id
 * starting with kZoneTargetPrefix means a chip and any other id a table. Hovering over a table
 * reorders live, while dropping on a chip moves the table to that zone. The costly parts, such as
 * button styles and tool actions, are redone only when what they show has changed.
 */
#include "tables/widgets/table_management_screen.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>

#include "core/start_detached.h"
#include "tables/table_selector_grid_state.h"
#include "tables/widgets/table_form_modal.h"
#include "tables/widgets/table_screen_dialogs.h"
#include "tables/widgets/table_screen_panels.h"
#include "tables/widgets/table_zone_sheet.h"
#include "ui/app_icons.h"
#include "ui/chip_strip.h"
#include "ui/colour_scale.h"
#include "ui/layout.h"
#include "ui/reorder_drag_controller.h"
#include "ui/reorder_ui_widgets.h"
#include "ui/theme_tokens.h"
#include "ui/widgets/form_kit.h"

namespace qv::tables {

namespace {

using Screen = TableManagementScreenState;
namespace tok = ui::colors;
namespace cat = ui::catalogue;

}  // namespace

// --------------------------------------------------------------------- screen

TableManagementScreen::TableManagementScreen(QWidget* parent)
    : TableManagementScreen(TableManagementScreenState::create(), parent) {}

// The base is initialised before the members, so it can still use *state; only then does state_
// take the pointer over.
TableManagementScreen::TableManagementScreen(std::shared_ptr<TableManagementScreenState> state, QWidget* parent)
    : CatalogueScreen(*state, QStringLiteral("table"), parent),
      state_(std::move(state)),
      zones_(QStringLiteral("table_zone_strip"), QStringLiteral("table_zone_chips"), {}, false, 38) {
  setObjectName(QStringLiteral("TableManagementScreen"));
  QPointer<TableManagementScreen> self(this);
  // The hooks below are handed to the state itself. A strong pointer in one of them would let the
  // state keep itself alive, and the QPointer covers the case that the page goes first.
  std::weak_ptr<Screen> weak = state_;
  TableManagementScreenState::Ui ui;
  ui.toast = cat::toastHook(this);
  ui.confirmDelete = [self](QVariantMap table) { return askDelete(QPointer<QWidget>(self.data()), table); };
  ui.openNfcDialog = [self, weak](QString label) {
    return openNfcWaiting(QPointer<QWidget>(self.data()), weak, label);
  };
  state_->setUi(ui);
  connect(state_.get(), &TableManagementScreenState::changed, this, &TableManagementScreen::rebuild);

  QWidget* toggle = makeViewSwitch({.button = {34, 32},
                                    .iconPx = 18,
                                    .ink = tok::kSlate500,
                                    .spacing = 2,
                                    .margins = {2, 3, 2, 3},
                                    .frameRadius = 12});
  makeSearch(QStringLiteral("ค้นหาเบอร์โต๊ะ..."), 38, [this](const QString& t) { state_->setSearchText(t); });
  nfcButton_ = buildNfcModeButton([this] { startDetached(state_->toggleNfcFromButton()); });
  nfcNotice_ = buildNfcNotice(kNfcNotice);
  manageZones_ = buildManageZonesButton([this] { openUnifiedZoneModal(); });
  banner_ = buildReorderBanner(kReorderHint, [this] { state_->setState([this] { state_->isReorderMode = false; }); });

  makeContent(Screen::kDragLongPressMs);
  // The canvas gets the same drag controller that rebuildChips() attaches the chips to, which is
  // what lets a table be dropped on a zone.
  canvas_ = new TableCanvas(*state_, drag_, scroll_);
  scroll_->setWidget(canvas_);
  connect(drag_, &ui::ReorderDragController::dragStarted, this, [this](const QString& id) {
    // Zone chips are only targets.
    if (id.startsWith(kZoneTargetPrefix)) {
      drag_->cancelDrag();
      return;
    }
    state_->beginDrag(id);
  });
  connect(drag_, &ui::ReorderDragController::hovered, this, &TableManagementScreen::onHover);
  connect(drag_, &ui::ReorderDragController::dropped, this, &TableManagementScreen::onDropped);
  // Hovering over nothing puts out the lit chip, however the drag ended. endDrag() is left out for
  // chips because beginDrag() was never called for them.
  connect(drag_, &ui::ReorderDragController::dragEnded, this, [this](const QString& id, bool) {
    onHover(id, QString());
    if (!id.startsWith(kZoneTargetPrefix)) state_->endDrag();
  });

  showPage({Screen::kTitle, QStringLiteral("เพิ่มและแก้ไขเบอร์โต๊ะ สร้าง QR Code"), ui::Glyph::Table, toggle, kDrawerKey},
           ui::column({ui::row({ui::item(search_, 1), nfcButton_}, 8), nfcNotice_,
                       ui::row({ui::item(zones_.strip(), 1), manageZones_}, 8), banner_, ui::item(body_->host(), 1)},
                      8));

  ui::FloatingToolsAndAddFab::Config fab;
  fab.addTag = QStringLiteral("add_table");
  fab.toolsTag = QStringLiteral("tools_tables");
  fab.deleteTag = QStringLiteral("delete_tables_unused");
  fab.onToggleTools = [this] { state_->toggleToolsMenu(); };
  fab.onAdd = [this] { openTableFormModal(); };
  fab.onDeleteSelected = [] {};
  makeFloating(fab);

  // Starts only after the hooks and widgets are in place, since a change signalled from here on
  // leads to rebuild(), which uses them all. The direct call then fills the page without waiting
  // for a signal.
  state_->start();
  rebuild();
}

// The state is shared and can outlive the page, for instance while a save started from the form is
// running, so it has to be told that the page is gone.
TableManagementScreen::~TableManagementScreen() { state_->unmount(); }

QList<TableZoneChip*> TableManagementScreen::zoneChips() const { return zones_.row()->findChildren<TableZoneChip*>(); }

void TableManagementScreen::rebuildChips() {
  QStringList key{state_->selectedZone};
  const QList<Screen::ZoneChip> entries = state_->zoneChips();
  // The key holds all that the chips show: the selected zone, then each name with its count. The
  // separator keeps the parts apart; without it, zone "A1" with 2 tables and zone "A" with 12
  // would both read "A12".
  for (const Screen::ZoneChip& c : entries) key << c.zone << QString::number(c.count);
  // The builder refers to the local list of entries, so it may only run during this call.
  zones_.show(key.join(QChar(0x1f)), {0, 2, 0, 2}, 6, [this, &entries](QHBoxLayout* h) {
    // The old chips leave the drag controller before new ones take over their target ids.
    for (TableZoneChip* old : zoneChips()) drag_->detach(old);
    for (const Screen::ZoneChip& c : entries) {
      const QString zone = c.zone;
      auto* chip =
          new TableZoneChip(zone, c.count, zone == state_->selectedZone, [this, zone] { state_->selectZone(zone); });
      h->addWidget(chip);
      // The chip for all zones only filters. It is no zone a table could be moved to, so it does
      // not become a drop target.
      if (zone != kAllZones) drag_->attach(chip, kZoneTargetPrefix + zone);
    }
  });
}

// Shows either a status view or the canvas. statusView() giving null means there are tables to
// show, and the scroll area with the canvas is used.
void TableManagementScreen::rebuildBody(std::vector<int> shown) {
  QWidget* next = statusView(state_->body(shown.empty()), [] {
    auto* label = ui::form::label(Screen::kEmpty, {15, QFont::DemiBold, tok::kSlate500});
    label->setAlignment(Qt::AlignCenter);
    label->setObjectName(QStringLiteral("table_empty_view"));
    return label;
  });
  if (!next) next = scroll_;
  // A loading scene of the same kind stays; a new one would restart it.
  body_->put(next);
  // While a status view is up the canvas is not refreshed. It gets a current list from the rebuild
  // that brings it back.
  if (next == scroll_) canvas_->refresh(std::move(shown));
}

void TableManagementScreen::rebuild() {
  const Screen& s = *state_;
  // The "N" button only while a writer is present and the mode is static.
  nfcButton_->setVisible(s.canUseNfc());
  nfcNotice_->setVisible(s.nfcWritingOn());
  showViewMode();
  // Style sheets are dear to apply: only when the look changed.
  if (nfcStyled_ != s.isNfcWriteMode) {
    // nfcStyled_ starts empty, and an empty optional differs from both true and false, so the
    // first rebuild always applies a style.
    nfcStyled_ = s.isNfcWriteMode;
    styleNfcModeButton(nfcButton_, s.isNfcWriteMode);
  }
  rebuildChips();
  banner_->setVisible(s.isReorderMode);
  rebuildBody(s.visiblePlaces());
  // Joins the flags that decide which actions exist and how they read. With only NFC available and
  // the tools open it is "0/1/0/1". fabKey_ starts empty, so the first rebuild always sets the
  // actions.
  const QString fabKey =
      QStringLiteral("%1/%2/%3/%4").arg(s.isReorderMode).arg(s.canUseNfc()).arg(s.isNfcWriteMode).arg(s.isToolsOpen);
  // Kept out of the key: a drag only hides the button and leaves its actions as they are.
  fab_->setVisible(!s.draggingTableId);
  if (fabKey != fabKey_) {
    fabKey_ = fabKey;
    QList<ui::FloatingToolAction> actions;
    actions << ui::FloatingToolAction{s.isReorderMode ? QStringLiteral("ปิดโหมดจัดเรียง") : QStringLiteral("จัดเรียงโต๊ะ"),
                                      ui::glyphIcon(ui::Glyph::Swap, Qt::white), QColor::fromRgba(tok::kBrandGreen),
                                      [this] { state_->toggleReorderMode(); }};
    actions << ui::FloatingToolAction{QStringLiteral("จัดการและแบ่งโซน"), ui::glyphIcon(ui::Glyph::Grid, Qt::white),
                                      QColor::fromRgba(ui::scale::kIndigo500), [this] {
                                        // Closes the tools menu first, so that it is not still
                                        // open behind the zone sheet.
                                        state_->setState([this] { state_->isToolsOpen = false; });
                                        openUnifiedZoneModal();
                                      }};
    if (s.canUseNfc())
      actions << ui::FloatingToolAction{
          s.isNfcWriteMode ? QStringLiteral("ยกเลิกเขียน NFC") : QStringLiteral("เขียน NFC โต๊ะ"),
          ui::glyphIcon(ui::Glyph::Bolt, Qt::white), QColor::fromRgba(ui::scale::kSky500),
          [this] { startDetached(state_->toggleNfcWriteMode()); }};
    fab_->setActions(actions);
    fab_->setState(s.isToolsOpen, false, 0);
  }
  placeFloating();
}

void TableManagementScreen::relayoutCanvas() { canvas_->relayout(false); }

// Handles both kinds of target. For "zone:VIP" the chip "VIP" lights up and the order stays; for a
// table the lit chip goes out and the dragged table moves at once. An empty target only puts the
// chip out.
void TableManagementScreen::onHover(const QString& dragged, const QString& target) {
  const QString zone = target.startsWith(kZoneTargetPrefix) ? target.mid(kZoneTargetPrefix.size()) : QString();
  // The controller may report the same target again, so the chips are only touched when the zone
  // differs from the last one.
  if (zone != hotZone_) {
    for (TableZoneChip* c : zoneChips()) c->setHot(!zone.isEmpty() && c->zone() == zone);
    hotZone_ = zone;
  }
  if (target.isEmpty() || !zone.isEmpty()) return;
  // The order is worked out on the tables now visible, and the canvas is laid out again only when
  // something really moved.
  if (state_->liveReorderTable(dragged, target, canvas_->visible())) canvas_->relayout(true);
}

// A drop on another table needs nothing here, because onHover() has already changed the order
// during the drag.
void TableManagementScreen::onDropped(const QString& dragged, const QString& target) {
  if (!target.startsWith(kZoneTargetPrefix)) return;
  // The drag's own end follows at once and does not wait for the move.
  startDetached(state_->assignTableToZone(dragged, target.mid(kZoneTargetPrefix.size())));
}

// While NFC writing is on, a tap writes the table to a tag; otherwise it opens the table for
// editing.
void TableManagementScreen::onTableTapped(const QVariantMap& table) {
  if (state_->nfcWritingOn()) {
    startDetached(state_->writeTableToNfc(table));
    return;
  }
  openTableFormModal(table);
}

void TableManagementScreen::openTableFormModal(std::optional<QVariantMap> initialTableData) {
  // The menu is only toggled when it is open, since the same call would open a closed one. No
  // table given means the form for new tables.
  if (state_->isToolsOpen) state_->toggleToolsMenu();
  TableFormModal::open(this, state_, std::move(initialTableData));
}

void TableManagementScreen::openUnifiedZoneModal() { TableZoneSheet::open(this, state_); }

}  // namespace qv::tables
