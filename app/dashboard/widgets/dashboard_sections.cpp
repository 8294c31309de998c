// The dashboard's ranked and hourly sections.
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <cmath>

#include "ui/widgets/form_kit.h"
#include "core/currency_helper.h"
#include "core/value_reader.h"
#include "ui/colour_scale.h"
#include "dashboard/widgets/dashboard_screen.h"
#include "ui/cors_safe_network_image.h"
#include "ui/layout.h"
#include "ui/theme_tokens.h"

namespace qv::dashboard {

namespace {

// Wraps the number in a QVariant because the shared formatter is called with one. The row amounts
// of all four ranked lists pass through here, while the hourly bars use the short currency form
// instead.
QString cash(double v) { return CurrencyHelper::format(QVariant(v)); }

// The hourly strip follows a mouse drag sideways, as a finger moves it.
class HourStripDrag : public QObject {
 public:
  // The scroll area is the parent, so this object lives as long as the area and the caller can
  // create it without keeping a pointer. The filter sits on the viewport because a scroll area
  // receives its mouse input there. Presses on a bar reach it too, since the bars leave mouse
  // events unhandled and Qt passes those up to the parent widget.
  explicit HourStripDrag(QScrollArea* area) : QObject(area), area_(area) {
    area->viewport()->installEventFilter(this);
    area->viewport()->setCursor(Qt::OpenHandCursor);
  }

 protected:
  // Press, move and release form one drag: the press records the pointer and scroll positions, the
  // moves apply the distance between them, the release ends it. Returning true swallows an event,
  // and returning false lets the viewport treat it as usual, as happens with a right click or a
  // move outside a drag.
  bool eventFilter(QObject*, QEvent* e) override {
    QScrollBar* bar = area_->horizontalScrollBar();
    switch (e->type()) {
      case QEvent::MouseButtonPress: {
        auto* m = static_cast<QMouseEvent*>(e);
        if (m->button() != Qt::LeftButton) return false;
        // Screen coordinates are used so that the strip sliding under the pointer can't change the
        // measured distance.
        from_ = m->globalPosition().x();
        start_ = bar->value();
        dragging_ = true;
        area_->viewport()->setCursor(Qt::ClosedHandCursor);
        return true;
      }
      case QEvent::MouseMove: {
        auto* m = static_cast<QMouseEvent*>(e);
        if (!dragging_ || !(m->buttons() & Qt::LeftButton)) return false;
        // The scroll value runs against the pointer. With start_ at 120 and a press at x 500,
        // moving to 460 gives 120 - (460 - 500) = 160, which brings later bars into view. Counting
        // from the press and not from the last move keeps rounding errors from adding up, and
        // QScrollBar limits the value to its own range.
        bar->setValue(int(std::round(start_ - (m->globalPosition().x() - from_))));
        return true;
      }
      case QEvent::MouseButtonRelease:
        if (!dragging_) return false;
        dragging_ = false;
        area_->viewport()->setCursor(Qt::OpenHandCursor);
        return true;
      default: return false;
    }
  }

 private:
  QScrollArea* area_;
  bool dragging_ = false;
  double from_ = 0;
  int start_ = 0;
};

// One bar of the hourly strip: amount label, bar, base line, hour, bills.
class HourBar : public QWidget {
 public:
  // Takes the row by value, so the bar stays valid after the sorted list it came from is gone.
  // scale is shared by all bars of a strip and must be above zero, because paintEvent divides by
  // it; buildHourlySalesSection starts it at 1 for that reason.
  HourBar(QVariantMap row, double scale, int height, QWidget* parent)
      : QWidget(parent), row_(std::move(row)), scale_(scale) {
    setFixedSize(52, height);
    revenue_ = amountOf(row_.value("revenue"));
    // Exact comparison of doubles works here because scale_ is the very value amountOf gave for
    // the best row, not a computed one. Hours that tie for the best are all peaks. If the best
    // hour earned only 0.5, scale stays 1 and no bar is a peak.
    peak_ = revenue_ > 0 && revenue_ == scale_;
  }
  bool isPeak() const { return peak_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QFont f = font();
    f.setPixelSize(10);
    f.setBold(peak_);
    p.setFont(f);
    const QString amount = revenue_ > 0 ? formatShortCurrency(revenue_) : QStringLiteral("-");
    const QRectF amountBox(0, 0, width(), 16);
    if (peak_) {
      p.setPen(Qt::NoPen);
      p.setBrush(QColor::fromRgba(ui::scale::kAmber50));
      p.drawRoundedRect(amountBox.adjusted(2, 0, -2, 0), 6, 6);
    }
    p.setPen(QColor::fromRgba(peak_          ? ui::scale::kAmber700
                              : revenue_ > 0 ? ui::scale::kSlate600
                                             : ui::scale::kSlate300));
    p.drawText(amountBox, Qt::AlignCenter, amount);
    // Works upward from the lower edge: the hour and bill lines with their gaps and the base line
    // take 35.5 px. A 278 px bar widget therefore has its base line at 242.5, and 220.5 px remain
    // between it and the top at 22. The offsets used for the two text lines below must change
    // together with this sum.
    const double top = 22, bottom = height() - 6 - 14 - 2 - 12 - 1.5;
    const double area = bottom - top;
    // The floor of 0.06 keeps a stub visible for an hour without sales: 220.5 * 0.06 is about 13
    // px. An hour with half the best revenue gets 110.25 px.
    const double h = area * std::clamp(revenue_ / scale_, 0.06, 1.0);
    const QRectF bar((width() - 26) / 2.0, bottom - h, 26, h);
    QLinearGradient g(bar.topLeft(), bar.bottomLeft());
    g.setColorAt(0, QColor::fromRgba(peak_ ? ui::scale::kAmber400 : ui::scale::kIndigo300));
    g.setColorAt(1, QColor::fromRgba(peak_ ? ui::scale::kOrange500 : ui::scale::kIndigo500));
    // Rounded at the top only: a rounded box with its lower corners filled.
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    path.addRoundedRect(bar, 6, 6);
    // The plain rectangle starts below the upper curve and squares off the lower corners. It
    // overlaps the rounded box, and only the winding rule set above keeps that overlap filled; the
    // default odd-even rule would leave it hollow. For a very short bar the start moves up to half
    // its height.
    path.addRect(bar.adjusted(0, std::min(6.0, h / 2), 0, 0));
    p.setPen(Qt::NoPen);
    p.fillPath(path, g);
    if (peak_) {
      p.setPen(Qt::white);
      p.drawText(QRectF(bar.left(), bar.top() + 2, bar.width(), 14), Qt::AlignCenter, QStringLiteral("🔥"));
    }
    p.fillRect(QRectF(0, bottom, width(), 1.5), QColor::fromRgba(ui::scale::kSlate200));
    f.setBold(peak_);
    p.setFont(f);
    p.setPen(QColor::fromRgba(peak_ ? ui::scale::kAmber700 : ui::scale::kSlate600));
    p.drawText(QRectF(0, bottom + 6, width(), 14), Qt::AlignCenter, formatHourText(row_.value("hour")));
    const qint64 orders = countOf(row_.value("orders"));
    f.setBold(false);
    p.setFont(f);
    p.setPen(QColor::fromRgba(orders >= 1 ? ui::scale::kSlate400 : ui::scale::kSlate300));
    p.drawText(QRectF(0, bottom + 22, width(), 12), Qt::AlignCenter,
               orders >= 1 ? QStringLiteral("%1 บิล").arg(orders) : QStringLiteral("-"));
  }

 private:
  QVariantMap row_;
  double scale_;
  double revenue_ = 0;
  bool peak_ = false;
};

// Lays out one ranked line: the optional lead, the middle taking all spare width, then the amount
// over its note at the right. lead may be null and is then left out. The layout makes lead and
// middle children of the returned widget, so callers can pass them without a parent. The result
// itself has no parent until it is added somewhere.
QWidget* rankRow(QWidget* lead, QWidget* middle, const QString& amount, const QString& note) {
  auto* w = new QWidget;
  auto* row = new QHBoxLayout(w);
  row->setContentsMargins(0, 6, 0, 6);
  row->setSpacing(10);
  if (lead) row->addWidget(lead);
  row->addWidget(middle, 1);
  auto* right = new QVBoxLayout;
  auto* a = ui::form::label(amount, {13, 800, ui::colors::kSlate900}, w);
  a->setAlignment(Qt::AlignRight);
  right->addWidget(a);
  auto* n = ui::form::label(note, {11, 500, ui::scale::kSlate400}, w);
  n->setAlignment(Qt::AlignRight);
  right->addWidget(n);
  row->addLayout(right);
  return w;
}

}  // namespace

// The frame shared by all five sections. It takes over content by making it a child of the card.
// headerRight may be null, as it is for the cashier section, which has neither a link nor chips.
QWidget* DashboardScreen::buildSectionCard(const QString& icon, QRgb colour, const QString& title,
                                           const QString& subtitle, QWidget* headerRight, QWidget* content) {
  QWidget* card = ui::form::panel(QStringLiteral("section-card"), ui::scale::kWhite, ui::scale::kSlate200, 22);
  auto* col = new QVBoxLayout(card);
  col->setContentsMargins(18, 18, 18, 18);
  col->setSpacing(16);
  const ui::form::Header head =
      ui::form::header(card, ui::form::widgetMark(ui::form::emojiTile(icon, colour, 34, card, 10)), title, subtitle,
                       cardHeadLook({14, 800, ui::colors::kSlate900}, 10, 0), {}, headerRight);
  head.title->setObjectName(QStringLiteral("section-title"));
  col->addLayout(head.layout);
  content->setParent(card);
  col->addWidget(content);
  // Takes up the surplus height when a neighbour in the same row is taller, so the header and
  // content stay at the top of the card.
  col->addStretch(1);
  return card;
}

QWidget* DashboardScreen::buildViewAllLink(int count, QRgb colour, std::function<void()> onTap) {
  return buildHeaderViewAllButton(colour, std::move(onTap), count, true);
}

// Builds the whole block from the present state_ for one of two arrangements. Wide puts products
// and hours in one row, then tables, cashiers and perhaps toppings in a second one; narrow stacks
// the same sections in the same order. The object name tells which arrangement a built box has.
QWidget* DashboardScreen::buildDashboardDetailSections(bool wide) {
  auto* box = new QWidget;
  box->setObjectName(wide ? QStringLiteral("sections-wide") : QStringLiteral("sections-narrow"));
  auto* col = new QVBoxLayout(box);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(16);
  // Only the toppings section disappears when it has no rows; the other four stay and show an
  // empty message. In the wide arrangement the second row then has two equal columns instead of
  // three.
  const bool toppings = !state_->topToppings.isEmpty();
  if (wide) {
    auto* first = new QHBoxLayout;
    first->setSpacing(14);
    // Top alignment lets these two cards keep their own heights. The cards of the second row are
    // added without it, so they stretch to the height of the tallest.
    first->addWidget(buildTopProductsSection(), 1, Qt::AlignTop);
    first->addWidget(buildHourlySalesSection(true), 1, Qt::AlignTop);
    col->addLayout(first);
    auto* second = new QHBoxLayout;
    second->setSpacing(14);
    second->addWidget(buildTableStatsSection(), 1);
    second->addWidget(buildCashierStatsSection(), 1);
    if (toppings) second->addWidget(buildTopToppingsSection(), 1);
    col->addLayout(second);
  } else {
    col->addWidget(buildTopProductsSection());
    col->addWidget(buildHourlySalesSection(false));
    col->addWidget(buildTableStatsSection());
    col->addWidget(buildCashierStatsSection());
    if (toppings) col->addWidget(buildTopToppingsSection());
  }
  return box;
}

// Builds a 44 px framed tile. An empty address gets the plate symbol alone; otherwise the same
// label is handed to the image widget as its fallback. The image is 42 px with a corner radius of
// 9, because the 1 px margin on each side lies inside the tile's 44 px and radius of 10.
QWidget* DashboardScreen::buildProductThumbnail(const QString& url) {
  QWidget* tile = ui::form::panel(QStringLiteral("thumb"), ui::scale::kSlate50, ui::scale::kSlate200, 10);
  tile->setFixedSize(44, 44);
  auto* lay = new QVBoxLayout(tile);
  lay->setContentsMargins(1, 1, 1, 1);
  auto* fallback = ui::form::label(QStringLiteral("🍽"), {18, 400, ui::scale::kSlate400}, tile);
  fallback->setAlignment(Qt::AlignCenter);
  if (url.isEmpty()) {
    lay->addWidget(fallback);
    return tile;
  }
  auto* image = new ui::CorsSafeNetworkImage(fallback, url, tile);
  image->setFit(ui::CorsSafeNetworkImage::Fit::Cover);
  image->setCornerRadius(9);
  image->setFixedSize(42, 42);
  lay->addWidget(image);
  return tile;
}

// Shows the first five products in the order state_ holds them; unlike the table section it
// doesn't sort, so the list must arrive ranked. The crown colours and the flame go by position,
// not by comparing revenue.
QWidget* DashboardScreen::buildTopProductsSection() {
  const QList<QVariantMap>& rows = state_->topProducts;
  auto* col = ui::column({}, 0);
  auto* content = ui::hold(new QWidget, col);
  if (rows.isEmpty()) {
    col->addWidget(buildEmptySection(QStringLiteral("ยังไม่มีข้อมูลเมนูขายดีในช่วงเวลานี้")));
  } else {
    const QList<QVariantMap> shown = rows.mid(0, 5);
    // top scales the bars and sum is the base for the share chips, both taken from the shown rows
    // alone. Revenues of 500, 300 and 200 give top 500 and sum 1000, so the bars fill 1.0, 0.6 and
    // 0.4. Starting top at 1 avoids a division by zero when nothing was earned.
    double top = 1, sum = 0;
    for (const QVariantMap& r : shown) {
      top = std::max(top, amountOf(r.value("revenue")));
      sum += amountOf(r.value("revenue"));
    }
    for (int i = 0; i < shown.size(); ++i) {
      const QVariantMap& r = shown[i];
      const double revenue = amountOf(r.value("revenue"));
      auto* mc = ui::column({}, 4);
      auto* middle = ui::hold(new QWidget, mc);
      auto* nameRow = new QHBoxLayout;
      const QString name = read::absent(r.value("name")) ? QStringLiteral("-") : read::text(r.value("name"));
      nameRow->addWidget(ui::form::label(name, {13, 700, ui::colors::kSlate900}, middle, ui::form::Fit::Elide), 1);
      const int pct = productSharePercent(revenue, sum);
      // A share of zero gets no chip, and the name then has the full width of the line.
      if (pct > 0) {
        auto* chip =
            i == 0
                ? ui::form::pill(QStringLiteral("🔥 %1%").arg(pct), ui::scale::kAmber700, ui::scale::kAmber50, middle)
                : ui::form::pill(QStringLiteral("%1%").arg(pct), ui::scale::kSlate600, ui::colors::kSlate100, middle);
        chip->setObjectName(QStringLiteral("share-chip"));
        nameRow->addWidget(chip);
      }
      mc->addLayout(nameRow);
      mc->addWidget(ui::form::progressBar(std::clamp(revenue / top, 0.04, 1.0),
                                          i == 0   ? ui::scale::kAmber500
                                          : i == 1 ? ui::scale::kBlue500
                                                   : ui::scale::kSlate400,
                                          ui::colors::kSlate100, 4.5, middle));
      QWidget* row = rankRow(buildProductThumbnail(resolveImageUrl(pictureOf(r))), middle, cash(revenue),
                             QString::number(countOf(r.value("qty"))) + QStringLiteral(" จาน"));
      row->setObjectName(QStringLiteral("product-row"));
      if (i > 0) col->addWidget(ui::form::divider(ui::colors::kSlate100));
      col->addWidget(ui::form::tappable(row, [this] { navigateToAllProducts(); }));
    }
  }
  // The link's count comes from soldItemCount, which is given the summary, both spellings of the
  // key and the size of the full list, not the number of rows shown above.
  QWidget* link =
      buildViewAllLink(int(soldItemCount(state_->summary, "productCount", "product_count", state_->allProducts.size())),
                       ui::scale::kAmber500, [this] { navigateToAllProducts(); });
  link->setObjectName(QStringLiteral("products-view-all"));
  return buildSectionCard(QStringLiteral("⭐"), ui::scale::kAmber500, QStringLiteral("เมนูขายดีอันดับต้นๆ"),
                          QStringLiteral("5 อันดับแรก (เรียงตามยอดขายสูงสุด)"), link, content);
}

// Picking a chip only hands the new mode to state_; nothing in this method redraws the strip. The
// mode affects the order of the bars alone, since the scale and the insight line are worked out
// from the unsorted rows.
QWidget* DashboardScreen::buildHourlySalesSection(bool isWide) {
  ui::form::TabsLook look;
  look.px = 11;
  look.padding = QStringLiteral("4px 10px");
  QWidget* chips = ui::form::tabs(
      QStringLiteral("hourly-chips"),
      {{QStringLiteral("peak"), QStringLiteral("🔥 ยอดขายสูงสุด")}, {QStringLiteral("time"), QStringLiteral("⏰ ตามเวลา")}},
      state_->hourlySortMode, look, QStringLiteral("hourly-sort-"),
      [this](const QString& mode) { state_->setHourlySortMode(mode); });
  auto* col = ui::column({}, 12);
  auto* content = ui::hold(new QWidget, col);
  const QList<QVariantMap>& rows = state_->hourlySales;
  if (rows.isEmpty()) {
    QWidget* empty = buildEmptySection(QStringLiteral("ไม่มีข้อมูลยอดขายรายชั่วโมงในช่วงเวลานี้"));
    empty->setFixedHeight(isWide ? 330 : 180);
    col->addWidget(empty);
  } else {
    double scale = 1;
    // The best hour of all rows sets the common scale, so one bar reaches full height and the rest
    // are fractions of it. The start value of 1 keeps the scale positive when every hour is empty.
    for (const QVariantMap& r : rows) scale = std::max(scale, amountOf(r.value("revenue")));
    auto* scroll = new QScrollArea(content);
    scroll->setObjectName(QStringLiteral("hourly-strip"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    const int h = isWide ? 278 : 200;
    scroll->setFixedHeight(h + 12);
    auto* strip = new QWidget;
    auto* sr = new QHBoxLayout(strip);
    sr->setContentsMargins(0, 0, 0, 0);
    sr->setSpacing(8);
    for (const QVariantMap& r : sortedHours(rows, state_->hourlySortMode))
      sr->addWidget(new HourBar(r, scale, h, strip));
    sr->addStretch(1);
    // The strip is filled before it is handed over, because the area isn't resizable here and
    // sizes the strip from its size hint at this call. Twenty-four bars need 24 * 52 + 23 * 8 =
    // 1432 px, and whatever exceeds the viewport is reached by scrolling.
    scroll->setWidget(strip);
    new HourStripDrag(scroll);
    col->addWidget(scroll);
    auto* insight = ui::form::label(QStringLiteral("📈 ") + hourlyInsight(rows), {12, 600, ui::scale::kSlate700},
                                    content, ui::form::Fit::Elide);
    insight->setObjectName(QStringLiteral("hourly-insight"));
    col->addWidget(insight);
  }
  return buildSectionCard(QStringLiteral("🕒"), ui::scale::kIndigo500, QStringLiteral("ยอดขายตามช่วงเวลา (รายชั่วโมง)"),
                          QStringLiteral("แท่งกราฟยอดขายรายชั่วโมง (เลื่อนซ้าย-ขวาได้)"), chips, content);
}

QWidget* DashboardScreen::buildTableStatsSection() {
  // A copy, because the sort below must not reorder the list in state_. The stable sort leaves
  // rows with equal revenue in the order state_ has them.
  QList<QVariantMap> rows = state_->tableStats;
  std::stable_sort(rows.begin(), rows.end(), [](const QVariantMap& a, const QVariantMap& b) {
    return amountOf(a.value("revenue")) > amountOf(b.value("revenue"));
  });
  auto* col = ui::column({}, 0);
  auto* content = ui::hold(new QWidget, col);
  if (rows.isEmpty()) {
    col->addWidget(buildEmptySection(QStringLiteral("ไม่มีข้อมูลยอดขายรายโต๊ะในช่วงเวลานี้")));
  } else {
    const QList<QVariantMap> shown = rows.mid(0, 5);
    for (int i = 0; i < shown.size(); ++i) {
      const QVariantMap& r = shown[i];
      // The counter rule of the dining card: walk-in and take-away are the
      // counter's, every other row a table's.
      const SalesChannel channel = salesChannelOf(r);
      // True for walk-in as well as take-away, despite the name: both get the bag and the amber
      // tile. The line under the name still tells the two apart by channel.
      const bool takeaway = channel != SalesChannel::Table;
      auto* mc = ui::column({}, 0);
      auto* middle = ui::hold(new QWidget, mc);
      const QString name = read::absent(r.value("table")) ? QStringLiteral("Walk-in") : read::text(r.value("table"));
      mc->addWidget(ui::form::label(name, {13, 700, ui::colors::kSlate900}, middle, ui::form::Fit::Elide));
      auto* kind = ui::form::label(channel == SalesChannel::Takeaway ? QStringLiteral("สั่งกลับบ้าน (Takeaway)")
                                   : channel == SalesChannel::WalkIn ? QStringLiteral("หน้าร้าน (Walk-in)")
                                                                     : QStringLiteral("ทานที่ร้าน (Dine-in)"),
                                   {11, 400, ui::colors::kSlate500}, middle, ui::form::Fit::Elide);
      kind->setObjectName(QStringLiteral("table-row-kind"));
      mc->addWidget(kind);
      QWidget* row =
          rankRow(ui::form::emojiTile(takeaway ? QStringLiteral("🛍") : QStringLiteral("🪑"),
                                      takeaway ? ui::scale::kAmber500 : ui::scale::kBlue500, 38, nullptr, 10),
                  middle, cash(amountOf(r.value("revenue"))),
                  QString::number(countOf(r.value("orders"))) + QStringLiteral(" บิล"));
      row->setObjectName(QStringLiteral("table-row"));
      if (i > 0) col->addWidget(ui::form::divider(ui::colors::kSlate100));
      col->addWidget(ui::form::tappable(row, [this] { navigateToAllTables(); }));
    }
    col->addSpacing(14);
    // Counts and averages cover all rows, not just the five above. With eight rows the list shows
    // five and this line says 8.
    auto* strip = ui::form::label(QStringLiteral("สถิติ %1 ช่องทาง | ยอดเฉลี่ย ฿%2 / บิล")
                                      .arg(rows.size())
                                      .arg(averagePerBillWhole(state_->tableStats)),
                                  {11, 600, ui::scale::kBlue700}, content, ui::form::Fit::Elide);
    strip->setObjectName(QStringLiteral("table-summary"));
    col->addWidget(strip);
  }
  QWidget* link =
      buildViewAllLink(int(state_->tableStats.size()), ui::scale::kBlue500, [this] { navigateToAllTables(); });
  link->setObjectName(QStringLiteral("tables-view-all"));
  return buildSectionCard(QStringLiteral("🪑"), ui::scale::kBlue500, QStringLiteral("สถิติแยกตามโต๊ะและประเภท"),
                          QStringLiteral("5 อันดับแรก (เรียงตามยอดขายสูงสุด)"), link, content);
}

// Lists every cashier in the order of state_, with no cap, no link and no tap action, unlike the
// other ranked sections.
QWidget* DashboardScreen::buildCashierStatsSection() {
  const QList<QVariantMap>& rows = state_->cashierStats;
  auto* col = ui::column({}, 0);
  auto* content = ui::hold(new QWidget, col);
  if (rows.isEmpty()) {
    col->addWidget(buildEmptySection(QStringLiteral("ไม่มีข้อมูลสถิติพนักงานในช่วงเวลานี้")));
  } else {
    for (int i = 0; i < rows.size(); ++i) {
      const QVariantMap& r = rows[i];
      const QString name = read::absent(r.value("name")) ? QStringLiteral("พนักงานทั่วไป") : read::text(r.value("name"));
      // The initial is the first character of the name. A missing name has already become the
      // default staff name and gives that one's initial, so the U appears only for a name that is
      // present but empty.
      auto* avatar =
          ui::form::label(name.isEmpty() ? QStringLiteral("U") : name.left(1), {14, 800, ui::scale::kEmerald600});
      avatar->setFixedSize(36, 36);
      avatar->setAlignment(Qt::AlignCenter);
      // The new rules are appended because setStyleSheet replaces the whole sheet, and the label's
      // font and colour would be lost. A radius of 18 on a 36 px square makes a circle.
      avatar->setStyleSheet(avatar->styleSheet() +
                            QStringLiteral("background: %1; border-radius: 18px;").arg(ui::css(ui::scale::kEmerald50)));
      auto* mc = ui::column({}, 0);
      auto* middle = ui::hold(new QWidget, mc);
      mc->addWidget(ui::form::label(name, {13, 700, ui::colors::kSlate900}, middle, ui::form::Fit::Elide));
      mc->addWidget(ui::form::label(QStringLiteral("ผู้รับออเดอร์ / แคชเชียร์"), {11, 400, ui::colors::kSlate500}, middle,
                                    ui::form::Fit::Elide));
      if (i > 0) col->addWidget(ui::form::divider(ui::colors::kSlate100));
      col->addWidget(rankRow(avatar, middle, cash(amountOf(r.value("revenue"))),
                             QString::number(countOf(r.value("orders"))) + QStringLiteral(" บิล")));
    }
    col->addSpacing(14);
    col->addWidget(ui::form::label(
        QStringLiteral("✔ พนักงานประจำกะ %1 คน | ยอดเฉลี่ย ฿%2 / บิล").arg(rows.size()).arg(averagePerBillWhole(rows)),
        {11, 600, ui::scale::kEmerald600}, content, ui::form::Fit::Elide));
  }
  return buildSectionCard(QStringLiteral("👥"), ui::scale::kEmerald500, QStringLiteral("สถิติยอดขายตามพนักงานแคชเชียร์"),
                          QStringLiteral("ยอดรวมและจำนวนบิลที่พนักงานแต่ละคนบันทึก"), nullptr, content);
}

// Has no branch for an empty list, since buildDashboardDetailSections calls it only when there are
// toppings. At most three rows are shown, in the order state_ holds them.
QWidget* DashboardScreen::buildTopToppingsSection() {
  auto* col = ui::column({}, 0);
  auto* content = ui::hold(new QWidget, col);
  const QList<QVariantMap> shown = state_->topToppings.mid(0, 3);
  for (int i = 0; i < shown.size(); ++i) {
    const QVariantMap& r = shown[i];
    const QString name = read::absent(r.value("name")) ? QStringLiteral("-") : read::text(r.value("name"));
    auto* middle = ui::form::label(name, {13, 700, ui::colors::kSlate900}, nullptr, ui::form::Fit::Elide);
    if (i > 0) col->addWidget(ui::form::divider(ui::colors::kSlate100));
    QWidget* row =
        rankRow(buildProductThumbnail(resolveImageUrl(pictureOf(r))), middle, cash(amountOf(r.value("revenue"))),
                QString::number(countOf(r.value("qty"))) + QStringLiteral(" รายการ"));
    row->setObjectName(QStringLiteral("topping-row"));
    col->addWidget(ui::form::tappable(row, [this] { navigateToAllToppings(); }));
  }
  QWidget* link =
      buildViewAllLink(int(soldItemCount(state_->summary, "toppingCount", "topping_count", state_->allToppings.size())),
                       ui::scale::kPink500, [this] { navigateToAllToppings(); });
  link->setObjectName(QStringLiteral("toppings-view-all"));
  return buildSectionCard(QStringLiteral("🧁"), ui::scale::kPink500, QStringLiteral("ท็อปปิ้ง / ตัวเลือกขายดี"),
                          QStringLiteral("3 อันดับแรก (เรียงตามจำนวนที่สั่ง)"), link, content);
}

}  // namespace qv::dashboard
