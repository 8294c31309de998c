/*
 * Builds the four-step set-up wizard (store types, products, banners, tables) and keeps it matched
 * to a state object. Input handlers only call OnboardingWizardScreenState; its changed signal
 * returns to rebuild(), which compares stored keys with the state and replaces the parts that
 * differ. Within a step, the store type, product and table pages are updated in place, while the
 * banner page is built again. The update methods use pointers set by the matching build methods,
 * so a build must come first. A rebuild can start inside a click on a widget it replaces, hence
 * the deleteLater() calls and QPointer captures.
 */
#include "onboarding/widgets/onboarding_wizard_screen.h"

#include <QApplication>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPushButton>
#include <QResizeEvent>
#include <QHash>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <vector>

#include "core/start_detached.h"
#include "core/value_reader.h"
#include "onboarding/onboarding_templates.h"
#include "onboarding/onboarding_palette.h"
#include "ui/app_icons.h"
#include "ui/cors_safe_network_image.h"
#include "ui/cross_fade.h"
#include "ui/glyph_tile.h"
#include "ui/layout.h"
#include "ui/navigator.h"
#include "ui/text_lines.h"
#include "ui/theme_tokens.h"
#include "ui/colour_scale.h"
#include "ui/widgets/form_kit.h"
#include "ui/widgets/page_frame.h"
#include "ui/responsive_modal.h"
#include "ui/zarvopos_loading.h"

namespace qv::onboarding {

namespace {

namespace wform = ui::form;
// Caps both the frame and contentWidth(), so the column and margin choices below work with at most
// 920 px, however wide the window is.
constexpr int kWizardMaxWidth = 920;
constexpr int kFadeMs = 220;

// QColor::name() gives "#rrggbb" without the alpha byte: 0xFFF3F4F6 becomes "#f3f4f6". A
// translucent ground has to be written as rgba() in the style sheet instead, as the banner title
// does.
QString hex(QRgb c) { return QColor::fromRgba(c).name(); }

// A pressable frame: the whole tile is the button.
class WizardTile : public QFrame {
 public:
  // The object name doubles as the id that style sheet rules select on, so a renamed tile loses
  // any rule written for the old name.
  WizardTile(const QString& name, std::function<void()> onTap) : onTap_(std::move(onTap)) {
    setObjectName(name);
    setCursor(Qt::PointingHandCursor);
  }

 protected:
  void mouseReleaseEvent(QMouseEvent* e) override {
    // The tap counts on release and only inside the tile, so sliding off before letting go cancels
    // it. The callback comes last because it may lead to a rebuild that takes this tile out of its
    // page.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onTap_) onTap_();
  }

 private:
  std::function<void()> onTap_;
};

// A fixed mark with no setter, which suits the banner page because that page is built anew after a
// choice. The store type tiles use SelectionMark, which can change in place.
QWidget* selectionCircle(bool selected, int size) {
  if (selected)
    return new ui::GlyphTile(ui::Glyph::Check, size, Qt::white, QColor::fromRgba(ui::scale::kEmerald600), -1,
                             size * 0.6);
  auto* ring = new QFrame;
  ring->setFixedSize(size, size);
  // Half the size as radius turns the square frame into a ring: size 24 gives a radius of 12.
  ring->setStyleSheet(QStringLiteral("border: 2px solid %1; border-radius: %2px; background: white;")
                          .arg(hex(ui::scale::kSlate300))
                          .arg(size / 2));
  return ring;
}

constexpr int kTablePresets[] = {4, 6, 8, 10, 15, 20, 50, 100};

// Used both when a chip is built and when it is restyled, so the two stay alike. The radius is
// half the height, which gives fully rounded ends.
ui::form::ButtonLook tableChipLook(bool on) {
  ui::form::ButtonLook look =
      on ? ui::form::filled(ui::scale::kEmerald600) : ui::form::outlined(ui::scale::kSlate700, ui::scale::kSlate200);
  look.height = 32;
  look.radius = 16;
  return look;
}

QString previewTitle(int tables) { return QStringLiteral("ตัวอย่างโต๊ะที่จะเปิดใช้งาน (%1 โต๊ะ):").arg(tables); }

// Joins the names of the chosen store types in the order the state lists them, not in the order
// they were picked. An id that can't be read as a number becomes -1, so such a type is named only
// if -1 itself is in the selection.
QString summaryLine(const OnboardingWizardScreenState& s) {
  QStringList names;
  for (const QVariantMap& t : s.storeTypes)
    if (s.selectedStoreTypes.contains(read::integerOr(t.value("id"), -1))) names << read::text(t.value("name"));
  // The third marker occurs twice and arg() fills both from one value: 10 tables gives the count
  // 10 and the range end T-10.
  return QStringLiteral("ประเภทร้าน: %1\nเมนูที่เลือก: %2 รายการ\nโต๊ะพร้อม QR Code: %3 โต๊ะ (T-1 ถึง T-%3)")
      .arg(names.join(QStringLiteral(", ")))
      .arg(s.selectedProducts.size())
      .arg(s.tableCount);
}

// A store-type tile: painted rather than styled, so that a tap only repaints
// it (a new style sheet would polish the tile and each of its labels again).
class StoreTypeTile : public WizardTile {
 public:
  using WizardTile::WizardTile;
  void setSelected(bool selected) {
    // The dynamic property only exposes the choice to outside readers; painting uses selected_.
    // That is why update() is needed: setting a property does not repaint by itself.
    setProperty("selected", selected);
    selected_ = selected;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A stroke is centred on its path, so the rectangle is drawn in by half the pen width. The 2
    // px outline moves in by 1 and the 1 px outline by 0.5; without this the widget's edge would
    // cut off the outer half.
    const double pen = selected_ ? 2 : 1;
    p.setPen(QPen(QColor::fromRgba(selected_ ? ui::scale::kEmerald600 : ui::scale::kSlate200), pen));
    p.setBrush(QColor::fromRgba(selected_ ? ui::scale::kEmerald50 : ui::scale::kWhite));
    p.drawRoundedRect(QRectF(rect()).adjusted(pen / 2, pen / 2, -pen / 2, -pen / 2), 14, 14);
  }

 private:
  bool selected_ = false;
};

// The tile's choice mark: a green disc with a check, or an empty ring.
class SelectionMark : public QWidget {
 public:
  SelectionMark(bool selected, int size) : selected_(selected) { setFixedSize(size, size); }
  void setSelected(bool selected) {
    // An unchanged mark returns early, so that setting the same choice again costs no repaint.
    if (selected == selected_) return;
    selected_ = selected;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    if (selected_) {
      p.setPen(Qt::NoPen);
      p.setBrush(QColor::fromRgba(ui::scale::kEmerald600));
      p.drawEllipse(r);
      // The check takes 60% of the disc and is centred on it: a 22 px mark gets a glyph of 13.2
      // px.
      const double g = r.width() * 0.6;
      ui::paintGlyph(p, QRectF(r.center().x() - g / 2, r.center().y() - g / 2, g, g), ui::Glyph::Check, Qt::white);
      return;
    }
    p.setPen(QPen(QColor::fromRgba(ui::scale::kSlate300), 2));
    p.setBrush(Qt::white);
    // The ring's pen is 2 px wide, so an inset of 1 keeps its outer half inside the widget. The
    // filled disc has no pen and can use the full rectangle.
    p.drawEllipse(r.adjusted(1, 1, -1, -1));
  }

 private:
  bool selected_;
};

// Shared by the building and the updating of the store types page, so that a tapped tile's name
// ends up with the same look as a freshly built one.
ui::form::TextLook typeNameLook(bool selected) {
  return {14, QFont::Bold, selected ? ui::scale::kEmerald600 : ui::colors::kSlate900};
}

// A scrolling page's column: its side margin follows the width.
QVBoxLayout* pageColumn(QWidget* page, int width) {
  // The side margin is 16 below 480 px, 20 from 480 to 899 and 28 from 900. For example, a 400 px
  // phone gets 16, a 700 px window 20 and the full 920 px frame 28.
  const int side = width < 480 ? 16 : (width < 900 ? 20 : 28);
  return ui::form::pageColumn(page, {0, QMargins(side, 12, side, 24), 12, 1});
}

QWidget* scrolling(QWidget* content, const QString& name) {
  auto* area = new QScrollArea;
  area->setObjectName(name);
  // The area gives the page the width of its viewport, so the page's column wraps to the window.
  // The product grid needs the opposite setting, because it works out its own size.
  area->setWidgetResizable(true);
  area->setFrameShape(QFrame::NoFrame);
  // The viewport paints no ground of its own, so the page colour set on the screen's palette shows
  // through.
  area->viewport()->setAutoFillBackground(false);
  area->setWidget(content);
  return area;
}

// The table page's preview: n small tiles, painted, so 500 tables cost one paint.
class TablePreview : public QWidget {
 public:
  explicit TablePreview(int count) : count_(count) {
    setObjectName(QStringLiteral("wizard_table_preview"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int w) const override {
    // Adding one gap to the width makes up for the last tile needing none after it. At 600 px that
    // is 608 / 66, so 9 tiles in a row. The lower bound of 1 keeps a very narrow widget from
    // dividing by zero in the next line.
    const int perRow = qMax(1, (w + kGap) / (kTile + kGap));
    // Rounds the row count up: 10 tables at 9 per row need 2 rows, so 2 * 58 = 116 px. Each row
    // counts its gap, which leaves 8 px below the last one. A count of 0 gives a height of 0.
    return ((count_ + perRow - 1) / perRow) * (kTileH + kGap);
  }
  QSize sizeHint() const override { return {600, heightForWidth(600)}; }
  int count() const { return count_; }
  void setCount(int count) {
    if (count == count_) return;
    count_ = count;
    // The height depends on the count, so the layout has to ask for it again. A repaint alone
    // would leave new rows outside the widget.
    updateGeometry();
    update();
  }

 protected:
  void paintEvent(QPaintEvent* e) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // This must stay the same sum as in heightForWidth(). If the two disagreed, the rows painted
    // here would not match the height the layout has reserved.
    const int perRow = qMax(1, (width() + kGap) / (kTile + kGap));
    QFont f = font();
    f.setPixelSize(11);
    f.setBold(true);
    p.setFont(f);
    for (int i = 0; i < count_; ++i) {
      const QRect r((i % perRow) * (kTile + kGap), (i / perRow) * (kTileH + kGap), kTile, kTileH);
      // Only tiles touching the exposed area are painted, so scrolling a long preview does not
      // draw the tiles that stay out of view.
      if (!r.intersects(e->rect())) continue;
      p.setPen(QColor::fromRgba(ui::scale::kGreen200));
      p.setBrush(QColor::fromRgba(ui::scale::kGreen50));
      // The half-pixel inset puts the 1 px outline on whole pixels inside the tile, where it looks
      // sharp.
      p.drawRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
      ui::paintGlyph(p, QRectF(r.center().x() - 9, r.top() + 6, 18, 18), ui::Glyph::Table,
                     QColor::fromRgba(ui::scale::kEmerald600));
      p.setPen(QColor::fromRgba(ui::scale::kGreen900));
      p.drawText(QRect(r.left(), r.top() + 26, r.width(), 18), Qt::AlignCenter, QStringLiteral("T-%1").arg(i + 1));
    }
  }

 private:
  // A tile and its gap make a step of 66 px across and 58 px down. Measuring and painting both use
  // these values, so a change here moves both together.
  static constexpr int kTile = 58, kTileH = 50, kGap = 8;
  int count_;
};

// The picture's place: the card's upper part, shrunk with the card while pressed.
QRectF cardRect(const QRect& rect, bool pressed) {
  // Two pixels are kept free on each side for the outline and its smoothing. The paint code, the
  // cached backdrop and the picture widget's geometry all start from this rectangle, which keeps
  // them aligned in both states.
  QRectF r = QRectF(rect).adjusted(2, 2, -2, -2);
  if (pressed) {
    const QPointF c = r.center();
    // Shrinks to 94% around the centre, 47% to each side. A 120 px card has a 116 px rectangle,
    // which becomes about 109 px while pressed.
    r = QRectF(c.x() - r.width() * 0.47, c.y() - r.height() * 0.47, r.width() * 0.94, r.height() * 0.94);
  }
  return r;
}

// The band is the top 62% of the card, set in by 1 px so that the card's outline stays visible
// around it. The name and price are laid out from its bottom edge.
QRectF pictureBand(const QRectF& r) { return {r.left() + 1, r.top() + 1, r.width() - 2, r.height() * 0.62}; }

// A card's frame, picture band and choice badge: the same few pictures for
// every card, so they are drawn once and kept (the antialiased outlines and
// the badge's cut-out glyph are most of a card's paint).
QPixmap cardBackdrop(QSize size, qreal dpr, bool pressed, bool selected, bool wide, bool emptyPicture) {
  // Entries stay for the life of the program. The grid gives its cards one fixed size per layout,
  // so in ordinary use the keys differ in little more than the flags and the screen's pixel ratio.
  static QHash<QString, QPixmap> kept;
  // The key has to hold everything that changes the pixels; an input left out would make a card
  // show another card's picture. A wide 120x164 card at ratio 1 that is selected and has a picture
  // gives "120x164@1:0110".
  const QString key = QStringLiteral("%1x%2@%3:%4%5%6%7")
                          .arg(size.width())
                          .arg(size.height())
                          .arg(dpr)
                          .arg(pressed)
                          .arg(selected)
                          .arg(wide)
                          .arg(emptyPicture);
  if (auto it = kept.constFind(key); it != kept.constEnd()) return *it;
  // The pixmap has device pixels, while the ratio set next lets the drawing below go on in the
  // widget's logical units. Without the ratio the backdrop would come out too large on a dense
  // screen.
  QPixmap pm(size * dpr);
  pm.setDevicePixelRatio(dpr);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF r = cardRect(QRect(QPoint(), size), pressed);
  p.setPen(QPen(QColor::fromRgba(selected ? ui::scale::kEmerald600 : ui::scale::kSlate200), selected ? 1.8 : 1));
  p.setBrush(Qt::white);
  p.drawRoundedRect(r, 16, 16);
  const QRectF top = pictureBand(r);
  QPainterPath clip;
  // The band lies 1 px inside the card, so its radius of 15 is 1 less than the card's 16 and the
  // two curves run side by side.
  clip.addRoundedRect(top, 15, 15);
  p.fillPath(clip, QColor::fromRgba(palette::kPictureGround));
  if (emptyPicture) {
    // Repeats the rounding and the 2 px inset of pictureRect(), so the empty-picture glyph is
    // centred exactly where a picture widget would be.
    const QPointF c = top.toRect().adjusted(2, 2, -2, -2).toRectF().center();
    ui::paintGlyph(p, QRectF(c.x() - 13, c.y() - 13, 26, 26), ui::Glyph::ImageOutline,
                   QColor::fromRgba(ui::scale::kSlate400));
  }
  const int badge = wide ? 20 : 18;
  // The badge sits 4 px from the band's top and right edges. Its glyph is set in by 4 px more on
  // each side, leaving 12 px of a 20 px badge and 10 px of an 18 px one.
  const QRectF b(top.right() - badge - 4, top.top() + 4, badge, badge);
  p.setPen(QPen(selected ? QColor(Qt::white) : QColor::fromRgba(ui::scale::kSlate300), 1.5));
  p.setBrush(selected ? QColor::fromRgba(ui::scale::kEmerald600) : QColor(255, 255, 255, 240));
  p.drawEllipse(b);
  ui::paintGlyph(p, b.adjusted(4, 4, -4, -4), selected ? ui::Glyph::Check : ui::Glyph::Plus,
                 selected ? QColor(Qt::white) : QColor::fromRgba(ui::scale::kSlate400));
  // Painting has to end before the pixmap is copied into the hash. Pixmaps share their data, and a
  // copy taken with a painter still active would not be a cheap shared one.
  p.end();
  kept.insert(key, pm);
  return pm;
}

// The bottom bar's two lines (wide) or its hint (narrow, first step).
struct BottomTexts {
  QString first, second;
  bool any = false;
};

// The first line depends on the step. The second gives the number of template menus on step 0 and
// the place among the four steps after that: step 1 reads as step 2 of 4.
BottomTexts bottomTexts(const OnboardingWizardScreenState& s) {
  const int n = int(s.selectedStoreTypes.size());
  // The product total is asked for only on step 0, the one step whose text shows it, so the bar
  // does no needless counting elsewhere.
  const int t = s.step == 0 ? s.totalAvailableProductsCount() : 0;
  BottomTexts out;
  out.any = n > 0;
  switch (s.step) {
    case 0: out.first = QStringLiteral("เลือกแล้ว %1 ประเภทร้านค้า").arg(n); break;
    case 1: out.first = QStringLiteral("เลือกแล้ว %1 รายการเมนู").arg(s.selectedProducts.size()); break;
    case 2: out.first = QStringLiteral("เลือกแบนเนอร์ร้านค้าแล้ว"); break;
    default: out.first = QStringLiteral("ตั้งค่าโต๊ะ %1 โต๊ะ").arg(s.tableCount); break;
  }
  out.second = s.step == 0 ? QStringLiteral("รวมเมนูต้นแบบที่จะนำเข้า: %1 เมนู").arg(t)
                           : QStringLiteral("ขั้นตอน %1 จาก 4").arg(s.step + 1);
  return out;
}

QString narrowHint(const OnboardingWizardScreenState& s) {
  const int n = int(s.selectedStoreTypes.size());
  return n > 0 ? QStringLiteral("✓ เลือกแล้ว %1 ประเภท • รวม %2 เมนู").arg(n).arg(s.totalAvailableProductsCount())
               : QStringLiteral("ⓘ เลือกประเภทร้านค้าอย่างน้อย 1 ประเภทเพื่อไปต่อ");
}

}  // namespace

// ------------------------------------------------------------ product card

OnboardingProductCard::OnboardingProductCard(const QVariantMap& product, bool selected, bool wide,
                                             std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), selected_(selected), wide_(wide), onTap_(std::move(onTap)) {
  setObjectName(QStringLiteral("onboarding_product_card"));
  setCursor(Qt::PointingHandCursor);
  // Goes through the same path as a reused card, so the label, the name and the picture are set up
  // in one place.
  setProduct(product, selected);
}

void OnboardingProductCard::setProduct(const QVariantMap& product, bool selected) {
  product_ = product;
  selected_ = selected;
  // A press belongs to the product that was under the pointer. If the list changes while the
  // button is down, clearing this makes the release do nothing instead of toggling the card's new
  // product.
  pressed_ = false;
  price_ = templatePriceLabel(product.value("price"));
  name_ = read::text(product.value("name"));
  // An empty key differs from any key paintEvent() builds, so the new name and price are shaped at
  // the next paint.
  textsKey_.clear();
  const QString link = formatOnboardingImageUrl(read::text(product.value("image_url")));
  // A picture is replaced only when its link differs, so changing other details of a product
  // starts no new load. pictureSet_ covers the first call, when an empty link would look the same
  // as the empty starting value.
  if (!pictureSet_ || link != link_) {
    pictureSet_ = true;
    link_ = link;
    setPicture();
  }
  setToolTip(name_);
  update();
}

void OnboardingProductCard::setSelected(bool selected) {
  if (selected == selected_) return;
  selected_ = selected;
  update();
}

// Without a link the card paints the empty-picture glyph itself: a child
// widget per card would be one more paint for each of them.
void OnboardingProductCard::setPicture() {
  delete picture_;
  picture_ = nullptr;
  // A null picture_ is what tells paintEvent() to ask for the backdrop with the empty-picture
  // glyph, so it must stay null for a product without a link.
  if (link_.isEmpty()) return;
  auto* fallback =
      new ui::GlyphTile(ui::Glyph::BrokenImage, 28, QColor::fromRgba(ui::scale::kSlate400), Qt::transparent, 0, 26);
  auto* image = ui::corsSafeNetworkImage(fallback, link_, this);
  image->setFit(ui::CorsSafeNetworkImage::Fit::Cover);
  picture_ = image;
  picture_->setGeometry(pictureRect());
  // The card may already be on screen, and a child added to a visible parent stays hidden until it
  // is shown explicitly.
  picture_->show();
}

// Read from the current product at each call, so the answer follows the card when it is reused. An
// unreadable id gives -1.
qint64 OnboardingProductCard::productId() const { return read::integerOr(product_.value("id"), -1); }

QSize OnboardingProductCard::sizeHint() const {
  // The shape is fixed at 0.73 wide to 1 high, rounded down: 120 gives 164 and 97 gives 132. The
  // grid computes its tiles with the same numbers, and the two have to change together or cards
  // would overlap or drift apart.
  const int w = wide_ ? 120 : 97;
  return {w, int(w / 0.73)};
}

QRect OnboardingProductCard::pictureRect() const {
  // Follows the pressed state, so the callers that change pressed_ also set the picture's geometry
  // again. The further 2 px inset leaves the band's ground visible around the picture.
  return pictureBand(cardRect(rect(), pressed_)).toRect().adjusted(2, 2, -2, -2);
}

void OnboardingProductCard::resizeEvent(QResizeEvent*) {
  if (picture_) picture_->setGeometry(pictureRect());
}

void OnboardingProductCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QRectF r = cardRect(rect(), pressed_);
  const QRectF top = pictureBand(r);
  // Frame, band and badge come from the cache and only the two texts are drawn on top. Whether
  // picture_ exists decides which backdrop is used, so the glyph is not painted beneath a real
  // picture.
  p.drawPixmap(0, 0, cardBackdrop(size(), devicePixelRatioF(), pressed_, selected_, wide_, !picture_));
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF nameBox(r.left() + 6, top.bottom() + 4, r.width() - 12, 18);
  const QRectF priceBox(r.left() + 6, nameBox.bottom() + 2, r.width() - 12, 20);
  // The width is part of the key because a pressed card is narrower. On a wide card the text box
  // goes from 104 px to about 97, so the texts are fitted again on press and once more on release.
  const QString key = font().key() + QLatin1Char('/') + QString::number(nameBox.width());
  if (key != textsKey_) {
    textsKey_ = key;
    layOutTexts(nameBox.width());
  }
  // The painter's font must be the one the static text was prepared with; with another font Qt
  // would lay the text out again on each draw.
  p.setFont(nameFont_);
  p.setPen(QColor::fromRgba(ui::colors::kSlate900));
  p.drawStaticText(QPointF(nameBox.left(), nameBox.center().y() - nameText_.size().height() / 2), nameText_);
  p.setFont(priceFont_);
  p.setPen(QColor::fromRgba(selected_ ? ui::scale::kEmerald600 : ui::colors::kSlate800));
  p.drawStaticText(QPointF(priceBox.left(), priceBox.center().y() - priceText_.size().height() / 2), priceText_);
}

// The name (cut to the width) and the price (shrunk to it) are shaped once
// per product, not on every paint: shaping Thai text is most of a card's paint.
void OnboardingProductCard::layOutTexts(qreal width) {
  nameFont_ = font();
  nameFont_.setPointSizeF(wide_ ? 9.5 : 8.5);
  // Plain text keeps a product name containing markup characters from being read as rich text.
  nameText_.setTextFormat(Qt::PlainText);
  nameText_.setText(QFontMetrics(nameFont_).elidedText(name_, Qt::ElideRight, int(width)));
  nameText_.prepare(QTransform(), nameFont_);
  priceFont_ = font();
  priceFont_.setPointSizeF(wide_ ? 11 : 10.2);
  priceFont_.setBold(true);
  const qreal advance = QFontMetricsF(priceFont_).horizontalAdvance(price_);
  // Scales the size by the share that fits: a price 120 px wide in a 104 px box at 11 points
  // becomes 11 * 104 / 120, about 9.5 points. A price that already fits keeps its size, and none
  // is cut off as the name may be.
  if (advance > width) priceFont_.setPointSizeF(priceFont_.pointSizeF() * width / advance);
  priceText_.setTextFormat(Qt::PlainText);
  priceText_.setText(price_);
  priceText_.prepare(QTransform(), priceFont_);
}

void OnboardingProductCard::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  pressed_ = true;
  // The picture is a child widget and is not shrunk by the card's paint, so it is resized by hand
  // to match the pressed rectangle.
  if (picture_) picture_->setGeometry(pictureRect());
  update();
}

void OnboardingProductCard::mouseReleaseEvent(QMouseEvent* e) {
  // Worked out before pressed_ is cleared, since a tap needs both a press that began on this card
  // and a release within it. Sliding off the card first gives no tap, but the card still returns
  // to full size below.
  const bool tap = pressed_ && rect().contains(e->position().toPoint());
  pressed_ = false;
  if (picture_) picture_->setGeometry(pictureRect());
  update();
  // Called last, once the card is back in its resting state, because the handler can make the grid
  // assign this card again.
  if (tap && onTap_) onTap_();
}

// ------------------------------------------------------------ product grid

// The scrolling grid of the products page. Only the rows in view and half a
// view either side have cards; the cards are kept and given other products
// as the list or the scroll position changes, so a keystroke over thousands
// of templates touches a few dozen widgets.
class OnboardingProductGrid : public QWidget {
 public:
  OnboardingProductGrid(OnboardingWizardScreenState* state, QScrollArea* area, bool wide)
      : state_(state), area_(area), wide_(wide) {
    setObjectName(QStringLiteral("wizard_products_grid"));
    // The grid sizes itself to the list: its width follows the view.
    area->setWidgetResizable(false);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->verticalScrollBar()->setStyleSheet(ui::thinScrollBarSheet());
    // A resize of the viewport changes the number of columns without any scroll movement, so it
    // has to be watched separately from the scroll bar.
    area->viewport()->installEventFilter(this);
    connect(area->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { place(); });
  }

  // The products shown, as positions in the state's list; a new list starts
  // at the top.
  void setRows(QList<int> rows) {
    // An unchanged list keeps the scroll position, which matters because ticking a product also
    // arrives here.
    if (rows != rows_) {
      rows_ = std::move(rows);
      area_->verticalScrollBar()->setValue(0);
    }
    // Needed even when the list is the same, because this pass refreshes the selection marks. It
    // also covers a scroll bar already at 0, which sends no signal when set to 0.
    place();
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (watched == area_->viewport() && e->type() == QEvent::Resize) place();
    // The resize is only observed; returning false lets the scroll area handle it as usual.
    return false;
  }

 private:
  // The item is cleared when a card is released but the row is kept. A product that comes back
  // into view can then get the card already showing it, without a new setProduct().
  struct Held {
    OnboardingProductCard* card;
    int item;  // place in rows_ it stands for, -1 when unused
    int row;   // the product it shows
  };
  // These sizes have to match OnboardingProductCard::sizeHint(), since the cards are fixed to that
  // size while their positions are computed from here.
  int tileW() const { return wide_ ? 120 : 97; }
  int tileH() const { return int(tileW() / 0.73); }
  int gapX() const { return wide_ ? 12 : 6; }
  int gapY() const { return wide_ ? 12 : 8; }
  int side() const { return wide_ ? 16 : 8; }

  // Works in three passes. Cards that still fit their place are kept, the uncovered places are
  // filled from free cards or new ones, and finally the cards in use are moved and shown while the
  // rest are hidden.
  void place() {
    if (placing_) return;  // the resize below comes back here
    placing_ = true;
    const int viewW = area_->viewport()->width(), view = area_->viewport()->height();
    // One gap is added because the last column needs none after it. A wide view of 900 px gives
    // (900 - 32 + 12) / 132, so 6 columns, and a view too narrow for one card still gets 1.
    const int cols = qMax(1, (viewW - 2 * side() + gapX()) / (tileW() + gapX()));
    // Rounds up: 1000 products in 6 columns make 167 lines. An empty list gives 0 lines and,
    // below, a height of 0.
    const int lines = (int(rows_.size()) + cols - 1) / cols;
    const int pitch = tileH() + gapY();
    const int height = lines > 0 ? kTop + lines * pitch - gapY() + kBottom : 0;
    if (size() != QSize(viewW, height)) resize(viewW, height);
    // Read after the resize, because a shorter grid makes the scroll area lower its position and
    // an earlier value could point past the end.
    const int top = area_->verticalScrollBar()->value();
    // Half a view is added on both sides. With a 600 px view scrolled to 5000 and a pitch of 176,
    // the lines are (5000 - 308) / 176 = 26 up to (5000 + 892) / 176 = 33.
    const int firstLine = qMax(0, (top - view / 2 - kTop) / pitch);
    const int lastLine = qMin(lines - 1, (top + view + view / 2 - kTop) / pitch);
    const int first = firstLine * cols, last = qMin(int(rows_.size()), (lastLine + 1) * cols);
    // Cards already showing a product still in view keep it.
    QHash<int, int> spareByRow;
    // With an empty list the range can be empty or even negative, so its size is held at 0 or
    // more.
    std::vector<bool> covered(std::max(0, last - first), false);
    for (int i = 0; i < int(held_.size()); ++i) {
      Held& h = held_[i];
      // The range tests come first because they make the index into rows_ valid; a released card
      // has item -1 and a shorter list may leave old items beyond its end. The covered test stops
      // two cards from claiming one place.
      if (h.item >= first && h.item < last && rows_[h.item] == h.row && !covered[h.item - first]) {
        covered[h.item - first] = true;
        h.card->setSelected(state_->selectedProducts.contains(state_->productIdAt(h.row)));
        continue;
      }
      h.item = -1;
      // Remembers a released card by its product. When a search moves a product from place 9 to
      // place 2, its card can follow it and keep its loaded picture.
      if (h.row >= 0) spareByRow.insert(h.row, i);
    }
    int nextSpare = 0;
    for (int item = first; item < last; ++item) {
      if (covered[item - first]) continue;
      const int row = rows_[item];
      const bool selected = state_->selectedProducts.contains(state_->productIdAt(row));
      int i = -1;
      if (auto it = spareByRow.find(row); it != spareByRow.end()) {
        // The card may have been handed to another place earlier in this loop, so it is taken only
        // if it is still free. Otherwise the search for any free card below takes over.
        if (held_[*it].item < 0) i = *it;
        spareByRow.erase(it);
      }
      if (i < 0) {
        while (nextSpare < int(held_.size()) && held_[nextSpare].item >= 0) ++nextSpare;
        // nextSpare only moves forward, since cards it has passed are in use for the rest of this
        // pass. If none is free it ends at the size of held_, which leads to a new card.
        i = nextSpare;
      }
      if (i >= int(held_.size())) {
        auto* card = new OnboardingProductCard(state_->products.value(row), selected, wide_, {}, this);
        // The product id is read when the tap happens, not captured here, because the card will
        // stand for other products later. The raw card pointer is fine in this callback because
        // the card itself holds it.
        card->setOnTap([state = QPointer<OnboardingWizardScreenState>(state_), card] {
          if (state) state->toggleProduct(card->productId());
        });
        card->setFixedSize(card->sizeHint());
        held_.push_back({card, item, row});
        // The new card already has its product and selection. Leaving here also means no reference
        // into held_ is used after push_back() may have moved its contents.
        continue;
      }
      Held& h = held_[i];
      // A card that already shows the product needs only its mark refreshed. The row number
      // identifies the product because a new template version makes the screen build a new page
      // and grid.
      if (h.row != row)
        h.card->setProduct(state_->products.value(row), selected);
      else
        h.card->setSelected(selected);
      h.item = item;
      h.row = row;
    }
    for (const Held& h : held_) {
      if (h.item < 0) {
        h.card->hide();
        continue;
      }
      h.card->move(side() + (h.item % cols) * (tileW() + gapX()), kTop + (h.item / cols) * pitch);
      h.card->show();
    }
    placing_ = false;
  }

  // Free space above the first line and below the last. kTop also enters the visible range sum, so
  // the two stay consistent when it changes.
  static constexpr int kTop = 8, kBottom = 24;
  QPointer<OnboardingWizardScreenState> state_;
  QScrollArea* area_;
  bool wide_;
  bool placing_ = false;
  QList<int> rows_;
  // Grows to the largest number of cards needed so far and does not shrink; surplus cards are
  // hidden and wait for reuse. Each card is a child of the grid and is deleted with it.
  std::vector<Held> held_;
};

// ------------------------------------------------------------------ screen

OnboardingWizardScreen::OnboardingWizardScreen(QWidget* parent)
    : QWidget(parent), state_(new OnboardingWizardScreenState(this)), fade_(new ui::CrossFade(kFadeMs, this)) {
  setObjectName(QStringLiteral("OnboardingWizardScreen"));
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, QColor::fromRgba(palette::kWarmPage));
  setPalette(pal);
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);
  // The loading view and the centred frame share the root layout, and rebuild() shows one of them
  // at a time.
  loading_ = new ui::ZarvoPosLoading(kLoadingText, true);
  loading_->setObjectName(QStringLiteral("wizard_loading"));
  root->addWidget(loading_, 1);
  frame_ = new QWidget;
  frame_->setObjectName(QStringLiteral("wizard_frame"));
  frame_->setMaximumWidth(kWizardMaxWidth);
  frameLayout_ = new QVBoxLayout(frame_);
  frameLayout_->setContentsMargins(0, 0, 0, 0);
  frameLayout_->setSpacing(0);
  // The stretches on both sides take up what the frame's maximum width leaves over, which keeps it
  // centred in a wide window.
  auto* centre = ui::hold(new QWidget, ui::row({ui::stretch(), ui::item(frame_, 100), ui::stretch()}, 0));
  centre->setObjectName(QStringLiteral("wizard_centre"));
  root->addWidget(centre, 1);
  stepArea_ = new QWidget;
  stepArea_->setObjectName(QStringLiteral("wizard_step_area"));
  auto* stepLayout = new QVBoxLayout(stepArea_);
  stepLayout->setContentsMargins(0, 0, 0, 0);
  // Belongs to no layout, so it can float over the page. Its position has to be set by hand in
  // showSnack() and again on resize.
  snack_ = new QLabel(this);
  snack_->setObjectName(QStringLiteral("wizard_snack"));
  snack_->setWordWrap(true);
  snack_->hide();

  state_->showSnack = [self = QPointer<OnboardingWizardScreen>(this)](QString text, QRgb colour, int ms) {
    if (self) self->showSnack(text, colour, ms);
  };
  // Replaces the whole page stack, so going back from the sales page can't return to the finished
  // wizard. Without a global navigator the call does nothing.
  state_->openPos = [](QString brand) {
    if (Navigator* nav = Navigator::global())
      nav->replaceAll(buildScreen(QStringLiteral("PosScreen"), {{"brandId", brand}}), QStringLiteral("PosScreen"));
  };
  // The one route from state to screen: handlers change the state and leave redrawing to this
  // signal. The direct call after it draws the starting state, for which no signal has come.
  connect(state_, &OnboardingWizardScreenState::changed, this, [this] { rebuild(); });
  rebuild();
}

OnboardingWizardScreen::~OnboardingWizardScreen() {
  // The state is a child of the screen and is deleted only after this body has run, so it can
  // still be told here that the screen is going away.
  if (state_) state_->setMounted(false);
}

void OnboardingWizardScreen::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  // A page can be hidden and shown many times, but the templates are fetched here only at the
  // first showing. Later loads come from the reload button.
  if (started_) return;
  started_ = true;
  startDetached(state_->fetchTemplates());
}

int OnboardingWizardScreen::contentWidth() const { return qMin(width(), kWizardMaxWidth); }

void OnboardingWizardScreen::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  const int w = contentWidth();
  // Folds four width limits into one number that changes when a limit is crossed: 580 px gives 8,
  // 700 gives 9, 800 gives 11 and 900 gives 15. Resizing within a class keeps the widgets as they
  // are.
  const int widthClass = (w >= 860) * 4 + (w >= 768) * 2 + (w >= 600) + (w >= 560) * 8;
  if (snack_->isVisible()) snack_->setGeometry(16, height() - 72, width() - 32, 52);
  if (widthClass == lastWidthClass_) return;
  lastWidthClass_ = widthClass;
  if (!state_->loading) {
    // Forgetting the shown step makes rebuild() renew all parts for the new width and also
    // prevents a fade. During loading this isn't needed, as the first rebuild afterwards starts
    // from -1 anyway.
    shownStep_ = -1;
    rebuild();
  }
}

// The last step has its own text, step 0 adds the number of chosen types once there is one, and
// the remaining cases share the plain text.
QString OnboardingWizardScreen::primaryText() const {
  if (state_->step == 3) return kFinishText;
  if (state_->step == 0 && !state_->selectedStoreTypes.isEmpty())
    return QStringLiteral("ดำเนินการต่อ (%1 ประเภท)").arg(state_->selectedStoreTypes.size());
  return kNextText;
}

QString OnboardingWizardScreen::snackText() const { return snack_->isVisible() ? snack_->text() : QString(); }

void OnboardingWizardScreen::showSnack(const QString& text, QRgb colour, int ms) {
  snack_->setText(text);
  snack_->setStyleSheet(QStringLiteral("QLabel#wizard_snack { background: %1; color: white; border-radius: 10px; "
                                       "padding: 10px 14px; font-weight: 600; }")
                            .arg(hex(colour)));
  // Sits 16 px from both sides and, being 52 px high at 72 px from the bottom, 20 px above the
  // lower edge. The same numbers are used in resizeEvent().
  snack_->setGeometry(16, height() - 72, width() - 32, 52);
  snack_->show();
  // The label overlaps the laid-out widgets, and parts built after it would otherwise cover it.
  snack_->raise();
  QTimer::singleShot(ms, snack_, [label = QPointer<QLabel>(snack_), text] {
    // Hides the label only if it still shows this message. If A is shown for 2000 ms and B
    // replaces it after 1500, A's timer finds B's text and leaves it alone.
    if (label && label->text() == text) label->hide();
  });
}

// Runs after each change of the state and may be called at any time. Keys built from what a part
// shows decide whether it is replaced, so calling it twice with the same state builds little or
// nothing new.
void OnboardingWizardScreen::rebuild() {
  const bool loading = state_->loading;
  loading_->setVisible(loading);
  frame_->parentWidget()->setVisible(!loading);
  if (loading) {
    // Makes the first rebuild after loading create all parts again, without a fade from a page
    // that was shown before.
    shownStep_ = -1;
    return;
  }
  // Each part is rebuilt only when what it shows has changed; a tap or a
  // keystroke within a step updates the step in place.
  const auto swap = [this](QWidget*& slot, QWidget* next, int index) {
    if (slot) {
      // The old widget may be the sender of the click being handled, so it is only taken out now
      // and deleted once control is back in the event loop. Removing its parent also takes it out
      // of the layout, so the insert index below is right.
      slot->hide();
      slot->setParent(nullptr);
      slot->deleteLater();
    }
    slot = next;
    if (next) frameLayout_->insertWidget(index, next, next == stepArea_ ? 1 : 0);
  };
  // Empty keys match none of the keys built below, so each part is built again. This also empties
  // the key that updateBottomBar() compares.
  if (shownStep_ == -1) topKey_ = progressKey_ = errorKey_ = bottomKey_ = QString();
  // The step area joins the layout at the first rebuild without loading. The bar, the progress and
  // the banner are then inserted before it at 0, 1 and 2, and the bottom bar is appended after it.
  if (frameLayout_->indexOf(stepArea_) < 0) frameLayout_->addWidget(stepArea_, 1);
  Navigator* nav = Navigator::global();
  const bool canClose = nav && nav->depth() > 1;
  // The pages a replacing route drops leave when its transition settles.
  if (nav && nav->transitionRunning())
    QTimer::singleShot(Navigator::kPushMs + 40, this, [self = QPointer<OnboardingWizardScreen>(this)] {
      // The page depth may have changed by then, which can turn the store badge into a back arrow
      // or the reverse. If nothing differs, the keys keep the parts as they are.
      if (self && !self->state_->loading) self->rebuild();
    });
  // Holds the three things the top bar depends on. For example "0 1 0" is the first step, with a
  // page beneath to return to and nothing being submitted.
  const QString top = QStringLiteral("%1 %2 %3").arg(state_->step).arg(canClose).arg(state_->submitting);
  if (top != topKey_) {
    topKey_ = top;
    swap(top_, buildModernTopBar(), 0);
  }
  if (const QString progress = QString::number(state_->step); progress != progressKey_) {
    progressKey_ = progress;
    swap(progress_, buildSegmentedProgressBar(), 1);
  }
  // "-" stands for no banner, so an empty key still means "not built".
  if (const QString error = QLatin1Char('-') + state_->error; error != errorKey_) {
    errorKey_ = error;
    // Without an error the slot becomes null and nothing is inserted, so the step area moves up
    // directly below the progress bar.
    swap(errorBanner_, state_->error.isEmpty() ? nullptr : buildErrorMessageBanner(), 2);
  }
  rebuildStep();
  updateBottomBar();
}

// Takes the quick path when step and template version are unchanged and the page's widgets exist.
// The banner page has no such path, and neither has an empty store types page, so those are built
// again.
void OnboardingWizardScreen::rebuildStep() {
  auto* lay = static_cast<QVBoxLayout*>(stepArea_->layout());
  // A new template version means the rows and tiles on the page may describe old data, so in that
  // case nothing is reused.
  const bool sameData = shownVersion_ == state_->templatesVersion();
  if (shownStep_ == state_->step && sameData) {
    if (state_->step == 0 && !typeTiles_.isEmpty()) {
      updateStoreTypesStep();
      return;
    }
    if (state_->step == 1 && productsBody_) {
      // Leaves the search field untouched, so typing in it keeps the focus and the cursor.
      refreshProducts();
      return;
    }
    if (state_->step == 3 && tableField_) {
      updateTablesStep();
      return;
    }
  }
  // A value of -1 is no real step but a forced rebuild, after loading or a width change, and these
  // appear without a fade.
  const bool stepChanged = shownStep_ != -1 && shownStep_ != state_->step;
  // The old page has to be captured while it is still shown and laid out, so this comes before it
  // is hidden below.
  if (stepPage_ && stepChanged) fade_->capture(stepPage_);
  QPointer<QWidget> focused = QApplication::focusWidget();
  // Looked up before the old page is hidden, because hiding takes the focus away from the field.
  // It matters when new templates arrive while someone is typing the table count.
  const bool keepTableFocus = state_->step == 3 && shownStep_ == 3 && tableField_ && focused == tableField_;
  const int cursor = keepTableFocus ? tableField_->cursorPosition() : 0;
  if (stepPage_) {
    stepPage_->hide();
    stepPage_->setParent(nullptr);
    stepPage_->deleteLater();
  }
  // These all point into the page that is about to be deleted. The quick path above tests several
  // of them, so they must be empty for the steps whose build does not set them.
  typeTiles_.clear();
  typesCount_ = nullptr;
  search_ = nullptr;
  productsBody_ = nullptr;
  productsCount_ = nullptr;
  countRow_ = nullptr;
  selectAll_ = nullptr;
  // Neither 0 nor 1, so refreshProducts() sees a difference and creates the select-all button for
  // the new page.
  selectAllShows_ = -1;
  chips_ = nullptr;
  chipsShown_.clear();
  chipsFilter_.clear();
  productsEmpty_ = nullptr;
  productsScroll_ = nullptr;
  grid_ = nullptr;
  tableField_ = nullptr;
  tableChips_.clear();
  tablePreview_ = nullptr;
  previewTitle_ = summaryText_ = nullptr;
  switch (state_->step) {
    case 0: stepPage_ = buildStoreTypesStep(); break;
    case 1: stepPage_ = buildProductsStep(); break;
    case 2: stepPage_ = buildBannersStep(); break;
    case 3: stepPage_ = buildTablesStep(); break;
    default: stepPage_ = new QWidget; break;
  }
  lay->addWidget(stepPage_);
  if (keepTableFocus && tableField_) {
    tableField_->setFocus();
    tableField_->setCursorPosition(cursor);
  }
  // Starts once the new page is in the layout; the capture above supplied the other half of the
  // fade.
  if (stepChanged) fade_->start(stepPage_);
  // Recorded after the build, so the comparisons above still saw the previous step.
  shownStep_ = state_->step;
  shownVersion_ = state_->templatesVersion();
}

QWidget* OnboardingWizardScreen::buildModernTopBar() {
  Navigator* nav = Navigator::global();
  const bool canClose = nav && nav->depth() > 1;
  QWidget* left;
  // The arrow appears where there is something to go back to, an earlier step or a page below this
  // one. Otherwise the store badge fills the same 36 px.
  if (state_->step > 0 || canClose) {
    auto* back = new QPushButton;
    back->setObjectName(QStringLiteral("wizard_back"));
    back->setFixedSize(36, 36);
    back->setIcon(ui::glyphIcon(ui::Glyph::Back, QColor::fromRgba(ui::colors::kSlate900)));
    back->setEnabled(!state_->submitting);
    back->setStyleSheet(QStringLiteral("QPushButton { background: white; border: 1px solid %1; border-radius: 10px; }")
                            .arg(hex(ui::scale::kSlate200)));
    connect(back, &QPushButton::clicked, this, [self = QPointer<OnboardingWizardScreen>(this)] {
      if (!self || self->state_->submitting) return;
      // The state is asked first and goes back within the wizard if it can. Only when it returns
      // false is this page popped, and only while another page lies beneath it.
      if (!self->state_->back())
        if (Navigator* n = Navigator::global(); n && n->depth() > 1) n->pop();
    });
    left = back;
  } else {
    auto* badge = new ui::GlyphTile(ui::Glyph::Store, 36, Qt::white, QColor::fromRgba(ui::scale::kEmerald600), 10, 18);
    badge->setObjectName(QStringLiteral("wizard_store_badge"));
    left = badge;
  }
  auto* pill = wform::pill(QStringLiteral("ขั้นตอน %1 จาก 4").arg(state_->step + 1), ui::colors::kSlate800,
                           ui::colors::kSlate100, nullptr, {12, QFont::Bold}, 12);
  pill->setObjectName(QStringLiteral("wizard_step_pill"));
  // An empty square as wide as the arrow or badge on the left, which keeps the step pill in the
  // true centre of the bar.
  auto* space = new QWidget;
  space->setFixedSize(36, 36);
  return ui::hold(new QWidget, ui::row({left, ui::stretch(), pill, ui::stretch(), space}, 8, QMargins(16, 12, 16, 8)));
}

QWidget* OnboardingWizardScreen::buildSegmentedProgressBar() {
  auto* bar = new QWidget;
  bar->setObjectName(QStringLiteral("wizard_progress"));
  auto* lay = new QHBoxLayout(bar);
  lay->setContentsMargins(16, 0, 16, 8);
  lay->setSpacing(6);
  for (int i = 0; i < 4; ++i) {
    auto* seg = new QFrame;
    seg->setObjectName(QStringLiteral("wizard_segment_%1").arg(i));
    seg->setFixedHeight(4);
    // Segments up to and including the current step count as filled: on step 1 these are segments
    // 0 and 1.
    seg->setProperty("filled", i <= state_->step);
    seg->setStyleSheet(
        i <= state_->step ? QStringLiteral("background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 %1, stop:1 %2); "
                                           "border-radius: 2px;")
                                .arg(hex(ui::scale::kEmerald600), hex(ui::scale::kEmerald500))
                          : QStringLiteral("background: %1; border-radius: 2px;").arg(hex(ui::scale::kSlate200)));
    lay->addWidget(seg, 1);
  }
  return bar;
}

QWidget* OnboardingWizardScreen::buildErrorMessageBanner() {
  auto* box = new QFrame;
  box->setObjectName(QStringLiteral("wizard_error_banner"));
  // The rule names the id because labels are QFrames too; a plain QFrame rule would put the border
  // and the ground around the error text as well.
  box->setStyleSheet(QStringLiteral("QFrame#wizard_error_banner { background: %1; border: 1px solid %2; "
                                    "border-radius: 12px; }")
                         .arg(hex(ui::scale::kRed50), hex(ui::scale::kRed200)));
  auto* icon = new ui::GlyphTile(ui::Glyph::Info, 20, QColor::fromRgba(ui::colors::kError), Qt::transparent, 0, 18);
  auto* text = wform::label(state_->error, {12, QFont::Medium, ui::colors::kError}, nullptr, wform::Fit::Wrap);
  text->setObjectName(QStringLiteral("wizard_error_text"));
  auto* close = new QPushButton;
  close->setObjectName(QStringLiteral("wizard_error_close"));
  close->setFlat(true);
  close->setFixedSize(28, 28);
  close->setIcon(ui::glyphIcon(ui::Glyph::Close, QColor::fromRgba(ui::colors::kError)));
  connect(close, &QPushButton::clicked, this, [self = QPointer<OnboardingWizardScreen>(this)] {
    if (self) self->state_->clearError();
  });
  ui::hold(box, ui::row({icon, ui::item(text, 1), close}, 10, QMargins(12, 8, 8, 8)));
  return ui::hold(new QWidget, ui::column({box}, 0, QMargins(16, 0, 16, 8)));
}

void OnboardingWizardScreen::updateBottomBar() {
  // The same 600 px limit is used when the bar is built and is one of the limits in resizeEvent(),
  // so crossing it brings the other layout.
  const bool wide = contentWidth() >= 600;
  // The layout and the looks; the texts are set in place.
  const QString key = QStringLiteral("%1 %2 %3 %4")
                          .arg(state_->step)
                          .arg(state_->submitting)
                          .arg(wide)
                          .arg(!wide && state_->step == 0 && !state_->selectedStoreTypes.isEmpty());
  if (key != bottomKey_ || !bottom_) {
    bottomKey_ = key;
    // Built before the old bar is removed. The build also points primary_ and the status labels at
    // the new widgets, so from here on they no longer refer to the old ones.
    QWidget* next = buildModernBottomActionBar();
    if (bottom_) {
      bottom_->hide();
      bottom_->setParent(nullptr);
      bottom_->deleteLater();
    }
    bottom_ = next;
    frameLayout_->addWidget(bottom_);
    return;
  }
  // While submitting, the button shows "…" and must keep it; the normal text returns when the
  // submitting flag changes the key.
  if (!state_->submitting) primary_->setText(ui::buttonText(primaryText()));
  if (wide) {
    const BottomTexts t = bottomTexts(*state_);
    statusLine_->setText(t.first);
    statusHint_->setText(t.second);
  } else if (statusHint_) {
    statusHint_->setText(narrowHint(*state_));
  }
}

QWidget* OnboardingWizardScreen::buildModernBottomActionBar() {
  auto* bar = new QFrame;
  bar->setObjectName(QStringLiteral("wizard_bottom_bar"));
  bar->setStyleSheet(QStringLiteral("QFrame#wizard_bottom_bar { background: white; border-top: 1px solid %1; }")
                         .arg(hex(ui::scale::kSlate200)));
  wform::ButtonLook look = wform::filled(ui::scale::kEmerald600);
  look.height = 48;
  if (!state_->submitting) look.icon = state_->step == 3 ? ui::Glyph::Sparkles : ui::Glyph::ArrowForward;
  auto* primary = wform::button(state_->submitting ? QStringLiteral("…") : primaryText(), look);
  primary->setObjectName(QStringLiteral("wizard_primary"));
  primary->setEnabled(!state_->submitting);
  connect(primary, &QPushButton::clicked, this, [self = QPointer<OnboardingWizardScreen>(this)] {
    // The action is a coroutine and runs on after the click has returned; progress and results
    // reach the screen through the state.
    if (self) startDetached(self->state_->primaryAction());
  });
  primary_ = primary;
  // The narrow bar has no status line, and after step 0 no hint either. Clearing them keeps
  // updateBottomBar() from writing to labels of the previous bar.
  statusLine_ = statusHint_ = nullptr;
  if (contentWidth() >= 600) {
    const BottomTexts t = bottomTexts(*state_);
    auto* l1 = wform::label(t.first, {14, QFont::Bold, ui::colors::kSlate900});
    l1->setObjectName(QStringLiteral("wizard_status_line"));
    auto* l2 = wform::label(t.second, {12, QFont::Normal, ui::colors::kSlate500});
    l2->setObjectName(QStringLiteral("wizard_status_hint"));
    statusLine_ = l1;
    statusHint_ = l2;
    primary->setFixedWidth(280);
    auto* badge = new ui::GlyphTile(ui::Glyph::Store, 32, Qt::white, QColor::fromRgba(ui::scale::kEmerald600), 9, 16);
    ui::hold(bar, ui::row({badge, ui::item(ui::column({l1, l2}, 1), 1), primary}, 12, QMargins(16, 12, 16, 12)));
    return bar;
  }
  auto* col = new QVBoxLayout;
  col->setSpacing(8);
  if (state_->step == 0) {
    const bool any = !state_->selectedStoreTypes.isEmpty();
    auto* hint =
        wform::label(narrowHint(*state_), {12, QFont::Medium, any ? ui::scale::kEmerald600 : ui::colors::kSlate500},
                     nullptr, wform::Fit::OneLine);
    hint->setObjectName(QStringLiteral("wizard_narrow_hint"));
    statusHint_ = hint;
    col->addWidget(hint);
  }
  col->addWidget(primary);
  col->setContentsMargins(16, 10, 16, 12);
  bar->setLayout(col);
  return bar;
}

// ----------------------------------------------------------- store types

QWidget* OnboardingWizardScreen::buildStoreTypesStep() {
  auto* page = new QWidget;
  const int w = contentWidth();
  QVBoxLayout* col = pageColumn(page, w);
  auto* count = wform::label(
      QStringLiteral("เลือกแล้ว %1/%2").arg(state_->selectedStoreTypes.size()).arg(state_->storeTypes.size()),
      {12.5, QFont::Bold, ui::scale::kEmerald600});
  count->setObjectName(QStringLiteral("wizard_types_count"));
  typesCount_ = count;
  col->addLayout(
      ui::row({wform::pill(QStringLiteral("เลือกได้มากกว่า 1 ประเภท"), ui::colors::kSlate500, ui::colors::kSlate100),
               ui::stretch(), count}));
  col->addWidget(wform::label(QStringLiteral("ร้านของคุณเปิดขายอะไรบ้าง?"),
                              {w < 480 ? 20.0 : 24.0, QFont::Bold, ui::colors::kSlate900}));
  col->addWidget(
      wform::label(QStringLiteral("เลือกประเภทร้านเพื่อนำเข้าเมนูต้นแบบอัตโนมัติ"), {13, QFont::Normal, ui::colors::kSlate500}));
  // Without store types the page offers a reload instead of a grid. typeTiles_ stays empty here,
  // which makes rebuildStep() build the page again once something changes.
  if (state_->storeTypes.isEmpty()) {
    auto* card = new QFrame;
    card->setObjectName(QStringLiteral("wizard_empty_card"));
    card->setStyleSheet(
        QStringLiteral("QFrame#wizard_empty_card { background: white; border: 1px solid %1; border-radius: 16px; }")
            .arg(hex(ui::scale::kSlate200)));
    auto* icon = new ui::GlyphTile(ui::Glyph::Store, 48, QColor::fromRgba(ui::scale::kAmber500),
                                   QColor::fromRgba(ui::scale::kAmber100), -1, 24);
    wform::ButtonLook look = wform::filled(ui::scale::kEmerald600);
    look.icon = ui::Glyph::Refresh;
    auto* reload = wform::button(QStringLiteral("โหลดใหม่อีกครั้ง"), look);
    reload->setObjectName(QStringLiteral("wizard_reload"));
    connect(reload, &QPushButton::clicked, this, [self = QPointer<OnboardingWizardScreen>(this)] {
      if (self) startDetached(self->state_->fetchTemplates());
    });
    ui::hold(card, ui::column({ui::item(icon, 0, Qt::AlignHCenter),
                               ui::item(wform::label(kNoStoreTypes, {15, QFont::Bold, ui::colors::kSlate900}), 0,
                                        Qt::AlignHCenter),
                               ui::item(wform::label(QStringLiteral("กรุณาตรวจสอบการเชื่อมต่อฐานข้อมูล"),
                                                     {12.5, QFont::Normal, ui::colors::kSlate500}),
                                        0, Qt::AlignHCenter),
                               ui::item(reload, 0, Qt::AlignHCenter)},
                              10, QMargins(20, 24, 20, 24)));
    col->addWidget(card);
    col->addStretch(1);
    return scrolling(page, QStringLiteral("wizard_types_scroll"));
  }
  // Three columns from 860 px, two from 560 and one below that. Both limits are part of the width
  // class in resizeEvent(), so crossing them lays the tiles out again.
  const int columns = w >= 860 ? 3 : (w >= 560 ? 2 : 1);
  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(12);
  grid->setVerticalSpacing(10);
  int i = 0;
  for (const QVariantMap& type : state_->storeTypes) {
    const std::optional<qint64> id = read::integer(type.value("id"));
    // A type without a readable id could not be toggled, so it gets no tile. The counter i goes up
    // only for placed tiles, so the grid shows no hole.
    if (!id) continue;
    const bool selected = state_->selectedStoreTypes.contains(*id);
    auto* tile = new StoreTypeTile(QStringLiteral("wizard_store_type"),
                                   [self = QPointer<OnboardingWizardScreen>(this), key = *id] {
                                     if (self) self->state_->toggleStoreType(key);
                                   });
    tile->setProperty("typeId", *id);
    tile->setFixedHeight(w < 480 ? 72 : 76);
    tile->setSelected(selected);
    const int thumb = w < 480 ? 46 : 48;
    QWidget* picture;
    if (usesOtherIcon(type)) {
      auto* label = new QLabel;
      QPixmap pm;
      pm.loadFromData(kOtherStoreTypeIconBytes(), "JPEG");
      // Scales until the thumbnail square is fully covered and lets the rest overhang: an 80x60
      // image for a 48 px square becomes 64x48, and the label's fixed size cuts the excess.
      label->setPixmap(pm.scaled(thumb, thumb, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation));
      label->setObjectName(QStringLiteral("wizard_other_icon"));
      label->setStyleSheet(QStringLiteral("border: 2px solid %1; border-radius: 10px;").arg(hex(ui::scale::kAmber500)));
      picture = label;
    } else {
      auto* fallback = new ui::GlyphTile(ui::Glyph::Store, thumb, QColor::fromRgba(ui::scale::kSlate400),
                                         QColor::fromRgba(ui::colors::kSlate100), 10, 22);
      const QString link = formatOnboardingImageUrl(read::text(type.value("icon_url")));
      // Without a link the fallback tile is itself the picture; otherwise it is handed to the
      // network image.
      if (link.isEmpty()) {
        picture = fallback;
      } else {
        auto* image = ui::corsSafeNetworkImage(fallback, link);
        image->setFit(ui::CorsSafeNetworkImage::Fit::Cover);
        image->setCornerRadius(10);
        picture = image;
      }
    }
    picture->setFixedSize(thumb, thumb);
    auto* name = wform::label(read::text(type.value("name")), typeNameLook(selected), nullptr, wform::Fit::OneLine);
    auto* sub = wform::label(QStringLiteral("%1 เมนูต้นแบบ").arg(state_->productCountOf(*id)),
                             {12, QFont::Normal, ui::colors::kSlate500});
    auto* circle = new SelectionMark(selected, w < 480 ? 20 : 22);
    ui::hold(tile, ui::row({picture, ui::item(ui::column({name, sub}, 2), 1), circle}, 12, QMargins(12, 8, 12, 8)));
    // Remembers the widgets and the choice they show, so that updateStoreTypesStep() can find the
    // tiles that differ without asking the widgets.
    typeTiles_ << TypeTile{tile, name, circle, *id, selected};
    // With 3 columns the fifth tile, i = 4, goes to row 1, column 1.
    grid->addWidget(tile, i / columns, i % columns);
    ++i;
  }
  col->addLayout(grid);
  col->addStretch(1);
  return scrolling(page, QStringLiteral("wizard_types_scroll"));
}

void OnboardingWizardScreen::updateStoreTypesStep() {
  typesCount_->setText(
      QStringLiteral("เลือกแล้ว %1/%2").arg(state_->selectedStoreTypes.size()).arg(state_->storeTypes.size()));
  for (TypeTile& t : typeTiles_) {
    const bool selected = state_->selectedStoreTypes.contains(t.id);
    // A tap changes one tile as a rule, so the others are skipped and neither repainted nor
    // restyled.
    if (selected == t.selected) continue;
    t.selected = selected;
    // These casts hold because buildStoreTypesStep() alone fills typeTiles_, and it creates
    // exactly these two classes.
    static_cast<StoreTypeTile*>(t.tile)->setSelected(selected);
    static_cast<SelectionMark*>(t.circle)->setSelected(selected);
    wform::setLook(t.name, typeNameLook(selected));
  }
}

// -------------------------------------------------------------- products

QWidget* OnboardingWizardScreen::buildProductsStep() {
  auto* page = new QWidget;
  auto* col = new QVBoxLayout(page);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  search_ = wform::lineField(QStringLiteral("ค้นหาชื่อเมนู เช่น ข้าวมันไก่, ชาเขียว..."), {}, QStringLiteral("🔍"));
  search_->setObjectName(QStringLiteral("wizard_search"));
  search_->setFixedHeight(42);
  search_->setClearButtonEnabled(true);
  // The text is restored before the signal is connected, so returning to this page does not count
  // as a new search.
  search_->setText(state_->searchText);
  connect(search_, &QLineEdit::textChanged, this, [self = QPointer<OnboardingWizardScreen>(this)](const QString& t) {
    if (self) self->state_->setSearch(t);
  });
  auto* holder = new QWidget;
  holder->setObjectName(QStringLiteral("wizard_products_holder"));
  auto* holderLayout = new QVBoxLayout(holder);
  holderLayout->setContentsMargins(0, 0, 0, 0);
  holderLayout->setSpacing(0);
  col->addWidget(holder, 1);

  // Header band: the count, the select-all toggle and the search field.
  auto* header = new QFrame;
  header->setObjectName(QStringLiteral("wizard_products_header"));
  header->setStyleSheet(QStringLiteral("QFrame#wizard_products_header { background: white; }"));
  productsCount_ = wform::label(QString(), {13.5, QFont::Bold, ui::scale::kEmerald600});
  productsCount_->setObjectName(QStringLiteral("wizard_products_count"));
  countRow_ = ui::row({productsCount_, ui::stretch()}, 8);
  auto* headerCol = ui::column({countRow_}, 8, QMargins(16, 10, 16, 10));
  headerCol->addWidget(search_);
  header->setLayout(headerCol);
  holderLayout->addWidget(header);

  productsEmpty_ = new QWidget;
  productsEmpty_->setObjectName(QStringLiteral("wizard_products_empty"));
  auto* icon = new ui::GlyphTile(ui::Glyph::Info, 56, QColor::fromRgba(ui::scale::kSlate400),
                                 QColor::fromRgba(ui::colors::kSlate100), -1, 26);
  ui::hold(
      productsEmpty_,
      ui::column({ui::stretch(), ui::item(icon, 0, Qt::AlignHCenter),
                  ui::item(wform::label(kNoProducts, {15, QFont::Bold, ui::colors::kSlate900}), 0, Qt::AlignHCenter),
                  ui::item(wform::label(QStringLiteral("ลองเปลี่ยนคำค้นหา หรือเลือกหมวดหมู่อื่น"),
                                        {12.5, QFont::Normal, ui::colors::kSlate500}),
                           0, Qt::AlignHCenter),
                  ui::stretch()},
                 8));
  productsEmpty_->hide();
  holderLayout->addWidget(productsEmpty_, 1);

  auto* area = new QScrollArea;
  area->setObjectName(QStringLiteral("wizard_products_scroll"));
  area->setFrameShape(QFrame::NoFrame);
  area->viewport()->setAutoFillBackground(false);
  // The choice between large and small cards is made once per grid. The 768 px limit is in the
  // width class, so crossing it builds the page again with the other size.
  grid_ = new OnboardingProductGrid(state_, area, contentWidth() >= 768);
  area->setWidget(grid_);
  productsScroll_ = area;
  holderLayout->addWidget(area, 1);

  stepPage_ = page;
  // Has to be set before refreshProducts(), which reaches the layout through it. That call also
  // fills in the count, the select-all button, the chips and the rows, which are still missing
  // here.
  productsBody_ = holder;
  refreshProducts();
  return page;
}

QWidget* OnboardingWizardScreen::buildCategoryChips() {
  auto* band = new QWidget;
  auto* row = new QHBoxLayout(band);
  row->setContentsMargins(16, 6, 16, 6);
  row->setSpacing(8);
  // Reads chipsShown_ instead of asking the state again, so the caller must have stored the new
  // list first.
  for (const CategoryFilterEntry& c : chipsShown_) {
    const bool on = c.id == state_->categoryFilter;
    wform::ButtonLook chipLook =
        on ? wform::filled(palette::kChipSlate) : wform::outlined(ui::scale::kSlate700, ui::scale::kSlate200);
    chipLook.height = 32;
    chipLook.radius = 16;
    auto* chip = wform::button(QStringLiteral("%1  %2").arg(c.name).arg(c.count), chipLook);
    chip->setObjectName(QStringLiteral("wizard_chip"));
    chip->setProperty("categoryId", c.id);
    chip->setCheckable(true);
    chip->setChecked(on);
    connect(chip, &QPushButton::clicked, this, [self = QPointer<OnboardingWizardScreen>(this), id = c.id] {
      if (self) self->state_->setCategoryFilter(id);
    });
    row->addWidget(chip);
  }
  row->addStretch(1);
  auto* area = new QScrollArea;
  area->setObjectName(QStringLiteral("wizard_chips"));
  area->setFixedHeight(46);
  area->setFrameShape(QFrame::NoFrame);
  area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  area->setWidgetResizable(true);
  area->setWidget(band);
  return area;
}

// Brings the products page up to date without touching the search field. It serves both the first
// fill and later changes, so each part has to cope with not existing yet.
void OnboardingWizardScreen::refreshProducts() {
  auto* holderLayout = static_cast<QVBoxLayout*>(productsBody_->layout());
  // A control may be rebuilt from its own click: the old one goes later.
  const auto drop = [](QWidget* w) {
    w->hide();
    w->setParent(nullptr);
    w->deleteLater();
  };
  const QList<int> visible = state_->availableProductRows();
  productsCount_->setText(QStringLiteral("● เลือกแล้ว %1 รายการ").arg(state_->selectedProducts.size()));
  const bool all = state_->allVisibleSelected();
  // The button is replaced only when its meaning flips between selecting and deselecting; ticking
  // single products usually leaves it alone.
  if (int(all) != selectAllShows_) {
    selectAllShows_ = all;
    wform::ButtonLook look = wform::filled(all ? palette::kDeselectRed : ui::scale::kEmerald600);
    look.icon = all ? ui::Glyph::Minus : ui::Glyph::Check;
    look.height = 34;
    auto* toggle = wform::button(all ? kDeselectAll : kSelectAll, look);
    toggle->setObjectName(QStringLiteral("wizard_select_all"));
    connect(toggle, &QPushButton::clicked, this, [self = QPointer<OnboardingWizardScreen>(this)] {
      if (self) self->state_->toggleAllVisible();
    });
    if (selectAll_) {
      // replaceWidget() returns the old layout item, which the caller has to delete. The old
      // button itself is not deleted by it and goes through drop().
      delete countRow_->replaceWidget(selectAll_, toggle);
      drop(selectAll_);
    } else {
      countRow_->addWidget(toggle);
    }
    selectAll_ = toggle;
  }
  // The chips follow the chosen store types and the filter, not the search.
  const QList<CategoryFilterEntry> chips = state_->availableCategories();
  if (chips != chipsShown_ || state_->categoryFilter != chipsFilter_) {
    chipsShown_ = chips;
    chipsFilter_ = state_->categoryFilter;
    if (chips_) drop(chips_);
    // With fewer than two categories there is nothing to choose between, so no band is shown.
    chips_ = chips.size() >= 2 ? buildCategoryChips() : nullptr;
    // Position 1 is directly below the header and above both the empty notice and the scroll area.
    if (chips_) holderLayout->insertWidget(1, chips_);
  }
  // The notice and the grid take turns, so exactly one of them fills the space below the header.
  productsEmpty_->setVisible(visible.isEmpty());
  productsScroll_->setVisible(!visible.isEmpty());
  // Called for an empty list too, which hides the cards left from the previous search.
  grid_->setRows(visible);
}

// --------------------------------------------------------------- banners

QWidget* OnboardingWizardScreen::buildBannersStep() {
  auto* page = new QWidget;
  const int w = contentWidth();
  QVBoxLayout* col = pageColumn(page, w);
  const QList<QVariantMap> offered = state_->availableBanners();
  auto* count = wform::label(QStringLiteral("เลือกแล้ว %1/%2").arg(state_->selectedBanners.size()).arg(offered.size()),
                             {12.5, QFont::Bold, ui::scale::kEmerald600});
  count->setObjectName(QStringLiteral("wizard_banners_count"));
  col->addLayout(ui::row(
      {wform::label(QStringLiteral("เลือกแบนเนอร์หน้าร้าน"), {w < 480 ? 20.0 : 24.0, QFont::Bold, ui::colors::kSlate900}),
       ui::stretch(), count}));
  col->addWidget(wform::label(QStringLiteral("เลือกแบนเนอร์เพื่อโปรโมตร้านค้า (สามารถแตะเพื่อนำออกได้)"),
                              {13, QFont::Normal, ui::colors::kSlate500}));
  const bool gridded = w >= 640;
  auto* grid = new QGridLayout;
  grid->setSpacing(14);
  int i = 0;
  for (const QVariantMap& banner : offered) {
    const bool selected = state_->bannerSelected(banner);
    auto* card =
        new WizardTile(QStringLiteral("wizard_banner_card"), [self = QPointer<OnboardingWizardScreen>(this), banner] {
          if (self) self->state_->toggleBanner(banner);
        });
    card->setProperty("link", read::text(banner.value("image_url")));
    card->setProperty("selected", selected);
    card->setStyleSheet(
        QStringLiteral("QFrame#wizard_banner_card { border: %1px solid %2; border-radius: 14px; background: %3; }")
            .arg(selected ? 3 : 1)
            .arg(hex(selected ? ui::scale::kEmerald600 : ui::scale::kSlate200), hex(ui::colors::kSlate100)));
    const QMargins m = col->contentsMargins();
    // Two cards share the width left after both margins and the 14 px gap. At 920 px with margins
    // of 28 that is (920 - 56 - 14) / 2 = 425 px, and a height of 425 / 2.2 = 193.
    const int cardW = gridded ? qMin(460, (w - m.left() - m.right() - 14) / 2) : w - m.left() - m.right();
    card->setFixedSize(cardW, gridded ? int(cardW / 2.2) : 140);
    auto* fallback = new ui::GlyphTile(ui::Glyph::Image, 40, QColor::fromRgba(ui::scale::kSlate400),
                                       QColor::fromRgba(ui::colors::kSlate100), 10, 28);
    auto* image = ui::corsSafeNetworkImage(fallback, formatOnboardingImageUrl(read::text(banner.value("image_url"))));
    image->setFit(ui::CorsSafeNetworkImage::Fit::Cover);
    image->setCornerRadius(12);
    const QString titleText =
        read::absent(banner.value("title")) ? kBannerFallbackTitle : read::text(banner.value("title"));
    auto* title = wform::label(titleText, {14, QFont::Bold, ui::scale::kWhite}, nullptr, wform::Fit::OneLine);
    // Appended to the label's own style sheet, so its font and colour stay and only the dark,
    // half-transparent ground is added.
    title->setStyleSheet(title->styleSheet() +
                         QStringLiteral("background: rgba(0,0,0,140); border-radius: 8px; padding: 4px 8px;"));
    auto* overlay = new QGridLayout(card);
    // Three pixels is the widest border the card draws, the one for a chosen banner, so the
    // contents leave room for it.
    overlay->setContentsMargins(3, 3, 3, 3);
    // The image spans all four cells, and the mark and title share those cells. They are added
    // later and so lie above the image.
    overlay->addWidget(image, 0, 0, 2, 2);
    overlay->addWidget(selectionCircle(selected, 24), 0, 1, Qt::AlignTop | Qt::AlignRight);
    overlay->addWidget(title, 1, 0, 1, 2, Qt::AlignBottom | Qt::AlignLeft);
    grid->addWidget(card, gridded ? i / 2 : i, gridded ? i % 2 : 0);
    ++i;
  }
  col->addLayout(grid);
  col->addStretch(1);
  return scrolling(page, QStringLiteral("wizard_banners_scroll"));
}

// ---------------------------------------------------------------- tables

QWidget* OnboardingWizardScreen::buildTablesStep() {
  auto* page = new QWidget;
  const int w = contentWidth();
  QVBoxLayout* col = pageColumn(page, w);
  col->addWidget(wform::label(QStringLiteral("🪑 ตั้งค่าจำนวนโต๊ะในร้าน"),
                              {w < 480 ? 20.0 : 24.0, QFont::Bold, ui::colors::kSlate900}));
  const auto card = [](const QString& name, QRgb ground) {
    auto* f = new QFrame;
    f->setObjectName(name);
    // The name is both the object name and the id in the rule, which limits the border to the card
    // and keeps it off the labels inside.
    f->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: 16px; }")
                         .arg(name, hex(ground), hex(ui::scale::kSlate200)));
    return f;
  };
  QFrame* countCard = card(QStringLiteral("wizard_count_card"), ui::scale::kWhite);
  auto* minus = new QPushButton;
  minus->setObjectName(QStringLiteral("wizard_table_minus"));
  minus->setFixedSize(44, 44);
  minus->setIcon(ui::glyphIcon(ui::Glyph::Minus, QColor::fromRgba(ui::colors::kSlate800)));
  connect(minus, &QPushButton::clicked, this, [self = QPointer<OnboardingWizardScreen>(this)] {
    if (self) self->state_->stepTables(-1);
  });
  tableField_ = new QLineEdit(state_->tableCountText);
  tableField_->setObjectName(QStringLiteral("wizard_table_field"));
  tableField_->setFixedWidth(90);
  tableField_->setAlignment(Qt::AlignCenter);
  tableField_->setStyleSheet(
      QStringLiteral("QLineEdit { font-size: 26px; font-weight: 700; color: %1; border: 1px solid %2; "
                     "border-radius: 10px; }")
          .arg(hex(ui::scale::kEmerald600), hex(ui::scale::kSlate200)));
  // textEdited is sent for the user's typing but not for setText(), so a count written by
  // updateTablesStep() does not come back as if it had been typed.
  connect(tableField_, &QLineEdit::textEdited, this, [self = QPointer<OnboardingWizardScreen>(this)](const QString& t) {
    if (self) self->state_->typeTableCount(t);
  });
  auto* plus = new QPushButton;
  plus->setObjectName(QStringLiteral("wizard_table_plus"));
  plus->setFixedSize(44, 44);
  plus->setIcon(ui::glyphIcon(ui::Glyph::Plus, Qt::white));
  plus->setStyleSheet(
      QStringLiteral("QPushButton { background: %1; border-radius: 10px; }").arg(hex(ui::scale::kEmerald600)));
  connect(plus, &QPushButton::clicked, this, [self = QPointer<OnboardingWizardScreen>(this)] {
    if (self) self->state_->stepTables(1);
  });
  auto* chips = new QHBoxLayout;
  chips->setSpacing(8);
  tableChips_.clear();
  for (int v : kTablePresets) {
    // A count that is not among the presets, such as 12, leaves all the chips unlit.
    const bool on = state_->tableCount == v;
    auto* chip = wform::button(QStringLiteral("%1 โต๊ะ").arg(v), tableChipLook(on));
    tableChips_ << chip;
    chip->setObjectName(QStringLiteral("wizard_quick_%1").arg(v));
    chip->setProperty("tables", v);
    chip->setCheckable(true);
    chip->setChecked(on);
    connect(chip, &QPushButton::clicked, this, [self = QPointer<OnboardingWizardScreen>(this), v] {
      if (self) self->state_->setTableCount(v);
    });
    chips->addWidget(chip);
  }
  chips->addStretch(1);
  auto* countCol =
      ui::column({ui::item(wform::label(QStringLiteral("ระบุจำนวนโต๊ะที่ต้องการ"), {14, QFont::Bold, ui::colors::kSlate900}),
                           0, Qt::AlignHCenter),
                  ui::row({ui::stretch(), minus, tableField_, plus, ui::stretch()}, 12)},
                 12, QMargins(16, 16, 16, 16));
  countCol->addLayout(chips);
  countCard->setLayout(countCol);
  col->addWidget(countCard);

  QFrame* previewCard = card(QStringLiteral("wizard_preview_card"), ui::scale::kWhite);
  auto* preview = new TablePreview(state_->tableCount);
  tablePreview_ = preview;
  previewTitle_ = wform::label(previewTitle(state_->tableCount), {13.5, QFont::Bold, ui::colors::kSlate900});
  ui::hold(previewCard, ui::column({previewTitle_, preview}, 10, QMargins(16, 14, 16, 16)));
  col->addWidget(previewCard);

  QFrame* summary = card(QStringLiteral("wizard_summary_card"), ui::scale::kGreen50);
  auto* summaryText =
      wform::label(summaryLine(*state_), {13, QFont::Normal, ui::scale::kGreen900}, nullptr, wform::Fit::Wrap);
  summaryText->setObjectName(QStringLiteral("wizard_summary_text"));
  summaryText_ = summaryText;
  ui::hold(summary,
           ui::column({wform::label(QStringLiteral("✓ พร้อมเปิดร้านทันที!"), {15, QFont::Bold, ui::scale::kEmerald600}),
                       summaryText},
                      6, QMargins(16, 14, 16, 16)));
  col->addWidget(summary);
  col->addStretch(1);
  return scrolling(page, QStringLiteral("wizard_tables_scroll"));
}

void OnboardingWizardScreen::updateTablesStep() {
  // A typed text stays as typed (and where the cursor is); a count set
  // otherwise is shown.
  if (tableField_->text() != state_->tableCountText) tableField_->setText(state_->tableCountText);
  for (QPushButton* chip : tableChips_) {
    const bool on = chip->property("tables").toInt() == state_->tableCount;
    if (chip->isChecked() == on) continue;
    wform::restyle(chip, tableChipLook(on));
    chip->setChecked(on);
  }
  // The cast holds because buildTablesStep() alone gives this pointer a widget, and that is a
  // TablePreview. An unchanged count returns early there without a repaint.
  static_cast<TablePreview*>(tablePreview_)->setCount(state_->tableCount);
  previewTitle_->setText(previewTitle(state_->tableCount));
  // The summary names the table count too, so it has to be renewed together with the preview and
  // its title.
  summaryText_->setText(summaryLine(*state_));
}

}  // namespace qv::onboarding
