#include "retail/widgets/discount_screen.h"

#include <QApplication>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

#include "core/start_detached.h"
#include "core/value_reader.h"
#include "retail/retail_palette.h"
#include "retail/widgets/add_discount_modal.h"
#include "retail/widgets/promotion_dialogs.h"
#include "ui/app_icons.h"
#include "ui/navigator.h"
#include "ui/responsive_modal.h"
#include "ui/responsive_page_shell.h"
#include "ui/theme_tokens.h"
#include "ui/widgets/form_kit.h"
#include "ui/zarvopos_loading.h"

namespace qv::retail {

namespace {

// The filter button's amber dot while a scope is chosen.
class FilterButton : public QToolButton {
 public:
  using QToolButton::QToolButton;
  bool dot = false;

 protected:
  void paintEvent(QPaintEvent* e) override {
    QToolButton::paintEvent(e);
    if (!dot) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(retail_palette::kAmber500));
    p.drawEllipse(QRectF(width() - 14, 6, 8, 8));
  }
};

// A coroutine of its own, so nothing it uses lives in a lambda's captures.
QCoro::Task<> createThrough(QPointer<DiscountScreenState> st, QVariantMap discount, QString key) {
  if (st) co_await st->createNewDiscount(discount, key);
}

}  // namespace

int DiscountScreen::gridColumns(double width) {
  return std::max(1, int(std::ceil((width + kTileGap) / double(kTileMaxWidth + kTileGap))));
}

DiscountScreen::DiscountScreen(QWidget* parent) : QWidget(parent), state_(new DiscountScreenState(this)) {
  setObjectName("DiscountScreen");
  setFocusPolicy(Qt::StrongFocus);
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, QColor::fromRgba(retail_palette::kNearWhite));
  setPalette(pal);
  QPointer<DiscountScreen> me(this);
  state_->setToastContext([me]() -> QWidget* { return me.data(); });

  auto* page = new QWidget;
  auto* col = new QVBoxLayout(page);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(12);
  col->addWidget(buildHeader());
  body_ = new QStackedWidget(page);
  loadingPage_ = new QWidget;
  auto* ll = new QVBoxLayout(loadingPage_);
  auto* loading = new ui::ZarvoPosLoading(DiscountScreenState::kLoadingText, false, loadingPage_);
  loading->setObjectName("discount_loading");
  ll->addStretch(1);
  ll->addWidget(loading, 0, Qt::AlignCenter);
  ll->addStretch(1);
  body_->addWidget(loadingPage_);
  emptyPage_ = buildEmptyState(true);
  noMatchPage_ = buildEmptyState(false);
  body_->addWidget(emptyPage_);
  body_->addWidget(noMatchPage_);
  gridArea_ = new QScrollArea;
  gridArea_->setObjectName("discount_grid_area");
  gridArea_->setFrameShape(QFrame::NoFrame);
  gridArea_->setWidgetResizable(true);
  gridArea_->viewport()->setAutoFillBackground(false);
  gridHost_ = new QWidget;
  gridHost_->setAutoFillBackground(false);
  gridHost_->setObjectName("discount_grid");
  gridArea_->setWidget(gridHost_);
  body_->addWidget(gridArea_);
  col->addWidget(body_, 1);

  ui::ResponsivePageShell::Config cfg;
  cfg.title = QStringLiteral("ส่วนลดและโปรโมชัน");
  cfg.subtitle = QStringLiteral("จัดการแคมเปญส่วนลดสำหรับร้านค้า");
  cfg.icon = ui::glyphIcon(ui::Glyph::Receipt, Qt::white);
  cfg.onIconTap = [] { openAppDrawer(QStringLiteral("discount")); };
  cfg.body = page;
  auto* shell = new ui::ResponsivePageShell(cfg, this);
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->addWidget(shell);

  fab_ = ui::form::button(QString(), ui::form::filled(ui::colors::kSlate900), this);
  fab_->setObjectName("discount_add_fab");
  fab_->setIcon(ui::glyphIcon(ui::Glyph::Plus, Qt::white));
  fab_->setIconSize(QSize(26, 26));
  fab_->setFixedSize(58, 58);
  fab_->setToolTip(QStringLiteral("สร้างโปรโมชัน"));
  connect(fab_, &QPushButton::clicked, this, [this] { startDetached(openAddDiscountModal()); });

  connect(state_, &DiscountScreenState::changed, this, &DiscountScreen::rebuild);
  connect(state_, &DiscountScreenState::refused, this, &DiscountScreen::close);
  rebuild();
  startDetached(state_->loadSessionAndFetch());
}

QWidget* DiscountScreen::buildHeader() {
  auto* row = new QWidget;
  auto* h = new QHBoxLayout(row);
  h->setContentsMargins(0, 0, 0, 0);
  h->setSpacing(10);
  search_ = ui::form::lineField(QStringLiteral("ค้นหาโปรโมชัน..."), {}, QStringLiteral("🔍"), {}, row);
  search_->setObjectName("discount_search");
  connect(search_, &QLineEdit::textChanged, this, [this](const QString& t) { state_->setSearchText(t); });
  h->addWidget(search_, 1);
  auto* filter = new FilterButton(row);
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
  QMenu menu(this);
  menu.setObjectName("discount_scope_menu");
  const QList<QPair<QString, QString>> entries{{QStringLiteral("ทั้งหมด"), QStringLiteral("all")},
                                               {QStringLiteral("ทั้งร้าน"), QStringLiteral("store")},
                                               {QStringLiteral("เฉพาะเมนู"), QStringLiteral("specific")}};
  for (const auto& [label, key] : entries) {
    QAction* a = menu.addAction(label);
    a->setCheckable(true);
    a->setChecked(state_->scopeFilter() == key);
    connect(a, &QAction::triggered, this, [this, key = key] { state_->setScopeFilter(key); });
  }
  menu.exec(filter_->mapToGlobal(QPoint(0, filter_->height() + 4)));
}

QWidget* DiscountScreen::buildEmptyState(bool none) {
  auto* w = new QWidget;
  w->setObjectName(none ? "discount_empty" : "discount_no_match");
  auto* col = new QVBoxLayout(w);
  col->addStretch(1);
  col->addWidget(ui::form::mark(ui::form::glyphMark(none ? ui::Glyph::Receipt : ui::Glyph::Close,
                                                    retail_palette::kSlate400, ui::colors::kSlate100, 72, -1, 34)),
                 0, Qt::AlignHCenter);
  auto* title = ui::form::label(none ? DiscountScreenState::kEmptyTitle : DiscountScreenState::kNoMatchTitle,
                                {17, QFont::Bold, ui::colors::kSlate900}, w);
  title->setObjectName("empty_title");
  col->addWidget(title, 0, Qt::AlignHCenter);
  col->addWidget(ui::form::label(none ? DiscountScreenState::kEmptyLine : DiscountScreenState::kNoMatchLine,
                                 {13, QFont::Normal, ui::colors::kSlate500}, w),
                 0, Qt::AlignHCenter);
  col->addStretch(2);
  return w;
}

void DiscountScreen::rebuild() {
  filter_->setStyleSheet(
      state_->scopeFilter() == QLatin1String("all")
          ? QStringLiteral("QToolButton{background:white;border:1px solid %1;border-radius:12px;}")
                .arg(ui::css(retail_palette::kSlate200))
          : QStringLiteral("QToolButton{background:%1;border:none;border-radius:12px;}").arg(ui::css(ui::colors::kSlate900)));
  filter_->setIcon(ui::glyphIcon(ui::Glyph::Tune, state_->scopeFilter() == QLatin1String("all")
                                                      ? QColor::fromRgba(ui::colors::kSlate900)
                                                      : QColor(Qt::white)));
  static_cast<FilterButton*>(filter_)->dot = state_->scopeFilter() != QLatin1String("all");
  filter_->update();
  switch (state_->body()) {
    case DiscountScreenState::Body::Loading:
    case DiscountScreenState::Body::Failed: {
      auto* loading = loadingPage_->findChild<ui::ZarvoPosLoading*>();
      auto* fresh = new ui::ZarvoPosLoading(state_->loading() ? DiscountScreenState::kLoadingText
                                                              : DiscountScreenState::kFailedText,
                                            false, loadingPage_);
      fresh->setObjectName("discount_loading");
      loadingPage_->layout()->replaceWidget(loading, fresh);
      delete loading;
      body_->setCurrentWidget(loadingPage_);
      break;
    }
    case DiscountScreenState::Body::NoDiscounts: body_->setCurrentWidget(emptyPage_); break;
    case DiscountScreenState::Body::NoMatch: body_->setCurrentWidget(noMatchPage_); break;
    case DiscountScreenState::Body::Grid:
      body_->setCurrentWidget(gridArea_);
      gridWidth_ = -1;
      rebuildGrid();
      break;
  }
}

void DiscountScreen::rebuildGrid() {
  const int width = gridArea_->viewport()->width();
  if (width == gridWidth_ && gridHost_->layout()) return;
  gridWidth_ = width;
  delete gridHost_->layout();
  for (QWidget* c : gridHost_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) delete c;
  auto* grid = new QGridLayout(gridHost_);
  grid->setContentsMargins(0, 0, 0, 80);
  grid->setHorizontalSpacing(kTileGap);
  grid->setVerticalSpacing(kTileGap);
  grid->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  const int columns = gridColumns(width);
  const int tile = std::max(60, int((width - (columns - 1) * kTileGap) / columns));
  int i = 0;
  for (const QVariantMap& d : state_->filteredDiscounts()) {
    grid->addWidget(buildDiscountCard(d, tile), i / columns, i % columns);
    ++i;
  }
}

QWidget* DiscountScreen::buildDiscountCard(const QVariantMap& d, int width) {
  auto* card = new QFrame;
  card->setObjectName("discount_card");
  card->setProperty("discount_id", read::text(d.value("id")));
  card->setFixedSize(width, kTileHeight);
  card->setStyleSheet(QStringLiteral("#discount_card{background:white;border:1px solid %1;border-radius:14px;}")
                          .arg(ui::css(retail_palette::kSlate200)));
  auto* col = new QVBoxLayout(card);
  col->setContentsMargins(10, 10, 10, 10);
  col->setSpacing(4);
  const bool all = DiscountScreenState::isStoreWide(d);
  auto* tag = ui::form::pill(DiscountScreenState::scopeTag(d), all ? retail_palette::kBlue700 : retail_palette::kPurple700,
                             all ? retail_palette::kBlue50 : retail_palette::kPurple50, card, {10, QFont::Bold});
  tag->setObjectName("discount_tag");
  col->addWidget(tag, 0, Qt::AlignLeft);
  auto* name = ui::form::label(DiscountScreenState::cardName(d), {12.5, QFont::Bold, ui::colors::kSlate900}, card,
                               ui::form::Fit::Wrap);
  name->setObjectName("discount_name");
  name->setMaximumHeight(36);
  col->addWidget(name);
  auto* amount = ui::form::label(DiscountScreenState::amountText(d), {22, 800, retail_palette::kOrange600}, card);
  amount->setObjectName("discount_amount");
  col->addWidget(amount);
  col->addStretch(1);
  auto* dateRow = new QHBoxLayout;
  dateRow->setSpacing(3);
  auto* calendar = new QLabel(card);
  calendar->setPixmap(ui::glyphIcon(ui::Glyph::Calendar, QColor::fromRgba(ui::colors::kSlate500)).pixmap(11, 11));
  dateRow->addWidget(calendar);
  auto* dates = ui::form::label(DiscountScreenState::dateRangeLabel(d), {9, QFont::Normal, ui::colors::kSlate500}, card,
                                ui::form::Fit::OneLine);
  dates->setObjectName("discount_dates");
  dateRow->addWidget(dates, 1);
  col->addLayout(dateRow);
  auto look = ui::form::outlined(ui::colors::kError, retail_palette::kRed200);
  look.height = 28;
  look.radius = 8;
  look.icon = ui::Glyph::Delete;
  auto* del = ui::form::button(QStringLiteral("ลบ"), look, card);
  del->setObjectName("discount_delete");
  const QString id = read::text(d.value("id"));
  connect(del, &QPushButton::clicked, this, [this, id] { startDetached(confirmDelete(id)); });
  col->addWidget(del);
  return card;
}

AddDiscountModal* DiscountScreen::editor() const { return editor_.data(); }

QCoro::Task<> DiscountScreen::openAddDiscountModal() {
  QPointer<DiscountScreen> self(this);
  if (editor_) co_return;
  const QList<QVariantMap> menu = state_->products();
  const QList<QVariantMap> retail = state_->retailProducts();
  QPointer<DiscountScreenState> st(state_);
  auto save = [st](QVariantMap discount, QString key) {
    startDetached(createThrough(st, discount, key));
  };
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
  if (!yes || !self) co_return;
  co_await state_->deleteDiscount(id);
}

void DiscountScreen::close() {
  Navigator* nav = Navigator::global();
  if (nav && nav->currentScreen() == this && nav->depth() > 1) nav->pop();
  else if (nav && nav->currentScreen() == this) nav->replaceAllNamed(QStringLiteral("/pos"));
}

void DiscountScreen::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_F5 || e->key() == Qt::Key_Refresh) {
    if (state_->hasSession() && !state_->loading() && !state_->failed()) startDetached(state_->handleRefresh());
    e->accept();
    return;
  }
  QWidget::keyPressEvent(e);
}

void DiscountScreen::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  fab_->move(width() - fab_->width() - 24, height() - fab_->height() - 24);
  fab_->raise();
  if (body_->currentWidget() == gridArea_) rebuildGrid();
}

void DiscountScreen::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  if (!isAncestorOf(QApplication::focusWidget())) setFocus(Qt::OtherFocusReason);
  if (body_->currentWidget() == gridArea_) rebuildGrid();
}

}  // namespace qv::retail
