/*
 * Shows the ranking of a period's best-selling products or toppings as a searchable, sortable
 * list. TopItemsListState owns the rows and the settings; the model holds only positions into
 * those rows, and the delegate paints them from cached pictures. A change in the state queues one
 * rebuild() of the period texts, the summary, the sort chips and the list. A keystroke in the
 * search takes a shorter path: it sets the query with the state's signals blocked and refreshes
 * the list alone. Choosing a period runs a coroutine through the sheet, or through the range
 * picker, into the state's fetch, whose result comes back through the same signal.
 */
#include "dashboard/widgets/top_items_list_screen.h"

#include <QAbstractListModel>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollBar>
#include <QSet>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include "core/currency_helper.h"
#include "core/queued_once.h"
#include "core/start_detached.h"
#include "core/value_reader.h"
#include "ui/emoji_label.h"
#include "ui/colour_scale.h"
#include "dashboard/widgets/list_screen_parts.h"
#include "ui/widgets/form_kit.h"
#include "ui/app_icons.h"
#include "ui/app_toast.h"
#include "net/cors_helper.h"
#include "ui/image_loader.h"
#include "ui/responsive_modal.h"
#include "ui/theme_tokens.h"

namespace qv::dashboard {

namespace {

constexpr QRgb kTopInk = ui::colors::kSlate900;
constexpr QRgb kTopGrey = ui::colors::kSlate500;
// Blue is the accent of the products page and pink that of the toppings page; the darker pink is
// for text on pale pink.
constexpr QRgb kTopBlue = ui::colors::kInfo;
constexpr QRgb kTopPink = ui::scale::kPink600;
constexpr QRgb kTopPinkDark = ui::scale::kPink700;

// Rank tones (ink, border, fill): the podium, then the list's own.
struct RankTone {
  // Filled by position in the tables below, so the order of the three fields matters.
  QRgb ink, border, fill;
};
// Position is the rank shown, counted from 1: rank 2 takes kPodium[1]. From rank 4 on, the tone
// depends on the kind of list.
RankTone rankTone(int position, bool toppings) {
  static const RankTone kPodium[] = {{ui::scale::kAmber700, ui::scale::kAmber200, ui::scale::kAmber100},
                                     {ui::scale::kSlate600, ui::scale::kSlate300, ui::colors::kSlate100},
                                     {ui::scale::kOrange700, ui::scale::kOrange200, ui::scale::kOrange100}};
  if (position >= 1 && position <= 3) return kPodium[position - 1];
  return toppings ? RankTone{kTopPinkDark, ui::scale::kPink100, ui::scale::kPink50}
                  : RankTone{ui::colors::kSlate500, ui::scale::kSlate200, ui::scale::kSlate50};
}

// The gap is part of each row's height, 66 + 8 = 74, and paint() takes it off the bottom again;
// the view itself is given no spacing.
constexpr int kRowGap = 8;
constexpr int kCardHeight = 66;

QFont sized(QFont f, int px, QFont::Weight weight) {
  f.setPixelSize(px);
  f.setWeight(weight);
  return f;
}

}  // namespace

// The shown rows as places in the state's rows: a keystroke copies no row.
class TopItemsModel : public QAbstractListModel {
 public:
  // The state is held by reference and its rows are not copied. places_ holds positions into
  // state.rows, so it describes them only until they change; reload() brings the two back in line.
  TopItemsModel(TopItemsListState& state, QObject* parent) : QAbstractListModel(parent), state_(state) {}
  // True when other rows, or the same in another order, are shown now.
  bool reload() {
    // The new positions are compared with the old ones before they are replaced, for instance {0,
    // 1, 2} against {2, 0, 1} after a sort. The model is reset even when they are equal, because
    // the rows behind the same positions may have gained pictures and need drawing again.
    QList<int> places = state_.shownPlaces();
    const bool moved = places != places_;
    beginResetModel();
    places_ = std::move(places);
    endResetModel();
    return moved;
  }
  int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(places_.size()); }
  // The name and the whole row are offered through the usual roles; the delegate does not ask here
  // but reads row() and texts() directly.
  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid() || index.row() >= places_.size()) return {};
    if (role == Qt::DisplayRole) return nameOf(row(index.row()));
    if (role == Qt::UserRole) return row(index.row());
    return {};
  }
  // Turns a place on screen into a row of the state: with places_ {4, 0, 7}, place 1 is rows[0]
  // and carries rank 2. The place must be in range, and the reference holds only until the state's
  // rows change.
  const QVariantMap& row(int place) const { return state_.rows.at(places_.at(place)); }
  int rowIndex(int place) const { return places_.at(place); }
  TopItemsListState& state() const { return state_; }
  bool toppings() const { return state_.kind() == TopItemsListState::Kind::Toppings; }
  // A row without a name gets a dash among toppings and the word for product otherwise.
  QString nameOf(const QVariantMap& r) const {
    const QVariant v = r.value("name");
    return read::absent(v) ? (toppings() ? QStringLiteral("-") : QStringLiteral("สินค้า")) : read::text(v);
  }
  // Rank, name, share, amount and quantity of a place, as painted.
  QStringList texts(int place) const {
    // rowPicture() reads these by index: 1 name, 2 share, 3 amount, 4 quantity. A text inserted in
    // between would shift what is painted. The rank at 0 is not used there, since the badge draws
    // its own number.
    const QVariantMap& r = row(place);
    return {QString::number(place + 1), nameOf(r),
            oneDecimal(state_.shareOf(r)) +
                (toppings() ? QStringLiteral("% ของยอดขายท็อปปิ้ง") : QStringLiteral("% ของยอดขายรวม")),
            CurrencyHelper::format(amountOf(r.value("revenue"))),
            QString::number(countOf(r.value("qty"))) + (toppings() ? QStringLiteral(" ครั้ง") : QStringLiteral(" ชิ้น"))};
  }
  // Measured against the first shown row, so the same row can get another fill when the search or
  // the sort changes. That is why the fill stays out of the cached row picture.
  double barFill(int place) const {
    return places_.isEmpty() ? 0.04 : TopItemsListState::barFill(row(place), row(0), state_.sortBy);
  }

 private:
  TopItemsListState& state_;
  QList<int> places_;
};

namespace {

// One row card: rank badge, picture, name (with the topping's group), share
// bar and text, amount over the quantity tag. Painted, so a list of
// thousands costs only the rows on screen; pictures load as rows are drawn.
// What a row shows whatever its place (all but the rank and the bar's fill)
// is drawn once into a picture per row, width and picture state: a
// keystroke redraws the rows it shows from their pictures.
class TopItemDelegate : public QStyledItemDelegate {
 public:
  // The view is the delegate's parent because setItemDelegate() does not take ownership.
  TopItemDelegate(TopItemsModel* model, QListView* view) : QStyledItemDelegate(view), model_(model), view_(view) {}
  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
    return {400, kCardHeight + kRowGap};
  }

  // Draws a row in three layers: the cached card, then the badge and the fill of the bar, both of
  // which depend on the place. The reference to the cached card stays valid through the badge call
  // because the badges are kept in a different hash.
  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const bool toppings = model_->toppings();
    const int place = index.row();
    const QRectF card = QRectF(option.rect).adjusted(0, 0, 0, -kRowGap);
    const Drawn& drawn = rowPicture(place, card.size().toSize());
    p->drawPixmap(card.topLeft(), drawn.picture);
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    // The rank badge, by the row's place.
    const int badgeSide = toppings ? 26 : 28;
    // Centred in the space that rowPicture() leaves free on the left, so the badge side must be
    // the same in both methods.
    const QPixmap& badge = badgePicture(place + 1, badgeSide);
    p->drawPixmap(QPointF(card.left() + 12, card.center().y() - badgeSide / 2.0), badge);
    // The bar's fill, by the first shown row.
    const QRectF track = drawn.track.translated(card.topLeft());
    p->setPen(Qt::NoPen);
    p->setBrush(QColor::fromRgba(toppings ? kTopPink : kTopBlue));
    // The track was stored relative to the card and has been moved to where the card is now. A
    // track 300 wide with a fill of 0.5 gets a coloured bar of 150 over its grey ground.
    p->drawRoundedRect(QRectF(track.left(), track.top(), track.width() * model_->barFill(place), track.height()), 2.5,
                       2.5);
    p->restore();
  }

 private:
  // The cached result for one row. The track is kept with the picture because its position follows
  // from the text measurements made while drawing, which paint() does not repeat.
  struct Drawn {
    QPixmap picture;
    QRectF track;  // the bar's track inside the card
  };

  // 0 no picture or a failed one, 1 loading, 2 loaded.
  int pictureState(const QString& url, QImage* loaded, int side) const {
    // An address that failed once is not asked for again by this delegate; its row keeps the
    // symbol.
    if (url.isEmpty() || failed_.contains(url)) return 0;
    *loaded = ui::ImageLoader::cached(url, side * 2);
    if (!loaded->isNull()) return 2;
    // paint() runs many times while a picture is on its way, so the set lets the first call start
    // the fetch and the later ones just report loading.
    if (!requested_.contains(url)) {
      requested_.insert(url);
      QPointer<QListView> view = view_;
      // The size is the same as in the cache lookup above, twice the tile's side: 92 for a tile of
      // 46, enough for a sharp picture on a dense screen.
      ui::ImageLoader::fetch(url, side * 2, ui::ImageLoader::kDefaultTimeoutMs, view_,
                             [this, view, url](const QImage& img) {
                               // The delegate is a child of the view, so when the view is gone,
                               // this is gone too. The check must come before failed_ is touched.
                               // The repaint then asks for the state again and finds the picture,
                               // or the failure.
                               if (!view) return;
                               if (img.isNull()) failed_.insert(url);
                               view->viewport()->update();
                             });
    }
    return 1;
  }

  // Returns the card of a row, drawing it only when no picture with the same key exists. The
  // reference points into drawn_ and must not be kept past the next call, which may insert or
  // clear.
  const Drawn& rowPicture(int place, QSize size) const {
    const bool toppings = model_->toppings();
    const QVariantMap& row = model_->row(place);
    // A new list of rows or a new total draws every row again.
    const TopItemsListState& state = model_->state();
    // A new list is recognised by the address and the length of its storage, without comparing
    // rows. The total belongs to the stamp because the share text printed on each card is worked
    // out from it.
    if (stampRows_ != state.rows.constData() || stampCount_ != state.rows.size() || stampBase_ != state.revenueBase()) {
      drawn_.clear();
      stampRows_ = state.rows.constData();
      stampCount_ = state.rows.size();
      stampBase_ = state.revenueBase();
    }
    const int side = toppings ? 44 : 46;
    const QString url = wrapWebCorsProxy(resolveImageUrl(pictureOf(row)));
    QImage picture;
    const int pictureNow = pictureState(url, &picture, side);
    // Packs three values into one number: the picture state in bits 0 and 1, the width in the next
    // 22, the row's index from bit 24 up. Index 3, width 828 and state 2 give 50331648 + 3312 + 2
    // = 50334962. The index is that of the state's row and not the place, so a row moved by a
    // search or a sort finds its picture again.
    const quint64 key =
        (quint64(model_->rowIndex(place)) << 24) | (quint64(size.width() & 0x3fffff) << 2) | quint64(pictureNow);
    auto it = drawn_.constFind(key);
    if (it != drawn_.constEnd()) return *it;
    // A simple limit on memory: past 600 pictures all are dropped and the visible rows are drawn
    // again as needed. It happens before the insert, so the entry returned below is not affected.
    if (drawn_.size() > 600) drawn_.clear();

    const QStringList t = model_->texts(place);
    const QRgb accent = toppings ? kTopPink : kTopBlue;
    const QFont base = view_->font();
    const qreal dpr = view_->devicePixelRatioF();
    Drawn out;
    // The pixmap has physical pixels but is drawn on in logical ones: a card of 360 by 66 on a
    // screen with ratio 2 gets 720 by 132.
    out.picture = QPixmap(size * dpr);
    out.picture.setDevicePixelRatio(dpr);
    out.picture.fill(Qt::transparent);
    QPainter p(&out.picture);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset centres the 1 pixel border on whole pixels; without it the line would
    // be smeared over two and cut off at the edge.
    const QRectF card = QRectF(QPointF(0, 0), QSizeF(size)).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(QColor::fromRgba(ui::scale::kSlate200), 1));
    p.setBrush(Qt::white);
    p.drawRoundedRect(card, 14, 14);

    // Picture: the tile, the picture once it has come, else the symbol
    // (none while it loads).
    const int badgeSide = toppings ? 26 : 28;
    // For products the tile starts 12 + 28 + 10 = 50 from the card's left, which leaves the room
    // where paint() puts the badge later.
    const QRectF tile(card.left() + 12 + badgeSide + 10, card.center().y() - side / 2.0, side, side);
    p.setPen(QPen(QColor::fromRgba(ui::scale::kSlate200), 1));
    p.setBrush(QColor::fromRgba(ui::scale::kSlate50));
    p.drawRoundedRect(tile, 10, 10);
    if (pictureNow == 2) {
      // One pixel inside the tile, with the radius reduced from 10 to 9, so the tile's border
      // stays visible around the picture.
      const QRectF inner = tile.adjusted(1, 1, -1, -1);
      QPainterPath clip;
      clip.addRoundedRect(inner, 9, 9);
      p.save();
      p.setClipPath(clip);
      QSizeF s = picture.deviceIndependentSize();
      // Scales until the square is covered and lets the clip cut the rest: for an inner side of
      // 44, a picture of 80 by 40 becomes 88 by 44 and loses 22 on each side.
      s.scale(inner.size(), Qt::KeepAspectRatioByExpanding);
      p.setRenderHint(QPainter::SmoothPixmapTransform);
      p.drawImage(
          QRectF(inner.center().x() - s.width() / 2, inner.center().y() - s.height() / 2, s.width(), s.height()),
          picture);
      p.restore();
    } else if (pictureNow == 0) {
      // The symbol's size follows the tile: 46 / 2 - 2 = 21 for products and 20 for toppings.
      const QPixmap symbol = this->symbol(toppings ? QStringLiteral("🍕") : QStringLiteral("🍽"), side / 2 - 2);
      const QSizeF ss = symbol.deviceIndependentSize();
      p.drawPixmap(QPointF(tile.center().x() - ss.width() / 2, tile.center().y() - ss.height() / 2), symbol);
    }

    // Right: the amount over the quantity tag.
    const QFont amountFont = sized(base, 13, QFont::ExtraBold);
    const QFont tagFont = sized(base, 10, QFont::Normal);
    const QFontMetricsF am(amountFont), tm(tagFont);
    // The right block is measured first because the middle column gets what it leaves. The 16 is 8
    // of padding on either side of the quantity text.
    const double tagW = tm.horizontalAdvance(t[4]) + 16, tagH = tm.height() + 4;
    // The wider of amount and tag sets the width; both are aligned to the same right edge.
    const double rightW = std::max(am.horizontalAdvance(t[3]), tagW);
    const double right = card.right() - 12;
    const double blockH = am.height() + 3 + tagH;
    const double top = card.center().y() - blockH / 2;
    p.setFont(amountFont);
    p.setPen(QColor::fromRgba(kTopInk));
    p.drawText(QRectF(right - rightW, top, rightW, am.height()), Qt::AlignRight | Qt::AlignVCenter, t[3]);
    const QRectF tag(right - tagW, top + am.height() + 3, tagW, tagH);
    p.setPen(Qt::NoPen);
    p.setBrush(ui::withAlpha(accent, 0.1));
    p.drawRoundedRect(tag, tagH / 2, tagH / 2);
    p.setFont(tagFont);
    p.setPen(QColor::fromRgba(accent));
    p.drawText(tag, Qt::AlignCenter, t[4]);

    // Middle: name (and group tag), the bar's track, share.
    const double left = tile.right() + 10;
    // What remains between the tile and the right block, with a gap of 10 on each side. With the
    // tile ending at 96.5, the right edge at 347.5 and a block of 70, that is 347.5 - 70 - 10 -
    // 106.5 = 161. The floor of 20 keeps the widths below positive on a very narrow card.
    const double midW = std::max(20.0, right - rightW - 10 - left);
    const QFont nameFont = sized(base, 13, QFont::Bold);
    const QFont shareFont = sized(base, 10, QFont::Normal);
    const QFontMetricsF nm(nameFont), sm(shareFont);
    // Name, gap 4, bar 5, gap 4, share. The steps added to y further down must match these
    // numbers, or the column is no longer centred.
    const double midH = nm.height() + 4 + 5 + 4 + sm.height();
    double y = card.center().y() - midH / 2;
    const QString group =
        toppings && !read::absent(row.value("groupName")) ? read::text(row.value("groupName")) : QString();
    double groupW = 0;
    // The group tag may take at most half of the column, and the name is elided into the rest.
    // With a column of 160 and a group text of 90, the tag is min(80, 104) = 80, the name gets 160
    // - 86 = 74 and the group text is elided to 70.
    if (!group.isEmpty()) groupW = std::min(midW / 2, tm.horizontalAdvance(group) + 14);
    const QString name = nm.elidedText(t[1], Qt::ElideRight, midW - (groupW > 0 ? groupW + 6 : 0));
    p.setFont(nameFont);
    p.setPen(QColor::fromRgba(kTopInk));
    p.drawText(QRectF(left, y, midW, nm.height()), Qt::AlignLeft | Qt::AlignVCenter, name);
    if (groupW > 0) {
      const QRectF g(left + nm.horizontalAdvance(name) + 6, y + (nm.height() - tagH) / 2, groupW, tagH);
      p.setPen(Qt::NoPen);
      p.setBrush(QColor::fromRgba(ui::scale::kPink50));
      p.drawRoundedRect(g, tagH / 2, tagH / 2);
      p.setFont(tagFont);
      p.setPen(QColor::fromRgba(kTopPinkDark));
      p.drawText(g, Qt::AlignCenter, tm.elidedText(group, Qt::ElideRight, groupW - 10));
    }
    y += nm.height() + 4;
    // Recorded for paint(), which lays the coloured fill over it; only the grey ground is drawn
    // into the picture.
    out.track = QRectF(left, y, midW, 5);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(ui::colors::kSlate100));
    p.drawRoundedRect(out.track, 2.5, 2.5);
    y += 5 + 4;
    p.setFont(shareFont);
    p.setPen(QColor::fromRgba(kTopGrey));
    p.drawText(QRectF(left, y, midW, sm.height()), Qt::AlignLeft | Qt::AlignVCenter, t[2]);
    // The painter has to let go of the pixmap before it is moved into the cache.
    p.end();
    return *drawn_.insert(key, std::move(out));
  }

  // The rank badges, one picture per rank.
  const QPixmap& badgePicture(int rank, int side) const {
    // The key is the rank alone, so the side must be the same on each call. paint() keeps to that,
    // as the side depends only on the kind of list.
    auto it = badges_.constFind(rank);
    if (it != badges_.constEnd()) return *it;
    // Cleared before the insert, like the row pictures, so the reference returned stays good until
    // the next call.
    if (badges_.size() > 2000) badges_.clear();
    const qreal dpr = view_->devicePixelRatioF();
    QPixmap out(QSize(side, side) * dpr);
    out.setDevicePixelRatio(dpr);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    const RankTone tone = rankTone(rank, model_->toppings());
    const QRectF box(0.5, 0.5, side - 1, side - 1);
    p.setPen(QPen(QColor::fromRgba(tone.border), 1));
    p.setBrush(QColor::fromRgba(tone.fill));
    p.drawRoundedRect(box, 8, 8);
    p.setFont(sized(view_->font(), 12, QFont::ExtraBold));
    p.setPen(QColor::fromRgba(tone.ink));
    p.drawText(box, Qt::AlignCenter, QString::number(rank));
    p.end();
    return *badges_.insert(rank, out);
  }

  // A colour emoji drawn from its font once (emojiPixmap keeps it): each
  // row draws the kept picture instead of decoding the glyph again.
  QPixmap symbol(const QString& emoji, int px) const {
    return ui::emojiPixmap(emoji, sized(view_->font(), px, QFont::Normal), QColor::fromRgba(ui::scale::kSlate400),
                           view_->devicePixelRatioF());
  }

  TopItemsModel* model_;
  QListView* view_;
  // paint() is const in Qt's interface, and these caches are filled while painting, hence mutable.
  mutable QSet<QString> requested_, failed_;
  mutable QHash<int, QPixmap> badges_;
  mutable QHash<quint64, Drawn> drawn_;
  mutable const QVariantMap* stampRows_ = nullptr;
  // No list has a length of -1, so the first row drawn finds a different stamp and sets it.
  mutable qsizetype stampCount_ = -1;
  mutable double stampBase_ = -1;
};

// A label over its figure. The name goes to the value label and not to the box, so a figure can be
// found under the same name in each layout of the summary. The box gets its parent when it is
// added to the row.
QWidget* summaryFigure(const QString& label, const QString& value, QRgb ink, const QString& name) {
  auto* box = new QWidget;
  auto* col = new QVBoxLayout(box);
  col->setContentsMargins(8, 4, 8, 4);
  col->setSpacing(2);
  col->addWidget(ui::form::label(label, {11, 500, kTopGrey}, box, ui::form::Fit::Elide));
  auto* v = ui::form::label(value, {17, 800, ink}, box, ui::form::Fit::Elide);
  v->setObjectName(name);
  col->addWidget(v);
  return box;
}

}  // namespace

// One class serves both pages. toppings_ is fixed here from the kind and decides titles, colours,
// texts and which controls exist.
TopItemsListScreen::TopItemsListScreen(TopItemsListState::Kind kind, TopItemsListState::Params params, QWidget* parent)
    : QWidget(parent),
      state_(new TopItemsListState(kind, std::move(params), this)),
      toppings_(kind == TopItemsListState::Kind::Toppings) {
  setObjectName(toppings_ ? QStringLiteral("TopToppingsListScreen") : QStringLiteral("TopProductsListScreen"));
  setFocusPolicy(Qt::StrongFocus);
  // The page's ground by its palette: a style sheet here would style every
  // widget of the page through the style sheet engine, its list included.
  QPalette ground = palette();
  ground.setColor(QPalette::Window, QColor::fromRgba(ui::colors::kPageBackground));
  setPalette(ground);
  setAutoFillBackground(true);
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);

  const auto [bar, brow] = list_parts::bar(this, QStringLiteral("top-list"));
  auto* titles = new QVBoxLayout;
  titles->setSpacing(0);
  titles->addWidget(ui::form::label(toppings_ ? TopToppingsListScreen::kTitle : TopProductsListScreen::kTitle,
                                    {16, 800, kTopInk}, bar, ui::form::Fit::Elide));
  // Only the products page has this second way to open the period sheet; for toppings periodLine_
  // stays null, and rebuild() tests for that.
  if (!toppings_) {
    periodLine_ = new QPushButton(bar);
    periodLine_->setObjectName(QStringLiteral("top-list-period-line"));
    periodLine_->setCursor(Qt::PointingHandCursor);
    periodLine_->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; text-align: left; "
                                              "padding: 0; color: %1; font-size: 12px; }")
                                   .arg(ui::css(kTopGrey)));
    connect(periodLine_, &QPushButton::clicked, this, [this] { startDetached(showDateSelectionSheet()); });
    titles->addWidget(periodLine_, 0, Qt::AlignLeft);
  }
  brow->addLayout(titles, 1);
  const QRgb accent = toppings_ ? kTopPink : kTopBlue;
  periodChip_ = list_parts::periodChip(bar, QStringLiteral("top-list-period"), accent,
                                       ui::withAlpha(accent, 0.1).name(QColor::HexArgb), accent,
                                       [this] { startDetached(showDateSelectionSheet()); });
  brow->addWidget(periodChip_);
  if (toppings_)
    brow->addWidget(list_parts::refreshButton(bar, QStringLiteral("top-list-refresh"), [this] {
      startDetached(state_->fetchDataForDateRange(state_->viewMode, state_->customRange));
    }));
  root->addWidget(bar);

  // Above the list: the summary, the search and the sort; the list fills the
  // rest and scrolls on its own.
  auto* holder = new QWidget(this);
  auto* hrow = new QHBoxLayout(holder);
  hrow->setContentsMargins(16, 12, 16, 0);
  auto* page = new QWidget(holder);
  // summaryWantsNarrow() works with the same 860 and with the two side margins of 16, so these
  // numbers have to change together.
  page->setMaximumWidth(860);
  hrow->addWidget(page, 1);
  auto* col = new QVBoxLayout(page);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(12);
  summary_ = list_parts::summaryCard(page, QStringLiteral("top-list-summary"));
  // Left empty here and filled by rebuildSummary(), which casts the layout to QVBoxLayout without
  // a check. The sort row's QHBoxLayout below has the same arrangement with rebuildSortRow().
  new QVBoxLayout(summary_);
  col->addWidget(summary_);
  search_ =
      list_parts::searchField(page, QStringLiteral("top-list-search"),
                              toppings_ ? QStringLiteral("ค้นหาท็อปปิ้ง หรือกลุ่มท็อปปิ้ง...") : QStringLiteral("ค้นหาชื่อสินค้า..."));
  // A keystroke refills the list at once; the summary does not follow the
  // search, so nothing else is built again.
  connect(search_, &QLineEdit::textChanged, this, [this](const QString& t) {
    // Keeps the state's changed signal from queueing a full rebuild() for a keystroke;
    // refreshList() then does the needed part directly. The product search drops spaces at both
    // ends, the topping search is passed on as typed.
    const QSignalBlocker quiet(state_);
    state_->setSearchQuery(toppings_ ? t : t.trimmed());
    refreshList();
  });
  col->addWidget(search_);
  sortRow_ = new QWidget(page);
  new QHBoxLayout(sortRow_);
  col->addWidget(sortRow_);
  heading_ = ui::form::label(QString(), {13, 800, kTopInk}, page);
  heading_->setObjectName(QStringLiteral("top-list-heading"));
  heading_->setVisible(false);
  col->addWidget(heading_);
  loading_ = ui::form::label(toppings_ ? QStringLiteral("⏳") : QStringLiteral("⏳\nกำลังโหลดข้อมูลสินค้า..."),
                             {14, 500, toppings_ ? kTopPink : kTopGrey}, page);
  loading_->setObjectName(QStringLiteral("top-list-loading"));
  loading_->setAlignment(Qt::AlignCenter);
  loading_->setContentsMargins(0, 40, 0, 40);
  col->addWidget(loading_);
  empty_ = ui::form::label(toppings_ ? QStringLiteral("🍕\nไม่พบข้อมูลท็อปปิ้ง")
                                     : QStringLiteral("🔍\nไม่พบรายการสินค้า\nลองค้นหาด้วยคำอื่น หรือเลือกช่วงเวลาใหม่"),
                           {13, 500, kTopGrey}, page);
  empty_->setObjectName(QStringLiteral("top-list-empty"));
  empty_->setAlignment(Qt::AlignCenter);
  empty_->setContentsMargins(0, 30, 0, 30);
  col->addWidget(empty_);
  view_ = new QListView(page);
  view_->setObjectName(QStringLiteral("top-list-rows"));
  model_ = new TopItemsModel(*state_, view_);
  view_->setModel(model_);
  // The delegate works with the model passed to it here, not with the one set on the view, so both
  // must be the same object.
  view_->setItemDelegate(new TopItemDelegate(model_, view_));
  view_->setFrameShape(QFrame::NoFrame);
  // Lets the view measure one row and use that size for the rest, which holds because sizeHint()
  // returns the same height for each index.
  view_->setUniformItemSizes(true);
  view_->setSelectionMode(QAbstractItemView::NoSelection);
  // The list takes no focus, so keys are left to the page, whose keyPressEvent() handles Escape.
  view_->setFocusPolicy(Qt::NoFocus);
  view_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  view_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  view_->verticalScrollBar()->setSingleStep(24);
  view_->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
  view_->viewport()->setAutoFillBackground(false);
  col->addWidget(view_, 1);
  root->addWidget(holder, 1);
  // The rebuild is queued and not run inside the signal. A click on a sort chip changes the state,
  // and the rebuild deletes that very chip; done directly, it would destroy the button during its
  // own click. rebuildQueued_ marks a rebuild that is already waiting.
  connect(state_, &TopItemsListState::changed, this,
          [this] { callQueuedOnce(this, &rebuildQueued_, [this] { rebuild(); }); });
  connect(state_, &TopItemsListState::loadFailed, this, [this](const QString& m) { AppToast::error(this, m); });
  // The first build runs directly, so the page is complete before it is shown. After it only the
  // pictures are looked up; the rows already in the state are not fetched again here.
  rebuild();
  startDetached(state_->enrichProductImages());
}

void TopItemsListScreen::keyPressEvent(QKeyEvent* e) {
  if (!list_parts::popOnEscape(e)) QWidget::keyPressEvent(e);
}

// The summary is rebuilt only when the width crosses the limit between its two layouts, not on
// each step of a resize.
void TopItemsListScreen::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  if (summaryWantsNarrow() != narrow_) rebuildSummary();
}

bool TopItemsListScreen::summaryWantsNarrow() const {
  if (toppings_) return false;
  // The card's inner width: the page less its margins, at most 860 wide.
  const int pageWidth = std::min(860, width() - 32);
  // The limit falls at a page width of 444, a window width of 476: at 475 it is 443 - 24 = 419,
  // which is narrow, and at 476 it is 420, which is wide.
  return pageWidth - 24 < 420;
}

// The texts of a shown row, or an empty list for a place outside the shown rows, since texts()
// itself does not check.
QStringList TopItemsListScreen::shownTexts(int place) const {
  return place >= 0 && place < model_->rowCount() ? model_->texts(place) : QStringList();
}

void TopItemsListScreen::rebuild() {
  const TopItemsListState& s = *state_;
  if (periodLine_) periodLine_->setText(QStringLiteral("ช่วงเวลา: ") + s.dateRangeText + QStringLiteral(" ▼"));
  periodChip_->setText(toppings_ ? s.dateRangeText + QStringLiteral(" ▼")
                                 : TopItemsListState::formatDateShort(s.kind(), s.viewMode, s.customRange));
  rebuildSummary();
  rebuildSortRow();
  // While toppings load, the summary, the search and the sort row are hidden and only the loading
  // text remains. The products page leaves them in place and swaps the list alone.
  summary_->setVisible(!(toppings_ && s.isLoading));
  search_->setVisible(!(toppings_ && s.isLoading));
  sortRow_->setVisible(!(toppings_ && s.isLoading));
  refreshList();
}

// Fills the summary card, in one of three layouts, but only when something on it differs from what
// is already there.
void TopItemsListScreen::rebuildSummary() {
  const TopItemsListState& s = *state_;
  const bool narrow = summaryWantsNarrow();
  const QString money = CurrencyHelper::format(s.revenueBase());
  const QString qty = QString::number(s.totalQuantity()) + (toppings_ ? QStringLiteral(" ครั้ง") : QStringLiteral(" ชิ้น"));
  const QString count = QString::number(s.rows.size()) + QStringLiteral(" รายการ");
  // The whole visible content as one text. The separator keeps neighbouring values apart: without
  // it "12" and "3" would look like "1" and "23". The layout letter makes a change of width count
  // as new content even when the figures are the same.
  const QString key = QStringList{money, qty, count, narrow ? "n" : "w"}.join(QChar(0x1f));
  if (key == summaryKey_) return;
  summaryKey_ = key;
  narrow_ = narrow;
  // The summary covers every row of the period, whatever the search.
  auto* sl = static_cast<QVBoxLayout*>(summary_->layout());
  // takeAt() hands over the item, so it must be deleted here along with its widget. The rows are
  // layouts inside the layout, and deleting a layout does not delete the widgets it manages, so
  // these are removed first. Only one level of nesting is cleared; a deeper one added below would
  // leave widgets behind.
  while (QLayoutItem* item = sl->takeAt(0)) {
    if (QWidget* w = item->widget()) delete w;
    if (QLayout* l = item->layout()) {
      while (QLayoutItem* inner = l->takeAt(0)) {
        delete inner->widget();
        delete inner;
      }
    }
    delete item;
  }
  auto* row = new QHBoxLayout;
  row->setSpacing(0);
  sl->addLayout(row);
  const auto thinLine = [this] {
    auto* line = new QWidget(summary_);
    line->setFixedWidth(1);
    line->setAttribute(Qt::WA_StyledBackground);
    line->setStyleSheet(QStringLiteral("background: %1;").arg(ui::css(ui::scale::kSlate200)));
    return line;
  };
  if (toppings_) {
    row->addWidget(
        summaryFigure(QStringLiteral("ยอดรวมท็อปปิ้งทั้งหมด"), money, kTopPinkDark, QStringLiteral("sum-revenue")));
    row->addWidget(summaryFigure(QStringLiteral("จำนวนที่สั่งทั้งหมด"), qty, kTopInk, QStringLiteral("sum-qty")));
  } else if (!narrow) {
    row->addWidget(summaryFigure(QStringLiteral("ยอดขายสินค้ารวม"), money, kTopInk, QStringLiteral("sum-revenue")), 1);
    row->addWidget(thinLine());
    row->addWidget(summaryFigure(QStringLiteral("จำนวนที่ขายได้รวม"), qty, kTopBlue, QStringLiteral("sum-qty")), 1);
    row->addWidget(thinLine());
    row->addWidget(
        summaryFigure(QStringLiteral("จำนวนรายการ"), count, ui::scale::kEmerald600, QStringLiteral("sum-rows")), 1);
  } else {
    // On a narrow card three figures side by side would be elided, so the row count moves to a
    // line of its own under a divider. It keeps the object name "sum-rows" from the wide layout.
    row->addWidget(summaryFigure(QStringLiteral("ยอดขายสินค้ารวม"), money, kTopInk, QStringLiteral("sum-revenue")), 1);
    row->addWidget(summaryFigure(QStringLiteral("ขายได้รวม"), qty, kTopBlue, QStringLiteral("sum-qty")), 1);
    sl->addWidget(ui::form::divider(ui::colors::kSlate100, summary_));
    auto* line = new QHBoxLayout;
    line->setContentsMargins(8, 2, 8, 2);
    line->addWidget(
        ui::form::label(QStringLiteral("จำนวนรายการสินค้าทั้งหมด"), {12, 500, kTopGrey}, summary_, ui::form::Fit::Elide),
        1);
    auto* rows = ui::form::label(count, {13, 800, ui::scale::kEmerald600}, summary_);
    rows->setObjectName(QStringLiteral("sum-rows"));
    line->addWidget(rows);
    sl->addLayout(line);
  }
}

void TopItemsListScreen::rebuildSortRow() {
  const TopItemsListState& s = *state_;
  // The chips depend on nothing but the chosen sort, so other changes of the state leave them
  // alone.
  if (s.sortBy == sortKey_) return;
  sortKey_ = s.sortBy;
  auto* cl = static_cast<QHBoxLayout*>(sortRow_->layout());
  while (QLayoutItem* item = cl->takeAt(0)) {
    // Deleting a chip directly relies on rebuild() being queued, outside the click that caused it.
    delete item->widget();
    delete item;
  }
  cl->setContentsMargins(0, 0, 0, 0);
  if (toppings_) cl->addWidget(ui::form::label(QStringLiteral("เรียงตาม:"), {12, 500, kTopGrey}, sortRow_));
  const QRgb accent = toppings_ ? kTopPink : kTopInk;
  // The first of each pair is the sort key passed to setSortBy() and compared with sortBy; the
  // second is only the label.
  const QList<std::pair<QString, QString>> chips =
      toppings_ ? QList<std::pair<QString, QString>>{{"qty", QStringLiteral("จำนวนที่สั่งมากสุด")},
                                                     {"revenue", QStringLiteral("ยอดขายมากสุด")}}
                : QList<std::pair<QString, QString>>{{"qty", QStringLiteral("🔥 จำนวนชิ้น")},
                                                     {"revenue", QStringLiteral("💵 ยอดขาย")}};
  for (const auto& [key, label] : chips) {
    const bool on = s.sortBy == key;
    auto* b = new QPushButton(label, sortRow_);
    b->setObjectName(QStringLiteral("top-list-sort-") + key);
    b->setCursor(Qt::PointingHandCursor);
    ui::form::ChipLook look;
    look.ground = ui::colors::kSlate100;
    look.ink = kTopGrey;
    look.border = 0;
    look.chosenGround = ui::scale::kWhite;
    look.chosenInk = accent;
    look.chosenBorder = toppings_ ? kTopPink : ui::scale::kSlate200;
    b->setStyleSheet(ui::form::chipSheet(look, on));
    // A copy for the click handler: key refers to an entry of chips, which no longer exists when
    // the button is pressed.
    const QString k = key;
    connect(b, &QPushButton::clicked, this, [this, k] { state_->setSortBy(k); });
    cl->addWidget(b);
  }
  cl->addStretch(1);
}

// Reloads the model and shows exactly one of three things: the loading text, the empty text or the
// list.
void TopItemsListScreen::refreshList() {
  const TopItemsListState& s = *state_;
  const bool moved = model_->reload();
  const int shown = model_->rowCount();
  loading_->setVisible(s.isLoading);
  heading_->setVisible(toppings_ && !s.isLoading);
  // This counts the rows left by the search, unlike the summary, which counts the whole period.
  if (toppings_) heading_->setText(QStringLiteral("รายการท็อปปิ้ง (%1 รายการ)").arg(shown));
  empty_->setVisible(!s.isLoading && shown == 0);
  view_->setVisible(!s.isLoading && shown > 0);
  // A search, a sort or a new period starts from the top; pictures filled
  // in leave the list where it was.
  if (moved) view_->scrollToTop();
}

// Opens the period sheet and stays suspended until it has been dealt with. What the sheet displays
// is copied from the state first, so the builder needs no access to the page.
QCoro::Task<> TopItemsListScreen::showDateSelectionSheet() {
  const QString current = state_->viewMode;
  const bool toppings = toppings_;
  // Only the products page shows the current custom range under the custom row; otherwise the text
  // stays empty and the line is left out.
  const QString customLine = current == QLatin1String("custom") && state_->customRange && !toppings
                                 ? TopItemsListState::formatDateShort(state_->kind(), current, state_->customRange)
                                 : QString();
  const auto builder = [current, toppings, customLine]() -> QWidget* {
    const list_parts::Sheet frame = list_parts::sheet(QStringLiteral("top-list-period-sheet"));
    QWidget* box = frame.box;
    QVBoxLayout* col = frame.column;
    if (toppings) {
      // The toppings' sheet: its title beside a × that only closes it.
      ui::form::HeaderLook look;
      look.title = {15, 800, ui::colors::kSlate900};
      look.titleFit = ui::form::Fit::Natural;
      look.alignEndTop = false;
      look.closeSize = 32;
      look.closeGround = 0;
      look.closeInk = ui::colors::kSlate500;
      look.closeIconPx = 18;
      const ui::form::Header head = ui::form::header(box, {}, QStringLiteral("เลือกช่วงเวลาข้อมูล"), QString(), look,
                                                     QStringLiteral("top-list-sheet-close"));
      QObject::connect(head.close, &QPushButton::clicked, box, [box] { ui::ResponsiveModal::finish(box); });
      col->addLayout(head.layout);
      col->addWidget(ui::form::divider(ui::colors::kSlate100, box));
    } else {
      col->addWidget(ui::form::label(QStringLiteral("เลือกช่วงเวลาดูข้อมูล"), {15, 800, ui::colors::kSlate900}, box));
    }
    for (const QString& key : TopItemsListState::presetModes()) {
      const bool on = key == current;
      auto* b = new QPushButton(TopItemsListState::presetLabel(key) + (on ? QStringLiteral("   ✔") : QString()), box);
      b->setObjectName(QStringLiteral("top-list-preset-") + key);
      b->setStyleSheet(QStringLiteral("QPushButton { text-align: left; border: none; padding: 10px; color: %1; "
                                      "font-weight: %2; background: %3; border-radius: 10px; }")
                           .arg(ui::css(on ? (toppings ? kTopPink : kTopBlue) : ui::colors::kSlate800))
                           .arg(on ? 700 : 400)
                           .arg(on && !toppings ? ui::css(ui::scale::kBlue50) : QStringLiteral("transparent")));
      // Finishes the sheet with the preset's key as its result; the lambda copies the key because
      // the loop variable does not last until the click.
      QObject::connect(b, &QPushButton::clicked, box, [box, key] { ui::ResponsiveModal::finish(box, key); });
      col->addWidget(b);
    }
    col->addWidget(ui::form::divider(ui::colors::kSlate100, box));
    QString text = QStringLiteral("📅  ") +
                   (toppings ? QStringLiteral("กำหนดช่วงเวลาเอง...") : QStringLiteral("กำหนดช่วงวันเอง...")) +
                   QStringLiteral("  ›");
    if (!customLine.isEmpty()) text += QStringLiteral("\n      ") + customLine;
    col->addWidget(list_parts::customRangeRow(box, QStringLiteral("top-list-preset-custom"), text));
    return box;
  };
  // The first callback serves the custom row and the second a preset key. Choosing the preset
  // already in use returns a task that is complete at once, so no request is sent. Another preset
  // is fetched with no custom range.
  auto running = list_parts::runPeriodSheet(
      this, builder, [this] { return pickCustomRange(); },
      [this](const QString& key) {
        // The current preset only closes the sheet.
        return key == state_->viewMode ? QCoro::Task<>([]() -> QCoro::Task<> { co_return; }())
                                       : state_->fetchDataForDateRange(key, std::nullopt);
      });
  co_await std::move(running);
}

// Lets the user pick a range and loads it in the "custom" mode. A range equal to the present one
// is loaded again, unlike a preset.
QCoro::Task<> TopItemsListScreen::pickCustomRange() {
  QPointer<TopItemsListScreen> self(this);
  auto picking = list_parts::pickRange(
      this, state_->customRange, false,
      toppings_ ? std::optional<QString>() : std::optional<QString>(QStringLiteral("เลือกช่วงเวลารายงาน")));
  const std::optional<DateRange> result = co_await std::move(picking);
  // The page may have been closed while the picker was open, so the guard is tested before any
  // member is used, and from here on the state is reached through self. A picker left without a
  // range changes nothing.
  if (!self || !result) co_return;
  auto loading = self->state_->fetchDataForDateRange(QStringLiteral("custom"), *result);
  // Nothing of the page is used after this wait, so no second test of self is needed.
  co_await std::move(loading);
}

}  // namespace qv::dashboard
