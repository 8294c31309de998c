#include "retail/widgets/banner_management_screen.h"

#include <QApplication>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "core/start_detached.h"
#include "core/value_reader.h"
#include "retail/retail_palette.h"
#include "retail/widgets/add_banner_modal.h"
#include "retail/widgets/promotion_dialogs.h"
#include "ui/app_icons.h"
#include "ui/cors_safe_network_image.h"
#include "ui/navigator.h"
#include "ui/responsive_modal.h"
#include "ui/responsive_page_shell.h"
#include "ui/theme_tokens.h"
#include "ui/widgets/form_kit.h"
#include "ui/widgets/notice_card.h"
#include "ui/zarvopos_loading.h"

namespace qv::retail {

namespace {

// A banner tile: the picture filling it, the veil of an inactive banner,
// and the border by its state; a click anywhere but its bin opens it.
class BannerCard : public QFrame {
 public:
  BannerCard(bool active, std::function<void()> onTap) : active_(active), onTap_(std::move(onTap)) {
    setObjectName("banner_card");
    setCursor(Qt::PointingHandCursor);
  }
  QWidget* veil = nullptr;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor::fromRgba(active_ ? ui::scale::kEmerald500 : ui::scale::kSlate300), 2));
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 16, 16);
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onTap_) onTap_();
  }

 private:
  bool active_;
  std::function<void()> onTap_;
};

class Veil : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 115));
    p.drawRoundedRect(QRectF(rect()), 14, 14);
  }
};

// Coroutines of their own, so nothing they use lives in a lambda's captures.
QCoro::Task<> saveThrough(QPointer<BannerManagementScreenState> st, QVariantMap banner) {
  if (st) co_await st->saveBannerToDatabase(banner);
}

QCoro::Task<bool> deleteThrough(QPointer<BannerManagementScreenState> st, QString id) {
  if (!st) co_return false;
  auto job = st->deleteBanner(id);
  const bool done = co_await std::move(job);
  co_return done;
}

}  // namespace

BannerManagementScreen::BannerManagementScreen(QWidget* parent)
    : QWidget(parent), state_(new BannerManagementScreenState(this)) {
  setObjectName("BannerManagementScreen");
  setFocusPolicy(Qt::StrongFocus);
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, QColor::fromRgba(retail_palette::kNearWhite));
  setPalette(pal);
  QPointer<BannerManagementScreen> me(this);
  state_->setToastContext([me]() -> QWidget* { return me.data(); });

  auto* page = new QWidget;
  auto* col = new QVBoxLayout(page);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(12);
  auto* countRow = new QHBoxLayout;
  auto* dot = ui::form::label(QStringLiteral("●"), {12, QFont::Bold, ui::scale::kEmerald500}, page);
  countRow->addWidget(dot);
  count_ = ui::form::label({}, {13.5, QFont::DemiBold, ui::scale::kSlate700}, page);
  count_->setObjectName("banner_count");
  countRow->addWidget(count_, 1);
  countRow->addWidget(ui::form::pill(QStringLiteral("สัดส่วน 2:1"), ui::scale::kSlate600, ui::colors::kSlate100, page));
  col->addLayout(countRow);
  body_ = new QStackedWidget(page);
  loadingPage_ = new QWidget;
  auto* ll = new QVBoxLayout(loadingPage_);
  ll->addStretch(1);
  auto* loading = new ui::ZarvoPosLoading(QStringLiteral("กำลังเตรียม POS Quorvane"), false, loadingPage_);
  loading->setObjectName("banner_loading");
  ll->addWidget(loading, 0, Qt::AlignCenter);
  ll->addStretch(1);
  body_->addWidget(loadingPage_);
  emptyPage_ = ui::form::notice(
      "banner_empty",
      {ui::form::glyphMark(ui::Glyph::PhotoLibrary, ui::scale::kSlate400, ui::colors::kSlate100, 72, -1, 34),
       BannerManagementScreenState::kEmptyTitle, BannerManagementScreenState::kEmptyLine});
  body_->addWidget(emptyPage_);
  gridArea_ = new QScrollArea;
  gridArea_->setObjectName("banner_grid_area");
  gridArea_->setFrameShape(QFrame::NoFrame);
  gridArea_->setWidgetResizable(true);
  gridArea_->viewport()->setAutoFillBackground(false);
  gridHost_ = new QWidget;
  gridHost_->setObjectName("banner_grid");
  gridArea_->setWidget(gridHost_);
  body_->addWidget(gridArea_);
  col->addWidget(body_, 1);

  ui::ResponsivePageShell::Config cfg;
  cfg.title = QStringLiteral("แบนเนอร์สไลด์");
  cfg.subtitle = QStringLiteral("จัดการรูปภาพสไลด์โชว์");
  cfg.icon = ui::glyphIcon(ui::Glyph::PhotoLibrary, Qt::white);
  cfg.onIconTap = [] { openAppDrawer(QStringLiteral("banner")); };
  cfg.body = page;
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->addWidget(new ui::ResponsivePageShell(cfg, this));

  fab_ = ui::form::button(QString(), ui::form::filled(ui::colors::kSlate900), this);
  fab_->setObjectName("banner_add_fab");
  fab_->setIcon(ui::glyphIcon(ui::Glyph::Plus, Qt::white));
  fab_->setIconSize(QSize(26, 26));
  fab_->setFixedSize(58, 58);
  fab_->setToolTip(QStringLiteral("เพิ่มแบนเนอร์"));
  connect(fab_, &QPushButton::clicked, this, [this] { startDetached(openAddBannerModal()); });

  connect(state_, &BannerManagementScreenState::changed, this, &BannerManagementScreen::rebuild);
  connect(state_, &BannerManagementScreenState::refused, this, &BannerManagementScreen::close);
  rebuild();
  startDetached(state_->loadSessionAndFetch());
}

void BannerManagementScreen::rebuild() {
  count_->setText(state_->headerCount());
  if (state_->loading() || state_->failed()) {
    auto* old = loadingPage_->findChild<ui::ZarvoPosLoading*>();
    auto* fresh = new ui::ZarvoPosLoading(
        state_->loading() ? BannerManagementScreenState::kLoadingText : BannerManagementScreenState::kFailedText, false,
        loadingPage_);
    fresh->setObjectName("banner_loading");
    loadingPage_->layout()->replaceWidget(old, fresh);
    delete old;
    body_->setCurrentWidget(loadingPage_);
    return;
  }
  if (state_->banners().isEmpty()) {
    body_->setCurrentWidget(emptyPage_);
    return;
  }
  body_->setCurrentWidget(gridArea_);
  gridWidth_ = -1;
  buildBannerGrid();
}

void BannerManagementScreen::buildBannerGrid() {
  const int width = gridArea_->viewport()->width();
  if (width == gridWidth_ && gridHost_->layout()) return;
  gridWidth_ = width;
  delete gridHost_->layout();
  for (QWidget* c : gridHost_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) delete c;
  auto* grid = new QGridLayout(gridHost_);
  const int gap = int(BannerManagementScreenState::kGridGap);
  grid->setContentsMargins(0, 0, 0, 80);
  grid->setSpacing(gap);
  grid->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  const int columns = BannerManagementScreenState::gridColumns(width);
  const QSizeF tile = BannerManagementScreenState::tileSize(width);
  const QSize size(std::max(40, int(tile.width())), std::max(20, int(tile.height())));
  int i = 0;
  for (const QVariantMap& b : state_->banners()) {
    grid->addWidget(buildBannerCard(b, size), i / columns, i % columns);
    ++i;
  }
}

QWidget* BannerManagementScreen::buildBannerCard(const QVariantMap& banner, QSize size) {
  const bool active = BannerManagementScreenState::showsActive(banner);
  QPointer<BannerManagementScreen> self(this);
  auto* card = new BannerCard(active, [self, banner] {
    if (self) startDetached(self->openAddBannerModal(banner));
  });
  card->setProperty("banner_id", read::text(banner.value("id")));
  card->setProperty("active", active);
  card->setFixedSize(size);
  const QRect inner = QRect(QPoint(0, 0), size).adjusted(2, 2, -2, -2);
  const QString url = state_->imageUrl(banner);
  auto* plain = new QLabel(card);
  plain->setAlignment(Qt::AlignCenter);
  plain->setPixmap(
      ui::glyphIcon(url.isEmpty() ? ui::Glyph::Image : ui::Glyph::BrokenImage, QColor::fromRgba(ui::scale::kSlate400))
          .pixmap(36, 36));
  plain->setGeometry(inner);
  if (!url.isEmpty()) {
    auto* picture = ui::corsSafeNetworkImage(plain, url, card);
    picture->setObjectName("banner_picture");
    picture->setFit(ui::CorsSafeNetworkImage::Fit::Cover);
    picture->setCornerRadius(14);
    picture->setGeometry(inner);
    picture->setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  plain->setAttribute(Qt::WA_TransparentForMouseEvents);
  if (!active) {
    auto* veil = new Veil(card);
    veil->setObjectName("banner_veil");
    veil->setGeometry(inner);
    veil->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* vl = new QVBoxLayout(veil);
    auto* label = ui::form::pill(QStringLiteral("🚫 ") + BannerManagementScreenState::kInactive, ui::scale::kWhite,
                                 ui::colors::kSlate900, veil, {12, QFont::Bold});
    vl->addWidget(label, 0, Qt::AlignCenter);
    card->veil = veil;
  }
  auto* bin = new QPushButton(card);
  bin->setObjectName("banner_delete");
  bin->setIcon(ui::glyphIcon(ui::Glyph::Delete, Qt::white));
  bin->setFixedSize(32, 32);
  bin->setCursor(Qt::PointingHandCursor);
  bin->setStyleSheet(
      QStringLiteral("QPushButton{background:%1;border:none;border-radius:16px;}").arg(ui::css(ui::colors::kSlate900)));
  bin->move(size.width() - 40, 8);
  connect(bin, &QPushButton::clicked, this, [this, banner] { startDetached(confirmDeleteBanner(banner)); });
  return card;
}

AddBannerModal* BannerManagementScreen::editor() const { return editor_.data(); }

QCoro::Task<> BannerManagementScreen::openAddBannerModal(std::optional<QVariantMap> initialBannerData) {
  if (!state_->hasSession() || editor_) co_return;
  QPointer<BannerManagementScreenState> st(state_);
  const std::optional<QString> editedId =
      initialBannerData ? std::optional<QString>(read::text(initialBannerData->value("id"))) : std::nullopt;
  AddBannerModal::SaveCallback save = [st, editedId](QVariantMap banner) {
    if (editedId) banner.insert("id", *editedId);
    startDetached(saveThrough(st, banner));
  };
  AddBannerModal::DeleteCallback remove = [st](QString id) { return deleteThrough(st, id); };
  const PromotionSession session = state_->session();
  QPointer<BannerManagementScreen> self(this);
  ui::ResponsiveModalOptions o;
  o.asDialog = true;
  auto shown = ui::showResponsiveModal(
      this,
      [self, session, initialBannerData, save, remove]() -> QWidget* {
        auto* editor = new AddBannerModal(session, initialBannerData, save, remove);
        if (self) self->editor_ = editor;
        return editor;
      },
      AddBannerModal::kMaxWidth, o);
  co_await std::move(shown);
}

QCoro::Task<> BannerManagementScreen::confirmDeleteBanner(QVariantMap banner) {
  QPointer<BannerManagementScreen> self(this);
  const QString id = read::text(banner.value("id"));
  if (id.isEmpty()) co_return;
  auto asked = askPromotionQuestion(this, deleteBannerQuestion());
  const bool yes = co_await std::move(asked);
  if (!yes || !self) co_return;
  co_await state_->deleteBanner(id);
}

void BannerManagementScreen::close() {
  Navigator* nav = Navigator::global();
  if (!nav || nav->popPageOf(this)) return;
  if (nav->currentScreen() == this) nav->replaceAllNamed(QStringLiteral("/pos"));
}

void BannerManagementScreen::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_F5 || e->key() == Qt::Key_Refresh) {
    if (state_->hasSession() && !state_->loading()) startDetached(state_->fetchBannerData());
    e->accept();
    return;
  }
  QWidget::keyPressEvent(e);
}

void BannerManagementScreen::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  fab_->move(width() - fab_->width() - 24, height() - fab_->height() - 24);
  fab_->raise();
  if (body_->currentWidget() == gridArea_) buildBannerGrid();
}

void BannerManagementScreen::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  if (!isAncestorOf(QApplication::focusWidget())) setFocus(Qt::OtherFocusReason);
  if (body_->currentWidget() == gridArea_) buildBannerGrid();
}

}  // namespace qv::retail
