/*
 * Draws product cards and arranges them in a scrolled grid below a search bar and the category
 * list. New parameters or a new size run relayout, which updates the bars, computes the geometry,
 * names each product by an identity and sizes the canvas; layoutTiles then builds or updates the
 * cards of the rows near the view. Scrolling runs layoutTiles alone. Cards are kept by identity
 * and not by index, so a moved product keeps its card and picture. Taps, drags and refreshes leave
 * through the callbacks in params_; the grid itself does not reorder the products.
 */
#include "pos/widgets/product_grid.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextLayout>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <utility>

#include "core/start_detached.h"
#include "core/picture_link.h"
#include "core/clock.h"
#include "net/cors_helper.h"
#include "core/value_reader.h"
#include "pos/widgets/category_list.h"
#include "ui/app_icons.h"
#include "ui/reorder_drag_controller.h"
#include "ui/reorder_ui_widgets.h"
#include "ui/responsive_modal.h"
#include "ui/painted_cache.h"
#include "ui/soft_shadow.h"
#include "pos/widgets/pos_product_image.h"
#include "ui/responsive_rules.h"
#include "ui/text_lines.h"
#include "ui/theme_tokens.h"
#include "pos/widgets/pos_palette.h"

namespace qv::ui {

namespace {

using namespace pos_palette;

constexpr QRgb kGridBorder = ui::scale::kSlate200;
constexpr QRgb kSaleBorder = ui::scale::kOrange200;
constexpr QRgb kPressBorder = ui::scale::kOrange500;
constexpr double kCardRadius = 16;
// Used for the picture's height, the wrapping width and the text positions alike, which must
// agree.
constexpr double kTextPad = 8;

// Draws at double density: size 20 gives 40 by 40 device pixels shown as 20 by 20, while the
// painter still works in the 20-unit coordinates.
QPixmap glyphPixmap(Glyph g, const QColor& c, int size) {
  QPixmap pm(size * 2, size * 2);
  pm.setDevicePixelRatio(2);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  paintGlyph(p, QRectF(0, 0, size, size), g, c);
  return pm;
}

}  // namespace

// ------------------------------------------------------------------ card

QString ProductCard::resolveProductImageUrl(const QVariantMap& product) {
  // The first key that is present and not null wins, in this order. An empty string counts as
  // present here, unlike in identityOf, and ends the search.
  QVariant ref;
  for (const char* key : {"image_url", "image_name", "image"}) {
    if (product.contains(QLatin1String(key)) && !product.value(key).isNull()) {
      ref = product.value(key);
      break;
    }
  }
  const QString url = pictureLink(ref);
  return url.isEmpty() ? QString() : wrapWebCorsProxy(url);
}

namespace {
// The "SALE" mark is a child of its own so that it stays above the picture.
class SaleBadge : public QWidget {
 public:
  explicit SaleBadge(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("sale_badge"));
    // Lets a tap on the mark reach the card below it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  void setTextSize(double px) {
    font_ = appFont(px, QFont::Bold);
    const QFontMetricsF fm(font_);
    // Room for the text plus 6 px on each side and 1 px above and below, rounded up so that no
    // fraction of a letter is cut.
    resize(int(std::ceil(fm.horizontalAdvance(QStringLiteral("SALE")) + 12)), int(std::ceil(fm.height() + 2)));
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(rect());
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(ui::scale::kRose500));
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    p.setPen(Qt::white);
    p.setFont(font_);
    p.drawText(r, Qt::AlignCenter, QStringLiteral("SALE"));
  }

 private:
  QFont font_;
};
}  // namespace

// Returns name size, then price size, by card width: a 90 px card gives 7.0 and 8.5 with a
// picture, 9.5 and 10.8 without. These are the nominal sizes; drawnTextSizes raises them to the
// readable minimum.
std::pair<double, double> ProductCard::textSizes(double w, bool withImage) {
  if (w < 82) return withImage ? std::pair{6.5, 7.8} : std::pair{8.5, 9.5};
  if (w < 104) return withImage ? std::pair{7.0, 8.5} : std::pair{9.5, 10.8};
  return withImage ? std::pair{8.0, 9.5} : std::pair{10.5, 11.8};
}

std::pair<double, double> ProductCard::drawnTextSizes(double w, bool withImage) {
  const auto [name, price] = textSizes(w, withImage);
  return {std::max(name, kReadableNameSize), std::max(price, kReadablePriceSize)};
}

QFont ProductCard::nameFont() const {
  // isHidden is asked, not isVisible, because the picture is not visible as long as the card
  // itself has not been shown.
  return appFont(drawnTextSizes(width(), image_ && !image_->isHidden()).first, QFont::DemiBold);
}

QFont ProductCard::priceFont() const {
  const double size = drawnTextSizes(width(), image_ && !image_->isHidden()).second;
  // Measured from frameRect, so the narrower frame of a pressed card can also shrink the price.
  const double innerW = frameRect().width() - 2 * kTextPad;
  const QString price = priceText();
  // Shrunk to fit its one line, but not below the name's size: a price too
  // long even then is cut rather than drawn too small to read.
  QFont font = appFont(size, QFont::Bold, "Kanit");
  // The test measures the font chosen so far, while s is the next candidate. A price that fits at
  // once takes no step, and the loop ends at the first fit or when the next size would fall below
  // kReadableNameSize.
  for (double s = size - 0.5; s >= kReadableNameSize && QFontMetricsF(font).horizontalAdvance(price) > innerW; s -= 0.5)
    font = appFont(s, QFont::Bold, "Kanit");
  return font;
}

ProductCard::ProductCard(Params params, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("product_card"));
  setCursor(Qt::PointingHandCursor);
  // Each card repaints on its own.
  setAttribute(Qt::WA_OpaquePaintEvent, false);
  // Runs before the grid has given the card its size; resizeEvent places the picture and the mark
  // again once it has.
  setParams(std::move(params));
}

void ProductCard::setParams(Params params) {
  params_ = std::move(params);
  setAccessibleName(read::text(params_.product.value("name")));
  const QString local = read::text(params_.product.value("local_image_path"));
  // The picture is made when first needed and afterwards only hidden, so switching pictures off
  // and on does not load it anew. A gap hides it as well, because paintEvent can leave out the
  // card's own painting but not its children.
  if (params_.showImage && !params_.gap) {
    const QString url = resolveProductImageUrl(params_.product);
    if (!image_) {
      PosProductImage::Options o;
      o.decodeWidth = 350;
      o.iconSize = 22;
      o.fit = PosProductImage::Fit::Cover;
      o.filter = Qt::SmoothTransformation;
      o.placeholderIcon = Glyph::ImageOutline;
      o.errorIcon = Glyph::BrokenImage;
      // The picture lies one pixel inside the frame, so its corner radius is 15 against the card's
      // 16.
      o.topRadius = kCardRadius - 1;
      image_ = new PosProductImage(local, url, o, this);
    } else {
      image_->setSource(local, url);
    }
    image_->show();
  } else if (image_) {
    image_->hide();
  }
  // SaleBadge has no meta object of its own, so it is the object name that identifies the mark
  // among the direct children. It must stay the same here, in placeImage and in the badge's
  // constructor.
  auto* badge = findChild<SaleBadge*>(QStringLiteral("sale_badge"), Qt::FindDirectChildrenOnly);
  if (params_.hasDiscount && !params_.gap) {
    if (!badge) badge = new SaleBadge(this);
    badge->show();
  } else if (badge) {
    badge->hide();
  }
  // Must follow the two blocks above, since it reads from isHidden which of the children take
  // part.
  placeImage();
  paintedStale_ = true;
  update();
}

QString ProductCard::nameText() const {
  return params_.showName ? read::text(params_.product.value("name")) : QString();
}

// An amount that cannot be read counts as 0, shown as "0.00" when no formatter is set.
QString ProductCard::priceText() const {
  const double amount = read::numberOr(params_.priceInfo.value("final"), 0.0);
  return params_.formatMoney ? params_.formatMoney(amount) : QString::number(amount, 'f', 2);
}

QRectF ProductCard::frameRect() const {
  // The extra pixel at the bottom leaves room for the shadow.
  QRectF r = QRectF(rect()).adjusted(1, 1, -1, -2);
  if (pressed_) {
    const QPointF c = r.center();
    // Shrinks to 96% around the centre: a 100 px card has a 98 px frame, and 94.08 px while
    // pressed. Picture, mark and texts are all placed from this frame, so they shrink with it.
    r = QRectF(c.x() - r.width() * 0.48, c.y() - r.height() * 0.48, r.width() * 0.96, r.height() * 0.96);
  }
  return r;
}

void ProductCard::placeImage() {
  if (auto* badge = findChild<SaleBadge*>(QStringLiteral("sale_badge"), Qt::FindDirectChildrenOnly);
      badge && !badge->isHidden()) {
    const bool withImage = image_ && !image_->isHidden();
    // One below the nominal price size but at least 7: with a picture, a 110 px card gives 8.5,
    // and an 80 px card gives 7 instead of 6.8.
    badge->setTextSize(std::max(7.0, textSizes(width(), withImage).second - 1));
    const QRectF f = frameRect();
    badge->move(int(f.right() - badge->width() - 5), int(f.top() + 5));
    // A picture made after the mark would otherwise cover it.
    badge->raise();
  }
  // Comes after the mark, which a card without a picture can have too.
  if (!image_ || image_->isHidden()) return;
  const QRectF r = frameRect().adjusted(1, 1, -1, 0);
  const auto [nameSize, priceSize] = drawnTextSizes(width(), true);
  // Two lines are reserved even for a short name, so pictures in cards of one size end at the same
  // height.
  const double nameH = params_.showName ? QFontMetricsF(appFont(nameSize, QFont::DemiBold)).height() * 2 : 0;
  // A gap of 4, the name lines, one price line and the lower padding. The price counts at its full
  // size, so a shrunken price leaves the picture as it is. Fonts and gap must match those in
  // paintCard, or the text would run into the picture or past the frame.
  const double textH = 4 + nameH + QFontMetricsF(appFont(priceSize, QFont::Bold, "Kanit")).height() + kTextPad;
  image_->setGeometry(r.toRect().adjusted(0, 0, 0, -int(std::ceil(textH))));
}

void ProductCard::resizeEvent(QResizeEvent*) { placeImage(); }

// A card out of view keeps no picture of itself.
void ProductCard::hideEvent(QHideEvent*) { painted_ = QPixmap(); }

// The card's shadow, frame and wrapped, shaped Thai texts are drawn once
// and copied while nothing of them changes: the grid lies under every
// modal's barrier and is repainted whole with it.
void ProductCard::paintEvent(QPaintEvent*) {
  if (params_.gap) return;  // the place of the card being dragged
  // Reads and clears the flag in one step, so a later change marks the picture stale again.
  const bool stale = std::exchange(paintedStale_, false);
  ui::paintThroughCache(*this, painted_, stale, [this](QPainter& p) { paintCard(p); });
}

void ProductCard::paintCard(QPainter& p) {
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF r = frameRect();
  const double rad = kCardRadius * (pressed_ ? 0.96 : 1.0);
  // Shadow: orange-tinted for a discount.
  const QColor sh = params_.hasDiscount ? QColor(249, 115, 22, 22) : QColor(15, 23, 42, 12);
  paintSoftShadow(p, r, rad, SoftShadow{sh, 3, 0.5, 0, 0.5});
  const QColor border = pressed_ ? color(kPressBorder) : params_.hasDiscount ? color(kSaleBorder) : color(kGridBorder);
  p.setPen(QPen(border, pressed_ ? 1.6 : 1.0));
  p.setBrush(Qt::white);
  p.drawRoundedRect(r, rad, rad);

  const bool withImage = image_ && !image_->isHidden();
  const QFont nameFont = this->nameFont();
  const QFont priceFont = this->priceFont();
  const double innerW = r.width() - 2 * kTextPad;
  const QFontMetricsF nfm(nameFont), pfm(priceFont);
  // Cuts the price only when priceFont reached its smallest size and the text is still too wide.
  const QString price = pfm.elidedText(priceText(), Qt::ElideRight, innerW);
  const QColor priceColor = params_.hasDiscount ? color(kSaleRose) : color(kDark);

  if (withImage) {
    // QRect::bottom() is the last row inside the picture, so 1 leads to its edge; the 4 is the gap
    // that placeImage reserved.
    const double top = image_->geometry().bottom() + 1 + 4;
    double y = top;
    p.setPen(color(kDark));
    p.setFont(nameFont);
    if (params_.showName)
      for (const QString& line : wrapTextLines(nameText(), nameFont, innerW, 2)) {
        // drawText takes the baseline, so the ascent is added to the top of the line.
        p.drawText(QPointF(r.left() + kTextPad, y + nfm.ascent()), line);
        y += nfm.height();
      }
    p.setFont(priceFont);
    p.setPen(priceColor);
    // Placed below two name lines whatever the name's length: with a line height of 14 the price
    // starts 28 below the name. Prices in a row therefore line up.
    const double py = params_.showName ? top + nfm.height() * 2 : top;
    p.drawText(QPointF(r.left() + kTextPad, py + pfm.ascent()), price);
  } else {
    // Without a picture the name runs down from the top, in up to four lines, and the price stands
    // on the bottom padding.
    double y = r.top() + kTextPad;
    p.setPen(color(kDark));
    p.setFont(nameFont);
    if (params_.showName)
      for (const QString& line : wrapTextLines(nameText(), nameFont, innerW, 4)) {
        p.drawText(QPointF(r.left() + kTextPad, y + nfm.ascent()), line);
        y += nfm.height();
      }
    p.setFont(priceFont);
    p.setPen(priceColor);
    p.drawText(QPointF(r.left() + kTextPad, r.bottom() - kTextPad - pfm.descent()), price);
  }
}

void ProductCard::handleTap() {
  // While the press effect lasts, further taps are dropped, so a quick double tap calls onTap
  // once.
  if (pressed_) return;
  pressed_ = true;
  // The frame has changed size with pressed_, so the children must be placed again and the cached
  // painting redrawn; the reset below does the same in reverse.
  placeImage();
  paintedStale_ = true;
  update();
  if (params_.onTap) params_.onTap();
  QPointer<ProductCard> guard(this);
  qv::singleShot(kPressResetMs, this, [guard] {
    // relayout may have deleted the card in the meantime because its product left the list.
    if (!guard) return;
    guard->pressed_ = false;
    guard->placeImage();
    guard->paintedStale_ = true;
    guard->update();
  });
}

// Accepting the press makes the card receive the release that completes the tap.
void ProductCard::mousePressEvent(QMouseEvent* e) { e->accept(); }

void ProductCard::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) handleTap();
}

// ------------------------------------------------------------------ grid

QPointF ProductGrid::Geometry::offset(int index) const {
  // With 6 columns, index 7 is column 1 of row 1. The inset is not included; layoutPlace adds it.
  const int col = index % columns, row = index / columns;
  return {col * (tileWidth + gap), row * (tileHeight + rowGap)};
}

ProductGrid::Geometry ProductGrid::geometryFor(double availableWidth, bool wide, const QString& productSize,
                                               bool showImages) {
  // Example: 800 px, wide, middle size, with pictures. The inset of 16 leaves w = 768; (768 + 8) /
  // (125 + 8) = 5.83 gives 6 columns, each (768 - 40) / 6 = 121.33 wide and 121.33 / 0.73 = 166.2
  // high.
  Geometry g;
  g.inset = wide ? 16 : 8;
  g.gap = wide ? 8 : 6;
  if (productSize == QLatin1String("small"))
    g.maxTile = wide ? 100 : 78;
  else if (productSize == QLatin1String("large"))
    g.maxTile = wide ? 155 : 125;
  else
    g.maxTile = wide ? 125 : 95;
  // Width divided by height: cards with a picture stand upright, cards with text only lie flat.
  g.shape = showImages ? (productSize == QLatin1String("large") ? 0.7 : 0.73) : 1.75;
  // Keeps the width positive while the viewport is still narrower than its insets.
  const double w = std::max(1.0, availableWidth - 2 * g.inset);
  // Rounding up makes maxTile an upper limit: one column fewer would need tiles wider than that.
  // At least one column is kept, since offset divides by the number. Only the cap of 100 columns
  // can let tiles exceed the limit.
  g.columns = std::clamp(int(std::ceil((w + g.gap) / (g.maxTile + g.gap))), 1, 100);
  g.tileWidth = (w - (g.columns - 1) * g.gap) / g.columns;
  g.tileHeight = g.tileWidth / g.shape;
  return g;
}

ProductGrid::ProductGrid(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("product_grid"));
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->setSpacing(0);

  // Search and scan bar.
  searchBar_ = new QWidget(this);
  searchBar_->setObjectName(QStringLiteral("pos_search_bar"));
  auto* sl = new QHBoxLayout(searchBar_);
  sl->setContentsMargins(12, 5, 5, 5);
  sl->setSpacing(8);
  auto* scanIcon = new QLabel(searchBar_);
  scanIcon->setPixmap(glyphPixmap(Glyph::Barcode, color(ui::scale::kStone500), 20));
  sl->addWidget(scanIcon);
  search_ = new QLineEdit(searchBar_);
  search_->setObjectName(QStringLiteral("pos_search_field"));
  search_->setPlaceholderText(QStringLiteral("สแกนบาร์โค้ด / พิมพ์ค้นหา..."));
  search_->setFrame(false);
  search_->setFont(appFont(14.5));
  search_->setStyleSheet(
      QStringLiteral("QLineEdit{background:transparent;border:none;color:%1;}").arg(ui::css(ui::pos_palette::kDark)));
  sl->addWidget(search_, 1);
  chip_ = new QToolButton(searchBar_);
  chip_->setObjectName(QStringLiteral("pos_scanner_chip"));
  chip_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  chip_->setFont(appFont(12, QFont::Bold));
  sl->addWidget(chip_);
  connect(chip_, &QToolButton::clicked, this, [this] {
    if (params_.scannerChip.onTap) params_.scannerChip.onTap();
  });
  camera_ = new QToolButton(searchBar_);
  camera_->setObjectName(QStringLiteral("pos_camera_button"));
  camera_->setIcon(QIcon(glyphPixmap(Glyph::Camera, Qt::white, 18)));
  camera_->setCursor(Qt::PointingHandCursor);
  camera_->setStyleSheet(QStringLiteral("QToolButton{background:%1;border:none;border-radius:12px;}")
                             .arg(ui::css(ui::pos_palette::kDark)));
  sl->addWidget(camera_);
  searchBar_->setStyleSheet(QStringLiteral("#pos_search_bar{background:%1;border:1px solid %2;border-radius:16px;}")
                                .arg(ui::css(ui::scale::kStone100), ui::css(ui::pos_palette::kBorder)));
  connect(search_, &QLineEdit::returnPressed, this, [this] {
    if (params_.onSearchSubmitted) params_.onSearchSubmitted(search_->text());
  });
  // textEdited comes from the user's typing and not from setText, so relayout can fill the field
  // without calling back. The text is stored at once, or the next relayout would put the older one
  // back.
  connect(search_, &QLineEdit::textEdited, this, [this](const QString& t) {
    params_.searchText = t;
    if (params_.onSearchEdited) params_.onSearchEdited(t);
  });
  connect(camera_, &QToolButton::clicked, this, [this] {
    if (params_.onScanPressed) params_.onScanPressed();
  });
  // The holder carries the outer margins; relayout reaches them through the bar's parentWidget(),
  // so the bar must stay its direct child.
  auto* barHolder = new QWidget(this);
  auto* bh = new QVBoxLayout(barHolder);
  bh->setContentsMargins(16, 16, 16, 6);
  bh->addWidget(searchBar_);
  lay->addWidget(barHolder);

  categories_ = new CategoryList(this);
  auto* catHolder = new QWidget(this);
  auto* ch = new QVBoxLayout(catHolder);
  ch->setContentsMargins(16, 4, 16, 0);
  ch->addWidget(categories_);
  lay->addWidget(catHolder);

  refreshIndicator_ = new QLabel(QStringLiteral("กำลังรีเฟรช..."), this);
  refreshIndicator_->setObjectName(QStringLiteral("pos_refresh_indicator"));
  refreshIndicator_->setAlignment(Qt::AlignCenter);
  refreshIndicator_->setFont(appFont(12.5, QFont::Medium));
  refreshIndicator_->setStyleSheet(QStringLiteral("color:%1;padding:4px;").arg(ui::css(ui::scale::kOrange600)));
  refreshIndicator_->hide();
  lay->addWidget(refreshIndicator_);

  scroll_ = new QScrollArea(this);
  scroll_->setObjectName(QStringLiteral("pos_product_scroll"));
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // relayout sizes the canvas and layoutTiles places the cards by hand, so the scroll area must
  // not stretch the canvas.
  scroll_->setWidgetResizable(false);
  scroll_->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
  scroll_->verticalScrollBar()->setStyleSheet(ui::thinScrollBarSheet());
  scroll_->viewport()->setAutoFillBackground(false);
  scroll_->viewport()->setAttribute(Qt::WA_TranslucentBackground);
  canvas_ = new QWidget;
  canvas_->setObjectName(QStringLiteral("pos_product_canvas"));
  canvas_->setAutoFillBackground(false);
  scroll_->setWidget(canvas_);
  canvas_->setAutoFillBackground(false);  // setWidget turns it on; the white card shows through
  empty_ = new QLabel(QStringLiteral("ค้นหา"), canvas_);
  empty_->setObjectName(QStringLiteral("pos_products_empty"));
  static_cast<QLabel*>(empty_)->setAlignment(Qt::AlignCenter);
  empty_->setFont(appFont(16, QFont::Medium, "Kanit"));
  empty_->setStyleSheet(QStringLiteral("color:%1;").arg(ui::css(ui::scale::kStone400)));
  empty_->hide();
  lay->addWidget(scroll_, 1);
  // All three are watched because a pull can start on the cards' canvas, the empty label or the
  // bare viewport; the viewport's filter also reports its resizing.
  scroll_->viewport()->installEventFilter(this);
  canvas_->installEventFilter(this);
  empty_->installEventFilter(this);
  // Scrolling changes neither geometry nor identities, so only the rows coming into view need
  // work.
  connect(scroll_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { layoutTiles(); });

  // Long-press drag of the cards. Made after the pull-to-refresh filter, so
  // that it sees the pointer first and a drag never pulls to refresh.
  drag_ = new ReorderDragController(canvas_);
  drag_->setLongPressMs(kLongPressMs);
  connect(drag_, &ReorderDragController::dragStarted, this, [this](const QString& id) {
    if (params_.onDragStarted) params_.onDragStarted(id);
  });
  connect(drag_, &ReorderDragController::hovered, this, [this](const QString& dragged, const QString& target) {
    // Hovering over the dragged product itself is no move and is not reported.
    if (!dragged.isEmpty() && dragged != target && params_.onLiveReorder) params_.onLiveReorder(dragged, target);
  });
  connect(drag_, &ReorderDragController::dropped, this, [this] {
    if (params_.onReorderFinished) params_.onReorderFinished();
  });
  connect(drag_, &ReorderDragController::dragEnded, this, [this](const QString&, bool cancelled) {
    // A cancelled drag goes to onReorderFinished when no cancel handler is set, so the owner still
    // hears that it ended.
    if (cancelled && params_.onReorderCancelled)
      params_.onReorderCancelled();
    else if (params_.onReorderFinished)
      params_.onReorderFinished();
  });
}

namespace {
// Each card sits in a slide wrapper that glides it to its new place.
IosSlideAnimationItem* slideOf(QWidget* card) {
  // Null for a card not yet built. Place, visibility and deletion go through this wrapper and not
  // through the card.
  return card ? qobject_cast<IosSlideAnimationItem*>(card->parentWidget()) : nullptr;
}
}  // namespace

QPointF ProductGrid::layoutPlace(int index) const {
  return geometry_.offset(index) + QPointF(geometry_.inset, geometry_.inset);
}

ProductGrid::~ProductGrid() = default;

QString ProductGrid::scannerChipLabel(const Params::ScannerChip& chip, bool wide) {
  // A narrow screen shows just the icon until a scanner is connected, in keyboard mode too;
  // relayout turns the empty label into an icon-only button.
  if (!wide && !chip.connected) return {};
  return chip.keyboardMode ? QStringLiteral("HID") : QStringLiteral("BLE");
}

QString ProductGrid::scannerChipTooltip(const Params::ScannerChip& chip) {
  // The "tap to set up" hint only while a tap opens the settings.
  const bool tappable = bool(chip.onTap);
  // Keyboard mode goes before the connection state, as it does for the label and the colours.
  if (chip.keyboardMode)
    return tappable ? QStringLiteral("โหมด Keyboard HID (แตะเพื่อตั้งค่าสแกนเนอร์)") : QStringLiteral("โหมด Keyboard HID");
  if (chip.connected) return QStringLiteral("เชื่อมต่อเครื่องสแกน BLE: ") + chip.deviceName;
  return tappable ? QStringLiteral("BLE Scanner ยังไม่เชื่อมต่อ (แตะเพื่อตั้งค่า)") : QStringLiteral("BLE Scanner ยังไม่เชื่อมต่อ");
}

QWidget* ProductGrid::cameraButton() const { return camera_->isHidden() ? nullptr : camera_; }

bool ProductGrid::showsEmptyArea() const { return !empty_->isHidden(); }

QWidget* ProductGrid::productsAnchor() const {
  // With products present this is the first card, or null when that card is scrolled out of reach.
  if (params_.products.isEmpty()) return empty_;
  return cardAt(0);
}

ProductCard* ProductGrid::cardAt(int index) const {
  if (index < 0 || index >= identities_.size()) return nullptr;
  ProductCard* c = cards_.value(identities_[index]).data();
  IosSlideAnimationItem* slide = slideOf(c);
  // A card whose wrapper is hidden is kept only for reuse and counts as not built.
  return slide && !slide->isHidden() ? c : nullptr;
}

QList<ProductCard*> ProductGrid::builtCards() const {
  QList<ProductCard*> out;
  for (int i = 0; i < identities_.size(); ++i)
    if (ProductCard* c = cardAt(i)) out << c;
  return out;
}

void ProductGrid::setParams(Params params) {
  params_ = std::move(params);
  relayout();
}

void ProductGrid::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  relayout();
}

QString ProductGrid::identityOf(int index) const {
  // Picture and local path belong to the identity, so a product with a new picture gets a new
  // card. Id 12 with image "a.png" and local path "b.png" gives "12_a.png_b.png". Empty picture
  // fields are passed over.
  const QVariantMap& p = params_.products[index];
  QString ref;
  for (const char* key : {"image_url", "image_name", "image"})
    if (!read::isEmpty(p.value(key))) {
      ref = read::text(p.value(key));
      break;
    }
  return read::text(p.value("id")) + u'_' + ref + u'_' + read::text(p.value("local_image_path"));
}

void ProductGrid::relayout() {
  const bool wide = params_.screenWidth >= kWideBreakpoint;
  searchBar_->setFixedHeight(wide ? 50 : 40);
  const int pad = wide ? 16 : 8;
  searchBar_->parentWidget()->layout()->setContentsMargins(pad, wide ? 16 : 8, pad, 6);
  categories_->parentWidget()->layout()->setContentsMargins(pad, wide ? 4 : 2, pad, 0);
  camera_->setFixedSize(wide ? 40 : 30, wide ? 40 : 30);
  camera_->setIconSize(QSize(wide ? 18 : 15, wide ? 18 : 15));
  camera_->setVisible(bool(params_.onScanPressed));
  search_->setEnabled(bool(params_.onSearchSubmitted));
  const Params::ScannerChip& sc = params_.scannerChip;
  chip_->setVisible(sc.shown);
  if (sc.shown) {
    QRgb fg = ui::scale::kStone500, bg = ui::scale::kStone100;
    if (sc.keyboardMode) {
      fg = ui::scale::kViolet600;
      bg = ui::scale::kViolet50;
    } else if (sc.connected) {
      fg = ui::colors::kBrandGreen;
      bg = ui::colors::kBrandGreenPale;
    }
    chip_->setIcon(QIcon(glyphPixmap(sc.keyboardMode ? Glyph::Keyboard : Glyph::Bluetooth, color(fg), 14)));
    chip_->setText(scannerChipLabel(sc, wide));
    chip_->setToolButtonStyle(chip_->text().isEmpty() ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon);
    chip_->setToolTip(scannerChipTooltip(sc));
    chip_->setCursor(sc.onTap ? Qt::PointingHandCursor : Qt::ArrowCursor);
    chip_->setStyleSheet(QStringLiteral("QToolButton{color:%1;background:%2;border:none;border-radius:10px;"
                                        "padding:3px 8px;}")
                             .arg(color(fg).name(), color(bg).name()));
  }
  // setText moves the cursor to the end, so an equal text is left alone and typing is not
  // disturbed.
  if (search_->text() != params_.searchText) search_->setText(params_.searchText);

  CategoryList::Params cp;
  cp.categories = params_.categories;
  cp.selectedCategoryId = params_.selectedCategoryId;
  cp.onCategorySelected = params_.onCategorySelected;
  cp.onQuickAdd = params_.onQuickAdd;
  cp.onCategoriesReordered = params_.onCategoriesReordered;
  cp.wide = wide;
  categories_->setParams(cp);

  // The viewport's width leaves out the scroll bar. If the bar appears or goes and changes that
  // width, eventFilter runs relayout again.
  geometry_ = geometryFor(scroll_->viewport()->width(), wide, params_.productSize, params_.showImages);

  // Identities in order; duplicates get a running number so each has a card.
  QHash<QString, int> seen;
  QList<QString> ids;
  for (int i = 0; i < params_.products.size(); ++i) {
    QString id = identityOf(i);
    // Three equal products get x, x#1 and x#2: the first keeps the plain identity.
    const int n = seen[id]++;
    if (n) id += u'#' + QString::number(n);
    ids << id;
  }
  // Cards whose identity is gone start afresh next time.
  const QSet<QString> keep(ids.begin(), ids.end());
  for (auto it = cards_.begin(); it != cards_.end();) {
    if (!keep.contains(it.key())) {
      if (IosSlideAnimationItem* slide = slideOf(it.value())) {
        // Hidden at once because deleteLater waits for the event loop. The card goes with the
        // wrapper, being its child.
        slide->hide();
        slide->deleteLater();
      } else if (it.value()) {
        it.value()->deleteLater();
      }
      it = cards_.erase(it);
    } else {
      ++it;
    }
  }
  // Must be in step with params_.products before layoutTiles, which reads both by the same index.
  identities_ = ids;

  // Division rounded up: 7 products in 6 columns give (7 + 5) / 6 = 2 rows.
  const int rows =
      params_.products.isEmpty() ? 0 : (int(params_.products.size()) + geometry_.columns - 1) / geometry_.columns;
  const int vw = scroll_->viewport()->width();
  if (rows == 0) {
    // At least one pixel taller than the viewport, so the empty area can still be scrolled.
    canvas_->resize(vw, std::max(300 + 1, scroll_->viewport()->height() + 1));
    empty_->setGeometry(0, 0, vw, 300);
    empty_->show();
  } else {
    empty_->hide();
    const double h =
        geometry_.inset + rows * geometry_.tileHeight + (rows - 1) * geometry_.rowGap + geometry_.bottomInset;
    canvas_->resize(vw, int(std::ceil(h)));
  }
  layoutTiles();
}

void ProductGrid::layoutTiles() {
  if (params_.products.isEmpty()) return;
  const Geometry& g = geometry_;
  const int top = scroll_->verticalScrollBar()->value();
  const int bottom = top + scroll_->viewport()->height();
  const double rowH = g.tileHeight + g.rowGap;
  // Only the rows in view, and one beyond each edge, are built.
  const int firstRow = std::max(0, int((top - g.inset) / rowH) - 1);
  // With an inset of 16, rows of 180 and a view from 400 to 1000, the first row is 384 / 180 - 1 =
  // 1 and the last 984 / 180 + 1 = 6, both cut to whole numbers.
  const int lastRow = int((bottom - g.inset) / rowH) + 1;
  for (int i = 0; i < params_.products.size(); ++i) {
    const int row = i / g.columns;
    const QString& id = identities_[i];
    QPointer<ProductCard> card = cards_.value(id);
    if (row < firstRow || row > lastRow) {
      // Only hidden, so a card that scrolls back still has its picture; a card never built stays
      // unbuilt.
      if (IosSlideAnimationItem* slide = slideOf(card)) slide->hide();
      continue;
    }
    const QVariantMap& product = params_.products[i];
    ProductCard::Params cp;
    cp.product = product;
    // Without a price callback the map is empty, which gives an amount of 0 and no discount.
    cp.priceInfo = params_.priceOf ? params_.priceOf(product, QStringLiteral("normal")) : QVariantMap{};
    cp.hasDiscount = read::numberOr(cp.priceInfo.value("discount"), 0.0) > 0;
    cp.formatMoney = params_.formatMoney;
    cp.showImage = params_.showImages;
    cp.showName = params_.showNames;
    const QString pid = read::text(product.value("id"));
    // A product without id is never the gap, even if the dragged id is empty.
    cp.gap = !pid.isEmpty() && params_.draggingProductId && *params_.draggingProductId == pid;
    // Handler and product are copied into the lambda, so the tap does not depend on params_, which
    // setParams may replace.
    auto tap = params_.onProductTap;
    cp.onTap = [tap, product] {
      if (tap) tap(product);
    };
    if (!card) {
      card = new ProductCard(cp);
      // Puts the wrapper between canvas and card; slideOf relies on the card being its direct
      // child.
      new IosSlideAnimationItem(card, canvas_);
      cards_.insert(id, card);
    } else {
      card->setParams(cp);
    }
    // A card without id is never lifted nor a drop target.
    if (drag_ && !pid.isEmpty() && params_.onDragStarted)
      drag_->attach(card, pid);
    else if (drag_)
      drag_->detach(card);
    IosSlideAnimationItem* slide = slideOf(card);
    const QRect tile = QRectF(layoutPlace(i), QSizeF(g.tileWidth, g.tileHeight)).toRect();
    slide->resize(tile.size());
    // Cards slide to their new place only while a product is dragged.
    slide->setLayoutOffset(tile.topLeft(), params_.draggingProductId.has_value());
    // Shown last, when size and place are set, so a returning card does not appear at its old
    // place.
    slide->show();
  }
}

void ProductGrid::triggerRefresh() {
  // One refresh at a time: pulling again while one runs does nothing.
  if (refreshing_ || !params_.onRefresh) return;
  startDetached(runRefresh());
}

QCoro::Task<> ProductGrid::runRefresh() {
  // The grid may be destroyed while the refresh is awaited, so members are touched afterwards only
  // if the guard still holds.
  QPointer<ProductGrid> guard(this);
  refreshing_ = true;
  refreshIndicator_->show();
  // A copy in the coroutine's frame keeps the callback alive when setParams replaces params_
  // during the wait.
  auto hook = params_.onRefresh;
  try {
    auto job = hook();
    co_await std::move(job);
  } catch (...) {
    // A failed refresh leaves the grid as it was; the indicator goes either way.
  }
  if (!guard) co_return;
  refreshing_ = false;
  refreshIndicator_->hide();
}

bool ProductGrid::eventFilter(QObject* watched, QEvent* event) {
  // The tile geometry comes from the viewport's width. Returning false lets the scroll area handle
  // the event as well.
  if (watched == scroll_->viewport() && event->type() == QEvent::Resize) {
    relayout();
    return false;
  }
  // Pull-to-refresh: a drag downwards from the top of the list.
  if (watched == scroll_->viewport() || watched == canvas_ || watched == empty_) {
    if (event->type() == QEvent::MouseButtonPress) {
      auto* e = static_cast<QMouseEvent*>(event);
      // Only a press at the very top arms the pull; elsewhere the same drag has no start point and
      // does nothing.
      if (scroll_->verticalScrollBar()->value() == 0) pullStartY_ = e->globalPosition().y();
    } else if (event->type() == QEvent::MouseMove && pullStartY_) {
      auto* e = static_cast<QMouseEvent*>(event);
      // Global positions are compared because the watched widgets have different local
      // coordinates. The start is cleared before the refresh, so one drag triggers it once.
      if (e->globalPosition().y() - *pullStartY_ >= kPullToRefreshPx) {
        pullStartY_.reset();
        triggerRefresh();
      }
    } else if (event->type() == QEvent::MouseButtonRelease) {
      pullStartY_.reset();
    }
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace qv::ui
