/*
 * Shows the kitchen page and wires it to its state. The route first reads the stored store id and
 * then puts either the login page or the screen in place of its progress ring. The screen loads
 * the orders and listens for live ones; each change signal queues one rebuild, which updates the
 * tabs, picks the loading scene, the grid or the empty box, and makes new cards only when the
 * lists or the tab differ from those last built. Card signals start coroutines that print, ask
 * before cancelling, or pass the change to the state. Those of the screen and the route check a
 * QPointer after waiting, as the widget may be gone by then.
 */
#include "kitchen/widgets/kitchen_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>
#include <exception>

#include "account/login.h"
#include "core/start_detached.h"
#include "kitchen/kitchen_log.h"
#include "kitchen/widgets/kitchen_order_card.h"
#include "ui/colour_scale.h"
#include "printing/print_loading_overlay.h"
#include "printing/printer_service.h"
#include "printing/widgets/printer_failure_dialog.h"
#include "session/storage_service.h"
#include "ui/app_icons.h"
#include "ui/app_toast.h"
#include "ui/layout.h"
#include "ui/navigator.h"
#include "ui/progress_ring.h"
#include "ui/responsive_modal.h"
#include "ui/responsive_page_shell.h"
#include "ui/theme_tokens.h"
#include "ui/widgets/form_kit.h"
#include "ui/zarvopos_loading.h"

namespace qv::kitchen {

namespace {

namespace form = ui::form;

const char* const kTabProperty = "kitchen_tab_key";

}  // namespace

// ------------------------------------------------------------------ grid

int KitchenGrid::columnsFor(int width) { return std::max(1, width / kColumnWidth); }

// Kept fractional on purpose; relayout() cuts to whole pixels only when it places a card, so the
// rounding does not add up across a row.
double KitchenGrid::cardWidth(int width, int columns) { return (width - (columns - 1) * double(kGap)) / columns; }

KitchenGrid::KitchenGrid(QWidget* parent) : QWidget(parent) { setObjectName(QStringLiteral("kitchen-grid")); }

// Takes over the new cards by becoming their parent and retires the old ones, so the list must
// hold none of the cards already shown here.
void KitchenGrid::setCards(QList<KitchenOrderCard*> cards) {
  // deleteLater() instead of delete, as an old card may still be inside its own mouse handler. It
  // lives on until the event loop runs, so hiding it in the next loop is valid and keeps it from
  // showing among the new cards.
  for (KitchenOrderCard* c : cards_) c->deleteLater();
  for (KitchenOrderCard* c : cards_) c->hide();
  cards_ = std::move(cards);
  // setParent() leaves a widget hidden, which is why show() follows below, once relayout() has
  // given each card its place.
  for (KitchenOrderCard* c : cards_) c->setParent(this);
  laidWidth_ = -1;
  relayout();
  for (KitchenOrderCard* c : cards_) c->show();
}

void KitchenGrid::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  // Only the width decides the layout. relayout() changes the height itself through the minimum
  // height, and the resize that follows from that must not lay everything out again.
  if (e->size().width() != laidWidth_) relayout();
}

void KitchenGrid::relayout() {
  const int w = width();
  // Stored before the minimum height is touched below, so a resize event arriving from that change
  // already finds the current width here.
  laidWidth_ = w;
  columns_ = columnsFor(w);
  const double cw = cardWidth(w, columns_);
  int y = 0;
  for (qsizetype row = 0; row * columns_ < cards_.size(); ++row) {
    int rowHeight = 0;
    for (int col = 0; col < columns_; ++col) {
      const qsizetype i = row * columns_ + col;
      if (i >= cards_.size()) break;
      KitchenOrderCard* c = cards_.at(i);
      const int x = int(col * (cw + kGap));
      // The right edge comes from the next column's start, and the last column ends exactly at the
      // grid's width. Were kGap 10, a width of 1000 with 3 columns would give cards of 326.67:
      // they lie at 0 to 326, 336 to 663 and 673 to 1000, so the lost fractions never show as a
      // ragged right side.
      const int next = col + 1 == columns_ ? w : int((col + 1) * (cw + kGap) - kGap);
      c->setGeometry(x, y, std::max(1, next - x), c->cardHeight());
      rowHeight = std::max(rowHeight, c->cardHeight());
    }
    // A row is as high as its tallest card. Shorter cards keep their own height and are aligned at
    // the top.
    y += rowHeight + kGap;
  }
  // Takes off the gap added after the last row and leaves 4 px below it. Without cards y is 0, and
  // max() keeps the total at 4 instead of going negative.
  const int total = std::max(0, y - kGap) + 4;
  if (minimumHeight() != total) setMinimumHeight(total);
}

// ------------------------------------------------------------------ screen

KitchenScreen::KitchenScreen(QString brandId, QWidget* parent)
    : QWidget(parent), state_(new KitchenScreenState(std::move(brandId), this)) {
  setObjectName(QStringLiteral("KitchenScreen"));
  // The ground by palette, not a style sheet: a sheet here would style every
  // card of a busy evening through the sheet engine.
  QPalette ground = palette();
  ground.setColor(QPalette::Window, QColor::fromRgba(ui::colors::kPageBackground));
  setPalette(ground);
  setAutoFillBackground(true);

  // Header actions: the two tabs in one switch, and refresh.
  auto* actions = new QWidget;
  auto* switcher = new QWidget(actions);
  switcher->setObjectName(QStringLiteral("kitchen-tabs"));
  // Lets the widget paint the background its style sheet sets. The sheet names the object, so the
  // tab buttons inside do not inherit the rule.
  switcher->setAttribute(Qt::WA_StyledBackground);
  switcher->setStyleSheet(
      QStringLiteral("#kitchen-tabs { background: %1; border-radius: 12px; }").arg(ui::css(ui::colors::kSlate100)));
  pendingTab_ = buildTabButton(kTabPending, kPendingTab);
  preparingTab_ = buildTabButton(kTabPreparing, kPreparingTab);
  switcher->setLayout(ui::row({pendingTab_, preparingTab_}, 4, QMargins(4, 4, 4, 4)));
  refresh_ = new QPushButton(ui::glyphIcon(ui::Glyph::Refresh, QColor::fromRgba(ui::colors::kSlate800)), QString());
  refresh_->setObjectName(QStringLiteral("kitchen-refresh"));
  refresh_->setToolTip(QStringLiteral("รีเฟรช"));
  refresh_->setFixedSize(40, 40);
  refresh_->setIconSize(QSize(20, 20));
  refresh_->setCursor(Qt::PointingHandCursor);
  refresh_->setStyleSheet(QStringLiteral("QPushButton { background: %1; border: 1px solid %2; border-radius: 12px; }")
                              .arg(ui::css(ui::scale::kWhite), ui::css(ui::scale::kSlate200)));
  connect(refresh_, &QPushButton::clicked, this, [this] { startDetached(state_->fetchKitchenOrders()); });
  actions->setLayout(ui::row({switcher, refresh_}, 8));

  // Body: the loading scene, the grid, or the empty box; one shows at a time.
  auto* body = new QWidget;
  loading_ = new ui::ZarvoPosLoading(kLoadingText, false, body);
  scroll_ = new QScrollArea(body);
  scroll_->setObjectName(QStringLiteral("kitchen-scroll"));
  // Makes the grid follow the viewport's width, which drives its columns through resizeEvent().
  // Its height comes from the minimum height set in relayout(), and that is what makes the area
  // scroll.
  scroll_->setWidgetResizable(true);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  grid_ = new KitchenGrid;
  scroll_->setWidget(grid_);
  // The page's own ground behind the cards (their corners show it).
  for (QWidget* w : {static_cast<QWidget*>(scroll_), scroll_->viewport(), static_cast<QWidget*>(grid_)}) {
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, QColor::fromRgba(ui::colors::kPageBackground));
    w->setPalette(pal);
    w->setAutoFillBackground(true);
  }
  empty_ = new QWidget(body);
  empty_->setObjectName(QStringLiteral("kitchen-empty"));
  empty_->setAttribute(Qt::WA_StyledBackground);
  empty_->setStyleSheet(QStringLiteral("#kitchen-empty { background: %1; border: 1px dashed %2; border-radius: 16px; }")
                            .arg(ui::css(ui::scale::kWhite), ui::css(ui::scale::kSlate300)));
  auto* inbox = new QLabel(empty_);
  inbox->setPixmap(ui::glyphIcon(ui::Glyph::Inbox, QColor::fromRgba(ui::scale::kSlate400)).pixmap(48, 48));
  inbox->setAlignment(Qt::AlignCenter);
  QLabel* none = form::label(kNoOrders, form::TextLook(16, QFont::Bold, ui::scale::kSlate400), empty_);
  none->setAlignment(Qt::AlignCenter);
  empty_->setLayout(ui::column(
      {ui::stretch(), ui::item(inbox, 0, Qt::AlignHCenter), ui::item(none, 0, Qt::AlignHCenter), ui::stretch()}, 8,
      QMargins(24, 48, 24, 48)));
  auto* bodyLayout = new QVBoxLayout(body);
  bodyLayout->setContentsMargins(0, 0, 0, 0);
  bodyLayout->addWidget(loading_, 1, Qt::AlignCenter);
  bodyLayout->addWidget(scroll_, 1);
  bodyLayout->addWidget(empty_, 0, Qt::AlignTop);

  ui::ResponsivePageShell::Config cfg;
  cfg.title = kTitle;
  cfg.subtitle = kSubtitle;
  cfg.icon = ui::glyphIcon(ui::Glyph::Restaurant, Qt::white);
  cfg.trailing = actions;
  // The callback is stored in the shell's config, so it holds a guarded pointer and does nothing
  // once the screen is gone.
  cfg.onIconTap = [guard = QPointer<KitchenScreen>(this)] {
    if (guard) openAppDrawer(QStringLiteral("kitchen"), guard->state_->brandId());
  };
  cfg.body = body;
  auto* shell = new ui::ResponsivePageShell(cfg, this);
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->addWidget(shell);

  // Connected before the first load starts, so no change the load reports is missed. The direct
  // rebuild() shows the loading scene at once, since isLoading begins as true.
  connect(state_, &KitchenScreenState::changed, this, &KitchenScreen::scheduleRebuild);
  rebuild();
  startDetached(state_->fetchKitchenOrders());
  state_->startListening();
}

// state_ is a child object and is deleted only after this body, in the base destructor, so it can
// still be used here. Disposing it first ends the live messages before the widgets go.
KitchenScreen::~KitchenScreen() { state_->dispose(); }

QPushButton* KitchenScreen::buildTabButton(const QString& key, const QString& label) {
  auto* b = new QPushButton;
  b->setObjectName(QStringLiteral("kitchen-tab-") + key);
  b->setProperty(kTabProperty, key);
  b->setCursor(Qt::PointingHandCursor);
  b->setMinimumHeight(36);
  auto* text = form::label(label, form::TextLook(14, QFont::Bold, ui::colors::kSlate500), b);
  text->setObjectName(QStringLiteral("kitchen-tab-text"));
  // The labels lie on top of the button and would otherwise take the clicks; the badge below needs
  // the same.
  text->setAttribute(Qt::WA_TransparentForMouseEvents);
  QLabel* badge = form::pill(QString(), ui::scale::kWhite, ui::scale::kRose600, b, form::TextLook(11, QFont::Bold), 9);
  badge->setObjectName(QStringLiteral("kitchen-tab-badge"));
  badge->setAttribute(Qt::WA_TransparentForMouseEvents);
  badge->setMinimumWidth(20);
  badge->setAlignment(Qt::AlignCenter);
  badge->hide();
  b->setLayout(ui::row({text, badge}, 6, QMargins(14, 0, 10, 0)));
  connect(b, &QPushButton::clicked, this, [this, key] { state_->setCurrentTab(key); });
  return b;
}

// Both buttons use the same names for their labels, so the search must start at the button and not
// at the screen.
void KitchenScreen::updateTabButton(QPushButton* button, const QString& key, const QString& label, int count) {
  const bool on = state_->currentTab == key;
  button->setStyleSheet(QStringLiteral("QPushButton { background: %1; border: none; border-radius: 9px; }")
                            .arg(on ? ui::css(ui::colors::kSlate900) : QStringLiteral("transparent")));
  auto* text = button->findChild<QLabel*>(QStringLiteral("kitchen-tab-text"));
  text->setText(label);
  form::setLook(text, form::TextLook(14, QFont::Bold, on ? ui::scale::kWhite : ui::colors::kSlate500));
  auto* badge = button->findChild<QLabel*>(QStringLiteral("kitchen-tab-badge"));
  badge->setText(QString::number(count));
  badge->setVisible(count > 0);
  // A QPushButton sizes itself by its own text and icon, which are empty here, and not by a layout
  // set on it. The width is taken after the badge is shown or hidden, because a hidden badge takes
  // no room in the layout.
  button->setMinimumWidth(button->layout()->sizeHint().width());
}

QPushButton* KitchenScreen::tabButton(const QString& key) const {
  return key == kTabPreparing ? preparingTab_ : pendingTab_;
}

// Null when the count is zero, as updateTabButton() then hides the badge. Any key other than
// kTabPreparing means the waiting tab.
QLabel* KitchenScreen::tabBadge(const QString& key) const {
  QLabel* badge = tabButton(key)->findChild<QLabel*>(QStringLiteral("kitchen-tab-badge"));
  return badge && !badge->isHidden() ? badge : nullptr;
}

// isHidden() tells what rebuild() last chose, even before the window is on screen; isVisible()
// would be false until every parent is shown.
bool KitchenScreen::showsLoading() const { return !loading_->isHidden(); }
bool KitchenScreen::showsEmpty() const { return !empty_->isHidden(); }

QList<KitchenOrderCard*> KitchenScreen::cards() const {
  // The grid keeps its last cards while the loading scene or the empty box is up, so they are not
  // reported as shown then.
  return scroll_->isHidden() ? QList<KitchenOrderCard*>() : grid_->cards();
}

void KitchenScreen::scheduleRebuild() {
  // Several changes before the event loop runs again cost one rebuild: the first queues it and the
  // others return here.
  if (rebuildQueued_) return;
  rebuildQueued_ = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        // Cleared before rebuild() so that a change coming up during it queues another one. With
        // the screen as the call's context, Qt drops the queued call if the screen is destroyed
        // first.
        rebuildQueued_ = false;
        rebuild();
      },
      Qt::QueuedConnection);
}

void KitchenScreen::rebuild() {
  // The badges are updated before the early returns below, so both counts stay right even while
  // the grid is left alone.
  updateTabButton(pendingTab_, kTabPending, kPendingTab, int(state_->pendingOrders.size()));
  updateTabButton(preparingTab_, kTabPreparing, kPreparingTab, int(state_->preparingOrders.size()));
  const QList<QVariantMap>& shown = state_->shownOrders();
  const bool loading = state_->isLoading;
  loading_->setVisible(loading);
  scroll_->setVisible(!loading && !shown.isEmpty());
  empty_->setVisible(!loading && shown.isEmpty());
  if (loading || shown.isEmpty()) return;
  // Cards are kept when they still match. If version 3 was built for the waiting tab and the user
  // looks at an empty preparing tab and returns, both values still match and the old cards simply
  // show again. This relies on listsVersion going up whenever the lists are replaced; otherwise
  // old cards would stay.
  if (builtVersion_ == state_->listsVersion && builtTab_ == state_->currentTab) return;
  builtVersion_ = state_->listsVersion;
  builtTab_ = state_->currentTab;
  QList<KitchenOrderCard*> cards;
  cards.reserve(shown.size());
  for (const QVariantMap& order : shown) cards << buildOrderCard(order);
  grid_->setCards(std::move(cards));
}

// The card has no parent until setCards() adopts it. Its signals pass references into the card,
// but the coroutines take their arguments by value, so they may outlive the card when a reload
// replaces it.
KitchenOrderCard* KitchenScreen::buildOrderCard(const QVariantMap& order) {
  auto* card = new KitchenOrderCard(order);
  connect(card, &KitchenOrderCard::printRequested, this,
          [this](const QVariantMap& o) { startDetached(printKitchenOrder(o)); });
  connect(card, &KitchenOrderCard::cancelRequested, this,
          [this](const QString& id) { startDetached(cancelOrder(id)); });
  connect(card, &KitchenOrderCard::itemToggled, this,
          [this](const QString& id, const QString& status) { startDetached(state_->toggleItemStatus(id, status)); });
  connect(card, &KitchenOrderCard::statusRequested, this,
          [this](const QString& id, const QString& status) { startDetached(state_->updateOrderStatus(id, status)); });
  return card;
}

// ------------------------------------------------------------------ actions

QCoro::Task<> KitchenScreen::printKitchenOrder(QVariantMap order) {
  QPointer<KitchenScreen> self(this);
  const QString brand = state_->brandId();
  const QVariantMap ticket = KitchenScreenState::kitchenTicket(order);
  // Holds its own copies of the ticket and the store id and no pointer to the screen, so the
  // overlay and the failure dialog can both be given the same job.
  const PrintLoadingOverlay::Job job = [ticket, brand]() { return PrinterService::printReceipt(ticket, brand); };
  bool failed = false;
  try {
    AppToast::show(this, kPrintSending, true, {}, ui::glyphIcon(ui::Glyph::Hourglass, Qt::white));
    auto running = PrintLoadingOverlay::runPrint(job);
    const PrintAttempt attempt = co_await std::move(running);
    // The screen may have been closed during the print. From here on toasts and dialogs need it,
    // so the coroutine ends quietly instead.
    if (!self) co_return;
    if (attempt.isCompleted && attempt.success) {
      AppToast::success(this, kPrintDone);
      co_return;
    }
    auto showing = PrinterFailureDialog::show(brand, QPointer<QWidget>(this), job, kPrintFailed,
                                              attempt.isCompleted ? nullptr : attempt.printResult);
    co_await std::move(showing);
    co_return;
  } catch (const std::exception& e) {
    qCWarning(lcKitchen).noquote() << QStringLiteral("❌ [Kitchen Print Error]: ") + QString::fromUtf8(e.what());
    // C++ does not allow co_await inside a catch handler, so the handler only notes the failure
    // and the dialog is awaited after it.
    failed = true;
  }
  if (!failed || !self) co_return;
  // Reached when the print, or the first failure dialog, threw. Another exception here is only
  // logged, so it does not leave the coroutine.
  try {
    auto showing = PrinterFailureDialog::show(brand, QPointer<QWidget>(this), job, kPrintFailed);
    co_await std::move(showing);
  } catch (const std::exception& e) {
    qCWarning(lcKitchen).noquote() << QStringLiteral("❌ [Kitchen Print Error]: ") + QString::fromUtf8(e.what());
  }
}

QCoro::Task<> KitchenScreen::cancelOrder(QString orderId) {
  QPointer<KitchenScreen> self(this);
  ui::ResponsiveModalOptions options;
  options.barrierColor = QColor(0, 0, 0, 89);  // black at 35 %
  options.asDialog = true;
  // The builder makes the question card, and each button ends the modal with its answer: false for
  // no, true for yes. That value is what the co_await below receives.
  auto asking = ui::showResponsiveModal(
      this,
      [] {
        auto* card = new QWidget;
        card->setObjectName(QStringLiteral("kitchen-cancel-dialog"));
        card->setAttribute(Qt::WA_StyledBackground);
        card->setStyleSheet(QStringLiteral("#kitchen-cancel-dialog { background: %1; border-radius: 20px; }")
                                .arg(ui::css(ui::scale::kWhite)));
        form::HeaderLook headLook;
        headLook.title = form::TextLook(18, 800, ui::colors::kSlate900);
        headLook.subtitle = form::TextLook(12, QFont::Normal, ui::colors::kSlate500);
        headLook.titleFit = headLook.subtitleFit = form::Fit::Natural;
        headLook.spacing = 12;
        headLook.textSpacing = 2;
        headLook.alignMarkTop = false;
        const form::Header head =
            form::header(card, form::glyphMark(ui::Glyph::Close, ui::scale::kRose600, ui::scale::kRose50, 44, 12, 20),
                         kCancelTitle, kCancelSubtitle, headLook);
        QLabel* question = form::label(kCancelQuestion, form::TextLook(15, QFont::Medium, ui::colors::kSlate800), card,
                                       form::Fit::Wrap);
        form::ButtonLook noLook = form::filled(ui::colors::kSlate100);
        noLook.ink = ui::scale::kSlate600;
        noLook.radius = 12;
        QPushButton* no = form::button(kCancelNo, noLook, card);
        no->setObjectName(QStringLiteral("kitchen-cancel-no"));
        form::ButtonLook yesLook = form::filled(ui::scale::kRose600);
        yesLook.radius = 12;
        QPushButton* yes = form::button(kCancelYes, yesLook, card);
        yes->setObjectName(QStringLiteral("kitchen-cancel-yes"));
        QObject::connect(no, &QPushButton::clicked, card, [card] { ui::ResponsiveModal::finish(card, false); });
        QObject::connect(yes, &QPushButton::clicked, card, [card] { ui::ResponsiveModal::finish(card, true); });
        card->setLayout(ui::column({ui::item(head.layout, 0), ui::space(8), question, ui::space(8),
                                    ui::item(ui::row({ui::item(no, 1), ui::item(yes, 1)}, 10), 0)},
                                   10, QMargins(22, 22, 22, 22)));
        return card;
      },
      380, options);
  const QVariant answer = co_await std::move(asking);
  // Only a real bool true goes on; an answer of any other type counts as no. The screen is checked
  // first because state_ belongs to it and goes with it.
  if (!self || answer.typeId() != QMetaType::Bool || !answer.toBool()) co_return;
  auto sending = state_->sendCancelOrder(orderId);
  co_await std::move(sending);
}

// ------------------------------------------------------------------ route

KitchenScreenRoute::KitchenScreenRoute(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("KitchenScreenRoute"));
  setAttribute(Qt::WA_StyledBackground);
  setStyleSheet(QStringLiteral("#KitchenScreenRoute { background: %1; }").arg(ui::css(ui::scale::kSlate50)));
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  auto* ring = new ui::ProgressRing(36, QColor::fromRgba(ui::colors::kBrandGreen), this);
  content_ = ring;
  lay->addWidget(ring, 0, Qt::AlignCenter);
  // Comes last because resolve() may run through without waiting, and it needs both the layout and
  // content_ to be in place.
  startDetached(resolve());
}

QCoro::Task<> KitchenScreenRoute::resolve() {
  QPointer<KitchenScreenRoute> guard(this);
  QString brand;
  try {
    auto job = StorageService::getBrandId();
    // A stored id of blanks only becomes empty here and leads to the login page, the same as no
    // id. A failed read also leaves brand empty, so it ends there too.
    brand = (co_await std::move(job)).trimmed();
  } catch (const std::exception& e) {
    qCWarning(lcKitchen).noquote() << QStringLiteral("[Kitchen] the stored store could not be read: ") +
                                          QString::fromUtf8(e.what());
  }
  // The route may have been closed while the id was read; building a page for it would then use a
  // deleted widget.
  if (!guard) co_return;
  QWidget* next =
      brand.isEmpty() ? buildLoginPage(QStringLiteral("login")) : static_cast<QWidget*>(new KitchenScreen(brand));
  // The ring is released through the event loop, and content_ then points to the new page. That
  // page is added without an alignment, so unlike the centred ring it fills the route.
  if (content_) content_->deleteLater();
  layout()->addWidget(next);
  content_ = next;
}

}  // namespace qv::kitchen
