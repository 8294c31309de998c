/*
 * Shows the stock balance, its overview sheet and the history of stock movements. Each screen owns
 * a state object that holds the data: input goes to the state as a search, filter, fetch or
 * load-more call, and the state's changed signal leads back to rebuild(), which brings the widgets
 * in line. The balance rows are not widgets but are painted by a list that reads the state's own
 * rows through a pointer, so a change of the rows has to be followed by a rebuild. The history is
 * made of card widgets that are added in steps as the user scrolls and kept until a new load
 * finishes.
 */
#include "stock/widgets/stock_report_screens.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QPainterPath>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "ui/widgets/barcode_scanner_modal.h"
#include "core/start_detached.h"
#include "core/value_reader.h"
#include "ui/colour_scale.h"
#include "stock/widgets/stock_page_frame.h"
#include "ui/app_toast.h"
#include "net/cors_helper.h"
#include "ui/cors_safe_network_image.h"
#include "ui/image_loader.h"
#include "ui/layout.h"
#include "ui/responsive_modal.h"
#include "ui/theme_tokens.h"
#include "ui/widgets/form_kit.h"
#include "ui/zarvopos_loading.h"

namespace qv::stock {

namespace {

// Some callers pass ink 0: for emoji marks, and for the date box's labels, whose colour comes from
// the style sheet that TransactionCard::toggle() sets.
QLabel* reportLabel(const QString& text, double px, int weight, QRgb ink, QWidget* parent,
                    ui::form::Fit fit = ui::form::Fit::Natural) {
  return ui::form::label(text, {px, weight, ink}, parent, fit);
}

QLabel* monoLabel(const QString& text, double px, QRgb ink, QWidget* parent) {
  return ui::form::label(text, {px, QFont::Normal, ink, QStringLiteral("monospace")}, parent, ui::form::Fit::OneLine);
}

// Without a URL the emoji box itself is the result; with one it is handed to the network image as
// its fallback. The emoji scales with the box: 40 px gives 16.8 px text. The widget has no parent
// until the caller's layout adopts it.
QWidget* pictureBox(const QString& url, int size) {
  auto* fallback = reportLabel(QStringLiteral("📦"), size * 0.42, QFont::Normal, ui::scale::kSlate400, nullptr);
  fallback->setAlignment(Qt::AlignCenter);
  fallback->setFixedSize(size, size);
  fallback->setStyleSheet(QStringLiteral("background:%1;border-radius:12px;").arg(ui::css(ui::scale::kSlate50)));
  if (url.isEmpty()) return fallback;
  auto* pic = ui::corsSafeNetworkImage(fallback, url);
  pic->setFit(ui::CorsSafeNetworkImage::Fit::Cover);
  pic->setCornerRadius(12);
  pic->setFixedSize(size, size);
  return pic;
}

}  // namespace

// ------------------------------------------------------------------ balance

StockBalanceScreen::StockBalanceScreen(const QString& initialFilter, QWidget* parent)
    : QWidget(parent), state_(new StockBalanceScreenState(initialFilter, this)) {
  setObjectName("StockBalanceScreen");
  // The callbacks below can run after the screen is gone, from a detached fetch or from the
  // scanner, so they hold a guarded pointer and test it.
  QPointer<StockBalanceScreen> self(this);
  state_->onError = [self](const QString& m) {
    if (self) AppToast::error(self, m);
  };
  frame_ = new PremiumPageWrapper(kTitle, QStringLiteral("อัปเดตแบบ Real-time"), this);
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->addWidget(frame_);
  pill_ = new QPushButton;
  pill_->setObjectName("stock_summary_pill");
  pill_->setCursor(Qt::PointingHandCursor);
  connect(pill_, &QPushButton::clicked, this, [this] { startDetached(showOverviewAnalyticsSheet()); });
  frame_->setTrailing(pill_);

  auto* body = new QWidget;
  search_ = ui::form::lineField(QStringLiteral("ค้นหาชื่อสินค้า รหัส หรือสแกนบาร์โค้ด"), {}, QStringLiteral("🔍"), {}, body);
  search_->setObjectName("stock_balance_search");
  search_->setMinimumHeight(46);
  // The handler uses clear_, which is assigned only further down. No text may be put into the
  // field before that.
  connect(search_, &QLineEdit::textChanged, this, [this](const QString& t) {
    clear_->setVisible(!t.isEmpty());
    state_->setSearch(t);
  });
  clear_ = ui::form::button(QStringLiteral("✕"), ui::form::outlined(ui::colors::kSlate500, ui::scale::kSlate200), body);
  clear_->setObjectName("stock_balance_clear");
  clear_->setFixedSize(46, 46);
  clear_->hide();
  // Clearing the field raises textChanged, which hides this button and resets the state's search,
  // so neither is done here.
  connect(clear_, &QPushButton::clicked, this, [this] { search_->clear(); });
  auto* scan =
      ui::form::button(QStringLiteral("▦"), ui::form::outlined(ui::scale::kStone800, ui::scale::kSlate200), body);
  scan->setObjectName("stock_balance_scan");
  scan->setToolTip(QStringLiteral("สแกนบาร์โค้ด"));
  scan->setFixedSize(46, 46);
  connect(scan, &QPushButton::clicked, this, [self] {
    if (!self) return;
    // The scanned code goes in through the field, so it filters the list just as typed text does.
    // The pointer is tested again because the screen may have closed while the scanner was open.
    ui::BarcodeScannerModal::show(self, [self](const QString& code) {
      if (self) self->search_->setText(code);
    });
  });
  chipsBox_ = new QWidget(body);
  chipsBox_->setLayout(new QHBoxLayout);
  chipsBox_->layout()->setContentsMargins(0, 0, 0, 0);
  chipsBox_->layout()->setSpacing(8);
  // The chips are made once; a rebuild gives them their counts and looks.
  for (const char* key : {"all", "normal", "low", "out"}) {
    auto* b = new QPushButton(chipsBox_);
    // chip() finds the button by this name later, so the keys here and those in rebuild() must
    // stay the same.
    b->setObjectName(QStringLiteral("chip_") + QLatin1String(key));
    b->setCursor(Qt::PointingHandCursor);
    b->setCheckable(true);
    const QString k = QString::fromLatin1(key);
    connect(b, &QPushButton::clicked, this, [this, k] { state_->setFilter(k); });
    chipsBox_->layout()->addWidget(b);
  }
  // The spare width goes to the right of the chips, which keeps them together at the left.
  static_cast<QHBoxLayout*>(chipsBox_->layout())->addStretch(1);
  list_ = new QWidget;
  listLay_ = new QVBoxLayout(list_);
  listLay_->setContentsMargins(0, 0, 0, 16);
  listLay_->setSpacing(10);
  scroll_ = plainScroll(list_);
  // The list asks for a row's picture URL when it paints that row, so the URLs are not worked out
  // for the whole stock in advance.
  rows_ = new StockRowList([this](const QVariantMap& r) { return state_->getImageUrl(r); });
  rows_->setObjectName("stock_rows");
  pages_ = new QStackedWidget;
  // The order matters: rebuildRows() selects index 0 for the loading and empty scenes and index 1
  // for the painted rows.
  pages_->addWidget(scroll_);
  pages_->addWidget(rows_);
  body->setLayout(ui::column({ui::row({ui::item(search_, 1), clear_, scan}, 8), chipsBox_, ui::item(pages_, 1)}, 12,
                             {16, 0, 16, 0}));
  frame_->setBody(body);
  connect(state_, &StockBalanceScreenState::changed, this, [this] { rebuild(); });
  // The first rebuild gives the pill and the chips their texts before any data is there; the fetch
  // then reports through the signal connected above.
  rebuild();
  startDetached(state_->fetchData());
}

void StockBalanceScreen::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_F5 || e->key() == Qt::Key_Refresh) {
    startDetached(state_->fetchData());
    return;
  }
  QWidget::keyPressEvent(e);
}

// Null for a key that the constructor made no chip for. rebuild() uses the result without a check.
QPushButton* StockBalanceScreen::chip(const QString& key) const {
  return chipsBox_->findChild<QPushButton*>(QStringLiteral("chip_") + key);
}

// Null when the list holds no empty scene, as while loading or showing rows.
QLabel* StockBalanceScreen::emptyText() const { return list_->findChild<QLabel*>(QStringLiteral("stock_empty_text")); }

// Takes the figures once, so that the pill and the chips agree with each other, and then hands
// over to rebuildRows(). It runs on each change of the state, so texts and styles are compared
// first and set only when they differ.
void StockBalanceScreen::rebuild() {
  const BalanceFigures f = state_->figures();
  // Out of stock outranks low stock: one row out and five low give red, none out and five low give
  // amber, and neither gives green.
  const QRgb dot = f.out > 0 ? ui::scale::kRed500 : f.low > 0 ? ui::scale::kAmber500 : ui::scale::kEmerald500;
  const QString pillText = QStringLiteral("●  %1 ชิ้น  📊").arg(groupedCount(f.pieces));
  if (pill_->text() != pillText) pill_->setText(pillText);
  const QString pillCss = QStringLiteral(
                              "QPushButton{background:white;border:1px solid %1;border-radius:16px;padding:6px 12px;"
                              "color:%2;font-weight:bold;}")
                              .arg(ui::css(ui::scale::kSlate200), ui::css(dot));
  if (pill_->styleSheet() != pillCss) pill_->setStyleSheet(pillCss);
  // The dot's colour by name, readable without taking the style sheet apart.
  pill_->setProperty("dot", QColor::fromRgba(dot).name());

  struct ChipDef {
    const char* key;
    QString label;
    QRgb dot;
    bool highlight;
  };
  // A dot of 0 means no dot, as for the chip of all rows. The coloured border of the last two
  // appears only when their count is above zero.
  const ChipDef defs[] = {{"all", QStringLiteral("ทั้งหมด (%1)").arg(f.rows), 0, false},
                          {"normal", QStringLiteral("ปกติ (%1)").arg(f.normal), ui::scale::kEmerald500, false},
                          {"low", QStringLiteral("ใกล้หมด (%1)").arg(f.low), ui::scale::kAmber500, f.low > 0},
                          {"out", QStringLiteral("หมดสต็อก (%1)").arg(f.out), ui::scale::kRed500, f.out > 0}};
  for (const ChipDef& c : defs) {
    const bool selected = state_->selectedFilter == QLatin1String(c.key);
    QPushButton* b = chip(QString::fromLatin1(c.key));
    const QString text = (c.dot ? QStringLiteral("● ") : QString()) + c.label;
    if (b->text() != text) b->setText(text);
    b->setChecked(selected);
    QColor border = QColor::fromRgba(c.dot);
    // The highlight border is the dot's colour at 40 % opacity. For the chip without a dot the
    // value is computed but not used, since its highlight is false.
    border.setAlphaF(0.4);
    const QString css = selected ? QStringLiteral(
                                       "QPushButton{background:%1;color:white;border:none;border-radius:14px;"
                                       "padding:7px 14px;font-weight:bold;}")
                                       .arg(ui::css(ui::scale::kStone800))
                                 : QStringLiteral(
                                       "QPushButton{background:white;color:%1;border:%2;border-radius:14px;"
                                       "padding:7px 14px;font-weight:bold;}")
                                       .arg(ui::css(ui::scale::kStone800),
                                            c.highlight ? QStringLiteral("1.5px solid ") + ui::css(border.rgba())
                                                        : QStringLiteral("1px solid ") + ui::css(ui::scale::kSlate200));
    // A style sheet set again polishes again: only a changed look is set.
    if (b->styleSheet() != css) b->setStyleSheet(css);
  }
  rebuildRows();
}

// Shows one of three scenes: loading, empty or the rows. Loading is tested first, so an empty list
// during a fetch does not pass for an empty stock. The scene on show is remembered, so that a
// repeated change does not build the same widgets again.
void StockBalanceScreen::rebuildRows() {
  // Returns true only when the scene really changes; it has then emptied the list's layout and
  // turned to the scene's page, and the caller has to fill it.
  const auto showScene = [this](Scene scene) {
    if (scene_ == scene) return false;
    scene_ = scene;
    ui::clearLayout(listLay_, true);
    pages_->setCurrentIndex(scene == Scene::Rows ? 1 : 0);
    return true;
  };
  if (state_->isLoading) {
    // The painted list is not on show in this scene, so it lets go of its pointer to the state's
    // rows.
    rows_->setRows(nullptr);
    if (!showScene(Scene::Loading)) return;
    listLay_->addWidget(new ui::ZarvoPosLoading(QStringLiteral("กำลังเตรียม POS Quorvane"), false));
    listLay_->addStretch(1);
    return;
  }
  const QList<QVariantMap>& rows = state_->filteredItems;
  if (rows.isEmpty()) {
    rows_->setRows(nullptr);
    const QString& f = state_->selectedFilter;
    // showScene() has to run first, for its effect. The scene is kept only if it was already the
    // empty one and for the same filter: going from an empty "low" to an empty "out" changes no
    // scene but needs other words, so it is built again.
    if (!showScene(Scene::Empty) && emptyFor_ == f) return;
    // Needed for the change of filter, where showScene() has cleared nothing; after a change of
    // scene the layout is already empty.
    ui::clearLayout(listLay_, true);
    emptyFor_ = f;
    auto* empty = new QWidget;
    // The filters "all" and "normal" share the search's text; only "low" and "out" have their own.
    const QString text = f == QLatin1String("low") ? kEmptyLow : f == QLatin1String("out") ? kEmptyOut : kEmptySearch;
    const QString icon = f == QLatin1String("low")   ? QStringLiteral("✅")
                         : f == QLatin1String("out") ? QStringLiteral("📦")
                                                     : QStringLiteral("🔎");
    auto* i = reportLabel(icon, 36, QFont::Normal, 0, empty);
    i->setAlignment(Qt::AlignCenter);
    auto* t = reportLabel(text, 14, QFont::Bold, ui::colors::kSlate500, empty);
    t->setObjectName("stock_empty_text");
    t->setAlignment(Qt::AlignCenter);
    auto* col = ui::column({ui::space(40), i, t}, 8);
    // With the filter already at "all" the button would have nothing to change, so it is left out.
    if (f != QLatin1String("all")) {
      auto* all = new QPushButton(QStringLiteral("ดูสินค้าทั้งหมด"), empty);
      all->setObjectName("stock_show_all");
      all->setFlat(true);
      all->setStyleSheet(
          QStringLiteral("QPushButton{border:none;color:%1;font-weight:bold;}").arg(ui::css(ui::scale::kSky600)));
      connect(all, &QPushButton::clicked, this, [this] { state_->setFilter(QStringLiteral("all")); });
      col->addWidget(all, 0, Qt::AlignCenter);
    }
    empty->setLayout(col);
    listLay_->addWidget(empty);
    listLay_->addStretch(1);
    return;
  }
  // The result is not needed: the rows are handed over at each change, even when their scene is
  // already on show.
  showScene(Scene::Rows);
  // The address is that of the state's own list, since rows is a reference; a local copy here
  // would leave the painter with a dangling pointer.
  rows_->setRows(&rows);
}

// ------------------------------------------------------------------ rows

namespace {

// Pixel sizes of a QFont are whole numbers, so a fraction is rounded: 10.5 becomes 11.
QFont sized(const QFont& base, double px, int weight) {
  QFont f = base;
  f.setPixelSize(qRound(px));
  f.setWeight(QFont::Weight(weight));
  return f;
}

// Ink and ground are chosen by the same order of cases, and whatever is neither out nor low counts
// as normal. A new status needs a case in both functions.
QRgb statusInk(StockStatus s) {
  return s == StockStatus::Out   ? ui::scale::kRose600
         : s == StockStatus::Low ? ui::scale::kOrange700
                                 : ui::scale::kEmerald700;
}
QRgb statusGround(StockStatus s) {
  return s == StockStatus::Out   ? ui::scale::kRose100
         : s == StockStatus::Low ? ui::scale::kOrange100
                                 : ui::scale::kEmerald100;
}

const QString kLeftCaption = QStringLiteral("คงเหลือ");

}  // namespace

StockRowList::StockRowList(std::function<QString(const QVariantMap&)> pictureUrl, QWidget* parent)
    : QAbstractScrollArea(parent), pictureUrl_(std::move(pictureUrl)) {
  // The rows are painted on the viewport, so the list needs no widget per row. All cards have one
  // height, worked out here from the fonts, which lets a row's place be found by a multiplication.
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  viewport()->setAutoFillBackground(false);
  setAutoFillBackground(false);
  setStyleSheet(QStringLiteral("QAbstractScrollArea{background:transparent;}"));
  // The looks of the card's texts, as the labels of the other screens draw them.
  const QFont base = font();
  pill_ = sized(base, 11, QFont::Bold);
  updated_ = sized(base, 10.5, QFont::Normal);
  name_ = sized(base, 14, QFont::Bold);
  code_ = ui::appFont(11, QFont::Normal, QStringLiteral("monospace"));
  caption_ = sized(base, 10.5, QFont::Normal);
  qty_ = sized(base, 20, QFont::Black);
  box_ = sized(base, kPicture * 0.42, QFont::Normal);
  // The same sum as textsH in paintCard(): the badge with 4 px of padding, the name and the code,
  // with 3 px between them. A change to one has to be made in the other.
  const int texts =
      QFontMetrics(pill_).height() + 4 + 3 + QFontMetrics(name_).height() + 3 + QFontMetrics(code_).height();
  const int right = QFontMetrics(caption_).height() + QFontMetrics(qty_).height();
  // The tallest of the picture, the texts and the quantity column decides, plus 10 px above and
  // below: a tallest part of 60 gives a card of 80. Each part is centred in that height when
  // painted.
  cardHeight_ = std::max({kPicture, texts, right}) + 20;
  verticalScrollBar()->setSingleStep(24);
}

// Goes the same way from quantity to label as the badge in paintCard(), so the two give the same
// word for a row.
QString StockRowList::statusText(const QVariantMap& r) {
  return statusLabel(statusOf(wholeCount(r.value("quantity"))));
}

// The barcode comes first, then the SKU, and a fixed text when the row has neither.
QString StockRowList::codeText(const QVariantMap& r) {
  if (r.contains("barcode") && !read::absent(r.value("barcode"))) return read::text(r.value("barcode"));
  if (!read::absent(r.value("sku"))) return read::text(r.value("sku"));
  return QStringLiteral("ไม่มีบาร์โค้ด");
}

// Keeps the pointer, not the rows: the list must live until the next call, and null empties the
// view. The range is set before the bar goes back to the top. The explicit update is needed
// because a bar already at 0 does not move and so causes no repaint.
void StockRowList::setRows(const QList<QVariantMap>* rows) {
  rows_ = rows;
  placeRange();
  verticalScrollBar()->setValue(0);
  viewport()->update();
}

// The last card has no gap below it but the bottom margin instead. With 10 rows of 90, a gap of 10
// and a margin of 16 the content is 900 - 10 + 16 = 906 px; a viewport of 600 leaves a range of 0
// to 306. Content that fits gives a range of 0.
void StockRowList::placeRange() {
  const int n = rowCount();
  const int content = n > 0 ? n * rowHeight() - kGap + kBottom : 0;
  verticalScrollBar()->setPageStep(viewport()->height());
  verticalScrollBar()->setRange(0, std::max(0, content - viewport()->height()));
}

// The range and the page step depend on the viewport's height, so they are worked out again.
void StockRowList::resizeEvent(QResizeEvent* e) {
  QAbstractScrollArea::resizeEvent(e);
  placeRange();
}

// No child widgets have to be moved: paintEvent() takes the rows' places from the bar's value.
void StockRowList::scrollContentsBy(int, int) { viewport()->update(); }

// Called while painting, so it does not wait: it returns the cached picture, or a null image that
// makes paintCard() draw the box. An unknown URL starts a fetch, whose end asks for a repaint that
// comes through here again. The sets are keyed by the URL after the proxy wrapping.
QImage StockRowList::picture(const QString& given) {
  const QString url = wrapWebCorsProxy(given);
  if (url.isEmpty() || failed_.contains(url)) return {};
  const QImage hit = ui::ImageLoader::cached(url, kPictureDecodeWidth);
  if (!hit.isNull() || loading_.contains(url)) return hit;
  // Noted before the fetch starts. Without it each repaint during the loading would start another
  // fetch, and a callback that ran at once would remove an entry not yet made.
  loading_.insert(url);
  QPointer<StockRowList> self(this);
  ui::ImageLoader::fetch(url, kPictureDecodeWidth, ui::ImageLoader::kDefaultTimeoutMs, this,
                         [self, url](const QImage& img) {
                           if (!self) return;
                           self->loading_.remove(url);
                           // A picture that cannot be had shows the box from now on.
                           if (img.isNull()) self->failed_.insert(url);
                           // The whole viewport, since the rows may have scrolled or changed since
                           // the fetch began.
                           self->viewport()->update();
                         });
  return {};
}

// Paints only the cards that meet the area to be redrawn, so pictures are fetched only for rows
// that come into view. With the bar at 250, rows of 90 and an area from 0 to 599, the first is 250
// / 90 = 2 and the last 849 / 90 = 9; row 2 starts at 180 - 250 = -70, partly above the edge.
void StockRowList::paintEvent(QPaintEvent* e) {
  if (!rows_ || rows_->isEmpty()) return;
  QPainter p(viewport());
  p.setRenderHint(QPainter::Antialiasing);
  const int top = verticalScrollBar()->value();
  const int h = rowHeight();
  const QRect dirty = e->rect();
  const int first = std::max(0, (top + dirty.top()) / h);
  // Held to the last row, because a short list or the bottom margin leaves painted area below the
  // cards.
  const int last = std::min(rowCount() - 1, (top + dirty.bottom()) / h);
  for (int i = first; i <= last; ++i)
    paintCard(p, QRect(0, i * h - top, viewport()->width(), cardHeight_), rows_->at(i));
}

// Lays the card out from both sides: the picture at the left and the quantity at the right take
// their places first, and the texts get the width between them. The painter is shared by all
// cards, so each part sets its own pen, brush and font.
void StockRowList::paintCard(QPainter& p, const QRect& r, const QVariantMap& row) {
  p.setPen(QPen(QColor::fromRgba(ui::scale::kSlate200), 1));
  p.setBrush(Qt::white);
  // The half pixel puts the middle of the 1 px outline on pixel centres, so that it stays sharp
  // and inside the card.
  p.drawRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);

  // The picture, else the box on its ground.
  const QRect pic(r.left() + 12, r.top() + (r.height() - kPicture) / 2, kPicture, kPicture);
  QPainterPath clip;
  clip.addRoundedRect(QRectF(pic), 12, 12);
  const QImage img = picture(pictureUrl_ ? pictureUrl_(row) : QString());
  if (!img.isNull()) {
    // The clip and the smooth scaling are for the picture alone; without the restore the texts
    // that follow would be cut to its square.
    p.save();
    p.setClipPath(clip);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QSizeF s = img.deviceIndependentSize();
    // Fills the square and lets the clip cut what stands out: a picture of 200 x 100 in a square
    // of 50 becomes 100 x 50, and 25 px go at each side.
    s.scale(QSizeF(pic.size()), Qt::KeepAspectRatioByExpanding);
    // QRect::center() rounds down on an even size: in a 50 px square it lies 24 px in. Adding 1
    // gives the true middle.
    p.drawImage(
        QRectF(pic.center().x() + 1 - s.width() / 2, pic.center().y() + 1 - s.height() / 2, s.width(), s.height()),
        img);
    p.restore();
  } else {
    // The box is an emoji picture: drawn once, then copied (a colour glyph
    // is decoded again at every draw).
    const qreal dpr = viewport()->devicePixelRatioF();
    // One box serves all rows without a picture. It is drawn again only when the device pixel
    // ratio changes, as on a move to a screen with another scale.
    if (boxPicture_.isNull() || boxPicture_.devicePixelRatio() != dpr) {
      // Made in device pixels and then given the ratio, so that the drawing below goes on in
      // logical pixels and the result stays sharp. The fill is needed because a new pixmap's
      // content is undefined.
      boxPicture_ = QPixmap(QSize(kPicture, kPicture) * dpr);
      boxPicture_.setDevicePixelRatio(dpr);
      boxPicture_.fill(Qt::transparent);
      QPainter b(&boxPicture_);
      b.setRenderHint(QPainter::Antialiasing);
      QPainterPath shape;
      shape.addRoundedRect(QRectF(0, 0, kPicture, kPicture), 12, 12);
      b.fillPath(shape, QColor::fromRgba(ui::scale::kSlate50));
      b.setFont(box_);
      b.setPen(QColor::fromRgba(ui::scale::kSlate400));
      b.drawText(QRect(0, 0, kPicture, kPicture), Qt::AlignCenter, QStringLiteral("📦"));
    }
    p.drawPixmap(pic.topLeft(), boxPicture_);
  }

  // At the right: the caption over the quantity.
  const qint64 q = wholeCount(row.value("quantity"));
  const QString qtyText = groupedCount(q);
  const QFontMetrics cm(caption_), qm(qty_);
  // The wider of the two lines sets the column's width, so a large quantity takes room from the
  // name and not from the caption.
  const int rightW = std::max(cm.horizontalAdvance(kLeftCaption), qm.horizontalAdvance(qtyText));
  const int rightX = r.right() - 14 - rightW;
  const int rightTop = r.top() + (r.height() - cm.height() - qm.height()) / 2;
  p.setFont(caption_);
  p.setPen(QColor::fromRgba(ui::colors::kSlate500));
  p.drawText(QRect(rightX, rightTop, rightW, cm.height()), Qt::AlignRight | Qt::AlignVCenter, kLeftCaption);
  p.setFont(qty_);
  // Zero and negative quantities are both shown in red.
  p.setPen(QColor::fromRgba(q <= 0 ? ui::scale::kRed500 : ui::scale::kStone800));
  p.drawText(QRect(rightX, rightTop + cm.height(), rightW, qm.height()), Qt::AlignRight | Qt::AlignVCenter, qtyText);

  // The texts: the status badge and the time, the name, the code.
  const int x = pic.right() + 1 + 12;
  // Twelve pixels stay free before the quantity column. On a very narrow view the difference would
  // be negative, so it stops at 0.
  const int w = std::max(0, rightX - 12 - x);
  const QFontMetrics pm(pill_), um(updated_), nm(name_), km(code_);
  const int pillH = pm.height() + 4;
  // Must match the sum in the constructor, from which the card's height was made.
  const int textsH = pillH + 3 + nm.height() + 3 + km.height();
  int y = r.top() + (r.height() - textsH) / 2;
  const StockStatus s = statusOf(q);
  const QString status = statusLabel(s);
  // The label with 8 px at each side, but no wider than the room for the texts.
  const int pillW = std::min(w, pm.horizontalAdvance(status) + 16);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor::fromRgba(statusGround(s)));
  p.drawRoundedRect(QRect(x, y, pillW, pillH), 8, 8);
  p.setFont(pill_);
  p.setPen(QColor::fromRgba(statusInk(s)));
  p.drawText(QRect(x, y, pillW, pillH), Qt::AlignCenter, status);
  // The time gets what the badge leaves: with a width of 200 and a badge of 60 it starts 66 px in
  // and has 134 px, and longer text is elided. If nothing is left, the width is held at 0.
  const int ux = x + pillW + 6;
  p.setFont(updated_);
  p.setPen(QColor::fromRgba(ui::colors::kSlate500));
  p.drawText(QRect(ux, y, std::max(0, x + w - ux), pillH), Qt::AlignLeft | Qt::AlignVCenter,
             um.elidedText(QStringLiteral("อัปเดต: ") + formatTime(row.value("updated_at")), Qt::ElideRight,
                           std::max(0, x + w - ux)));
  y += pillH + 3;
  p.setFont(name_);
  p.setPen(QColor::fromRgba(ui::scale::kStone800));
  p.drawText(QRect(x, y, w, nm.height()), Qt::AlignLeft | Qt::AlignVCenter,
             nm.elidedText(read::text(row.value("name")), Qt::ElideRight, w));
  y += nm.height() + 3;
  p.setFont(code_);
  p.setPen(QColor::fromRgba(ui::colors::kSlate500));
  p.drawText(QRect(x, y, w, km.height()), Qt::AlignLeft | Qt::AlignVCenter,
             km.elidedText(codeText(row), Qt::ElideRight, w));
}

// Builds the sheet's content from the figures as they are now. It is not connected to the state,
// so a sheet already open keeps its numbers; the next opening builds a new one.
QWidget* StockBalanceScreen::buildOverview() {
  const BalanceFigures f = state_->figures();
  const QVariantMap stats = read::map(state_->overview.value("stats"));
  const RatioWeights w = ratioWeights(f);
  auto* box = new QWidget;
  box->setObjectName("stock_overview");
  box->setAttribute(Qt::WA_StyledBackground);
  box->setStyleSheet(QStringLiteral("#stock_overview{background:white;border-radius:24px;}"));
  auto* close =
      ui::form::button(QStringLiteral("✕"), ui::form::outlined(ui::colors::kSlate500, ui::scale::kSlate200), box);
  close->setObjectName("stock_overview_close");
  close->setFixedSize(36, 36);
  connect(close, &QPushButton::clicked, box, [box] { ui::ResponsiveModal::finish(box); });
  auto* lay = new QVBoxLayout(box);
  lay->setContentsMargins(22, 20, 22, 22);
  lay->setSpacing(14);
  ui::form::HeaderLook look;
  look.title = {17, 900, ui::scale::kStone800};
  look.subtitle = {11, QFont::Bold, ui::colors::kSlate500};
  look.titleFit = look.subtitleFit = ui::form::Fit::Natural;
  look.spacing = 10;
  look.textSpacing = 1;
  look.alignMarkTop = false;
  look.alignEndTop = false;
  lay->addLayout(ui::form::header(box,
                                  ui::form::widgetMark(reportLabel(QStringLiteral("📊"), 22, QFont::Normal, 0, box)),
                                  kOverviewTitle, QStringLiteral("STOCK HEALTH & ANALYTICS"), look, {}, close)
                     .layout);
  QPointer<StockBalanceScreen> self(this);
  // Makes one figure tile. With an empty filter it is a plain figure and disabled; with a filter
  // key it gets an arrow and works as a shortcut to the list.
  const auto tile = [box, self](const QString& name, QRgb ground, QRgb ink, const QString& icon, const QString& caption,
                                const QString& label, const QString& value, const QString& filter) {
    auto* t = new QPushButton(box);
    t->setObjectName(name);
    t->setStyleSheet(QStringLiteral("QPushButton{background:%1;border:none;border-radius:18px;}").arg(ui::css(ground)));
    t->setMinimumHeight(104);
    auto* l = new QVBoxLayout(t);
    l->setContentsMargins(14, 12, 14, 12);
    l->addWidget(
        reportLabel(icon + QStringLiteral("  ") + label + (filter.isEmpty() ? QString() : QStringLiteral("  ›")), 12.5,
                    QFont::Bold, ink, t));
    auto* v = reportLabel(value, 22, 900, ui::scale::kStone800, t, ui::form::Fit::OneLine);
    v->setObjectName(name + "_value");
    l->addWidget(v);
    l->addWidget(reportLabel(caption, 11, QFont::Normal, ui::colors::kSlate500, t, ui::form::Fit::OneLine));
    if (filter.isEmpty()) {
      t->setEnabled(false);
    } else {
      t->setCursor(Qt::PointingHandCursor);
      QObject::connect(t, &QPushButton::clicked, box, [box, self, filter] {
        // The sheet closes first, then the list behind it is filtered through the same call as the
        // chips use. The screen may already be gone, hence the test.
        ui::ResponsiveModal::finish(box);
        if (self) self->state_->setFilter(filter);
      });
    }
    return t;
  };
  lay->addLayout(
      ui::row({ui::item(tile("tile_ready", ui::scale::kEmerald50, ui::scale::kEmerald700, QStringLiteral("💰"),
                             QStringLiteral("%1 ชิ้น (%2 SKU)").arg(f.pieces).arg(f.rows), QStringLiteral("พร้อมขาย"),
                             formatCurrency(f.value), {}),
                        1),
               ui::item(tile("tile_lost", ui::scale::kSlate50, ui::colors::kSlate500, QStringLiteral("🗑"),
                             QStringLiteral("ตัดทิ้ง %1 ชิ้น").arg(read::text(stats.value("lostItemsCount", 0))),
                             QStringLiteral("สูญหาย/ชำรุด"), formatCurrency(moneyValue(stats.value("lostValue"))), {}),
                        1)},
              10));
  // These two tiles carry the filter keys of the chips, so a renamed key has to change here too.
  // The limit in the first caption is fixed text and does not follow the figures.
  lay->addLayout(ui::row(
      {ui::item(tile("tile_low", ui::scale::kOrange100, ui::scale::kOrange700, QStringLiteral("⚠️"),
                     QStringLiteral("สต็อกเหลือ ≤ 5 ชิ้น"), QStringLiteral("สินค้าใกล้หมด"),
                     QStringLiteral("%1 รายการ").arg(f.low), QStringLiteral("low")),
                1),
       ui::item(
           tile("tile_out", ui::scale::kRose50, ui::scale::kRose600, QStringLiteral("⛔"), QStringLiteral("สินค้าหมดคลัง"),
                QStringLiteral("หมดสต็อก"), QStringLiteral("%1 รายการ").arg(f.out), QStringLiteral("out")),
           1)},
      10));
  // The ratio bar: its segments' widths in tenths of a percent.
  auto* panel = new QWidget(box);
  panel->setObjectName("stock_ratio_panel");
  panel->setAttribute(Qt::WA_StyledBackground);
  panel->setStyleSheet(
      QStringLiteral("#stock_ratio_panel{background:%1;border-radius:16px;}").arg(ui::css(ui::scale::kSlate50)));
  auto* bar = new QWidget(panel);
  bar->setObjectName("stock_ratio_bar");
  bar->setFixedHeight(8);
  auto* barLay = new QHBoxLayout(bar);
  barLay->setContentsMargins(0, 0, 0, 0);
  barLay->setSpacing(0);
  // The weight becomes the layout's stretch, so the widths follow the shares: 700, 200 and 100 on
  // a bar of 400 px give 280, 80 and 40. A share of 0 gets no widget at all. The weight is also
  // kept as a property, readable without measuring.
  const auto segment = [&](int weight, QRgb colour, const char* name) {
    if (weight <= 0) return;
    auto* s = new QWidget(bar);
    s->setObjectName(QLatin1String(name));
    s->setProperty("weight", weight);
    s->setAttribute(Qt::WA_StyledBackground);
    s->setStyleSheet(QStringLiteral("background:%1;").arg(ui::css(colour)));
    barLay->addWidget(s, weight);
  };
  segment(w.normal, ui::colors::kSuccess, "ratio_normal");
  segment(w.low, ui::scale::kAmber500, "ratio_low");
  segment(w.out, ui::scale::kRed500, "ratio_out");
  // With no shares at all the bar would be empty, so one grey segment fills it.
  if (w.normal + w.low + w.out == 0) segment(1, ui::scale::kSlate200, "ratio_none");
  panel->setLayout(ui::column(
      {reportLabel(QStringLiteral("สัดส่วนสุขภาพสต็อก (Stock Ratio)"), 13, QFont::Bold, ui::scale::kStone800, panel), bar,
       ui::row({reportLabel(QStringLiteral("● ปกติ (%1)").arg(f.normal), 11.5, QFont::Bold, ui::colors::kSuccess, panel),
                reportLabel(QStringLiteral("● ใกล้หมด (%1)").arg(f.low), 11.5, QFont::Bold, ui::scale::kAmber500, panel),
                reportLabel(QStringLiteral("● หมด (%1)").arg(f.out), 11.5, QFont::Bold, ui::scale::kRed500, panel),
                ui::stretch()},
               14)},
      10, {14, 12, 14, 12}));
  lay->addWidget(panel);
  const QList<QVariantMap> recent = state_->recentReceipts();
  // Without receipts the heading is left out too, not shown over an empty list.
  if (!recent.isEmpty()) {
    lay->addWidget(reportLabel(QStringLiteral("รายการรับเข้าล่าสุด"), 13, QFont::Bold, ui::scale::kStone800, box));
    for (const QVariantMap& t : recent) {
      const QString ref = read::text(t.value("ref_no"));
      const QString note = read::text(t.value("note"));
      auto* row = new QWidget(box);
      row->setObjectName("stock_recent");
      row->setLayout(
          ui::row({reportLabel(QStringLiteral("⬇"), 14, QFont::Bold, ui::colors::kSuccess, row),
                   ui::item(ui::column({reportLabel(ref.isEmpty() ? QStringLiteral("ไม่มีเลขที่อ้างอิง") : ref, 13,
                                                    QFont::Bold, ui::scale::kStone800, row, ui::form::Fit::OneLine),
                                        reportLabel(note.isEmpty() ? QStringLiteral("รับเข้าสต็อก") : note, 11,
                                                    QFont::Normal, ui::colors::kSlate500, row, ui::form::Fit::OneLine)},
                                       1),
                            1),
                   reportLabel(formatTime(t.value("created_at")), 11, QFont::Normal, ui::colors::kSlate500, row)},
                  10, {0, 4, 0, 4}));
      lay->addWidget(row);
    }
  }
  return box;
}

// Opens the overview and ends when the modal does. The content is made by a callback that tests
// the screen, giving an empty widget if it has gone. Nothing after the wait touches the screen,
// which may be closed by then.
QCoro::Task<> StockBalanceScreen::showOverviewAnalyticsSheet() {
  QPointer<StockBalanceScreen> self(this);
  ui::ResponsiveModalOptions options;
  options.mobileTopRadius = 24;
  auto modal = ui::showResponsiveModal(
      this, [self]() -> QWidget* { return self ? self->buildOverview() : new QWidget; }, 540, options);
  co_await std::move(modal);
}

// -------------------------------------------------------------- history card

TransactionCard::TransactionCard(const QVariantMap& transaction,
                                 std::function<QString(const QVariant&)> resolveImageUrl, QWidget* parent)
    : QWidget(parent), transaction_(transaction), resolve_(std::move(resolveImageUrl)) {
  setObjectName("stock_transaction");
  setAttribute(Qt::WA_StyledBackground);
  setCursor(Qt::PointingHandCursor);
  // The sign of the net decides the colours of the whole card; a net of 0 counts as stock in.
  const qint64 net = netPieces(transaction_);
  const bool in = net >= 0;
  // The stored time is turned into local time, which can change the day as well: 23:30 UTC reads
  // 06:30 on the next day in Thailand. A value that cannot be parsed gives dashes for the month,
  // the day and the time.
  const QDateTime at =
      QDateTime::fromString(read::text(transaction_.value("created_at")), Qt::ISODateWithMs).toLocalTime();
  const QLocale thai(QLocale::Thai, QLocale::Thailand);
  dateBox_ = new QWidget(this);
  dateBox_->setObjectName("stock_date_box");
  dateBox_->setAttribute(Qt::WA_StyledBackground);
  dateBox_->setFixedSize(54, 54);
  // No colour is given to the month and the day here; toggle() sets it through the box's style
  // sheet, as it differs between open and closed.
  month_ = reportLabel(at.isValid() ? thai.toString(at.date(), QStringLiteral("MMM")).toUpper() : QStringLiteral("-"),
                       10.5, QFont::Bold, 0, dateBox_);
  day_ = reportLabel(at.isValid() ? at.toString(QStringLiteral("dd")) : QStringLiteral("--"), 18, 900, 0, dateBox_);
  month_->setAlignment(Qt::AlignCenter);
  day_->setAlignment(Qt::AlignCenter);
  dateBox_->setLayout(ui::column({month_, day_}, 0, {2, 4, 2, 4}));
  auto* dir = ui::form::pill(directionText(), in ? ui::scale::kEmerald700 : ui::scale::kRose600,
                             in ? ui::scale::kEmerald100 : ui::scale::kRose100, this);
  dir->setObjectName("stock_direction");
  auto* time = monoLabel(at.isValid() ? at.toString(QStringLiteral("HH:mm")) : QStringLiteral("--:--"), 11,
                         ui::colors::kSlate500, this);
  const QString note = read::text(transaction_.value("note"));
  auto* title = reportLabel(note.isEmpty() ? QStringLiteral("ทำรายการสต็อก") : note, 14, QFont::Bold,
                            ui::scale::kStone800, this, ui::form::Fit::OneLine);
  title->setObjectName("stock_transaction_title");
  const QString ref = read::text(transaction_.value("ref_no"));
  auto* refLabel =
      monoLabel(QStringLiteral("Ref: ") + (read::absent(transaction_.value("ref_no")) ? QStringLiteral("-") : ref), 11,
                ui::colors::kSlate500, this);
  refLabel->setObjectName("stock_transaction_ref");
  auto* total = reportLabel(QStringLiteral("ยอดรวม"), 10.5, QFont::Normal, ui::colors::kSlate500, this);
  total->setAlignment(Qt::AlignRight);
  auto* netLabel = reportLabel(netText(), 16, 900, in ? ui::scale::kEmerald600 : ui::scale::kRose600, this);
  netLabel->setObjectName("stock_transaction_net");
  netLabel->setAlignment(Qt::AlignRight);
  auto* head = new QWidget(this);
  head->setLayout(ui::row(
      {dateBox_, ui::item(ui::column({ui::row({dir, time, ui::stretch()}, 6), title, refLabel}, 2), 1),
       ui::column({total, netLabel}, 0), reportLabel(QStringLiteral("⌄"), 16, QFont::Bold, ui::scale::kSlate400, head)},
      12, {12, 10, 12, 10}));
  // The header's labels would otherwise stand between the mouse and the card; this way a click
  // anywhere on them reaches the card's mouseReleaseEvent().
  head->setAttribute(Qt::WA_TransparentForMouseEvents);
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->setSpacing(0);
  lay->addWidget(head);
  toggle();
  toggle();
}

// Uses the same test as the constructor's colours, so the word and the colour agree.
QString TransactionCard::directionText() const {
  return netPieces(transaction_) >= 0 ? QStringLiteral("STOCK IN") : QStringLiteral("STOCK OUT");
}

// A negative number brings its own minus, so only the others get a sign: 5 gives "+5", -3 gives
// "-3" and 0 gives "+0", each followed by the unit.
QString TransactionCard::netText() const {
  const qint64 n = netPieces(transaction_);
  return (n >= 0 ? QStringLiteral("+%1").arg(n) : QString::number(n)) + QStringLiteral(" ชิ้น");
}

// Empty as long as there is no panel. The rows of a closed card are still listed, since closing
// only hides the panel.
QList<QWidget*> TransactionCard::lineRows() const {
  return panel_ ? panel_->findChildren<QWidget*>(QStringLiteral("stock_line"), Qt::FindDirectChildrenOnly)
                : QList<QWidget*>();
}

void TransactionCard::mouseReleaseEvent(QMouseEvent* e) {
  // Counts on release and only inside the card, so dragging off it before letting go cancels the
  // click.
  if (e->button() == Qt::LeftButton && rect().contains(e->pos())) toggle();
}

// Flips the open state and sets all that depends on it: the border, the date box's colours and the
// panel with the product lines. The panel is made once; after that it is only shown and hidden, so
// its rows do not follow later changes.
void TransactionCard::toggle() {
  expanded_ = !expanded_;
  // The selector by name keeps the border off the widgets inside the card.
  setStyleSheet(QStringLiteral("#stock_transaction{background:white;border:%1;border-radius:18px;}")
                    .arg(expanded_ ? QStringLiteral("1.5px solid ") + ui::css(ui::scale::kStone800)
                                   : QStringLiteral("1px solid ") + ui::css(ui::scale::kSlate200)));
  dateBox_->setStyleSheet(
      expanded_ ? QStringLiteral("#stock_date_box{background:%1;border-radius:14px;} QLabel{color:white;}")
                      .arg(ui::css(ui::scale::kStone800))
                : QStringLiteral("#stock_date_box{background:%1;border-radius:14px;} QLabel{color:%2;}")
                      .arg(ui::css(ui::scale::kSlate50), ui::css(ui::colors::kSlate500)));
  if (!expanded_) {
    if (panel_) panel_->hide();
    return;
  }
  if (!panel_) {
    // Pictures are asked for only once a card is opened.
    panel_ = new QWidget(this);
    panel_->setObjectName("stock_lines");
    panel_->setAttribute(Qt::WA_StyledBackground);
    panel_->setStyleSheet(
        QStringLiteral("#stock_lines{background:%1;border-radius:14px;}").arg(ui::css(ui::scale::kSlate50)));
    auto* pl = new QVBoxLayout(panel_);
    pl->setContentsMargins(12, 8, 12, 10);
    pl->setSpacing(6);
    for (const QVariantMap& l : read::maps(transaction_.value("stock_logs"))) {
      const QVariantMap product = read::map(l.value("product_master"));
      const qint64 change = lineChange(l);
      // A line whose product is missing or has no name is still listed, with the text for a
      // deleted product, so the lines still account for the card's total.
      const QString name = product.isEmpty() || read::absent(product.value("name")) ? QStringLiteral("สินค้าถูกลบ")
                                                                                    : read::text(product.value("name"));
      const QString barcode =
          read::absent(product.value("barcode")) ? QStringLiteral("-") : read::text(product.value("barcode"));
      auto* row = new QWidget(panel_);
      row->setObjectName("stock_line");
      // The texts as they were read, so that a row found through lineRows() can be checked without
      // searching for its labels.
      row->setProperty("line_name", name);
      row->setProperty("line_barcode", barcode);
      auto* badge = ui::form::pill(change >= 0 ? QStringLiteral("+%1").arg(change) : QString::number(change),
                                   change >= 0 ? ui::scale::kEmerald600 : ui::scale::kRose600,
                                   change >= 0 ? ui::scale::kEmerald50 : ui::scale::kRose50, row);
      // Without a resolver the URL is empty and pictureBox() gives the emoji box.
      row->setLayout(ui::row(
          {pictureBox(resolve_ ? resolve_(product.value("image_url")) : QString(), 40),
           ui::item(ui::column({reportLabel(name, 13, QFont::Bold, ui::scale::kStone800, row, ui::form::Fit::OneLine),
                                monoLabel(barcode, 10.5, ui::colors::kSlate500, row)},
                               1),
                    1),
           badge},
          10));
      pl->addWidget(row);
    }
    // The cast holds because the constructor gives the card a QVBoxLayout; another kind of layout
    // there would break it.
    static_cast<QVBoxLayout*>(layout())->addWidget(panel_);
    layout()->setContentsMargins(0, 0, 0, 10);
  }
  panel_->show();
}

// ------------------------------------------------------------ history screen

StockImportHistoryScreen::StockImportHistoryScreen(QWidget* parent)
    : QWidget(parent), state_(new StockImportHistoryScreenState(this)) {
  setObjectName("StockImportHistoryScreen");
  frame_ = new PremiumPageWrapper(kTitle, QStringLiteral("TRANSACTION HISTORY"), this);
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->addWidget(frame_);
  auto* body = new QWidget;
  // One label stands in for the list in three cases: while loading, after a failure and when there
  // are no transactions.
  scene_ = reportLabel(QString(), 14, QFont::Bold, ui::colors::kSlate500, body);
  scene_->setObjectName("stock_history_scene");
  scene_->setAlignment(Qt::AlignCenter);
  list_ = new QWidget;
  listLay_ = new QVBoxLayout(list_);
  listLay_->setContentsMargins(0, 0, 0, 16);
  listLay_->setSpacing(10);
  scroll_ = plainScroll(list_);
  connect(scroll_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { onScroll(); });
  // The range changes when cards are added or the window is resized, and the end may then be near
  // without any scrolling.
  connect(scroll_->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { onScroll(); });
  body->setLayout(ui::column({scene_, ui::item(scroll_, 1)}, 0, {16, 0, 16, 0}));
  frame_->setBody(body);
  connect(state_, &StockImportHistoryScreenState::changed, this, [this] { rebuild(); });
  rebuild();
  startDetached(state_->fetchHistory());
}

void StockImportHistoryScreen::keyPressEvent(QKeyEvent* e) {
  // F5 stands for the pull gesture, which the failure and empty scenes do not take.
  if ((e->key() == Qt::Key_F5 || e->key() == Qt::Key_Refresh) && state_->errorMessage.isEmpty() &&
      !state_->transactions.isEmpty()) {
    startDetached(state_->fetchHistory());
    return;
  }
  QWidget::keyPressEvent(e);
}

// Asks for more within 60 px of the end: with a maximum of 1000 that is from 940 on. A maximum of
// 40 qualifies at once, as 0 is above -20. A list that is hidden or fits whole asks for nothing.
// It runs at each movement in that zone, so loadMore() has to bear repeated calls.
void StockImportHistoryScreen::onScroll() {
  const QScrollBar* bar = scroll_->verticalScrollBar();
  if (!scroll_->isVisible() || bar->maximum() <= 0) return;
  if (bar->value() >= bar->maximum() - 60) state_->loadMore();
}

QList<TransactionCard*> StockImportHistoryScreen::cards() const {
  return list_->findChildren<TransactionCard*>(QString(), Qt::FindDirectChildrenOnly);
}

// Null unless the note is on show; rebuild() detaches an old one at once so that it is not found
// here.
QLabel* StockImportHistoryScreen::onlyNewestNote() const {
  return list_->findChild<QLabel*>(QStringLiteral("stock_only_newest"), Qt::FindDirectChildrenOnly);
}

bool StockImportHistoryScreen::showsLoadingMoreRow() const {
  return list_->findChild<QWidget*>(QStringLiteral("stock_loading_more"), Qt::FindDirectChildrenOnly) != nullptr;
}

// Visibility is asked relative to the screen, so the text is also given when the window itself is
// not shown.
QString StockImportHistoryScreen::sceneText() const { return scene_->isVisibleTo(this) ? scene_->text() : QString(); }

// Shows either the scene label or the list. The list is extended, not rebuilt: the stretch and the
// foot row are taken off the end, the missing cards added, and a foot row and stretch put back.
void StockImportHistoryScreen::rebuild() {
  const bool sceneShown = state_->isLoading || !state_->errorMessage.isEmpty();
  const bool empty = !sceneShown && state_->transactions.isEmpty();
  scene_->setVisible(sceneShown || empty);
  scroll_->setVisible(!sceneShown && !empty);
  if (sceneShown) {
    // A failure is shown by the fixed text, not by the state's own message, and it outranks the
    // loading text.
    scene_->setText(state_->errorMessage.isEmpty() ? QStringLiteral("กำลังเตรียม POS Quorvane") : kOffline);
    ui::clearLayout(listLay_, true);
    // built_ counts the cards in the layout, so it must go to 0 whenever they are cleared;
    // otherwise the next pass would leave out the first ones.
    built_ = 0;
    return;
  }
  if (empty) {
    scene_->setText(QStringLiteral("🕘\n") + kEmpty);
    ui::clearLayout(listLay_, true);
    built_ = 0;
    return;
  }
  // Cards already built stay (their open state with them); a new load starts afresh.
  if (builtFor_ != state_->loadsFinished()) {
    ui::clearLayout(listLay_, true);
    built_ = 0;
    builtFor_ = state_->loadsFinished();
  }
  // The stretch from the last pass would otherwise end up between the old cards and the new.
  // takeAt() hands the item over, so it is deleted here.
  if (QLayoutItem* last = listLay_->count() ? listLay_->itemAt(listLay_->count() - 1) : nullptr;
      last && last->spacerItem())
    delete listLay_->takeAt(listLay_->count() - 1);
  for (const char* name : {"stock_loading_more", "stock_only_newest"})
    if (QWidget* more = list_->findChild<QWidget*>(QString::fromLatin1(name), Qt::FindDirectChildrenOnly)) {
      listLay_->removeWidget(more);
      more->hide();
      // Deletion waits for the event loop. Without a parent the old row is no longer found by
      // onlyNewestNote() and showsLoadingMoreRow() in the meantime.
      more->setParent(nullptr);
      more->deleteLater();
    }
  const int shown = state_->shown();
  QPointer<StockImportHistoryScreenState> st(state_);
  // Goes on where the last pass stopped: with 20 cards built and 40 to show it adds those at index
  // 20 to 39 and leaves the first 20 alone, open or closed.
  for (; built_ < shown; ++built_)
    listLay_->addWidget(new TransactionCard(state_->transactions[built_],
                                            [st](const QVariant& v) { return st ? st->getImageUrl(v) : QString(); }));
  // At most one foot row appears. While loaded transactions wait to be shown it is the loading
  // row; once all are shown, the note follows if older ones were left out.
  if (shown < state_->transactions.size()) {
    auto* more = reportLabel(QStringLiteral("⏳ ") + kLoadingMore, 12, QFont::Normal, ui::colors::kSlate500, list_);
    more->setObjectName("stock_loading_more");
    more->setAlignment(Qt::AlignCenter);
    listLay_->addWidget(more);
  } else if (state_->olderLeftOut()) {
    // The English locale groups the digits with commas, so 1000 reads "1,000".
    auto* note = reportLabel(kOnlyNewest.arg(QLocale(QLocale::English).toString(state_->transactions.size())), 12,
                             QFont::Normal, ui::colors::kSlate500, list_);
    note->setObjectName("stock_only_newest");
    note->setAlignment(Qt::AlignCenter);
    note->setWordWrap(true);
    listLay_->addWidget(note);
  }
  // Keeps a few cards at the top instead of spreading them over the height; the next pass takes it
  // off first.
  listLay_->addStretch(1);
}

}  // namespace qv::stock
