/*
 * Paints the tables as grid cards or list rows and tells the tile canvas how to lay them out,
 * reuse them and drag them. TableCanvas reads the rows, the view mode and the NFC mode from the
 * screen state, which must outlive it, and makes a TableCardView per tile. A card has its mode
 * fixed when built and paints through the helper functions above it. Taps go back to the
 * management screen's onTableTapped.
 */
#include "tables/widgets/table_canvas.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>

#include "core/value_reader.h"
#include "tables/table_management_screen_state.h"
#include "tables/table_selector_grid_state.h"
#include "tables/widgets/table_management_screen.h"
#include "ui/app_icons.h"
#include "ui/colour_scale.h"
#include "ui/theme_tokens.h"

namespace qv::tables {

namespace {

using Screen = TableManagementScreenState;
namespace tok = ui::colors;
namespace cat = ui::catalogue;

QString shownLabel(const QVariantMap& t) {
  // A missing or empty label shows as "-", so the number square is not left blank.
  const QString l = read::absent(t.value("label")) ? QString() : read::text(t.value("label"));
  return l.isEmpty() ? QStringLiteral("-") : l;
}

double textScale(const QWidget* w) {
  const double base = 14;
  // pixelSize() is -1 for a font set in points, and then the scale is 1. A 21 px font gives 21 /
  // 14 = 1.5, which the grid uses for its geometry.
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
  // The label is cut to the same inner width it is drawn in: a 60 px square leaves 52 px, 4 on
  // either side.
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
  // The icon and 16 px of padding come off before the text is cut, so the badge stays within
  // maxWidth. In a row with 140 px of room the text gets 140 - 11 - 16 = 113; a text 40 px wide
  // makes a badge of 67.
  const QString text = fm.elidedText(zone, Qt::ElideRight, int(maxWidth - icon - 16));
  const double w = std::min(maxWidth, fm.horizontalAdvance(text) + icon + 16);
  const double h = compact ? 18 : 20;
  // `at` is the middle of the top edge when centred, otherwise the top left corner.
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
  // The letter follows the circle's size, rounded down: 16 px in a 30 px circle, 15 px in one of
  // 28.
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
  // Shrinks the text a pixel at a time from 11 until it fits, but not below 7, where it is drawn
  // even if too wide. The 20 px allow for the hand sign, which is not measured, and the margins.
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
    // Drawn a pixel inside the widget so that the outline, up to 1.4 px wide and centred on the
    // path, is not clipped.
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
      // The NFC circle begins 42 px from the right edge, so stopping the text at 52 leaves a gap
      // of 10.
      const double right = nfc_ ? box.right() - 52 : box.right() - 12;
      const QString title = QStringLiteral("โต๊ะ ") + label;
      const QFontMetrics fm(f);
      // The badge may take 45% of the text width, at most 140 px, and the title is cut to the
      // rest. In a 360 px row without the NFC mark the text runs from 69 to 347, 278 px: about 125
      // for the badge and, less the 8 px gap, 144 for the title.
      const double badgeRoom = std::min(140.0, (right - left) * 0.45);
      const QString shown = fm.elidedText(title, Qt::ElideRight, int(right - left - badgeRoom - 8));
      // While tags are written the title moves up to leave room for the tap hint 26 px below it;
      // otherwise it is centred on the row.
      const double top = nfc_ ? box.top() + 12 : box.center().y() - 11;
      p.drawText(QRectF(left, top, right - left, 22), Qt::AlignLeft | Qt::AlignVCenter, shown);
      // The badge starts after the title as shown, not at a fixed column, so a short label draws
      // it closer.
      paintZoneBadge(p, QPointF(left + fm.horizontalAdvance(shown) + 8, top + 1), badgeRoom, zone, false, font(),
                     false);
      if (nfc_) {
        paintTapHint(p, QRectF(left, top + 26, std::min(120.0, right - left), 20), font());
        paintNfcBadge(p, QRectF(box.right() - 42, box.center().y() - 15, 30, 30), font());
      }
      return;
    }
    // While tags are written a grid card leaves out the zone badge; the small number square, the
    // NFC mark and the tap hint take its space.
    if (nfc_) {
      paintTableNumber(p, QRectF(box.left() + 10, box.top() + 10, 42, 42), label, false, font());
      paintNfcBadge(p, QRectF(box.right() - 38, box.top() + 12, 28, 28), font());
      paintTapHint(p, QRectF(box.left() + 10, box.bottom() - 32, box.width() - 20, 22), font());
      return;
    }
    // The height of the 60 px square, a 5 px gap and the 18 px compact badge, centred as one
    // block; the badge is therefore drawn at top + 65. Changing one of these sizes means changing
    // the sum and that offset together.
    const double blockH = 60 + 5 + 18;
    const double top = box.top() + (box.height() - blockH) / 2;
    paintTableNumber(p, QRectF(box.center().x() - 30, top, 60, 60), label, true, font());
    paintZoneBadge(p, QPointF(box.center().x(), top + 65), box.width() - 12, zone, true, font(), true);
  }

  // Set once at construction, so switching the NFC mode needs new cards rather than a repaint.
  bool nfc_;
};

}  // namespace

TableCanvas::TableCanvas(TableManagementScreenState& state, ui::ReorderDragController* drag, QScrollArea* scroll,
                         QWidget* parent)
    : TileCanvas(drag, scroll, QStringLiteral("table_tile"), QStringLiteral("table_id"), parent), state_(state) {
  setObjectName(QStringLiteral("table_canvas"));
  keepRowsWithoutId();
}

void TableCanvas::refresh(std::vector<int> shown) {
  // The key joins the two settings a card is built with. It starts empty, so the first refresh
  // counts as a mode change too.
  const QString mode = QStringLiteral("%1/%2").arg(state_.isListView).arg(state_.nfcWritingOn());
  const bool modeChanged = mode != modeKey_;
  modeKey_ = mode;
  show(state_.tables, state_.tableIds(), std::move(shown), modeChanged, false);
}

// Unlike refresh, which is handed the visible places, this asks the state for them.
void TableCanvas::reload() { setRows(state_.tables, state_.tableIds(), state_.visiblePlaces()); }

cat::Geometry TableCanvas::layoutFor(double available) const {
  // The grid's geometry depends on the text scale and the NFC mode as well as the width; the
  // list's depends on the width alone.
  return state_.isListView ? Screen::listGeometry(available)
                           : Screen::gridGeometry(available, textScale(this), state_.nfcWritingOn());
}

// A tile is drawn afresh when its table changed (a label, a zone).
bool TableCanvas::keeps(const cat::TileView& view, const QVariantMap& table) const {
  // Label and zone are the table fields a card paints, so a change in another one, such as the
  // capacity, keeps the card. A field newly painted in paintTile must be compared here too, or
  // kept cards would show its old value.
  return read::text(view.row().value("label")) == read::text(table.value("label")) &&
         Screen::zoneOf(view.row()) == Screen::zoneOf(table);
}

// Writing tags, or a table without id: no drag, no drop target.
bool TableCanvas::draggable(const QString& id) const { return !state_.nfcWritingOn() && !id.isEmpty(); }

// An empty text means that nothing is being dragged; draggable turns down empty ids, so a table
// without an id does not get mixed up with it.
QString TableCanvas::draggedId() const { return state_.draggingTableId.value_or(QString()); }

cat::TileView* TableCanvas::makeView(const QVariantMap& table, const QString& id) {
  return new TableCardView(table, state_.isListView, state_.nfcWritingOn(),
                           tapOn<TableManagementScreen>(
                               [this, table, id](TableManagementScreen& s) { s.onTableTapped(rowNow(id, table)); }));
}

}  // namespace qv::tables
