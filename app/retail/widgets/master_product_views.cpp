/*
 * Draws one retail good in two ways: painted straight onto a tile, or built from widgets as a row
 * of the reorder list. For a tile, paintProduct() picks the grid or row form, and both use
 * drawPicture() for the image or its placeholder and shrink the price font until the text fits.
 * The reorder row is split into a body that swallows presses and a handle that lets them through.
 */
#include "retail/widgets/master_product_views.h"

#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

#include "core/currency_helper.h"
#include "core/value_reader.h"
#include "retail/master_product_screen_state.h"
#include "ui/app_icons.h"
#include "ui/catalogue/catalogue_parts.h"
#include "ui/colour_scale.h"
#include "ui/layout.h"
#include "ui/reorder_ui_widgets.h"
#include "ui/theme_tokens.h"
#include "ui/widgets/form_kit.h"

namespace qv::retail {

namespace {

namespace tok = ui::colors;

// Takes the presses on a reorder row outside its handle, so only the
// handle lifts the row.
class PressSink : public QWidget {
 protected:
  // An accepted press is not passed on to the parent widget, so the row never sees it. Labels
  // inside leave their presses unaccepted, and those arrive here too.
  void mousePressEvent(QMouseEvent* e) override { e->accept(); }
};

}  // namespace

// The product is copied into the base and not moved, because the same argument list also reads its
// image_url and C++ does not fix the order in which arguments are evaluated.
MasterTileView::MasterTileView(QVariantMap product, bool list, QString category, std::function<void()> onTap)
    : ui::catalogue::ProductTileView(
          product, list, std::move(category), MasterProductScreenState::getImageUrl(product.value("image_url")),
          {QStringLiteral("master_grid_tile"), QStringLiteral("master_list_row")}, std::move(onTap)) {}

void MasterTileView::paintProduct(QPainter& p, const QRectF& box, const QString& name) {
  if (isList())
    paintRow(p, box, name);
  else
    paintGridTile(p, box, name);
  // Painted last, so that the rim lies over the content in both forms.
  paintRim(p, box, ui::scale::kSlate200, 1);
}

// Falls back to a glyph when no cover was painted: the broken image if loading failed, otherwise
// the caller's own placeholder.
void MasterTileView::drawPicture(QPainter& p, const QRectF& area, double radius, ui::Glyph none) {
  if (!paintCover(p, area, radius, picture()))
    ui::paintGlyph(p, placeholderBox(area), pictureFailed() ? ui::Glyph::BrokenImage : none,
                   QColor::fromRgba(ui::scale::kSlate400));
}

void MasterTileView::paintGridTile(QPainter& p, const QRectF& box, const QString& name) {
  // The picture gets what the text strip and the 6 px gaps leave. In a 160 x 200 box it is 148 x
  // 144 and ends at 150, the strip begins at 156, and the price stands from 176 to 196.
  const double textH = 44;
  drawPicture(p, QRectF(box.left() + 6, box.top() + 6, box.width() - 12, box.height() - textH - 12), 10,
              ui::Glyph::Image);
  QFont f = paintTileName(p, box, name, textH);
  const QString price = CurrencyHelper::format(read::number(row().value("price")).value_or(0));
  const QRectF priceBox(box.left() + 8, box.bottom() - 24, box.width() - 16, 20);
  // Scaled down to fit.
  while (QFontMetrics(f).horizontalAdvance(price) > priceBox.width() && f.pixelSize() > 8)
    f.setPixelSize(f.pixelSize() - 1);
  p.setFont(f);
  p.setPen(QColor::fromRgba(tok::kBrandGreenDark));
  p.drawText(priceBox, Qt::AlignLeft | Qt::AlignVCenter, price);
}

void MasterTileView::paintRow(QPainter& p, const QRectF& box, const QString& name) {
  // Centred by height: a row 80 px high leaves 8 px above and below the 64 px picture.
  drawPicture(p, QRectF(box.left() + 6, box.top() + (box.height() - 64) / 2, 64, 64), 10, ui::Glyph::Inbox);
  QFont f = paintRowTexts(p, box, name, 104);
  // Unlike the grid tile, the row shows the price as its stored text behind the sign, without
  // currency formatting. An absent price reads ฿0.
  const QString price = QStringLiteral("฿") +
                        (read::absent(row().value("price")) ? QStringLiteral("0") : read::text(row().value("price")));
  f.setBold(true);
  f.setPixelSize(15);
  const QRectF priceBox(box.right() - 98, box.top(), 90, box.height());
  // Goes from 15 px down one pixel at a time to a floor of 8, at most seven steps, so the loop
  // ends for a price of any length.
  while (QFontMetrics(f).horizontalAdvance(price) > priceBox.width() && f.pixelSize() > 8)
    f.setPixelSize(f.pixelSize() - 1);
  p.setFont(f);
  p.setPen(QColor::fromRgba(tok::kBrandGreenDark));
  p.drawText(priceBox, Qt::AlignRight | Qt::AlignVCenter, price);
}

QWidget* masterReorderRow(const QVariantMap& p, int rank, const QString& category) {
  QFrame* row = ui::catalogue::reorderRowFrame(QStringLiteral("master_reorder_row"), 62);
  auto* badge = new ui::SortOrderRankBadge(rank);
  QLabel* pic = ui::catalogue::reorderPicture(MasterProductScreenState::getImageUrl(p.value("image_url")), 100,
                                              ui::Glyph::Inbox, 26);
  const QString name = read::absent(p.value("name")) ? MasterProductScreenState::kNoName : read::text(p.value("name"));
  auto* title = ui::form::label(name, {14, QFont::Bold}, nullptr, ui::form::Fit::OneLine);
  auto* sub = ui::form::label(
      category + QStringLiteral(" • ") + CurrencyHelper::format(read::number(p.value("price")).value_or(0)),
      {12, QFont::Normal, tok::kSlate500}, nullptr, ui::form::Fit::OneLine);
  auto* handle = new QLabel;
  handle->setObjectName(QStringLiteral("master_reorder_handle"));
  handle->setPixmap(ui::glyphIcon(ui::Glyph::DragHandle, QColor::fromRgba(tok::kSlate500)).pixmap(22, 22));
  handle->setFixedSize(36, 44);
  handle->setAlignment(Qt::AlignCenter);
  handle->setCursor(Qt::OpenHandCursor);
  // Holds everything but the handle and takes the spare width. The handle must stay outside it,
  // directly in the row: as a plain label it leaves a press unaccepted, so the press goes on to
  // the row frame.
  auto* body = new PressSink;
  body->setLayout(ui::row({badge, pic, ui::item(ui::column({title, sub}, 2), 1)}, 10, {0, 0, 0, 0}));
  row->setLayout(ui::row({ui::item(body, 1), handle}, 10, {10, 6, 6, 6}));
  return row;
}

}  // namespace qv::retail
