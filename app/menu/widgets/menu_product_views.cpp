/*
 * Paints a product as a grid tile or list row and builds the widget row used in the reorder list.
 * paintProduct() reads the recommended mark once and hands it to the painter for the current view;
 * both share drawPicture(), while names, rims and covers come from the base class. draws() is the
 * other half of the tile's contract: it compares a product with the row the tile holds, so a tile
 * can be kept when nothing it paints has changed.
 */
#include "menu/widgets/menu_product_views.h"

#include <QFrame>
#include <QLabel>
#include <QPainter>

#include "core/currency_helper.h"
#include "core/value_reader.h"
#include "menu/menu_management_screen_state.h"
#include "ui/app_icons.h"
#include "ui/catalogue/catalogue_parts.h"
#include "ui/colour_scale.h"
#include "ui/layout.h"
#include "ui/reorder_ui_widgets.h"
#include "ui/theme_tokens.h"
#include "ui/widgets/form_kit.h"

namespace qv::menu {

namespace {

namespace tok = ui::colors;

// The marks of a recommended product: an orange rim with a rose price and badge on a grid tile, an
// amber rim on a list row.
constexpr QRgb kOrange = ui::scale::kOrange500;
constexpr QRgb kRose = ui::scale::kRose600;
constexpr QRgb kAmberRim = ui::scale::kAmber500;

}  // namespace

QVariant menuPictureOf(const QVariantMap& p) {
  return read::isEmpty(p.value("image_name")) ? p.value("image_url") : p.value("image_name");
}

// The product is copied, not moved, into the base class: another argument reads it for the
// picture, and the order in which arguments are evaluated is not fixed.
MenuTileView::MenuTileView(QVariantMap product, bool list, QString category, std::function<void()> onTap)
    : ui::catalogue::ProductTileView(
          product, list, std::move(category), MenuManagementScreenState::getImageUrl(menuPictureOf(product)),
          {QStringLiteral("menu_grid_tile"), QStringLiteral("menu_list_row")}, std::move(onTap)) {}

// Compares the whole row, not just the painted fields, so any other changed value means a new
// tile. Only sort_order may differ: going from 3 to 5 keeps the tile, while a price going from 50
// to 60 does not.
bool MenuTileView::draws(const QVariantMap& product, const QString& category) const {
  if (category != this->category()) return false;
  // The loop walks the new product's keys and would not notice one that was merely removed; the
  // sizes show that.
  if (product.size() != row().size()) return false;
  for (auto it = product.cbegin(); it != product.cend(); ++it) {
    if (it.key() == QLatin1String("sort_order")) continue;
    const auto mine = row().constFind(it.key());
    if (mine == row().cend() || *mine != it.value()) return false;
  }
  return true;
}

void MenuTileView::paintProduct(QPainter& p, const QRectF& box, const QString& name) {
  // The flag may arrive as a truth value or as the number 1, so both are accepted. A missing one
  // reads as 0, not recommended.
  const bool recommended =
      read::isTrue(row().value("is_recommended")) || read::integerOr(row().value("is_recommended"), 0) == 1;
  if (isList())
    paintRow(p, box, name, recommended);
  else
    paintGridTile(p, box, name, recommended);
}

void MenuTileView::drawPicture(QPainter& p, const QRectF& area, double radius) {
  // paintCover() reports whether it painted a picture; if not, a tinted icon takes the place.
  if (!paintCover(p, area, radius, picture()))
    ui::paintTintedIcon(p, placeholderBox(area), ui::glyphIcon(ui::Glyph::ImageOutline),
                        QColor::fromRgba(ui::scale::kSlate400));
}

void MenuTileView::paintGridTile(QPainter& p, const QRectF& box, const QString& name, bool recommended) {
  const double textH = 44;
  // The picture keeps 6 pixels to the edges and to the 44 pixel text band. In a box 160 by 200 it
  // is 148 by 144 and ends at 150, with the band starting at 156.
  drawPicture(p, QRectF(box.left() + 6, box.top() + 6, box.width() - 12, box.height() - textH - 12), 10);
  QFont f = paintTileName(p, box, name, textH);
  f.setPixelSize(13);
  p.setFont(f);
  const QVariant price = row().value("price");
  // A missing price shows as 0, one that reads as a number is formatted as currency, and other
  // text is shown as it stands.
  const QString shown = read::absent(price)   ? QStringLiteral("0")
                        : read::number(price) ? CurrencyHelper::format(price)
                                              : read::text(price);
  p.setPen(QColor::fromRgba(recommended ? kRose : tok::kBrandGreenDark));
  p.drawText(QRectF(box.left() + 8, box.bottom() - 24, box.width() - 16, 20), Qt::AlignLeft | Qt::AlignVCenter, shown);
  paintRim(p, box, recommended ? kOrange : ui::scale::kSlate200, recommended ? 2 : 1);
  if (recommended && !inSelection()) {
    // The badge ends 6 pixels inside the right edge (42 less its width of 36), and the radius of
    // 9, half its height, gives it round ends.
    const QRectF badge(box.right() - 42, box.top() + 8, 36, 18);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(kRose));
    p.drawRoundedRect(badge, 9, 9);
    QFont b = font();
    b.setPixelSize(10);
    b.setBold(true);
    p.setFont(b);
    p.setPen(Qt::white);
    p.drawText(badge, Qt::AlignCenter, QStringLiteral("SALE"));
  }
}

void MenuTileView::paintRow(QPainter& p, const QRectF& box, const QString& name, bool recommended) {
  // Centred in the height: in a row 84 high the 64 pixel picture starts 10 below the top.
  drawPicture(p, QRectF(box.left() + 6, box.top() + (box.height() - 64) / 2, 64, 64), 10);
  QFont f = paintRowTexts(p, box, name, 122);
  QStringList lines{QStringLiteral("ปกติ ฿") +
                    (read::absent(row().value("price")) ? QStringLiteral("0") : read::text(row().value("price")))};
  // Adds a further price only if it has something to show. A missing value, a blank and the
  // literal text "null" are all left out, so the column has one to three lines.
  const auto extra = [&](const char* key, const QString& label) {
    const QString t = read::text(row().value(key));
    if (!read::absent(row().value(key)) && !t.isEmpty() && t != QLatin1String("null")) lines << label + t;
  };
  extra("price_special", QStringLiteral("พิเศษ ฿"));
  extra("price_jumbo", QStringLiteral("จัมโบ้ ฿"));
  // Centres the block of 18 pixel lines: in a row 84 high, three lines start 15 below the top and
  // a single one 33 below.
  const double colTop = box.top() + (box.height() - lines.size() * 18) / 2;
  for (int i = 0; i < lines.size(); ++i) {
    f.setBold(i == 0);
    p.setFont(f);
    p.setPen(QColor::fromRgba(i == 0 ? tok::kSlate900 : tok::kSlate500));
    p.drawText(QRectF(box.right() - 118, colTop + i * 18, 110, 18), Qt::AlignRight | Qt::AlignVCenter, lines[i]);
  }
  paintRim(p, box, recommended ? kAmberRim : ui::scale::kSlate200, recommended ? 2 : 1);
}

// Builds one row from widgets, unlike the painted tiles. The title takes the width the other parts
// leave. Setting the layout makes the widgets in it children of the row, so they are deleted with
// it.
QWidget* menuReorderRow(const QVariantMap& p, int rank, const QString& category) {
  QFrame* row = ui::catalogue::reorderRowFrame(QStringLiteral("menu_reorder_row"), 60);
  auto* badge = new ui::SortOrderRankBadge(rank);
  QLabel* pic = ui::catalogue::reorderPicture(MenuManagementScreenState::getImageUrl(menuPictureOf(p)), 120,
                                              ui::Glyph::Restaurant, 28);
  const QString name = read::absent(p.value("name")) ? MenuManagementScreenState::kNoName : read::text(p.value("name"));
  auto* title = ui::form::label(name, {14, QFont::DemiBold}, nullptr, ui::form::Fit::OneLine);
  auto* chip = ui::form::pill(category, tok::kSlate500, tok::kSlate100);
  auto* price = ui::form::label(
      QStringLiteral("฿") + (read::absent(p.value("price")) ? QStringLiteral("0") : read::text(p.value("price"))),
      {13, QFont::Bold, tok::kBrandGreenDark});
  auto* handle = ui::form::mark(ui::form::glyphMark(ui::Glyph::DragHandle, tok::kSlate500, 0, 0, 0, 20));
  row->setLayout(ui::row({badge, pic, ui::item(title, 1), chip, price, handle}, 10, {10, 6, 10, 6}));
  return row;
}

}  // namespace qv::menu
