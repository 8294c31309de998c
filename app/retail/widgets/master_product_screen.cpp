#include "retail/widgets/master_product_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

#include "core/currency_helper.h"
#include "core/start_detached.h"
#include "core/value_reader.h"
#include "menu/add_master_product_modal.h"
#include "menu/widgets/manage_categories_modal.h"
#include "retail/retail_palette.h"
#include "retail/widgets/admin_import_dialog.h"
#include "ui/app_icons.h"
#include "ui/app_toast.h"
#include "ui/chip_strip.h"
#include "ui/image_loader.h"
#include "ui/layout.h"
#include "ui/navigator.h"
#include "ui/reorder_drag_controller.h"
#include "ui/reorder_ui_widgets.h"
#include "ui/responsive_modal.h"
#include "ui/responsive_page_shell.h"
#include "ui/responsive_rules.h"
#include "ui/theme_tokens.h"
#include "ui/ui_palette.h"
#include "ui/widgets/form_kit.h"
#include "ui/zarvopos_loading.h"

namespace qv::retail {

namespace {

using Screen = MasterProductScreenState;
namespace tok = ui::colors;
namespace upal = ui::ui_palette;
namespace rpal = retail_palette;

QString productId(const QVariantMap& p) { return read::text(p.value("id")); }

bool isWideWindow(const QWidget* w) {
  const QWidget* win = w ? w->window() : nullptr;
  return win && win->width() >= 1024;
}

// One retail product as a grid tile or a list row, painted.
class MasterTileView : public QWidget {
 public:
  MasterTileView(QVariantMap product, bool list, QString category, std::function<void()> onTap,
                 QWidget* parent = nullptr)
      : QWidget(parent), product_(std::move(product)), list_(list), category_(std::move(category)),
        onTap_(std::move(onTap)) {
    setCursor(Qt::PointingHandCursor);
    setObjectName(list_ ? QStringLiteral("master_list_row") : QStringLiteral("master_grid_tile"));
    const QString url = Screen::getImageUrl(product_.value("image_url"));
    const int width = list_ ? 150 : 300;
    if (!url.isEmpty()) {
      image_ = ui::ImageLoader::cached(url, width);
      if (image_.isNull()) {
        QPointer<MasterTileView> self(this);
        ui::ImageLoader::fetch(url, width, ui::ImageLoader::kDefaultTimeoutMs, this, [self](const QImage& img) {
          if (!self) return;
          self->image_ = img;
          self->failed_ = img.isNull();
          self->redraw();
        });
      }
    }
  }
  const QVariantMap& product() const { return product_; }
  void setSelection(bool on, bool selected) {
    if (selection_ == on && selected_ == selected) return;
    selection_ = on;
    selected_ = selected;
    redraw();
  }

 protected:
  void changeEvent(QEvent* e) override {
    stale_ = true;
    QWidget::changeEvent(e);
  }
  // A tile scrolled or filtered away waits for its deletion without its picture.
  void hideEvent(QHideEvent* e) override {
    drawn_ = QImage();
    QWidget::hideEvent(e);
  }
  void mousePressEvent(QMouseEvent* e) override { e->accept(); }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onTap_) onTap_();
  }
  // Drawn once into a picture and copied from it after: the window repaints
  // every tile in view on every keystroke, and laying out a tile's texts is
  // most of its drawing.
  void paintEvent(QPaintEvent*) override {
    const qreal dpr = devicePixelRatioF();
    const QSize px(int(std::ceil(width() * dpr)), int(std::ceil(height() * dpr)));
    if (px.isEmpty()) return;
    if (stale_ || drawn_.size() != px) {
      drawn_ = QImage(px, QImage::Format_ARGB32_Premultiplied);
      drawn_.setDevicePixelRatio(dpr);
      drawn_.fill(Qt::transparent);
      QPainter q(&drawn_);
      draw(q);
      stale_ = false;
    }
    QPainter p(this);
    p.drawImage(QPointF(0, 0), drawn_);
  }

 private:
  void redraw() {
    stale_ = true;
    update();
  }
  void draw(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    QPainterPath card;
    card.addRoundedRect(box, 14, 14);
    p.fillPath(card, QColor::fromRgba(ui::scale::kWhite));
    const QString name = read::absent(product_.value("name")) ? Screen::kNoName : read::text(product_.value("name"));
    if (list_)
      paintRow(p, box, name);
    else
      paintTile(p, box, name);
    p.setPen(QPen(QColor::fromRgba(ui::scale::kSlate200), 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(card);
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

  void drawPicture(QPainter& p, const QRectF& area, double radius, ui::Glyph none) {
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
      ui::paintGlyph(p, QRectF(area.center().x() - icon / 2, area.center().y() - icon / 2, icon, icon),
                     failed_ ? ui::Glyph::BrokenImage : none, QColor::fromRgba(ui::scale::kSlate400));
    }
    p.restore();
  }
  void paintTile(QPainter& p, const QRectF& box, const QString& name) {
    const double textH = 44;
    drawPicture(p, QRectF(box.left() + 6, box.top() + 6, box.width() - 12, box.height() - textH - 12), 10,
                ui::Glyph::Image);
    QFont f = font();
    f.setPixelSize(13);
    f.setBold(true);
    p.setFont(f);
    p.setPen(QColor::fromRgba(tok::kSlate900));
    const QRectF nameBox(box.left() + 8, box.bottom() - textH - 2, box.width() - 16, 20);
    p.drawText(nameBox, Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(f).elidedText(name, Qt::ElideRight, int(nameBox.width())));
    const QString price = CurrencyHelper::format(read::number(product_.value("price")).value_or(0));
    const QRectF priceBox(box.left() + 8, box.bottom() - 24, box.width() - 16, 20);
    // Scaled down to fit.
    while (QFontMetrics(f).horizontalAdvance(price) > priceBox.width() && f.pixelSize() > 8)
      f.setPixelSize(f.pixelSize() - 1);
    p.setFont(f);
    p.setPen(QColor::fromRgba(tok::kBrandGreenDark));
    p.drawText(priceBox, Qt::AlignLeft | Qt::AlignVCenter, price);
  }
  void paintRow(QPainter& p, const QRectF& box, const QString& name) {
    drawPicture(p, QRectF(box.left() + 6, box.top() + (box.height() - 64) / 2, 64, 64), 10, ui::Glyph::Inbox);
    QFont f = font();
    f.setPixelSize(14);
    f.setBold(true);
    p.setFont(f);
    p.setPen(QColor::fromRgba(tok::kSlate900));
    const double left = box.left() + 82, textW = box.width() - 82 - 104;
    p.drawText(QRectF(left, box.top() + 14, textW, 22), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(f).elidedText(name, Qt::ElideRight, int(textW)));
    f.setBold(false);
    f.setPixelSize(12);
    p.setFont(f);
    p.setPen(QColor::fromRgba(tok::kSlate500));
    p.drawText(QRectF(left, box.top() + 40, textW, 20), Qt::AlignLeft | Qt::AlignVCenter, category_);
    const QString price =
        QStringLiteral("฿") + (read::absent(product_.value("price")) ? QStringLiteral("0") : read::text(product_.value("price")));
    f.setBold(true);
    f.setPixelSize(15);
    const QRectF priceBox(box.right() - 98, box.top(), 90, box.height());
    while (QFontMetrics(f).horizontalAdvance(price) > priceBox.width() && f.pixelSize() > 8)
      f.setPixelSize(f.pixelSize() - 1);
    p.setFont(f);
    p.setPen(QColor::fromRgba(tok::kBrandGreenDark));
    p.drawText(priceBox, Qt::AlignRight | Qt::AlignVCenter, price);
  }

  QVariantMap product_;
  bool list_;
  QString category_;
  std::function<void()> onTap_;
  QImage image_;
  bool failed_ = false;
  bool selection_ = false;
  bool selected_ = false;
  QImage drawn_;
  bool stale_ = true;
};

// Takes the presses on a reorder row outside its handle, so only the
// handle lifts the row.
class PressSink : public QWidget {
 protected:
  void mousePressEvent(QMouseEvent* e) override { e->accept(); }
};

QToolButton* headerButton(ui::Glyph g, const QString& name, const QString& tip) {
  auto* b = new QToolButton;
  b->setObjectName(name);
  b->setIcon(ui::glyphIcon(g, QColor::fromRgba(tok::kSlate900)));
  b->setIconSize({18, 18});
  b->setFixedSize(38, 38);
  b->setToolTip(tip);
  b->setCursor(Qt::PointingHandCursor);
  return b;
}

void styleToggle(QToolButton* b, ui::Glyph g, bool on) {
  b->setIcon(ui::glyphIcon(g, QColor::fromRgba(on ? ui::scale::kWhite : tok::kSlate500)));
  b->setStyleSheet(QStringLiteral("QToolButton{background:%1;border:none;border-radius:9px;}")
                       .arg(on ? ui::css(tok::kSlate900) : QStringLiteral("transparent")));
}

QCoro::Task<bool> confirmMany(QPointer<QWidget> context, int count) {
  if (!context) co_return false;
  auto builder = [count]() -> QWidget* {
    auto* card = new QWidget;
    card->setObjectName(QStringLiteral("master_delete_many"));
    card->setAttribute(Qt::WA_StyledBackground);
    card->setStyleSheet(QStringLiteral("#master_delete_many{background:%1;border-radius:20px;}").arg(ui::css(ui::scale::kWhite)));
    card->setMinimumWidth(360);
    auto* cancel = ui::form::button(QStringLiteral("ยกเลิก"), ui::form::outlined(tok::kSlate500, ui::scale::kSlate200));
    auto* yes = ui::form::button(QStringLiteral("ลบ %1 รายการ").arg(count), ui::form::filled(tok::kError));
    cancel->setObjectName(QStringLiteral("master_delete_many_cancel"));
    yes->setObjectName(QStringLiteral("master_delete_many_confirm"));
    QObject::connect(cancel, &QPushButton::clicked, card, [card] { ui::ResponsiveModal::finish(card, false); });
    QObject::connect(yes, &QPushButton::clicked, card, [card] { ui::ResponsiveModal::finish(card, true); });
    auto* icon = ui::form::mark(ui::form::glyphMark(ui::Glyph::Delete, tok::kError, ui::scale::kRed50, 40, 12, 22));
    ui::hold(card,
             ui::column({ui::row({icon, ui::column({ui::form::label(QStringLiteral("ยืนยันการลบ"), {18, 800}),
                                                    ui::form::label(QStringLiteral("ข้อมูลที่ลบจะไม่สามารถกู้คืนได้"),
                                                                    {12, QFont::Normal, tok::kSlate500})},
                                                   2),
                                  ui::stretch()},
                                 12),
                         ui::form::label(QStringLiteral("ต้องการลบสินค้าที่เลือก %1 รายการใช่ไหม?").arg(count),
                                         {14, QFont::Normal, tok::kSlate900}, nullptr, ui::form::Fit::Wrap),
                         ui::row({ui::item(cancel, 1), ui::item(yes, 1)}, 8)},
                        14, {22, 20, 22, 20}));
    return card;
  };
  ui::ResponsiveModalOptions o;
  o.asDialog = true;
  o.barrierColor = QColor(0, 0, 0, 89);
  auto shown = ui::showResponsiveModal(context, builder, 420, o);
  const QVariant v = co_await std::move(shown);
  co_return v.isValid() && !v.isNull() && v.toBool();
}

}  // namespace

// ---------------------------------------------------------------------- canvas

MasterProductCanvas::MasterProductCanvas(MasterProductScreenState& state, ui::ReorderDragController* drag,
                                         QScrollArea* scroll, QWidget* parent)
    : QWidget(parent), state_(state), drag_(drag), scroll_(scroll) {
  setObjectName(QStringLiteral("master_product_canvas"));
  connect(scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { ensureTiles(); });
}

QList<QWidget*> MasterProductCanvas::tiles() const {
  QList<QWidget*> out;
  for (auto* t : tiles_) out << t;
  return out;
}

QWidget* MasterProductCanvas::tileFor(const QString& id) const { return tiles_.value(id); }

namespace {
// The same product but for its place in the order (a reorder renumbers the
// goods and leaves their tiles as they are).
bool sameApartFromOrder(const QVariantMap& a, const QVariantMap& b) {
  if (a.isSharedWith(b)) return true;
  const QString order = QStringLiteral("sort_order");
  auto ia = a.cbegin(), ib = b.cbegin();
  for (;;) {
    while (ia != a.cend() && ia.key() == order) ++ia;
    while (ib != b.cend() && ib.key() == order) ++ib;
    if (ia == a.cend() || ib == b.cend()) return ia == a.cend() && ib == b.cend();
    if (ia.key() != ib.key() || ia.value() != ib.value()) return false;
    ++ia;
    ++ib;
  }
}
}  // namespace

void MasterProductCanvas::refresh(std::vector<int> shown) {
  const bool list = state_.isListView;
  const bool selection = state_.isMultiSelectMode;
  const bool modeChanged = list != list_ || selection != selection_;
  list_ = list;
  selection_ = selection;
  takeShown(std::move(shown));
  layOut();
  locateTiles();
  // Tiles are rebuilt when their product changed (a load), kept otherwise.
  const QString dragged = state_.draggingId.value_or(QString());
  for (auto it = tiles_.begin(); it != tiles_.end();) {
    const int at = tileAt_.value(it.key(), -1);
    const auto* view = static_cast<const MasterTileView*>(it.value()->child());
    const bool keep =
        at >= 0 && (it.key() == dragged || (!modeChanged && sameApartFromOrder(view->product(), productAt(at))));
    if (keep) {
      ++it;
      continue;
    }
    tileAt_.remove(it.key());
    dropTile(it.value());
    it = tiles_.erase(it);
  }
  placeTiles(false);
}

void MasterProductCanvas::takeShown(std::vector<int> shown) {
  // The goods and their ids are shared with the state, not copied, and
  // stay as they were even when the state takes a new list.
  rows_ = state_.products;
  rowIds_ = state_.productIds();
  shown_ = std::move(shown);
}

QList<QVariantMap> MasterProductCanvas::visible() const {
  QList<QVariantMap> out;
  out.reserve(qsizetype(shown_.size()));
  for (const int i : shown_) out << rows_[i];
  return out;
}

void MasterProductCanvas::setFloatingRoom(int px) {
  if (px == floatingRoom_) return;
  floatingRoom_ = px;
  layOut();
}

void MasterProductCanvas::relayout(bool animate) {
  if (animate) takeShown(state_.visiblePlaces());
  layOut();
  locateTiles();
  placeTiles(animate && state_.draggingId.has_value());
}

void MasterProductCanvas::layOut() {
  const double available = scroll_ ? scroll_->viewport()->width() : width();
  const bool wide = isWideWindow(this);
  geometry_ = list_ ? Screen::listGeometry(available, wide) : Screen::gridGeometry(available, wide, state_.productSize);
  const int h = int(geometry_.padding.top() + geometry_.contentHeight(int(shown_.size())) +
                    std::max<double>(geometry_.padding.bottom(), floatingRoom_));
  setFixedHeight(h);
}

MasterProductCanvas::Span MasterProductCanvas::span() const {
  const int top = scroll_ ? scroll_->verticalScrollBar()->value() : 0;
  const int viewH = scroll_ ? scroll_->viewport()->height() : height();
  const int cols = geometry_.layoutColumns;
  const double pitch = geometry_.tileHeight + geometry_.rowGap;
  const int firstRow = std::max(0, int((top - geometry_.padding.top()) / pitch) - 1);
  const int lastRow = int((top + viewH - geometry_.padding.top()) / pitch) + 1;
  Span s;
  s.from = firstRow * cols;
  s.to = std::min(int(shown_.size()) - 1, (lastRow + 1) * cols - 1);
  s.keepFrom = s.from - cols * 2;
  s.keepTo = s.to + cols * 2;
  return s;
}

void MasterProductCanvas::locateTiles() {
  // Only tiles near the view are kept, so only that stretch of the shown
  // list is searched for them (a shown list of thousands is not indexed).
  tileAt_.clear();
  if (tiles_.isEmpty() || shown_.empty()) return;
  const Span s = span();
  const int last = std::min(int(shown_.size()) - 1, s.keepTo);
  for (int i = std::max(0, s.keepFrom); i <= last && tileAt_.size() < tiles_.size(); ++i)
    if (tiles_.contains(idAt(i))) tileAt_.insert(idAt(i), i);
  // The lifted tile stays wherever its product went.
  const QString dragged = state_.draggingId.value_or(QString());
  if (!dragged.isEmpty() && tiles_.contains(dragged) && !tileAt_.contains(dragged)) {
    for (int i = 0; i < int(shown_.size()); ++i)
      if (idAt(i) == dragged) {
        tileAt_.insert(dragged, i);
        break;
      }
  }
}

void MasterProductCanvas::placeTiles(bool animate) {
  for (auto it = tiles_.begin(); it != tiles_.end(); ++it) {
    const int i = tileAt_.value(it.key(), -1);
    if (i < 0) continue;
    const QPointF at = geometry_.offsetOf(i) + QPointF(geometry_.padding.left(), geometry_.padding.top());
    it.value()->resize(int(geometry_.tileWidth), int(geometry_.tileHeight));
    it.value()->setLayoutOffset(at, animate);
  }
  ensureTiles();
}

void MasterProductCanvas::dropTile(ui::IosSlideAnimationItem* tile) {
  if (drag_) drag_->detach(tile->child());
  tile->hide();
  tile->deleteLater();
}

void MasterProductCanvas::ensureTiles() {
  if (shown_.empty()) return;
  const Span s = span();
  const QString dragged = state_.draggingId.value_or(QString());
  for (auto it = tiles_.begin(); it != tiles_.end();) {
    const int i = tileAt_.value(it.key(), -1);
    const bool near = i >= s.keepFrom && i <= s.keepTo;
    if (near || it.key() == dragged) {
      ++it;
      continue;
    }
    tileAt_.remove(it.key());
    dropTile(it.value());
    it = tiles_.erase(it);
  }
  for (int i = s.from; i <= s.to; ++i) {
    const QString& id = idAt(i);
    ui::IosSlideAnimationItem* tile = tiles_.value(id);
    if (!tile) {
      tile = static_cast<ui::IosSlideAnimationItem*>(makeTile(productAt(i)));
      tiles_.insert(id, tile);
      tileAt_.insert(id, i);
      tile->resize(int(geometry_.tileWidth), int(geometry_.tileHeight));
      tile->setLayoutOffset(geometry_.offsetOf(i) + QPointF(geometry_.padding.left(), geometry_.padding.top()), false);
      tile->show();
    }
    if (auto* view = static_cast<MasterTileView*>(tile->child()))
      view->setSelection(selection_, state_.selectedIds.contains(id));
  }
}

QWidget* MasterProductCanvas::makeTile(const QVariantMap& product) {
  const QString id = productId(product);
  MasterProductScreenState* s = &state_;
  QPointer<QWidget> canvas(this);
  auto* view = new MasterTileView(product, list_, state_.categoryName(product.value("category_id")),
                                  [canvas, s, id, product] {
                                    if (!canvas) return;
                                    if (s->isMultiSelectMode) {
                                      s->toggleSelectItem(id);
                                      return;
                                    }
                                    for (QWidget* w = canvas; w; w = w->parentWidget())
                                      if (auto* screen = qobject_cast<MasterProductScreen*>(w)) {
                                        screen->openMasterFormModal(product);
                                        return;
                                      }
                                  });
  auto* tile = new ui::IosSlideAnimationItem(view, this);
  tile->setObjectName(QStringLiteral("master_tile"));
  tile->setProperty("product_id", id);
  // Neither in selection nor in reorder mode, and only with an id.
  if (drag_ && !selection_ && !state_.isReorderMode && !id.isEmpty()) drag_->attach(view, id);
  return tile;
}

void MasterProductCanvas::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  ensureTiles();
}

// ---------------------------------------------------------------------- screen

MasterProductScreen::MasterProductScreen(QWidget* parent)
    : QWidget(parent), state_(MasterProductScreenState::create()) {
  setObjectName(QStringLiteral("MasterProductScreen"));
  QPointer<MasterProductScreen> self(this);
  MasterProductScreenState::Ui ui;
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
  ui.confirmDeleteMany = [self](int n) { return confirmMany(QPointer<QWidget>(self.data()), n); };
  state_->setUi(ui);
  connect(state_.get(), &MasterProductScreenState::changed, this, [this] {
    // A change already drawn by a direct rebuild is not drawn twice.
    if (state_->changeCount() != drawnChange_) rebuild();
  });

  // Header: the import and the view switch.
  import_ = headerButton(ui::Glyph::CloudDone, QStringLiteral("master_import"), QStringLiteral("ดึงสินค้าจากแอดมินกลาง"));
  import_->setIcon(ui::glyphIcon(ui::Glyph::CloudDone, QColor::fromRgba(tok::kBrandGreenDark)));
  import_->setStyleSheet(QStringLiteral("QToolButton{background:%1;border:none;border-radius:10px;}")
                             .arg(ui::css(tok::kBrandGreenPale)));
  connect(import_, &QToolButton::clicked, this, [this] { openCloudImportModal(); });
  gridButton_ = headerButton(ui::Glyph::Grid, QStringLiteral("master_view_grid"), QStringLiteral("ตาราง"));
  listButton_ = headerButton(ui::Glyph::AlignLeft, QStringLiteral("master_view_list"), QStringLiteral("รายการ"));
  gridButton_->setFixedSize(34, 32);
  listButton_->setFixedSize(34, 32);
  connect(gridButton_, &QToolButton::clicked, this, [this] { startDetached(state_->setListView(false)); });
  connect(listButton_, &QToolButton::clicked, this, [this] { startDetached(state_->setListView(true)); });
  auto* toggle = new QWidget;
  toggle->setObjectName(QStringLiteral("master_view_toggle"));
  toggle->setAttribute(Qt::WA_StyledBackground);
  toggle->setFixedHeight(38);
  toggle->setStyleSheet(QStringLiteral("#master_view_toggle{background:%1;border:1px solid %2;border-radius:11px;}")
                            .arg(ui::css(ui::scale::kWhite), ui::css(ui::scale::kSlate200)));
  toggle->setLayout(ui::row({gridButton_, listButton_}, 2, {2, 2, 2, 2}));
  auto* trailing = ui::hold(new QWidget, ui::row({import_, toggle}, 8));

  search_ = ui::form::lineField(Screen::kSearchHint, {}, QStringLiteral("🔍"));
  search_->setObjectName(QStringLiteral("master_search"));
  search_->setFixedHeight(44);
  connect(search_, &QLineEdit::textChanged, this, [this](const QString& t) { state_->setSearchQuery(t); });

  chips_ = new QWidget;
  chipsScroll_ = new ui::ChipStrip;
  chipsScroll_->setObjectName(QStringLiteral("master_chip_strip"));
  chipsScroll_->setFixedHeight(44);
  chipsScroll_->setRow(chips_);

  banner_ = new ui::ReorderModeBanner(
      QString(), QStringLiteral("ลากปุ่ม ≡ เพื่อสลับตำแหน่ง แล้วกดบันทึก"), false,
      [this] { state_->cancelReorderMasterProducts(); }, [this] { startDetached(state_->saveReorderedMasterProducts()); });
  banner_->setObjectName(QStringLiteral("master_reorder_banner"));

  selectionBar_ = new QWidget;
  selectionBar_->setObjectName(QStringLiteral("master_selection_bar"));
  auto* close = headerButton(ui::Glyph::Close, QStringLiteral("master_selection_close"), {});
  connect(close, &QToolButton::clicked, this, [this] { state_->exitMultiSelectMode(); });
  selectionCount_ = ui::form::label({}, {14, QFont::Bold});
  selectionCount_->setObjectName(QStringLiteral("master_selection_count"));
  selectAll_ = new QToolButton;
  selectAll_->setObjectName(QStringLiteral("master_select_all"));
  selectAll_->setToolButtonStyle(Qt::ToolButtonTextOnly);
  connect(selectAll_, &QToolButton::clicked, this, [this] { state_->selectAllOrClear(); });
  selectionBar_->setLayout(ui::row({close, ui::item(selectionCount_, 1), selectAll_}, 8, {4, 0, 4, 0}));

  bodyHost_ = new QWidget;
  bodyLayout_ = new QVBoxLayout(bodyHost_);
  bodyLayout_->setContentsMargins(0, 0, 0, 0);
  scroll_ = new QScrollArea;
  scroll_->setObjectName(QStringLiteral("master_scroll"));
  scroll_->verticalScrollBar()->setStyleSheet(ui::thinScrollBarSheet());
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setWidgetResizable(true);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

  auto* content = new QWidget;
  content->setObjectName(QStringLiteral("master_content"));
  drag_ = new ui::ReorderDragController(content);
  drag_->setLongPressMs(Screen::kLongPressMs);
  drag_->setReportEveryMove(false);
  canvas_ = new MasterProductCanvas(*state_, drag_, scroll_);
  scroll_->setWidget(canvas_);
  connect(drag_, &ui::ReorderDragController::dragStarted, this, [this](const QString& id) { state_->beginDrag(id); });
  connect(drag_, &ui::ReorderDragController::hovered, this, [this](const QString& dragged, const QString& target) {
    if (target.isEmpty() || dragged.isEmpty() || dragged == target) return;
    if (state_->liveReorderMasterProduct(dragged, target, canvas_->visible())) canvas_->relayout(true);
  });
  connect(drag_, &ui::ReorderDragController::dragEnded, this, [this](const QString&, bool) { state_->endDrag(); });

  ui::ResponsivePageShell::Config shell;
  shell.title = kTitle;
  shell.subtitle = QStringLiteral("เพิ่มและแก้ไขสินค้าหลัก");
  shell.icon = ui::glyphIcon(ui::Glyph::Store, Qt::white);
  shell.trailing = trailing;
  shell.onIconTap = [this] { openAppDrawer(kDrawerKey, state_->brandId.value_or(QString())); };
  shell.body = content;
  content->setLayout(ui::column({selectionBar_, search_, chipsScroll_, banner_, ui::item(bodyHost_, 1)}, 8));
  auto* page = new ui::ResponsivePageShell(shell, this);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(page);

  ui::FloatingToolsAndAddFab::Config fab;
  fab.addTag = QStringLiteral("add_master_product");
  fab.deleteTag = QStringLiteral("delete_selected_master");
  fab.toolsTag = QStringLiteral("tools_master_products");
  fab.onToggleTools = [this] { state_->toggleTools(); };
  fab.onAdd = [this] {
    if (state_->isToolsOpen) state_->toggleTools();
    openMasterFormModal();
  };
  fab.onDeleteSelected = [this] { startDetached(state_->deleteSelectedProducts()); };
  fab_ = new ui::FloatingToolsAndAddFab(fab, bodyHost_);
  QList<ui::FloatingToolAction> actions;
  actions << ui::FloatingToolAction{QStringLiteral("จัดเรียงสินค้า"), ui::glyphIcon(ui::Glyph::Swap, Qt::white),
                                    QColor::fromRgba(tok::kBrandGreen),
                                    [this] { state_->startReorderMasterProducts(state_->visibleProducts()); }};
  actions << ui::FloatingToolAction{QStringLiteral("จัดการหมวดหมู่"), ui::glyphIcon(ui::Glyph::Grid, Qt::white),
                                    QColor::fromRgba(tok::kInfo), [this] {
                                      state_->setState([this] { state_->isToolsOpen = false; });
                                      openManageCategoriesModal();
                                    }};
  actions << ui::FloatingToolAction{QStringLiteral("เลือกหลายรายการ"), ui::glyphIcon(ui::Glyph::CheckCircle, Qt::white),
                                    QColor::fromRgba(tok::kSlate800), [this] { state_->startMultiSelectMode(); }};
  fab_->setActions(actions);

  state_->start();
  rebuild();
}

MasterProductScreen::~MasterProductScreen() { state_->unmount(); }

QList<QAbstractButton*> MasterProductScreen::chipButtons() const { return chips_->findChildren<QAbstractButton*>(); }

void MasterProductScreen::rebuildChips() {
  QStringList key{state_->selectedCategoryId};
  const QList<Screen::Chip> entries = state_->chipEntries();
  for (const Screen::Chip& c : entries) key << c.id << c.name << QString::number(c.count);
  const QString joined = key.join(QChar(0x1f));
  if (joined == chipsKey_) return;
  chipsKey_ = joined;
  auto* row = new QWidget;
  row->setObjectName(QStringLiteral("master_chips"));
  auto* h = new QHBoxLayout(row);
  h->setContentsMargins(0, 4, 0, 4);
  h->setSpacing(8);
  for (const Screen::Chip& c : entries) {
    const bool on = c.id == state_->selectedCategoryId;
    auto* b = ui::form::button(QStringLiteral("%1 (%2)").arg(c.name).arg(c.count),
                               on ? ui::form::filled(tok::kSlate900) : ui::form::outlined(tok::kSlate500, ui::scale::kSlate200));
    b->setObjectName(QStringLiteral("master_chip"));
    b->setProperty("category_id", c.id);
    b->setFixedHeight(36);
    const QString id = c.id;
    connect(b, &QPushButton::clicked, this, [this, id] { state_->chooseCategoryChip(id); });
    h->addWidget(b);
  }
  h->addStretch();
  chips_ = row;
  chipsScroll_->setRow(row);
}

void MasterProductScreen::rebuildReorderList() {
  auto* list = new QWidget;
  list->setObjectName(QStringLiteral("master_reorder_list"));
  auto* v = new QVBoxLayout(list);
  const bool wide = isWideWindow(this);
  v->setContentsMargins(16, 4, 16, wide ? 60 : 100);
  v->setSpacing(8);
  reorderDrag_ = new ui::ReorderDragController(list);
  reorderDrag_->setLongPressMs(1);
  reorderDrag_->setRows(state_->reorderItems);
  int i = 0;
  for (const QVariantMap& p : state_->reorderItems) {
    auto* row = new QFrame;
    row->setObjectName(QStringLiteral("master_reorder_row"));
    row->setAttribute(Qt::WA_StyledBackground);
    row->setStyleSheet(QStringLiteral("#master_reorder_row{background:%1;border:1px solid %2;border-radius:12px;}")
                           .arg(ui::css(ui::scale::kWhite), ui::css(ui::scale::kSlate200)));
    row->setFixedHeight(62);
    auto* badge = new ui::SortOrderRankBadge(++i);
    auto* pic = new QLabel;
    pic->setFixedSize(44, 44);
    const QString url = Screen::getImageUrl(p.value("image_url"));
    const QImage img = url.isEmpty() ? QImage() : ui::ImageLoader::cached(url, 100);
    if (!img.isNull())
      pic->setPixmap(QPixmap::fromImage(img.scaled(44, 44, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation)));
    else
      pic->setPixmap(ui::glyphIcon(ui::Glyph::Inbox, QColor::fromRgba(ui::scale::kSlate400)).pixmap(26, 26));
    pic->setAlignment(Qt::AlignCenter);
    const QString name = read::absent(p.value("name")) ? Screen::kNoName : read::text(p.value("name"));
    auto* title = ui::form::label(name, {14, QFont::Bold}, nullptr, ui::form::Fit::OneLine);
    auto* sub = ui::form::label(state_->categoryName(p.value("category_id")) + QStringLiteral(" • ") +
                                    CurrencyHelper::format(read::number(p.value("price")).value_or(0)),
                                {12, QFont::Normal, tok::kSlate500}, nullptr, ui::form::Fit::OneLine);
    auto* handle = new QLabel;
    handle->setObjectName(QStringLiteral("master_reorder_handle"));
    handle->setPixmap(ui::glyphIcon(ui::Glyph::DragHandle, QColor::fromRgba(tok::kSlate500)).pixmap(22, 22));
    handle->setFixedSize(36, 44);
    handle->setAlignment(Qt::AlignCenter);
    handle->setCursor(Qt::OpenHandCursor);
    auto* body = new PressSink;
    body->setLayout(ui::row({badge, pic, ui::item(ui::column({title, sub}, 2), 1)}, 10, {0, 0, 0, 0}));
    row->setLayout(ui::row({ui::item(body, 1), handle}, 10, {10, 6, 6, 6}));
    v->addWidget(row);
    const QString id = productId(p);
    reorderDrag_->attach(row, id.isEmpty() ? QStringLiteral("idx_%1").arg(i - 1) : id);
  }
  v->addStretch();
  QPointer<ui::ReorderDragController> drag = reorderDrag_;
  connect(
      reorderDrag_, &ui::ReorderDragController::dragEnded, this,
      [this, drag](const QString& id, bool cancelled) {
        if (cancelled || !drag || !drag->orderChanged()) return;
        int from = -1, to = -1;
        for (int k = 0; k < state_->reorderItems.size(); ++k)
          if (productId(state_->reorderItems[k]) == id) from = k;
        const QList<QVariantMap>& after = drag->rows();
        for (int k = 0; k < after.size(); ++k)
          if (productId(after[k]) == id) to = k;
        if (from >= 0 && to >= 0 && from != to) state_->onReorderMasterProductItem(from, to);
      },
      Qt::QueuedConnection);
  reorderList_ = list;
}

void MasterProductScreen::rebuildBody(std::vector<int> shown) {
  const Screen::Body body = state_->body(qsizetype(shown.size()));
  QWidget* next = nullptr;
  if (body == Screen::Body::Error || body == Screen::Body::Loading) {
    next = new ui::ZarvoPosLoading(body == Screen::Body::Error ? Screen::kOffline : Screen::kPreparing, false);
    next->setObjectName(body == Screen::Body::Error ? QStringLiteral("master_error_view")
                                                    : QStringLiteral("master_loading_view"));
  } else if (body == Screen::Body::Empty) {
    next = new QWidget;
    next->setObjectName(QStringLiteral("master_empty_view"));
    auto* icon = ui::form::mark(ui::form::glyphMark(ui::Glyph::Inbox, ui::scale::kSlate400, tok::kSlate100, 88, 44, 44));
    auto* text = ui::form::label(Screen::kEmpty, {15, QFont::DemiBold, tok::kSlate500});
    next->setLayout(ui::column({ui::stretch(), ui::item(icon, 0, Qt::AlignHCenter), ui::item(text, 0, Qt::AlignHCenter),
                                ui::stretch()},
                               12));
  } else if (body == Screen::Body::Reorder) {
    QStringList key;
    for (const QVariantMap& p : state_->reorderItems) key << productId(p);
    const QString joined = key.join(QLatin1Char(','));
    if (bodyView_ && bodyView_->objectName() == QLatin1String("master_reorder_scroll") && joined == reorderKey_) {
      return;
    }
    reorderKey_ = joined;
    auto* s = new QScrollArea;
    s->setObjectName(QStringLiteral("master_reorder_scroll"));
    s->setFrameShape(QFrame::NoFrame);
    s->setWidgetResizable(true);
    rebuildReorderList();
    s->setWidget(reorderList_);
    next = s;
  } else {
    next = scroll_;
  }
  if (next != scroll_ || bodyView_ != scroll_) {
    // A loading or error view is made afresh only when the kind changes.
    if (bodyView_ && next != scroll_ && bodyView_ != scroll_ && bodyView_->objectName() == next->objectName() &&
        body != Screen::Body::Reorder) {
      next->deleteLater();
      return;
    }
    if (bodyView_) {
      bodyLayout_->removeWidget(bodyView_);
      // A view that goes is hidden at once: until its deferred delete it
      // would still be painted (and a loading scene animated) under the new one.
      bodyView_->hide();
      if (bodyView_ != scroll_) bodyView_->deleteLater();
    }
    if (body != Screen::Body::Reorder) reorderKey_.clear();
    bodyLayout_->addWidget(next);
    next->show();
    bodyView_ = next;
  }
  if (next == scroll_) canvas_->refresh(std::move(shown));
}

void MasterProductScreen::rebuild() {
  const Screen& s = *state_;
  drawnChange_ = s.changeCount();
  // A style sheet set anew restyles its button: only when the view changed.
  if (drawnListView_ != s.isListView) {
    drawnListView_ = s.isListView;
    styleToggle(gridButton_, ui::Glyph::Grid, !s.isListView);
    styleToggle(listButton_, ui::Glyph::AlignLeft, s.isListView);
  }
  rebuildChips();
  banner_->setVisible(s.isReorderMode);
  banner_->setTitle(QStringLiteral("จัดเรียงลำดับสินค้าหลัก (%1 รายการ)").arg(s.reorderItems.size()));
  banner_->setSaving(s.isSavingReorder);
  selectionBar_->setVisible(s.isMultiSelectMode);
  selectionCount_->setText(QStringLiteral("เลือกแล้ว %1 รายการ").arg(s.selectedIds.size()));
  std::vector<int> shown = s.visiblePlaces();
  selectAll_->setText(s.allVisibleSelected(qsizetype(shown.size())) ? QStringLiteral("ล้างทั้งหมด")
                                                                    : QStringLiteral("เลือกทั้งหมด"));
  rebuildBody(std::move(shown));
  fab_->setState(s.isToolsOpen, s.isMultiSelectMode, int(s.selectedIds.size()));
  fab_->setVisible(!s.isReorderMode);
  placeFloating();
}

void MasterProductScreen::placeFloating() {
  fab_->adjustSize();
  const QSize hint = fab_->sizeHint().expandedTo(fab_->minimumSizeHint());
  fab_->resize(hint);
  fab_->move(bodyHost_->width() - hint.width() - 16, bodyHost_->height() - hint.height() - 16);
  fab_->raise();  // The last row scrolls clear of the buttons.
  canvas_->setFloatingRoom(fab_->isVisibleTo(this) ? hint.height() + 16 + 8 : 0);
}

void MasterProductScreen::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  placeFloating();
  canvas_->relayout(false);
}

void MasterProductScreen::openManageCategoriesModal() {
  const QString brand = state_->brandId.value_or(QString());
  if (brand.isEmpty()) return;
  std::weak_ptr<MasterProductScreenState> weak = state_;
  const std::optional<QString> selected =
      state_->selectedCategoryId == Screen::kAll ? std::nullopt : std::optional<QString>(state_->selectedCategoryId);
  startDetached(menu::ManageCategoriesModal::show(
      this, brand, state_->categories,
      [weak](QList<QVariantMap> list) {
        if (auto s = weak.lock()) s->onCategoriesChanged(list);
      },
      [weak](QString id) {
        if (auto s = weak.lock()) s->onCategoryDeleted(id);
      },
      selected, true,
      [weak](std::optional<QString> id) {
        if (auto s = weak.lock()) s->onSelectedCategoryChanged(id);
      }));
}

namespace {
// A write started without waiting for its outcome (the state reports it).
QCoro::Task<> detachedWrite(QCoro::Task<bool> write) { co_await std::move(write); }

QCoro::Task<> showEditor(QPointer<QWidget> context, menu::AddMasterProductModal::Params p) {
  if (!context) co_return;
  ui::ResponsiveModalOptions o;
  o.mobileTopRadius = 28;
  o.mobileBackgroundColor = QColor::fromRgba(rpal::kNearWhite);
  // Only the editor's own controls close it: it asks before losing input.
  o.barrierDismissible = false;
  auto shown = ui::showResponsiveModal(context, [p] { return new menu::AddMasterProductModal(p); },
                                       menu::AddMasterProductModal::kMaxWidth, o);
  co_await std::move(shown);
}

QCoro::Task<> runImport(QPointer<QWidget> context, std::weak_ptr<MasterProductScreenState> weak, QString token,
                        QString brand, QList<QVariantMap> categories, QSet<QString> barcodes) {
  if (!context) co_return;
  auto picking = AdminImportDialog::show(context, token, brand, categories, barcodes);
  const std::optional<QVariantMap> picked = co_await std::move(picking);
  auto s = weak.lock();
  if (!s || !picked) co_return;
  auto job = s->importProducts(*picked);
  co_await std::move(job);
}
}  // namespace

void MasterProductScreen::openMasterFormModal(std::optional<QVariantMap> initialProductData) {
  if (!state_->brandId) return;
  menu::AddMasterProductModal::Params p;
  p.brandId = *state_->brandId;
  p.categories = state_->categories;
  p.product = initialProductData;
  p.preselectedCategoryId = state_->editorPreselection();
  std::weak_ptr<MasterProductScreenState> weak = state_;
  const QString id = initialProductData ? productId(*initialProductData) : QString();
  p.onSave = [weak, id](QVariantMap product) {
    auto s = weak.lock();
    if (!s) return;
    if (id.isEmpty()) {
      const QString category = read::text(product.value("category_id"));
      if (!category.isEmpty()) s->lastNewProductCategoryId = category;
    } else {
      product.insert(QStringLiteral("id"), id);
    }
    startDetached(detachedWrite(s->saveMasterProductData(product)));
  };
  if (!id.isEmpty())
    p.onDelete = [weak, id] {
      if (auto s = weak.lock()) startDetached(detachedWrite(s->deleteMasterProductData(id)));
    };
  p.onCategoriesChanged = [weak](QList<QVariantMap> list) {
    if (auto s = weak.lock()) s->setState([s, list] { s->categories = list; });
  };
  startDetached(showEditor(this, p));
}

void MasterProductScreen::openCloudImportModal() {
  startDetached(runImport(this, state_, state_->authToken.value_or(QString()), state_->brandId.value_or(QString()),
                          state_->categories, state_->existingBarcodes()));
}

}  // namespace qv::retail
