/*
 * Shows the store's promotions as a searchable, filterable grid that creates card widgets just for
 * the rows in view. Search text and scope go to DiscountScreenState, and rebuild() reads back from
 * it which page to show. For the grid, rebuildGrid() takes the filtered list and works out the
 * columns and tile width, then placeVisibleCards() makes and drops cards from those values, again
 * on each scroll. In cards_ the key is a promotion's index in shown_, so the two must be renewed
 * together. Creating and deleting run as coroutines that check QPointers, since the screen may
 * close while they wait.
 */
#include "retail/widgets/discount_screen.h"

#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

#include "core/start_detached.h"
#include "core/value_reader.h"
#include "retail/widgets/add_discount_modal.h"
#include "retail/widgets/promotion_dialogs.h"
#include "ui/app_icons.h"
#include "ui/responsive_modal.h"
#include "ui/theme_tokens.h"
#include "ui/widgets/form_kit.h"
#include "ui/widgets/notice_card.h"

namespace qv::retail {

namespace {

// The filter button's amber dot while a scope is chosen.
class FilterButton : public QToolButton {
 public:
  using QToolButton::QToolButton;
  // A plain field: whoever changes it must also call update(), or the old look may stay on screen.
  bool dot = false;

 protected:
  void paintEvent(QPaintEvent* e) override {
    // The button paints itself first so that the dot lies on top; at 42 px wide the dot covers x
    // 28 to 36 and y 6 to 14.
    QToolButton::paintEvent(e);
    if (!dot) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(ui::scale::kAmber500));
    p.drawEllipse(QRectF(width() - 14, 6, 8, 8));
  }
};

// One promotion's card, painted (a grid shows dozens at a time, and each
// keystroke of the search builds the ones in view): the scope tag, the name
// on two lines, the amount, the period and the outlined delete button.
class DiscountCard : public QWidget {
 public:
  // All texts are worked out once here, so a repaint only draws them; a changed promotion
  // therefore needs a new card.
  DiscountCard(const QVariantMap& d, std::function<void()> onDelete)
      : onDelete_(std::move(onDelete)),
        all_(DiscountScreenState::isStoreWide(d)),
        tag_(DiscountScreenState::scopeTag(d)),
        name_(DiscountScreenState::cardName(d)),
        amount_(DiscountScreenState::amountText(d)),
        dates_(DiscountScreenState::dateRangeLabel(d)) {
    setObjectName("discount_card");
    setProperty("discount_id", read::text(d.value("id")));
    setProperty("amount_text", amount_);
    setProperty("dates_text", dates_);
    setAccessibleName(name_);
    // Without tracking, move events arrive only while a button is held, and the cursor would not
    // change on hover.
    setMouseTracking(true);
  }
  // The delete button's place.
  QRect deleteRect() const { return QRect(10, height() - 38, width() - 20, 28); }

 protected:
  // Draws from the top down to the amount with fixed offsets, and the period and the button
  // measured from the bottom. At the 164 px tile height the amount ends at 102, the period takes
  // 103 to 119 and the button 126 to 154, so a lower tile would make them overlap.
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor::fromRgba(ui::scale::kSlate200), 1));
    p.setBrush(Qt::white);
    // The half-pixel inset puts the 1 px line on whole pixels and inside the widget.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    const int w = width() - 20;
    // The scope tag.
    QFont tagFont = ui::appFont(10, QFont::Bold, QStringLiteral("Kanit"));
    p.setFont(tagFont);
    // Measured after the tag font is set, as the width depends on it; the extra 16 px give 8 on
    // each side of the text.
    const int tagW = p.fontMetrics().horizontalAdvance(tag_) + 16;
    const QRectF tag(10, 10, tagW, 18);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(all_ ? ui::scale::kBlue50 : ui::scale::kPurple50));
    p.drawRoundedRect(tag, 9, 9);
    p.setPen(QColor::fromRgba(all_ ? ui::scale::kBlue700 : ui::scale::kPurple700));
    p.drawText(tag, Qt::AlignCenter, tag_);
    // The name, at most two lines.
    p.setFont(ui::appFont(12.5, QFont::Bold, QStringLiteral("Kanit")));
    p.setPen(QColor::fromRgba(ui::colors::kSlate900));
    const QFontMetrics nm = p.fontMetrics();
    // Cuts the name to roughly what two lines hold: a 130 px tile has w = 110, so 212 px. The 8 px
    // held back allow a little for lines that wrap before they are full.
    const QString shown = nm.elidedText(name_, Qt::ElideRight, w * 2 - 8);
    p.drawText(QRectF(10, 31, w, nm.height() * 2 + 2), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, shown);
    // The amount.
    p.setFont(ui::appFont(22, 800, QStringLiteral("Kanit")));
    p.setPen(QColor::fromRgba(ui::scale::kOrange600));
    p.drawText(QRectF(10, 70, w, 32), Qt::AlignLeft | Qt::AlignVCenter, amount_);
    // The period.
    ui::paintGlyph(p, QRectF(10, height() - 58, 11, 11), ui::Glyph::Calendar, QColor::fromRgba(ui::colors::kSlate500));
    p.setFont(ui::appFont(9));
    p.setPen(QColor::fromRgba(ui::colors::kSlate500));
    // Starts right of the calendar glyph and is 14 px narrower, so it ends at the same right edge
    // as the rows above.
    p.drawText(QRectF(24, height() - 61, w - 14, 16), Qt::AlignLeft | Qt::AlignVCenter,
               p.fontMetrics().elidedText(dates_, Qt::ElideRight, w - 14));
    // The delete button.
    const QRectF del = deleteRect();
    p.setPen(QPen(QColor::fromRgba(pressed_ ? ui::colors::kError : ui::scale::kRed200), 1));
    p.setBrush(pressed_ ? QColor::fromRgba(ui::scale::kRed50) : QColor(Qt::white));
    p.drawRoundedRect(del.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    p.setFont(ui::appFont(12, QFont::Bold, QStringLiteral("Kanit")));
    const QString label = QStringLiteral("ลบ");
    const int labelW = p.fontMetrics().horizontalAdvance(label);
    // Centres glyph and label as one group: 14 px of glyph, 4 of gap and the label. A label 12 px
    // wide makes a group of 30, starting 15 left of the centre.
    const double x = del.center().x() - (labelW + 18) / 2.0;
    ui::paintGlyph(p, QRectF(x, del.center().y() - 7, 14, 14), ui::Glyph::Delete, QColor::fromRgba(ui::colors::kError));
    p.setPen(QColor::fromRgba(ui::colors::kError));
    p.drawText(QRectF(x + 18, del.top(), labelW + 2, del.height()), Qt::AlignVCenter | Qt::AlignLeft, label);
  }
  void mousePressEvent(QMouseEvent* e) override {
    // Only a press on the delete button arms it; the rest of the card does nothing when clicked.
    pressed_ = deleteRect().contains(e->position().toPoint());
    update();
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    // Both press and release must fall on the button, so sliding off it cancels the deletion.
    const bool hit = pressed_ && deleteRect().contains(e->position().toPoint());
    pressed_ = false;
    update();
    // Called last, after the pressed look is reset, so the handler touches no member of the card
    // afterwards.
    if (hit && onDelete_) onDelete_();
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    setCursor(deleteRect().contains(e->position().toPoint()) ? Qt::PointingHandCursor : Qt::ArrowCursor);
  }

 private:
  std::function<void()> onDelete_;
  bool all_;
  QString tag_, name_, amount_, dates_;
  bool pressed_ = false;
};

// A coroutine of its own, so nothing it uses lives in a lambda's captures.
QCoro::Task<> createThrough(QPointer<DiscountScreenState> st, QVariantMap discount) {
  // Does nothing once the state is gone; the promotion is held by value in the coroutine's frame
  // while the creation is awaited.
  if (st) co_await st->createNewDiscount(discount);
}

}  // namespace

int DiscountScreen::gridColumns(double width) {
  // Rounding up keeps tiles at or under the maximum width. The gap is added to the width because n
  // columns have only n - 1 gaps: 406 px gives 414 / 138 = 3 columns of exactly 130, while 407
  // gives 4 narrower ones. The minimum of 1 also keeps later divisions by the column count valid.
  return std::max(1, int(std::ceil((width + kTileGap) / double(kTileMaxWidth + kTileGap))));
}

DiscountScreen::DiscountScreen(QWidget* parent)
    : PromotionPage({QStringLiteral("DiscountScreen"), QStringLiteral("discount"), QStringLiteral("ส่วนลดและโปรโมชัน"),
                     QStringLiteral("จัดการแคมเปญส่วนลดสำหรับร้านค้า"), ui::Glyph::Receipt, QStringLiteral("discount"),
                     QStringLiteral("สร้างโปรโมชัน")},
                    parent),
      state_(new DiscountScreenState(this)) {
  column()->addWidget(buildHeader());
  emptyPage_ = buildEmptyState(true);
  noMatchPage_ = buildEmptyState(false);
  addPage(emptyPage_);
  addPage(noMatchPage_);
  // Scrolling only swaps cards at the edges of the view; the list, the columns and the tile width
  // stay as rebuildGrid() left them.
  connect(gridArea()->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { placeVisibleCards(); });
  finishPage(state_, [this] { startDetached(openAddDiscountModal()); });
}

QWidget* DiscountScreen::buildHeader() {
  auto* row = new QWidget;
  auto* h = new QHBoxLayout(row);
  h->setContentsMargins(0, 0, 0, 0);
  h->setSpacing(10);
  search_ = ui::form::lineField(QStringLiteral("ค้นหาโปรโมชัน..."), {}, QStringLiteral("🔍"), {}, row);
  search_->setObjectName("discount_search");
  // Every change of the text goes to the state at once, without a delay.
  connect(search_, &QLineEdit::textChanged, this, [this](const QString& t) { state_->setSearchText(t); });
  h->addWidget(search_, 1);
  auto* filter = new FilterButton(row);
  // The header knows this button only as a QToolButton, because FilterButton is local to this
  // file. rebuild() casts it back, so filter_ must never point at another kind of button.
  filter_ = filter;
  filter_->setObjectName("discount_scope_filter");
  filter_->setFixedSize(42, 42);
  filter_->setToolTip(QStringLiteral("ตัวกรองโปรโมชัน"));
  filter_->setCursor(Qt::PointingHandCursor);
  connect(filter_, &QToolButton::clicked, this, &DiscountScreen::showScopeMenu);
  h->addWidget(filter_);
  return row;
}

void DiscountScreen::showScopeMenu() {
  // The menu can live on the stack because exec() returns only after it has closed.
  QMenu menu(this);
  menu.setObjectName("discount_scope_menu");
  const QList<QPair<QString, QString>> entries{{QStringLiteral("ทั้งหมด"), QStringLiteral("all")},
                                               {QStringLiteral("ทั้งร้าน"), QStringLiteral("store")},
                                               {QStringLiteral("เฉพาะเมนู"), QStringLiteral("specific")}};
  for (const auto& [label, key] : entries) {
    QAction* a = menu.addAction(label);
    a->setCheckable(true);
    a->setChecked(state_->scopeFilter() == key);
    // The key is copied into the lambda by name, since the loop's structured binding is gone when
    // the action fires.
    connect(a, &QAction::triggered, this, [this, key = key] { state_->setScopeFilter(key); });
  }
  menu.exec(filter_->mapToGlobal(QPoint(0, filter_->height() + 4)));
}

// True builds the page for a store with no promotions at all, false the one for a search or scope
// that matches none.
QWidget* DiscountScreen::buildEmptyState(bool none) {
  ui::form::NoticeLook look;
  look.titleName = QStringLiteral("empty_title");
  return ui::form::notice(none ? "discount_empty" : "discount_no_match",
                          {ui::form::glyphMark(none ? ui::Glyph::Receipt : ui::Glyph::Close, ui::scale::kSlate400,
                                               ui::colors::kSlate100, 72, -1, 34),
                           none ? DiscountScreenState::kEmptyTitle : DiscountScreenState::kNoMatchTitle,
                           none ? DiscountScreenState::kEmptyLine : DiscountScreenState::kNoMatchLine},
                          look);
}

// Brings the filter button in line with the scope first, on every page: white with a border for
// "all", dark with a white icon and the dot for a narrower scope. Then the state's body picks the
// page, and a failed load shares the loading scene.
void DiscountScreen::rebuild() {
  filter_->setStyleSheet(state_->scopeFilter() == QLatin1String("all")
                             ? QStringLiteral("QToolButton{background:white;border:1px solid %1;border-radius:12px;}")
                                   .arg(ui::css(ui::scale::kSlate200))
                             : QStringLiteral("QToolButton{background:%1;border:none;border-radius:12px;}")
                                   .arg(ui::css(ui::colors::kSlate900)));
  filter_->setIcon(ui::glyphIcon(ui::Glyph::Tune, state_->scopeFilter() == QLatin1String("all")
                                                      ? QColor::fromRgba(ui::colors::kSlate900)
                                                      : QColor(Qt::white)));
  static_cast<FilterButton*>(filter_)->dot = state_->scopeFilter() != QLatin1String("all");
  filter_->update();
  switch (state_->body()) {
    case DiscountScreenState::Body::Loading:
    case DiscountScreenState::Body::Failed: showLoadingScene(); break;
    case DiscountScreenState::Body::NoDiscounts: showPage(emptyPage_); break;
    case DiscountScreenState::Body::NoMatch: showPage(noMatchPage_); break;
    case DiscountScreenState::Body::Grid:
      showPage(gridArea());
      rebuildGrid();
      break;
  }
}

void DiscountScreen::rebuildGrid() {
  // Every card goes, because a new list or column count gives its index another promotion or
  // place. qDeleteAll() leaves the dangling pointers in the hash, hence the clear() after it.
  qDeleteAll(cards_);
  cards_.clear();
  shown_ = state_->filteredDiscounts();
  const int width = gridArea()->viewport()->width();
  columns_ = gridColumns(width);
  // Shares out what the gaps leave: 390 px in 3 columns gives (390 - 16) / 3 = 124. The floor of
  // 60 holds in a very narrow viewport.
  tileWidth_ = std::max(60, int((width - (columns_ - 1) * kTileGap) / columns_));
  // Rounds up so that a part-filled last row counts: 7 promotions in 3 columns make 3 rows, and a
  // host 3 * 164 + 2 * 8 + 80 = 588 px high. The full height is set although few cards exist, so
  // the scroll bar covers the whole list.
  const int rows = int((shown_.size() + columns_ - 1) / columns_);
  // 80 px below the last row keep the floating button off the cards.
  gridHost()->setFixedHeight(rows * kTileHeight + std::max(0, rows - 1) * kTileGap + 80);
  placeVisibleCards();
}

// Drops the cards whose rows have left the view, then makes those missing from it. Scrolled to 400
// in a viewport 600 high, with a pitch of 172, rows 2 to 5 are kept, including those only partly
// seen. It relies on shown_, columns_ and tileWidth_ already being set by rebuildGrid().
void DiscountScreen::placeVisibleCards() {
  const int top = gridArea()->verticalScrollBar()->value();
  const int bottom = top + gridArea()->viewport()->height();
  const int pitch = kTileHeight + kTileGap;
  const int firstRow = std::max(0, top / pitch);
  const int lastRow = bottom / pitch;
  for (auto it = cards_.begin(); it != cards_.end();) {
    const int row = it.key() / columns_;
    if (row < firstRow || row > lastRow) {
      delete it.value();
      // erase() returns the next entry; stepping the old iterator after it would be invalid.
      it = cards_.erase(it);
    } else {
      ++it;
    }
  }
  for (int row = firstRow; row <= lastRow; ++row)
    for (int col = 0; col < columns_; ++col) {
      const int index = row * columns_ + col;
      // The last row may be part-filled and the view may reach below it, so indexes past the end
      // are skipped; cards already in place are kept as they are.
      if (index >= shown_.size() || cards_.contains(index)) continue;
      QWidget* card = buildDiscountCard(shown_[index], tileWidth_);
      card->setParent(gridHost());
      card->move(col * (tileWidth_ + kTileGap), row * pitch);
      // A child given to a parent that is already visible stays hidden until it is shown.
      card->show();
      cards_.insert(index, card);
    }
}

// Returns a card without a parent; placeVisibleCards() hands it to the grid host, which then owns
// it. The delete handler carries only the id, not the whole promotion.
QWidget* DiscountScreen::buildDiscountCard(const QVariantMap& d, int width) {
  const QString id = read::text(d.value("id"));
  QPointer<DiscountScreen> self(this);
  auto* card = new DiscountCard(d, [self, id] {
    if (self) startDetached(self->confirmDelete(id));
  });
  card->setFixedSize(width, kTileHeight);
  return card;
}

AddDiscountModal* DiscountScreen::editor() const { return editor_.data(); }

QCoro::Task<> DiscountScreen::openAddDiscountModal() {
  QPointer<DiscountScreen> self(this);
  if (editor_) co_return;
  // Taken once as the editor opens, so goods that change in the state meanwhile do not alter an
  // open editor.
  const QList<QVariantMap> menu = state_->products();
  const QList<QVariantMap> retail = state_->retailProducts();
  QPointer<DiscountScreenState> st(state_);
  auto save = [st](QVariantMap discount) { startDetached(createThrough(st, discount)); };
  ui::ResponsiveModalOptions o;
  o.barrierDismissible = false;  // the editor asks before it drops what was typed
  auto shown = ui::showResponsiveModal(
      this,
      [self, save, menu, retail]() -> QWidget* {
        auto* editor = new AddDiscountModal(save, menu, retail);
        // A panel 82 % of the window high, its form scrolling inside.
        if (self && self->window()) editor->setMinimumHeight(int(self->window()->height() * 0.82));
        if (self) self->editor_ = editor;
        return editor;
      },
      800, o);
  co_await std::move(shown);
}

QCoro::Task<> DiscountScreen::confirmDelete(QString id) {
  QPointer<DiscountScreen> self(this);
  PromotionQuestion q{ui::Glyph::Delete,
                      ui::colors::kError,
                      QStringLiteral("ยืนยันการลบ"),
                      QStringLiteral("ต้องการลบโปรโมชันนี้ออกจากระบบใช่ไหม?"),
                      QStringLiteral("ข้อมูลที่ลบแล้วไม่สามารถกู้คืนได้ โปรดตรวจสอบให้แน่ใจก่อนดำเนินการ"),
                      QStringLiteral("ยกเลิก"),
                      QStringLiteral("ลบโปรโมชัน")};
  auto asked = askPromotionQuestion(this, q);
  const bool yes = co_await std::move(asked);
  // A closed screen takes state_ with it, so self is tested after the wait and before the state is
  // used.
  if (!yes || !self) co_return;
  co_await state_->deleteDiscount(id);
}

void DiscountScreen::reload() {
  // A refusal here is silent and nothing is queued for later.
  if (state_->hasSession() && !state_->loading() && !state_->failed()) startDetached(state_->handleRefresh());
}

}  // namespace qv::retail
