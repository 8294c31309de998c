/*
 * Builds the frame that the stock pages share and the small controls that sit in it. The wrapper's
 * constructor lays out the column with the header card on top, and its setters then swap the
 * variable parts in and schedule the old ones for deletion. Clicks on the back button and on the
 * tabs look up the global navigator at that moment and do nothing when there is none. The icon
 * button keeps its look and its badge in step with its state through its own setters, and the
 * scroll helper depends on the order of its calls.
 */
#include "stock/widgets/stock_page_frame.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include "stock/stock_palette.h"
#include "ui/app_icons.h"
#include "ui/navigator.h"
#include "ui/theme_tokens.h"
#include "ui/widgets/form_kit.h"
#include "ui/widgets/page_frame.h"

namespace qv::stock {

namespace spal = stock_palette;

PremiumPageWrapper::PremiumPageWrapper(const QString& title, const QString& subtitle, QWidget* parent)
    : QWidget(parent) {
  // The helper returns the column's layout; the widget that carries it is the parent for the
  // header and its holder. The page's own layout(), which the bottom bar joins, is a different
  // one.
  columnLay_ = ui::form::pageColumn(this, {spal::kPage, {}, 0, kWideShare, true});
  column_ = columnLay_->parentWidget();
  header_ = new QWidget(column_);
  header_->setObjectName("stock_header");
  header_->setAttribute(Qt::WA_StyledBackground);
  header_->setStyleSheet(QStringLiteral("#stock_header{background:white;border-radius:20px;border:1px solid %1;}")
                             .arg(ui::css(ui::scale::kSlate200)));
  back_ = new QPushButton(header_);
  back_->setObjectName("stock_back");
  back_->setFixedSize(42, 42);
  back_->setCursor(Qt::PointingHandCursor);
  back_->setIcon(ui::glyphIcon(ui::Glyph::Back, Qt::white));
  back_->setStyleSheet(
      QStringLiteral("QPushButton{background:%1;border:none;border-radius:13px;}").arg(ui::css(ui::scale::kStone800)));
  connect(back_, &QPushButton::clicked, this, [] {
    if (Navigator* nav = Navigator::global()) nav->pop();
  });
  auto* t = ui::form::label(title, {17, 900, ui::scale::kStone800}, header_, ui::form::Fit::OneLine);
  t->setObjectName("stock_title");
  auto* s = ui::form::label(subtitle, {11.5, QFont::Bold, ui::colors::kSlate500}, header_, ui::form::Fit::OneLine);
  // The slot is there from the start, empty, so that setTrailing() can swap its content without
  // touching the header's layout.
  trailingSlot_ = new QWidget(header_);
  auto* tl = new QHBoxLayout(trailingSlot_);
  tl->setContentsMargins(0, 0, 0, 0);
  auto* hl = new QHBoxLayout(header_);
  hl->setContentsMargins(12, 12, 12, 12);
  hl->setSpacing(12);
  hl->addWidget(back_);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(1);
  texts->addWidget(t);
  texts->addWidget(s);
  hl->addLayout(texts, 1);
  hl->addWidget(trailingSlot_);
  // The holder gives the card its outer margins. It goes into the column before the other parts,
  // and setUnderHeader() counts on that when it inserts at index 1.
  auto* holder = new QWidget(column_);
  auto* holderLay = new QVBoxLayout(holder);
  holderLay->setContentsMargins(16, 16, 16, 12);
  holderLay->addWidget(header_);
  columnLay_->addWidget(holder);
}

// Takes each item out of the slot before adding w. takeAt() hands over the layout item, so it is
// deleted here; its widget goes by deleteLater(), because the call may come from that widget's own
// click. w must not be the widget already in the slot.
void PremiumPageWrapper::setTrailing(QWidget* w) {
  QLayout* l = trailingSlot_->layout();
  while (QLayoutItem* it = l->takeAt(0)) {
    if (it->widget()) it->widget()->deleteLater();
    delete it;
  }
  if (w) l->addWidget(w);
}

// Index 1 is right below the header's holder. The part therefore lands above the body whether
// setBody() was called before or after.
void PremiumPageWrapper::setUnderHeader(QWidget* w) {
  if (under_) under_->deleteLater();
  under_ = w;
  if (w) columnLay_->insertWidget(1, w);
}

// The stretch of 1 gives the body the height that the header and the part under it leave.
void PremiumPageWrapper::setBody(QWidget* w) {
  if (body_) body_->deleteLater();
  body_ = w;
  if (w) columnLay_->addWidget(w, 1);
}

void PremiumPageWrapper::setBottomBar(QWidget* w) {
  // Setting the same bar again must end here, or the bar would be scheduled for deletion and then
  // put back.
  if (w == bottom_) return;
  if (bottom_) {
    // Taken out of the layout at once, so that the old bar holds no space until its deferred
    // deletion.
    layout()->removeWidget(bottom_);
    bottom_->deleteLater();
  }
  bottom_ = w;
  // Under the column, the page's whole width, as tall as it asks while shown.
  if (w) layout()->addWidget(w);
}

// ---------------------------------------------------------------- tab bar

StockOperationTabBar::StockOperationTabBar(int index, QWidget* parent) : QWidget(parent) {
  setObjectName("stock_tab_bar");
  auto* tray = new QWidget(this);
  tray->setObjectName("stock_tab_tray");
  tray->setAttribute(Qt::WA_StyledBackground);
  tray->setStyleSheet(QStringLiteral("#stock_tab_tray{background:%1;border:1.2px solid %2;border-radius:16px;}")
                          .arg(ui::css(spal::kTray), ui::css(spal::kTrayBorder)));
  auto* tl = new QHBoxLayout(tray);
  tl->setContentsMargins(4, 4, 4, 4);
  tl->setSpacing(4);
  // The lambda keeps the index of the page's own tab, so a tap on the tab already shown does
  // nothing instead of building the page again.
  tabs_[0] = buildTabItem(
      ui::colors::kSuccess, QStringLiteral("▦"), index == 0,
      [index] {
        if (index != 0) openTab(0);
      },
      kReceiveTab);
  tabs_[1] = buildTabItem(
      ui::scale::kOrange600, QStringLiteral("☰"), index == 1,
      [index] {
        if (index != 1) openTab(1);
      },
      kAdjustTab);
  tl->addWidget(tabs_[0], 1);
  tl->addWidget(tabs_[1], 1);
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(16, 0, 16, 12);
  lay->addWidget(tray);
}

// Returns a button without a parent; the tray's layout adopts it. The accent colours the selected
// tab alone. The look is fixed here, since a switch replaces the whole page, tab bar included.
QPushButton* StockOperationTabBar::buildTabItem(QRgb accent, const QString& icon, bool selected,
                                                std::function<void()> onTap, const QString& label) {
  auto* b = new QPushButton(icon + QStringLiteral("  ") + label);
  b->setObjectName(selected ? "stock_tab_selected" : "stock_tab");
  b->setCursor(Qt::PointingHandCursor);
  b->setMinimumHeight(40);
  b->setStyleSheet(selected ? QStringLiteral("QPushButton{background:white;border:none;border-radius:12px;color:%1;"
                                             "font-weight:900;font-size:13px;}")
                                  .arg(ui::css(accent))
                            : QStringLiteral("QPushButton{background:transparent;border:none;border-radius:12px;"
                                             "color:%1;font-weight:bold;font-size:13px;}")
                                  .arg(ui::css(ui::scale::kStone500)));
  // onTap is called without a check for an empty function, so callers must pass a real one.
  connect(b, &QPushButton::clicked, b, [onTap = std::move(onTap)] { onTap(); });
  return b;
}

// Index 0 opens goods-in and any other index the adjustments. If no page can be built for the
// route, the present page stays.
void StockOperationTabBar::openTab(int index) {
  Navigator* nav = Navigator::global();
  if (!nav) return;
  QWidget* next = buildNamedRoute(index == 0 ? QStringLiteral("/receive") : QStringLiteral("/adjustment"));
  if (next) nav->replaceTop(next, index == 0 ? QStringLiteral("/receive") : QStringLiteral("/adjustment"));
}

// ------------------------------------------------------- header icon button

HeaderIconButton::HeaderIconButton(const QString& icon, bool active, std::function<void()> onTap, int badgeCount,
                                   const QString& tooltip, QWidget* parent)
    : QPushButton(icon, parent), active_(active) {
  setFixedSize(36, 36);
  setCursor(Qt::PointingHandCursor);
  setToolTip(tooltip);
  setAccessibleName(tooltip);
  badgeLabel_ = new QLabel(this);
  badgeLabel_->setAlignment(Qt::AlignCenter);
  badgeLabel_->setStyleSheet(QStringLiteral("QLabel{background:%1;color:white;border:1.5px solid white;"
                                            "border-radius:8px;font-size:9px;font-weight:900;padding:0 3px;}")
                                 .arg(ui::css(ui::scale::kRed500)));
  connect(this, &QPushButton::clicked, this, [onTap = std::move(onTap)] {
    if (onTap) onTap();
  });
  // Both calls need badgeLabel_ to exist, so they come after it is made.
  restyle();
  setBadgeCount(badgeCount);
}

void HeaderIconButton::setActive(bool active) {
  if (active_ == active) return;
  active_ = active;
  restyle();
}

void HeaderIconButton::restyle() {
  setStyleSheet(active_ ? QStringLiteral("QPushButton{background:white;border:none;border-radius:10px;color:%1;"
                                         "font-size:18px;}")
                              .arg(ui::css(ui::scale::kStone800))
                        : QStringLiteral("QPushButton{background:transparent;border:none;border-radius:10px;color:%1;"
                                         "font-size:18px;}")
                              .arg(ui::css(ui::scale::kSlate400)));
  // The style sheet does not select on this property; it makes the state readable from outside.
  setProperty("active", active_);
}

// A count of 0 or less hides the badge and empties its text. The width follows the text but is at
// least 16 px, so a single digit does not get narrower than it is high.
void HeaderIconButton::setBadgeCount(int count) {
  badge_ = count;
  badgeLabel_->setVisible(count > 0);
  badgeLabel_->setText(badgeText());
  badgeLabel_->adjustSize();
  badgeLabel_->resize(qMax(16, badgeLabel_->sizeHint().width()), 16);
  // A new width moves the left edge, so the badge is placed again; null tells resizeEvent() that
  // no real event came.
  resizeEvent(nullptr);
}

// Keeps the badge in the top-right corner: on a 36 px button a 16 px badge goes to x = 20, its
// right edge on the button's.
void HeaderIconButton::resizeEvent(QResizeEvent* e) {
  if (e) QPushButton::resizeEvent(e);
  // Over the top-right corner, 3 px outside it (inside the button's own
  // rect, which clips its children).
  badgeLabel_->move(width() - badgeLabel_->width(), 0);
  badgeLabel_->raise();
}

QScrollArea* plainScroll(QWidget* content) {
  auto* scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidget(content);
  scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
  scroll->viewport()->setAutoFillBackground(false);
  // Must come after setWidget(), which turns the content's background filling on.
  content->setAutoFillBackground(false);
  return scroll;
}

}  // namespace qv::stock
