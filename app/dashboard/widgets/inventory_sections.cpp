/*
 * Builds the dashboard's two stock sections, finished products and ingredients, and keeps them
 * current as reports arrive. StockReportSection holds the common flow: build lays out a banner, a
 * KPI strip and cards and records them in SectionParts; setReport refills them while shape() is
 * unchanged, else builds again. Each section supplies its figures, shape and cards, described by
 * PagedCard and DailyCard. Row builders store on the widget what it was made from, and the
 * matching refill returns false when that no longer fits. Pages, the KPI index and the usage view
 * live in a state object behind a pointer, so they outlast a rebuild.
 */
#include "dashboard/widgets/inventory_sections.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QPointer>
#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <type_traits>
#include <cmath>

#include "core/currency_helper.h"
#include "core/value_reader.h"
#include "ui/colour_scale.h"
#include "dashboard/dashboard_report.h"
#include "dashboard/inventory_figures.h"
#include "ui/widgets/form_kit.h"
#include "dashboard/widgets/stock_kpi_strip.h"
#include "dashboard/widgets/stock_list_sheet.h"
#include "ingredients/widgets/ingredient_elements.h"
#include "ui/cors_safe_network_image.h"
#include "ui/theme_tokens.h"
#include "ui/zarvopos_loading.h"

namespace qv::dashboard {

using namespace inventory;

namespace {

// Inks and border lines shared by the rows and cards of both sections, kept together so that a
// change of tone reaches both. Each is a packed QRgb, the form in which the form helpers take
// colours.
constexpr QRgb kSecInk = ui::colors::kSlate900;
constexpr QRgb kSecGrey = ui::colors::kSlate500;
constexpr QRgb kSecBlue = ui::colors::kInfo;
constexpr QRgb kSecAmber = ui::scale::kAmber700;
constexpr QRgb kSecOrange = ui::scale::kOrange600;
constexpr QRgb kSecOrangeDark = ui::scale::kOrange700;
constexpr QRgb kSecOrangeLine = ui::scale::kOrange200;
constexpr QRgb kSecRed = ui::colors::kError;
constexpr QRgb kSecRedLine = ui::scale::kRed200;
constexpr QRgb kSecGreen = ui::colors::kSuccess;
constexpr QRgb kSecGreenDark = ui::colors::kBrandGreenDark;
constexpr QRgb kSecGreenTile = ui::colors::kBrandGreenPale;

QString secMoney(double v) { return CurrencyHelper::format(v); }

// A key missing from the map reaches rowsOf as an invalid QVariant, so callers pass the report's
// keys without looking first.
QList<QVariantMap> listOf(const QVariantMap& m, const char* key) { return rowsOf(m.value(QLatin1String(key))); }

QWidget* sectionCard(const QString& name, QRgb border = ui::scale::kSlate200) {
  return ui::form::panel(name, ui::scale::kWhite, border, 18);
}

// A card's heading: icon tile, title over a line, and a right-hand part.
QHBoxLayout* cardHeading(QWidget* card, const QString& icon, QRgb iconInk, QRgb tile, const QString& title,
                         QRgb titleInk, const QString& line, QWidget* right) {
  // Gives back the heading's layout without installing it: the caller adds it to the card's own
  // column. The right-hand widget may be null, as the daily card passes it.
  const ui::form::Header h =
      ui::form::header(card, ui::form::widgetMark(new ui::form::SymbolTile(icon, 17, iconInk, 34, tile, 10, card)),
                       title, line, cardHeadLook({14, 800, titleInk}, 10, 1, true), {}, right);
  h.title->setObjectName(QStringLiteral("card-title"));
  return h.layout;
}

// The badge's tone: gold, silver and bronze for the first three.
void styleRankBadge(QLabel* b, int rank) {
  // Ink is the digit's colour and fill the badge's ground, in the order setPillTone takes them.
  struct Tone {
    QRgb ink, fill;
  };
  static const Tone kTones[] = {{ui::scale::kAmber700, ui::scale::kAmber100},
                                {ui::scale::kSlate600, ui::colors::kSlate100},
                                {ui::scale::kOrange700, ui::scale::kOrange100}};
  // rank counts from 0 while the badge shows it from 1. Ranks from 3 up clamp to 3, one past the
  // table, and take the grey tone: rank 1 shows 2 in silver, rank 7 shows 8 in slate.
  const int tone = std::clamp(rank, 0, 3);
  const Tone t = tone < 3 ? kTones[tone] : Tone{ui::colors::kSlate500, ui::scale::kSlate50};
  b->setText(QString::number(rank + 1));
  ui::form::setPillTone(b, t.ink, t.fill);
}

QLabel* rankBadge(int rank, int size) {
  // Made blank and neutral, then given its number and tone by styleRankBadge, the same call that a
  // refill uses. It has no parent here; adding it to the row's layout gives it one.
  auto* b = ui::form::pill({}, ui::colors::kSlate500, ui::scale::kSlate50, nullptr, {12, 800}, 7, {0, 0});
  // Centred in its square: no padding.
  b->setContentsMargins(0, 0, 0, 0);
  b->setObjectName(QStringLiteral("rank-badge"));
  b->setFixedSize(size, size);
  b->setAlignment(Qt::AlignCenter);
  styleRankBadge(b, rank);
  return b;
}

// A rounded bar of a share (0..1) of its width, on a track.
class ShareBar : public QWidget {
 public:
  // fill_ and track_ are set before setShare runs, and share_ starts at 0, so the bar is complete
  // by its first paint. The height is fixed here; the width is the layout's to give.
  ShareBar(double share, QRgb fill, QRgb track, int height, QWidget* parent)
      : QWidget(parent), fill_(fill), track_(track) {
    setFixedHeight(height);
    setObjectName(QStringLiteral("row-bar"));
    setShare(share);
  }
  // A share outside 0..1 is held to the nearer end: 1.3 fills the bar and -0.2 leaves only the
  // track. The "share" property repeats the clamped value so it can be read without knowing the
  // class; painting uses share_.
  void setShare(double share) {
    share_ = std::clamp(share, 0.0, 1.0);
    setProperty("share", share_);
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF all(rect());
    // The clip gives both fills their round ends, so the fills themselves are plain rectangles.
    // The filled part ends in a straight edge unless it reaches the rounded right end: at a width
    // of 200 and a share of 0.25 it stops square at 50 px.
    QPainterPath clip;
    clip.addRoundedRect(all, all.height() / 2, all.height() / 2);
    p.setClipPath(clip);
    p.fillRect(all, QColor::fromRgba(track_));
    p.fillRect(QRectF(0, 0, width() * share_, all.height()), QColor::fromRgba(fill_));
  }

 private:
  QRgb fill_, track_;
  double share_ = 0;
};

// A picture square with a symbol when there is no picture or it fails.
QWidget* pictureSquare(const QString& url, int size, const QString& symbol) {
  // The corner radius grows with the size: 36 gives 8.64, rounded to 9, and 22 gives 5.28, rounded
  // to 5. The 1 px margins below leave the border uncovered, so the content is size - 2 wide.
  QWidget* tile =
      ui::form::panel(QStringLiteral("thumb"), ui::scale::kSlate50, ui::scale::kSlate200, int(std::round(size * 0.24)));
  tile->setFixedSize(size, size);
  auto* lay = new QVBoxLayout(tile);
  lay->setContentsMargins(1, 1, 1, 1);
  auto* fallback = new ui::form::SymbolTile(symbol, std::max(10, size / 2), ui::scale::kSlate400, size - 2, 0, 0, tile);
  fallback->setObjectName(QStringLiteral("thumb-symbol"));
  // Without an address the symbol is the whole content and no network image is created.
  if (url.isEmpty()) {
    lay->addWidget(fallback);
    return tile;
  }
  auto* image = new ui::CorsSafeNetworkImage(fallback, url, tile);
  image->setObjectName(QStringLiteral("thumb-picture"));
  image->setFit(ui::CorsSafeNetworkImage::Fit::Cover);
  // One less than the tile's own radius, so that the picture follows the inner edge of the 1 px
  // border: 8 inside 9 for a size of 36. The floor of 2 keeps a small picture from turning square.
  image->setCornerRadius(std::max(2, int(std::round(size * 0.24)) - 1));
  image->setFixedSize(size - 2, size - 2);
  lay->addWidget(image);
  return tile;
}

// The tone is set on each call, even when the text stays, because the text alone does not tell
// which tone the badge wears.
void setStatusBadge(QLabel* b, const QString& text, QRgb ink, QRgb fill, QRgb border) {
  if (b->text() != text) b->setText(text);
  ui::form::setPillTone(b, ink, fill, border);
}

// What an ingredient's avatar is drawn from: a row whose entry differs in
// these gets a new avatar.
QVariant avatarKey(const QVariantMap& m) {
  // Kept on the row as a property at build time and compared with the new entry's key before a
  // refill. Both sides must come from this function, as the comparison goes value by value in this
  // order. A value that changes the avatar but is left out here would leave an old avatar on a
  // refilled row.
  return QVariantList{m.value("name"), m.value("category"), m.value("ingredient_categories"), m.value("image_url")};
}

template <class T = QLabel>
T* named(QWidget* w, const char* name) {
  // Looks up by name first and checks the type after. dynamic_cast is used because ShareBar has no
  // Q_OBJECT, which qobject_cast needs. No such child, or one of another type, gives null, so
  // callers test the result.
  return dynamic_cast<T*>(w->findChild<QWidget*>(QLatin1String(name)));
}

void setTextIfChanged(QLabel* l, const QString& t) {
  if (l->text() != t) l->setText(t);
}

// A row of a card's list, padded by pad above and below; key, stored under
// keyName, is what its picture is drawn from (a row shows another entry only
// with the same key).
struct RowFrame {
  // Both belong together: lay is installed on row and dies with it. The row has no parent until
  // the caller's layout or list takes it.
  QWidget* row;
  QHBoxLayout* lay;
};
RowFrame rowFrame(const QString& objectName, int pad, const char* keyName, const QVariant& key) {
  auto* row = new QWidget;
  row->setObjectName(objectName);
  auto* lay = new QHBoxLayout(row);
  lay->setContentsMargins(0, pad, 0, pad);
  lay->setSpacing(10);
  // The property has to be in place before the row's first refill, which the builders call
  // themselves and which compares it with the entry's key.
  row->setProperty(keyName, key);
  return {row, lay};
}

// A row's name, cut with an ellipsis; its refill gives the text.
QLabel* rowName(QWidget* row) {
  // The object name is the contract with the refills: they find the label by "row-name", so
  // renaming it here alone would make them report that the row does not fit.
  auto* name = ui::form::elided({}, {13, 700, kSecInk}, row);
  name->setObjectName(QStringLiteral("row-name"));
  return name;
}

QWidget* ingredientAvatar(const QVariantMap& entry, int size, QWidget* row) {
  return new ingredients::IngredientAvatar(entry, size, false, ingredients::IngredientAvatar::Badge::None, row);
}

// The name and the quantity in accent over a share bar with a note beside
// it (none without a note), as the best sellers and the most used
// ingredients show them; the row's refill gives the texts and the share.
QVBoxLayout* barLines(QWidget* row, QRgb accent, QLabel* note) {
  // The layout comes back without an owner and the caller adds it to the row's own. The labels and
  // the bar take the row as parent at once, so lookups by name from the row find them.
  auto* mid = new QVBoxLayout;
  mid->setSpacing(4);
  auto* top = new QHBoxLayout;
  top->addWidget(rowName(row), 1);
  auto* qty = ui::form::label({}, {12, 700, accent}, row);
  qty->setObjectName(QStringLiteral("row-quantity"));
  top->addWidget(qty);
  mid->addLayout(top);
  auto* bottom = new QHBoxLayout;
  // Starts at a share of 0 and takes the accent as its fill; the stretch of 1 gives it the width
  // that the note leaves.
  bottom->addWidget(new ShareBar(0, accent, ui::colors::kSlate100, 5, row), 1);
  if (note) bottom->addWidget(note);
  mid->addLayout(bottom);
  return mid;
}

// A low-stock row: a picture, the name over the minimum's line, and the
// stock badge; its texts come from the row's refill.
QWidget* lowStockRow(const QString& objectName, int pad, const char* keyName, const QVariant& key,
                     const std::function<QWidget*(QWidget* row)>& picture) {
  // The picture is left to a callback that gets the row, because products show a square from an
  // address while ingredients show an avatar made with the row as its parent.
  const auto [row, lay] = rowFrame(objectName, pad, keyName, key);
  lay->addWidget(picture(row));
  auto* mid = new QVBoxLayout;
  mid->setSpacing(1);
  mid->addWidget(rowName(row));
  auto* min = ui::form::label({}, {11, 400, kSecGrey}, row);
  min->setObjectName(QStringLiteral("row-minimum"));
  mid->addWidget(min);
  // The name and minimum take the spare width, which pushes the badge to the right edge.
  lay->addLayout(mid, 1);
  // Its tone is the stock's (setStatusBadge); the border's room is kept.
  auto* badge = ui::form::pill({}, kSecInk, 0, row, {11, 700}, 9, {8, 2}, kSecInk);
  badge->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);  // the row's height
  badge->setObjectName(QStringLiteral("stock-badge"));
  lay->addWidget(badge);
  return row;
}

// The texts of a row from lowStockRow, when it is one made as objectName
// for key (another picture is another row).
struct LowStockTexts {
  // Pointers into a row that its layout owns; they are fetched for one refill and not kept.
  ui::form::ElidingLabel* name = nullptr;
  QLabel* minimum = nullptr;
  QLabel* badge = nullptr;
};
std::optional<LowStockTexts> lowStockTexts(QWidget* row, const QString& objectName, const char* keyName,
                                           const QVariant& key) {
  // The null test comes first, as the name and property are read from the row. The key is compared
  // as a QVariant, so the caller must pass the kind of value the row was built with: a string for
  // products, a list for ingredients.
  if (!row || row->objectName() != objectName || row->property(keyName) != key) return std::nullopt;
  LowStockTexts t{named<ui::form::ElidingLabel>(row, "row-name"), named(row, "row-minimum"), named(row, "stock-badge")};
  // All three labels or none: a refill then either writes the whole row or leaves it untouched for
  // a new one to replace.
  if (!t.name || !t.minimum || !t.badge) return std::nullopt;
  return t;
}

}  // namespace

ui::form::HeaderLook cardHeadLook(const ui::form::TextLook& title, int spacing, int textSpacing, bool endTop) {
  // The one place for what headings have in common: a grey 11 px subtitle, and title and subtitle
  // that shorten instead of widening the card. Cards pass endTop true to hold the right-hand link
  // at the top; the banner passes false.
  ui::form::HeaderLook look;
  look.title = title;
  look.subtitle = {11, 400, ui::colors::kSlate500};
  look.titleFit = ui::form::Fit::Elide;
  look.subtitleFit = ui::form::Fit::Elide;
  look.spacing = spacing;
  look.textSpacing = textSpacing;
  look.alignMarkTop = false;
  look.alignEndTop = endTop;
  return look;
}

// ------------------------------------------------------------------ banner

DashboardSectionBanner::DashboardSectionBanner(const QString& icon, QRgb iconColour, QRgb iconTile,
                                               const QString& title, const QString& subtitle, const QString& badge,
                                               QRgb badgeFill, QRgb badgeInk, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("section-banner"));
  ui::form::setPanelLook(this, ui::scale::kWhite, ui::scale::kSlate200, 18);
  auto* b = ui::form::pill(badge, badgeInk, badgeFill, this, {11, 700}, 11, {10, 4});
  b->setObjectName(QStringLiteral("banner-badge"));
  // As tall as the row.
  b->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  // The badge is the header's right-hand part, so it has to exist before this call. Its name and
  // the two set below are what setTexts searches for.
  const ui::form::Header h = ui::form::header(
      this, ui::form::widgetMark(new ui::form::SymbolTile(icon, 20, iconColour, 42, iconTile, 12, this)), title,
      subtitle, cardHeadLook({16, 900, kSecInk}, 12, 2, false), {}, b);
  h.title->setObjectName(QStringLiteral("banner-title"));
  // The header may come without a subtitle label; setTexts then finds none and updates only the
  // badge.
  if (h.subtitle) h.subtitle->setObjectName(QStringLiteral("banner-subtitle"));
  h.layout->setContentsMargins(14, 12, 14, 12);
  setLayout(h.layout);
}

// Takes another report's texts without building the banner again. Only the subtitle and the badge
// depend on the period; the icon, title and colours stay as constructed.
void DashboardSectionBanner::setTexts(const QString& subtitle, const QString& badge) {
  if (auto* s = dynamic_cast<ui::form::ElidingLabel*>(findChild<QLabel*>(QStringLiteral("banner-subtitle"))))
    s->setFullText(subtitle);
  if (auto* b = findChild<QLabel*>(QStringLiteral("banner-badge")); b && b->text() != badge) b->setText(badge);
}

// ------------------------------------------------------------------ pager, link, empty card

namespace {

// Sets the enabled state and the look together. A button that is off loses ground, border and
// radius and keeps a pale glyph, so it holds its place in the bar without looking pressable.
void stylePagerButton(QPushButton* b, bool on) {
  b->setEnabled(on);
  ui::form::ButtonLook look;
  look.ground = on ? ui::scale::kWhite : 0;
  look.ink = on ? kSecInk : ui::scale::kSlate300;
  look.border = on ? ui::scale::kSlate300 : 0;
  look.height = 0;
  look.radius = on ? 8 : 0;
  look.padding.clear();
  look.font = ui::form::TextLook{16, 800};
  ui::form::restyle(b, look);
  b->setCursor(on ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

}  // namespace

QWidget* buildPaginationBar(QRgb accent, int page, std::function<void(int)> onPage, int total) {
  auto* bar = new QWidget;
  bar->setObjectName(QStringLiteral("pager"));
  // One page needs no pager: the caller still gets a widget to place, but one of no size. It
  // carries no "total" property, which therefore reads as 0 later and makes setPaginationBarPage
  // and setPaginationBarTotal skip it.
  if (total <= inventory::kPageSize) {
    bar->setFixedSize(0, 0);
    return bar;
  }
  ui::form::setPanelLook(bar, ui::scale::kSlate50, 0, 12);
  // The bar keeps its own state in these two properties. The click handlers and the two setters
  // read them back, so the total must be stored before the setPaginationBarPage call at the end.
  bar->setProperty("page", page);
  bar->setProperty("total", total);
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(8, 6, 8, 6);
  // The buttons read the bar's page when clicked: a page step updates the
  // bar in place (setPaginationBarPage) instead of building another.
  const auto button = [&](const QString& name, const QString& glyph, int step) {
    auto* b = new QPushButton(glyph, bar);
    b->setObjectName(name);
    b->setFixedSize(30, 30);
    // The bar is the connection's context, so the handler goes when the bar does. onPage and step
    // are copied because the helper that makes the buttons ends with this function.
    QObject::connect(b, &QPushButton::clicked, bar, [bar, onPage, step] {
      // Asks for the neighbouring page without a range check: setPaginationBarPage disables the
      // button at either end, and a disabled button sends no clicks. From page 2 the previous
      // button asks for 1 and the next one for 3.
      if (onPage) onPage(bar->property("page").toInt() + step);
    });
    return b;
  };
  row->addWidget(button(QStringLiteral("pager-previous"), QStringLiteral("‹"), -1));
  row->addStretch(1);
  auto* pageText = ui::form::label({}, {12, 700, accent}, bar);
  pageText->setObjectName(QStringLiteral("pager-page"));
  row->addWidget(pageText);
  auto* range = ui::form::label({}, {11, 400, kSecGrey}, bar);
  range->setObjectName(QStringLiteral("pager-range"));
  row->addWidget(range);
  row->addStretch(1);
  row->addWidget(button(QStringLiteral("pager-next"), QStringLiteral("›"), 1));
  // Gives the empty labels their texts and both buttons their first look.
  setPaginationBarPage(bar, page);
  return bar;
}

void setPaginationBarPage(QWidget* bar, int page) {
  // A null bar, or one built without size, counts as a total of 0 and is left alone. Past this
  // test the labels and buttons are known to exist, because buildPaginationBar makes them for
  // larger totals.
  const int total = bar ? bar->property("total").toInt() : 0;
  if (total <= inventory::kPageSize) return;
  bar->setProperty("page", page);
  const int pages = inventory::pageCount(total);
  bar->findChild<QLabel*>(QStringLiteral("pager-page"))->setText(inventory::pagerPageText(page, total));
  bar->findChild<QLabel*>(QStringLiteral("pager-range"))->setText(inventory::pagerRangeText(page, total));
  auto* previous = bar->findChild<QPushButton*>(QStringLiteral("pager-previous"));
  auto* next = bar->findChild<QPushButton*>(QStringLiteral("pager-next"));
  // Pages count from 0. With three pages, page 0 has only the next button on, page 1 both, and
  // page 2 only the previous one.
  const bool previousOn = page >= 1, nextOn = page < pages - 1;
  // A style sheet is parsed again when set: only a button whose state flips.
  if (previous->styleSheet().isEmpty() || previous->isEnabled() != previousOn) stylePagerButton(previous, previousOn);
  if (next->styleSheet().isEmpty() || next->isEnabled() != nextOn) stylePagerButton(next, nextOn);
}

void setPaginationBarTotal(QWidget* bar, int page, int total) {
  // Works only from a pager of several pages to another one. A bar built for a single page has no
  // labels or buttons to update, and a drop to one page needs a card without them; the card's
  // shape changes in both cases and it is built again.
  if (!bar || bar->property("total").toInt() <= inventory::kPageSize || total <= inventory::kPageSize) return;
  bar->setProperty("total", total);
  setPaginationBarPage(bar, page);
}

namespace {
// The bare link keeps one space before its arrow, the padded one two.
QString viewAllText(int count, bool bare) {
  return inventory_texts::kViewAllPrefix + QString::number(count) +
         (bare ? QStringLiteral(") ›") : QStringLiteral(")  ›"));
}
}  // namespace

void setHeaderViewAllCount(QWidget* link, int count) {
  // The link is held as a plain QWidget; the cast gives null for a null pointer as well, and then
  // nothing happens.
  auto* b = qobject_cast<QPushButton*>(link);
  if (!b) return;
  // The flat flag, set when the button was built, tells which of the two spacings the text has to
  // keep.
  const QString text = viewAllText(count, b->isFlat());
  if (b->text() != text) b->setText(text);
}

QWidget* buildHeaderViewAllButton(QRgb colour, std::function<void()> onTap, int count, bool bare) {
  // A ground of 0 is a fully transparent colour, so the link shows the card behind it. The padded
  // form adds a hover ground in the link's own colour at 8 percent; the bare form has no padding
  // and no hover ground.
  ui::form::ButtonLook look;
  look.ground = 0;
  look.ink = colour;
  look.height = 0;
  look.font = ui::form::TextLook{12, 700};
  if (bare) {
    look.radius = 0;
    look.padding.clear();
  } else {
    look.radius = 8;
    look.padding = QStringLiteral("4px 6px");
    look.hoverGround = ui::withAlpha(colour, 0.08).rgba();
  }
  auto* b = ui::form::button(viewAllText(count, bare), look);
  b->setObjectName(QStringLiteral("view-all"));
  // Also serves as the record of the bare form: setHeaderViewAllCount reads it back to rebuild the
  // text.
  b->setFlat(bare);
  QObject::connect(b, &QPushButton::clicked, b, [onTap] {
    if (onTap) onTap();
  });
  return b;
}

// Stands where a full card would, with the title at the top and the icon and message centred under
// it. Title and message both wrap, as there is no eliding header here to keep a long one within
// the card.
QWidget* buildEmptySectionCard(const QString& icon, const QString& message, const QString& title) {
  auto* card = ui::form::panel(QStringLiteral("empty-section-card"), ui::scale::kWhite, ui::scale::kSlate200, 16);
  auto* col = new QVBoxLayout(card);
  col->setContentsMargins(16, 14, 16, 18);
  col->setSpacing(6);
  auto* t = ui::form::label(title, {14, 900, kSecInk}, card);
  t->setObjectName(QStringLiteral("empty-title"));
  t->setWordWrap(true);
  col->addWidget(t);
  col->addSpacing(8);
  col->addWidget(new ui::form::SymbolTile(icon, 32, ui::scale::kSlate300, 44, 0, 0, card), 0, Qt::AlignHCenter);
  auto* m = ui::form::label(message, {12, 400, kSecGrey}, card);
  m->setObjectName(QStringLiteral("empty-message"));
  m->setAlignment(Qt::AlignCenter);
  m->setWordWrap(true);
  col->addWidget(m);
  return card;
}

using RowBuild = std::function<QWidget*(const QVariantMap&, int)>;
using RowRefill = std::function<bool(QWidget*, const QVariantMap&, int)>;

// A card's five-row list: its rows, the box that shows a page of them,
// the pager and the header's link, kept so that a page step or a new
// report refills them in place.
struct StockPagedList {
  // The whole list, not the page on show. fillPage cuts the page from it, and the header's link
  // opens it in full.
  QList<QVariantMap> rows;
  RowBuild build;
  RowRefill refill;
  QRgb divider = 0;
  // QPointers turn null when a rebuild deletes the widgets, which lets a late click find out that
  // there is nothing left to fill.
  QPointer<QWidget> box, bar, link;
  // A plain pointer owned by box, so it may be used only while box is alive.
  QVBoxLayout* lay = nullptr;
  // The row widgets of the page in order, without the dividers between them, so an index here is
  // also an index into the page's items. The box's layout owns them; an entry must be replaced as
  // soon as its widget is deleted.
  QList<QWidget*> shown;
};
using ListRef = std::shared_ptr<StockPagedList>;

// A card of a section and what it was built as: "0" empty, "1" one page,
// "n" more; a new report of another shape builds the card again.
struct StockCardPart {
  // An empty card has neither list nor days. A paged card has list, and a card of daily columns
  // has days, which is how the refills tell whether there is something to fill.
  QPointer<QWidget> card;
  QString shape;
  ListRef list;
  QPointer<QWidget> days;
};

struct SectionParts {
  // Compared with the section's shape() on each new report: a difference means other cards, so the
  // whole body is built again.
  QString shape;  // the loading view, or which cards there are
  QPointer<DashboardSectionBanner> banner;
  QPointer<AdaptiveKpiSection> kpi;
  // Found by the cards' keys, such as "daily", "low" or "usage". The builders write the entries
  // and updateCard reads them.
  std::map<QString, StockCardPart> cards;
};

namespace {

QString listShape(const QList<QVariantMap>& rows) {
  // With five rows to a page, 0 rows give "0", 5 give "1" and 6 give "n". Going from 5 to 6
  // therefore rebuilds the card, which then gets a working pager, while 6 to 40 only refills it.
  return rows.isEmpty() ? QStringLiteral("0") : rows.size() > kPageSize ? QStringLiteral("n") : QStringLiteral("1");
}

// The rows of a page, between dividers of their colour (none for 0): the
// rows on show take the new items where they can, else the page is built.
void fillPage(StockPagedList& l, int stored) {
  // The stored page may lie beyond a list that has become shorter, so the index used for numbering
  // comes from shownPage and not from stored. The state keeps its own number.
  const int page = shownPage(stored, int(l.rows.size()));
  const QList<QVariantMap> rows = pageRows(l.rows, stored);
  // In place only when the count matches, as the dividers and the number of rows then stay right.
  // A step from a page of five to a last page of two goes to the full build below.
  if (l.refill && rows.size() == l.shown.size()) {
    for (int i = 0; i < rows.size(); ++i) {
      QWidget* old = l.shown.at(i);
      // The position handed over runs through the whole list, not the page: the second row of page
      // 2 gets 2 * 5 + 1 = 11 and shows rank 12.
      if (l.refill(old, rows.at(i), page * kPageSize + i)) continue;
      QWidget* fresh = l.build(rows.at(i), page * kPageSize + i);
      // replaceWidget returns the layout item of the old row, now owned by the caller, and leaves
      // the old widget alive. Both have to be deleted, and the list of shown rows updated, or the
      // next refill would use a deleted widget.
      delete l.lay->replaceWidget(old, fresh);
      delete old;
      l.shown[i] = fresh;
    }
    return;
  }
  // Removes dividers as well as rows. Deleting a layout item does not delete its widget, hence the
  // two deletes.
  while (QLayoutItem* item = l.lay->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  // These pointers now refer to deleted rows and must go before new ones are added.
  l.shown.clear();
  for (int i = 0; i < rows.size(); ++i) {
    // Only between two rows, so the first has nothing above it and the last nothing below.
    if (i > 0 && l.divider) l.lay->addWidget(ui::form::divider(l.divider));
    QWidget* row = l.build(rows.at(i), page * kPageSize + i);
    l.lay->addWidget(row);
    l.shown.append(row);
  }
}

ListRef pagedList(const QList<QVariantMap>& rows, QRgb divider, RowBuild build, RowRefill refill = {}) {
  // Shared ownership: SectionParts holds the list, and the handlers of the pager and the link
  // watch it through weak pointers. With no refill given, fillPage builds its rows anew each time.
  auto l = std::make_shared<StockPagedList>();
  l->rows = rows;
  l->divider = divider;
  l->build = std::move(build);
  l->refill = std::move(refill);
  return l;
}

// Another report's rows on a card built with addPagedList (of the same
// shape): the page, the pager's texts and the link's count.
void refillList(const ListRef& l, const QList<QVariantMap>& rows, int stored, RowBuild build, RowRefill refill) {
  // Rows and builders are replaced together because a builder may carry the scale of its own rows;
  // keeping the old one would draw the new quantities against the old maximum. Both must be in
  // place before fillPage runs.
  l->rows = rows;
  l->build = std::move(build);
  l->refill = std::move(refill);
  fillPage(*l, stored);
  // Needed only for the pager's texts and buttons, after the rows are in. It does nothing on a
  // card of one page, whose bar is empty.
  setPaginationBarTotal(l->bar, shownPage(stored, int(rows.size())), int(rows.size()));
  setHeaderViewAllCount(l->link, int(rows.size()));
}

// A card in place of another in the layout that holds it; the old one off
// the tree at once, deleted on the next turn.
void replaceCard(QWidget* old, QWidget* fresh) {
  // Looks in the parent's own layout, which is the two-column row for cards side by side and the
  // section's body otherwise. The new card takes the old one's place there, and the layout item
  // handed back has to be deleted here.
  QLayout* lay = old->parentWidget() ? old->parentWidget()->layout() : nullptr;
  if (QLayoutItem* item = lay ? lay->replaceWidget(old, fresh) : nullptr) delete item;
  old->hide();
  old->setParent(nullptr);
  // Deferred because the call may come from a handler of a widget inside the old card, which must
  // still exist when that handler returns.
  old->deleteLater();
}

// Refills the card at key when it has the shape, else builds it again
// (the builder records the new card under the key).
template <class Build, class Refill>
void updateCard(SectionParts& parts, const QString& key, const QString& shape, Build build, Refill refill) {
  // Keeps the old card before build() runs, since the builder overwrites the entry under the same
  // key. Read afterwards, the entry would already name the new card and the old one would stay in
  // the layout.
  QPointer<QWidget> old;
  if (auto it = parts.cards.find(key); it != parts.cards.end()) {
    // Three things must hold for a refill: the card still exists, its shape is the same, and the
    // refill accepts it. An empty card has nothing to fill and refuses, so it is replaced by a
    // fresh one even when its shape is unchanged.
    if (it->second.card && it->second.shape == shape && refill(it->second)) return;
    old = it->second.card;
  }
  QWidget* fresh = build();
  if (old) replaceCard(old, fresh);
}

// The day columns, drawn by one widget rather than four labels and a bar a
// day: a value over a bar over the date (and a line under it), bottom
// aligned, each column as wide as its widest part, 12 px apart.
class DayColumns : public QWidget {
 public:
  // bar is a height in pixels, already scaled by dailyBarHeight, so painting needs no knowledge of
  // the other days.
  struct Day {
    QString value, date, under;
    double bar;
  };
  DayColumns(QList<Day> days, int barWidth, int height, QRgb top, QRgb bottom, QWidget* parent = nullptr)
      : QWidget(parent), days_(std::move(days)), barWidth_(barWidth), top_(top), bottom_(bottom) {
    setObjectName(QStringLiteral("day-columns"));
    // The three fonts must be set before measure(), which takes the column widths from their
    // metrics.
    valueFont_ = font(10, 700);
    dateFont_ = font(10, 500);
    underFont_ = font(9, 400);
    setMinimumHeight(height);
    measure();
    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
  }
  // The width comes from the last measure() and the height from the constructor's minimum.
  QSize sizeHint() const override { return {width_, minimumHeight()}; }
  // New days may have wider texts, so the columns are measured before anything else.
  // updateGeometry lets the scroll area learn the new width and update repaints even when the size
  // stays the same.
  void setDays(QList<Day> days) {
    days_ = std::move(days);
    measure();
    updateGeometry();
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The same three fonts as in measure(), so the texts fit the columns that were measured for
    // them.
    const QFontMetrics vm(valueFont_), dm(dateFont_), um(underFont_);
    for (int i = 0; i < days_.size(); ++i) {
      const Day& d = days_.at(i);
      // lefts_ and widths_ run parallel to days_; measure() has to follow each change of days_ or
      // these indexes would no longer match.
      const int left = lefts_.at(i), w = widths_.at(i);
      // Each column is drawn upwards from the bottom, with y as the top of the part just placed.
      // In a height of 140 with 12 px text lines and no under line, the date starts at 128, a 50
      // px bar spans 75 to 125, and the value starts at 60.
      int y = height();
      // Without an under line neither its height nor its spacing is taken, and the date sits on
      // the bottom edge.
      if (!d.under.isEmpty()) {
        y -= um.height();
        p.setFont(underFont_);
        p.setPen(QColor::fromRgba(ui::scale::kSlate400));
        p.drawText(QRect(left, y, w, um.height()), Qt::AlignHCenter | Qt::AlignVCenter, d.under);
        y -= kSpacing;
      }
      y -= dm.height();
      p.setFont(dateFont_);
      p.setPen(QColor::fromRgba(kGrey));
      p.drawText(QRect(left, y, w, dm.height()), Qt::AlignHCenter | Qt::AlignVCenter, d.date);
      y -= kSpacing;
      const int bh = int(std::round(d.bar));
      y -= bh;
      // Centres the bar in its column: a 36 px bar in a column of 50 starts 7 px in.
      const QRectF bar(left + (w - barWidth_) / 2.0, y, barWidth_, bh);
      // The gradient spans this bar alone, so a short bar shows the full change from top to bottom
      // colour as a tall one does.
      QLinearGradient g(bar.topLeft(), bar.bottomLeft());
      g.setColorAt(0, QColor::fromRgba(top_));
      g.setColorAt(1, QColor::fromRgba(bottom_));
      p.setPen(Qt::NoPen);
      p.setBrush(g);
      // The radius is held to half the height, so a low bar keeps a proper shape: 8 px high gives
      // 4, and from 12 px up it is 6.
      const double r = std::min(6.0, bh / 2.0);
      p.drawRoundedRect(bar, r, r);
      y -= kSpacing;
      y -= vm.height();
      p.setFont(valueFont_);
      p.setPen(QColor::fromRgba(top_));
      p.drawText(QRect(left, y, w, vm.height()), Qt::AlignHCenter | Qt::AlignVCenter, d.value);
    }
  }

 private:
  // Widths of 36 and 50 give lefts of 0 and 48; x ends at 110, and without the last gap the strip
  // is 98 wide. With no days x stays 0, and the max keeps the width from becoming -12.
  void measure() {
    const QFontMetrics vm(valueFont_), dm(dateFont_), um(underFont_);
    lefts_.clear();
    widths_.clear();
    int x = 0;
    for (const Day& d : days_) {
      int w = std::max({barWidth_, vm.horizontalAdvance(d.value), dm.horizontalAdvance(d.date),
                        d.under.isEmpty() ? 0 : um.horizontalAdvance(d.under)});
      lefts_.append(x);
      widths_.append(w);
      x += w + kGap;
    }
    width_ = std::max(0, x - kGap);
    // Keeps the scroll area from squeezing the strip: the columns stand at fixed places, so a
    // narrower widget would cut off the last days instead of scrolling.
    setMinimumWidth(width_);
  }
  static constexpr int kGap = 12;
  static constexpr int kSpacing = 3;
  static constexpr QRgb kGrey = ui::colors::kSlate500;
  static QFont font(int px, int weight) {
    QFont f = QApplication::font();
    f.setPixelSize(px);
    f.setWeight(QFont::Weight(weight));
    return f;
  }
  QList<Day> days_;
  int barWidth_;
  QRgb top_, bottom_;
  QFont valueFont_, dateFont_, underFont_;
  QList<int> lefts_, widths_;
  int width_ = 0;
};

using DayText = std::function<QString(const QVariantMap&)>;

QList<DayColumns::Day> dayColumnsOf(const QList<QVariantMap>& days, const char* key, double full,
                                    const DayText& valueText, const DayText& underText) {
  // One scale for the whole strip, taken from the field that the bars show, so that the heights
  // can be compared from day to day.
  const double scale = scaleMax(days, key);
  QList<DayColumns::Day> columns;
  columns.reserve(days.size());
  for (const QVariantMap& d : days)
    columns.append({valueText(d), dayLabel(read::text(d.value("date"))), underText ? underText(d) : QString(),
                    dailyBarHeight(numberOf(d.value(QLatin1String(key))), scale, full)});
  return columns;
}

// Another report's days on a strip from dayStrip.
void refillDayStrip(QWidget* days, const QList<QVariantMap>& points, const char* key, double full,
                    const DayText& valueText, const DayText& underText) {
  // A widget of another kind, or null, is left as it is. The key and full height should be those
  // the strip was built with; both come from the same DailyCard.
  if (auto* columns = dynamic_cast<DayColumns*>(days))
    columns->setDays(dayColumnsOf(points, key, full, valueText, underText));
}

// A horizontally scrolling strip of day columns.
QWidget* dayStrip(const QList<QVariantMap>& days, const char* key, double full, int height, bool wide, QRgb top,
                  QRgb bottom, const std::function<QString(const QVariantMap&)>& valueText,
                  const std::function<QString(const QVariantMap&)>& underText) {
  auto* scroll = new QScrollArea;
  scroll->setObjectName(QStringLiteral("day-strip"));
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setFixedHeight(height + 14);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Lets the strip grow to the view's size when the days are few; its minimum width still holds,
  // so many days scroll sideways.
  scroll->setWidgetResizable(true);
  scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
  scroll->viewport()->setAutoFillBackground(false);
  // Bars are 36 px wide on a wide page and 28 otherwise. The scroll area becomes the strip's owner
  // in setWidget.
  auto* strip =
      new DayColumns(dayColumnsOf(days, key, full, valueText, underText), wide ? 36 : 28, height, top, bottom);
  scroll->setWidget(strip);
  strip->setAutoFillBackground(false);  // the scroll area turns it on: the card shows through
  return scroll;
}

QWidget* loadingView(const QString& text) {
  auto* box = new QWidget;
  box->setObjectName(QStringLiteral("section-loading"));
  auto* lay = new QVBoxLayout(box);
  lay->setContentsMargins(0, 24, 0, 24);
  auto* l = new ui::ZarvoPosLoading(text, false, box);
  lay->addWidget(l, 0, Qt::AlignCenter);
  return box;
}

// Two cards side by side in equal columns, tops aligned.
QWidget* twoColumns(QWidget* a, QWidget* b) {
  auto* row = new QWidget;
  auto* lay = new QHBoxLayout(row);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->setSpacing(14);
  // With no second card the first one takes the whole width, since nothing else shares the
  // stretch.
  lay->addWidget(a, 1, Qt::AlignTop);
  if (b) lay->addWidget(b, 1, Qt::AlignTop);
  return row;
}

void clearBody(QWidget* self, QWidget*& body) {
  if (body) {
    // Off the section at once (a pager's click inside it may still be
    // running), deleted on the next turn.
    body->hide();
    body->setParent(nullptr);
    body->deleteLater();
  }
  // The new body replaces the old in the same call, so body points to a live widget on return. The
  // section's own layout must already exist, which is why the base constructor creates it before
  // any build.
  body = new QWidget(self);
  self->layout()->addWidget(body);
}

// The shown page's rows in a box of their own, then (after `gap` px) the
// pager when there are more than five or `pagerWhenFew`. A page step stores
// the page in the section's state and refills only the box and the pager's
// texts, while the card lives.
void addPagedList(QVBoxLayout* col, QWidget* section, int* page, const ListRef& l, QRgb accent, int gap,
                  bool pagerWhenFew, int spacing) {
  auto* box = new QWidget;
  box->setObjectName(QStringLiteral("page-rows"));
  auto* lay = new QVBoxLayout(box);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->setSpacing(spacing);
  // The list learns its box and layout before fillPage, which adds the rows to that layout.
  l->box = box;
  l->lay = lay;
  fillPage(*l, *page);
  col->addWidget(box);
  const int count = int(l->rows.size());
  // When the pager is asked for regardless of the count, five rows or fewer still go on from here,
  // but buildPaginationBar then returns a bar of no size: what remains to be seen is the gap.
  if (!pagerWhenFew && count <= kPageSize) return;
  if (gap > 0) col->addSpacing(gap);
  // The handler lives in the pager and must not keep the section or the list alive, so it holds a
  // guard and a weak pointer. The page pointer leads into the section's state object, which has to
  // outlive the section.
  const QPointer<QWidget> guard(section);
  const std::weak_ptr<StockPagedList> weak = l;
  l->bar = buildPaginationBar(
      accent, shownPage(*page, count),
      [guard, weak, page](int picked) {
        const ListRef list = weak.lock();
        // If the section, the list or its box has gone, neither the stored page nor the layout is
        // touched.
        if (!guard || !list || !list->box) return;
        *page = picked;
        // Repainting is held back while rows are swapped one by one, so that the page appears at
        // once and not in steps.
        list->box->setUpdatesEnabled(false);
        fillPage(*list, picked);
        list->box->setUpdatesEnabled(true);
        // Uses the list's present size and not the count from build time, as a refill may have
        // brought another report's rows since.
        setPaginationBarPage(list->bar, shownPage(picked, int(list->rows.size())));
      },
      count);
  col->addWidget(l->bar);
}

// Falls back to the general word for a unit, so that an amount is not shown as a bare number.
QString unitOf(const QVariantMap& m) { return textOr(m, "base_unit", QStringLiteral("หน่วย")); }

// A recipe line's avatar: its ingredient under the line's name.
QVariantMap lineAvatar(const QVariantMap& line) {
  // The avatar and its key read "name", while a recipe line carries "ingredient_name". A name
  // already in the line is kept; the rest of the copy, such as category and picture, goes through
  // unchanged.
  QVariantMap avatar = line;
  if (read::absent(avatar.value("name"))) avatar.insert("name", line.value("ingredient_name"));
  return avatar;
}

}  // namespace

// How a card of five-row pages differs from the others: its colours, its
// heading, the card without rows, the full list its link opens, its pager
// and its rows.
struct PagedCard {
  struct Rows {
    // build makes a new row; refill tries to reuse one and returns false when it cannot. The int
    // that both take is the row's position in the whole list, counted from 0.
    RowBuild build;
    RowRefill refill;
  };
  // The symbol's ink on its tile (the full list's too), the link's, the
  // card's border and dividers (0: none) and the title's.
  struct Tone {
    QRgb ink, tile, link, border, divider, title;
  };
  struct Heading {
    QString icon, title, line;
  };
  // The card that stands in for no rows (no text: built only with rows).
  struct Empty {
    QString icon, text, title;
  };
  // The full list: its title and subtitle (with the count for %1 when
  // counted), its search text, and whether a new query refills the rows on
  // show.
  struct Sheet {
    QString title, subtitle;
    bool counted = false;
    SearchableListModal::SearchText search;
    bool refills = false;
  };
  // The pager's accent, its gap under the rows, and whether it shows for
  // five rows or fewer.
  struct Pager {
    QRgb accent;
    int gap = 0;
    bool whenFew = false;
  };
  // Between the card's parts, after the heading, and between rows.
  struct Spacing {
    // The usage card sets its own values, 10, 0 and 10, as its rows are framed cards that stand
    // apart; the others keep these defaults and part their rows with dividers.
    int column = 0, heading = 6, rows = 0;
  };
  QString key;  // in SectionParts::cards
  QString name;
  Tone tone;
  Heading heading;
  Empty empty;
  Sheet sheet;
  Pager pager;
  Spacing spacing;
  // The rows' builders for a list of rows (its scale, if any, from them).
  std::function<Rows(const QList<QVariantMap>&)> rows;
};

// A card of daily columns: its heading and what its columns show.
struct DailyCard {
  // emptyIcon, emptyText and title make the card for a period without days; icon, line and the
  // rest are for the card with columns. The title serves both.
  QString name;
  QString emptyIcon, emptyText, title;
  QString icon;
  QRgb iconInk, tile;
  QString line;
  // The field that sets the height of the bars. The text over a bar comes from valueText and may
  // be formatted from any field of the day.
  const char* key;
  // The height in pixels of a bar that reaches the scale; height below is the least height of the
  // whole strip, texts included.
  double full;
  int height;
  QRgb top, bottom;
  DayText valueText, underText;
};

double dailyBarHeight(double value, double scale, double full) {
  // With a scale of 120 and a full height of 80, a value of 30 gives 20. A value of 3 would give 2
  // but is raised to 8 percent, 6.4, so a day with little or nothing still shows a bar. A scale of
  // 0 or less takes the same floor and avoids the division.
  return full * std::clamp(scale > 0 ? value / scale : 0.0, 0.08, 1.0);
}

// ====================================================================== products

namespace {

// Filled by position, so the order must match SectionLook. Of the two subtitles the first stands
// alone when there is no period label, and the second, shorter one follows the label.
const SectionLook kProductsLook{DashboardProductsSection::kLoading,
                                QStringLiteral("📦"),
                                kSecBlue,
                                ui::scale::kBlue50,
                                DashboardProductsSection::kTitle,
                                QStringLiteral("ความเคลื่อนไหวสินค้าสำเร็จรูปและยอดคงเหลือในคลัง"),
                                QStringLiteral("ความเคลื่อนไหวสินค้าสำเร็จรูปและยอดคงเหลือ"),
                                QStringLiteral("📦"),
                                QStringLiteral("คลังสินค้า"),
                                ui::scale::kBlue100,
                                ui::scale::kBlue900};

}  // namespace

DashboardProductsSection::DashboardProductsSection(QVariantMap report, bool wide, bool loading, QString periodLabel,
                                                   int width, ProductsSectionState* state, QWidget* parent)
    : StockReportSection(kProductsLook, std::move(report), wide, loading, std::move(periodLabel), width, parent),
      state_(state) {
  setObjectName(QStringLiteral("products-section"));
  // Called here and not in the base constructor, because build() relies on shape(), kpis() and
  // buildCards() of this class, which cannot be reached until the base is complete. state_ must be
  // set by then, as the cards take their pages from it.
  build();
}

namespace {

QList<KpiCardData> productKpis(const QVariantMap& report) {
  const QVariantMap s = objectOf(report.value("summary"));
  // Whole numbers with their unit attached; the two money figures below go through the currency
  // format instead.
  const auto count = [&](const char* key, const QString& unit) {
    return QString::number(wholeOf(s.value(QLatin1String(key)))) + unit;
  };
  const QList<KpiCardData> cards{
      {QStringLiteral("ยอดขาย/ตัดสต็อกออก"), count("total_sold_units", QStringLiteral(" ชิ้น")),
       QStringLiteral("ขายออกในงวดที่เลือก"), QStringLiteral("📈"), ui::colors::kWarning, ui::scale::kAmber50},
      {QStringLiteral("ยอดสต็อกพร้อมขาย"), count("total_inventory_items", QStringLiteral(" ชิ้น")),
       QStringLiteral("รวมสินค้าทั้งหมดในคลัง"), QStringLiteral("📦"), ui::colors::kInfo, ui::scale::kBlue50},
      {QStringLiteral("มูลค่าสต็อกคงเหลือ"), secMoney(numberOf(s.value("total_inventory_value"))),
       QStringLiteral("คำนวณจากต้นทุน/ราคาขาย"), QStringLiteral("👛"), ui::scale::kEmerald600, ui::scale::kEmerald50},
      {QStringLiteral("รายได้จากการขายรวม"), secMoney(numberOf(s.value("total_sold_revenue"))),
       QStringLiteral("ยอดขายสุทธิในงวด"), QStringLiteral("🪙"), ui::scale::kViolet600, ui::scale::kViolet50},
      {QStringLiteral("สินค้าใกล้หมด (สต็อกต่ำ)"), count("low_stock_count", QStringLiteral(" รายการ")),
       QStringLiteral("คงเหลือน้อยกว่าเกณฑ์เตือน"), QStringLiteral("⚠️"), ui::scale::kOrange600, ui::scale::kOrange50},
      {QStringLiteral("สินค้าหมดสต็อก (Out)"), count("out_of_stock_count", QStringLiteral(" รายการ")),
       QStringLiteral("ยอดคงเหลือ 0 ชิ้น"), QStringLiteral("⛔"), ui::colors::kError, ui::scale::kRed50}};
  return cards;
}

// Another report's KPI values on the strip, or a strip built again in its
// place when the cards differ otherwise.
void refillKpis(SectionParts& parts, const QList<KpiCardData>& cards, bool wide, int width, int* index) {
  // setValues returns true when the strip could take the new figures. Only otherwise is another
  // strip built.
  if (!parts.kpi || parts.kpi->setValues(cards)) return;
  // Gets the same index pointer as the old strip, so the two share one stored number across the
  // change. Made without a parent; replaceCard puts it into the layout.
  auto* fresh = new AdaptiveKpiSection(cards, wide, width, index);
  replaceCard(parts.kpi, fresh);
  // Later reports must reach the new strip, as the old one is about to be deleted.
  parts.kpi = fresh;
}

}  // namespace

StockReportSection::StockReportSection(const SectionLook& look, QVariantMap report, bool wide, bool loading,
                                       QString periodLabel, int width, QWidget* parent)
    : QWidget(parent),
      look_(look),
      report_(std::move(report)),
      wide_(wide),
      loading_(loading),
      label_(std::move(periodLabel)),
      width_(width) {
  // Only the outer layout is made here; clearBody needs it as soon as the derived constructor
  // calls build().
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
}

void StockReportSection::build() {
  clearBody(this, body_);
  // A fresh record for a fresh body, so that no entry of the former cards is left. The handlers of
  // those cards hold only weak pointers to their lists and find them gone.
  parts_ = std::make_shared<SectionParts>();
  parts_->shape = shape();
  auto* col = new QVBoxLayout(body_);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  // The loading view is for a section with nothing to show yet. While a later report loads, the
  // cards of the present one stay. Returning here leaves banner and kpi null, which setReport
  // takes as a sign to build.
  if (loading_ && report_.isEmpty()) {
    col->addWidget(loadingView(look_.loading));
    return;
  }
  parts_->banner = new DashboardSectionBanner(look_.icon, look_.iconInk, look_.iconTile, look_.title, subtitle(),
                                              badge(), look_.badgeFill, look_.badgeInk, body_);
  col->addWidget(parts_->banner);
  col->addSpacing(14);
  // Takes the address of the stored index, so a strip built again starts from the same number.
  parts_->kpi = new AdaptiveKpiSection(kpis(), wide_, width_, kpiIndex(), body_);
  col->addWidget(parts_->kpi);
  col->addSpacing(16);
  buildCards(col);
}

QString StockReportSection::subtitle() const {
  // With a label the period comes first, then a dot and the shorter wording; without one the full
  // subtitle stands alone.
  return label_.isEmpty() ? look_.subtitle
                          : QStringLiteral("ช่วงเวลา: ") + label_ + QStringLiteral(" • ") + look_.subtitleAfterLabel;
}

QString StockReportSection::badge() const {
  // The period label takes the place of the section's own badge text, while the symbol before it
  // stays.
  return look_.badgeSymbol + QLatin1Char(' ') + (label_.isEmpty() ? look_.badgeText : label_);
}

void StockReportSection::setReport(QVariantMap report, bool loading, QString periodLabel) {
  // The members are replaced before the shape is asked for, since shape(), kpis() and the texts
  // all read them.
  report_ = std::move(report);
  loading_ = loading;
  label_ = std::move(periodLabel);
  // Builds again when other cards are needed or when there is nothing to refill, as after the
  // loading view. In all other cases the widgets stay, and with them the strip's scroll position.
  if (!parts_ || parts_->shape != shape() || !parts_->banner || !parts_->kpi) {
    build();
    return;
  }
  SectionParts& parts = *parts_;
  parts.banner->setTexts(subtitle(), badge());
  refillKpis(parts, kpis(), wide_, width_, kpiIndex());
  refillCards(parts);
}

QWidget* StockReportSection::buildPagedCard(const PagedCard& d, const QList<QVariantMap>& rows, int* page,
                                            const QString& shape,
                                            const std::function<void(QVBoxLayout*, QWidget*)>& middle) {
  // A description without an empty text never gives an empty card. The usage card depends on this:
  // one view may have no rows while its switch must still be there to reach the other.
  if (rows.isEmpty() && !d.empty.text.isEmpty()) {
    QWidget* empty = buildEmptySectionCard(d.empty.icon, d.empty.text, d.empty.title);
    // No list is recorded, so the next refill of this card is refused and a new card takes its
    // place.
    parts_->cards[d.key] = {empty, shape, nullptr, nullptr};
    return empty;
  }
  // Asked for with all the rows, so that a scale is taken over the whole list and bars on
  // different pages can be compared.
  const PagedCard::Rows kind = d.rows(rows);
  const ListRef list = pagedList(rows, d.tone.divider, kind.build, kind.refill);
  QWidget* card = sectionCard(d.name, d.tone.border);
  auto* col = new QVBoxLayout(card);
  col->setContentsMargins(14, 12, 14, 12);
  col->setSpacing(d.spacing.column);
  QPointer<StockReportSection> self(this);
  const std::weak_ptr<StockPagedList> weak = list;
  // The handler keeps a reference to d, so a PagedCard must live as long as its cards. The ones
  // passed here are constants at namespace level; a local one would leave the link with a dead
  // reference.
  list->link = buildHeaderViewAllButton(
      d.tone.link,
      [self, weak, &d] {
        const ListRef l = weak.lock();
        if (!self || !l) return;
        // Reads the list when clicked: after a refill the link opens the newest rows, with
        // builders and a scale made for them.
        const QList<QVariantMap> rows = l->rows;
        const PagedCard::Rows kind = d.rows(rows);
        showSearchableModal(self, d.heading.icon, d.tone.tile, d.tone.ink, kind.build, rows, d.sheet.search,
                            d.sheet.counted ? d.sheet.subtitle.arg(rows.size()) : d.sheet.subtitle, d.sheet.title,
                            d.sheet.refills ? kind.refill : RowRefill());
      },
      int(rows.size()));
  col->addLayout(cardHeading(card, d.heading.icon, d.tone.ink, d.tone.tile, d.heading.title, d.tone.title,
                             d.heading.line, list->link));
  if (d.spacing.heading > 0) col->addSpacing(d.spacing.heading);
  // Runs at once, between heading and rows, so the callback may use locals of its caller.
  if (middle) middle(col, card);
  addPagedList(col, this, page, list, d.pager.accent, d.pager.gap, d.pager.whenFew, d.spacing.rows);
  // Recorded last, when the list has its box, pager and link; from here on updateCard can refill
  // the card.
  parts_->cards[d.key] = {card, shape, list, nullptr};
  return card;
}

void StockReportSection::refillPagedCard(SectionParts& parts, const PagedCard& d, const QList<QVariantMap>& rows,
                                         int* page, const QString& shape) {
  updateCard(
      parts, d.key, shape, [&] { return buildPagedCard(d, rows, page, shape); },
      [&](StockCardPart& p) {
        // Null for an empty card, which has no rows to fill. Returning false makes updateCard
        // build a new one.
        if (!p.list) return false;
        const PagedCard::Rows kind = d.rows(rows);
        refillList(p.list, rows, *page, kind.build, kind.refill);
        return true;
      });
}

QWidget* StockReportSection::buildDailyCard(const DailyCard& d, const QList<QVariantMap>& days) {
  const QString key = QStringLiteral("daily");
  if (days.isEmpty()) {
    QWidget* empty = buildEmptySectionCard(d.emptyIcon, d.emptyText, d.title);
    parts_->cards[key] = {empty, QStringLiteral("0"), nullptr, nullptr};
    return empty;
  }
  QWidget* card = sectionCard(d.name);
  auto* col = new QVBoxLayout(card);
  col->setContentsMargins(14, 12, 14, 12);
  col->addLayout(cardHeading(card, d.icon, d.iconInk, d.tile, d.title, kSecInk, d.line, nullptr));
  QWidget* strip = dayStrip(days, d.key, d.full, d.height, wide_, d.top, d.bottom, d.valueText, d.underText);
  col->addWidget(strip);
  // The strip is a scroll area, and a refill needs the columns inside it, so those are looked up
  // by name and stored. The shape is "1" for any number of days, as the strip scrolls and has no
  // pages.
  parts_->cards[key] = {card, QStringLiteral("1"), nullptr, strip->findChild<QWidget*>(QStringLiteral("day-columns"))};
  return card;
}

void StockReportSection::refillDailyCard(SectionParts& parts, const DailyCard& d, const QList<QVariantMap>& days) {
  updateCard(
      parts, QStringLiteral("daily"), days.isEmpty() ? QStringLiteral("0") : QStringLiteral("1"),
      [&] { return buildDailyCard(d, days); },
      [&](StockCardPart& p) {
        // Null on an empty card, or when the columns are gone; the card is then built again.
        if (!p.days) return false;
        refillDayStrip(p.days, days, d.key, d.full, d.valueText, d.underText);
        return true;
      });
}

QList<KpiCardData> DashboardProductsSection::kpis() const { return productKpis(report_); }
// Points into the state and not into the section, so the number is still there when the section's
// body is rebuilt.
int* DashboardProductsSection::kpiIndex() { return &state_->kpiIndex; }

QString DashboardProductsSection::shape() const {
  if (loading_ && report_.isEmpty()) return QStringLiteral("loading");
  // The low-stock card is the one card that comes and goes, so its presence is all that tells the
  // two shapes apart. How many rows a card has is left to the card's own shape.
  return listOf(report_, "low_stock_alerts").isEmpty() ? QStringLiteral("cards") : QStringLiteral("cards+low");
}

namespace {

QString soldText(const QVariantMap& d) { return QString::number(wholeOf(d.value("sold_qty"))); }
QString revenueText(const QVariantMap& d) { return secMoney(numberOf(d.value("revenue"))); }

RowBuild topProductBuilder(double q) {
  // q is the quantity that a full bar stands for. It is copied into the builder, which may be used
  // long after the rows it came from have been replaced. The builder takes the item first, the row
  // function the rank.
  return [q](const QVariantMap& r, int rank) { return DashboardProductsSection::buildTopProductRow(rank, r, q); };
}
RowRefill topProductRefill(double q) {
  return [q](QWidget* row, const QVariantMap& r, int rank) {
    return DashboardProductsSection::refillTopProductRow(row, rank, r, q);
  };
}
RowBuild productLowBuilder() {
  return [](const QVariantMap& r, int) { return DashboardProductsSection::buildProductLowStockRow(r); };
}
RowRefill productLowRefill() {
  return [](QWidget* row, const QVariantMap& r, int) {
    return DashboardProductsSection::refillProductLowStockRow(row, r);
  };
}

// Also the search text of the full lists; an item without a name gives an empty string.
QString itemName(const QVariantMap& item) { return textOr(item, "name", QString()); }

// Both sections' goods low or out of stock.
const PagedCard::Tone kLowStockTone{kSecOrange,     ui::scale::kOrange50, kSecOrangeDark,
                                    kSecOrangeLine, kSecOrangeLine,       kSecOrangeDark};

// Filled by position in the order of DailyCard. The bars follow the pieces sold, with that number
// above them and the day's revenue under the date.
const DailyCard kProductDaily{QStringLiteral("product-daily-card"),
                              QStringLiteral("📊"),
                              QStringLiteral("ยังไม่มีสถิติรายวันในช่วงเวลาที่เลือก"),
                              QStringLiteral("แนวโน้มการตัดสต็อก & ยอดขายรายวัน"),
                              QStringLiteral("📈"),
                              kSecBlue,
                              ui::scale::kBlue50,
                              QStringLiteral("สถิติจำนวนชิ้นที่ขายออกและรายได้ในแต่ละวัน"),
                              "sold_qty",
                              DashboardProductsSection::kBarFull,
                              140,
                              ui::scale::kBlue500,
                              ui::scale::kBlue700,
                              soldText,
                              revenueText};

const PagedCard kTopSellers{
    .key = QStringLiteral("top"),
    .name = QStringLiteral("product-top-card"),
    .tone = {kSecAmber, ui::scale::kAmber100, kSecAmber, ui::scale::kSlate200, ui::colors::kSlate100, kSecInk},
    .heading = {QStringLiteral("🏆"), DashboardProductsSection::kTopTitle,
                QStringLiteral("แสดง 5 อันดับแรกต่อหน้า (เรียงตามยอดตัดสต็อก)")},
    .empty = {QStringLiteral("🏆"), QStringLiteral("ยังไม่พบรายการขายสินค้าในช่วงเวลาที่เลือก"),
              QStringLiteral("อันดับสินค้าขายดีที่สุด (Top Sellers)")},
    .sheet = {DashboardProductsSection::kTopListTitle, QStringLiteral("เรียงตามยอดขายและการตัดสต็อก"), false, itemName,
              true},
    .pager = {kSecAmber, 8, true},
    .rows = [](const QList<QVariantMap>& rows) -> PagedCard::Rows {
      // The largest scale comes from all rows, not a page's: a product on page 2 is drawn against
      // the same quantity as the best seller on page 1.
      const double q = scaleMax(rows, "quantity");
      return {topProductBuilder(q), topProductRefill(q)};
    }};

// Has no empty part, since buildCards adds this card only when there are alerts.
const PagedCard kProductLow{
    .key = QStringLiteral("low"),
    .name = QStringLiteral("product-low-card"),
    .tone = kLowStockTone,
    .heading = {QStringLiteral("🔔"), DashboardProductsSection::kLowTitle,
                QStringLiteral("แสดง 5 รายการต่อหน้า (จุดสั่งซื้อ / ขาดสต็อก)")},
    .sheet = {DashboardProductsSection::kLowListTitle, QStringLiteral("จุดสั่งซื้อและสินค้าที่ต้องเติม"), false, itemName},
    .pager = {kSecOrange, 8, true},
    .rows = [](const QList<QVariantMap>&) -> PagedCard::Rows {
      return {productLowBuilder(), productLowRefill()};
    }};

}  // namespace

void DashboardProductsSection::buildCards(QVBoxLayout* col) {
  const QList<QVariantMap> top = listOf(report_, "top_selling_products");
  const QList<QVariantMap> low = listOf(report_, "low_stock_alerts");
  QWidget* daily = buildDailyCard(kProductDaily, listOf(report_, "daily_sales_trend"));
  QWidget* best = buildPagedCard(kTopSellers, top, &state_->topPage, listShape(top));
  // Side by side on a wide page, else one under the other with the daily card first. The cards
  // have no parent until a layout takes them here.
  if (wide_) {
    col->addWidget(twoColumns(daily, best));
  } else {
    col->addWidget(daily);
    col->addSpacing(16);
    col->addWidget(best);
  }
  if (!low.isEmpty()) {
    col->addSpacing(16);
    col->addWidget(buildPagedCard(kProductLow, low, &state_->lowStockPage, listShape(low)));
  }
}

void DashboardProductsSection::refillCards(SectionParts& parts) {
  refillDailyCard(parts, kProductDaily, listOf(report_, "daily_sales_trend"));
  const QList<QVariantMap> top = listOf(report_, "top_selling_products");
  // Goes through updateCard, so a change from five rows to six still swaps this one card for
  // another while the rest of the section stays.
  refillPagedCard(parts, kTopSellers, top, &state_->topPage, listShape(top));
  const QList<QVariantMap> low = listOf(report_, "low_stock_alerts");
  refillPagedCard(parts, kProductLow, low, &state_->lowStockPage, listShape(low));
}

namespace {

// Through the picture address, as the low-stock rows: a relative path
// joined to the image host.
QString topProductPicture(const QVariantMap& product) { return pictureAddress(product.value("image_url")); }

QString topProductSales(const QVariantMap& product) {
  return QStringLiteral("ยอดขาย ") + secMoney(numberOf(product.value("revenue"))) + QStringLiteral(" • เหลือ ") +
         QString::number(wholeOf(product.value("current_stock")));
}

}  // namespace

QWidget* DashboardProductsSection::buildTopProductRow(int rank, const QVariantMap& product, double q) {
  const QString url = topProductPicture(product);
  // The resolved address is stored, not the raw value, and the refill compares it in the same
  // form.
  const auto [row, lay] = rowFrame(QStringLiteral("top-product-row"), 8, "picture", url);
  lay->addWidget(rankBadge(rank, 24));
  lay->addWidget(pictureSquare(url, 36, QStringLiteral("🍽")));
  auto* sales = ui::form::label({}, {10, 400, kSecGrey}, row);
  sales->setObjectName(QStringLiteral("row-sales"));
  lay->addLayout(barLines(row, kSecBlue, sales), 1);
  // The row has been made without texts up to here. Filling it through the refill keeps one code
  // path for new and reused rows, so they cannot come to show different things.
  refillTopProductRow(row, rank, product, q);
  return row;
}

bool DashboardProductsSection::refillTopProductRow(QWidget* row, int rank, const QVariantMap& product, double q) {
  // A row keeps its picture: another picture is another row.
  if (!row || row->objectName() != QLatin1String("top-product-row") ||
      row->property("picture").toString() != topProductPicture(product))
    return false;
  // All parts are fetched before the first is written, so a row that lacks one is refused whole.
  auto* badge = row->findChild<QLabel*>(QStringLiteral("rank-badge"));
  auto* name = dynamic_cast<ui::form::ElidingLabel*>(row->findChild<QLabel*>(QStringLiteral("row-name")));
  auto* qty = row->findChild<QLabel*>(QStringLiteral("row-quantity"));
  auto* bar = dynamic_cast<ShareBar*>(row->findChild<QWidget*>(QStringLiteral("row-bar")));
  auto* sales = row->findChild<QLabel*>(QStringLiteral("row-sales"));
  if (!badge || !name || !qty || !bar || !sales) return false;
  styleRankBadge(badge, rank);
  name->setFullText(textOr(product, "name", QStringLiteral("สินค้า")));
  // The text shows the quantity as a whole number while the bar uses the unrounded one, measured
  // against q.
  const QVariant qv = product.value("quantity");
  qty->setText(QString::number(wholeOf(qv)) + QStringLiteral(" ชิ้น"));
  bar->setShare(barShare(numberOf(qv), q, 0));
  sales->setText(topProductSales(product));
  return true;
}

QWidget* DashboardProductsSection::buildProductLowStockRow(const QVariantMap& product) {
  const QString picture = pictureAddress(product.value("image_url"));
  // The address serves both as the key kept on the row and as the picture, so the two agree.
  QWidget* row = lowStockRow(QStringLiteral("low-stock-row"), 8, "picture", picture,
                             [&](QWidget*) { return pictureSquare(picture, 36, QStringLiteral("📦")); });
  refillProductLowStockRow(row, product);
  return row;
}

bool DashboardProductsSection::refillProductLowStockRow(QWidget* row, const QVariantMap& product) {
  // Wrapped in a QVariant so that it compares with the property stored by the builder.
  const auto texts = lowStockTexts(row, QStringLiteral("low-stock-row"), "picture",
                                   QVariant(pictureAddress(product.value("image_url"))));
  if (!texts) return false;
  const qint64 stock = wholeOf(product.value("current_stock"));
  // Reads minimum_stock and turns to min_stock only when the first is absent, as reports may carry
  // either name.
  const QVariant minimum =
      read::absent(product.value("minimum_stock")) ? product.value("min_stock") : product.value("minimum_stock");
  texts->name->setFullText(textOr(product, "name", QStringLiteral("สินค้า")));
  setTextIfChanged(texts->minimum,
                   QStringLiteral("เกณฑ์ขั้นต่ำ: ") + QString::number(wholeOf(minimum)) + QStringLiteral(" ชิ้น"));
  // Fewer than one piece counts as out of stock: 0 is red, 3 is orange. The badge shows the number
  // as it is, so a negative stock appears with its sign.
  const bool out = stock < 1;
  setStatusBadge(texts->badge, QString::number(stock) + QStringLiteral(" ชิ้น"), out ? kSecRed : kSecOrange,
                 out ? ui::scale::kRed50 : ui::scale::kOrange50, out ? kSecRedLine : kSecOrangeLine);
  return true;
}

// ====================================================================== ingredients

namespace {

// Both subtitles hold the same wording here, so a period label only adds its own part in front.
const SectionLook kIngredientsLook{DashboardIngredientsSection::kLoading,
                                   QStringLiteral("🍃"),
                                   ui::colors::kBrandGreen,
                                   kSecGreenTile,
                                   DashboardIngredientsSection::kTitle,
                                   QStringLiteral("การใช้วัตถุดิบจริงตามสูตรอาหาร ของเสีย และสต็อกขั้นต่ำ"),
                                   QStringLiteral("การใช้วัตถุดิบจริงตามสูตรอาหาร ของเสีย และสต็อกขั้นต่ำ"),
                                   QStringLiteral("🥗"),
                                   QStringLiteral("สูตร & วัตถุดิบ"),
                                   kSecGreenTile,
                                   kSecGreen};

}  // namespace

DashboardIngredientsSection::DashboardIngredientsSection(QVariantMap report, bool wide, bool loading,
                                                         QString periodLabel, int width, IngredientsSectionState* state,
                                                         QWidget* parent)
    : StockReportSection(kIngredientsLook, std::move(report), wide, loading, std::move(periodLabel), width, parent),
      state_(state) {
  setObjectName(QStringLiteral("ingredients-section"));
  // As with the products, the build waits for this constructor; the usage card also reads the
  // chosen view from state_.
  build();
}

QString DashboardIngredientsSection::formatNumber(double v) { return formatQuantity(v); }

namespace {

QList<KpiCardData> ingredientKpis(const QVariantMap& report) {
  using S = DashboardIngredientsSection;
  const QVariantMap s = objectOf(report.value("summary"));
  // A quantity of the period per unit ("2500 กรัม • 12 ชิ้น"): grams and
  // pieces make no one number. A report without the units keeps its total.
  const auto perUnit = [&](const char* units, const char* total) {
    const QVariant list = s.value(QLatin1String(units));
    // Decided by the type and not by emptiness: an empty list means that there was no quantity and
    // ends as "0" below, while a missing list falls back to the single total.
    if (list.typeId() != QMetaType::QVariantList) return S::formatNumber(numberOf(s.value(QLatin1String(total))));
    QStringList parts;
    for (const QVariantMap& u : rowsOf(list))
      parts << S::formatNumber(numberOf(u.value("quantity"))) + QStringLiteral(" ") +
                   (read::absent(u.value("base_unit")) || read::text(u.value("base_unit")).isEmpty()
                        ? QStringLiteral("หน่วย")
                        : read::text(u.value("base_unit")));
    return parts.isEmpty() ? QStringLiteral("0") : parts.join(QStringLiteral(" • "));
  };
  // The waste's value leads when its quantities come per unit: a line of
  // several units is cut at the card's end, and the value is what counts.
  const auto wasteFigure = [&] {
    // With quantities per unit the line reads money first and the quantities in brackets; with
    // only a total it is the other way round.
    const QString money = secMoney(numberOf(s.value("total_waste_cost")));
    if (s.value("waste_by_unit").typeId() != QMetaType::QVariantList)
      return perUnit("waste_by_unit", "total_waste_qty") + QStringLiteral(" (") + money + QStringLiteral(")");
    return money + QStringLiteral(" (") + perUnit("waste_by_unit", "total_waste_qty") + QStringLiteral(")");
  };
  // Takes the value under the first name unless it is absent, then the one under the second, for
  // counts that reports give under two names.
  const auto first = [&](const char* a, const char* b) {
    return read::absent(s.value(QLatin1String(a))) ? s.value(QLatin1String(b)) : s.value(QLatin1String(a));
  };
  const QList<KpiCardData> cards{
      {QStringLiteral("มูลค่าวัตถุดิบในคลัง"), secMoney(numberOf(s.value("total_ingredient_value"))),
       QStringLiteral("คำนวณจากราคาเฉลี่ยต่อหน่วย"), QStringLiteral("👛"), ui::scale::kEmerald600, ui::scale::kEmerald50},
      {QStringLiteral("รายการวัตถุดิบทั้งหมด"),
       QString::number(wholeOf(first("total_ingredients_count", "total_ingredients"))) + QStringLiteral(" รายการ"),
       QStringLiteral("ที่มีอยู่ในระบบจัดการ"), QStringLiteral("📦"), ui::colors::kInfo, ui::scale::kBlue50},
      {QStringLiteral("การใช้วัตถุดิบรวม"), perUnit("consumed_by_unit", "total_consumed_qty"),
       QStringLiteral("ปริมาณที่ถูกตัดใช้ตามยอดขาย"), QStringLiteral("📈"), ui::colors::kWarning, ui::scale::kAmber50},
      {QStringLiteral("ของเสีย/ชำรุด (Waste)"), wasteFigure(), QStringLiteral("มูลค่าความเสียหายในงวด"), QStringLiteral("➖"),
       ui::colors::kError, ui::scale::kRed50},
      {QStringLiteral("วัตถุดิบใกล้หมดสต็อก"),
       QString::number(wholeOf(first("low_stock_ingredients_count", "low_stock_count"))) + QStringLiteral(" รายการ"),
       QStringLiteral("ต่ำกว่าจุดแจ้งเตือน"), QStringLiteral("⚠️"), ui::scale::kOrange600, ui::scale::kOrange50},
      {QStringLiteral("ยอดรับเข้าสต็อกรวม"), perUnit("received_by_unit", "total_received_qty"),
       QStringLiteral("รับเข้าจากใบสั่งซื้อในงวด"), QStringLiteral("📥"), ui::scale::kViolet600, ui::scale::kViolet50}};
  return cards;
}

QString consumedText(const QVariantMap& d) {
  return DashboardIngredientsSection::formatNumber(numberOf(d.value("consumed_qty")));
}

RowBuild lowBuilder() {
  return [](const QVariantMap& r, int) { return DashboardIngredientsSection::buildIngredientLowStockItem(r); };
}
RowRefill lowRefill() {
  return [](QWidget* w, const QVariantMap& r, int) {
    return DashboardIngredientsSection::refillIngredientLowStockItem(w, r);
  };
}
RowBuild wasteBuilder() {
  return [](const QVariantMap& r, int) { return DashboardIngredientsSection::buildWasteItem(r); };
}
RowRefill wasteRefill() {
  return [](QWidget* w, const QVariantMap& r, int) { return DashboardIngredientsSection::refillWasteItem(w, r); };
}
RowBuild consumedBuilder(double scale) {
  return [scale](const QVariantMap& r, int) { return DashboardIngredientsSection::buildTopConsumedItem(r, scale); };
}
RowRefill consumedRefill(double scale) {
  return [scale](QWidget* w, const QVariantMap& r, int) {
    return DashboardIngredientsSection::refillTopConsumedItem(w, r, scale);
  };
}
RowBuild usageBuilder(bool productView) {
  return [productView](const QVariantMap& r, int) {
    return productView ? DashboardIngredientsSection::buildRecipeProductCard(r)
                       : DashboardIngredientsSection::buildRecipeIngredientCard(r);
  };
}
RowRefill usageRefill(bool productView) {
  // An ingredient's card stays while it shows the same entry.
  return [productView](QWidget* w, const QVariantMap& r, int) {
    // Unlike the others this does not write anything: the card holds the whole entry it was made
    // from, and any difference, even in one amount, asks for a new card.
    return productView ? DashboardIngredientsSection::refillRecipeProductCard(w, r) : w->property("entry").toMap() == r;
  };
}

QString wasteSearchText(const QVariantMap& item) {
  // The reasons are part of the text, so a search in the full list finds an entry by why it was
  // thrown away as well as by its name.
  QStringList reasons;
  for (const QVariant& r : read::list(item.value("reasons"))) reasons << read::text(r);
  return textOr(item, "name", QString()) + QLatin1Char(' ') + reasons.join(QLatin1Char(' '));
}

// The empty last entry means no line under the dates, so the columns leave no room for one.
const DailyCard kIngredientDaily{QStringLiteral("ingredient-daily-card"),
                                 QStringLiteral("🕒"),
                                 QStringLiteral("ยังไม่มีสถิติการใช้วัตถุดิบรายวันในช่วงเวลานี้"),
                                 DashboardIngredientsSection::kDailyTitle,
                                 QStringLiteral("🕒"),
                                 kSecGreen,
                                 ui::scale::kGreen50,
                                 QStringLiteral("เปรียบเทียบปริมาณการใช้และของเสียในแต่ละวัน"),
                                 "consumed_qty",
                                 DashboardIngredientsSection::kBarFull,
                                 130,
                                 kSecGreen,
                                 kSecGreenDark,
                                 consumedText,
                                 {}};

const PagedCard kTopConsumed{
    .key = QStringLiteral("consumed"),
    .name = QStringLiteral("consumed-card"),
    .tone = {ui::colors::kBrandGreen, kSecGreenTile, kSecGreen, ui::scale::kSlate200, ui::colors::kSlate100, kSecInk},
    .heading = {QStringLiteral("📈"), DashboardIngredientsSection::kTopTitle,
                QStringLiteral("ยอดการใช้วัตถุดิบสะสมในครัวตามหน่วยฐาน")},
    .empty = {QStringLiteral("📦"), QStringLiteral("ยังไม่พบรายการใช้วัตถุดิบในช่วงเวลาที่เลือก"),
              QStringLiteral("วัตถุดิบที่ใช้ไปเยอะที่สุด (Top Consumed)")},
    .sheet = {DashboardIngredientsSection::kTopTitle, QStringLiteral("ทั้งหมด %1 รายการ"), true, itemName},
    .pager = {kSecGreen, 12},
    .rows = [](const QList<QVariantMap>& rows) -> PagedCard::Rows {
      // Taken over all rows whatever their units, so a bar compares the bare numbers.
      const double scale = scaleMax(rows, "quantity");
      return {consumedBuilder(scale), consumedRefill(scale)};
    }};

const PagedCard kWaste{
    .key = QStringLiteral("waste"),
    .name = QStringLiteral("waste-card"),
    .tone = {kSecRed, ui::scale::kRed50, kSecRed, kSecRedLine, ui::scale::kRed100, ui::scale::kRed800},
    .heading = {QStringLiteral("🧹"), DashboardIngredientsSection::kWasteTitle,
                QStringLiteral("วัตถุดิบที่ตัดยอดเสียหายและทิ้งในงวด")},
    .empty = {QStringLiteral("🧹"), QStringLiteral("ยังไม่มีบันทึกของเสียในช่วงเวลานี้"),
              QStringLiteral("รายงานของเสีย & ชำรุด (Waste Analysis)")},
    .sheet = {DashboardIngredientsSection::kWasteTitle, QStringLiteral("ทั้งหมด %1 รายการ"), true, wasteSearchText},
    .pager = {kSecRed, 12},
    .rows = [](const QList<QVariantMap>&) -> PagedCard::Rows {
      return {wasteBuilder(), wasteRefill()};
    }};

const PagedCard kIngredientLow{
    .key = QStringLiteral("low"),
    .name = QStringLiteral("ingredient-low-card"),
    .tone = kLowStockTone,
    .heading = {QStringLiteral("⚠️"), DashboardIngredientsSection::kLowTitle, QStringLiteral("แสดง 5 รายการต่อหน้า")},
    .sheet = {QStringLiteral("วัตถุดิบใกล้หมดสต็อก"), QStringLiteral("ทั้งหมด %1 รายการ"), true, itemName},
    .pager = {kSecOrangeDark, 12},
    .rows = [](const QList<QVariantMap>&) -> PagedCard::Rows {
      return {lowBuilder(), lowRefill()};
    }};

// The recipe usage in either view: by product or by ingredient.
PagedCard usageCard(bool productView) {
  // Rows in this card are framed cards themselves, so the divider is 0 and they are kept apart by
  // spacing. The search follows the view: menu names in one, ingredient names in the other.
  return {
      .key = QStringLiteral("usage"),
      .name = QStringLiteral("usage-card"),
      .tone = {kSecGreen, ui::scale::kGreen50, kSecGreen, ui::scale::kSlate200, 0, kSecInk},
      .heading = {QStringLiteral("🍲"), DashboardIngredientsSection::kUsageTitle,
                  QStringLiteral("แสดง 5 รายการต่อหน้า วิเคราะห์การใช้วัตถุดิบจริง")},
      .sheet = {productView ? QStringLiteral("สูตรและการใช้วัตถุดิบแยกตามเมนู") : QStringLiteral("สถิติการใช้วัตถุดิบในเมนูต่างๆ"),
                productView ? QStringLiteral("ทุกเมนูอาหารที่มีการตัดสต็อก") : QStringLiteral("วิเคราะห์การตัดใช้วัตถุดิบจริง"), false,
                [productView](const QVariantMap& item) {
                  return textOr(item, productView ? "product_name" : "ingredient_name", QString());
                }},
      .pager = {kSecGreen, 0, true},
      .spacing = {10, 0, 10},
      .rows = [productView](const QList<QVariantMap>&) -> PagedCard::Rows {
        return {usageBuilder(productView), usageRefill(productView)};
      }};
}
// Both views are kept as constants because the card's link holds a reference to its description.
const PagedCard kUsageByProduct = usageCard(true);
const PagedCard kUsageByIngredient = usageCard(false);

QString usageShape(const QVariantMap& usage, const QString& view) {
  const QList<QVariantMap> byProduct = rowsOf(usage.value("by_product"));
  const QList<QVariantMap> byIngredient = rowsOf(usage.value("by_ingredient"));
  // Must give the same word that buildProductIngredientUsageSection records for its empty card.
  if (byProduct.isEmpty() && byIngredient.isEmpty()) return QStringLiteral("empty");
  const bool productView = view != QLatin1String("by_ingredient");
  // Holds the view as well as the size of its list, for example "by_product:n" or
  // "by_ingredient:1", so a card built for one view is not refilled with rows of the other. Any
  // view but "by_ingredient" counts as the product view.
  return view + QLatin1Char(':') + listShape(productView ? byProduct : byIngredient);
}

}  // namespace

QString DashboardIngredientsSection::shape() const {
  if (loading_ && report_.isEmpty()) return QStringLiteral("loading");
  QString shape = QStringLiteral("cards");
  if (!listOf(report_, "low_stock_alerts").isEmpty()) shape += QStringLiteral("+low");
  // Counts only on a narrow page. On a wide one the waste card is there in either case, and
  // updateCard handles its change between empty and filled.
  if (!wide_ && !listOf(report_, "waste_breakdown").isEmpty()) shape += QStringLiteral("+waste");
  return shape;
}

QList<KpiCardData> DashboardIngredientsSection::kpis() const { return ingredientKpis(report_); }
int* DashboardIngredientsSection::kpiIndex() { return &state_->kpiIndex; }

void DashboardIngredientsSection::refillCards(SectionParts& parts) {
  const QVariantMap usage = objectOf(report_.value("product_ingredient_usage"));
  updateCard(
      parts, QStringLiteral("usage"), usageShape(usage, state_->usageView),
      [&] { return buildProductIngredientUsageSection(usage); },
      [&](StockCardPart& p) {
        // The card for no usage at all has no list and is built again.
        if (!p.list) return false;
        const bool productView = state_->usageView != QLatin1String("by_ingredient");
        const QList<QVariantMap> byProduct = rowsOf(usage.value("by_product"));
        const QList<QVariantMap> byIngredient = rowsOf(usage.value("by_ingredient"));
        // The switch names its buttons with the prefix "usage-" and the view's key. Both counts
        // are renewed, also that of the view not on show, and the texts must match those the
        // switch was built with.
        if (auto* b = named<QPushButton>(p.card, "usage-by_product"))
          b->setText(QStringLiteral("ดูตามเมนูสินค้า (%1)").arg(byProduct.size()));
        if (auto* b = named<QPushButton>(p.card, "usage-by_ingredient"))
          b->setText(QStringLiteral("ดูตามวัตถุดิบ (%1)").arg(byIngredient.size()));
        // Each view has its own stored page, so rows, page and builders must all be picked by the
        // same view.
        refillList(p.list, productView ? byProduct : byIngredient,
                   productView ? state_->byProductPage : state_->byIngredientPage, usageBuilder(productView),
                   usageRefill(productView));
        return true;
      });
  const QList<QVariantMap> consumed = listOf(report_, "top_consumed_ingredients");
  refillPagedCard(parts, kTopConsumed, consumed, &state_->topConsumedPage, listShape(consumed));
  const QList<QVariantMap> waste = listOf(report_, "waste_breakdown");
  // On a narrow page without waste there is no such card, so none is refilled. On a wide page the
  // call goes through and can give the empty card.
  if (!waste.isEmpty() || wide_) refillPagedCard(parts, kWaste, waste, &state_->wastePage, listShape(waste));
  refillDailyCard(parts, kIngredientDaily, listOf(report_, "daily_consumption_trend"));
  const QList<QVariantMap> low = listOf(report_, "low_stock_alerts");
  if (!low.isEmpty()) refillPagedCard(parts, kIngredientLow, low, &state_->lowStockPage, listShape(low));
}

void DashboardIngredientsSection::buildCards(QVBoxLayout* col) {
  col->addWidget(buildProductIngredientUsageSection(objectOf(report_.value("product_ingredient_usage"))));
  col->addSpacing(16);
  const QList<QVariantMap> consumed = listOf(report_, "top_consumed_ingredients");
  const QList<QVariantMap> waste = listOf(report_, "waste_breakdown");
  const QList<QVariantMap> days = listOf(report_, "daily_consumption_trend");
  const QList<QVariantMap> low = listOf(report_, "low_stock_alerts");
  QWidget* topCard = buildPagedCard(kTopConsumed, consumed, &state_->topConsumedPage, listShape(consumed));
  // The waste card stands empty beside the most used only on a wide page.
  QWidget* wasteCard =
      waste.isEmpty() && !wide_ ? nullptr : buildPagedCard(kWaste, waste, &state_->wastePage, listShape(waste));
  QWidget* daily = buildDailyCard(kIngredientDaily, days);
  // Left out when nothing is low; on a wide page the daily card then has the row to itself.
  QWidget* lowCard =
      low.isEmpty() ? nullptr : buildPagedCard(kIngredientLow, low, &state_->lowStockPage, listShape(low));
  if (wide_) {
    col->addWidget(twoColumns(topCard, wasteCard));
    col->addSpacing(16);
    col->addWidget(twoColumns(daily, lowCard));
    return;
  }
  for (QWidget* card : {topCard, wasteCard, daily, lowCard}) {
    // Cards that were not built are skipped together with their spacing, so no double gap appears.
    // The first card needs no extra space, as it was added after the usage card.
    if (!card) continue;
    if (card != topCard) col->addSpacing(16);
    col->addWidget(card);
  }
}

QWidget* DashboardIngredientsSection::buildProductThumbnail(const QVariant& url, int size) {
  return pictureSquare(pictureAddress(url), size, QStringLiteral("🍽"));
}

QWidget* DashboardIngredientsSection::buildIngredientLowStockItem(const QVariantMap& entry) {
  // The avatar and the key come from the same entry, so a row is reused only for an entry that
  // would draw the same avatar.
  QWidget* row = lowStockRow(QStringLiteral("ingredient-low-row"), 6, "avatar", avatarKey(entry),
                             [&](QWidget* row) { return ingredientAvatar(entry, 32, row); });
  refillIngredientLowStockItem(row, entry);
  return row;
}

bool DashboardIngredientsSection::refillIngredientLowStockItem(QWidget* row, const QVariantMap& entry) {
  const auto texts = lowStockTexts(row, QStringLiteral("ingredient-low-row"), "avatar", avatarKey(entry));
  if (!texts) return false;
  texts->name->setFullText(textOr(entry, "name", QStringLiteral("วัตถุดิบ")));
  const QString unit = unitOf(entry);
  setTextIfChanged(texts->minimum, QStringLiteral("เกณฑ์เตือน: ") + formatNumber(numberOf(entry.value("minimum_stock"))) +
                                       QLatin1Char(' ') + unit);
  const double stock = numberOf(entry.value("current_stock"));
  // A stock of zero or less reads as "0" with the unit in red, so a negative one is not shown.
  // Anything above, even a fraction, counts as left and is orange.
  if (stock <= 0)
    setStatusBadge(texts->badge, QStringLiteral("0 ") + unit, kSecRed, ui::scale::kRed50, kSecRedLine);
  else
    setStatusBadge(texts->badge, QStringLiteral("เหลือ ") + formatNumber(stock) + QLatin1Char(' ') + unit, kSecOrange,
                   ui::scale::kOrange50, kSecOrangeLine);
  return true;
}

QWidget* DashboardIngredientsSection::buildWasteItem(const QVariantMap& entry) {
  const auto [row, lay] = rowFrame(QStringLiteral("waste-row"), 6, "avatar", avatarKey(entry));
  lay->addWidget(ingredientAvatar(entry, 34, row));
  auto* mid = new QVBoxLayout;
  mid->setSpacing(1);
  mid->addWidget(rowName(row));
  // Whether there are reasons decides whether the label exists at all. The flag is kept on the
  // row, so a refill can refuse an entry that needs the other kind of row.
  const bool reasons = !read::list(entry.value("reasons")).isEmpty();
  row->setProperty("reasons", reasons);
  if (reasons) {
    auto* l = ui::form::elided({}, {11, 400, kSecGrey}, row);
    l->setObjectName(QStringLiteral("waste-reasons"));
    mid->addWidget(l);
  }
  lay->addLayout(mid, 1);
  auto* right = new QVBoxLayout;
  right->setSpacing(1);
  auto* qty = ui::form::label({}, {13, 800, kSecRed}, row);
  qty->setObjectName(QStringLiteral("waste-quantity"));
  right->addWidget(qty, 0, Qt::AlignRight);
  // A cost of 0 or less gets no line and no label; as with the reasons, the flag records which
  // kind of row this is.
  const bool cost = numberOf(entry.value("cost_value")) > 0;
  row->setProperty("cost", cost);
  if (cost) {
    auto* c = ui::form::label({}, {11, 400, kSecGrey}, row);
    c->setObjectName(QStringLiteral("waste-cost"));
    right->addWidget(c, 0, Qt::AlignRight);
  }
  lay->addLayout(right);
  // Must come after both flags are set, because the refill compares them with the entry and would
  // otherwise turn down the new row.
  refillWasteItem(row, entry);
  return row;
}

bool DashboardIngredientsSection::refillWasteItem(QWidget* row, const QVariantMap& entry) {
  // Needed before the checks, as both the presence of reasons and the cost decide whether the row
  // fits.
  QStringList reasons;
  for (const QVariant& r : read::list(entry.value("reasons"))) reasons << read::text(r);
  const double cost = numberOf(entry.value("cost_value"));
  // A row has its reasons' and cost's lines or not: another entry may need another row.
  if (!row || row->objectName() != QLatin1String("waste-row") || row->property("avatar") != avatarKey(entry) ||
      row->property("reasons").toBool() != !reasons.isEmpty() || row->property("cost").toBool() != (cost > 0))
    return false;
  auto* name = named<ui::form::ElidingLabel>(row, "row-name");
  auto* qty = named(row, "waste-quantity");
  if (!name || !qty) return false;
  name->setFullText(textOr(entry, "name", QStringLiteral("วัตถุดิบ")));
  // The label is missing on a row built without reasons, which the checks above allow only when
  // the entry has none either.
  if (auto* l = named<ui::form::ElidingLabel>(row, "waste-reasons")) l->setFullText(reasons.join(QStringLiteral(", ")));
  // The minus is put in front of the quantity as text, marking it as taken from stock.
  setTextIfChanged(
      qty, QStringLiteral("-") + formatNumber(numberOf(entry.value("quantity"))) + QLatin1Char(' ') + unitOf(entry));
  if (auto* c = named(row, "waste-cost")) setTextIfChanged(c, secMoney(cost));
  return true;
}

QWidget* DashboardIngredientsSection::buildTopConsumedItem(const QVariantMap& entry, double scale) {
  const auto [row, lay] = rowFrame(QStringLiteral("consumed-row"), 8, "avatar", avatarKey(entry));
  lay->addWidget(ingredientAvatar(entry, 36, row));
  const bool cost = numberOf(entry.value("cost_value")) > 0;
  row->setProperty("cost", cost);
  // Stays null without a cost, and barLines then gives the bar the whole line.
  QLabel* note = nullptr;
  if (cost) {
    note = ui::form::label({}, {10, 400, kSecGrey}, row);
    note->setObjectName(QStringLiteral("row-cost"));
  }
  lay->addLayout(barLines(row, kSecGreen, note), 1);
  refillTopConsumedItem(row, entry, scale);
  return row;
}

bool DashboardIngredientsSection::refillTopConsumedItem(QWidget* row, const QVariantMap& entry, double scale) {
  const double cost = numberOf(entry.value("cost_value"));
  // The cost flag must agree as well: a row made without a cost has no label for one, and one made
  // with it would keep an old amount.
  if (!row || row->objectName() != QLatin1String("consumed-row") || row->property("avatar") != avatarKey(entry) ||
      row->property("cost").toBool() != (cost > 0))
    return false;
  auto* name = named<ui::form::ElidingLabel>(row, "row-name");
  auto* qty = named(row, "row-quantity");
  auto* bar = named<ShareBar>(row, "row-bar");
  if (!name || !qty || !bar) return false;
  const double q = numberOf(entry.value("quantity"));
  name->setFullText(textOr(entry, "name", QStringLiteral("วัตถุดิบ")));
  setTextIfChanged(qty, formatNumber(q) + QLatin1Char(' ') + unitOf(entry));
  // The same scale as for the other rows of the list, so equal quantities have equal bars on any
  // page.
  bar->setShare(barShare(q, scale, 0));
  if (auto* c = named(row, "row-cost")) setTextIfChanged(c, QStringLiteral("ต้นทุน ") + secMoney(cost));
  return true;
}

QWidget* DashboardIngredientsSection::buildRecipeProductCard(const QVariantMap& usage) {
  QWidget* card = ui::form::panel(QStringLiteral("recipe-product-card"), ui::scale::kSlate50, ui::scale::kSlate200, 14);
  auto* col = new QVBoxLayout(card);
  col->setContentsMargins(12, 10, 12, 10);
  col->setSpacing(8);
  auto* top = new QHBoxLayout;
  top->setSpacing(10);
  // Kept for the refill, which accepts only a menu with the same picture.
  card->setProperty("picture", pictureAddress(usage.value("image_url")));
  top->addWidget(buildProductThumbnail(usage.value("image_url"), 40));
  auto* name = ui::form::elided({}, {13, 700, kSecInk}, card);
  name->setObjectName(QStringLiteral("row-name"));
  top->addWidget(name, 1);
  auto* sold = ui::form::pill({}, kSecGreenDark, kSecGreenTile, card, {11, 700}, 9, {8, 2});
  // The height of the row it heads (the picture's).
  sold->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  sold->setObjectName(QStringLiteral("recipe-sold"));
  top->addWidget(sold);
  col->addLayout(top);
  col->addWidget(ui::form::divider(ui::colors::kSlate100, card));
  const QList<QVariantMap> lines = rowsOf(usage.value("ingredients"));
  auto* heading = ui::form::label({}, {11, 600, kSecGrey}, card);
  heading->setObjectName(QStringLiteral("recipe-lines-heading"));
  col->addWidget(heading);
  // The lines sit in a box of their own, where the refill searches for their names and amounts
  // apart from the card's other labels.
  QWidget* box = ui::form::panel(QStringLiteral("recipe-lines"), ui::scale::kWhite, ui::scale::kSlate200, 10, card);
  auto* bl = new QVBoxLayout(box);
  bl->setContentsMargins(10, 4, 10, 4);
  bl->setSpacing(0);
  QVariantList avatars;
  for (int i = 0; i < lines.size(); ++i) {
    if (i > 0) bl->addWidget(ui::form::divider(ui::colors::kSlate100, box));
    const QVariantMap avatar = lineAvatar(lines.at(i));
    // Collected in the order of the lines and stored on the card, so one comparison tells whether
    // the same ingredients stand in the same order.
    avatars.append(avatarKey(avatar));
    auto* r = new QHBoxLayout;
    r->setContentsMargins(0, 4, 0, 4);
    r->setSpacing(8);
    r->addWidget(new ingredients::IngredientAvatar(avatar, 28, false, ingredients::IngredientAvatar::Badge::None, box));
    auto* lineName = ui::form::elided({}, {12, 500, kSecInk}, box);
    lineName->setObjectName(QStringLiteral("line-name"));
    r->addWidget(lineName, 1);
    auto* amount = ui::form::label({}, {12, 700, kSecGreen}, box);
    amount->setObjectName(QStringLiteral("line-amount"));
    r->addWidget(amount);
    bl->addLayout(r);
  }
  card->setProperty("avatars", avatars);
  col->addWidget(box);
  // Writes the texts of the heading and all lines; picture, avatars and line names must be in
  // place for it to accept the card.
  refillRecipeProductCard(card, usage);
  return card;
}

bool DashboardIngredientsSection::refillRecipeProductCard(QWidget* card, const QVariantMap& usage) {
  if (!card || card->objectName() != QLatin1String("recipe-product-card") ||
      card->property("picture").toString() != pictureAddress(usage.value("image_url")))
    return false;
  // The same ingredients, each with the same avatar.
  const QList<QVariantMap> lines = rowsOf(usage.value("ingredients"));
  QVariantList avatars;
  for (const QVariantMap& l : lines) avatars.append(avatarKey(lineAvatar(l)));
  // Equal lists mean the same number of lines, in the same order, with the same avatars, so only
  // texts can differ. An ingredient added, removed or moved needs another card.
  if (card->property("avatars").toList() != avatars) return false;
  auto* name = named<ui::form::ElidingLabel>(card, "row-name");
  auto* sold = named(card, "recipe-sold");
  auto* heading = named(card, "recipe-lines-heading");
  QWidget* box = card->findChild<QWidget*>(QStringLiteral("recipe-lines"));
  if (!name || !sold || !heading || !box) return false;
  // Both searches return the labels in the order in which they were created, which is the order of
  // the lines, so index i belongs to line i in either list.
  const QList<ui::form::ElidingLabel*> names = box->findChildren<ui::form::ElidingLabel*>(QStringLiteral("line-name"));
  const QList<QLabel*> amounts = box->findChildren<QLabel*>(QStringLiteral("line-amount"));
  // Tested before any text is written, so the loop below can use the index without further checks.
  if (names.size() != lines.size() || amounts.size() != lines.size()) return false;
  name->setFullText(textOr(usage, "product_name", QStringLiteral("เมนู")));
  setTextIfChanged(sold, QStringLiteral("ขายได้ %1 จาน").arg(wholeOf(usage.value("sold_qty"))));
  setTextIfChanged(heading, QStringLiteral("วัตถุดิบที่ใช้ไปทั้งหมดในเมนูนี้ (%1 ชนิด):").arg(lines.size()));
  for (int i = 0; i < lines.size(); ++i) {
    const QVariantMap& l = lines.at(i);
    names.at(i)->setFullText(textOr(l, "ingredient_name", QStringLiteral("วัตถุดิบ")));
    setTextIfChanged(amounts.at(i), formatNumber(numberOf(l.value("total_used"))) + QLatin1Char(' ') + unitOf(l));
  }
  return true;
}

QWidget* DashboardIngredientsSection::buildRecipeIngredientCard(const QVariantMap& usage) {
  QWidget* card =
      ui::form::panel(QStringLiteral("recipe-ingredient-card"), ui::scale::kSlate50, ui::scale::kSlate200, 14);
  // The complete entry is the key here: usageRefill keeps the card only for an equal map, so the
  // texts can be written once at build time.
  card->setProperty("entry", usage);
  auto* col = new QVBoxLayout(card);
  col->setContentsMargins(12, 10, 12, 10);
  col->setSpacing(8);
  auto* top = new QHBoxLayout;
  top->setSpacing(10);
  // The avatar reads "name", while the entry may only have "ingredient_name"; the copy leaves the
  // stored entry as it was.
  QVariantMap avatar = usage;
  if (read::absent(avatar.value("name"))) avatar.insert("name", usage.value("ingredient_name"));
  top->addWidget(
      new ingredients::IngredientAvatar(avatar, 38, false, ingredients::IngredientAvatar::Badge::None, card));
  top->addWidget(ui::form::elided(textOr(usage, "ingredient_name", QStringLiteral("วัตถุดิบ")), {13, 700, kSecInk}, card),
                 1);
  const QString unit = unitOf(usage);
  auto* used = ui::form::label(
      QStringLiteral("ใช้ไปรวม ") + formatNumber(numberOf(usage.value("total_used"))) + QLatin1Char(' ') + unit,
      {11, 700, kSecGreenDark}, card);
  // Added to the sheet the label already has, as setting only the new rules would drop its font
  // and ink.
  used->setStyleSheet(
      used->styleSheet() +
      QStringLiteral("background: %1; border-radius: 9px; padding: 2px 8px;").arg(ui::css(kSecGreenTile)));
  top->addWidget(used);
  col->addLayout(top);
  const QList<QVariantMap> products = rowsOf(usage.value("top_products"));
  // Without products the card ends after its heading row, with no divider and no title over
  // nothing.
  if (!products.isEmpty()) {
    col->addWidget(ui::form::divider(ui::colors::kSlate100, card));
    col->addWidget(ui::form::label(QStringLiteral("เมนูที่นำวัตถุดิบนี้ไปใช้มากที่สุด:"), {11, 600, kSecGrey}, card));
    // Chips in rows of a width that fits the card; simple wrapping by count.
    auto* chips = new QWidget(card);
    auto* grid = new QVBoxLayout(chips);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(8);
    QHBoxLayout* line = nullptr;
    for (int i = 0; i < products.size(); ++i) {
      // A new line starts at every third chip: seven products make lines of three, three and one.
      if (i % 3 == 0) {
        line = new QHBoxLayout;
        line->setSpacing(8);
        grid->addLayout(line);
      }
      const QVariantMap& p = products.at(i);
      // The consumed amount comes first, with the quantity only where it is absent. Either way it
      // is shown in the ingredient's unit, not one of the product's.
      const QVariant amount =
          !read::absent(p.value("consumed_amount")) ? p.value("consumed_amount") : p.value("quantity");
      QWidget* chip = ui::form::panel(QStringLiteral("usage-chip"), ui::scale::kWhite, ui::scale::kSlate200, 9, chips);
      auto* cl = new QHBoxLayout(chip);
      cl->setContentsMargins(4, 3, 8, 3);
      cl->setSpacing(5);
      cl->addWidget(buildProductThumbnail(p.value("image_url"), 22));
      cl->addWidget(ui::form::label(textOr(p, "product_name", QStringLiteral("เมนู")) + QStringLiteral(" (") +
                                        formatNumber(numberOf(amount)) + QLatin1Char(' ') + unit + QLatin1Char(')'),
                                    {11, 500, kSecInk}, chip));
      line->addWidget(chip);
      // The stretch closes a full line and also the last, shorter one, so chips keep to the left
      // and are not spread over the width. Of seven it follows the third, sixth and seventh.
      if (i % 3 == 2 || i == products.size() - 1) line->addStretch(1);
    }
    col->addWidget(chips);
  }
  return card;
}

QWidget* DashboardIngredientsSection::buildProductIngredientUsageSection(const QVariantMap& usage) {
  const QList<QVariantMap> byProduct = rowsOf(usage.value("by_product"));
  const QList<QVariantMap> byIngredient = rowsOf(usage.value("by_ingredient"));
  // Only when both views are without rows. If just one is, the card and its switch are built so
  // that the other can be chosen.
  if (byProduct.isEmpty() && byIngredient.isEmpty()) {
    QWidget* empty = buildEmptySectionCard(QStringLiteral("🍲"),
                                           QStringLiteral("ยังไม่พบการตัดสต็อกวัตถุดิบตามสูตร หรือยังไม่ได้ผูกสูตรอาหารกับสินค้า"),
                                           QStringLiteral("การใช้วัตถุดิบตามสูตรอาหาร (Recipe Usage)"));
    // The word matches usageShape, and the missing list makes the next refill build the card
    // again.
    parts_->cards[QStringLiteral("usage")] = {empty, QStringLiteral("empty"), nullptr, nullptr};
    return empty;
  }
  const bool productView = state_->usageView != QLatin1String("by_ingredient");
  QPointer<DashboardIngredientsSection> self(this);
  // The two views' switch, between the heading and the rows.
  const auto viewSwitch = [&](QVBoxLayout* col, QWidget* card) {
    ui::form::TabsLook look;
    look.height = 36;
    look.spacing = 3;
    look.fill = true;
    look.chosenInk = kSecInk;
    look.ink = kSecGrey;
    QWidget* switcher = ui::form::tabs(
        QStringLiteral("usage-switch"),
        {{QStringLiteral("by_product"), QStringLiteral("ดูตามเมนูสินค้า (%1)").arg(byProduct.size())},
         {QStringLiteral("by_ingredient"), QStringLiteral("ดูตามวัตถุดิบ (%1)").arg(byIngredient.size())}},
        state_->usageView == QLatin1String("by_ingredient") ? QStringLiteral("by_ingredient")
                                                            : QStringLiteral("by_product"),
        look, QStringLiteral("usage-"),
        [self](const QString& key) {
          if (!self) return;
          // The view is stored first, since build() reads it to choose rows, page and builders.
          // The build takes away the switch whose handler is still running; clearBody defers its
          // deletion, so the handler can finish.
          self->state_->usageView = key;
          self->build();
        },
        card);
    col->addWidget(switcher);
  };
  // Description, rows and page are picked by the same view. As each view has its own page number,
  // switching back returns to the page that was left.
  return buildPagedCard(productView ? kUsageByProduct : kUsageByIngredient, productView ? byProduct : byIngredient,
                        productView ? &state_->byProductPage : &state_->byIngredientPage,
                        usageShape(usage, state_->usageView), viewSwitch);
}

}  // namespace qv::dashboard
