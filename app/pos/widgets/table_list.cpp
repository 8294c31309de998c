/*
 * Shows unpaid table bills as tappable cards, or an empty page when there are none, and works out
 * the amount and item count on each card from the raw bill map. Both pages are built once in the
 * constructor; after that, state enters only through setParams, which stores the params and has
 * rebuild replace the cards. A tap changes nothing here: it reports the bill, or an empty
 * optional, through a callback, and the highlight moves only when the owner passes new params. The
 * static helpers keep no state between calls, so they can be used without a widget.
 */
#include "pos/widgets/table_list.h"

#include <QHBoxLayout>
#include <QJsonDocument>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <cmath>

#include "core/natural_sort_helper.h"
#include "cart/bill_lines.h"
#include "core/value_reader.h"
#include "ui/app_icons.h"
#include "ui/glyph_tile.h"
#include "ui/responsive_modal.h"
#include "ui/theme_tokens.h"
#include "pos/widgets/pos_palette.h"

namespace qv::ui {

namespace {

using namespace pos_palette;

constexpr QRgb kOrangeDark = ui::scale::kOrange600;
constexpr QRgb kOrangePale = ui::scale::kOrange50;

// A number read leniently: its text parsed as a real number, else the default.
double lenient(const QVariant& v, double fallback) {
  if (read::isEmpty(v)) return fallback;
  bool ok = false;
  const double d = read::text(v).trimmed().toDouble(&ok);
  return ok && std::isfinite(d) ? d : fallback;
}

// Serves order items and toppings alike; "qty" is read only when "quantity" is empty. The result
// may still be empty, which callers turn into 1 through lenient.
QVariant quantityOf(const QVariantMap& m) {
  QVariant q = m.value("quantity");
  if (read::isEmpty(q)) q = m.value("qty");
  return q;
}

// A tile of the list's orange family: corners at 30 % of its side, the
// glyph half as wide.
GlyphTile* tile(Glyph g, QColor fill, QColor ink, int size, QWidget* parent) {
  return new GlyphTile(g, size, ink, fill, size * 0.3, 0, parent);
}

// One bill card: painted frame, children for the texts.
class BillCard : public QWidget {
 public:
  // The card takes its amount ready formatted and its tap as a plain callback, so it knows nothing
  // of the list's params. Its look is fixed at construction; a changed selection needs a new card.
  BillCard(const QVariantMap& bill, bool selected, const QString& amount, std::function<void()> onTap, QWidget* parent)
      : QWidget(parent), selected_(selected), onTap_(std::move(onTap)) {
    setObjectName(QStringLiteral("table_bill_card"));
    setProperty("bill_id", read::text(bill.value("id")));
    setProperty("selected", selected);
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(76);
    auto* lay = new QHBoxLayout(this);
    lay->setContentsMargins(14, 12, 16, 12);
    lay->setSpacing(12);
    lay->addWidget(tile(Glyph::Table, selected ? color(ui::scale::kOrange500) : color(ui::scale::kStone100),
                        selected ? QColor(Qt::white) : color(ui::scale::kStone500), 48, this));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    // The prefix is stripped and then added again, so the labels "5" and "โต๊ะ 5" both give the
    // title "โต๊ะ 5". A label with nothing left after stripping shows "-".
    QString shortLabel = TableList::shortTableLabel(bill.value("table_label"));
    if (shortLabel.isEmpty()) shortLabel = QStringLiteral("-");
    const QString title = QStringLiteral("โต๊ะ ") + shortLabel;
    auto* titleLabel = new QLabel(this);
    titleLabel->setObjectName(QStringLiteral("bill_title"));
    titleLabel->setTextFormat(Qt::PlainText);
    titleLabel->setFont(appFont(16, QFont::DemiBold, "Kanit"));
    titleLabel->setStyleSheet(QStringLiteral("color:%1;").arg(ui::css(ui::pos_palette::kDark)));
    // The text is measured with the label's own metrics, so the font must be set before this. The
    // 400 pixel limit is fixed and does not follow the card's width; the tooltip keeps the uncut
    // title.
    titleLabel->setText(titleLabel->fontMetrics().elidedText(title, Qt::ElideRight, 400));
    titleLabel->setToolTip(title);
    texts->addWidget(titleLabel);
    auto* chipRow = new QHBoxLayout;
    chipRow->setSpacing(6);
    auto* items = new QLabel(QString::number(TableList::itemsCount(bill)) + QStringLiteral(" ITEMS"), this);
    items->setObjectName(QStringLiteral("bill_items"));
    items->setTextFormat(Qt::PlainText);
    items->setFont(appFont(11, QFont::DemiBold));
    items->setStyleSheet(selected ? QStringLiteral("color:%1;background:%2;border-radius:8px;padding:2px 8px;")
                                        .arg(ui::css(ui::scale::kOrange600), ui::css(ui::scale::kOrange100))
                                  : QStringLiteral("color:%1;background:%2;border-radius:8px;padding:2px 8px;")
                                        .arg(ui::css(ui::scale::kStone600), ui::css(ui::scale::kStone100)));
    chipRow->addWidget(items);
    auto* dot = new QLabel(QStringLiteral("•"), this);
    dot->setStyleSheet(QStringLiteral("color:%1;").arg(ui::css(ui::scale::kStone400)));
    chipRow->addWidget(dot);
    auto* waiting = new QLabel(QStringLiteral("Waiting Payment"), this);
    waiting->setFont(appFont(11.5, QFont::Medium));
    waiting->setStyleSheet(QStringLiteral("color:%1;").arg(ui::css(ui::colors::kWarning)));
    chipRow->addWidget(waiting);
    chipRow->addStretch(1);
    texts->addLayout(chipRow);
    lay->addLayout(texts, 1);
    auto* money = new QLabel(amount, this);
    money->setObjectName(QStringLiteral("bill_amount"));
    money->setTextFormat(Qt::PlainText);
    money->setFont(appFont(18, QFont::Bold, "Kanit"));
    money->setStyleSheet(selected ? QStringLiteral("color:%1;").arg(ui::css(ui::scale::kOrange600))
                                  : QStringLiteral("color:%1;").arg(ui::css(ui::pos_palette::kDark)));
    lay->addWidget(money, 0, Qt::AlignVCenter);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The pen is centred on the outline, so the 2 pixel selected frame reaches 1 pixel outwards.
    // The inset of 1 keeps it from being clipped at the widget's edge.
    const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
    p.setPen(QPen(selected_ ? color(ui::scale::kOrange500) : color(kBorder), selected_ ? 2 : 1));
    p.setBrush(selected_ ? color(kOrangePale) : QColor(Qt::white));
    p.drawRoundedRect(r, 20, 20);
  }
  // QWidget ignores a press by default, which would pass it on to the parents; accepting it keeps
  // the click with the card.
  void mousePressEvent(QMouseEvent* e) override { e->accept(); }
  void mouseReleaseEvent(QMouseEvent* e) override {
    // The tap counts on release and only inside the card, so dragging off before letting go
    // cancels it. The callback may lead to a rebuild that discards this very card, so nothing
    // should touch members after it.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onTap_) onTap_();
  }

 private:
  bool selected_;
  std::function<void()> onTap_;
};

QPushButton* makeButton(const QString& text, bool filled, QWidget* parent) {
  auto* b = new QPushButton(text, parent);
  b->setCursor(Qt::PointingHandCursor);
  b->setFont(appFont(14, QFont::DemiBold, "Kanit"));
  QPixmap pm(18, 18);
  // A new pixmap's contents are undefined, so it has to be cleared before the glyph is drawn.
  pm.fill(Qt::transparent);
  {
    // The inner block ends the painter before the pixmap is copied into the icon.
    QPainter p(&pm);
    paintGlyph(p, QRectF(0, 0, 18, 18), Glyph::Plus, filled ? QColor(Qt::white) : color(kOrangeDark));
  }
  b->setIcon(QIcon(pm));
  b->setStyleSheet(
      filled ? QStringLiteral("QPushButton{background:%1;color:white;border:none;border-radius:14px;"
                              "padding:10px 22px;}QPushButton:hover{background:%2;}")
                   .arg(ui::css(ui::scale::kOrange500), ui::css(ui::scale::kOrange600))
             : QStringLiteral("QPushButton{background:white;color:%1;border:1.5px solid %2;"
                              "border-radius:12px;padding:7px 14px;}QPushButton:hover{background:%3;}")
                   .arg(ui::css(ui::scale::kOrange600), ui::css(ui::scale::kOrange300), ui::css(ui::scale::kOrange50)));
  return b;
}

}  // namespace

// Adds up (price + toppings) × quantity over the items that are not cancelled. An item at 50 with
// two toppings at 10 each, ordered three times, gives (50 + 20) × 3 = 210. A missing price counts
// as 0 and a missing quantity as 1.
double TableList::orderTotal(const QVariantMap& bill) {
  const QVariant itemsValue = bill.value("order_items");
  // The stored total_price is used only when there is no item list or it is empty. A bill whose
  // items are all cancelled therefore totals 0 and does not fall back to the stored total.
  if (itemsValue.typeId() == QMetaType::QVariantList && !itemsValue.toList().isEmpty()) {
    double sum = 0;
    for (const QVariant& v : itemsValue.toList()) {
      if (v.typeId() != QMetaType::QVariantMap) continue;
      const QVariantMap item = v.toMap();
      if (cart::isCancelledItem(item)) continue;
      double toppings = 0;
      // The toppings_snapshot field wins over toppings, which is read only when the snapshot is
      // empty.
      QVariant tv = item.value("toppings_snapshot");
      if (read::isEmpty(tv)) tv = item.value("toppings");
      for (const QVariantMap& t : cart::decodeToppingsList(tv))
        toppings += lenient(t.value("price"), 0) * lenient(quantityOf(t), 1);
      sum += (lenient(item.value("price"), 0) + toppings) * lenient(quantityOf(item), 1);
    }
    return sum;
  }
  return lenient(bill.value("total_price"), 0);
}

// Sums quantities, not lines, and skips cancelled items as orderTotal does. Without an item list
// the count is 0.
int TableList::itemsCount(const QVariantMap& bill) {
  const QVariant itemsValue = bill.value("order_items");
  if (itemsValue.typeId() != QMetaType::QVariantList) return 0;
  int count = 0;
  for (const QVariant& v : itemsValue.toList()) {
    if (v.typeId() != QMetaType::QVariantMap) continue;
    const QVariantMap item = v.toMap();
    if (cart::isCancelledItem(item)) continue;
    // Each quantity is cut to a whole number before it is added, so two lines of 1.5 count as 2,
    // not 3. A line without a readable quantity counts as 1.
    count += int(std::trunc(lenient(quantityOf(item), 1)));
  }
  return count;
}

// Removes one leading "โต๊ะ" and the spaces after it: "โต๊ะ 12" becomes "12", and "A3" stays as it
// is. A label of just that word gives an empty string, which the caller must handle.
QString TableList::shortTableLabel(const QVariant& label) {
  QString t = read::text(label).trimmed();
  static const QString word = QStringLiteral("โต๊ะ");
  if (t.startsWith(word)) {
    t = t.mid(word.size());
    int i = 0;
    while (i < t.size() && t.at(i).isSpace()) ++i;
    t = t.mid(i);
  }
  return t;
}

TableList::TableList(QWidget* parent) : QWidget(parent), stack_(new QStackedWidget(this)) {
  setObjectName(QStringLiteral("table_list"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(stack_);

  // Created without a parent; adding the page to the stack below hands over ownership.
  listPage_ = new QWidget;
  auto* lay = new QVBoxLayout(listPage_);
  lay->setContentsMargins(20, 18, 20, 0);
  lay->setSpacing(12);
  auto* head = new QHBoxLayout;
  head->setSpacing(10);
  auto* icon = tile(Glyph::Receipt, color(ui::scale::kOrange100), color(kOrangeDark), 34, listPage_);
  head->addWidget(icon);
  header_ = new QLabel(listPage_);
  header_->setObjectName(QStringLiteral("table_list_header"));
  header_->setTextFormat(Qt::PlainText);
  header_->setFont(appFont(18, QFont::DemiBold, "Kanit"));
  header_->setStyleSheet(QStringLiteral("color:%1;").arg(ui::css(ui::pos_palette::kDark)));
  head->addWidget(header_, 1);
  openNew_ = makeButton(QStringLiteral("เปิดโต๊ะใหม่"), false, listPage_);
  openNew_->setObjectName(QStringLiteral("open_new_table"));
  // The handler looks up the callback at click time, so this single connection stays right after
  // every setParams.
  connect(openNew_, &QPushButton::clicked, this, [this] {
    if (params_.onOpenTable) params_.onOpenTable();
  });
  head->addWidget(openNew_);
  lay->addLayout(head);
  scroll_ = new QScrollArea(listPage_);
  scroll_->setFrameShape(QFrame::NoFrame);
  // The host widget follows the viewport's width, so cards stretch to fit and no horizontal scroll
  // bar is needed.
  scroll_->setWidgetResizable(true);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
  scroll_->verticalScrollBar()->setStyleSheet(ui::thinScrollBarSheet());
  scroll_->viewport()->setAutoFillBackground(false);
  cardsHost_ = new QWidget;
  cardsHost_->setAutoFillBackground(false);
  cardsLayout_ = new QVBoxLayout(cardsHost_);
  cardsLayout_->setContentsMargins(0, 0, 0, 20);
  cardsLayout_->setSpacing(10);
  // This stretch must stay the last layout item: it takes the spare height so that a few cards
  // stay at the top, and rebuild inserts in front of it.
  cardsLayout_->addStretch(1);
  scroll_->setWidget(cardsHost_);
  cardsHost_->setAutoFillBackground(false);  // setWidget turns it on; the white card shows through
  lay->addWidget(scroll_, 1);
  // The first page added becomes the current one, so showsEmptyState is false until setParams has
  // run with an empty list.
  stack_->addWidget(listPage_);

  emptyPage_ = new QWidget;
  auto* el = new QVBoxLayout(emptyPage_);
  el->setContentsMargins(24, 24, 24, 24);
  el->setSpacing(10);
  el->addStretch(1);
  auto* round = tile(Glyph::Table, color(ui::scale::kOrange100), color(ui::scale::kOrange500), 88, emptyPage_);
  el->addWidget(round, 0, Qt::AlignHCenter);
  auto* title = new QLabel(QStringLiteral("ไม่มีรายการค้างชำระ"), emptyPage_);
  title->setObjectName(QStringLiteral("table_empty_title"));
  title->setFont(appFont(20, QFont::DemiBold, "Kanit"));
  title->setStyleSheet(QStringLiteral("color:%1;").arg(ui::css(ui::pos_palette::kDark)));
  el->addWidget(title, 0, Qt::AlignHCenter);
  auto* sub = new QLabel(QStringLiteral("เปิดโต๊ะเพื่อบันทึกออเดอร์ของลูกค้านั่งทานที่ร้าน"), emptyPage_);
  sub->setFont(appFont(14));
  sub->setStyleSheet(QStringLiteral("color:%1;").arg(ui::css(ui::scale::kStone500)));
  sub->setWordWrap(true);
  sub->setAlignment(Qt::AlignCenter);
  el->addWidget(sub);
  el->addSpacing(8);
  openFirst_ = makeButton(QStringLiteral("เปิดโต๊ะสั่งอาหาร"), true, emptyPage_);
  openFirst_->setObjectName(QStringLiteral("open_first_table"));
  connect(openFirst_, &QPushButton::clicked, this, [this] {
    if (params_.onOpenTable) params_.onOpenTable();
  });
  el->addWidget(openFirst_, 0, Qt::AlignHCenter);
  // With a stretch of 1 above and 2 below, the spare height splits 1:2 and the message sits above
  // the middle.
  el->addStretch(2);
  stack_->addWidget(emptyPage_);
}

void TableList::setParams(Params params) {
  params_ = std::move(params);
  rebuild();
}

bool TableList::showsEmptyState() const { return stack_->currentWidget() == emptyPage_; }
// The text is set only for a non-empty list; while the empty page shows, this still returns the
// previous header.
QString TableList::headerText() const { return header_->text(); }
// The pointers are good only until the next setParams, which schedules these cards for deletion.
QList<QWidget*> TableList::cards() const { return cards_; }

void TableList::rebuild() {
  openNew_->setVisible(bool(params_.onOpenTable));
  openFirst_->setVisible(bool(params_.onOpenTable));
  for (QWidget* c : cards_) {
    c->hide();
    // A rebuild can be started from a card's own mouse handler, so the card must outlive the
    // current event. Hiding it first takes it off the screen and out of the layout's spacing at
    // once.
    c->deleteLater();
  }
  cards_.clear();
  if (params_.tableOrders.isEmpty()) {
    stack_->setCurrentWidget(emptyPage_);
    return;
  }
  stack_->setCurrentWidget(listPage_);
  header_->setText(QStringLiteral("รายการค้างชำระ (") + QString::number(params_.tableOrders.size()) +
                   QStringLiteral(" โต๊ะ)"));
  QList<QVariantMap> bills;
  for (const QVariant& v : params_.tableOrders)
    if (v.typeId() == QMetaType::QVariantMap) bills << v.toMap();
  bills = NaturalSortHelper::sortTables(bills, QStringLiteral("table_label"));
  const QString selectedId =
      params_.selectedTableOrder ? read::text(params_.selectedTableOrder->value("id")) : QString();
  for (const QVariantMap& bill : bills) {
    // Bills are matched by id text, so the selection holds even if other fields of the bill have
    // changed. The check for a selection comes first because selectedId is empty without one and
    // would match a bill whose id reads as empty.
    const bool selected = params_.selectedTableOrder && read::text(bill.value("id")) == selectedId;
    const double total = orderTotal(bill);
    const QString amount = params_.formatMoney ? params_.formatMoney(total) : QString::number(total, 'f', 2);
    // The bill and its selected state are copied into the handler, so the card's tap keeps its
    // meaning until the next rebuild: a selected card clears the selection, any other selects its
    // bill.
    auto onTap = [this, bill, selected] {
      if (!params_.onTableOrderSelected) return;
      if (selected)
        params_.onTableOrderSelected(std::nullopt);
      else
        params_.onTableOrderSelected(bill);
    };
    auto* card = new BillCard(bill, selected, amount, onTap, cardsHost_);
    // The position is counted from the end because discarded cards may still hold places at the
    // front until they are deleted. Each new card lands just before the stretch, which keeps the
    // sorted order.
    cardsLayout_->insertWidget(cardsLayout_->count() - 1, card);
    cards_ << card;
  }
}

}  // namespace qv::ui
