#include "ingredients/widgets/ingredient_history_screen.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>

#include "core/clock.h"
#include "core/start_detached.h"
#include "core/value_reader.h"
#include "ingredients/ingredient_rules.h"
#include "ingredients/ingredients_palette.h"
#include "ingredients/widgets/ingredient_elements.h"
#include "ui/image_loader.h"
#include "ui/progress_ring.h"
#include "ui/theme_tokens.h"
#include "ui/widgets/form_kit.h"

namespace qv::ingredients {

namespace pal = ingredients_palette;

namespace {

QString historyNameOf(const QVariantMap& ingredient) {
  return read::isEmpty(ingredient.value("name")) ? IngredientHistoryState::kDefaultName : read::text(ingredient.value("name"));
}

// The widget's font at a pixel size and weight, as the form kit's labels
// take the inherited family.
QFont historyFont(const QFont& base, int px, int weight) {
  QFont f = base;
  f.setPixelSize(px);
  f.setWeight(QFont::Weight(weight));
  return f;
}

constexpr int kCardRadius = 14;
constexpr int kAmountWeight = 800;

}  // namespace

// ------------------------------------------------------------------- list

IngredientHistoryList::IngredientHistoryList(QWidget* parent) : QWidget(parent) {
  setObjectName("history_rows");
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  setFixedHeight(0);
}

void IngredientHistoryList::setRows(const QList<HistoryDay>& days) {
  rows_.clear();
  for (const HistoryDay& d : days) {
    HistoryListRow day;
    day.kind = HistoryListRow::Kind::Day;
    day.dayName = d.name;
    day.dayCount = d.count;
    rows_.append(day);
    for (const HistoryRowItem& item : d.items) {
      HistoryListRow row;
      row.kind = item.isBill ? HistoryListRow::Kind::Bill : HistoryListRow::Kind::Movement;
      row.item = item;
      rows_.append(std::move(row));
    }
  }
  relayout();
  update();
}

int IngredientHistoryList::headHeight() const {
  const int title = QFontMetrics(historyFont(font(), 14, QFont::Bold)).height();
  const int pill = QFontMetrics(historyFont(font(), 11, QFont::Bold)).height() + 4;
  return std::max(title, pill);
}

void IngredientHistoryList::relayout() {
  const int head = headHeight();
  int y = 0;
  for (HistoryListRow& row : rows_) {
    switch (row.kind) {
      case HistoryListRow::Kind::Day: row.height = head; break;
      case HistoryListRow::Kind::Movement: row.height = kMovementHeight; break;
      case HistoryListRow::Kind::Bill:
        row.height = 10 + head + int(row.item.movements.size()) * (6 + kBillLineHeight) + 10;
        break;
    }
    row.top = y;
    y += row.height + kGap;
  }
  setFixedHeight(rows_.isEmpty() ? 0 : y - kGap);
}

void IngredientHistoryList::changeEvent(QEvent* e) {
  if (e->type() == QEvent::FontChange) {
    relayout();
    update();
  }
  QWidget::changeEvent(e);
}

QList<const HistoryListRow*> IngredientHistoryList::rowsIn(int top, int bottom) const {
  QList<const HistoryListRow*> out;
  auto it = std::lower_bound(rows_.cbegin(), rows_.cend(), top,
                             [](const HistoryListRow& r, int y) { return r.top + r.height <= y; });
  for (; it != rows_.cend() && it->top <= bottom; ++it) out.append(&*it);
  return out;
}

void IngredientHistoryList::paintEvent(QPaintEvent* e) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  const QRect exposed = e->rect();
  const QList<const HistoryListRow*> shown = rowsIn(exposed.top(), exposed.bottom());
  for (const HistoryListRow* row : shown) {
    switch (row->kind) {
      case HistoryListRow::Kind::Day: paintDay(p, *row); break;
      case HistoryListRow::Kind::Movement: paintMovement(p, *row); break;
      case HistoryListRow::Kind::Bill: paintBill(p, *row); break;
    }
  }
  painted_ = int(shown.size());
}

int IngredientHistoryList::paintPill(QPainter& p, int x, int cy, const QString& text, QRgb ink, QRgb ground, bool right) {
  const QFont f = historyFont(font(), 11, QFont::Bold);
  const QFontMetrics fm(f);
  const int w = fm.horizontalAdvance(text) + 16;
  const int h = fm.height() + 4;
  const QRect box(right ? x - w : x, cy - h / 2, w, h);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor::fromRgba(ground));
  p.drawRoundedRect(QRectF(box), 8, 8);
  p.setFont(f);
  p.setPen(QColor::fromRgba(ink));
  p.drawText(box, Qt::AlignCenter, text);
  return w;
}

void IngredientHistoryList::paintDay(QPainter& p, const HistoryListRow& row) {
  const QFont f = historyFont(font(), 14, QFont::Bold);
  const QString text = QStringLiteral("📅 ") + row.dayName;
  const int w = QFontMetrics(f).horizontalAdvance(text);
  p.setFont(f);
  p.setPen(QColor::fromRgba(pal::kStone800));
  p.drawText(QRect(0, row.top, w + 2, row.height), Qt::AlignLeft | Qt::AlignVCenter, text);
  paintPill(p, w + 2 + 8, row.top + row.height / 2, QString::number(row.dayCount) + QStringLiteral(" รายการ"),
            ui::colors::kSlate500, ui::colors::kSlate100);
}

namespace {
void paintHistoryCard(QPainter& p, const QRect& r) {
  p.setPen(QPen(QColor::fromRgba(pal::kSlate200), 1));
  p.setBrush(Qt::white);
  p.drawRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), kCardRadius, kCardRadius);
}
}  // namespace

void IngredientHistoryList::paintMovement(QPainter& p, const HistoryListRow& row) {
  const QVariantMap& m = row.item.movements.first();
  const QRect card(0, row.top, width(), row.height);
  paintHistoryCard(p, card);
  const QVariantMap ing = IngredientHistoryState::ingredientOf(m);
  const bool incoming = IngredientHistoryState::isIncoming(m);
  const QRect box = card.adjusted(10, 8, -12, -8);
  const QPixmap face = avatar(ing, 42, incoming ? int(IngredientAvatar::Badge::In) : int(IngredientAvatar::Badge::Out));
  p.drawPixmap(box.left(), box.top() + (box.height() - 46) / 2, face);

  const QFont amountFont = historyFont(font(), 14, kAmountWeight);
  const QString amount = IngredientHistoryState::amountText(m);
  const int amountW = QFontMetrics(amountFont).horizontalAdvance(amount);
  p.setFont(amountFont);
  p.setPen(QColor::fromRgba(incoming ? ui::colors::kSuccess : ui::colors::kError));
  p.drawText(QRect(box.right() - amountW, box.top(), amountW + 1, box.height()), Qt::AlignRight | Qt::AlignVCenter, amount);

  const int left = box.left() + 46 + 10;
  int right = box.right() - amountW - 10;
  const int half = (box.height() - 2) / 2;
  const auto badge = IngredientHistoryState::typeBadge(read::text(m.value("movement_type")));
  if (!badge.text.isEmpty()) right -= paintPill(p, right, box.top() + half / 2, badge.text, badge.ink, badge.ground, true) + 6;
  const QFont titleFont = historyFont(font(), 14, QFont::Bold);
  p.setFont(titleFont);
  p.setPen(QColor::fromRgba(pal::kStone800));
  const QRect titleBox(left, box.top(), std::max(0, right - left), half);
  p.drawText(titleBox, Qt::AlignLeft | Qt::AlignVCenter,
             QFontMetrics(titleFont).elidedText(historyNameOf(ing), Qt::ElideRight, titleBox.width()));
  const QFont subFont = historyFont(font(), 12, QFont::Normal);
  p.setFont(subFont);
  p.setPen(QColor::fromRgba(ui::colors::kSlate500));
  const QRect subBox(left, box.top() + half + 2, std::max(0, box.right() - amountW - 10 - left), half);
  p.drawText(subBox, Qt::AlignLeft | Qt::AlignVCenter,
             QFontMetrics(subFont).elidedText(IngredientHistoryState::singleSubtitle(m), Qt::ElideRight, subBox.width()));
}

void IngredientHistoryList::paintBill(QPainter& p, const HistoryListRow& row) {
  const QRect card(0, row.top, width(), row.height);
  paintHistoryCard(p, card);
  const QRect box = card.adjusted(12, 10, -12, -10);
  const int head = headHeight();
  const QFont titleFont = historyFont(font(), 14, QFont::Bold);
  const QString title = QStringLiteral("🧾 บิล #") + IngredientHistoryState::shortOrderId(row.item.orderId);
  const int titleW = QFontMetrics(titleFont).horizontalAdvance(title);
  p.setFont(titleFont);
  p.setPen(QColor::fromRgba(pal::kStone800));
  p.drawText(QRect(box.left(), box.top(), titleW + 2, head), Qt::AlignLeft | Qt::AlignVCenter, title);
  paintPill(p, box.left() + titleW + 2 + 8, box.top() + head / 2, QStringLiteral("ตัดจากการขาย"), pal::kBlue700, pal::kBlue50);
  const QFont tailFont = historyFont(font(), 12, QFont::Normal);
  p.setFont(tailFont);
  p.setPen(QColor::fromRgba(ui::colors::kSlate500));
  p.drawText(QRect(box.left(), box.top(), box.width(), head), Qt::AlignRight | Qt::AlignVCenter,
             IngredientHistoryState::billHeaderTail(row.item));

  const QFont nameFont = historyFont(font(), 13, QFont::Normal);
  const QFont amountFont = historyFont(font(), 14, kAmountWeight);
  int y = box.top() + head + 6;
  for (const QVariantMap& m : row.item.movements) {
    const QVariantMap ing = IngredientHistoryState::ingredientOf(m);
    p.drawPixmap(box.left(), y, avatar(ing, 34, int(IngredientAvatar::Badge::None)));
    const QString amount = IngredientHistoryState::amountText(m);
    const int amountW = QFontMetrics(amountFont).horizontalAdvance(amount);
    p.setFont(amountFont);
    p.setPen(QColor::fromRgba(IngredientHistoryState::isIncoming(m) ? ui::colors::kSuccess : ui::colors::kError));
    p.drawText(QRect(box.right() - amountW, y, amountW + 1, kBillLineHeight), Qt::AlignRight | Qt::AlignVCenter, amount);
    const int left = box.left() + kBillLineHeight + 8;
    const int w = std::max(0, box.right() - amountW - 8 - left);
    p.setFont(nameFont);
    p.setPen(QColor::fromRgba(pal::kStone800));
    p.drawText(QRect(left, y, w, kBillLineHeight), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(nameFont).elidedText(historyNameOf(ing), Qt::ElideRight, w));
    y += kBillLineHeight + 6;
  }
}

QPixmap IngredientHistoryList::avatar(const QVariantMap& ingredient, int size, int badge) {
  const QString url = avatarPicture(ingredient);
  const QString fetchKey = url + QLatin1Char('|') + QString::number(size);
  const bool failed = !url.isEmpty() && failed_.contains(fetchKey);
  const bool have = !url.isEmpty() && !failed && !ui::ImageLoader::cached(url, size * 2).isNull();
  // Pictures by their address and size; the others by their group's look.
  const QString key = (url.isEmpty() || failed ? QStringLiteral("g%1").arg(int(avatarGroup(ingredient)))
                                               : (have ? QStringLiteral("p") : QStringLiteral("l")) + url) +
                      QLatin1Char('|') + QString::number(size) + QLatin1Char('|') + QString::number(badge);
  auto hit = avatars_.constFind(key);
  if (hit != avatars_.cend()) return *hit;
  QVariantMap stampOf = ingredient;
  if (failed) stampOf.remove(QStringLiteral("image_url"));
  // The element draws itself once into a pixmap; a picture that is not in
  // the cache yet is drawn as loading and fetched here, the element's own
  // fetch ends with it.
  auto* stamp = new IngredientAvatar(stampOf, size, false, IngredientAvatar::Badge(badge), this);
  stamp->hide();
  const qreal dpr = devicePixelRatioF();
  QPixmap face(stamp->size() * dpr);
  face.setDevicePixelRatio(dpr);
  face.fill(Qt::transparent);
  stamp->render(&face, QPoint(), QRegion(), QWidget::DrawChildren);
  delete stamp;
  avatars_.insert(key, face);
  if (!url.isEmpty() && !have && !failed && !fetching_.contains(fetchKey)) {
    fetching_.insert(fetchKey);
    ui::ImageLoader::fetch(url, size * 2, ui::ImageLoader::kDefaultTimeoutMs, this, [this, fetchKey](const QImage& img) {
      fetching_.remove(fetchKey);
      if (img.isNull()) failed_.insert(fetchKey);
      update();
    });
  }
  return face;
}

// ----------------------------------------------------------------- screen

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
  listLay_->addWidget(buildFilterChips());
  listLay_->addSpacing(12);
  rows_ = new IngredientHistoryList(list_);
  listLay_->addWidget(rows_);
  more_ = new ui::ProgressRing(20, QColor::fromRgba(ui::colors::kSuccess), list_);
  more_->hide();
  listLay_->addWidget(more_, 0, Qt::AlignHCenter);
  listLay_->addStretch(1);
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
    auto* chip = new QPushButton(label, row);
    chip->setObjectName("filter_chip");
    chip->setProperty("filter_key", key);
    chip->setCursor(Qt::PointingHandCursor);
    chip->setMinimumHeight(34);
    const QString k = key;
    connect(chip, &QPushButton::clicked, this, [this, k] { state_->setFilter(k); });
    lay->addWidget(chip);
    chips_.append(chip);
  }
  lay->addStretch(1);
  return row;
}

void IngredientHistoryScreen::setNotice(const QString& key, const std::function<QWidget*()>& make) {
  if (key == noticeKey_ && (notice_ || key.isEmpty())) return;
  if (notice_) {
    notice_->hide();
    notice_->deleteLater();
  }
  noticeKey_ = key;
  if (key.isEmpty()) return;
  notice_ = make();
  listLay_->insertWidget(2, notice_);
}

void IngredientHistoryScreen::rebuild() {
  shell_->setLoading(state_->isLoading, QStringLiteral("กำลังดาวน์โหลดประวัติวัตถุดิบ..."));
  // The chips' looks change with the filter only (a style sheet restyles
  // the chip).
  if (chipsFilter_ != state_->filterKey || chipsFilter_.isEmpty()) {
    for (QPushButton* chip : chips_) {
      const bool on = chip->property("filter_key").toString() == state_->filterKey;
      const bool was = chip->property("filter_key").toString() == chipsFilter_;
      if (!chipsFilter_.isEmpty() && on == was) continue;
      chip->setStyleSheet(on ? QStringLiteral("QPushButton{background:%1;color:white;border:none;border-radius:17px;padding:0 14px;}")
                                   .arg(ui::css(pal::kStone800))
                             : QStringLiteral("QPushButton{background:white;color:%1;border:1px solid %2;border-radius:17px;"
                                              "padding:0 14px;}")
                                   .arg(ui::css(pal::kStone800), ui::css(pal::kSlate200)));
    }
    chipsFilter_ = state_->filterKey;
  }
  QList<HistoryDay> groups;
  if (state_->errorMessage) {
    const QString message = *state_->errorMessage;
    setNotice(QStringLiteral("error:") + message, [this, message] {
      return new MessageCard(message, [this] { startDetached(state_->load()); }, list_);
    });
  } else {
    groups = state_->days(localNow());
    if (groups.isEmpty()) {
      const QString text = state_->filterKey == QLatin1String("ALL") ? IngredientHistoryState::kEmptyAll
                                                                     : IngredientHistoryState::kEmptyFiltered;
      setNotice(QStringLiteral("empty:") + text, [this, text] {
        auto* holder = new QWidget(list_);
        auto* lay = new QVBoxLayout(holder);
        lay->setContentsMargins(0, 36, 0, 0);
        lay->addWidget(new EmptyCard(QStringLiteral("🕘"), text, holder));
        return holder;
      });
    } else {
      setNotice({}, {});
    }
  }
  rows_->setRows(groups);
  rows_->setVisible(!groups.isEmpty());
  const bool ok = !state_->errorMessage;
  more_->setVisible(ok && state_->isLoadingMore);
  const bool end = ok && !state_->isLoadingMore && state_->showsEndLine();
  if (end && !end_) {
    end_ = ui::form::label(IngredientHistoryState::kEndLine, {12, QFont::Normal, ui::colors::kSlate500}, list_);
    end_->setObjectName("history_end");
    listLay_->insertWidget(listLay_->count() - 1, end_, 0, Qt::AlignHCenter);
  }
  if (end_) end_->setVisible(end);
}

}  // namespace qv::ingredients
