#include "tables/widgets/table_management_screen.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

#include "core/start_detached.h"
#include "core/value_reader.h"
#include "tables/table_nfc_writer.h"
#include "tables/table_selector_grid_state.h"
#include "tables/widgets/table_form_modal.h"
#include "tables/widgets/table_zone_sheet.h"
#include "ui/chip_strip.h"
#include "tables/widgets/tables_palette.h"
#include "ui/app_icons.h"
#include "ui/layout.h"
#include "ui/navigator.h"
#include "ui/reorder_drag_controller.h"
#include "ui/reorder_ui_widgets.h"
#include "ui/responsive_modal.h"
#include "ui/responsive_page_shell.h"
#include "ui/theme_tokens.h"
#include "ui/colour_scale.h"
#include "ui/widgets/form_kit.h"
#include "ui/widgets/question_dialog.h"

namespace qv::tables {

namespace {

using Screen = TableManagementScreenState;
namespace tok = ui::colors;
namespace tpal = tables_palette;
namespace cat = ui::catalogue;

QString shownLabel(const QVariantMap& t) {
  const QString l = read::absent(t.value("label")) ? QString() : read::text(t.value("label"));
  return l.isEmpty() ? QStringLiteral("-") : l;
}

double textScale(const QWidget* w) {
  const double base = 14;
  const double px = w && w->font().pixelSize() > 0 ? w->font().pixelSize() : base;
  return px / base;
}

// The dark square with the label: large in a grid cell, small in a row.
void paintTableNumber(QPainter& p, const QRectF& box, const QString& label, bool large, const QFont& base) {
  QPainterPath sq;
  const double r = large ? 20 : 12;
  sq.addRoundedRect(box, r, r);
  p.fillPath(sq, QColor::fromRgba(tok::kSlate900));
  QFont f = base;
  f.setPixelSize(large ? 20 : 16);
  f.setWeight(QFont::Black);
  p.setFont(f);
  p.setPen(Qt::white);
  p.drawText(box.adjusted(4, 0, -4, 0), Qt::AlignCenter,
             QFontMetrics(f).elidedText(label, Qt::ElideRight, int(box.width() - 8)));
}

// The zone badge: grey with a pin for the general zone, blue with layers
// for the others.
double paintZoneBadge(QPainter& p, const QPointF& at, double maxWidth, const QString& zone, bool compact,
                      const QFont& base, bool centred) {
  const bool general = zone == kGeneralZone;
  QFont f = base;
  f.setPixelSize(compact ? 10 : 11);
  f.setBold(true);
  const QFontMetrics fm(f);
  const double icon = compact ? 10 : 11;
  const QString text = fm.elidedText(zone, Qt::ElideRight, int(maxWidth - icon - 16));
  const double w = std::min(maxWidth, fm.horizontalAdvance(text) + icon + 16);
  const double h = compact ? 18 : 20;
  const QRectF box(centred ? at.x() - w / 2 : at.x(), at.y(), w, h);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor::fromRgba(general ? tok::kSlate100 : ui::scale::kBlue50));
  p.drawRoundedRect(box, h / 2, h / 2);
  const QColor ink = QColor::fromRgba(general ? tok::kSlate500 : tok::kInfo);
  ui::paintGlyph(p, QRectF(box.left() + 6, box.center().y() - icon / 2, icon, icon),
                 general ? ui::Glyph::Store : ui::Glyph::Grid, ink);
  p.setFont(f);
  p.setPen(ink);
  p.drawText(QRectF(box.left() + 8 + icon, box.top(), box.width() - icon - 10, h), Qt::AlignLeft | Qt::AlignVCenter,
             text);
  return h;
}

void paintNfcBadge(QPainter& p, const QRectF& box, const QFont& base) {
  p.setPen(Qt::NoPen);
  p.setBrush(QColor::fromRgba(tok::kBrandGreenPale));
  p.drawEllipse(box);
  QFont f = base;
  f.setPixelSize(int(box.height() * 0.55));
  f.setWeight(QFont::Black);
  p.setFont(f);
  p.setPen(QColor::fromRgba(tok::kBrandGreen));
  p.drawText(box, Qt::AlignCenter, QStringLiteral("N"));
}

void paintTapHint(QPainter& p, const QRectF& box, const QFont& base) {
  p.setPen(Qt::NoPen);
  p.setBrush(QColor::fromRgba(ui::scale::kGreen50));
  p.drawRoundedRect(box, 8, 8);
  QFont f = base;
  f.setPixelSize(11);
  f.setBold(true);
  const QString text = QStringLiteral("แตะเขียน NFC");
  while (f.pixelSize() > 7 && QFontMetrics(f).horizontalAdvance(text) + 20 > box.width())
    f.setPixelSize(f.pixelSize() - 1);
  p.setFont(f);
  p.setPen(QColor::fromRgba(tok::kBrandGreenDark));
  p.drawText(box, Qt::AlignCenter, QStringLiteral("☝ ") + text);
}

// One table as a grid card or a list row, painted.
class TableCardView : public cat::TileView {
 public:
  TableCardView(QVariantMap table, bool list, bool nfc, std::function<void()> onTap)
      : TileView(std::move(table), list, std::move(onTap)), nfc_(nfc) {
    setObjectName(list ? QStringLiteral("table_list_row") : QStringLiteral("table_grid_card"));
    setAccessibleName(QStringLiteral("โต๊ะ ") + shownLabel(row()));
  }

 protected:
  void paintTile(QPainter& p) override {
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    const double radius = isList() ? 18 : 20;
    QPainterPath card;
    card.addRoundedRect(box, radius, radius);
    p.fillPath(card, QColor::fromRgba(ui::scale::kWhite));
    p.setPen(nfc_ ? QPen(QColor::fromRgba(tok::kBrandGreen), 1.4) : QPen(QColor::fromRgba(ui::scale::kSlate200), 1));
    p.drawPath(card);
    const QString label = shownLabel(row());
    const QString zone = Screen::zoneOf(row());
    if (isList()) {
      const QRectF number(box.left() + 14, box.center().y() - 21, 42, 42);
      paintTableNumber(p, number, label, false, font());
      QFont f = font();
      f.setPixelSize(15);
      f.setBold(true);
      p.setFont(f);
      p.setPen(QColor::fromRgba(tok::kSlate900));
      const double left = number.right() + 12;
      const double right = nfc_ ? box.right() - 52 : box.right() - 12;
      const QString title = QStringLiteral("โต๊ะ ") + label;
      const QFontMetrics fm(f);
      const double badgeRoom = std::min(140.0, (right - left) * 0.45);
      const QString shown = fm.elidedText(title, Qt::ElideRight, int(right - left - badgeRoom - 8));
      const double top = nfc_ ? box.top() + 12 : box.center().y() - 11;
      p.drawText(QRectF(left, top, right - left, 22), Qt::AlignLeft | Qt::AlignVCenter, shown);
      paintZoneBadge(p, QPointF(left + fm.horizontalAdvance(shown) + 8, top + 1), badgeRoom, zone, false, font(),
                     false);
      if (nfc_) {
        paintTapHint(p, QRectF(left, top + 26, std::min(120.0, right - left), 20), font());
        paintNfcBadge(p, QRectF(box.right() - 42, box.center().y() - 15, 30, 30), font());
      }
      return;
    }
    if (nfc_) {
      paintTableNumber(p, QRectF(box.left() + 10, box.top() + 10, 42, 42), label, false, font());
      paintNfcBadge(p, QRectF(box.right() - 38, box.top() + 12, 28, 28), font());
      paintTapHint(p, QRectF(box.left() + 10, box.bottom() - 32, box.width() - 20, 22), font());
      return;
    }
    const double blockH = 60 + 5 + 18;
    const double top = box.top() + (box.height() - blockH) / 2;
    paintTableNumber(p, QRectF(box.center().x() - 30, top, 60, 60), label, true, font());
    paintZoneBadge(p, QPointF(box.center().x(), top + 65), box.width() - 12, zone, true, font(), true);
  }

  bool nfc_;
};

QWidget* dialogCard(const QString& name) { return cat::dialogCard(name, 24, 340); }

QCoro::Task<bool> askDelete(QPointer<QWidget> context, QVariantMap table) {
  const QString label = read::absent(table.value("label")) ? QString() : read::text(table.value("label"));
  ui::form::Question q;
  q.mark = ui::form::glyphMark(ui::Glyph::Delete, tok::kError, ui::scale::kOrange50, 52, 26, 26);
  q.title = QStringLiteral("ลบโต๊ะ ") + label + QStringLiteral("?");
  q.subtitle = QStringLiteral("ยืนยันการลบโต๊ะออกจากระบบ");
  q.yes = QStringLiteral("ลบโต๊ะ");
  ui::form::QuestionLook look =
      cat::questionLook(QStringLiteral("table_delete_dialog"), QStringLiteral("table_delete_cancel"),
                        QStringLiteral("table_delete_confirm"), 24, 340);
  look.centred = true;
  look.maxWidth = 420;
  auto asked = cat::deleteQuestion(
      context, q, QStringLiteral("คุณแน่ใจหรือไม่ว่าต้องการลบโต๊ะนี้? ข้อมูลโต๊ะและประวัติจะถูกนำออกจากระบบ"), tok::kSlate900, look);
  co_return co_await std::move(asked) == ui::form::Answer::Yes;
}

// The NFC waiting dialog; its cancel asks the writer to stop, then closes.
std::function<void()> openNfcWaiting(QPointer<QWidget> context, std::weak_ptr<Screen> weak, QString label) {
  if (!context) return {};
  auto holder = std::make_shared<QPointer<QWidget>>();
  auto builder = [holder, weak, label]() -> QWidget* {
    QWidget* card = dialogCard(QStringLiteral("table_nfc_dialog"));
    card->setStyleSheet(
        QStringLiteral("#table_nfc_dialog{background:%1;border-radius:32px;}").arg(ui::css(ui::scale::kWhite)));
    *holder = card;
    auto* mark = new QLabel(QStringLiteral("N"));
    mark->setFixedSize(80, 80);
    mark->setAlignment(Qt::AlignCenter);
    mark->setStyleSheet(QStringLiteral("background:%1;color:white;border-radius:40px;font-family:Arial;font-size:40px;"
                                       "font-style:italic;font-weight:900;")
                            .arg(ui::css(tok::kSlate900)));
    auto* cancel = ui::form::button(QStringLiteral("ยกเลิก"), ui::form::outlined(tok::kSlate900, ui::scale::kSlate200));
    cancel->setObjectName(QStringLiteral("table_nfc_cancel"));
    QPointer<QWidget> self(card);
    QObject::connect(cancel, &QPushButton::clicked, card, [weak, self] {
      auto run = [](std::weak_ptr<Screen> w, QPointer<QWidget> c) -> QCoro::Task<> {
        if (w.lock()) {
          auto cancelling = TableNfcWriter::cancelNfcWrite();
          co_await std::move(cancelling);
        }
        if (c) ui::ResponsiveModal::finish(c);
      };
      startDetached(run(weak, self));
    });
    auto* text = ui::form::label(QStringLiteral("นำโทรศัพท์ไปแตะที่สติ๊กเกอร์\nสำหรับโต๊ะ ") + label,
                                 {14, QFont::Normal, tok::kSlate500}, nullptr, ui::form::Fit::Wrap);
    text->setAlignment(Qt::AlignCenter);
    text->setObjectName(QStringLiteral("table_nfc_text"));
    ui::hold(card, ui::column(
                       {ui::item(mark, 0, Qt::AlignHCenter),
                        ui::item(ui::form::label(Screen::kNfcWaitTitle, {20, 800}), 0, Qt::AlignHCenter), text, cancel},
                       14, {28, 28, 28, 24}));
    return card;
  };
  ui::ResponsiveModalOptions o;
  o.asDialog = true;
  o.barrierDismissible = false;
  o.dialogInsets = {24, 24, 24, 24};
  startDetached(ui::showResponsiveModal(context, builder, 380, o));
  return [holder] {
    if (*holder) ui::ResponsiveModal::finish(*holder);
  };
}

}  // namespace

// ------------------------------------------------------------------ zone chip

TableZoneChip::TableZoneChip(QString zone, int count, bool selected, std::function<void()> onTap, QWidget* parent)
    : DropTarget(kHoverMs, parent),
      zone_(std::move(zone)),
      count_(count),
      selected_(selected),
      onTap_(std::move(onTap)) {
  setObjectName(QStringLiteral("table_zone_chip"));
  setCursor(Qt::PointingHandCursor);
  setFixedHeight(34);
  setAccessibleName(text());
}

QString TableZoneChip::text() const {
  if (isHot()) return QStringLiteral("ย้ายมาที่ ") + zone_;
  return QStringLiteral("%1 (%2)").arg(zone_).arg(count_);
}

// "ทั้งหมด" takes no table.
void TableZoneChip::setHot(bool hot) {
  if (zone_ != kAllZones && DropTarget::setHot(hot)) updateGeometry();
}

QSize TableZoneChip::sizeHint() const {
  QFont f = font();
  f.setPixelSize(13);
  f.setBold(true);
  // Room for the wider hover label, so the strip does not jump.
  const int w = std::max(QFontMetrics(f).horizontalAdvance(QStringLiteral("%1 (%2)").arg(zone_).arg(count_)),
                         QFontMetrics(f).horizontalAdvance(QStringLiteral("ย้ายมาที่ ") + zone_));
  return {w + (zone_ == kAllZones ? 28 : 46), 34};
}

void TableZoneChip::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const double scale = 1.0 + (kHoverScale - 1.0) * heat();
  p.translate(width() / 2.0, height() / 2.0);
  p.scale(scale, scale);
  p.translate(-width() / 2.0, -height() / 2.0);
  const QRectF box = QRectF(rect()).adjusted(2, 2, -2, -2);
  QColor fill = QColor::fromRgba(selected_ ? tok::kSlate900 : tok::kSlate100);
  if (heat() > 0) fill = warmed(fill, QColor::fromRgba(ui::scale::kGreen50));
  p.setBrush(fill);
  p.setPen(isHot() ? QPen(QColor::fromRgba(tok::kBrandGreen), 2) : Qt::NoPen);
  p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
  const QColor ink = isHot() ? QColor::fromRgba(tok::kBrandGreenDark)
                             : QColor::fromRgba(selected_ ? ui::scale::kWhite : ui::scale::kSlate700);
  double left = box.left() + 12;
  if (zone_ != kAllZones || isHot()) {
    const QRectF icon(left, box.center().y() - 7, 14, 14);
    const ui::Glyph glyph = zone_ == kGeneralZone ? ui::Glyph::Store : ui::Glyph::Grid;
    ui::paintGlyph(p, icon, isHot() ? ui::Glyph::Plus : glyph, ink);
    left = icon.right() + 6;
  }
  QFont f = font();
  f.setPixelSize(13);
  f.setBold(selected_ || isHot());
  p.setFont(f);
  p.setPen(ink);
  p.drawText(QRectF(left, box.top(), box.right() - left - 8, box.height()), Qt::AlignLeft | Qt::AlignVCenter, text());
}

void TableZoneChip::mousePressEvent(QMouseEvent* e) { e->accept(); }

void TableZoneChip::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onTap_) onTap_();
}

// --------------------------------------------------------------------- canvas

TableCanvas::TableCanvas(TableManagementScreenState& state, ui::ReorderDragController* drag, QScrollArea* scroll,
                         QWidget* parent)
    : TileCanvas(drag, scroll, QStringLiteral("table_tile"), QStringLiteral("table_id"), parent), state_(state) {
  setObjectName(QStringLiteral("table_canvas"));
  keepRowsWithoutId();
}

void TableCanvas::refresh(std::vector<int> shown) {
  const QString mode = QStringLiteral("%1/%2").arg(state_.isListView).arg(state_.nfcWritingOn());
  const bool modeChanged = mode != modeKey_;
  modeKey_ = mode;
  show(state_.tables, state_.tableIds(), std::move(shown), modeChanged, false);
}

void TableCanvas::reload() { setRows(state_.tables, state_.tableIds(), state_.visiblePlaces()); }

cat::Geometry TableCanvas::layoutFor(double available) const {
  return state_.isListView ? Screen::listGeometry(available)
                           : Screen::gridGeometry(available, textScale(this), state_.nfcWritingOn());
}

// A tile is drawn afresh when its table changed (a label, a zone).
bool TableCanvas::keeps(const cat::TileView& view, const QVariantMap& table) const {
  return read::text(view.row().value("label")) == read::text(table.value("label")) &&
         Screen::zoneOf(view.row()) == Screen::zoneOf(table);
}

// Writing tags, or a table without id: no drag, no drop target.
bool TableCanvas::draggable(const QString& id) const { return !state_.nfcWritingOn() && !id.isEmpty(); }

QString TableCanvas::draggedId() const { return state_.draggingTableId.value_or(QString()); }

cat::TileView* TableCanvas::makeView(const QVariantMap& table, const QString& id) {
  return new TableCardView(table, state_.isListView, state_.nfcWritingOn(),
                           tapOn<TableManagementScreen>(
                               [this, table, id](TableManagementScreen& s) { s.onTableTapped(rowNow(id, table)); }));
}

// --------------------------------------------------------------------- screen

TableManagementScreen::TableManagementScreen(QWidget* parent)
    : TableManagementScreen(TableManagementScreenState::create(), parent) {}

TableManagementScreen::TableManagementScreen(std::shared_ptr<TableManagementScreenState> state, QWidget* parent)
    : CatalogueScreen(*state, QStringLiteral("table"), parent),
      state_(std::move(state)),
      zones_(QStringLiteral("table_zone_strip"), QStringLiteral("table_zone_chips"), {}, false, 38) {
  setObjectName(QStringLiteral("TableManagementScreen"));
  QPointer<TableManagementScreen> self(this);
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
  nfcButton_ = new QToolButton;
  nfcButton_->setObjectName(QStringLiteral("table_nfc_mode"));
  nfcButton_->setText(QStringLiteral("N"));
  nfcButton_->setFixedSize(42, 38);
  nfcButton_->setCursor(Qt::PointingHandCursor);
  connect(nfcButton_, &QToolButton::clicked, this, [this] { startDetached(state_->toggleNfcFromButton()); });

  nfcNotice_ = new QWidget;
  nfcNotice_->setObjectName(QStringLiteral("table_nfc_notice"));
  nfcNotice_->setAttribute(Qt::WA_StyledBackground);
  nfcNotice_->setStyleSheet(
      QStringLiteral("#table_nfc_notice{background:%1;border-radius:12px;}").arg(ui::css(tok::kBrandGreen)));
  {
    auto* n = ui::form::label(QStringLiteral("N"), {22, QFont::Black, ui::scale::kWhite});
    auto* t = ui::form::label(kNfcNotice, {13, QFont::Bold, ui::scale::kWhite}, nullptr, ui::form::Fit::Wrap);
    nfcNotice_->setLayout(ui::row({n, ui::item(t, 1)}, 10, {14, 8, 14, 8}));
  }

  manageZones_ = ui::form::button(QStringLiteral("+ จัดการโซน"), ui::form::outlined(tok::kInfo, ui::scale::kSlate200));
  manageZones_->setObjectName(QStringLiteral("table_manage_zones"));
  manageZones_->setIcon(ui::glyphIcon(ui::Glyph::Grid, QColor::fromRgba(tok::kInfo)));
  manageZones_->setFixedHeight(34);
  connect(manageZones_, &QPushButton::clicked, this, [this] { openUnifiedZoneModal(); });

  banner_ = new QWidget;
  banner_->setObjectName(QStringLiteral("table_reorder_banner"));
  banner_->setAttribute(Qt::WA_StyledBackground);
  banner_->setStyleSheet(
      QStringLiteral("#table_reorder_banner{background:%1;border-radius:14px;}").arg(ui::css(tok::kSlate900)));
  {
    auto* icon = ui::form::mark(ui::form::glyphMark(ui::Glyph::Swap, tok::kBrandGreen, 0, 24, 0, 20));
    auto* text = ui::form::label(kReorderHint, {13, QFont::DemiBold, ui::scale::kWhite}, nullptr, ui::form::Fit::Wrap);
    auto* done = ui::form::button(QStringLiteral("เสร็จสิ้น"), ui::form::filled(tok::kBrandGreen));
    done->setObjectName(QStringLiteral("table_reorder_done"));
    connect(done, &QPushButton::clicked, this, [this] { state_->setState([this] { state_->isReorderMode = false; }); });
    banner_->setLayout(ui::row({icon, ui::item(text, 1), done}, 10, {14, 8, 10, 8}));
  }

  makeContent(Screen::kDragLongPressMs);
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

  state_->start();
  rebuild();
}

TableManagementScreen::~TableManagementScreen() { state_->unmount(); }

QList<TableZoneChip*> TableManagementScreen::zoneChips() const { return zones_.row()->findChildren<TableZoneChip*>(); }

void TableManagementScreen::rebuildChips() {
  QStringList key{state_->selectedZone};
  const QList<Screen::ZoneChip> entries = state_->zoneChips();
  for (const Screen::ZoneChip& c : entries) key << c.zone << QString::number(c.count);
  zones_.show(key.join(QChar(0x1f)), {0, 2, 0, 2}, 6, [this, &entries](QHBoxLayout* h) {
    for (TableZoneChip* old : zoneChips()) drag_->detach(old);
    for (const Screen::ZoneChip& c : entries) {
      const QString zone = c.zone;
      auto* chip =
          new TableZoneChip(zone, c.count, zone == state_->selectedZone, [this, zone] { state_->selectZone(zone); });
      h->addWidget(chip);
      if (zone != kAllZones) drag_->attach(chip, kZoneTargetPrefix + zone);
    }
  });
}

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
  if (next == scroll_) canvas_->refresh(std::move(shown));
}

void TableManagementScreen::rebuild() {
  const Screen& s = *state_;
  nfcButton_->setVisible(s.canUseNfc());
  nfcNotice_->setVisible(s.nfcWritingOn());
  showViewMode();
  // Style sheets are dear to apply: only when the look changed.
  if (nfcStyled_ != s.isNfcWriteMode) {
    nfcStyled_ = s.isNfcWriteMode;
    // The "N" button only while a writer is present and the mode is static.
    nfcButton_->setStyleSheet(
        QStringLiteral("QToolButton{background:%1;border:1px solid %2;border-radius:12px;color:%3;font-family:Arial;"
                       "font-size:20px;font-weight:900;}")
            .arg(s.isNfcWriteMode ? ui::css(tok::kBrandGreen) : ui::css(tpal::kOffWhite),
                 s.isNfcWriteMode ? ui::css(tok::kBrandGreen) : ui::css(ui::scale::kSlate200),
                 s.isNfcWriteMode ? ui::css(ui::scale::kWhite) : ui::css(ui::scale::kSlate400)));
  }
  rebuildChips();
  banner_->setVisible(s.isReorderMode);
  rebuildBody(s.visiblePlaces());
  const QString fabKey =
      QStringLiteral("%1/%2/%3/%4").arg(s.isReorderMode).arg(s.canUseNfc()).arg(s.isNfcWriteMode).arg(s.isToolsOpen);
  fab_->setVisible(!s.draggingTableId);
  if (fabKey != fabKey_) {
    fabKey_ = fabKey;
    QList<ui::FloatingToolAction> actions;
    actions << ui::FloatingToolAction{s.isReorderMode ? QStringLiteral("ปิดโหมดจัดเรียง") : QStringLiteral("จัดเรียงโต๊ะ"),
                                      ui::glyphIcon(ui::Glyph::Swap, Qt::white), QColor::fromRgba(tok::kBrandGreen),
                                      [this] { state_->toggleReorderMode(); }};
    actions << ui::FloatingToolAction{QStringLiteral("จัดการและแบ่งโซน"), ui::glyphIcon(ui::Glyph::Grid, Qt::white),
                                      QColor::fromRgba(ui::scale::kIndigo500), [this] {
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

void TableManagementScreen::onHover(const QString& dragged, const QString& target) {
  const QString zone = target.startsWith(kZoneTargetPrefix) ? target.mid(kZoneTargetPrefix.size()) : QString();
  if (zone != hotZone_) {
    for (TableZoneChip* c : zoneChips()) c->setHot(!zone.isEmpty() && c->zone() == zone);
    hotZone_ = zone;
  }
  if (target.isEmpty() || !zone.isEmpty()) return;
  if (state_->liveReorderTable(dragged, target, canvas_->visible())) canvas_->relayout(true);
}

void TableManagementScreen::onDropped(const QString& dragged, const QString& target) {
  if (!target.startsWith(kZoneTargetPrefix)) return;
  // The drag's own end follows at once and does not wait for the move.
  startDetached(state_->assignTableToZone(dragged, target.mid(kZoneTargetPrefix.size())));
}

void TableManagementScreen::onTableTapped(const QVariantMap& table) {
  if (state_->nfcWritingOn()) {
    startDetached(state_->writeTableToNfc(table));
    return;
  }
  openTableFormModal(table);
}

void TableManagementScreen::openTableFormModal(std::optional<QVariantMap> initialTableData) {
  if (state_->isToolsOpen) state_->toggleToolsMenu();
  TableFormModal::open(this, state_, std::move(initialTableData));
}

void TableManagementScreen::openUnifiedZoneModal() { TableZoneSheet::open(this, state_); }

}  // namespace qv::tables
