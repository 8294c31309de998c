#include "ingredients/widgets/ingredient_history_screen.h"

#include <QKeyEvent>
#include <QScopeGuard>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "core/clock.h"
#include "core/start_detached.h"
#include "core/value_reader.h"
#include "ingredients/ingredients_palette.h"
#include "ingredients/widgets/ingredient_elements.h"
#include "ui/layout.h"
#include "ui/progress_ring.h"
#include "ui/theme_tokens.h"
#include "ui/widgets/form_kit.h"

namespace qv::ingredients {

namespace pal = ingredients_palette;

IngredientHistoryScreen::IngredientHistoryScreen(QWidget* parent, bool start)
    : QWidget(parent), state_(new IngredientHistoryState(this)) {
  setObjectName("IngredientHistoryScreen");
  shell_ = new IngredientPageShell(IngredientHistoryState::kTitle,
                                   QStringLiteral("ตรวจสอบการรับเข้า การขาย การปรับยอด และของเสีย"), nullptr, {}, this);
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->addWidget(shell_);
  scroll_ = new QScrollArea;
  scroll_->setObjectName("history_scroll");
  scroll_->setWidgetResizable(true);
  scroll_->setFrameShape(QFrame::NoFrame);
  list_ = new QWidget;
  list_->setObjectName("history_list");
  listLay_ = new QVBoxLayout(list_);
  listLay_->setContentsMargins(0, 12, 0, 24);
  listLay_->setSpacing(8);
  scroll_->setWidget(list_);
  shell_->setBody(scroll_);
  connect(scroll_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { onScroll(); });
  connect(scroll_->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { onScroll(); });
  connect(state_, &IngredientHistoryState::changed, this, [this] { rebuild(); });
  rebuild();
  if (start) startDetached(state_->load());
}

void IngredientHistoryScreen::onScroll() {
  const QScrollBar* bar = scroll_->verticalScrollBar();
  if (bar->maximum() <= 0 && state_->movements.isEmpty()) return;
  if (bar->value() < bar->maximum() - 80) return;
  if (truncated_) {
    renderLimit_ += kRenderStep;
    rebuild();
    return;
  }
  startDetached(state_->loadMore());
}

void IngredientHistoryScreen::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_F5 || e->key() == Qt::Key_Refresh) {
    startDetached(state_->load());
    return;
  }
  QWidget::keyPressEvent(e);
}

QWidget* IngredientHistoryScreen::buildFilterChips() {
  auto* row = new QWidget(list_);
  auto* lay = new QHBoxLayout(row);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->setSpacing(6);
  static const QList<QPair<QString, QString>> kChips{{"ALL", "ทั้งหมด"},
                                                     {"SALE_CONSUMPTION", "ตัดจากการขาย"},
                                                     {"RECEIVE", "รับเข้า"},
                                                     {"WASTE", "ของเสีย/ชำรุด"},
                                                     {"ADJUST", "ปรับยอด"}};
  for (const auto& [key, label] : kChips) {
    const bool on = state_->filterKey == key;
    auto* chip = new QPushButton(label, row);
    chip->setObjectName("filter_chip");
    chip->setProperty("filter_key", key);
    chip->setCursor(Qt::PointingHandCursor);
    chip->setMinimumHeight(34);
    chip->setStyleSheet(on ? QStringLiteral("QPushButton{background:%1;color:white;border:none;border-radius:17px;padding:0 14px;}")
                                 .arg(ui::css(pal::kStone800))
                           : QStringLiteral("QPushButton{background:white;color:%1;border:1px solid %2;border-radius:17px;"
                                            "padding:0 14px;}")
                                 .arg(ui::css(pal::kStone800), ui::css(pal::kSlate200)));
    const QString k = key;
    connect(chip, &QPushButton::clicked, this, [this, k] { state_->setFilter(k); });
    lay->addWidget(chip);
  }
  lay->addStretch(1);
  return row;
}

namespace {
QLabel* amountLabel(const QVariantMap& m, QWidget* parent) {
  auto* l = ui::form::label(IngredientHistoryState::amountText(m),
                            {14, 800, IngredientHistoryState::isIncoming(m) ? ui::colors::kSuccess : ui::colors::kError}, parent);
  l->setObjectName("movement_amount");
  return l;
}
QString nameOf(const QVariantMap& ingredient) {
  return read::isEmpty(ingredient.value("name")) ? IngredientHistoryState::kDefaultName : read::text(ingredient.value("name"));
}
}  // namespace

QWidget* IngredientHistoryScreen::buildSingleMovementCard(const QVariantMap& m) {
  auto* card = new QWidget(list_);
  card->setObjectName("movement_card");
  card->setAttribute(Qt::WA_StyledBackground);
  card->setStyleSheet(QStringLiteral("#movement_card{background:white;border:1px solid %1;border-radius:14px;}").arg(ui::css(pal::kSlate200)));
  const QVariantMap ing = IngredientHistoryState::ingredientOf(m);
  auto* title = ui::form::label(nameOf(ing), {14, QFont::Bold, pal::kStone800}, card, ui::form::Fit::OneLine);
  QHBoxLayout* titleRow = ui::row({ui::item(title, 1)}, 6);
  const auto badge = IngredientHistoryState::typeBadge(read::text(m.value("movement_type")));
  if (!badge.text.isEmpty()) titleRow->addWidget(ui::form::pill(badge.text, badge.ink, badge.ground, card));
  auto* sub = ui::form::label(IngredientHistoryState::singleSubtitle(m), {12, QFont::Normal, ui::colors::kSlate500}, card,
                              ui::form::Fit::OneLine);
  sub->setObjectName("movement_subtitle");
  card->setLayout(ui::row({new IngredientAvatar(ing, 42, false,
                                                IngredientHistoryState::isIncoming(m) ? IngredientAvatar::Badge::In
                                                                                      : IngredientAvatar::Badge::Out,
                                                card),
                           ui::item(ui::column({titleRow, sub}, 2), 1), amountLabel(m, card)},
                          10, QMargins(10, 8, 12, 8)));
  return card;
}

QWidget* IngredientHistoryScreen::buildBillGroupCard(const HistoryRowItem& bill) {
  auto* card = new QWidget(list_);
  card->setObjectName("bill_card");
  card->setProperty("order_id", bill.orderId);
  card->setAttribute(Qt::WA_StyledBackground);
  card->setStyleSheet(QStringLiteral("#bill_card{background:white;border:1px solid %1;border-radius:14px;}").arg(ui::css(pal::kSlate200)));
  auto* lay = new QVBoxLayout(card);
  lay->setContentsMargins(12, 10, 12, 10);
  lay->setSpacing(6);
  auto* head = ui::form::label(QStringLiteral("🧾 บิล #") + IngredientHistoryState::shortOrderId(bill.orderId),
                               {14, QFont::Bold, pal::kStone800}, card);
  auto* tail = ui::form::label(IngredientHistoryState::billHeaderTail(bill), {12, QFont::Normal, ui::colors::kSlate500}, card);
  tail->setObjectName("bill_tail");
  lay->addLayout(ui::row({head, ui::form::pill(QStringLiteral("ตัดจากการขาย"), pal::kBlue700, pal::kBlue50, card),
                          ui::stretch(), tail},
                         8));
  for (const QVariantMap& m : bill.movements) {
    const QVariantMap ing = IngredientHistoryState::ingredientOf(m);
    lay->addLayout(ui::row({new IngredientAvatar(ing, 34, false, IngredientAvatar::Badge::None, card),
                            ui::item(ui::form::label(nameOf(ing), {13, QFont::Normal, pal::kStone800}, card, ui::form::Fit::OneLine), 1),
                            amountLabel(m, card)},
                           8));
  }
  return card;
}

void IngredientHistoryScreen::rebuild() {
  shell_->setLoading(state_->isLoading, QStringLiteral("กำลังดาวน์โหลดประวัติวัตถุดิบ..."));
  // One layout pass for the whole list, not one per card.
  list_->setUpdatesEnabled(false);
  const auto resume = qScopeGuard([this] { list_->setUpdatesEnabled(true); });
  while (QLayoutItem* item = listLay_->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      w->hide();
      w->deleteLater();
    }
    delete item;
  }
  if (renderedFilter_ != state_->filterKey || state_->isLoading) renderLimit_ = kRenderStep;
  renderedFilter_ = state_->filterKey;
  truncated_ = false;
  listLay_->addWidget(buildFilterChips());
  listLay_->addSpacing(12);
  if (state_->errorMessage) {
    listLay_->addWidget(new MessageCard(*state_->errorMessage, [this] { startDetached(state_->load()); }, list_));
  } else {
    const QList<HistoryDayGroup> groups = state_->dayGroups(localNow());
    if (groups.isEmpty()) {
      listLay_->addSpacing(36);
      listLay_->addWidget(new EmptyCard(QStringLiteral("🕘"),
                                        state_->filterKey == QLatin1String("ALL") ? IngredientHistoryState::kEmptyAll
                                                                                  : IngredientHistoryState::kEmptyFiltered,
                                        list_));
    }
    int rendered = 0;
    for (const HistoryDayGroup& g : groups) {
      if (rendered >= renderLimit_) {
        truncated_ = true;
        break;
      }
      auto* heading = ui::form::label(QStringLiteral("📅 ") + g.name, {14, QFont::Bold, pal::kStone800}, list_);
      heading->setObjectName("day_heading");
      listLay_->addLayout(ui::row({heading,
                                   ui::form::pill(QString::number(g.movements.size()) + QStringLiteral(" รายการ"),
                                                  ui::colors::kSlate500, ui::colors::kSlate100, list_),
                                   ui::stretch()},
                                  8));
      for (const HistoryRowItem& item : IngredientHistoryState::groupDayMovements(g.movements)) {
        if (rendered >= renderLimit_) {
          truncated_ = true;
          break;
        }
        listLay_->addWidget(item.isBill ? buildBillGroupCard(item) : buildSingleMovementCard(item.movements.first()));
        rendered += int(item.movements.size());
      }
    }
    if (truncated_) {
      // More cards come with the next scroll to the end.
    } else if (state_->isLoadingMore) {
      listLay_->addWidget(new ui::ProgressRing(20, QColor::fromRgba(ui::colors::kSuccess), list_), 0, Qt::AlignHCenter);
    } else if (state_->showsEndLine()) {
      auto* end = ui::form::label(IngredientHistoryState::kEndLine, {12, QFont::Normal, ui::colors::kSlate500}, list_);
      end->setObjectName("history_end");
      listLay_->addWidget(end, 0, Qt::AlignHCenter);
    }
  }
  listLay_->addStretch(1);
}

}  // namespace qv::ingredients
