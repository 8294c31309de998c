#include "dashboard/widgets/top_items_list_screen.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "core/clock.h"
#include "core/currency_helper.h"
#include "core/start_detached.h"
#include "core/value_reader.h"
#include "dashboard/dashboard_palette.h"
#include "dashboard/widgets/dashboard_kit.h"
#include "ui/app_icons.h"
#include "ui/app_toast.h"
#include "ui/cors_safe_network_image.h"
#include "ui/navigator.h"
#include "ui/responsive_modal.h"
#include "ui/theme_tokens.h"
#include "ui/widgets/thai_date_range_picker.h"

namespace qv::dashboard {

namespace {

namespace pal = dashboard_palette;

constexpr QRgb kTopInk = ui::colors::kSlate900;
constexpr QRgb kTopGrey = ui::colors::kSlate500;
constexpr QRgb kTopBlue = ui::colors::kInfo;
constexpr QRgb kTopPink = 0xFFDB2777;
constexpr QRgb kTopPinkDark = 0xFFBE185D;

QLabel* topRankBadge(int position, bool toppings) {
  struct Tone {
    QRgb ink, border, fill;
  };
  static const Tone kPodium[] = {
      {0xFFB45309, 0xFFFDE68A, 0xFFFEF3C7}, {0xFF475569, 0xFFCBD5E1, ui::colors::kSlate100}, {0xFFC2410C, 0xFFFED7AA, 0xFFFFEDD5}};
  const Tone other = toppings ? Tone{kTopPinkDark, 0xFFFCE7F3, 0xFFFDF2F8} : Tone{ui::colors::kSlate500, 0xFFE2E8F0, 0xFFF8FAFC};
  const Tone t = position <= 3 ? kPodium[position - 1] : other;
  auto* b = kit::text(QString::number(position), 12, 800, t.ink);
  b->setObjectName(QStringLiteral("list-rank"));
  b->setFixedSize(toppings ? 26 : 28, toppings ? 26 : 28);
  b->setAlignment(Qt::AlignCenter);
  b->setStyleSheet(b->styleSheet() + QStringLiteral("background: %1; border: 1px solid %2; border-radius: 8px;")
                                         .arg(ui::css(t.fill), ui::css(t.border)));
  return b;
}

QWidget* topThumbnail(const QString& url, int size, const QString& symbol) {
  auto* tile = new QWidget;
  tile->setObjectName(QStringLiteral("list-thumb"));
  tile->setFixedSize(size, size);
  tile->setAttribute(Qt::WA_StyledBackground);
  tile->setStyleSheet(QStringLiteral("#list-thumb { background: %1; border: 1px solid %2; border-radius: 10px; }")
                          .arg(ui::css(pal::kSlate50), ui::css(pal::kSlate200)));
  auto* lay = new QVBoxLayout(tile);
  lay->setContentsMargins(1, 1, 1, 1);
  auto* fallback = kit::text(symbol, size / 2 - 2, 400, pal::kSlate400, tile);
  fallback->setAlignment(Qt::AlignCenter);
  if (url.isEmpty()) {
    lay->addWidget(fallback);
    return tile;
  }
  auto* image = new ui::CorsSafeNetworkImage(fallback, url, tile);
  image->setFit(ui::CorsSafeNetworkImage::Fit::Cover);
  image->setCornerRadius(9);
  image->setFixedSize(size - 2, size - 2);
  lay->addWidget(image);
  return tile;
}

QWidget* summaryFigure(const QString& label, const QString& value, QRgb ink, const QString& name) {
  auto* box = new QWidget;
  auto* col = new QVBoxLayout(box);
  col->setContentsMargins(8, 4, 8, 4);
  col->setSpacing(2);
  col->addWidget(kit::oneLine(label, 11, 500, kTopGrey, box));
  auto* v = kit::oneLine(value, 17, 800, ink, box);
  v->setObjectName(name);
  col->addWidget(v);
  return box;
}

}  // namespace

TopItemsListScreen::TopItemsListScreen(TopItemsListState::Kind kind, TopItemsListState::Params params, QWidget* parent)
    : QWidget(parent), state_(new TopItemsListState(kind, std::move(params), this)),
      toppings_(kind == TopItemsListState::Kind::Toppings) {
  setObjectName(toppings_ ? QStringLiteral("TopToppingsListScreen") : QStringLiteral("TopProductsListScreen"));
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_StyledBackground);
  setStyleSheet(QStringLiteral("#%1 { background: %2; }").arg(objectName(), ui::css(ui::colors::kPageBackground)));
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);

  auto* bar = new QWidget(this);
  bar->setObjectName(QStringLiteral("top-list-bar"));
  bar->setAttribute(Qt::WA_StyledBackground);
  bar->setStyleSheet(QStringLiteral("#top-list-bar { background: white; }"));
  auto* brow = new QHBoxLayout(bar);
  brow->setContentsMargins(12, 8, 12, 8);
  auto* back = new QPushButton(ui::glyphIcon(ui::Glyph::Back, QColor::fromRgba(ui::colors::kSlate900)), QString(), bar);
  back->setObjectName(QStringLiteral("top-list-back"));
  back->setFlat(true);
  connect(back, &QPushButton::clicked, this, [] {
    if (Navigator* nav = Navigator::global()) nav->pop();
  });
  brow->addWidget(back);
  auto* titles = new QVBoxLayout;
  titles->setSpacing(0);
  titles->addWidget(kit::oneLine(toppings_ ? TopToppingsListScreen::kTitle : TopProductsListScreen::kTitle, 16, 800,
                                 kTopInk, bar));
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
  periodChip_ = new QPushButton(ui::glyphIcon(ui::Glyph::Calendar, QColor::fromRgba(accent)), QString(), bar);
  periodChip_->setObjectName(QStringLiteral("top-list-period"));
  periodChip_->setCursor(Qt::PointingHandCursor);
  periodChip_->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: "
                                            "14px; padding: 5px 12px; font-weight: 700; }")
                                 .arg(kit::alpha(accent, 0.1).name(QColor::HexArgb), ui::css(accent)));
  connect(periodChip_, &QPushButton::clicked, this, [this] { startDetached(showDateSelectionSheet()); });
  brow->addWidget(periodChip_);
  if (toppings_) {
    auto* refresh = new QPushButton(ui::glyphIcon(ui::Glyph::Refresh, QColor::fromRgba(pal::kSlate700)), QString(), bar);
    refresh->setObjectName(QStringLiteral("top-list-refresh"));
    refresh->setFlat(true);
    connect(refresh, &QPushButton::clicked, this,
            [this] { startDetached(state_->fetchDataForDateRange(state_->viewMode, state_->customRange)); });
    brow->addWidget(refresh);
  }
  root->addWidget(bar);

  auto* scroll = new QScrollArea(this);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; } "
                                       "QScrollArea > QWidget > QWidget { background: transparent; }"));
  auto* holder = new QWidget;
  auto* hrow = new QHBoxLayout(holder);
  hrow->setContentsMargins(16, 12, 16, 40);
  auto* page = new QWidget(holder);
  page->setMaximumWidth(860);
  hrow->addWidget(page, 1, Qt::AlignTop);
  auto* col = new QVBoxLayout(page);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(12);
  summary_ = new QWidget(page);
  summary_->setObjectName(QStringLiteral("top-list-summary"));
  summary_->setAttribute(Qt::WA_StyledBackground);
  summary_->setStyleSheet(QStringLiteral("#top-list-summary { background: white; border-radius: 16px; }"));
  new QHBoxLayout(summary_);
  col->addWidget(summary_);
  search_ = new QLineEdit(page);
  search_->setObjectName(QStringLiteral("top-list-search"));
  search_->setPlaceholderText(toppings_ ? QStringLiteral("ค้นหาท็อปปิ้ง หรือกลุ่มท็อปปิ้ง...")
                                        : QStringLiteral("ค้นหาชื่อสินค้า..."));
  search_->setClearButtonEnabled(true);
  search_->setFixedHeight(38);
  search_->setStyleSheet(QStringLiteral("QLineEdit { background: white; border: 1px solid %1; border-radius: 12px; "
                                        "padding: 0 12px; }")
                             .arg(ui::css(pal::kSlate200)));
  connect(search_, &QLineEdit::textChanged, this,
          [this](const QString& t) { state_->setSearchQuery(toppings_ ? t : t.trimmed()); });
  col->addWidget(search_);
  sortRow_ = new QWidget(page);
  new QHBoxLayout(sortRow_);
  col->addWidget(sortRow_);
  listHost_ = new QWidget(page);
  listLayout_ = new QVBoxLayout(listHost_);
  listLayout_->setContentsMargins(0, 0, 0, 0);
  col->addWidget(listHost_);
  col->addStretch(1);
  scroll->setWidget(holder);
  root->addWidget(scroll, 1);
  connect(state_, &TopItemsListState::changed, this, [this] {
    if (rebuildQueued_) return;
    rebuildQueued_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
          rebuildQueued_ = false;
          rebuild();
        },
        Qt::QueuedConnection);
  });
  connect(state_, &TopItemsListState::loadFailed, this, [this](const QString& m) {
    AppToast::error(this, m);
  });
  rebuild();
}

void TopItemsListScreen::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Escape) {
    if (Navigator* nav = Navigator::global()) nav->pop();
    return;
  }
  QWidget::keyPressEvent(e);
}

void TopItemsListScreen::rebuild() {
  const TopItemsListState& s = *state_;
  if (periodLine_) periodLine_->setText(QStringLiteral("ช่วงเวลา: ") + s.dateRangeText + QStringLiteral(" ▾"));
  periodChip_->setText(toppings_ ? s.dateRangeText + QStringLiteral(" ▾")
                                 : TopItemsListState::formatDateShort(s.kind(), s.viewMode, s.customRange));

  // The summary covers every row of the period, whatever the search.
  auto* sl = static_cast<QHBoxLayout*>(summary_->layout());
  while (QLayoutItem* item = sl->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  const QString money = CurrencyHelper::format(s.revenueBase());
  if (toppings_) {
    sl->addWidget(summaryFigure(QStringLiteral("ยอดรวมท็อปปิ้งทั้งหมด"), money, kTopPinkDark, QStringLiteral("sum-revenue")));
    sl->addWidget(summaryFigure(QStringLiteral("จำนวนที่สั่งทั้งหมด"),
                                QString::number(s.totalQuantity()) + QStringLiteral(" ครั้ง"), kTopInk,
                                QStringLiteral("sum-qty")));
  } else {
    sl->addWidget(summaryFigure(QStringLiteral("ยอดขายสินค้ารวม"), money, kTopInk, QStringLiteral("sum-revenue")));
    sl->addWidget(summaryFigure(QStringLiteral("จำนวนที่ขายได้รวม"),
                                QString::number(s.totalQuantity()) + QStringLiteral(" ชิ้น"), kTopBlue,
                                QStringLiteral("sum-qty")));
    sl->addWidget(summaryFigure(QStringLiteral("จำนวนรายการ"), QString::number(s.rows.size()) + QStringLiteral(" รายการ"),
                                0xFF059669, QStringLiteral("sum-rows")));
  }
  summary_->setVisible(!(toppings_ && s.isLoading));
  search_->setVisible(!(toppings_ && s.isLoading));

  auto* cl = static_cast<QHBoxLayout*>(sortRow_->layout());
  while (QLayoutItem* item = cl->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  cl->setContentsMargins(0, 0, 0, 0);
  if (toppings_) cl->addWidget(kit::text(QStringLiteral("เรียงตาม:"), 12, 500, kTopGrey, sortRow_));
  const QRgb accent = toppings_ ? kTopPink : kTopInk;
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
    b->setStyleSheet(on ? QStringLiteral("QPushButton { background: white; color: %1; border: 1px solid %2; "
                                         "border-radius: 14px; padding: 5px 12px; font-weight: 700; }")
                              .arg(ui::css(accent), ui::css(toppings_ ? kTopPink : pal::kSlate200))
                        : QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 14px; "
                                         "padding: 5px 12px; }")
                              .arg(ui::css(ui::colors::kSlate100), ui::css(kTopGrey)));
    const QString k = key;
    connect(b, &QPushButton::clicked, this, [this, k] { state_->setSortBy(k); });
    cl->addWidget(b);
  }
  cl->addStretch(1);
  sortRow_->setVisible(!(toppings_ && s.isLoading));

  if (list_) {
    list_->hide();
    list_->setParent(nullptr);
    list_->deleteLater();
  }
  list_ = new QWidget(listHost_);
  auto* col = new QVBoxLayout(list_);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(8);
  if (s.isLoading) {
    auto* l = kit::text(toppings_ ? QStringLiteral("◌") : QStringLiteral("◌\nกำลังโหลดข้อมูลสินค้า..."), 14, 500,
                        toppings_ ? kTopPink : kTopGrey, list_);
    l->setObjectName(QStringLiteral("top-list-loading"));
    l->setAlignment(Qt::AlignCenter);
    l->setContentsMargins(0, 40, 0, 40);
    col->addWidget(l);
  } else {
    const QList<QVariantMap> shown = s.getFilteredAndSortedList();
    if (toppings_)
      col->addWidget(kit::text(QStringLiteral("รายการท็อปปิ้ง (%1 รายการ)").arg(shown.size()), 13, 800, kTopInk, list_));
    if (shown.isEmpty()) {
      auto* l = kit::text(toppings_ ? QStringLiteral("🍕\nไม่พบข้อมูลท็อปปิ้ง")
                                    : QStringLiteral("🔍\nไม่พบรายการสินค้า\nลองค้นหาด้วยคำอื่น หรือเลือกช่วงเวลาใหม่"),
                          13, 500, kTopGrey, list_);
      l->setObjectName(QStringLiteral("top-list-empty"));
      l->setAlignment(Qt::AlignCenter);
      l->setContentsMargins(0, 30, 0, 30);
      col->addWidget(l);
    }
    for (int i = 0; i < shown.size(); ++i) col->addWidget(buildRow(shown.at(i), i + 1, shown.first()));
  }
  listLayout_->addWidget(list_);
}

QWidget* TopItemsListScreen::buildRow(const QVariantMap& row, int position, const QVariantMap& first) {
  auto* card = new QWidget;
  card->setObjectName(QStringLiteral("top-list-row"));
  card->setAttribute(Qt::WA_StyledBackground);
  card->setStyleSheet(QStringLiteral("#top-list-row { background: white; border: 1px solid %1; border-radius: 14px; }")
                          .arg(ui::css(pal::kSlate200)));
  auto* r = new QHBoxLayout(card);
  r->setContentsMargins(12, 10, 12, 10);
  r->setSpacing(10);
  r->addWidget(topRankBadge(position, toppings_));
  r->addWidget(topThumbnail(resolveImageUrl(pictureOf(row)), toppings_ ? 44 : 46,
                            toppings_ ? QStringLiteral("🍕") : QStringLiteral("🍽")));
  auto* mid = new QVBoxLayout;
  mid->setSpacing(4);
  auto* nameRow = new QHBoxLayout;
  nameRow->setSpacing(6);
  const QVariant nameValue = row.value("name");
  const QString name = read::absent(nameValue) ? (toppings_ ? QStringLiteral("-") : QStringLiteral("สินค้า"))
                                               : read::text(nameValue);
  auto* n = kit::oneLine(name, 13, 700, kTopInk, card);
  n->setObjectName(QStringLiteral("top-list-name"));
  nameRow->addWidget(n, 1);
  const QString group = read::absent(row.value("groupName")) ? QString() : read::text(row.value("groupName"));
  if (toppings_ && !group.isEmpty()) nameRow->addWidget(kit::tag(group, kTopPinkDark, 0xFFFDF2F8, card, 10));
  mid->addLayout(nameRow);
  const QRgb accent = toppings_ ? kTopPink : kTopBlue;
  auto* bar = kit::progressBar(TopItemsListState::barFill(row, first, state_->sortBy), accent, ui::colors::kSlate100, 5, card);
  bar->setObjectName(QStringLiteral("top-list-bar"));
  bar->setProperty("fill", TopItemsListState::barFill(row, first, state_->sortBy));
  mid->addWidget(bar);
  auto* share = kit::text(oneDecimal(state_->shareOf(row)) +
                              (toppings_ ? QStringLiteral("% ของยอดขายท็อปปิ้ง") : QStringLiteral("% ของยอดขายรวม")),
                          10, 400, kTopGrey, card);
  share->setObjectName(QStringLiteral("top-list-share"));
  mid->addWidget(share);
  r->addLayout(mid, 1);
  auto* right = new QVBoxLayout;
  right->setSpacing(3);
  right->addWidget(kit::text(CurrencyHelper::format(amountOf(row.value("revenue"))), 13, 800, kTopInk, card), 0,
                   Qt::AlignRight);
  auto* qty = kit::tag(QString::number(countOf(row.value("qty"))) + (toppings_ ? QStringLiteral(" ครั้ง") : QStringLiteral(" ชิ้น")),
                       accent, kit::alpha(accent, 0.1).rgba(), card, 10);
  qty->setObjectName(QStringLiteral("top-list-qty"));
  right->addWidget(qty, 0, Qt::AlignRight);
  r->addLayout(right);
  return card;
}

QCoro::Task<> TopItemsListScreen::showDateSelectionSheet() {
  QPointer<TopItemsListScreen> self(this);
  const QString current = state_->viewMode;
  const bool toppings = toppings_;
  const QString customLine = current == QLatin1String("custom") && state_->customRange && !toppings
                                 ? TopItemsListState::formatDateShort(state_->kind(), current, state_->customRange)
                                 : QString();
  const auto builder = [current, toppings, customLine]() -> QWidget* {
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("top-list-period-sheet"));
    box->setAttribute(Qt::WA_StyledBackground);
    box->setStyleSheet(QStringLiteral("#top-list-period-sheet { background: white; border-radius: 20px; }"));
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(20, 18, 20, 18);
    col->addWidget(kit::text(toppings ? QStringLiteral("เลือกช่วงเวลาข้อมูล") : QStringLiteral("เลือกช่วงเวลาดูข้อมูล"),
                             15, 800, ui::colors::kSlate900, box));
    for (const QString& key : TopItemsListState::presetModes()) {
      const bool on = key == current;
      auto* b = new QPushButton(TopItemsListState::presetLabel(key) + (on ? QStringLiteral("   ✓") : QString()), box);
      b->setObjectName(QStringLiteral("top-list-preset-") + key);
      b->setStyleSheet(QStringLiteral("QPushButton { text-align: left; border: none; padding: 10px; color: %1; "
                                      "font-weight: %2; background: %3; border-radius: 10px; }")
                           .arg(ui::css(on ? (toppings ? kTopPink : kTopBlue) : ui::colors::kSlate800))
                           .arg(on ? 700 : 400)
                           .arg(on && !toppings ? QStringLiteral("#EFF6FF") : QStringLiteral("transparent")));
      QObject::connect(b, &QPushButton::clicked, box, [box, key] { ui::ResponsiveModal::finish(box, key); });
      col->addWidget(b);
    }
    col->addWidget(kit::divider(box));
    QString text = QStringLiteral("📅  ") +
                   (toppings ? QStringLiteral("กำหนดช่วงเวลาเอง...") : QStringLiteral("กำหนดช่วงวันเอง...")) +
                   QStringLiteral("  ›");
    if (!customLine.isEmpty()) text += QStringLiteral("\n      ") + customLine;
    auto* custom = new QPushButton(text, box);
    custom->setObjectName(QStringLiteral("top-list-preset-custom"));
    custom->setStyleSheet(QStringLiteral("QPushButton { text-align: left; border: none; padding: 10px; }"));
    QObject::connect(custom, &QPushButton::clicked, box,
                     [box] { ui::ResponsiveModal::finish(box, QStringLiteral("custom")); });
    col->addWidget(custom);
    return box;
  };
  auto showing = ui::showResponsiveModal(this, builder, 480);
  const QVariant chosen = co_await std::move(showing);
  if (!self || chosen.isNull()) co_return;
  if (chosen.toString() == QLatin1String("custom")) {
    auto picking = pickCustomRange();
    co_await std::move(picking);
    co_return;
  }
  if (chosen.toString() == state_->viewMode) co_return;  // the current preset only closes the sheet
  auto loading = state_->fetchDataForDateRange(chosen.toString(), std::nullopt);
  co_await std::move(loading);
}

QCoro::Task<> TopItemsListScreen::pickCustomRange() {
  QPointer<TopItemsListScreen> self(this);
  const QDateTime now = localNow();
  DateRange initial;
  if (state_->customRange) {
    initial = *state_->customRange;
  } else {
    initial.start = QDateTime(now.date().addDays(-6), QTime(0, 0));
    initial.end = now;
  }
  auto picking = ui::showThaiDateRangePicker(this, QDateTime(QDate(2020, 1, 1), QTime(0, 0)), initial, now, {},
                                             toppings_ ? std::optional<QString>() : std::optional<QString>(QStringLiteral("เลือกช่วงเวลารายงาน")));
  const std::optional<DateRange> result = co_await std::move(picking);
  if (!self || !result) co_return;
  DateRange range = *result;
  auto loading = state_->fetchDataForDateRange(QStringLiteral("custom"), range);
  co_await std::move(loading);
}

}  // namespace qv::dashboard
