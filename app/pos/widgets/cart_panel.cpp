/*
 * Draws the bill at the till as a head of actions, a list of line cards and a footer with totals
 * and pay buttons. Data comes in through setParams, which stores it and runs refresh; that works
 * out the shown lines and then updates head, cards and footer from them. Taps go out through the
 * callbacks in the parameters, while the panel itself keeps the delete selection and the
 * highlighted line. The three update steps share the shown lines, so these have to be worked out
 * first. A selection is a set of positions in that list, handed to the owner on deletion.
 */
#include "pos/widgets/cart_panel.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "core/clock.h"
#include "core/currency_helper.h"
#include "core/start_detached.h"
#include "core/value_reader.h"
#include "pos/widgets/pos_product_image.h"
#include "ui/app_icons.h"
#include "ui/flow_layout.h"
#include "ui/layout.h"
#include "ui/responsive_modal.h"
#include "ui/responsive_rules.h"
#include "ui/text_lines.h"
#include "ui/theme_tokens.h"
#include "ui/widgets/form_kit.h"
#include "pos/widgets/pos_palette.h"

namespace qv::ui {

namespace {

using namespace pos_palette;

constexpr QRgb kRose = ui::scale::kRose600;
constexpr QRgb kBlue = ui::colors::kInfo;

// Builds a label that shows its text literally. Left to itself a QLabel guesses the format, so a
// note or product name holding something like "<b>" would be taken for markup.
QLabel* plain(const QString& name, double px, int weight, const QString& style, QWidget* parent,
              const QString& family = QStringLiteral("Sarabun")) {
  auto* l = new QLabel(parent);
  l->setObjectName(name);
  l->setTextFormat(Qt::PlainText);
  l->setFont(appFont(px, weight, family));
  l->setStyleSheet(style);
  return l;
}

// A glyph on a round or square tile.
class GlyphMark : public QWidget {
 public:
  GlyphMark(Glyph g, QColor fg, QColor bg, int size, bool round, QWidget* parent)
      : QWidget(parent), glyph(g), fg(fg), bg(bg), round(round) {
    setFixedSize(size, size);
  }
  // Public so that the owner can change them in place. Nothing repaints by itself, so a change has
  // to be followed by update(), as setLine does for the check mark.
  Glyph glyph;
  QColor fg, bg;
  bool round;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(bg);
    if (round)
      p.drawEllipse(rect());
    else
      p.drawRoundedRect(QRectF(rect()), 10, 10);
    // The margin follows the current width, so a tile resized later scales its glyph too: a 34 px
    // tile leaves 8.16 px on each side and a glyph of about 17.7 px.
    const double m = width() * 0.24;
    paintGlyph(p, QRectF(rect()).adjusted(m, m, -m, -m), glyph, fg);
  }
};

// One detail of a line (size, note, topping): its text on a rounded ground.
// When its row is too narrow the text takes up to maxLines lines, the last
// one cut with an ellipsis.
class CartChip : public QWidget {
 public:
  CartChip(const QString& text, QColor fg, QColor bg, bool struck, int maxLines, QWidget* parent)
      : QWidget(parent), text_(text), fg_(fg), bg_(bg), maxLines_(maxLines) {
    setObjectName(QStringLiteral("cart_line_chip"));
    QFont f = appFont(11.5, QFont::Medium);
    f.setStrikeOut(struck);
    setFont(f);
    setToolTip(text);
    setAccessibleName(text);
    // A press on a chip goes to what lies behind it, so tapping a chip still counts as tapping the
    // card.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
  }
  QString text() const { return text_; }
  // The width at which the text fits on one line: an advance of 50.2 px gives 51 + 14 + 3 = 68.
  // linesFor compares against this same value, so a chip laid out at its hint is not wrapped.
  QSize sizeHint() const override {
    // A little over the advance: the line breaker measures shaped text.
    return {int(std::ceil(QFontMetricsF(font()).horizontalAdvance(text_))) + 2 * kPadX + 3, heightFor(1)};
  }
  // The narrowest chip holds an ellipsis and the padding. Taking the smaller of this and the hint
  // keeps a very short text from asking for more than its natural width.
  QSize minimumSizeHint() const override {
    const QFontMetrics fm(font());
    return {std::min(sizeHint().width(), fm.horizontalAdvance(QStringLiteral("…")) + 2 * kPadX), heightFor(1)};
  }
  bool hasHeightForWidth() const override { return true; }
  // The height comes from breaking the text at that width with the same function paintEvent uses,
  // so the space the layout reserves matches the lines drawn.
  int heightForWidth(int width) const override { return heightFor(int(linesFor(width).size())); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(bg_);
    p.drawRoundedRect(QRectF(rect()), 8, 8);
    p.setPen(fg_);
    const QStringList lines = linesFor(width());
    const int lineHeight = QFontMetrics(font()).height();
    // Centres the block of lines: with a height of 44 and two lines of 18 the first starts at y =
    // 4.
    int y = (height() - lineHeight * int(lines.size())) / 2;
    for (const QString& line : lines) {
      p.drawText(QRect(kPadX, y, width() - 2 * kPadX, lineHeight), Qt::AlignCenter | Qt::TextSingleLine, line);
      y += lineHeight;
    }
  }

 private:
  static constexpr int kPadX = 7;
  // Splits the text for a given chip width. From the natural width upwards it is one uncut line;
  // below that the padding is taken off and the rest, at least 1 px, goes to the breaker with
  // maxLines_ as the limit. The result has at least one entry, so an empty text still gets the
  // height of a line.
  QStringList linesFor(int width) const {
    if (width >= sizeHint().width()) return {text_};
    // A price stays with its sign ("+฿25" never splits after the "+"): a
    // no-break space holds them together while the lines are found.
    static const QString kHold(QChar(0x00A0));
    QString laid = text_;
    laid.replace(QStringLiteral("+"), QStringLiteral("+") + kHold);
    QStringList lines = wrapTextLines(laid, font(), std::max(1, width - 2 * kPadX), maxLines_);
    // The no-break spaces come out again, since drawn they would leave a gap after the plus sign.
    for (QString& line : lines) line.remove(kHold);
    return lines.isEmpty() ? QStringList{QString()} : lines;
  }
  int heightFor(int lines) const {
    // Room for the vowel and tone marks stacked above Thai letters.
    const QFontMetrics fm(font());
    // The ink is measured from the baseline, so its top is negative above it. With an ascent of 12
    // and ink reaching 15 px up, overTop is 3. It is added twice because the lines are centred, so
    // the extra room has to be equal above and below. With a line height of 18, two lines then
    // need 36 + 6 + 2 = 44 px.
    const int overTop = std::max(0, -fm.tightBoundingRect(text_).top() - fm.ascent());
    return fm.height() * std::max(1, lines) + 2 * overTop + 2;
  }
  QString text_;
  QColor fg_, bg_;
  int maxLines_;
};

// Style sheets re-polish a widget and its children: set only on a change.
void restyle(QWidget* w, const QString& sheet) {
  if (w->styleSheet() != sheet) w->setStyleSheet(sheet);
}

// Uses the owner's formatter when one is given, else the shared helper. The cards make the same
// choice in setLine, so line amounts and totals look alike.
QString money(const CartPanel::Params& p, double v) {
  return p.formatCurrency ? p.formatCurrency(v) : CurrencyHelper::format(v);
}

// The switch has no default, which lets the compiler warn when an action is added without a glyph;
// the return after it covers a value outside the enumerators. tooltipOf is built the same way, so
// a new action needs an entry in both.
Glyph glyphOf(cart::CartHeaderAction a, bool tableDelete) {
  switch (a) {
    case cart::CartHeaderAction::print: return Glyph::Receipt;
    case cart::CartHeaderAction::split: return Glyph::People;
    case cart::CartHeaderAction::tableMenu:
    case cart::CartHeaderAction::assign: return Glyph::Table;
    case cart::CartHeaderAction::deleteMenu: return tableDelete ? Glyph::Delete : Glyph::Delete;
    case cart::CartHeaderAction::holdMenu:
    case cart::CartHeaderAction::recall: return Glyph::ArrowForward;
    case cart::CartHeaderAction::hold: return Glyph::Hourglass;
    case cart::CartHeaderAction::moreMenu: return Glyph::Menu;
  }
  return Glyph::Info;
}

// tableDelete changes just the wording of the delete menu: cancelling a table's items, or else
// removing lines from the bill.
QString tooltipOf(cart::CartHeaderAction a, bool tableDelete) {
  switch (a) {
    case cart::CartHeaderAction::print: return QStringLiteral("พิมพ์ใบครัว / ส่งรายการเข้าครัว");
    case cart::CartHeaderAction::split: return QStringLiteral("หารบิลตามจำนวนคน");
    case cart::CartHeaderAction::tableMenu: return QStringLiteral("จัดการโต๊ะ");
    case cart::CartHeaderAction::deleteMenu:
      return tableDelete ? QStringLiteral("จัดการยกเลิกรายการโต๊ะ") : QStringLiteral("จัดการลบรายการ");
    case cart::CartHeaderAction::holdMenu: return QStringLiteral("จัดการบิลพักค้าง");
    case cart::CartHeaderAction::hold: return QStringLiteral("พักบิล");
    case cart::CartHeaderAction::recall: return QStringLiteral("เรียกคืนบิล");
    case cart::CartHeaderAction::assign: return QStringLiteral("ผูกเข้าโต๊ะ");
    case cart::CartHeaderAction::moreMenu: return QStringLiteral("ตัวเลือกเพิ่มเติม");
  }
  return {};
}

}  // namespace

// ------------------------------------------------------------------ line card

CartLineCard::CartLineCard(QWidget* parent) : QWidget(parent) {
  // Builds the fixed frame of a card; setLine fills it and shows or hides its parts. The order of
  // the first two widgets matters, since setLine later inserts the product picture at index 2,
  // right behind them.
  setObjectName(QStringLiteral("cart_line_card"));
  auto* h = new QHBoxLayout(this);
  h->setContentsMargins(12, 10, 12, 10);
  h->setSpacing(10);
  check_ = new GlyphMark(Glyph::Check, Qt::white, QColor::fromRgba(kRose), 22, false, this);
  h->addWidget(check_);
  leading_ = new GlyphMark(Glyph::Receipt, QColor::fromRgba(ui::scale::kStone400),
                           QColor::fromRgba(ui::scale::kStone100), 34, false, this);
  h->addWidget(leading_);
  auto* middle = new QVBoxLayout;
  middle->setSpacing(4);
  name_ = plain(QStringLiteral("cart_line_name"), 14.5, QFont::DemiBold,
                QStringLiteral("color:%1;").arg(ui::css(ui::scale::kStone900)), this);
  // An explicit minimum replaces the label's own, which for unwrapped text is the full text width.
  // Without it a long name would keep the card from getting narrower.
  name_->setMinimumWidth(40);
  middle->addWidget(name_);
  chipsBox_ = new QWidget(this);
  chipsBox_->setObjectName(QStringLiteral("cart_line_chips"));
  // Chips wrap onto further rows, so however many there are the amount and
  // the quantity keep their place at the card's right.
  chipsLayout_ = new FlowLayout(chipsBox_, 4, 4);
  // The edit button lives in the chip row and flows after the chips. The row therefore has to stay
  // visible for a line that has no details but can be edited, which setLine sees to.
  edit_ = new QPushButton(QStringLiteral("แก้ไข"), chipsBox_);
  edit_->setObjectName(QStringLiteral("cart_line_edit"));
  edit_->setIcon(glyphIcon(Glyph::Tune, QColor::fromRgba(ui::scale::kOrange600)));
  edit_->setIconSize(QSize(12, 12));
  edit_->setCursor(Qt::PointingHandCursor);
  edit_->setFont(appFont(11.5, QFont::DemiBold));
  edit_->setStyleSheet(
      QStringLiteral("QPushButton{background:%1;color:%2;border:1px solid %3;border-radius:9px;padding:1px 8px;}")
          .arg(ui::css(ui::scale::kOrange50), ui::css(ui::scale::kOrange600), ui::css(ui::scale::kOrange200)));
  chipsLayout_->addWidget(edit_);
  middle->addWidget(chipsBox_);
  h->addLayout(middle, 1);
  auto* right = new QVBoxLayout;
  right->setSpacing(2);
  amount_ = plain(QStringLiteral("cart_line_amount"), 15, QFont::Bold,
                  QStringLiteral("color:%1;").arg(ui::css(ui::scale::kStone900)), this, QStringLiteral("Kanit"));
  amount_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  right->addWidget(amount_);
  pill_ = plain(QStringLiteral("cart_line_qty"), 12, QFont::DemiBold,
                QStringLiteral("color:%1;background:%2;border-radius:8px;padding:1px 8px;")
                    .arg(ui::css(ui::scale::kStone600), ui::css(ui::scale::kStone100)),
                this);
  pill_->setAlignment(Qt::AlignCenter);
  right->addWidget(pill_, 0, Qt::AlignRight);
  // A card made taller by its chips keeps the amount and pill at its top.
  right->addStretch(1);
  h->addLayout(right);
  // The tag belongs to the card but to no layout, so it gets a fixed size below and
  // placeAddedBadge positions it by hand.
  added_ = plain(
      QStringLiteral("cart_line_added"), 10, QFont::Bold,
      QStringLiteral("color:white;background:%1;border-radius:6px;padding:0 6px;").arg(ui::css(ui::pos_palette::kDark)),
      this);
  added_->setText(QStringLiteral("เพิ่ม"));
  added_->setAlignment(Qt::AlignCenter);
  {
    // Tall enough for the vowel and tone mark stacked over the consonant:
    // the centred line box gets room for ink that rises above its ascent.
    const QFontMetrics fm(added_->font());
    const QRect ink = fm.tightBoundingRect(added_->text());
    const int overTop = std::max(0, -ink.top() - fm.ascent());
    added_->setFixedSize(fm.horizontalAdvance(added_->text()) + 14, fm.height() + 2 * overTop + 4);
  }
  added_->hide();
  // onEdit is looked up at the click, so the panel can set it after the card is built.
  connect(edit_, &QPushButton::clicked, this, [this] {
    if (onEdit) onEdit();
  });
}

// Brings the card in line with a view. The panel calls this for all its cards on a refresh, so
// equal input returns at once and the chips are rebuilt just when their own data changed. A new
// argument that affects the look has to join the comparison below, or changing it alone would have
// no effect.
void CartLineCard::setLine(const cart::CartLineView& v, bool selectionMode, bool chosen, bool showImages, bool wide) {
  if (filled_ && v == view_ && selectionMode == selectionMode_ && chosen == chosen_ && showImages == showImages_ &&
      wide == wide_)
    return;
  // Has to be worked out before view_ is overwritten, since it compares the new view with the old
  // one. A new amount or quantity leaves the chips standing; cancelled counts because it strikes
  // the toppings through.
  const bool chipsChanged = !filled_ || v.variantChip != view_.variantChip || v.note != view_.note ||
                            v.toppingChips != view_.toppingChips || v.cancelled != view_.cancelled;
  // Until this is set the early return above cannot apply. Otherwise a first view equal to the
  // default one would be skipped and the card would stay unfilled.
  filled_ = true;
  view_ = v;
  selectionMode_ = selectionMode;
  chosen_ = chosen;
  showImages_ = showImages;
  wide_ = wide;
  // Inside the card this name means its own callback, which hides the helper function of the same
  // name above.
  const auto fmt = money ? money : [](double d) { return CurrencyHelper::format(d); };
  QFont nameFont = name_->font();
  nameFont.setStrikeOut(v.cancelled);
  name_->setFont(nameFont);
  // The name is cut to the label's present width, but to no less than 60 px, because before the
  // first layout that width says little about the final one. The tooltip keeps the full name.
  name_->setText(fontMetrics().elidedText(v.name, Qt::ElideRight, std::max(60, name_->width())));
  name_->setToolTip(v.name);
  restyle(name_, v.cancelled ? QStringLiteral("color:%1;").arg(ui::css(ui::scale::kStone400))
                             : QStringLiteral("color:%1;").arg(ui::css(ui::scale::kStone900)));
  QFont amountFont = amount_->font();
  amountFont.setStrikeOut(v.cancelled);
  amount_->setFont(amountFont);
  amount_->setText(fmt(v.amount));
  restyle(amount_, v.cancelled ? QStringLiteral("color:%1;").arg(ui::css(ui::scale::kStone400))
                               : QStringLiteral("color:%1;").arg(ui::css(ui::scale::kStone900)));
  pill_->setText(v.qtyPill);
  if (chipsChanged) {
    qDeleteAll(chips_);
    chips_.clear();
    auto addChip = [&](const QString& text, QRgb fg, QRgb bg, bool struck, int maxLines = 2) {
      auto* c = new CartChip(text, QColor::fromRgba(fg), QColor::fromRgba(bg), struck, maxLines, chipsBox_);
      // Inserting at the number of chips so far puts a chip after the earlier ones and before the
      // edit button: the first goes in at 0, the second at 1, and the button stays last.
      chipsLayout_->insertWidget(int(chips_.size()), c);
      chips_ << c;
    };
    if (!v.variantChip.isEmpty()) addChip(v.variantChip, ui::scale::kViolet600, ui::scale::kViolet50, false);
    // A note gets one line and ends in an ellipsis when longer, while size and toppings may take
    // two, so a long note cannot stretch the card.
    if (!v.note.isEmpty()) addChip(v.note, ui::scale::kStone600, ui::scale::kStone100, false, 1);
    for (const QString& t : v.toppingChips) addChip(t, ui::scale::kOrange700, ui::scale::kOrange50, v.cancelled);
  }
  edit_->setVisible(v.canEdit && !selectionMode);
  chipsBox_->setVisible(v.hasDetails || (v.canEdit && !selectionMode));
  check_->setVisible(selectionMode);
  auto* mark = static_cast<GlyphMark*>(check_);
  // The mark has three looks: a cross on grey for a cancelled line, a white tick on rose for a
  // chosen one, and a plain tile for the rest. The plain tile still has its tick, drawn in the
  // colour of the ground and so not seen.
  mark->glyph = v.cancelled ? Glyph::Close : Glyph::Check;
  mark->bg = v.cancelled ? QColor::fromRgba(ui::pos_palette::kBorder)
             : chosen    ? QColor::fromRgba(kRose)
                         : QColor::fromRgba(ui::scale::kStone100);
  mark->fg = chosen || v.cancelled ? QColor(Qt::white) : QColor::fromRgba(ui::scale::kStone100);
  mark->update();
  // Pictures take 38 px on a wide screen and 34 on a narrow one; the tile that stands in when
  // pictures are off takes 34 and 32.
  const int side = showImages ? (wide ? 38 : 34) : (wide ? 34 : 32);
  leading_->setFixedSize(side, side);
  if (showImages) {
    leading_->hide();
    // The picture widget is made the first time it is needed and reused from then on, so a card
    // that shows no pictures does not carry one. Index 2 is behind the check mark and the leading
    // tile, which is hidden meanwhile, so the picture appears in the tile's place.
    if (!image_) {
      PosProductImage::Options o;
      o.decodeWidth = 120;
      o.iconSize = 18;
      o.fit = PosProductImage::Fit::Cover;
      o.filter = Qt::FastTransformation;
      o.placeholderIcon = Glyph::Image;
      o.errorIcon = Glyph::Image;
      o.topRadius = 10;
      o.bottomRadius = 10;
      image_ = new PosProductImage(v.localImagePath, v.imageUrl, o, this);
      static_cast<QHBoxLayout*>(layout())->insertWidget(2, image_);
    } else {
      image_->setSource(v.localImagePath, v.imageUrl);
    }
    image_->setFixedSize(side, side);
    image_->setVisible(true);
    image_->setWindowOpacity(v.cancelled ? 0.5 : 1.0);
  } else {
    if (image_) image_->hide();
    leading_->show();
  }
  added_->setVisible(v.addedBadge);
  // The tag takes a strip of its own at the top, so it covers neither the
  // name's marks nor the amount.
  static_cast<QHBoxLayout*>(layout())->setContentsMargins(12, v.addedBadge ? 3 + added_->height() + 1 : 10, 12, 10);
  // Comes after the tag's visibility is set, because a hidden tag is not placed. With a tag 23 px
  // tall the top margin has just become 3 + 23 + 1 = 27 instead of 10.
  placeAddedBadge();
  setCursor(selectionMode && !v.cancelled ? Qt::PointingHandCursor : Qt::ArrowCursor);
  update();
}

// Asks isVisibleTo and not isVisible, so the tag is placed even while the card itself is not on
// screen yet. On a card 300 px wide a 40 px tag goes to x = 252. It is raised because the other
// children would otherwise be able to cover it.
void CartLineCard::placeAddedBadge() {
  if (!added_->isVisibleTo(this)) return;
  // The card's top right corner, wherever the card's width has settled.
  added_->move(width() - added_->width() - 8, 3);
  added_->raise();
}

// No layout moves the tag, so a new width has to place it again.
void CartLineCard::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  placeAddedBadge();
}

void CartLineCard::setHighlighted(bool on) {
  if (on == highlighted_) return;
  highlighted_ = on;
  update();
}

QString CartLineCard::amountText() const { return amount_->text(); }
// Taken from the view, since the label may hold a name cut with an ellipsis.
QString CartLineCard::nameText() const { return view_.name; }
// Lists the chips in their order on the card, with the edit button's text last when it is offered.
// The cast relies on chips_ holding nothing but CartChip objects, which setLine alone puts there.
QStringList CartLineCard::chipTexts() const {
  QStringList out;
  for (QWidget* c : chips_) out << static_cast<CartChip*>(c)->text();
  if (edit_->isVisibleTo(this)) out << edit_->text();
  return out;
}

// A tap counts when the left button is released inside the card, so sliding off it before letting
// go cancels the tap. The panel's handler ignores taps outside selection mode.
void CartLineCard::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onTap) onTap();
}

void CartLineCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QColor border = QColor::fromRgba(ui::pos_palette::kStoneBorder);
  QColor fill = view_.cancelled ? QColor::fromRgba(ui::scale::kStone50) : QColor(Qt::white);
  if (highlighted_) {
    border = QColor::fromRgba(ui::scale::kOrange500);
    fill = QColor::fromRgba(ui::scale::kOrange50);
  }
  // Comes after the highlight so that it wins: a line both highlighted and chosen for deletion is
  // drawn in rose.
  if (selectionMode_ && chosen_) {
    border = QColor::fromRgba(kRose);
    fill = QColor::fromRgba(ui::scale::kRose50);
  }
  p.setPen(QPen(border, highlighted_ || chosen_ ? 1.5 : 1));
  p.setBrush(fill);
  // Drawn 1 px inside the card so that the 1.5 px border is not clipped at the edges.
  p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 16, 16);
}

// ------------------------------------------------------------------ panel

CartPanel::CartPanel(QWidget* parent) : QWidget(parent) {
  // Builds the standing parts once and connects their buttons for good. The handlers read params_
  // at the click, so setParams can swap callbacks without reconnecting, and an empty one makes the
  // tap do nothing. Action buttons, cards and summary rows are made later by the refresh steps.
  setObjectName(QStringLiteral("cart_panel"));
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(18, 18, 18, 18);
  lay->setSpacing(12);

  headerBox_ = new QWidget(this);
  headerBox_->setObjectName(QStringLiteral("cart_header"));
  headerBox_->setAttribute(Qt::WA_StyledBackground, true);
  // The head: the badge and the title (one control, both take the tap),
  // the bill's chip and its close after the title, and at the end the
  // actions and the selection's buttons.
  badge_ = new QLabel(headerBox_);
  badge_->setObjectName(QStringLiteral("cart_badge"));
  badge_->setFixedSize(36, 36);
  // A QLabel has no click signal, so taps on the badge, and on the title further down, are caught
  // in eventFilter.
  badge_->installEventFilter(this);
  chip_ = plain(QStringLiteral("cart_chip"), 12.5, QFont::DemiBold, QString(), headerBox_);
  chipClose_ = new QToolButton(headerBox_);
  chipClose_->setObjectName(QStringLiteral("cart_chip_close"));
  chipClose_->setIcon(glyphIcon(Glyph::Close, QColor::fromRgba(ui::scale::kOrange600)));
  chipClose_->setAutoRaise(true);
  auto* end = new QWidget(headerBox_);
  actionsBox_ = new QWidget(end);
  actionsLayout_ = new QHBoxLayout(actionsBox_);
  actionsLayout_->setContentsMargins(0, 0, 0, 0);
  actionsLayout_->setSpacing(6);
  selectAll_ = new QPushButton(end);
  selectAll_->setObjectName(QStringLiteral("cart_select_all"));
  selectAll_->setFlat(true);
  selectAll_->setCursor(Qt::PointingHandCursor);
  selectAll_->setFont(appFont(13, QFont::DemiBold));
  selectAll_->setStyleSheet(
      QStringLiteral("QPushButton{color:%1;border:none;background:transparent;}").arg(ui::css(ui::scale::kRose600)));
  selectClose_ = new QToolButton(end);
  selectClose_->setObjectName(QStringLiteral("cart_select_close"));
  selectClose_->setToolTip(QStringLiteral("ยกเลิกโหมดเลือกรายการ"));
  selectClose_->setIcon(glyphIcon(Glyph::Close, QColor::fromRgba(kRose)));
  selectClose_->setAutoRaise(true);
  ui::hold(end, ui::row({actionsBox_, selectAll_, selectClose_}, 8));
  ui::form::HeaderLook look;
  look.title = {19, QFont::DemiBold, ui::scale::kStone900, QStringLiteral("Kanit")};
  look.titleFit = ui::form::Fit::Natural;
  look.spacing = 8;
  look.titleRow = true;
  look.titleRowSpacing = 8;
  look.alignMarkTop = false;
  look.alignEndTop = false;
  const ui::form::Header head =
      ui::form::header(headerBox_, ui::form::widgetMark(badge_), QString(), QString(), look, {}, end);
  title_ = head.title;
  title_->setObjectName(QStringLiteral("cart_title"));
  title_->installEventFilter(this);
  head.titleRow->insertWidget(1, chip_);
  head.titleRow->insertWidget(2, chipClose_);
  head.layout->setContentsMargins(6, 4, 6, 4);
  headerBox_->setLayout(head.layout);
  lay->addWidget(headerBox_);
  connect(chipClose_, &QToolButton::clicked, this, [this] {
    if (params_.onSwitchToWalkIn) params_.onSwitchToWalkIn();
  });
  connect(selectAll_, &QPushButton::clicked, this, [this] { toggleSelectAll(); });
  connect(selectClose_, &QToolButton::clicked, this, [this] { leaveSelectionMode(); });

  scroll_ = new QScrollArea(this);
  scroll_->setObjectName(QStringLiteral("cart_lines"));
  scroll_->setWidgetResizable(true);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->verticalScrollBar()->setStyleSheet(ui::thinScrollBarSheet());
  // Needs no parent here, because setWidget below hands it to the scroll area, which then owns it.
  listBox_ = new QWidget;
  listBox_->setObjectName(QStringLiteral("cart_lines_box"));
  listBox_->setStyleSheet(QStringLiteral("#cart_lines_box{background:white;}"));
  listLayout_ = new QVBoxLayout(listBox_);
  listLayout_->setContentsMargins(0, 0, 4, 0);
  listLayout_->setSpacing(8);
  // The stretch at the end keeps a short list at the top. refreshLines inserts cards by index,
  // which puts them before it; a card appended with addWidget would land behind it.
  listLayout_->addStretch(1);
  scroll_->setWidget(listBox_);
  lay->addWidget(scroll_, 1);
  // Shares the spare height with the list; refreshLines shows one of the two at a time.
  empty_ = new QWidget(this);
  empty_->setObjectName(QStringLiteral("cart_empty"));
  auto* el = new QVBoxLayout(empty_);
  el->addStretch(1);
  el->addWidget(new GlyphMark(Glyph::Receipt, QColor::fromRgba(ui::scale::kStone400),
                              QColor::fromRgba(ui::scale::kStone100), 80, true, empty_),
                0, Qt::AlignHCenter);
  auto* emptyText =
      plain(QStringLiteral("cart_empty_text"), 16, QFont::Medium,
            QStringLiteral("color:%1;").arg(ui::css(ui::scale::kStone400)), empty_, QStringLiteral("Kanit"));
  emptyText->setText(QStringLiteral("ยังไม่มีรายการ"));
  emptyText->setAlignment(Qt::AlignCenter);
  el->addWidget(emptyText);
  el->addStretch(1);
  lay->addWidget(empty_, 1);

  footerBox_ = new QWidget(this);
  footerBox_->setObjectName(QStringLiteral("cart_footer"));
  auto* fl = new QVBoxLayout(footerBox_);
  fl->setContentsMargins(0, 0, 0, 0);
  fl->setSpacing(8);
  auto* methods = new QHBoxLayout;
  methods->setSpacing(8);
  cash_ = new QPushButton(QStringLiteral("เงินสด"), footerBox_);
  cash_->setObjectName(QStringLiteral("cart_method_cash"));
  promptpay_ = new QPushButton(QStringLiteral("พร้อมเพย์"), footerBox_);
  promptpay_->setObjectName(QStringLiteral("cart_method_promptpay"));
  for (QPushButton* b : {cash_, promptpay_}) {
    b->setMinimumHeight(40);
    b->setCursor(Qt::PointingHandCursor);
    b->setFont(appFont(14, QFont::DemiBold, QStringLiteral("Kanit")));
    methods->addWidget(b, 1);
  }
  connect(cash_, &QPushButton::clicked, this, [this] {
    if (params_.onPaymentMethodChanged) params_.onPaymentMethodChanged(QStringLiteral("cash"));
  });
  connect(promptpay_, &QPushButton::clicked, this, [this] {
    if (params_.onPaymentMethodChanged) params_.onPaymentMethodChanged(QStringLiteral("promptpay"));
  });
  fl->addLayout(methods);
  rowsBox_ = new QWidget(footerBox_);
  rowsLayout_ = new QVBoxLayout(rowsBox_);
  rowsLayout_->setContentsMargins(4, 0, 4, 0);
  rowsLayout_->setSpacing(2);
  fl->addWidget(rowsBox_);
  auto* total = new QHBoxLayout;
  totalLabel_ = plain(QStringLiteral("cart_total_label"), 13, QFont::Medium,
                      QStringLiteral("color:%1;").arg(ui::css(ui::scale::kStone500)), footerBox_);
  total->addWidget(totalLabel_, 1, Qt::AlignBottom);
  auto* amounts = new QVBoxLayout;
  amounts->setSpacing(0);
  struck_ = plain(QStringLiteral("cart_total_struck"), 12.5, QFont::Normal,
                  QStringLiteral("color:%1;").arg(ui::css(ui::scale::kStone400)), footerBox_);
  QFont sf = struck_->font();
  sf.setStrikeOut(true);
  struck_->setFont(sf);
  struck_->setAlignment(Qt::AlignRight);
  amounts->addWidget(struck_);
  payable_ = plain(QStringLiteral("cart_total_payable"), 28, QFont::Bold,
                   QStringLiteral("color:%1;").arg(ui::css(ui::scale::kStone900)), footerBox_, QStringLiteral("Kanit"));
  payable_->setAlignment(Qt::AlignRight);
  amounts->addWidget(payable_);
  total->addLayout(amounts);
  fl->addLayout(total);
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(8);
  sendToTable_ = new QPushButton(QStringLiteral("ส่งเข้าโต๊ะ / ครัว"), footerBox_);
  sendToTable_->setObjectName(QStringLiteral("cart_send_to_table"));
  sendToTable_->setIcon(glyphIcon(Glyph::Table, QColor::fromRgba(ui::scale::kOrange600)));
  pay_ = new QPushButton(footerBox_);
  pay_->setObjectName(QStringLiteral("cart_pay"));
  for (QPushButton* b : {sendToTable_, pay_}) {
    b->setMinimumHeight(54);
    b->setCursor(Qt::PointingHandCursor);
    b->setFont(appFont(16, QFont::DemiBold, QStringLiteral("Kanit")));
  }
  sendToTable_->setStyleSheet(
      QStringLiteral("QPushButton{background:%1;color:%2;border:1.5px solid %3;border-radius:16px;padding:0 10px;}")
          .arg(ui::css(ui::scale::kOrange50), ui::css(ui::scale::kOrange600), ui::css(ui::scale::kOrange300)));
  // The stretch factors make pay a little wider than sending to the table. When refreshFooter
  // hides one of them the other takes the whole row.
  buttons->addWidget(sendToTable_, 5);
  buttons->addWidget(pay_, 6);
  fl->addLayout(buttons);
  connect(sendToTable_, &QPushButton::clicked, this, [this] {
    if (params_.onParkTableOrder) params_.onParkTableOrder();
  });
  connect(pay_, &QPushButton::clicked, this, [this] {
    if (params_.onPay) params_.onPay();
  });
  lay->addWidget(footerBox_);

  // Takes the place of the normal footer while lines are being chosen. refreshFooter ties both to
  // selectionMode_, so they are not shown together.
  selectionFooter_ = new QWidget(this);
  auto* sl = new QHBoxLayout(selectionFooter_);
  sl->setContentsMargins(0, 0, 0, 0);
  sl->setSpacing(8);
  cancelSelection_ = new QPushButton(QStringLiteral("ยกเลิก"), selectionFooter_);
  cancelSelection_->setObjectName(QStringLiteral("cart_selection_cancel"));
  confirmDelete_ = new QPushButton(selectionFooter_);
  confirmDelete_->setObjectName(QStringLiteral("cart_selection_delete"));
  for (QPushButton* b : {cancelSelection_, confirmDelete_}) {
    b->setMinimumHeight(52);
    b->setCursor(Qt::PointingHandCursor);
    b->setFont(appFont(15, QFont::DemiBold, QStringLiteral("Kanit")));
  }
  cancelSelection_->setStyleSheet(QStringLiteral("QPushButton{background:%1;color:%2;border:none;border-radius:16px;}")
                                      .arg(ui::css(ui::scale::kStone100), ui::css(ui::scale::kStone700)));
  confirmDelete_->setStyleSheet(QStringLiteral("QPushButton{background:%1;color:white;border:none;border-radius:16px;}"
                                               "QPushButton:disabled{background:%2;color:white;}")
                                    .arg(ui::css(ui::scale::kRose600), ui::css(ui::scale::kRose200)));
  sl->addWidget(cancelSelection_, 2);
  sl->addWidget(confirmDelete_, 3);
  lay->addWidget(selectionFooter_);
  connect(cancelSelection_, &QPushButton::clicked, this, [this] { leaveSelectionMode(); });
  // confirmDeletion is a coroutine and nothing here waits for it, so it has to check for itself
  // whether the panel still exists when it resumes.
  connect(confirmDelete_, &QPushButton::clicked, this, [this] { startDetached(confirmDeletion()); });
  // Runs once with the default parameters, so the panel is in a consistent state before the first
  // setParams.
  refresh();
}

// Takes the listener off the notifier, which the panel watches but does not own.
CartPanel::~CartPanel() { watchBounce(nullptr); }

// Replaces the whole set of parameters and redraws. Nothing is merged with the old set, so a
// callback left out is gone; without onPaymentMethodChanged, for example, the refresh hides both
// payment buttons.
void CartPanel::setParams(Params params) {
  SafeValueNotifier<std::optional<int>>* notifier = params.bouncedLineIndex;
  params_ = std::move(params);
  watchBounce(notifier);
  refresh();
}

// Goes by the screen width in the parameters, not by the panel's own width. It sets the size of
// the cards' tiles and the row height that scrollToLine assumes.
bool CartPanel::wide() const { return params_.screenWidth >= kWideBreakpoint; }

// Moves the one listener from the old notifier to the new. The same pointer returns at once, so
// repeated setParams calls do not pile up listeners. The notifier is borrowed and has to outlive
// the watch, because removeListener is called on the old one when it is replaced or the panel
// goes.
void CartPanel::watchBounce(SafeValueNotifier<std::optional<int>>* notifier) {
  if (notifier == watched_) return;
  if (watched_) watched_->removeListener(watchId_);
  watched_ = notifier;
  watchId_ = 0;
  if (!watched_) return;
  QPointer<CartPanel> guard(this);
  watchId_ = watched_->addListener([guard] {
    if (guard) guard->onBouncingIndexChanged();
  });
}

// Moves the highlight from the previous card to the new one and then scrolls to it. An empty or
// negative value just clears the highlight and leaves the list where it is.
void CartPanel::onBouncingIndexChanged() {
  if (!watched_ || watched_->isDisposed()) return;
  const std::optional<int> next = watched_->value();
  if (highlighted_ && *highlighted_ < cards_.size()) cards_[*highlighted_]->setHighlighted(false);
  highlighted_ = next;
  if (next && *next >= 0 && *next < cards_.size()) cards_[*next]->setHighlighted(true);
  if (!next || *next < 0) return;
  const int index = *next;
  QPointer<CartPanel> guard(this);
  // Scrolling waits for the next turn of the event loop, so the scroll range can take in cards
  // added in the current one. The panel may be gone by then, hence the guard.
  singleShot(0, this, [guard, index] {
    if (guard) guard->scrollToLine(index);
  });
}

void CartPanel::scrollToLine(int index) {
  QScrollBar* bar = scroll_->verticalScrollBar();
  if (!bar || bar->maximum() <= 0) return;
  const int row = wide() ? 78 : 66;
  const int top = index * row;
  const int target = std::clamp(top, 0, bar->maximum());
  const bool nearEnd = index >= int(shown_.size()) - 2;
  const int offset = bar->value();
  const int visible = scroll_->viewport()->height();
  // A line lying at least 20 px inside the view causes no movement. The last two lines are
  // excepted and go to the very bottom: of 10 lines, those at index 8 and 9.
  if (top >= offset + 20 && top + row <= offset + visible - 20 && !nearEnd) return;
  bar->setValue(nearEnd ? bar->maximum() : target);
}

// Rebuilds what is seen from params_ and the selection. The methods that change either end by
// calling it, and a new one has to do the same.
void CartPanel::refresh() {
  shown_ = cart::shownCartLines(params_.posMode, params_.selectedTableOrder, params_.cartLines);
  if (selectionMode_) {
    QSet<int> kept;
    // Drops positions that no longer exist, which would otherwise count towards the number on the
    // delete button and be passed on for removal. With 1 and 4 selected and the list shrunk to
    // three lines, 1 stays.
    for (int i : selected_)
      if (i < shown_.size()) kept.insert(i);
    selected_ = kept;
  }
  refreshHeader();
  refreshLines();
  refreshFooter();
  if (selectionMode_ && shown_.isEmpty()) {
    // With no lines left there is nothing to choose, so the mode ends. This is put off to the next
    // turn because leaveSelectionMode calls refresh itself and would run it inside this one; the
    // state is checked again then, as new lines may have arrived.
    QPointer<CartPanel> guard(this);
    singleShot(0, this, [guard] {
      if (guard && guard->selectionMode_ && guard->shown_.isEmpty()) guard->leaveSelectionMode();
    });
  }
}

// Called by refresh and also by resizeEvent, since the choice of actions takes the width into
// account. The costly parts, the badge picture and the action buttons, are therefore redone just
// when their input changed.
void CartPanel::refreshHeader() {
  const bool hasTable = params_.selectedTableOrder.has_value();
  const bool lines = !shown_.isEmpty();
  restyle(headerBox_,
          selectionMode_
              ? QStringLiteral("#cart_header{background:%1;border-radius:16px;}").arg(ui::css(ui::scale::kRose50))
              : QStringLiteral("#cart_header{background:transparent;}"));
  // badgeFor_ remembers the mode the badge was drawn for. It starts out empty, which equals
  // neither true nor false, so the first call draws.
  if (badgeFor_ != std::optional<bool>(selectionMode_)) {
    badgeFor_ = selectionMode_;
    const QPixmap badge = [&] {
      QPixmap pm(36 * 2, 36 * 2);
      // The picture has 72 pixels a side at a ratio of 2, so painting uses coordinates from 0 to
      // 36 and the badge stays sharp on dense screens.
      pm.setDevicePixelRatio(2);
      pm.fill(Qt::transparent);
      QPainter p(&pm);
      p.setRenderHint(QPainter::Antialiasing);
      p.setPen(Qt::NoPen);
      p.setBrush(selectionMode_ ? QColor::fromRgba(kRose) : QColor::fromRgba(kDark));
      p.drawEllipse(QRectF(0, 0, 36, 36));
      paintGlyph(p, QRectF(9, 9, 18, 18), badgeGlyph(), Qt::white);
      return pm;
    }();
    badge_->setPixmap(badge);
  }
  title_->setText(selectionMode_ ? kSelectToDeleteTitle : QStringLiteral("สรุปยอด"));
  // Badge and title are one control: both tell and take the tap.
  const bool titleTaps = !selectionMode_ && params_.onTitleTap;
  for (QLabel* l : {badge_, title_}) {
    l->setToolTip(selectionMode_ ? QStringLiteral("เลือกรายการเพื่อลบ") : titleTaps ? kTitleTapTip : QString());
    l->setCursor(titleTaps ? Qt::PointingHandCursor : Qt::ArrowCursor);
  }
  // The chip names the table of a table bill, or marks a walk-in bill in the "pos" mode. In
  // selection mode and in other modes the text stays empty, which hides the chip.
  QString chip;
  if (!selectionMode_) {
    if (hasTable)
      chip = QStringLiteral("โต๊ะ ") + read::text(params_.selectedTableOrder->value("table_label"));
    else if (params_.posMode == QLatin1String("pos"))
      chip = kWalkInChip;
  }
  chip_->setText(chip);
  chip_->setVisible(!chip.isEmpty());
  restyle(chip_, hasTable ? QStringLiteral("color:%1;background:%2;border-radius:10px;padding:3px 10px;")
                                .arg(ui::css(ui::scale::kOrange600), ui::css(ui::scale::kOrange100))
                          : QStringLiteral("color:%1;background:%2;border-radius:10px;padding:3px 10px;")
                                .arg(ui::css(ui::scale::kStone600), ui::css(ui::scale::kStone100)));
  chipClose_->setVisible(!selectionMode_ && hasTable && bool(params_.onSwitchToWalkIn));

  cart::CartHeaderInputs in;
  in.hasTableBill = hasTable;
  in.linesShown = lines;
  in.hasPausedBills = params_.hasPausedBills;
  in.inBottomSheet = params_.inBottomSheet;
  // 36 is the panel's left and right margin of 18 px each, so a panel 400 px wide gives the head
  // 364. The lower bound keeps a very narrow panel from passing on a negative width.
  in.headerWidth = std::max(0, width() - 36);
  in.given.removeSelectedLines = bool(params_.onRemoveSelectedLines);
  in.given.cancelTableBill = bool(params_.onCancelTableBill);
  in.given.printKitchenTicket = bool(params_.onPrintKitchenTicket);
  in.given.cancelWalkInBill = bool(params_.onCancelWalkInBill);
  in.given.splitBill = bool(params_.onSplitBill);
  in.given.moveTable = bool(params_.onMoveTable);
  in.given.mergeTable = bool(params_.onMergeTable);
  in.given.smartHold = bool(params_.onSmartHold);
  in.given.parkTableOrder = bool(params_.onParkTableOrder);
  in.given.assignToTable = bool(params_.onAssignToTable);
  in.given.switchToWalkIn = bool(params_.onSwitchToWalkIn);
  in.given.pay = bool(params_.onPay);
  const cart::CartHeaderLayout next = cart::cartHeaderLayout(in);
  // Compares with the layout of the last call before header_ is replaced. When it is unchanged the
  // buttons stay, along with a menu that may be open on one of them. The count makes sure the
  // first call builds them.
  const bool same = next.compact == header_.compact && next.actions == header_.actions &&
                    next.deleteMenu == header_.deleteMenu && next.tableMenu == header_.tableMenu &&
                    next.holdMenu == header_.holdMenu && next.moreMenu == header_.moreMenu &&
                    actionsLayout_->count() > 0;
  header_ = next;
  if (!same || actionsLayout_->count() == 0) {
    // The buttons go through deleteLater because a rebuild can start from a click on one of them
    // or on its menu; deleting it at once would destroy an object still sending its signal. The
    // layout item has no such tie and is deleted directly.
    while (QLayoutItem* it = actionsLayout_->takeAt(0)) {
      if (QWidget* w = it->widget()) w->deleteLater();
      delete it;
    }
    if (header_.compact && params_.inBottomSheet) actionsLayout_->addSpacing(0);
    for (cart::CartHeaderAction a : header_.actions) {
      auto* b = new QToolButton(actionsBox_);
      // Marks the button with its action so that headerButton can find it.
      b->setProperty("cart_action", int(a));
      b->setToolTip(tooltipOf(a, header_.tableDeleteMenu));
      const bool destructive = a == cart::CartHeaderAction::deleteMenu;
      b->setIcon(glyphIcon(glyphOf(a, header_.tableDeleteMenu),
                           destructive ? QColor::fromRgba(kRose) : QColor::fromRgba(ui::scale::kStone700)));
      b->setIconSize(QSize(18, 18));
      b->setFixedSize(38, 38);
      b->setCursor(Qt::PointingHandCursor);
      restyle(b, QStringLiteral("QToolButton{background:%1;border:none;border-radius:19px;}"
                                "QToolButton::menu-indicator{image:none;}")
                     .arg(ui::css(ui::scale::kStone100)));
      QList<cart::CartMenuItem> items;
      if (a == cart::CartHeaderAction::deleteMenu) items = header_.deleteMenu;
      if (a == cart::CartHeaderAction::tableMenu) items = header_.tableMenu;
      if (a == cart::CartHeaderAction::holdMenu) items = header_.holdMenu;
      if (a == cart::CartHeaderAction::moreMenu) items = header_.moreMenu;
      if (!items.isEmpty()) {
        // The menu is a child of its button, so a rebuild of the actions removes both together.
        auto* menu = new QMenu(b);
        for (const cart::CartMenuItem& item : items) {
          QAction* act = menu->addAction(item.text);
          act->setData(item.value);
          // Hold menu values get a prefix so that chooseMenuItem can tell them from the other
          // commands: "2" becomes "hold_2" and ends up as onSmartHold(2).
          const QString value =
              a == cart::CartHeaderAction::holdMenu ? QStringLiteral("hold_") + item.value : item.value;
          connect(act, &QAction::triggered, this, [this, value] { chooseMenuItem(value); });
        }
        // Opened by hand, not as the button's own menu (which keeps only to
        // the screen): the menu stays inside the window, by the button.
        connect(b, &QToolButton::clicked, menu, [menu, b] {
          menu->ensurePolished();
          menu->popup(ui::menuPositionInWindow(menu->sizeHint(), b));
        });
      } else {
        // Buttons without menu items act directly. Hold and recall share one callback with slot 0,
        // so the owner decides which of the two happens. A menu action whose list came back empty
        // falls to the default and does nothing.
        connect(b, &QToolButton::clicked, this, [this, a] {
          switch (a) {
            case cart::CartHeaderAction::print:
              if (params_.onPrintKitchenTicket) params_.onPrintKitchenTicket();
              break;
            case cart::CartHeaderAction::split:
              if (params_.onSplitBill) params_.onSplitBill();
              break;
            case cart::CartHeaderAction::hold:
            case cart::CartHeaderAction::recall:
              if (params_.onSmartHold) params_.onSmartHold(0);
              break;
            case cart::CartHeaderAction::assign:
              if (params_.onAssignToTable) params_.onAssignToTable();
              break;
            default: break;
          }
        });
      }
      actionsLayout_->addWidget(b);
    }
    if (params_.inBottomSheet) actionsLayout_->addSpacing(34);
  }
  actionsBox_->setVisible(!selectionMode_);
  const QList<int> selectable = cart::selectableLineIndexes(shown_);
  // The button offers to clear once all selectable lines are chosen, say 3 of 3. The check for an
  // empty list keeps 0 of 0 from reading as all chosen.
  selectAll_->setText(selected_.size() == selectable.size() && !selectable.isEmpty() ? QStringLiteral("ยกเลิกเลือก")
                                                                                     : QStringLiteral("เลือกทั้งหมด"));
  selectAll_->setVisible(selectionMode_);
  selectClose_->setVisible(selectionMode_);
}

// Keeps the cards and refills them, so an update costs no new widgets unless the number of lines
// changes. Cards are added and removed at the end alone, which is why card i stands for line i for
// as long as it lives.
void CartPanel::refreshLines() {
  const bool hasTable = params_.selectedTableOrder.has_value();
  const bool isWide = wide();
  while (cards_.size() < shown_.size()) {
    auto* card = new CartLineCard(listBox_);
    const int index = int(cards_.size());
    QPointer<CartPanel> guard(this);
    // The handlers keep the index and not the line. That holds because a card does not change its
    // place; inserting or removing cards in the middle would make the later ones report the wrong
    // line.
    card->onTap = [guard, index] {
      if (guard) guard->toggleLine(index);
    };
    card->onEdit = [guard, index] {
      if (guard && guard->params_.onEditLineOptions) guard->params_.onEditLineOptions(index);
    };
    listLayout_->insertWidget(index, card);
    cards_ << card;
  }
  while (cards_.size() > shown_.size()) {
    CartLineCard* card = cards_.takeLast();
    listLayout_->removeWidget(card);
    // Deleted later, because the removal can be set off by a tap that the card is still handling.
    card->deleteLater();
  }
  for (int i = 0; i < shown_.size(); ++i) {
    CartLineCard* card = cards_[i];
    // Has to be set before setLine, which formats the amount with it.
    card->money = params_.formatCurrency;
    const bool hasOptions = params_.lineHasOptions && params_.lineHasOptions(i);
    card->setLine(cart::describeCartLine(shown_[i], hasTable, hasOptions, selectionMode_, params_.formatCurrency),
                  selectionMode_, selected_.contains(i), params_.showProductImages, isWide);
    card->setHighlighted(!params_.inBottomSheet && highlighted_ && *highlighted_ == i);
  }
  scroll_->setVisible(!shown_.isEmpty());
  empty_->setVisible(shown_.isEmpty());
}

// Works out the footer from the parameters and the shown lines, so shown_ has to be current. The
// rows are rebuilt on a change, while the buttons and totals are updated in place.
void CartPanel::refreshFooter() {
  cart::CartFooterInputs in;
  in.hasTableBill = params_.selectedTableOrder.has_value();
  in.posMode = params_.posMode;
  in.paymentMethod = params_.selectedPaymentMethod;
  // Copies just the totals that the parameters and the footer inputs have in common as a base; the
  // other inputs are set one by one.
  static_cast<cart::BillTotals&>(in) = params_;
  in.splitPeopleCount = params_.splitPeopleCount;
  in.hasUnsentLines = cart::hasUnsentTableLines(shown_);
  in.given.parkTableOrder = bool(params_.onParkTableOrder);
  in.given.pay = bool(params_.onPay);
  const cart::CartFooterView next = cart::cartFooter(in);
  // Compares with the old footer_, so it has to come before that is replaced. The sizes are
  // checked first and end the test when they differ, which keeps the loop from reading past the
  // old rows.
  const bool rowsChanged =
      next.rows.size() != footer_.rows.size() || rowsLayout_->count() != int(next.rows.size()) || [&] {
        for (int i = 0; i < next.rows.size(); ++i)
          if (next.rows[i].label != footer_.rows[i].label || next.rows[i].amount != footer_.rows[i].amount ||
              next.rows[i].emphasized != footer_.rows[i].emphasized)
            return true;
        return false;
      }();
  footer_ = next;
  if (rowsChanged) {
    while (QLayoutItem* it = rowsLayout_->takeAt(0)) {
      if (QWidget* w = it->widget()) w->deleteLater();
      delete it;
    }
    for (const cart::CartSummaryRow& r : footer_.rows) {
      auto* row = new QWidget(rowsBox_);
      auto* h = new QHBoxLayout(row);
      h->setContentsMargins(0, 0, 0, 0);
      const QString style = r.emphasized ? QStringLiteral("color:%1;").arg(ui::css(ui::pos_palette::kDark))
                                         : QStringLiteral("color:%1;").arg(ui::css(ui::scale::kStone500));
      QLabel* l =
          plain(QStringLiteral("cart_summary_label"), 13, r.emphasized ? QFont::DemiBold : QFont::Normal, style, row);
      l->setText(r.label);
      QLabel* a =
          plain(QStringLiteral("cart_summary_amount"), 13, r.emphasized ? QFont::Bold : QFont::Medium, style, row);
      a->setText(money(params_, r.amount));
      h->addWidget(l, 1);
      h->addWidget(a);
      rowsLayout_->addWidget(row);
    }
  }
  rowsBox_->setVisible(!footer_.rows.isEmpty());
  // Anything other than "promptpay" counts as cash, an empty method included, so one of the two
  // buttons is marked as chosen. paymentSegment follows the same rule.
  const bool cash = params_.selectedPaymentMethod != QLatin1String("promptpay");
  const QString on = cash ? ui::css(ui::pos_palette::kDark) : ui::css(ui::colors::kInfo);
  restyle(cash_, cash ? QStringLiteral("QPushButton{background:%1;color:white;border:none;border-radius:12px;}").arg(on)
                      : QStringLiteral("QPushButton{background:%1;color:%2;border:none;border-radius:12px;}")
                            .arg(ui::css(ui::scale::kStone100), ui::css(ui::scale::kStone500)));
  restyle(promptpay_,
          !cash ? QStringLiteral("QPushButton{background:%1;color:white;border:none;border-radius:12px;}").arg(on)
                : QStringLiteral("QPushButton{background:%1;color:%2;border:none;border-radius:12px;}")
                      .arg(ui::css(ui::scale::kStone100), ui::css(ui::scale::kStone500)));
  const bool qr = params_.selectedPaymentMethod == QLatin1String("promptpay");
  // The icons depend on this one choice, so it is enough to redraw them when it changes. The empty
  // start value makes the first call draw them.
  if (iconsFor_ != std::optional<bool>(qr)) {
    iconsFor_ = qr;
    cash_->setIcon(glyphIcon(Glyph::Store, cash ? QColor(Qt::white) : QColor::fromRgba(ui::scale::kStone500)));
    promptpay_->setIcon(glyphIcon(Glyph::Qr, !cash ? QColor(Qt::white) : QColor::fromRgba(ui::scale::kStone500)));
    pay_->setIcon(glyphIcon(qr ? Glyph::Qr : Glyph::Check, Qt::white));
  }
  // A method choice without its callback would do nothing: not shown.
  cash_->setVisible(bool(params_.onPaymentMethodChanged));
  promptpay_->setVisible(bool(params_.onPaymentMethodChanged));
  totalLabel_->setText(footer_.totalLabel);
  struck_->setText(money(params_, params_.rawTotal));
  struck_->setVisible(footer_.struckRawTotal);
  payable_->setText(money(params_, params_.payableAmount));
  sendToTable_->setVisible(footer_.sendToTable);
  pay_->setVisible(footer_.payButton);
  pay_->setText(footer_.payText);
  restyle(pay_, QStringLiteral("QPushButton{background:%1;color:white;border:none;border-radius:16px;}")
                    .arg(qr ? QColor::fromRgba(kBlue).name() : QColor::fromRgba(kDark).name()));
  // The normal footer needs lines and no selection mode, so an empty bill shows neither totals nor
  // a pay button.
  footerBox_->setVisible(!shown_.isEmpty() && !selectionMode_);
  selectionFooter_->setVisible(selectionMode_);
  // With nothing chosen the button is disabled and asks for a choice; with three lines chosen its
  // text ends in "(3)".
  confirmDelete_->setEnabled(!selected_.isEmpty());
  confirmDelete_->setText(selected_.isEmpty() ? QStringLiteral("เลือกลบรายการ")
                                              : QStringLiteral("ยืนยันลบ (%1)").arg(selected_.size()));
}

// Turns a left release on the badge or the title into a tap, provided it is still inside the
// label. Returning true ends the event there; in selection mode, or without a callback, it takes
// its normal way.
bool CartPanel::eventFilter(QObject* watched, QEvent* e) {
  if ((watched == title_ || watched == badge_) && e->type() == QEvent::MouseButtonRelease && !selectionMode_ &&
      params_.onTitleTap) {
    auto* m = static_cast<QMouseEvent*>(e);
    if (m->button() == Qt::LeftButton && static_cast<QWidget*>(watched)->rect().contains(m->position().toPoint())) {
      params_.onTitleTap();
      return true;
    }
  }
  return QWidget::eventFilter(watched, e);
}

// The head can offer other actions at another width, so it is worked out again; its buttons are
// kept when the result is the same.
void CartPanel::resizeEvent(QResizeEvent*) {
  refreshHeader();
  for (CartLineCard* c : cards_) c->update();
}

void CartPanel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor::fromRgba(ui::pos_palette::kBorder), 1));
  p.setBrush(Qt::white);
  // Half a pixel inwards puts the 1 px border on whole pixels. In a bottom sheet the corners are
  // square.
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), params_.inBottomSheet ? 0 : 32,
                    params_.inBottomSheet ? 0 : 32);
}

int CartPanel::cardCount() const { return int(cards_.size()); }
CartLineCard* CartPanel::card(int index) const { return index >= 0 && index < cards_.size() ? cards_[index] : nullptr; }
QString CartPanel::titleText() const { return title_->text(); }
// isHidden tells whether the chip itself was hidden, so the answer is right even while the panel
// is not on screen, when isVisible would be false. The footer and the struck total are read the
// same way.
QString CartPanel::chipText() const { return chip_->isHidden() ? QString() : chip_->text(); }
bool CartPanel::showsEmpty() const { return shown_.isEmpty(); }
bool CartPanel::footerShown() const { return !footerBox_->isHidden(); }
QString CartPanel::totalLabelText() const { return totalLabel_->text(); }
QString CartPanel::payableText() const { return payable_->text(); }
QString CartPanel::struckRawText() const { return struck_->isHidden() ? QString() : struck_->text(); }

QPushButton* CartPanel::paymentSegment(const QString& method) const {
  return method == QLatin1String("promptpay") ? promptpay_ : cash_;
}

// A button without the property would read as 0 and could match an action of that value, so the
// property has to be present as well. Returns null when the action is not on offer.
QToolButton* CartPanel::headerButton(cart::CartHeaderAction action) const {
  for (QToolButton* b : actionsBox_->findChildren<QToolButton*>())
    if (b->property("cart_action").toInt() == int(action) && !b->property("cart_action").isNull()) return b;
  return nullptr;
}

// Carries out the command behind a menu item. Some commands have two spellings with the same
// effect, such as "move" and "move_table". An unknown value does nothing, and so does one whose
// callback is not set.
void CartPanel::chooseMenuItem(const QString& value) {
  if (value == QLatin1String("select_remove")) {
    enterSelectionMode();
  } else if (value == QLatin1String("clear_all")) {
    if (params_.onCancelWalkInBill) params_.onCancelWalkInBill();
  } else if (value == QLatin1String("cancel_all")) {
    if (params_.onCancelTableBill) params_.onCancelTableBill();
  } else if (value == QLatin1String("move") || value == QLatin1String("move_table")) {
    if (params_.onMoveTable) params_.onMoveTable();
  } else if (value == QLatin1String("merge") || value == QLatin1String("merge_table")) {
    if (params_.onMergeTable) params_.onMergeTable();
  } else if (value == QLatin1String("split_bill")) {
    if (params_.onSplitBill) params_.onSplitBill();
  } else if (value == QLatin1String("assign_table")) {
    if (params_.onAssignToTable) params_.onAssignToTable();
  } else if (value == QLatin1String("switch_walk_in")) {
    if (params_.onSwitchToWalkIn) params_.onSwitchToWalkIn();
  } else if (value.startsWith(QLatin1String("smart_hold_")) || value.startsWith(QLatin1String("hold_"))) {
    // The slot is the last character, so it has to be a single digit: both "smart_hold_1" and
    // "hold_1" give 1. Text that does not end in a digit gives 0.
    if (params_.onSmartHold) params_.onSmartHold(value.right(1).toInt());
  }
}

// Starts with an empty selection, just as leaving clears it, so an earlier choice cannot carry
// over to other lines.
void CartPanel::enterSelectionMode() {
  selectionMode_ = true;
  selected_.clear();
  refresh();
}

void CartPanel::leaveSelectionMode() {
  selectionMode_ = false;
  selected_.clear();
  refresh();
}

// Adds the line to the selection or takes it out. The cards call this on any tap, so it has to
// turn away taps outside selection mode, positions beyond the list and lines that may not be
// chosen.
void CartPanel::toggleLine(int index) {
  if (!selectionMode_ || index < 0 || index >= shown_.size()) return;
  if (!cart::selectableLineIndexes(shown_).contains(index)) return;
  if (selected_.contains(index))
    selected_.remove(index);
  else
    selected_.insert(index);
  refresh();
}

// Selects all or, when as many are chosen as can be, none. With 2 of 4 chosen the first tap
// selects all 4 and the next clears them.
void CartPanel::toggleSelectAll() {
  const QList<int> selectable = cart::selectableLineIndexes(shown_);
  if (selected_.size() == selectable.size())
    selected_.clear();
  else
    selected_ = QSet<int>(selectable.begin(), selectable.end());
  refresh();
}

// Hands the chosen positions to the owner, waits for the removal and then leaves selection mode.
// Returns early when nothing is chosen or the owner offers no removal.
QCoro::Task<> CartPanel::confirmDeletion() {
  if (selected_.isEmpty() || deleting_ || !params_.onRemoveSelectedLines) co_return;
  QList<int> chosen(selected_.begin(), selected_.end());
  // Highest position first, so an owner that removes one by one does not shift those still to
  // come: 1 and 4 go out as 4, 1. In rising order, removing 1 would move the line at 4 to 3.
  std::sort(chosen.begin(), chosen.end(), std::greater<int>());
  QPointer<CartPanel> guard(this);
  // Set before the call, so a second tap during the wait returns at the top and does not ask for
  // the same removal twice.
  deleting_ = true;
  auto removal = params_.onRemoveSelectedLines(chosen);
  co_await std::move(removal);
  // The panel can be destroyed during the wait. Its members must not be touched then, so this
  // check has to come before anything else after resuming.
  if (!guard) co_return;
  deleting_ = false;
  leaveSelectionMode();
}

}  // namespace qv::ui
