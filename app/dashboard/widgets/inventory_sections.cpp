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
#include <memory>
#include <type_traits>
#include <cmath>

#include "core/currency_helper.h"
#include "core/value_reader.h"
#include "dashboard/dashboard_palette.h"
#include "dashboard/dashboard_report.h"
#include "dashboard/inventory_figures.h"
#include "dashboard/widgets/dashboard_kit.h"
#include "dashboard/widgets/inventory_kit.h"
#include "ingredients/widgets/ingredient_elements.h"
#include "ui/cors_safe_network_image.h"
#include "ui/theme_tokens.h"
#include "ui/zarvopos_loading.h"

namespace qv::dashboard {

namespace pal = dashboard_palette;
using namespace inventory;

namespace {

constexpr QRgb kSecInk = ui::colors::kSlate900;
constexpr QRgb kSecGrey = ui::colors::kSlate500;
constexpr QRgb kSecBlue = ui::colors::kInfo;
constexpr QRgb kSecAmber = 0xFFB45309;
constexpr QRgb kSecOrange = 0xFFEA580C;
constexpr QRgb kSecOrangeDark = 0xFFC2410C;
constexpr QRgb kSecOrangeLine = 0xFFFED7AA;
constexpr QRgb kSecRed = ui::colors::kError;
constexpr QRgb kSecRedLine = 0xFFFECACA;
constexpr QRgb kSecGreen = ui::colors::kSuccess;
constexpr QRgb kSecGreenDark = ui::colors::kBrandGreenDark;
constexpr QRgb kSecGreenTile = ui::colors::kBrandGreenPale;

QString secMoney(double v) { return CurrencyHelper::format(v); }

QList<QVariantMap> listOf(const QVariantMap& m, const char* key) { return rowsOf(m.value(QLatin1String(key))); }

QWidget* sectionCard(const QString& name, QRgb border = pal::kSlate200) {
  auto* card = new QWidget;
  card->setObjectName(name);
  card->setAttribute(Qt::WA_StyledBackground);
  card->setStyleSheet(QStringLiteral("#%1 { background: white; border: 1px solid %2; border-radius: 18px; }")
                          .arg(name, ui::css(border)));
  return card;
}

// A card's heading: icon tile, title over a line, and a right-hand part.
QHBoxLayout* cardHeading(QWidget* card, const QString& icon, QRgb iconInk, QRgb tile, const QString& title,
                         QRgb titleInk, const QString& line, QWidget* right) {
  auto* row = new QHBoxLayout;
  row->setSpacing(10);
  row->addWidget(new SymbolTile(icon, 17, iconInk, 34, tile, 10, card));
  auto* texts = new QVBoxLayout;
  texts->setSpacing(1);
  auto* title_ = plainLine(title, 14, 800, titleInk, card);
  title_->setObjectName(QStringLiteral("card-title"));
  texts->addWidget(title_);
  texts->addWidget(plainLine(line, 11, 400, kSecGrey, card));
  row->addLayout(texts, 1);
  if (right) row->addWidget(right, 0, Qt::AlignTop);
  return row;
}

// The badge's tone: gold, silver and bronze for the first three.
void styleRankBadge(QLabel* b, int rank) {
  struct Tone {
    QRgb ink, fill;
  };
  static const Tone kTones[] = {{0xFFB45309, 0xFFFEF3C7}, {0xFF475569, ui::colors::kSlate100}, {0xFFC2410C, 0xFFFFEDD5}};
  const int tone = std::clamp(rank, 0, 3);
  const Tone t = tone < 3 ? kTones[tone] : Tone{ui::colors::kSlate500, 0xFFF8FAFC};
  b->setText(QString::number(rank + 1));
  if (b->property("tone").isValid() && b->property("tone").toInt() == tone) return;
  b->setProperty("tone", tone);
  b->setStyleSheet(QStringLiteral("color: %1; font-size: 12px; font-weight: 800; background: %2; border-radius: 7px;")
                       .arg(ui::css(t.ink), ui::css(t.fill)));
}

QLabel* rankBadge(int rank, int size) {
  auto* b = new QLabel;
  b->setTextFormat(Qt::PlainText);
  b->setObjectName(QStringLiteral("rank-badge"));
  b->setFixedSize(size, size);
  b->setAlignment(Qt::AlignCenter);
  styleRankBadge(b, rank);
  return b;
}

// One line cut with an ellipsis at the width it gets, whose text a reused
// row can change.
// A rounded bar of a share (0..1) of its width, on a track.
class ShareBar : public QWidget {
 public:
  ShareBar(double share, QRgb fill, QRgb track, int height, QWidget* parent)
      : QWidget(parent), fill_(fill), track_(track) {
    setFixedHeight(height);
    setObjectName(QStringLiteral("row-bar"));
    setShare(share);
  }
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
  auto* tile = new QWidget;
  tile->setObjectName(QStringLiteral("thumb"));
  tile->setFixedSize(size, size);
  tile->setAttribute(Qt::WA_StyledBackground);
  tile->setStyleSheet(QStringLiteral("#thumb { background: %1; border: 1px solid %2; border-radius: %3px; }")
                          .arg(ui::css(pal::kSlate50), ui::css(pal::kSlate200))
                          .arg(int(std::round(size * 0.24))));
  auto* lay = new QVBoxLayout(tile);
  lay->setContentsMargins(1, 1, 1, 1);
  auto* fallback = new SymbolTile(symbol, std::max(10, size / 2), pal::kSlate400, size - 2, 0, 0, tile);
  fallback->setObjectName(QStringLiteral("thumb-symbol"));
  if (url.isEmpty()) {
    lay->addWidget(fallback);
    return tile;
  }
  auto* image = new ui::CorsSafeNetworkImage(fallback, url, tile);
  image->setObjectName(QStringLiteral("thumb-picture"));
  image->setFit(ui::CorsSafeNetworkImage::Fit::Cover);
  image->setCornerRadius(std::max(2, int(std::round(size * 0.24)) - 1));
  image->setFixedSize(size - 2, size - 2);
  lay->addWidget(image);
  return tile;
}

QLabel* statusBadge(const QString& text, QRgb ink, QRgb fill, QRgb border) {
  auto* b = plainText(text, 11, 700, ink);
  b->setObjectName(QStringLiteral("stock-badge"));
  // It has a sheet for its pill anyway: the ink goes in it too.
  b->setStyleSheet(QStringLiteral("color: %1; background: %2; border: 1px solid %3; border-radius: 9px; "
                                  "padding: 2px 8px;")
                       .arg(ui::css(ink), ui::css(fill), ui::css(border)));
  return b;
}

using RowBuild = std::function<QWidget*(const QVariantMap&, int)>;

// The rows of a page, between dividers of their colour (none for 0), in
// place of the rows the layout held.
void fillPage(QVBoxLayout* lay, const QList<QVariantMap>& rows, int stored, QRgb dividerColour, const RowBuild& build) {
  while (QLayoutItem* item = lay->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  const int page = shownPage(stored, int(rows.size()));
  const QList<QVariantMap> shown = pageRows(rows, stored);
  for (int i = 0; i < shown.size(); ++i) {
    if (i > 0 && dividerColour) lay->addWidget(plainDivider(dividerColour));
    lay->addWidget(build(shown.at(i), page * kPageSize + i));
  }
}

// The day columns, drawn by one widget rather than four labels and a bar a
// day: a value over a bar over the date (and a line under it), bottom
// aligned, each column as wide as its widest part, 12 px apart.
class DayColumns : public QWidget {
 public:
  struct Day {
    QString value, date, under;
    double bar;
  };
  DayColumns(QList<Day> days, int barWidth, int height, QRgb top, QRgb bottom, QWidget* parent = nullptr)
      : QWidget(parent), days_(std::move(days)), barWidth_(barWidth), top_(top), bottom_(bottom) {
    setObjectName(QStringLiteral("day-columns"));
    valueFont_ = font(10, 700);
    dateFont_ = font(10, 500);
    underFont_ = font(9, 400);
    const QFontMetrics vm(valueFont_), dm(dateFont_), um(underFont_);
    int x = 0;
    for (const Day& d : days_) {
      int w = std::max({barWidth_, vm.horizontalAdvance(d.value), dm.horizontalAdvance(d.date),
                        d.under.isEmpty() ? 0 : um.horizontalAdvance(d.under)});
      lefts_.append(x);
      widths_.append(w);
      x += w + kGap;
    }
    width_ = std::max(0, x - kGap);
    setMinimumSize(width_, height);
    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
  }
  QSize sizeHint() const override { return {width_, minimumHeight()}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QFontMetrics vm(valueFont_), dm(dateFont_), um(underFont_);
    for (int i = 0; i < days_.size(); ++i) {
      const Day& d = days_.at(i);
      const int left = lefts_.at(i), w = widths_.at(i);
      int y = height();
      if (!d.under.isEmpty()) {
        y -= um.height();
        p.setFont(underFont_);
        p.setPen(QColor::fromRgba(pal::kSlate400));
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
      const QRectF bar(left + (w - barWidth_) / 2.0, y, barWidth_, bh);
      QLinearGradient g(bar.topLeft(), bar.bottomLeft());
      g.setColorAt(0, QColor::fromRgba(top_));
      g.setColorAt(1, QColor::fromRgba(bottom_));
      p.setPen(Qt::NoPen);
      p.setBrush(g);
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

// A horizontally scrolling strip of day columns.
QWidget* dayStrip(const QList<QVariantMap>& days, const char* key, double full, int height, bool wide, QRgb top,
                  QRgb bottom, const std::function<QString(const QVariantMap&)>& valueText,
                  const std::function<QString(const QVariantMap&)>& underText) {
  const double scale = scaleMax(days, key);
  auto* scroll = new QScrollArea;
  scroll->setObjectName(QStringLiteral("day-strip"));
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setFixedHeight(height + 14);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setWidgetResizable(true);
  scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
  scroll->viewport()->setAutoFillBackground(false);
  QList<DayColumns::Day> columns;
  columns.reserve(days.size());
  for (const QVariantMap& d : days)
    columns.append({valueText(d), dayLabel(read::text(d.value("date"))), underText ? underText(d) : QString(),
                    dailyBarHeight(numberOf(d.value(QLatin1String(key))), scale, full)});
  auto* strip = new DayColumns(std::move(columns), wide ? 36 : 28, height, top, bottom);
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
  body = new QWidget(self);
  self->layout()->addWidget(body);
}

// The shown page's rows in a box of their own, then (after `gap` px) the
// pager when there are more than five or `pagerWhenFew`. A page step stores
// the page in the section's state and refills only the box and the pager's
// texts, while the section lives; the card around them stays.
template <class State>
void addPagedList(QVBoxLayout* col, QWidget* section, State* state, int State::*page, const QList<QVariantMap>& rows,
                  QRgb dividerColour, RowBuild build, QRgb accent, int gap, bool pagerWhenFew, int spacing = 0) {
  auto* box = new QWidget;
  box->setObjectName(QStringLiteral("page-rows"));
  auto* lay = new QVBoxLayout(box);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->setSpacing(spacing);
  fillPage(lay, rows, state->*page, dividerColour, build);
  col->addWidget(box);
  const int count = int(rows.size());
  if (!pagerWhenFew && count <= kPageSize) return;
  if (gap > 0) col->addSpacing(gap);
  const QPointer<QWidget> guard(section), boxGuard(box);
  const auto bar = std::make_shared<QPointer<QWidget>>();
  *bar = buildPaginationBar(accent, shownPage(state->*page, count),
                            [guard, boxGuard, lay, bar, state, page, rows, dividerColour, build](int picked) {
                              if (!guard || !boxGuard) return;
                              state->*page = picked;
                              boxGuard->setUpdatesEnabled(false);
                              fillPage(lay, rows, picked, dividerColour, build);
                              boxGuard->setUpdatesEnabled(true);
                              setPaginationBarPage(*bar, shownPage(picked, int(rows.size())));
                            },
                            count);
  col->addWidget(*bar);
}

QString unitOf(const QVariantMap& m) { return textOr(m, "base_unit", QStringLiteral("หน่วย")); }

}  // namespace

double dailyBarHeight(double value, double scale, double full) {
  return full * std::clamp(scale > 0 ? value / scale : 0.0, 0.08, 1.0);
}

// ====================================================================== products

DashboardProductsSection::DashboardProductsSection(QVariantMap report, bool wide, bool loading, QString periodLabel,
                                                   int width, ProductsSectionState* state, QWidget* parent)
    : QWidget(parent), report_(std::move(report)), wide_(wide), loading_(loading), label_(std::move(periodLabel)),
      width_(width), state_(state) {
  setObjectName(QStringLiteral("products-section"));
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  build();
}

void DashboardProductsSection::build() {
  clearBody(this, body_);
  auto* col = new QVBoxLayout(body_);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  if (loading_ && report_.isEmpty()) {
    col->addWidget(loadingView(kLoading));
    return;
  }
  const QVariantMap s = objectOf(report_.value("summary"));
  col->addWidget(new DashboardSectionBanner(
      QStringLiteral("📦"), kSecBlue, 0xFFEFF6FF, kTitle,
      label_.isEmpty() ? QStringLiteral("ความเคลื่อนไหวสินค้าสำเร็จรูปและยอดคงเหลือในคลัง")
                       : QStringLiteral("ช่วงเวลา: ") + label_ + QStringLiteral(" • ความเคลื่อนไหวสินค้าสำเร็จรูปและยอดคงเหลือ"),
      QStringLiteral("📦 ") + (label_.isEmpty() ? QStringLiteral("คลังสินค้า") : label_), 0xFFDBEAFE, 0xFF1E3A8A,
      body_));
  col->addSpacing(14);
  const auto count = [&](const char* key, const QString& unit) {
    return QString::number(wholeOf(s.value(QLatin1String(key)))) + unit;
  };
  const QList<KpiCardData> cards{
      {QStringLiteral("ยอดขาย/ตัดสต็อกออก"), count("total_sold_units", QStringLiteral(" ชิ้น")),
       QStringLiteral("ขายออกในงวดที่เลือก"), QStringLiteral("📈"), ui::colors::kWarning, 0xFFFFFBEB},
      {QStringLiteral("ยอดสต็อกพร้อมขาย"), count("total_inventory_items", QStringLiteral(" ชิ้น")),
       QStringLiteral("รวมสินค้าทั้งหมดในคลัง"), QStringLiteral("📦"), ui::colors::kInfo, 0xFFEFF6FF},
      {QStringLiteral("มูลค่าสต็อกคงเหลือ"), secMoney(numberOf(s.value("total_inventory_value"))),
       QStringLiteral("คำนวณจากต้นทุน/ราคาขาย"), QStringLiteral("👛"), 0xFF059669, 0xFFECFDF5},
      {QStringLiteral("รายได้จากการขายรวม"), secMoney(numberOf(s.value("total_sold_revenue"))),
       QStringLiteral("ยอดขายสุทธิในงวด"), QStringLiteral("🪙"), 0xFF7C3AED, 0xFFF5F3FF},
      {QStringLiteral("สินค้าใกล้หมด (สต็อกต่ำ)"), count("low_stock_count", QStringLiteral(" รายการ")),
       QStringLiteral("คงเหลือน้อยกว่าเกณฑ์เตือน"), QStringLiteral("⚠️"), 0xFFEA580C, 0xFFFFF7ED},
      {QStringLiteral("สินค้าหมดสต็อก (Out)"), count("out_of_stock_count", QStringLiteral(" รายการ")),
       QStringLiteral("ยอดคงเหลือ 0 ชิ้น"), QStringLiteral("⛔"), ui::colors::kError, 0xFFFEF2F2}};
  col->addWidget(new AdaptiveKpiSection(cards, wide_, width_, &state_->kpiIndex, body_));
  col->addSpacing(16);
  if (wide_) {
    col->addWidget(twoColumns(buildDailyTrendCard(), buildTopSellingProductsCard()));
  } else {
    col->addWidget(buildDailyTrendCard());
    col->addSpacing(16);
    col->addWidget(buildTopSellingProductsCard());
  }
  if (!listOf(report_, "low_stock_alerts").isEmpty()) {
    col->addSpacing(16);
    col->addWidget(buildProductLowStockTable());
  }
}

QWidget* DashboardProductsSection::buildDailyTrendCard() {
  const QList<QVariantMap> days = listOf(report_, "daily_sales_trend");
  static const QString kDailyTitle = QStringLiteral("แนวโน้มการตัดสต็อก & ยอดขายรายวัน");
  if (days.isEmpty())
    return buildEmptySectionCard(QStringLiteral("📊"), QStringLiteral("ยังไม่มีสถิติรายวันในช่วงเวลาที่เลือก"), kDailyTitle);
  QWidget* card = sectionCard(QStringLiteral("product-daily-card"));
  auto* col = new QVBoxLayout(card);
  col->setContentsMargins(14, 12, 14, 12);
  col->addLayout(cardHeading(card, QStringLiteral("📈"), kSecBlue, 0xFFEFF6FF, kDailyTitle, kSecInk,
                             QStringLiteral("สถิติจำนวนชิ้นที่ขายออกและรายได้ในแต่ละวัน"), nullptr));
  col->addWidget(dayStrip(
      days, "sold_qty", kBarFull, 140, wide_, 0xFF3B82F6, 0xFF1D4ED8,
      [](const QVariantMap& d) { return QString::number(wholeOf(d.value("sold_qty"))); },
      [](const QVariantMap& d) { return secMoney(numberOf(d.value("revenue"))); }));
  return card;
}

namespace {

QString topProductPicture(const QVariantMap& product) {
  const QVariant image = product.value("image_url");
  return read::absent(image) ? QString() : read::text(image).trimmed();
}

QString topProductSales(const QVariantMap& product) {
  return QStringLiteral("ยอดขาย ") + secMoney(numberOf(product.value("revenue"))) + QStringLiteral(" • เหลือ ") +
         QString::number(wholeOf(product.value("current_stock")));
}

}  // namespace

QWidget* DashboardProductsSection::buildTopProductRow(int rank, const QVariantMap& product, double q) {
  auto* row = new QWidget;
  row->setObjectName(QStringLiteral("top-product-row"));
  auto* lay = new QHBoxLayout(row);
  lay->setContentsMargins(0, 8, 0, 8);
  lay->setSpacing(10);
  lay->addWidget(rankBadge(rank, 24));
  const QString url = topProductPicture(product);
  row->setProperty("picture", url);
  lay->addWidget(pictureSquare(url, 36, QStringLiteral("🍽")));
  auto* mid = new QVBoxLayout;
  mid->setSpacing(4);
  auto* top = new QHBoxLayout;
  auto* name = new ElidedText(textOr(product, "name", QStringLiteral("สินค้า")), 13, 700, kSecInk, row);
  name->setObjectName(QStringLiteral("row-name"));
  top->addWidget(name, 1);
  const QVariant qv = product.value("quantity");
  auto* qty = plainText(QString::number(wholeOf(qv)) + QStringLiteral(" ชิ้น"), 12, 700, kSecBlue, row);
  qty->setObjectName(QStringLiteral("row-quantity"));
  top->addWidget(qty);
  mid->addLayout(top);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(new ShareBar(barShare(numberOf(qv), q, 0), kSecBlue, ui::colors::kSlate100, 5, row), 1);
  auto* sales = plainText(topProductSales(product), 10, 400, kSecGrey, row);
  sales->setObjectName(QStringLiteral("row-sales"));
  bottom->addWidget(sales);
  mid->addLayout(bottom);
  lay->addLayout(mid, 1);
  return row;
}

bool DashboardProductsSection::refillTopProductRow(QWidget* row, int rank, const QVariantMap& product, double q) {
  // A row keeps its picture: another picture is another row.
  if (!row || row->objectName() != QLatin1String("top-product-row") ||
      row->property("picture").toString() != topProductPicture(product))
    return false;
  auto* badge = row->findChild<QLabel*>(QStringLiteral("rank-badge"));
  auto* name = dynamic_cast<ElidedText*>(row->findChild<QLabel*>(QStringLiteral("row-name")));
  auto* qty = row->findChild<QLabel*>(QStringLiteral("row-quantity"));
  auto* bar = dynamic_cast<ShareBar*>(row->findChild<QWidget*>(QStringLiteral("row-bar")));
  auto* sales = row->findChild<QLabel*>(QStringLiteral("row-sales"));
  if (!badge || !name || !qty || !bar || !sales) return false;
  styleRankBadge(badge, rank);
  name->setFullText(textOr(product, "name", QStringLiteral("สินค้า")));
  const QVariant qv = product.value("quantity");
  qty->setText(QString::number(wholeOf(qv)) + QStringLiteral(" ชิ้น"));
  bar->setShare(barShare(numberOf(qv), q, 0));
  sales->setText(topProductSales(product));
  return true;
}

QWidget* DashboardProductsSection::buildTopSellingProductsCard() {
  const QList<QVariantMap> rows = listOf(report_, "top_selling_products");
  if (rows.isEmpty())
    return buildEmptySectionCard(QStringLiteral("🏆"), QStringLiteral("ยังไม่พบรายการขายสินค้าในช่วงเวลาที่เลือก"),
                                 QStringLiteral("อันดับสินค้าขายดีที่สุด (Top Sellers)"));
  const double q = scaleMax(rows, "quantity");
  QWidget* card = sectionCard(QStringLiteral("product-top-card"));
  auto* col = new QVBoxLayout(card);
  col->setContentsMargins(14, 12, 14, 12);
  col->setSpacing(0);
  QPointer<DashboardProductsSection> self(this);
  QWidget* link = buildHeaderViewAllButton(kSecAmber, [self, rows, q] {
    if (!self) return;
    showSearchableModal(self, QStringLiteral("🏆"), 0xFFFEF3C7, kSecAmber,
                        [q](const QVariantMap& item, int position) { return buildTopProductRow(position, item, q); },
                        rows, [](const QVariantMap& item) { return textOr(item, "name", QString()); },
                        QStringLiteral("เรียงตามยอดขายและการตัดสต็อก"), kTopListTitle,
                        [q](QWidget* row, const QVariantMap& item, int position) {
                          return refillTopProductRow(row, position, item, q);
                        });
  }, int(rows.size()));
  col->addLayout(cardHeading(card, QStringLiteral("🏆"), kSecAmber, 0xFFFEF3C7, kTopTitle, kSecInk,
                             QStringLiteral("แสดง 5 อันดับแรกต่อหน้า (เรียงตามยอดตัดสต็อก)"), link));
  col->addSpacing(6);
  addPagedList(col, this, state_, &ProductsSectionState::topPage, rows, ui::colors::kSlate100,
               [q](const QVariantMap& r, int rank) { return buildTopProductRow(rank, r, q); }, kSecAmber, 8, true);
  return card;
}

QWidget* DashboardProductsSection::buildProductLowStockRow(const QVariantMap& product) {
  auto* row = new QWidget;
  row->setObjectName(QStringLiteral("low-stock-row"));
  auto* lay = new QHBoxLayout(row);
  lay->setContentsMargins(0, 8, 0, 8);
  lay->setSpacing(10);
  const qint64 stock = wholeOf(product.value("current_stock"));
  const QVariant minimum =
      read::absent(product.value("minimum_stock")) ? product.value("min_stock") : product.value("minimum_stock");
  lay->addWidget(pictureSquare(pictureAddress(product.value("image_url")), 36, QStringLiteral("📦")));
  auto* mid = new QVBoxLayout;
  mid->setSpacing(1);
  auto* name = plainLine(textOr(product, "name", QStringLiteral("สินค้า")), 13, 700, kSecInk, row);
  name->setObjectName(QStringLiteral("row-name"));
  mid->addWidget(name);
  auto* min = plainText(QStringLiteral("เกณฑ์ขั้นต่ำ: ") + QString::number(wholeOf(minimum)) + QStringLiteral(" ชิ้น"),
                        11, 400, kSecGrey, row);
  min->setObjectName(QStringLiteral("row-minimum"));
  mid->addWidget(min);
  lay->addLayout(mid, 1);
  const bool out = stock < 1;
  lay->addWidget(statusBadge(QString::number(stock) + QStringLiteral(" ชิ้น"), out ? kSecRed : kSecOrange,
                             out ? 0xFFFEF2F2 : 0xFFFFF7ED, out ? kSecRedLine : kSecOrangeLine));
  return row;
}

QWidget* DashboardProductsSection::buildProductLowStockTable() {
  const QList<QVariantMap> rows = listOf(report_, "low_stock_alerts");
  QWidget* card = sectionCard(QStringLiteral("product-low-card"), kSecOrangeLine);
  auto* col = new QVBoxLayout(card);
  col->setContentsMargins(14, 12, 14, 12);
  col->setSpacing(0);
  QPointer<DashboardProductsSection> self(this);
  QWidget* link = buildHeaderViewAllButton(kSecOrangeDark, [self, rows] {
    if (!self) return;
    showSearchableModal(self, QStringLiteral("🔔"), 0xFFFFF7ED, kSecOrange,
                        [](const QVariantMap& item, int) { return buildProductLowStockRow(item); }, rows,
                        [](const QVariantMap& item) { return textOr(item, "name", QString()); },
                        QStringLiteral("จุดสั่งซื้อและสินค้าที่ต้องเติม"), kLowListTitle);
  }, int(rows.size()));
  col->addLayout(cardHeading(card, QStringLiteral("🔔"), kSecOrange, 0xFFFFF7ED, kLowTitle, kSecOrangeDark,
                             QStringLiteral("แสดง 5 รายการต่อหน้า (จุดสั่งซื้อ / ขาดสต็อก)"), link));
  col->addSpacing(6);
  addPagedList(col, this, state_, &ProductsSectionState::lowStockPage, rows, kSecOrangeLine,
               [](const QVariantMap& r, int) { return buildProductLowStockRow(r); }, kSecOrange, 8, true);
  return card;
}

// ====================================================================== ingredients

DashboardIngredientsSection::DashboardIngredientsSection(QVariantMap report, bool wide, bool loading,
                                                         QString periodLabel, int width,
                                                         IngredientsSectionState* state, QWidget* parent)
    : QWidget(parent), report_(std::move(report)), wide_(wide), loading_(loading), label_(std::move(periodLabel)),
      width_(width), state_(state) {
  setObjectName(QStringLiteral("ingredients-section"));
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  build();
}

QString DashboardIngredientsSection::formatNumber(double v) { return formatQuantity(v); }

void DashboardIngredientsSection::build() {
  clearBody(this, body_);
  auto* col = new QVBoxLayout(body_);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  if (loading_ && report_.isEmpty()) {
    col->addWidget(loadingView(kLoading));
    return;
  }
  const QVariantMap s = objectOf(report_.value("summary"));
  const auto first = [&](const char* a, const char* b) {
    return read::absent(s.value(QLatin1String(a))) ? s.value(QLatin1String(b)) : s.value(QLatin1String(a));
  };
  col->addWidget(new DashboardSectionBanner(
      QStringLiteral("🍃"), ui::colors::kBrandGreen, kSecGreenTile, kTitle,
      label_.isEmpty() ? QStringLiteral("การใช้วัตถุดิบจริงตามสูตรอาหาร ของเสีย และสต็อกขั้นต่ำ")
                       : QStringLiteral("ช่วงเวลา: ") + label_ +
                             QStringLiteral(" • การใช้วัตถุดิบจริงตามสูตรอาหาร ของเสีย และสต็อกขั้นต่ำ"),
      QStringLiteral("🥗 ") + (label_.isEmpty() ? QStringLiteral("สูตร & วัตถุดิบ") : label_), kSecGreenTile, kSecGreen,
      body_));
  col->addSpacing(14);
  const QList<KpiCardData> cards{
      {QStringLiteral("มูลค่าวัตถุดิบในคลัง"), secMoney(numberOf(s.value("total_ingredient_value"))),
       QStringLiteral("คำนวณจากราคาเฉลี่ยต่อหน่วย"), QStringLiteral("👛"), 0xFF059669, 0xFFECFDF5},
      {QStringLiteral("รายการวัตถุดิบทั้งหมด"),
       QString::number(wholeOf(first("total_ingredients_count", "total_ingredients"))) + QStringLiteral(" รายการ"),
       QStringLiteral("ที่มีอยู่ในระบบจัดการ"), QStringLiteral("📦"), ui::colors::kInfo, 0xFFEFF6FF},
      {QStringLiteral("การใช้วัตถุดิบรวม"), formatNumber(numberOf(s.value("total_consumed_qty"))),
       QStringLiteral("ปริมาณที่ถูกตัดใช้ตามยอดขาย"), QStringLiteral("📈"), ui::colors::kWarning, 0xFFFFFBEB},
      {QStringLiteral("ของเสีย/ชำรุด (Waste)"),
       formatNumber(numberOf(s.value("total_waste_qty"))) + QStringLiteral(" (") +
           secMoney(numberOf(s.value("total_waste_cost"))) + QStringLiteral(")"),
       QStringLiteral("มูลค่าความเสียหายในงวด"), QStringLiteral("⊖"), ui::colors::kError, 0xFFFEF2F2},
      {QStringLiteral("วัตถุดิบใกล้หมดสต็อก"),
       QString::number(wholeOf(first("low_stock_ingredients_count", "low_stock_count"))) + QStringLiteral(" รายการ"),
       QStringLiteral("ต่ำกว่าจุดแจ้งเตือน"), QStringLiteral("⚠️"), 0xFFEA580C, 0xFFFFF7ED},
      {QStringLiteral("ยอดรับเข้าสต็อกรวม"), formatNumber(numberOf(s.value("total_received_qty"))),
       QStringLiteral("รับเข้าจากใบสั่งซื้อในงวด"), QStringLiteral("📥"), 0xFF7C3AED, 0xFFF5F3FF}};
  col->addWidget(new AdaptiveKpiSection(cards, wide_, width_, &state_->kpiIndex, body_));
  col->addSpacing(16);
  col->addWidget(buildProductIngredientUsageSection(objectOf(report_.value("product_ingredient_usage"))));
  col->addSpacing(16);
  const QList<QVariantMap> low = listOf(report_, "low_stock_alerts");
  const QList<QVariantMap> waste = listOf(report_, "waste_breakdown");
  if (wide_) {
    col->addWidget(twoColumns(buildTopConsumedIngredientsCard(listOf(report_, "top_consumed_ingredients")),
                              buildWasteBreakdownCard(waste)));
    col->addSpacing(16);
    col->addWidget(twoColumns(buildIngredientDailyTrendCard(listOf(report_, "daily_consumption_trend")),
                              low.isEmpty() ? nullptr : buildIngredientLowStockTable(low)));
  } else {
    col->addWidget(buildTopConsumedIngredientsCard(listOf(report_, "top_consumed_ingredients")));
    if (!waste.isEmpty()) {
      col->addSpacing(16);
      col->addWidget(buildWasteBreakdownCard(waste));
    }
    col->addSpacing(16);
    col->addWidget(buildIngredientDailyTrendCard(listOf(report_, "daily_consumption_trend")));
    if (!low.isEmpty()) {
      col->addSpacing(16);
      col->addWidget(buildIngredientLowStockTable(low));
    }
  }
}

QWidget* DashboardIngredientsSection::buildProductThumbnail(const QVariant& url, int size) {
  return pictureSquare(pictureAddress(url), size, QStringLiteral("🍽"));
}

QWidget* DashboardIngredientsSection::buildIngredientLowStockItem(const QVariantMap& entry) {
  auto* row = new QWidget;
  row->setObjectName(QStringLiteral("ingredient-low-row"));
  auto* lay = new QHBoxLayout(row);
  lay->setContentsMargins(0, 6, 0, 6);
  lay->setSpacing(10);
  lay->addWidget(new ingredients::IngredientAvatar(entry, 32, false, ingredients::IngredientAvatar::Badge::None, row));
  auto* mid = new QVBoxLayout;
  mid->setSpacing(1);
  mid->addWidget(plainLine(textOr(entry, "name", QStringLiteral("วัตถุดิบ")), 13, 700, kSecInk, row));
  const QString unit = unitOf(entry);
  mid->addWidget(plainText(QStringLiteral("เกณฑ์เตือน: ") + formatNumber(numberOf(entry.value("minimum_stock"))) +
                               QLatin1Char(' ') + unit,
                           11, 400, kSecGrey, row));
  lay->addLayout(mid, 1);
  const double stock = numberOf(entry.value("current_stock"));
  if (stock <= 0)
    lay->addWidget(statusBadge(QStringLiteral("0 ") + unit, kSecRed, 0xFFFEF2F2, kSecRedLine));
  else
    lay->addWidget(statusBadge(QStringLiteral("เหลือ ") + formatNumber(stock) + QLatin1Char(' ') + unit, kSecOrange,
                               0xFFFFF7ED, kSecOrangeLine));
  return row;
}

QWidget* DashboardIngredientsSection::buildIngredientLowStockTable(const QList<QVariantMap>& entries) {
  QWidget* card = sectionCard(QStringLiteral("ingredient-low-card"), kSecOrangeLine);
  auto* col = new QVBoxLayout(card);
  col->setContentsMargins(14, 12, 14, 12);
  col->setSpacing(0);
  QPointer<DashboardIngredientsSection> self(this);
  QWidget* link = buildHeaderViewAllButton(kSecOrangeDark, [self, entries] {
    if (!self) return;
    showSearchableModal(self, QStringLiteral("⚠️"), 0xFFFFF7ED, kSecOrange,
                        [](const QVariantMap& item, int) { return buildIngredientLowStockItem(item); }, entries,
                        [](const QVariantMap& item) { return textOr(item, "name", QString()); },
                        QStringLiteral("ทั้งหมด %1 รายการ").arg(entries.size()), QStringLiteral("วัตถุดิบใกล้หมดสต็อก"));
  }, int(entries.size()));
  col->addLayout(cardHeading(card, QStringLiteral("⚠️"), kSecOrange, 0xFFFFF7ED, kLowTitle, kSecOrangeDark,
                             QStringLiteral("แสดง 5 รายการต่อหน้า"), link));
  col->addSpacing(6);
  addPagedList(col, this, state_, &IngredientsSectionState::lowStockPage, entries, kSecOrangeLine,
               [](const QVariantMap& r, int) { return buildIngredientLowStockItem(r); }, kSecOrangeDark, 12, false);
  return card;
}

QWidget* DashboardIngredientsSection::buildIngredientDailyTrendCard(const QList<QVariantMap>& points) {
  if (points.isEmpty())
    return buildEmptySectionCard(QStringLiteral("🕒"), QStringLiteral("ยังไม่มีสถิติการใช้วัตถุดิบรายวันในช่วงเวลานี้"),
                                 kDailyTitle);
  QWidget* card = sectionCard(QStringLiteral("ingredient-daily-card"));
  auto* col = new QVBoxLayout(card);
  col->setContentsMargins(14, 12, 14, 12);
  col->addLayout(cardHeading(card, QStringLiteral("🕒"), kSecGreen, 0xFFF0FDF4, kDailyTitle, kSecInk,
                             QStringLiteral("เปรียบเทียบปริมาณการใช้และของเสียในแต่ละวัน"), nullptr));
  col->addWidget(dayStrip(
      points, "consumed_qty", kBarFull, 130, wide_, kSecGreen, kSecGreenDark,
      [](const QVariantMap& d) { return formatNumber(numberOf(d.value("consumed_qty"))); }, {}));
  return card;
}

QWidget* DashboardIngredientsSection::buildWasteItem(const QVariantMap& entry) {
  auto* row = new QWidget;
  row->setObjectName(QStringLiteral("waste-row"));
  auto* lay = new QHBoxLayout(row);
  lay->setContentsMargins(0, 6, 0, 6);
  lay->setSpacing(10);
  lay->addWidget(new ingredients::IngredientAvatar(entry, 34, false, ingredients::IngredientAvatar::Badge::None, row));
  auto* mid = new QVBoxLayout;
  mid->setSpacing(1);
  mid->addWidget(plainLine(textOr(entry, "name", QStringLiteral("วัตถุดิบ")), 13, 700, kSecInk, row));
  QStringList reasons;
  for (const QVariant& r : read::list(entry.value("reasons"))) reasons << read::text(r);
  if (!reasons.isEmpty()) {
    auto* l = plainLine(reasons.join(QStringLiteral(", ")), 11, 400, kSecGrey, row);
    l->setObjectName(QStringLiteral("waste-reasons"));
    mid->addWidget(l);
  }
  lay->addLayout(mid, 1);
  auto* right = new QVBoxLayout;
  right->setSpacing(1);
  auto* qty = plainText(QStringLiteral("-") + formatNumber(numberOf(entry.value("quantity"))) + QLatin1Char(' ') +
                            unitOf(entry),
                        13, 800, kSecRed, row);
  qty->setObjectName(QStringLiteral("waste-quantity"));
  right->addWidget(qty, 0, Qt::AlignRight);
  const double cost = numberOf(entry.value("cost_value"));
  if (cost > 0) {
    auto* c = plainText(secMoney(cost), 11, 400, kSecGrey, row);
    c->setObjectName(QStringLiteral("waste-cost"));
    right->addWidget(c, 0, Qt::AlignRight);
  }
  lay->addLayout(right);
  return row;
}

QWidget* DashboardIngredientsSection::buildWasteBreakdownCard(const QList<QVariantMap>& entries) {
  if (entries.isEmpty())
    return buildEmptySectionCard(QStringLiteral("🧹"), QStringLiteral("ยังไม่มีบันทึกของเสียในช่วงเวลานี้"),
                                 QStringLiteral("รายงานของเสีย & ชำรุด (Waste Analysis)"));
  QWidget* card = sectionCard(QStringLiteral("waste-card"), kSecRedLine);
  auto* col = new QVBoxLayout(card);
  col->setContentsMargins(14, 12, 14, 12);
  col->setSpacing(0);
  QPointer<DashboardIngredientsSection> self(this);
  QWidget* link = buildHeaderViewAllButton(kSecRed, [self, entries] {
    if (!self) return;
    showSearchableModal(
        self, QStringLiteral("🧹"), 0xFFFEF2F2, kSecRed, [](const QVariantMap& item, int) { return buildWasteItem(item); },
        entries,
        [](const QVariantMap& item) {
          QStringList reasons;
          for (const QVariant& r : read::list(item.value("reasons"))) reasons << read::text(r);
          return textOr(item, "name", QString()) + QLatin1Char(' ') + reasons.join(QLatin1Char(' '));
        },
        QStringLiteral("ทั้งหมด %1 รายการ").arg(entries.size()), kWasteTitle);
  }, int(entries.size()));
  col->addLayout(cardHeading(card, QStringLiteral("🧹"), kSecRed, 0xFFFEF2F2, kWasteTitle, 0xFF991B1B,
                             QStringLiteral("วัตถุดิบที่ตัดยอดเสียหายและทิ้งในงวด"), link));
  col->addSpacing(6);
  addPagedList(col, this, state_, &IngredientsSectionState::wastePage, entries, 0xFFFEE2E2,
               [](const QVariantMap& r, int) { return buildWasteItem(r); }, kSecRed, 12, false);
  return card;
}

QWidget* DashboardIngredientsSection::buildTopConsumedItem(const QVariantMap& entry, double scale) {
  auto* row = new QWidget;
  row->setObjectName(QStringLiteral("consumed-row"));
  auto* lay = new QHBoxLayout(row);
  lay->setContentsMargins(0, 8, 0, 8);
  lay->setSpacing(10);
  lay->addWidget(new ingredients::IngredientAvatar(entry, 36, false, ingredients::IngredientAvatar::Badge::None, row));
  auto* mid = new QVBoxLayout;
  mid->setSpacing(4);
  auto* top = new QHBoxLayout;
  top->addWidget(plainLine(textOr(entry, "name", QStringLiteral("วัตถุดิบ")), 13, 700, kSecInk, row), 1);
  const double qty = numberOf(entry.value("quantity"));
  top->addWidget(plainText(formatNumber(qty) + QLatin1Char(' ') + unitOf(entry), 12, 700, kSecGreen, row));
  mid->addLayout(top);
  auto* bottom = new QHBoxLayout;
  auto* bar = kit::progressBar(barShare(qty, scale, 0), kSecGreen, ui::colors::kSlate100, 5, row);
  bar->setObjectName(QStringLiteral("row-bar"));
  bar->setProperty("share", barShare(qty, scale, 0));
  bottom->addWidget(bar, 1);
  const double cost = numberOf(entry.value("cost_value"));
  if (cost > 0) bottom->addWidget(plainText(QStringLiteral("ต้นทุน ") + secMoney(cost), 10, 400, kSecGrey, row));
  mid->addLayout(bottom);
  lay->addLayout(mid, 1);
  return row;
}

QWidget* DashboardIngredientsSection::buildTopConsumedIngredientsCard(const QList<QVariantMap>& entries) {
  if (entries.isEmpty())
    return buildEmptySectionCard(QStringLiteral("📦"), QStringLiteral("ยังไม่พบรายการใช้วัตถุดิบในช่วงเวลาที่เลือก"),
                                 QStringLiteral("วัตถุดิบที่ใช้ไปเยอะที่สุด (Top Consumed)"));
  const double scale = scaleMax(entries, "quantity");
  QWidget* card = sectionCard(QStringLiteral("consumed-card"));
  auto* col = new QVBoxLayout(card);
  col->setContentsMargins(14, 12, 14, 12);
  col->setSpacing(0);
  QPointer<DashboardIngredientsSection> self(this);
  QWidget* link = buildHeaderViewAllButton(kSecGreen, [self, entries, scale] {
    if (!self) return;
    showSearchableModal(self, QStringLiteral("📈"), kSecGreenTile, ui::colors::kBrandGreen,
                        [scale](const QVariantMap& item, int) { return buildTopConsumedItem(item, scale); }, entries,
                        [](const QVariantMap& item) { return textOr(item, "name", QString()); },
                        QStringLiteral("ทั้งหมด %1 รายการ").arg(entries.size()), kTopTitle);
  }, int(entries.size()));
  col->addLayout(cardHeading(card, QStringLiteral("📈"), ui::colors::kBrandGreen, kSecGreenTile, kTopTitle, kSecInk,
                             QStringLiteral("ยอดการใช้วัตถุดิบสะสมในครัวตามหน่วยฐาน"), link));
  col->addSpacing(6);
  addPagedList(col, this, state_, &IngredientsSectionState::topConsumedPage, entries, ui::colors::kSlate100,
               [scale](const QVariantMap& r, int) { return buildTopConsumedItem(r, scale); }, kSecGreen, 12, false);
  return card;
}

QWidget* DashboardIngredientsSection::buildRecipeProductCard(const QVariantMap& usage) {
  auto* card = new QWidget;
  card->setObjectName(QStringLiteral("recipe-product-card"));
  card->setAttribute(Qt::WA_StyledBackground);
  card->setStyleSheet(QStringLiteral("#recipe-product-card { background: %1; border: 1px solid %2; border-radius: 14px; }")
                          .arg(ui::css(pal::kSlate50), ui::css(pal::kSlate200)));
  auto* col = new QVBoxLayout(card);
  col->setContentsMargins(12, 10, 12, 10);
  col->setSpacing(8);
  auto* top = new QHBoxLayout;
  top->setSpacing(10);
  top->addWidget(buildProductThumbnail(usage.value("image_url"), 40));
  top->addWidget(plainLine(textOr(usage, "product_name", QStringLiteral("เมนู")), 13, 700, kSecInk, card), 1);
  auto* sold = plainText(QStringLiteral("ขายได้ %1 จาน").arg(wholeOf(usage.value("sold_qty"))), 11, 700, kSecGreenDark, card);
  sold->setObjectName(QStringLiteral("recipe-sold"));
  sold->setStyleSheet(sold->styleSheet() +
                      QStringLiteral("background: %1; border-radius: 9px; padding: 2px 8px;").arg(ui::css(kSecGreenTile)));
  top->addWidget(sold);
  col->addLayout(top);
  col->addWidget(plainDivider(ui::colors::kSlate100, card));
  const QList<QVariantMap> lines = rowsOf(usage.value("ingredients"));
  auto* heading = plainText(QStringLiteral("วัตถุดิบที่ใช้ไปทั้งหมดในเมนูนี้ (%1 ชนิด):").arg(lines.size()), 11, 600,
                            kSecGrey, card);
  heading->setObjectName(QStringLiteral("recipe-lines-heading"));
  col->addWidget(heading);
  auto* box = new QWidget(card);
  box->setObjectName(QStringLiteral("recipe-lines"));
  box->setAttribute(Qt::WA_StyledBackground);
  box->setStyleSheet(QStringLiteral("#recipe-lines { background: white; border: 1px solid %1; border-radius: 10px; }")
                         .arg(ui::css(pal::kSlate200)));
  auto* bl = new QVBoxLayout(box);
  bl->setContentsMargins(10, 4, 10, 4);
  bl->setSpacing(0);
  for (int i = 0; i < lines.size(); ++i) {
    if (i > 0) bl->addWidget(plainDivider(ui::colors::kSlate100, box));
    const QVariantMap& l = lines.at(i);
    auto* r = new QHBoxLayout;
    r->setContentsMargins(0, 4, 0, 4);
    r->setSpacing(8);
    QVariantMap avatar = l;
    if (read::absent(avatar.value("name"))) avatar.insert("name", l.value("ingredient_name"));
    r->addWidget(new ingredients::IngredientAvatar(avatar, 28, false, ingredients::IngredientAvatar::Badge::None, box));
    r->addWidget(plainLine(textOr(l, "ingredient_name", QStringLiteral("วัตถุดิบ")), 12, 500, kSecInk, box), 1);
    r->addWidget(plainText(formatNumber(numberOf(l.value("total_used"))) + QLatin1Char(' ') + unitOf(l), 12, 700,
                           kSecGreen, box));
    bl->addLayout(r);
  }
  col->addWidget(box);
  return card;
}

QWidget* DashboardIngredientsSection::buildRecipeIngredientCard(const QVariantMap& usage) {
  auto* card = new QWidget;
  card->setObjectName(QStringLiteral("recipe-ingredient-card"));
  card->setAttribute(Qt::WA_StyledBackground);
  card->setStyleSheet(
      QStringLiteral("#recipe-ingredient-card { background: %1; border: 1px solid %2; border-radius: 14px; }")
          .arg(ui::css(pal::kSlate50), ui::css(pal::kSlate200)));
  auto* col = new QVBoxLayout(card);
  col->setContentsMargins(12, 10, 12, 10);
  col->setSpacing(8);
  auto* top = new QHBoxLayout;
  top->setSpacing(10);
  QVariantMap avatar = usage;
  if (read::absent(avatar.value("name"))) avatar.insert("name", usage.value("ingredient_name"));
  top->addWidget(new ingredients::IngredientAvatar(avatar, 38, false, ingredients::IngredientAvatar::Badge::None, card));
  top->addWidget(plainLine(textOr(usage, "ingredient_name", QStringLiteral("วัตถุดิบ")), 13, 700, kSecInk, card), 1);
  const QString unit = unitOf(usage);
  auto* used = plainText(QStringLiteral("ใช้ไปรวม ") + formatNumber(numberOf(usage.value("total_used"))) +
                             QLatin1Char(' ') + unit,
                         11, 700, kSecGreenDark, card);
  used->setStyleSheet(used->styleSheet() +
                      QStringLiteral("background: %1; border-radius: 9px; padding: 2px 8px;").arg(ui::css(kSecGreenTile)));
  top->addWidget(used);
  col->addLayout(top);
  const QList<QVariantMap> products = rowsOf(usage.value("top_products"));
  if (!products.isEmpty()) {
    col->addWidget(plainDivider(ui::colors::kSlate100, card));
    col->addWidget(plainText(QStringLiteral("เมนูที่นำวัตถุดิบนี้ไปใช้มากที่สุด:"), 11, 600, kSecGrey, card));
    // Chips in rows of a width that fits the card; simple wrapping by count.
    auto* chips = new QWidget(card);
    auto* grid = new QVBoxLayout(chips);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(8);
    QHBoxLayout* line = nullptr;
    for (int i = 0; i < products.size(); ++i) {
      if (i % 3 == 0) {
        line = new QHBoxLayout;
        line->setSpacing(8);
        grid->addLayout(line);
      }
      const QVariantMap& p = products.at(i);
      const QVariant amount = !read::absent(p.value("consumed_amount")) ? p.value("consumed_amount") : p.value("quantity");
      auto* chip = new QWidget(chips);
      chip->setObjectName(QStringLiteral("usage-chip"));
      chip->setAttribute(Qt::WA_StyledBackground);
      chip->setStyleSheet(QStringLiteral("#usage-chip { background: white; border: 1px solid %1; border-radius: 9px; }")
                              .arg(ui::css(pal::kSlate200)));
      auto* cl = new QHBoxLayout(chip);
      cl->setContentsMargins(4, 3, 8, 3);
      cl->setSpacing(5);
      cl->addWidget(buildProductThumbnail(p.value("image_url"), 22));
      cl->addWidget(plainText(textOr(p, "product_name", QStringLiteral("เมนู")) + QStringLiteral(" (") +
                                  formatNumber(numberOf(amount)) + QLatin1Char(' ') + unit + QLatin1Char(')'),
                              11, 500, kSecInk, chip));
      line->addWidget(chip);
      if (i % 3 == 2 || i == products.size() - 1) line->addStretch(1);
    }
    col->addWidget(chips);
  }
  return card;
}

QWidget* DashboardIngredientsSection::buildProductIngredientUsageSection(const QVariantMap& usage) {
  const QList<QVariantMap> byProduct = rowsOf(usage.value("by_product"));
  const QList<QVariantMap> byIngredient = rowsOf(usage.value("by_ingredient"));
  if (byProduct.isEmpty() && byIngredient.isEmpty())
    return buildEmptySectionCard(QStringLiteral("🍲"),
                                 QStringLiteral("ยังไม่พบการตัดสต็อกวัตถุดิบตามสูตร หรือยังไม่ได้ผูกสูตรอาหารกับสินค้า"),
                                 QStringLiteral("การใช้วัตถุดิบตามสูตรอาหาร (Recipe Usage)"));
  const bool productView = state_->usageView != QLatin1String("by_ingredient");
  const QList<QVariantMap>& current = productView ? byProduct : byIngredient;
  QWidget* card = sectionCard(QStringLiteral("usage-card"));
  auto* col = new QVBoxLayout(card);
  col->setContentsMargins(14, 12, 14, 12);
  col->setSpacing(10);
  QPointer<DashboardIngredientsSection> self(this);
  QWidget* link = buildHeaderViewAllButton(kSecGreen, [self, productView, current] {
    if (!self) return;
    if (productView)
      showSearchableModal(self, QStringLiteral("🍲"), 0xFFF0FDF4, kSecGreen,
                          [](const QVariantMap& item, int) { return buildRecipeProductCard(item); }, current,
                          [](const QVariantMap& item) { return textOr(item, "product_name", QString()); },
                          QStringLiteral("ทุกเมนูอาหารที่มีการตัดสต็อก"), QStringLiteral("สูตรและการใช้วัตถุดิบแยกตามเมนู"));
    else
      showSearchableModal(self, QStringLiteral("🍲"), 0xFFF0FDF4, kSecGreen,
                          [](const QVariantMap& item, int) { return buildRecipeIngredientCard(item); }, current,
                          [](const QVariantMap& item) { return textOr(item, "ingredient_name", QString()); },
                          QStringLiteral("วิเคราะห์การตัดใช้วัตถุดิบจริง"), QStringLiteral("สถิติการใช้วัตถุดิบในเมนูต่างๆ"));
  }, int(current.size()));
  col->addLayout(cardHeading(card, QStringLiteral("🍲"), kSecGreen, 0xFFF0FDF4, kUsageTitle, kSecInk,
                             QStringLiteral("แสดง 5 รายการต่อหน้า วิเคราะห์การใช้วัตถุดิบจริง"), link));
  auto* switcher = new QWidget(card);
  switcher->setObjectName(QStringLiteral("usage-switch"));
  switcher->setFixedHeight(36);
  switcher->setAttribute(Qt::WA_StyledBackground);
  switcher->setStyleSheet(QStringLiteral("#usage-switch { background: %1; border-radius: 10px; }").arg(ui::css(ui::colors::kSlate100)));
  auto* sl = new QHBoxLayout(switcher);
  sl->setContentsMargins(3, 3, 3, 3);
  sl->setSpacing(3);
  const auto segment = [&](const QString& key, const QString& text, bool on) {
    auto* b = new QPushButton(text, switcher);
    b->setObjectName(QStringLiteral("usage-") + key);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(on ? QStringLiteral("QPushButton { background: white; border: none; border-radius: 8px; color: %1; "
                                         "font-weight: 700; font-size: 12px; }")
                              .arg(ui::css(kSecInk))
                        : QStringLiteral("QPushButton { background: transparent; border: none; color: %1; "
                                         "font-size: 12px; }")
                              .arg(ui::css(kSecGrey)));
    QObject::connect(b, &QPushButton::clicked, this, [self, key] {
      if (!self) return;
      self->state_->usageView = key;
      self->build();
    });
    sl->addWidget(b, 1);
  };
  segment(QStringLiteral("by_product"), QStringLiteral("ดูตามเมนูสินค้า (%1)").arg(byProduct.size()), productView);
  segment(QStringLiteral("by_ingredient"), QStringLiteral("ดูตามวัตถุดิบ (%1)").arg(byIngredient.size()), !productView);
  col->addWidget(switcher);
  addPagedList(col, this, state_,
               productView ? &IngredientsSectionState::byProductPage : &IngredientsSectionState::byIngredientPage,
               current, 0,
               [productView](const QVariantMap& r, int) {
                 return productView ? buildRecipeProductCard(r) : buildRecipeIngredientCard(r);
               },
               kSecGreen, 0, true, 10);
  return card;
}

}  // namespace qv::dashboard
