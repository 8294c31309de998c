/*
 * Provides the common frame for screens that show a grid of promotions, with the drawing left to
 * the subclass. Set-up has two steps: the constructor makes the parts, the subclass adds its head
 * and pages, and finishPage() then joins them and starts the load. From there the state's changed
 * signal runs the subclass's rebuild(), and its refused signal leaves the screen. The grid is laid
 * out only while it is the page shown, on a resize or when the screen appears.
 */
#include "retail/widgets/promotion_page.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "core/start_detached.h"
#include "retail/retail_palette.h"
#include "ui/navigator.h"
#include "ui/responsive_page_shell.h"
#include "ui/theme_tokens.h"
#include "ui/widgets/form_kit.h"
#include "ui/zarvopos_loading.h"

namespace qv::retail {

PromotionPage::PromotionPage(const Look& look, QWidget* parent) : QWidget(parent), look_(look) {
  setObjectName(look_.name);
  setFocusPolicy(Qt::StrongFocus);
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, QColor::fromRgba(retail_palette::kNearWhite));
  setPalette(pal);

  page_ = new QWidget;
  column_ = new QVBoxLayout(page_);
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(12);
  // Placed under the head in finishPage, so the head comes first in the
  // focus chain too.
  body_ = new QStackedWidget;
  loadingPage_ = new QWidget;
  auto* ll = new QVBoxLayout(loadingPage_);
  auto* loading = new ui::ZarvoPosLoading(PromotionListState::kLoadingText, false, loadingPage_);
  loading->setObjectName(look_.part + QStringLiteral("_loading"));
  ll->addStretch(1);
  ll->addWidget(loading, 0, Qt::AlignCenter);
  ll->addStretch(1);
  // The first page added to a QStackedWidget becomes the current one, so the loading scene shows
  // until another is chosen.
  body_->addWidget(loadingPage_);
  gridArea_ = new QScrollArea;
  gridArea_->setObjectName(look_.part + QStringLiteral("_grid_area"));
  gridArea_->setFrameShape(QFrame::NoFrame);
  gridArea_->setWidgetResizable(true);
  gridArea_->viewport()->setAutoFillBackground(false);
  gridHost_ = new QWidget;
  gridHost_->setObjectName(look_.part + QStringLiteral("_grid"));
  gridArea_->setWidget(gridHost_);
}

// The state is a child of the screen and goes after it: nothing it says
// reaches the screen's drawing once the screen is gone.
PromotionPage::~PromotionPage() {
  // list_ is still null if finishPage() was never called.
  if (list_) disconnect(list_, nullptr, this, nullptr);
}

void PromotionPage::addPage(QWidget* page) { body_->addWidget(page); }

// To be called once, after the subclass has added its head to column() and its pages. It runs the
// virtual rebuild(), so it must be called from the subclass's constructor or later, not from this
// class's, and with everything rebuild() uses already made.
void PromotionPage::finishPage(PromotionListState* state, std::function<void()> onAdd) {
  list_ = state;
  QPointer<PromotionPage> me(this);
  list_->setToastContext([me]() -> QWidget* { return me.data(); });
  body_->addWidget(gridArea_);
  column_->addWidget(body_, 1);

  ui::ResponsivePageShell::Config cfg;
  cfg.title = look_.title;
  cfg.subtitle = look_.subtitle;
  cfg.icon = ui::glyphIcon(look_.glyph, Qt::white);
  cfg.onIconTap = [key = look_.drawerKey] { openAppDrawer(key); };
  cfg.body = page_;
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->addWidget(new ui::ResponsivePageShell(cfg, this));

  // A child of the screen and in no layout, so it floats over the shell; resizeEvent() gives it
  // its place.
  fab_ = ui::form::button(QString(), ui::form::filled(ui::colors::kSlate900), this);
  fab_->setObjectName(look_.part + QStringLiteral("_add_fab"));
  fab_->setIcon(ui::glyphIcon(ui::Glyph::Plus, Qt::white));
  fab_->setIconSize(QSize(26, 26));
  fab_->setFixedSize(58, 58);
  fab_->setToolTip(look_.addTip);
  connect(fab_, &QPushButton::clicked, this, std::move(onAdd));

  // Connected before the load starts, so that neither a change nor a refusal it reports is missed.
  connect(list_, &PromotionListState::changed, this, [this] { rebuild(); });
  connect(list_, &PromotionListState::refused, this, &PromotionPage::close);
  rebuild();
  startDetached(list_->loadSessionAndFetch());
}

// Any state that is not loading gets the failure text, so this is meant for a running or failed
// load and not for a finished one.
void PromotionPage::showLoadingScene() {
  auto* old = loadingPage_->findChild<ui::ZarvoPosLoading*>();
  auto* fresh = new ui::ZarvoPosLoading(
      list_->loading() ? PromotionListState::kLoadingText : PromotionListState::kFailedText, false, loadingPage_);
  fresh->setObjectName(look_.part + QStringLiteral("_loading"));
  loadingPage_->layout()->replaceWidget(old, fresh);
  delete old;
  body_->setCurrentWidget(loadingPage_);
}

void PromotionPage::showPage(QWidget* page) { body_->setCurrentWidget(page); }

bool PromotionPage::showsGrid() const { return body_->currentWidget() == gridArea_; }

// Tries to pop this page first. If that fails and this is the current screen, there is nothing to
// go back to, and the sales screen replaces everything. Otherwise, or without a navigator, nothing
// happens.
void PromotionPage::close() {
  Navigator* nav = Navigator::global();
  if (!nav || nav->popPageOf(this)) return;
  if (nav->currentScreen() == this) nav->replaceAllNamed(QStringLiteral("/pos"));
}

void PromotionPage::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_F5 || e->key() == Qt::Key_Refresh) {
    reload();
    e->accept();
    return;
  }
  QWidget::keyPressEvent(e);
}

void PromotionPage::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  // A resize can come before finishPage() has made the button. Later it is kept 24 px from the
  // right and bottom edges: on a 1000 x 700 page the 58 px button goes to 918, 618.
  if (!fab_) return;
  fab_->move(width() - fab_->width() - 24, height() - fab_->height() - 24);
  fab_->raise();
  if (showsGrid()) layOutGrid();
}

void PromotionPage::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  // Key presses reach keyPressEvent() only if the focus is on this page or a child that passes
  // them on, so F5 needs the focus here. A child that already has it keeps it.
  if (!isAncestorOf(QApplication::focusWidget())) setFocus(Qt::OtherFocusReason);
  if (showsGrid()) layOutGrid();
}

}  // namespace qv::retail
