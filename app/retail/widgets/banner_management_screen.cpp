/*
 * Shows the store's banners as a grid of picture tiles and lets the user add, edit and delete
 * them. BannerManagementScreenState holds the data and does the saving and deleting; rebuild()
 * reads it and picks the loading scene, the empty page or the grid. A tap on a tile leads to
 * openAddBannerModal(), a click on its bin to confirmDeleteBanner(), and both end in a coroutine
 * call on the state. The screen or its state may be destroyed while a coroutine waits, so the
 * callbacks and code after a wait go through QPointers.
 */
#include "retail/widgets/banner_management_screen.h"

#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "core/start_detached.h"
#include "core/value_reader.h"
#include "retail/widgets/add_banner_modal.h"
#include "retail/widgets/promotion_dialogs.h"
#include "ui/app_icons.h"
#include "ui/cors_safe_network_image.h"
#include "ui/responsive_modal.h"
#include "ui/theme_tokens.h"
#include "ui/widgets/form_kit.h"
#include "ui/widgets/notice_card.h"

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
  // Stays null for an active banner; otherwise it points at a child the card owns.
  QWidget* veil = nullptr;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor::fromRgba(active_ ? ui::scale::kEmerald500 : ui::scale::kSlate300), 2));
    p.setBrush(Qt::white);
    // The 2 px pen is centred on the path, so the 1 px inset keeps the whole border inside the
    // widget.
    p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 16, 16);
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    // The tap counts on release, so dragging off the tile before letting go cancels it.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onTap_) onTap_();
  }

 private:
  bool active_;
  std::function<void()> onTap_;
};

// Darkens the picture with black at 115 of 255, about 45 %. Its 14 px corners match the picture's
// radius, so no dark corner shows outside it.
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
  // The banner is taken by value, so the coroutine's own frame keeps it alive until the save ends.
  if (st) co_await st->saveBannerToDatabase(banner);
}

// Passes on the state's own result; a state that is already gone counts as not deleted.
QCoro::Task<bool> deleteThrough(QPointer<BannerManagementScreenState> st, QString id) {
  if (!st) co_return false;
  auto job = st->deleteBanner(id);
  const bool done = co_await std::move(job);
  co_return done;
}

}  // namespace

// The state is a child of the screen and goes with it. The count label and the empty page are made
// before finishPage(), because rebuild() uses both without a null check.
BannerManagementScreen::BannerManagementScreen(QWidget* parent)
    : PromotionPage({QStringLiteral("BannerManagementScreen"), QStringLiteral("banner"), QStringLiteral("แบนเนอร์สไลด์"),
                     QStringLiteral("จัดการรูปภาพสไลด์โชว์"), ui::Glyph::PhotoLibrary, QStringLiteral("banner"),
                     QStringLiteral("เพิ่มแบนเนอร์")},
                    parent),
      state_(new BannerManagementScreenState(this)) {
  auto* countRow = new QHBoxLayout;
  auto* dot = ui::form::label(QStringLiteral("●"), {12, QFont::Bold, ui::scale::kEmerald500}, page());
  countRow->addWidget(dot);
  count_ = ui::form::label({}, {13.5, QFont::DemiBold, ui::scale::kSlate700}, page());
  count_->setObjectName("banner_count");
  countRow->addWidget(count_, 1);
  countRow->addWidget(ui::form::pill(QStringLiteral("สัดส่วน 2:1"), ui::scale::kSlate600, ui::colors::kSlate100, page()));
  column()->addLayout(countRow);
  emptyPage_ = ui::form::notice(
      "banner_empty",
      {ui::form::glyphMark(ui::Glyph::PhotoLibrary, ui::scale::kSlate400, ui::colors::kSlate100, 72, -1, 34),
       BannerManagementScreenState::kEmptyTitle, BannerManagementScreenState::kEmptyLine});
  addPage(emptyPage_);
  finishPage(state_, [this] { startDetached(openAddBannerModal()); });
}

void BannerManagementScreen::rebuild() {
  count_->setText(state_->headerCount());
  // A failed load shares the loading scene, so it is not mistaken for a store without banners.
  if (state_->loading() || state_->failed()) {
    showLoadingScene();
    return;
  }
  if (state_->banners().isEmpty()) {
    showPage(emptyPage_);
    return;
  }
  showPage(gridArea());
  // Forgetting the width defeats the early return in buildBannerGrid(), which would otherwise keep
  // the old tiles when the banners changed but the width did not.
  gridWidth_ = -1;
  buildBannerGrid();
}

void BannerManagementScreen::reload() {
  // A request during a running load is dropped, not queued.
  if (state_->hasSession() && !state_->loading()) startDetached(state_->fetchBannerData());
}

void BannerManagementScreen::buildBannerGrid() {
  QWidget* host = gridHost();
  const int width = gridArea()->viewport()->width();
  // A layout pass at an unchanged width keeps the tiles and the pictures they hold.
  if (width == gridWidth_ && host->layout()) return;
  gridWidth_ = width;
  // The old layout must go first, since Qt refuses a second layout on a widget. Deleting it leaves
  // the cards alive, so the loop below deletes them; direct children are enough, as each card
  // takes its own children along.
  delete host->layout();
  for (QWidget* c : host->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) delete c;
  auto* grid = new QGridLayout(host);
  const int gap = int(BannerManagementScreenState::kGridGap);
  grid->setContentsMargins(0, 0, 0, 80);
  grid->setSpacing(gap);
  grid->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  const int columns = BannerManagementScreenState::gridColumns(width);
  const QSizeF tile = BannerManagementScreenState::tileSize(width);
  // Fractions are cut off, so 187.5 by 93.75 becomes 187 by 93; the floor of 40 by 20 keeps a tile
  // from vanishing in a very narrow viewport.
  const QSize size(std::max(40, int(tile.width())), std::max(20, int(tile.height())));
  int i = 0;
  for (const QVariantMap& b : state_->banners()) {
    // Fills row by row: with 3 columns, the banner at index 4 lands in row 1, column 1.
    grid->addWidget(buildBannerCard(b, size), i / columns, i % columns);
    ++i;
  }
}

// Builds the tile from children stacked in order of creation: glyph, picture, veil, bin. All but
// the bin let the mouse through, so a click on them reaches the card's own release handler.
QWidget* BannerManagementScreen::buildBannerCard(const QVariantMap& banner, QSize size) {
  const bool active = BannerManagementScreenState::showsActive(banner);
  QPointer<BannerManagementScreen> self(this);
  // The tile keeps its own copy of the banner, so a tap edits the values the tile was built from.
  auto* card = new BannerCard(active, [self, banner] {
    if (self) startDetached(self->openAddBannerModal(banner));
  });
  card->setProperty("banner_id", read::text(banner.value("id")));
  card->setProperty("active", active);
  card->setFixedSize(size);
  // Leaves the border uncovered: a 200 by 100 tile gets a 196 by 96 picture area at (2, 2).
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
  // With the bin 32 px wide, 40 px from the right edge leaves a gap of 8 px, the same as above it.
  bin->move(size.width() - 40, 8);
  // The screen is the connection's context, so the raw pointer is not used after the screen is
  // gone.
  connect(bin, &QPushButton::clicked, this, [this, banner] { startDetached(confirmDeleteBanner(banner)); });
  return card;
}

AddBannerModal* BannerManagementScreen::editor() const { return editor_.data(); }

QCoro::Task<> BannerManagementScreen::openAddBannerModal(std::optional<QVariantMap> initialBannerData) {
  // While an editor is open a second call does nothing, so two quick taps cannot stack two modals.
  if (!state_->hasSession() || editor_) co_return;
  QPointer<BannerManagementScreenState> st(state_);
  // Empty for a new banner; for an edited one, the save callback writes this id over whatever the
  // editor hands back, so the save keeps to the same record.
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
        // Set from inside the factory, this is what the guard at the top and editor() read; the
        // QPointer clears itself when the modal's editor is destroyed.
        if (self) self->editor_ = editor;
        return editor;
      },
      AddBannerModal::kMaxWidth, o);
  co_await std::move(shown);
}

QCoro::Task<> BannerManagementScreen::confirmDeleteBanner(QVariantMap banner) {
  QPointer<BannerManagementScreen> self(this);
  const QString id = read::text(banner.value("id"));
  // Without an id there is nothing to delete, so the question is not even asked.
  if (id.isEmpty()) co_return;
  auto asked = askPromotionQuestion(this, deleteBannerQuestion());
  const bool yes = co_await std::move(asked);
  // The screen may have closed while the question was open, and state_ would have gone with it, so
  // self is tested before any member is used.
  if (!yes || !self) co_return;
  co_await state_->deleteBanner(id);
}

}  // namespace qv::retail
