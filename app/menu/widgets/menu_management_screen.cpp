#include "menu/widgets/menu_management_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "core/currency_helper.h"
#include "core/start_detached.h"
#include "core/value_reader.h"
#include "menu/add_product_modal.h"
#include "menu/menu_palette.h"
#include "menu/widgets/manage_categories_modal.h"
#include "ui/painted_cache.h"
#include "ui/app_icons.h"
#include "ui/chip_strip.h"
#include "ui/app_toast.h"
#include "ui/image_loader.h"
#include "ui/layout.h"
#include "ui/navigator.h"
#include "ui/reorder_drag_controller.h"
#include "ui/reorder_ui_widgets.h"
#include "ui/responsive_modal.h"
#include "ui/responsive_page_shell.h"
#include "ui/responsive_rules.h"
#include "ui/theme_tokens.h"
#include "ui/tween.h"
#include "ui/ui_palette.h"
#include "ui/widgets/form_kit.h"
#include "ui/zarvopos_loading.h"

namespace qv::menu {

namespace {

using Screen = MenuManagementScreenState;
namespace tok = ui::colors;
namespace upal = ui::ui_palette;

constexpr QRgb kOrange = menu_palette::kOrange500;
constexpr QRgb kRose = menu_palette::kRose600;
constexpr QRgb kAmberRim = ui::scale::kAmber500;

QString productId(const QVariantMap& p) { return read::text(p.value("id")); }

// The picture a product names: image_name, else image_url.
QVariant pictureOf(const QVariantMap& p) {
  return read::isEmpty(p.value("image_name")) ? p.value("image_url") : p.value("image_name");
}

bool isWideWindow(const QWidget* w) {
  const QWidget* win = w ? w->window() : nullptr;
  return win && win->width() >= ui::kWideBreakpoint;
}

// One product as a grid tile or a list row, painted: picture, name, price
// (and in the list the category and the three prices), the recommended
// marks and, in multi-select mode, the check mark.
class ProductTileView : public QWidget {
 public:
  ProductTileView(QVariantMap product, bool list, QString category, std::function<void()> onTap,
                  QWidget* parent = nullptr)
      : QWidget(parent),
        product_(std::move(product)),
        list_(list),
        category_(std::move(category)),
        onTap_(std::move(onTap)) {
    setCursor(Qt::PointingHandCursor);
    setObjectName(list_ ? QStringLiteral("menu_list_row") : QStringLiteral("menu_grid_tile"));
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    const QString url = Screen::getImageUrl(pictureOf(product_));
    const int width = list_ ? 150 : 300;
    if (!url.isEmpty()) {
      image_ = ui::ImageLoader::cached(url, width);
      if (image_.isNull()) {
        QPointer<ProductTileView> self(this);
        ui::ImageLoader::fetch(url, width, ui::ImageLoader::kDefaultTimeoutMs, this, [self](const QImage& img) {
          if (!self) return;
          self->image_ = img;
          self->cache_ = QPixmap();
          self->update();
        });
      }
    }
  }
  void setSelection(bool on, bool selected) {
    if (selection_ == on && selected_ == selected) return;
    selection_ = on;
    selected_ = selected;
    cache_ = QPixmap();
    update();
  }
  const QVariantMap& product() const { return product_; }
  const QString& category() const { return category_; }
  // Whether this tile still draws `product` under `category`: a move's new
  // sort_order is drawn by the tile's place, not by the tile.
  bool draws(const QVariantMap& product, const QString& category) const {
    if (category != category_) return false;
    if (product.size() != product_.size()) return false;
    for (auto it = product.cbegin(); it != product.cend(); ++it) {
      if (it.key() == QLatin1String("sort_order")) continue;
      const auto mine = product_.constFind(it.key());
      if (mine == product_.cend() || *mine != it.value()) return false;
    }
    return true;
  }

 protected:
  // A press and release inside the tile is a tap (a long press that lifts
  // the tile is taken by the drag instead).
  void mousePressEvent(QMouseEvent* e) override { e->accept(); }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onTap_) onTap_();
  }
  void resizeEvent(QResizeEvent*) override { cache_ = QPixmap(); }
  // Drawn once into a picture of its own: a drag or a scroll repaints
  // dozens of moving tiles each frame, and a blit costs far less than the
  // paths and Thai text of a tile.
  void paintEvent(QPaintEvent*) override {
    ui::paintThroughCache(*this, cache_, false, [this](QPainter& p) { paintCard(p); });
  }

 private:
  void paintCard(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const bool recommended = read::isTrue(product_.value("is_recommended")) ||
                             read::integerOr(product_.value("is_recommended"), 0) == 1;
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    QPainterPath card;
    card.addRoundedRect(box, 14, 14);
    p.fillPath(card, QColor::fromRgba(ui::scale::kWhite));
    const QString name = read::absent(product_.value("name")) ? Screen::kNoName : read::text(product_.value("name"));
    if (list_)
      paintRow(p, box, name, recommended);
    else
      paintTile(p, box, name, recommended);
    if (selection_) {
      if (selected_ && !list_) {
        p.fillPath(card, QColor(22, 163, 74, 40));
        p.setPen(QPen(QColor::fromRgba(tok::kBrandGreen), 2));
        p.drawPath(card);
      }
      const QRectF mark(box.right() - 28, box.top() + 6, 22, 22);
      p.setPen(selected_ ? Qt::NoPen : QPen(QColor::fromRgba(ui::scale::kSlate300), 1.5));
      p.setBrush(QColor::fromRgba(selected_ ? tok::kBrandGreen : ui::scale::kWhite));
      p.drawEllipse(mark);
      if (selected_) ui::paintTintedIcon(p, mark.adjusted(4, 4, -4, -4), ui::glyphIcon(ui::Glyph::Check), Qt::white);
    }
  }
  void drawPicture(QPainter& p, const QRectF& area, double radius) {
    QPainterPath clip;
    clip.addRoundedRect(area, radius, radius);
    p.save();
    p.setClipPath(clip);
    p.fillRect(area, QColor::fromRgba(tok::kSlate100));
    if (!image_.isNull()) {
      const QSizeF s = QSizeF(image_.size()).scaled(area.size(), Qt::KeepAspectRatioByExpanding);
      p.drawImage(QRectF(area.center().x() - s.width() / 2, area.center().y() - s.height() / 2, s.width(), s.height()),
                  image_);
    } else {
      const double icon = std::min(area.width(), area.height()) * 0.36;
      ui::paintTintedIcon(p, QRectF(area.center().x() - icon / 2, area.center().y() - icon / 2, icon, icon),
                          ui::glyphIcon(ui::Glyph::ImageOutline), QColor::fromRgba(ui::scale::kSlate400));
    }
    p.restore();
  }
  void paintTile(QPainter& p, const QRectF& box, const QString& name, bool recommended) {
    const double textH = 44;
    drawPicture(p, QRectF(box.left() + 6, box.top() + 6, box.width() - 12, box.height() - textH - 12), 10);
    QFont f = font();
    f.setPixelSize(13);
    f.setBold(true);
    p.setFont(f);
    p.setPen(QColor::fromRgba(tok::kSlate900));
    const QRectF nameBox(box.left() + 8, box.bottom() - textH - 2, box.width() - 16, 20);
    p.drawText(nameBox, Qt::AlignLeft | Qt::AlignVCenter, QFontMetrics(f).elidedText(name, Qt::ElideRight, int(nameBox.width())));
    f.setPixelSize(13);
    p.setFont(f);
    const QVariant price = product_.value("price");
    const QString shown = read::absent(price)      ? QStringLiteral("0")
                          : read::number(price)    ? CurrencyHelper::format(price)
                                                   : read::text(price);
    p.setPen(QColor::fromRgba(recommended ? kRose : tok::kBrandGreenDark));
    p.drawText(QRectF(box.left() + 8, box.bottom() - 24, box.width() - 16, 20), Qt::AlignLeft | Qt::AlignVCenter, shown);
    QPainterPath card;
    card.addRoundedRect(box, 14, 14);
    p.setPen(QPen(QColor::fromRgba(recommended ? kOrange : ui::scale::kSlate200), recommended ? 2 : 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(card);
    if (recommended && !selection_) {
      const QRectF badge(box.right() - 42, box.top() + 8, 36, 18);
      p.setPen(Qt::NoPen);
      p.setBrush(QColor::fromRgba(kRose));
      p.drawRoundedRect(badge, 9, 9);
      QFont b = font();
      b.setPixelSize(10);
      b.setBold(true);
      p.setFont(b);
      p.setPen(Qt::white);
      p.drawText(badge, Qt::AlignCenter, QStringLiteral("SALE"));
    }
  }
  void paintRow(QPainter& p, const QRectF& box, const QString& name, bool recommended) {
    drawPicture(p, QRectF(box.left() + 6, box.top() + (box.height() - 64) / 2, 64, 64), 10);
    QFont f = font();
    f.setPixelSize(14);
    f.setBold(true);
    p.setFont(f);
    p.setPen(QColor::fromRgba(tok::kSlate900));
    const double left = box.left() + 82, textW = box.width() - 82 - 122;
    p.drawText(QRectF(left, box.top() + 14, textW, 22), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(f).elidedText(name, Qt::ElideRight, int(textW)));
    f.setBold(false);
    f.setPixelSize(12);
    p.setFont(f);
    p.setPen(QColor::fromRgba(tok::kSlate500));
    p.drawText(QRectF(left, box.top() + 40, textW, 20), Qt::AlignLeft | Qt::AlignVCenter, category_);
    QStringList lines{QStringLiteral("ปกติ ฿") + (read::absent(product_.value("price"))
                                                      ? QStringLiteral("0")
                                                      : read::text(product_.value("price")))};
    const auto extra = [&](const char* key, const QString& label) {
      const QString t = read::text(product_.value(key));
      if (!read::absent(product_.value(key)) && !t.isEmpty() && t != QLatin1String("null")) lines << label + t;
    };
    extra("price_special", QStringLiteral("พิเศษ ฿"));
    extra("price_jumbo", QStringLiteral("จัมโบ้ ฿"));
    const double colTop = box.top() + (box.height() - lines.size() * 18) / 2;
    for (int i = 0; i < lines.size(); ++i) {
      f.setBold(i == 0);
      p.setFont(f);
      p.setPen(QColor::fromRgba(i == 0 ? tok::kSlate900 : tok::kSlate500));
      p.drawText(QRectF(box.right() - 118, colTop + i * 18, 110, 18), Qt::AlignRight | Qt::AlignVCenter, lines[i]);
    }
    QPainterPath card;
    card.addRoundedRect(box, 14, 14);
    p.setPen(QPen(QColor::fromRgba(recommended ? kAmberRim : ui::scale::kSlate200), recommended ? 2 : 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(card);
  }

  QVariantMap product_;
  bool list_;
  QString category_;
  std::function<void()> onTap_;
  QImage image_;
  QPixmap cache_;
  bool selection_ = false;
  bool selected_ = false;
};

QToolButton* toolButton(ui::Glyph g, const QString& name, const QString& tip) {
  auto* b = new QToolButton;
  b->setObjectName(name);
  b->setIcon(ui::glyphIcon(g, QColor::fromRgba(tok::kSlate900)));
  b->setIconSize({20, 20});
  b->setFixedSize(40, 40);
  b->setToolTip(tip);
  b->setCursor(Qt::PointingHandCursor);
  return b;
}

void styleToggle(QToolButton* b, ui::Glyph g, bool on) {
  b->setIcon(ui::glyphIcon(g, QColor::fromRgba(on ? ui::scale::kWhite : tok::kSlate500)));
  b->setStyleSheet(QStringLiteral("QToolButton{background:%1;border:none;border-radius:10px;}")
                       .arg(on ? ui::css(tok::kSlate900) : QStringLiteral("transparent")));
}

QWidget* dialogCard(const QString& name) {
  auto* card = new QWidget;
  card->setObjectName(name);
  card->setAttribute(Qt::WA_StyledBackground);
  card->setStyleSheet(QStringLiteral("#%1{background:%2;border-radius:20px;}").arg(name, ui::css(ui::scale::kWhite)));
  card->setMinimumWidth(360);
  return card;
}

QCoro::Task<bool> confirmOne(QPointer<QWidget> context, QString name) {
  if (!context) co_return false;
  auto builder = [name]() -> QWidget* {
    QWidget* card = dialogCard(QStringLiteral("menu_delete_one"));
    auto* cancel = ui::form::button(QStringLiteral("ยกเลิก"), ui::form::outlined(tok::kSlate500, ui::scale::kSlate200));
    auto* yes = ui::form::button(QStringLiteral("ลบเมนู"), ui::form::filled(tok::kError));
    cancel->setObjectName(QStringLiteral("menu_delete_cancel"));
    yes->setObjectName(QStringLiteral("menu_delete_confirm"));
    QObject::connect(cancel, &QPushButton::clicked, card, [card] { ui::ResponsiveModal::finish(card, false); });
    QObject::connect(yes, &QPushButton::clicked, card, [card] { ui::ResponsiveModal::finish(card, true); });
    ui::hold(card, ui::column({ui::form::label(QStringLiteral("ลบเมนูอาหาร?"), {18, 800}),
                               ui::form::label(QStringLiteral("คุณต้องการลบ \"%1\" ออกจากร้านใช่หรือไม่?").arg(name),
                                               {14, QFont::Normal, tok::kSlate500}, nullptr, ui::form::Fit::Wrap),
                               ui::row({ui::stretch(), cancel, yes}, 8)},
                              14, {22, 20, 22, 20}));
    return card;
  };
  ui::ResponsiveModalOptions o;
  o.asDialog = true;
  auto shown = ui::showResponsiveModalAs<bool>(context, builder, 420, o);
  const std::optional<bool> yes = co_await std::move(shown);
  co_return yes.value_or(false);
}

QCoro::Task<std::optional<bool>> confirmMany(QPointer<QWidget> context, int count) {
  if (!context) co_return std::nullopt;
  auto builder = [count]() -> QWidget* {
    QWidget* card = dialogCard(QStringLiteral("menu_delete_many"));
    auto* cancel = ui::form::button(QStringLiteral("ยกเลิก"), ui::form::outlined(tok::kSlate500, ui::scale::kSlate200));
    auto* yes = ui::form::button(QStringLiteral("ลบรายการ"), ui::form::filled(tok::kError));
    cancel->setObjectName(QStringLiteral("menu_delete_many_cancel"));
    yes->setObjectName(QStringLiteral("menu_delete_many_confirm"));
    QObject::connect(cancel, &QPushButton::clicked, card, [card] { ui::ResponsiveModal::finish(card, false); });
    QObject::connect(yes, &QPushButton::clicked, card, [card] { ui::ResponsiveModal::finish(card, true); });
    auto* icon = ui::form::mark(ui::form::glyphMark(ui::Glyph::Delete, tok::kError, ui::scale::kSlate50, 48, 24, 24));
    ui::hold(card,
             ui::column({ui::item(icon, 0, Qt::AlignHCenter),
                         ui::item(ui::form::label(QStringLiteral("ยืนยันการลบเมนู"), {18, 800}), 0, Qt::AlignHCenter),
                         ui::item(ui::form::label(QStringLiteral("ข้อมูลที่ลบจะไม่สามารถกู้คืนได้"),
                                                  {12, QFont::Normal, tok::kSlate500}),
                                  0, Qt::AlignHCenter),
                         ui::form::label(
                             QStringLiteral("คุณต้องการลบรายการอาหารที่เลือกจำนวน %1 รายการใช่หรือไม่?").arg(count),
                             {14, QFont::Normal, tok::kSlate900}, nullptr, ui::form::Fit::Wrap),
                         ui::row({ui::item(cancel, 1), ui::item(yes, 1)}, 8)},
                        12, {22, 20, 22, 20}));
    return card;
  };
  ui::ResponsiveModalOptions o;
  o.asDialog = true;
  o.barrierDismissible = false;
  auto shown = ui::showResponsiveModal(context, builder, 440, o);
  const QVariant v = co_await std::move(shown);
  if (!v.isValid() || v.isNull()) co_return std::nullopt;
  co_return v.toBool();
}

QCoro::Task<> showEditor(QPointer<QWidget> context, AddProductModal::Params p, ui::ResponsiveModalOptions o) {
  if (!context) co_return;
  auto shown = ui::showResponsiveModal(context, [p] { return new AddProductModal(p); }, AddProductModal::kMaxWidth, o);
  co_await std::move(shown);
}

}  // namespace

// ------------------------------------------------------------------- trash zone

MenuTrashZone::MenuTrashZone(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("menu_trash_zone"));
  setFixedHeight(64);
  tween_ = new ui::Tween(kFadeMs, QEasingCurve::OutCubic, this);
  connect(tween_, &ui::Tween::valueChanged, this, [this] {
    heat_ = tween_->value();
    update();
  });
}

void MenuTrashZone::setHot(bool hot) {
  if (hot == hot_) return;
  hot_ = hot;
  if (hot)
    tween_->forward();
  else
    tween_->reverse();
}

QString MenuTrashZone::text() const {
  return hot_ ? QStringLiteral("ปล่อยเพื่อลบเมนูนี้") : QStringLiteral("ลากมาวางที่นี่เพื่อลบเมนู");
}

void MenuTrashZone::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF box = QRectF(rect()).adjusted(16, 6, -16, -6);
  const QColor red = QColor::fromRgba(tok::kError);
  QColor ground = QColor::fromRgba(ui::scale::kWhite);
  ground = QColor::fromRgbF(ground.redF() + (red.redF() - ground.redF()) * heat_,
                            ground.greenF() + (red.greenF() - ground.greenF()) * heat_,
                            ground.blueF() + (red.blueF() - ground.blueF()) * heat_);
  p.setPen(QPen(red, 2));
  p.setBrush(ground);
  p.drawRoundedRect(box, 14, 14);
  const QColor ink = hot_ ? QColor(Qt::white) : red;
  const QRectF icon(box.center().x() - 110, box.center().y() - 11, 22, 22);
  ui::paintTintedIcon(p, icon, ui::glyphIcon(ui::Glyph::Delete), ink);
  QFont f = font();
  f.setPixelSize(14);
  f.setBold(true);
  p.setFont(f);
  p.setPen(ink);
  p.drawText(box.adjusted(icon.right() - box.left() + 8, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, text());
}

// --------------------------------------------------------------------- canvas

MenuProductCanvas::MenuProductCanvas(MenuManagementScreenState& state, ui::ReorderDragController* drag,
                                     QScrollArea* scroll, QWidget* parent)
    : QWidget(parent), state_(state), drag_(drag), scroll_(scroll) {
  setObjectName(QStringLiteral("menu_product_canvas"));
  connect(scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { ensureTiles(); });
}

QList<QWidget*> MenuProductCanvas::tiles() const {
  QList<QWidget*> out;
  for (auto* t : tiles_) out << t;
  return out;
}

QWidget* MenuProductCanvas::tileFor(const QString& id) const { return tiles_.value(id); }

void MenuProductCanvas::refresh() {
  QStringList ids;
  const QList<QVariantMap> visible = state_.visibleProducts(&ids);
  refresh(visible, ids);
}

void MenuProductCanvas::indexVisible(const QStringList& ids) {
  indexOf_.clear();
  indexOf_.reserve(ids.size());
  for (int i = 0; i < ids.size(); ++i) indexOf_.insert(ids[i], i);
}

void MenuProductCanvas::refresh(const QList<QVariantMap>& visible, const QStringList& ids) {
  const bool list = state_.isListView;
  const bool selection = state_.isSelectionMode;
  const bool modeChanged = list != list_ || selection != selection_;
  list_ = list;
  selection_ = selection;
  selected_ = state_.selectedProductIds;
  visible_ = visible;
  indexVisible(ids);
  const QString dragged = state_.draggedProduct ? productId(*state_.draggedProduct) : QString();
  // Tiles of products no longer shown go; a changed mode, or a product or
  // its category changed by a new load, draws the tile afresh (the dragged
  // one stays while it is lifted).
  for (auto it = tiles_.begin(); it != tiles_.end();) {
    const int at = indexOf_.value(it.key(), -1);
    bool keep = at >= 0 && (it.key() == dragged || !modeChanged);
    if (keep && it.key() != dragged) {
      const QVariantMap& now = visible_[at];
      const auto* view = it.value()->findChild<ProductTileView*>();
      keep = view && view->draws(now, state_.categoryName(now.value("category_id")));
    }
    if (keep) {
      ++it;
      continue;
    }
    if (drag_) drag_->detach(it.value()->child());
    it.value()->deleteLater();
    it.value()->hide();
    it = tiles_.erase(it);
  }
  relayout(false);
}

void MenuProductCanvas::setFloatingRoom(int px) {
  if (px == floatingRoom_) return;
  floatingRoom_ = px;
  relayout(false);
}

void MenuProductCanvas::relayout(bool animate) {
  const double available = scroll_ ? scroll_->viewport()->width() : width();
  const bool wide = isWideWindow(this);
  geometry_ = list_ ? Screen::listGeometry(available, wide) : Screen::gridGeometry(available, wide, state_.productSize);
  // A live move changed sort_order: the visible order follows it.
  if (animate) {
    QStringList ids;
    visible_ = state_.visibleProducts(&ids);
    indexVisible(ids);
  }
  const int h = int(geometry_.padding.top() + geometry_.contentHeight(int(visible_.size())) +
                    std::max<double>(geometry_.padding.bottom(), floatingRoom_));
  setMinimumHeight(h);
  setFixedHeight(h);
  for (auto it = tiles_.begin(); it != tiles_.end(); ++it) {
    const int i = indexOf_.value(it.key(), -1);
    if (i < 0) continue;
    const QPointF at = geometry_.offsetOf(i) + QPointF(geometry_.padding.left(), geometry_.padding.top());
    it.value()->resize(int(geometry_.tileWidth), int(geometry_.tileHeight));
    it.value()->setLayoutOffset(at, animate);
  }
  ensureTiles();
}

void MenuProductCanvas::ensureTiles() {
  if (visible_.isEmpty()) return;
  const int top = scroll_ ? scroll_->verticalScrollBar()->value() : 0;
  const int viewH = scroll_ ? scroll_->viewport()->height() : height();
  const double pitch = geometry_.tileHeight + geometry_.rowGap;
  const int firstRow = std::max(0, int((top - geometry_.padding.top()) / pitch) - 1);
  const int lastRow = int((top + viewH - geometry_.padding.top()) / pitch) + 1;
  const int from = firstRow * geometry_.columns;
  const int to = std::min(int(visible_.size()) - 1, (lastRow + 1) * geometry_.columns - 1);
  const QString dragged = state_.draggedProduct ? productId(*state_.draggedProduct) : QString();
  // Far tiles go, so a long menu holds a few screens of pictures only.
  for (auto it = tiles_.begin(); it != tiles_.end();) {
    const int i = indexOf_.value(it.key(), -1);
    const bool near = i >= from - geometry_.columns * 2 && i <= to + geometry_.columns * 2;
    if (near || it.key() == dragged) {
      ++it;
      continue;
    }
    if (drag_) drag_->detach(it.value()->child());
    it.value()->hide();
    it.value()->deleteLater();
    it = tiles_.erase(it);
  }
  for (int i = from; i <= to; ++i) {
    const QString id = productId(visible_[i]);
    ui::IosSlideAnimationItem* tile = tiles_.value(id);
    if (!tile) {
      tile = static_cast<ui::IosSlideAnimationItem*>(makeTile(visible_[i]));
      tiles_.insert(id, tile);
      tile->resize(int(geometry_.tileWidth), int(geometry_.tileHeight));
      tile->setLayoutOffset(geometry_.offsetOf(i) + QPointF(geometry_.padding.left(), geometry_.padding.top()), false);
      tile->show();
    }
    if (auto* view = tile->findChild<ProductTileView*>())
      view->setSelection(selection_, selected_.contains(id));
  }
}

QWidget* MenuProductCanvas::makeTile(const QVariantMap& product) {
  const QString id = productId(product);
  MenuManagementScreenState* s = &state_;
  QPointer<QObject> alive(this);
  // A tap selects in multi-select mode; otherwise it opens the product in
  // the editor. (The tile is painted and taps by itself: the drag lifts it
  // with an effect of its own.)
  QPointer<QWidget> canvas(this);
  // The editor opens on the product as the screen holds it now (a tile can
  // outlive a move's new sort_order).
  auto* view = new ProductTileView(product, list_, state_.categoryName(product.value("category_id")),
                                   [alive, s, id, canvas, product] {
                                     if (!alive) return;
                                     if (s->isSelectionMode) {
                                       s->toggleSelectItem(id);
                                       return;
                                     }
                                     QVariantMap current = product;
                                     for (const QVariantMap& p : s->products)
                                       if (productId(p) == id) {
                                         current = p;
                                         break;
                                       }
                                     for (QWidget* w = canvas; w; w = w->parentWidget())
                                       if (auto* screen = qobject_cast<MenuManagementScreen*>(w)) {
                                         screen->openProductFormModal(current);
                                         return;
                                       }
                                   });
  auto* tile = new ui::IosSlideAnimationItem(view, this);
  tile->setObjectName(QStringLiteral("menu_tile"));
  tile->setProperty("product_id", id);
  // The painted tile takes the press, so it is what the drag watches.
  if (drag_ && !selection_) drag_->attach(view, id);
  return tile;
}

void MenuProductCanvas::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  ensureTiles();
}

// --------------------------------------------------------------------- screen

MenuManagementScreen::MenuManagementScreen(QWidget* parent)
    : QWidget(parent), state_(MenuManagementScreenState::create()) {
  setObjectName(QStringLiteral("MenuManagementScreen"));
  QPointer<MenuManagementScreen> self(this);
  MenuManagementScreenState::Ui ui;
  ui.toast = [self](Screen::Toast kind, QString message) {
    if (!self) return;
    QWidget* ctx = self->window();
    if (kind == Screen::Toast::Success)
      ::AppToast::success(ctx, message);
    else if (kind == Screen::Toast::Error)
      ::AppToast::error(ctx, message);
    else
      ::AppToast::warning(ctx, message);
  };
  ui.confirmDeleteOne = [self](QString name) { return confirmOne(QPointer<QWidget>(self.data()), name); };
  ui.confirmDeleteMany = [self](int n) { return confirmMany(QPointer<QWidget>(self.data()), n); };
  state_->setUi(ui);
  connect(state_.get(), &MenuManagementScreenState::changed, this, &MenuManagementScreen::rebuild);

  // Header switch.
  gridButton_ = toolButton(ui::Glyph::Grid, QStringLiteral("menu_view_grid"), QStringLiteral("ตาราง"));
  listButton_ = toolButton(ui::Glyph::AlignLeft, QStringLiteral("menu_view_list"), QStringLiteral("รายการ"));
  connect(gridButton_, &QToolButton::clicked, this, [this] { startDetached(state_->setListView(false)); });
  connect(listButton_, &QToolButton::clicked, this, [this] { startDetached(state_->setListView(true)); });
  auto* toggle = ui::hold(new QWidget, ui::row({gridButton_, listButton_}, 4));

  // Search and filter.
  search_ = ui::form::lineField(QStringLiteral("ค้นหาชื่อเมนูอาหาร..."), {}, QStringLiteral("🔍"));
  search_->setObjectName(QStringLiteral("menu_search"));
  connect(search_, &QLineEdit::textChanged, this, [this](const QString& t) { state_->setSearchQuery(t); });
  filter_ = toolButton(ui::Glyph::Tune, QStringLiteral("menu_category_filter"), {});
  filter_->setPopupMode(QToolButton::InstantPopup);
  auto* menu = new QMenu(filter_);
  filter_->setMenu(menu);
  connect(menu, &QMenu::aboutToShow, this, [this, menu] {
    menu->clear();
    for (const Screen::Chip& c : state_->chipEntries()) {
      QAction* a = menu->addAction(c.name);
      a->setCheckable(true);
      a->setChecked((c.id.isEmpty() ? Screen::kAll : c.id) == state_->categoryFilterId);
      const QString id = c.id;
      connect(a, &QAction::triggered, this, [this, id] { state_->chooseCategoryFromMenu(id); });
    }
    if (!state_->brandId.value_or(QString()).isEmpty()) {
      menu->addSeparator();
      QAction* manage = menu->addAction(QStringLiteral("จัดการหมวดหมู่..."));
      manage->setData(QStringLiteral("__MANAGE_CATEGORIES__"));
      connect(manage, &QAction::triggered, this, [this] { openManageCategoriesModal(); });
    }
  });

  chips_ = new QWidget;
  chips_->setObjectName(QStringLiteral("menu_chips"));
  chipsScroll_ = new ui::ChipStrip;
  chipsScroll_->setObjectName(QStringLiteral("menu_chip_strip"));
  chipsScroll_->setFixedHeight(44);
  chipsScroll_->setRow(chips_);

  banner_ = new ui::ReorderModeBanner(
      QStringLiteral("จัดเรียงลำดับเมนู"), QStringLiteral("ลากเพื่อสลับตำแหน่ง แล้วกดบันทึก"), false,
      [this] { state_->cancelReorder(); }, [this] { startDetached(state_->saveProductSortOrder()); });
  banner_->setObjectName(QStringLiteral("menu_reorder_banner"));

  // Multi-select bar.
  selectionBar_ = new QWidget;
  selectionBar_->setObjectName(QStringLiteral("menu_selection_bar"));
  auto* close = toolButton(ui::Glyph::Close, QStringLiteral("menu_selection_close"), {});
  connect(close, &QToolButton::clicked, this, [this] { state_->exitMultiSelectMode(); });
  selectionCount_ = ui::form::label({}, {14, QFont::Bold});
  selectionCount_->setObjectName(QStringLiteral("menu_selection_count"));
  selectAll_ = new QToolButton;
  selectAll_->setObjectName(QStringLiteral("menu_select_all"));
  selectAll_->setToolButtonStyle(Qt::ToolButtonTextOnly);
  connect(selectAll_, &QToolButton::clicked, this, [this] { state_->selectAllOrClear(); });
  selectionBar_->setLayout(ui::row({close, ui::item(selectionCount_, 1), selectAll_}, 8, {4, 0, 4, 0}));

  // Body: views of the state; the grid and list scroll.
  bodyHost_ = new QWidget;
  bodyLayout_ = new QVBoxLayout(bodyHost_);
  bodyLayout_->setContentsMargins(0, 0, 0, 0);
  scroll_ = new QScrollArea;
  scroll_->setObjectName(QStringLiteral("menu_scroll"));
  scroll_->verticalScrollBar()->setStyleSheet(ui::thinScrollBarSheet());
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setWidgetResizable(true);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  trash_ = new MenuTrashZone;
  trash_->hide();

  auto* content = new QWidget;
  content->setObjectName(QStringLiteral("menu_content"));
  drag_ = new ui::ReorderDragController(content);
  drag_->setLongPressMs(ui::ReorderDragController::kDefaultLongPressMs);
  drag_->setReportEveryMove(false);
  canvas_ = new MenuProductCanvas(*state_, drag_, scroll_);
  scroll_->setWidget(canvas_);
  drag_->attach(trash_, kTrashId);
  // The lifted tile waits above the bar so that its words stay readable.
  drag_->setKeepAbove(trash_);
  connect(drag_, &ui::ReorderDragController::dragStarted, this, [this](const QString& id) {
    for (const QVariantMap& p : state_->products)
      if (productId(p) == id) state_->beginDrag(p);
  });
  connect(drag_, &ui::ReorderDragController::hovered, this, &MenuManagementScreen::onHover);
  connect(drag_, &ui::ReorderDragController::dropped, this, &MenuManagementScreen::onDropped);
  connect(drag_, &ui::ReorderDragController::dragEnded, this, [this](const QString&, bool) {
    trash_->setHot(false);
    state_->endDrag();
  });

  ui::ResponsivePageShell::Config shell;
  shell.title = kTitle;
  shell.subtitle = QStringLiteral("เพิ่มและแก้ไขเมนูอาหาร");
  shell.icon = ui::glyphIcon(ui::Glyph::Restaurant, Qt::white);
  shell.trailing = toggle;
  shell.onIconTap = [this] { openAppDrawer(kDrawerKey, state_->brandId.value_or(QString())); };
  shell.body = content;
  content->setLayout(ui::column({ui::row({ui::item(search_, 1), filter_}, 8), chipsScroll_, banner_, selectionBar_,
                                 ui::item(bodyHost_, 1), trash_},
                                8));
  auto* page = new ui::ResponsivePageShell(shell, this);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(page);

  ui::FloatingToolsAndAddFab::Config fab;
  fab.addTag = QStringLiteral("menu_add");
  fab.toolsTag = QStringLiteral("menu_tools");
  fab.deleteTag = QStringLiteral("menu_delete_selected");
  fab.onToggleTools = [this] { state_->toggleFloatingTools(); };
  fab.onAdd = [this] {
    if (state_->showFloatingTools) state_->toggleFloatingTools();
    openProductFormModal();
  };
  fab.onDeleteSelected = [this] { startDetached(state_->deleteSelectedProducts()); };
  fab_ = new ui::FloatingToolsAndAddFab(fab, bodyHost_);

  state_->start();
  rebuild();
}

MenuManagementScreen::~MenuManagementScreen() { state_->unmount(); }

QList<QAbstractButton*> MenuManagementScreen::chipButtons() const { return chips_->findChildren<QAbstractButton*>(); }

void MenuManagementScreen::rebuildChips(const QList<Screen::Chip>& entries) {
  QStringList key{state_->categoryFilterId};
  for (const Screen::Chip& c : entries) key << c.id << c.name << QString::number(c.count);
  const QString joined = key.join(QChar(0x1f));
  if (joined == chipsKey_) return;
  chipsKey_ = joined;
  auto* row = new QWidget;
  row->setObjectName(QStringLiteral("menu_chips"));
  auto* h = new QHBoxLayout(row);
  h->setContentsMargins(0, 4, 0, 4);
  h->setSpacing(8);
  for (const Screen::Chip& c : entries) {
    const QString id = c.id.isEmpty() ? Screen::kAll : c.id;
    const bool on = id == state_->categoryFilterId;
    auto* b = ui::form::button(QStringLiteral("%1 (%2)").arg(c.name).arg(c.count),
                               on ? ui::form::filled(tok::kSlate900) : ui::form::outlined(tok::kSlate500, ui::scale::kSlate200));
    b->setObjectName(QStringLiteral("menu_chip"));
    b->setProperty("category_id", id);
    b->setMinimumHeight(36);
    connect(b, &QPushButton::clicked, this, [this, id] { state_->chooseCategoryChip(id); });
    h->addWidget(b);
  }
  h->addStretch();
  chips_ = row;
  chipsScroll_->setRow(row);
}

void MenuManagementScreen::rebuildReorderList() {
  auto* list = new QWidget;
  list->setObjectName(QStringLiteral("menu_reorder_list"));
  auto* v = new QVBoxLayout(list);
  v->setContentsMargins(16, 4, 16, 16);
  v->setSpacing(8);
  reorderDrag_ = new ui::ReorderDragController(list);
  reorderDrag_->setLongPressMs(250);
  reorderDrag_->setRows(state_->reorderList);
  int i = 0;
  for (const QVariantMap& p : state_->reorderList) {
    auto* row = new QFrame;
    row->setObjectName(QStringLiteral("menu_reorder_row"));
    row->setAttribute(Qt::WA_StyledBackground);
    row->setStyleSheet(QStringLiteral("#menu_reorder_row{background:%1;border:1px solid %2;border-radius:12px;}")
                           .arg(ui::css(ui::scale::kWhite), ui::css(ui::scale::kSlate200)));
    row->setFixedHeight(60);
    auto* badge = new ui::SortOrderRankBadge(++i);
    auto* pic = new QLabel;
    pic->setFixedSize(44, 44);
    const QString url = Screen::getImageUrl(pictureOf(p));
    const QImage img = url.isEmpty() ? QImage() : ui::ImageLoader::cached(url, 120);
    if (!img.isNull())
      pic->setPixmap(QPixmap::fromImage(img.scaled(44, 44, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation)));
    else
      pic->setPixmap(ui::glyphIcon(ui::Glyph::Restaurant, QColor::fromRgba(ui::scale::kSlate400)).pixmap(28, 28));
    pic->setAlignment(Qt::AlignCenter);
    const QString name = read::absent(p.value("name")) ? Screen::kNoName : read::text(p.value("name"));
    auto* title = ui::form::label(name, {14, QFont::DemiBold}, nullptr, ui::form::Fit::OneLine);
    auto* chip = ui::form::pill(state_->categoryName(p.value("category_id")), tok::kSlate500, tok::kSlate100);
    auto* price = ui::form::label(
        QStringLiteral("฿") + (read::absent(p.value("price")) ? QStringLiteral("0") : read::text(p.value("price"))),
        {13, QFont::Bold, tok::kBrandGreenDark});
    auto* handle = ui::form::mark(ui::form::glyphMark(ui::Glyph::DragHandle, tok::kSlate500, 0, 0, 0, 20));
    row->setLayout(ui::row({badge, pic, ui::item(title, 1), chip, price, handle}, 10, {10, 6, 10, 6}));
    v->addWidget(row);
    const QString id = productId(p);
    reorderDrag_->attach(row, id.isEmpty() ? QStringLiteral("item_%1").arg(i - 1) : id);
  }
  v->addStretch();
  connect(
      reorderDrag_, &ui::ReorderDragController::dragEnded, this,
      [this](const QString& id, bool cancelled) {
        if (cancelled || !reorderDrag_ || !reorderDrag_->orderChanged()) return;
        int from = -1, to = -1;
        for (int k = 0; k < state_->reorderList.size(); ++k)
          if (productId(state_->reorderList[k]) == id) from = k;
        const QList<QVariantMap>& after = reorderDrag_->rows();
        for (int k = 0; k < after.size(); ++k)
          if (productId(after[k]) == id) to = k;
        if (from >= 0 && to >= 0 && from != to) state_->onReorderProduct(from, from < to ? to + 1 : to);
      },
      Qt::QueuedConnection);
  reorderList_ = list;
}

void MenuManagementScreen::rebuildBody(const QList<QVariantMap>& visible, const QStringList& ids) {
  const Screen::Body body = state_->body(visible);
  QWidget* next = nullptr;
  if (body == Screen::Body::Error || body == Screen::Body::Loading) {
    next = new ui::ZarvoPosLoading(body == Screen::Body::Error ? Screen::kOffline : Screen::kPreparing, false);
    next->setObjectName(body == Screen::Body::Error ? QStringLiteral("menu_error_view")
                                                    : QStringLiteral("menu_loading_view"));
  } else if (body == Screen::Body::Empty) {
    next = new QWidget;
    next->setObjectName(QStringLiteral("menu_empty_view"));
    auto* icon = ui::form::mark(ui::form::glyphMark(ui::Glyph::Restaurant, ui::scale::kSlate400, tok::kSlate100, 88, 44, 44));
    auto* text = ui::form::label(Screen::kEmpty, {15, QFont::DemiBold, tok::kSlate500});
    next->setLayout(ui::column({ui::stretch(), ui::item(icon, 0, Qt::AlignHCenter), ui::item(text, 0, Qt::AlignHCenter),
                                ui::stretch()},
                               12));
  } else if (state_->isReorderMode) {
    auto* s = new QScrollArea;
    s->setFrameShape(QFrame::NoFrame);
    s->setWidgetResizable(true);
    rebuildReorderList();
    s->setWidget(reorderList_);
    next = s;
  } else {
    next = scroll_;
  }
  if (next != bodyView_) {
    if (bodyView_) {
      bodyLayout_->removeWidget(bodyView_);
      if (bodyView_ == scroll_)
        scroll_->hide();
      else
        bodyView_->deleteLater();
    }
    bodyLayout_->addWidget(next);
    next->show();
    bodyView_ = next;
  } else if (state_->isReorderMode && next != scroll_) {
    // The arranged rows changed: the list again.
    auto* s = static_cast<QScrollArea*>(next);
    rebuildReorderList();
    s->setWidget(reorderList_);
  }
  if (next == scroll_) canvas_->refresh(visible, ids);
}

void MenuManagementScreen::rebuild() {
  const Screen& s = *state_;
  styleToggle(gridButton_, ui::Glyph::Grid, !s.isListView);
  styleToggle(listButton_, ui::Glyph::AlignLeft, s.isListView);
  const bool filtered = s.categoryFilterId != Screen::kAll;
  QString current = QStringLiteral("ทั้งหมด");
  const QList<Screen::Chip> chips = s.chipEntries();
  for (const Screen::Chip& c : chips)
    if (c.id == s.categoryFilterId) current = c.name;
  filter_->setToolTip(QStringLiteral("หมวดหมู่: ") + current);
  // Restyled only when the filter turns on or off: a style sheet set again
  // polishes the button again on every keystroke.
  if (!filterStyled_ || *filterStyled_ != filtered) {
    filterStyled_ = filtered;
    filter_->setIcon(ui::glyphIcon(ui::Glyph::Tune, QColor::fromRgba(filtered ? ui::scale::kWhite : tok::kSlate900)));
    filter_->setStyleSheet(QStringLiteral("QToolButton{background:%1;border:1px solid %2;border-radius:10px;}"
                                          "QToolButton::menu-indicator{image:none;}")
                               .arg(filtered ? ui::css(tok::kSlate900) : ui::css(ui::scale::kWhite), ui::css(ui::scale::kSlate200)));
  }
  rebuildChips(chips);
  banner_->setVisible(s.isReorderMode);
  selectionBar_->setVisible(s.isSelectionMode);
  selectionCount_->setText(QStringLiteral("เลือกแล้ว %1 รายการ").arg(s.selectedProductIds.size()));
  QStringList ids;
  const QList<QVariantMap> visible = s.visibleProducts(&ids);
  selectAll_->setText(s.allVisibleSelected(visible) ? QStringLiteral("ล้างทั้งหมด") : QStringLiteral("เลือกทั้งหมด"));
  rebuildBody(visible, ids);
  const bool dragging = s.draggedProduct.has_value();
  trash_->setVisible(dragging && !s.isReorderMode && !s.isSelectionMode);
  // The floating area: delete-selected, nothing in reorder mode or a drag,
  // else the tools and the add button.
  const bool hasBrand = !s.brandId.value_or(QString()).isEmpty();
  QList<ui::FloatingToolAction> actions;
  actions << ui::FloatingToolAction{QStringLiteral("จัดเรียงเมนู"), ui::glyphIcon(ui::Glyph::Swap, Qt::white),
                                    QColor::fromRgba(tok::kSlate800), [this] {
                                      state_->toggleFloatingTools();
                                      state_->startReorderProducts(state_->visibleProducts());
                                    }};
  if (hasBrand)
    actions << ui::FloatingToolAction{QStringLiteral("จัดการหมวดหมู่"), ui::glyphIcon(ui::Glyph::Grid, Qt::white),
                                      QColor::fromRgba(tok::kInfo), [this] {
                                        state_->toggleFloatingTools();
                                        openManageCategoriesModal();
                                      }};
  actions << ui::FloatingToolAction{QStringLiteral("เลือกหลายรายการ"), ui::glyphIcon(ui::Glyph::CheckCircle, Qt::white),
                                    QColor::fromRgba(tok::kBrandGreen), [this] { state_->startSelectionMode(); }};
  fab_->setActions(actions);
  fab_->setState(s.showFloatingTools, s.isSelectionMode, int(s.selectedProductIds.size()));
  fab_->setVisible(s.isSelectionMode || (!s.isReorderMode && !dragging));
  placeFloating();
}

void MenuManagementScreen::placeFloating() {
  fab_->adjustSize();
  const QSize hint = fab_->sizeHint().expandedTo(fab_->minimumSizeHint());
  fab_->resize(hint);
  fab_->move(bodyHost_->width() - hint.width() - 16, bodyHost_->height() - hint.height() - 16);
  fab_->raise();
  // The last row scrolls clear of the buttons.
  canvas_->setFloatingRoom(fab_->isVisibleTo(this) ? hint.height() + 16 + 8 : 0);
}

void MenuManagementScreen::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  placeFloating();
  canvas_->relayout(false);
}

void MenuManagementScreen::onHover(const QString& dragged, const QString& target) {
  trash_->setHot(target == kTrashId);
  if (target == kTrashId || target.isEmpty()) return;
  if (state_->liveReorderProduct(dragged, target)) canvas_->relayout(true);
}

void MenuManagementScreen::onDropped(const QString& dragged, const QString& target) {
  if (target != kTrashId) return;
  for (const QVariantMap& p : state_->products)
    if (productId(p) == dragged) {
      state_->setState([this] { state_->draggedProduct.reset(); });
      startDetached(state_->confirmAndDeleteSingleProduct(p));
      return;
    }
}

void MenuManagementScreen::openManageCategoriesModal() {
  const QString brand = state_->brandId.value_or(QString());
  if (brand.isEmpty()) return;
  std::weak_ptr<MenuManagementScreenState> weak = state_;
  startDetached(ManageCategoriesModal::show(
      this, brand, state_->categories,
      [weak](QList<QVariantMap> list) {
        if (auto s = weak.lock()) s->onCategoriesChanged(list);
      },
      [weak](QString id) {
        if (auto s = weak.lock()) s->onCategoryDeleted(id);
      },
      state_->categoryFilterId));
}

namespace {
// The editor's delete: the screen shows its own messages.
QCoro::Task<> deleteFromEditor(std::shared_ptr<MenuManagementScreenState> state, QString id) {
  auto job = state->deleteProductData(id);
  co_await std::move(job);
}
}  // namespace

void MenuManagementScreen::openProductFormModal(std::optional<QVariantMap> initialProductData) {
  if (!state_->brandId) return;
  const Screen::EditorArguments args = state_->editorArguments(initialProductData);
  AddProductModal::Params p;
  p.categories = args.categories;
  p.brandId = args.brandId;
  p.preselectedCategoryId = args.preselectedCategoryId;
  p.product = args.product;
  if (args.displayPosition) p.displayPosition = *args.displayPosition;
  std::weak_ptr<MenuManagementScreenState> weak = state_;
  const QString productId = args.product ? read::text(args.product->value("id")) : QString();
  // The saves of this opening: a corrected save after a lost answer updates
  // the product the first one made.
  auto keys = std::make_shared<SaveKeys>(productId);
  p.onSave = [weak, keys, productId](QVariantMap product) -> QCoro::Task<bool> {
    auto s = weak.lock();
    if (!s) co_return false;
    // An existing product is saved under its id.
    if (!productId.isEmpty()) product.insert(QStringLiteral("id"), productId);
    auto job = s->saveProductData(std::move(product), keys);
    co_return co_await std::move(job);
  };
  p.onCategoryAdded = [weak](QVariantMap category) {
    if (auto s = weak.lock()) s->onCategoryAdded(category);
  };
  if (!productId.isEmpty())
    p.onDelete = [weak, productId] {
      if (auto s = weak.lock()) startDetached(deleteFromEditor(s, productId));
    };
  ui::ResponsiveModalOptions o;
  o.mobileTopRadius = 28;
  startDetached(showEditor(this, p, o));
}

}  // namespace qv::menu
