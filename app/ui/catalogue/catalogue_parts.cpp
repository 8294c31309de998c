/*
 * Builds the shared widgets of the catalogue screens and holds the logic that spares them needless
 * rebuilding. The chip row compares a key of what it shows, and the body slot compares object
 * names, before either replaces a widget. Most builders return a widget without a parent, which
 * belongs to the caller until a layout or a host takes it in. Callbacks that may run late hold a
 * guarded pointer or are tied to a context object, so they fall silent when the screen goes.
 */
#include "ui/catalogue/catalogue_parts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/value_reader.h"
#include "ui/app_toast.h"
#include "ui/chip_strip.h"
#include "ui/image_loader.h"
#include "ui/layout.h"
#include "ui/reorder_drag_controller.h"
#include "ui/reorder_ui_widgets.h"
#include "ui/responsive_modal.h"
#include "ui/theme_tokens.h"
#include "ui/colour_scale.h"
#include "ui/widgets/form_kit.h"
#include "ui/zarvopos_loading.h"

namespace qv::ui::catalogue {

namespace tok = ui::colors;

std::function<void(Toast, QString)> toastHook(QPointer<QWidget> screen) {
  // The screen is checked at each call, not when the hook is made, so a state may keep the hook
  // longer than the screen lives.
  return [screen](Toast kind, QString message) {
    if (!screen) return;
    ::AppToast::feedback(screen->window(), kind, message);
  };
}

QToolButton* toolButton(Glyph glyph, const QString& name, const QString& tip, QSize size, int iconPx, QRgb iconColor) {
  auto* b = new QToolButton;
  b->setObjectName(name);
  b->setIcon(glyphIcon(glyph, QColor::fromRgba(iconColor)));
  b->setIconSize({iconPx, iconPx});
  b->setFixedSize(size);
  b->setToolTip(tip);
  b->setCursor(Qt::PointingHandCursor);
  return b;
}

void styleToggle(QToolButton* b, Glyph glyph, bool on, int radius) {
  b->setIcon(glyphIcon(glyph, QColor::fromRgba(on ? ui::scale::kWhite : tok::kSlate500)));
  b->setStyleSheet(QStringLiteral("QToolButton{background:%1;border:none;border-radius:%2px;}")
                       .arg(on ? css(tok::kSlate900) : QStringLiteral("transparent"))
                       .arg(radius));
}

QWidget* dialogCard(const QString& name, int radius, int minimumWidth) {
  auto* card = new QWidget;
  card->setObjectName(name);
  card->setAttribute(Qt::WA_StyledBackground);
  // The #name selector keeps the background and radius off the widgets inside the card, so the
  // name must be usable in a style sheet as it stands.
  card->setStyleSheet(
      QStringLiteral("#%1{background:%2;border-radius:%3px;}").arg(name, css(ui::scale::kWhite)).arg(radius));
  card->setMinimumWidth(minimumWidth);
  return card;
}

form::QuestionLook questionLook(const QString& name, const QString& cancelName, const QString& yesName, double radius,
                                int minimumWidth) {
  form::QuestionLook look;
  look.name = name;
  look.noName = cancelName;
  look.yesName = yesName;
  look.radius = radius;
  look.minimumWidth = minimumWidth;
  look.padding = {22, 20, 22, 20};
  look.head.title = {18, 800};
  look.head.titleFit = form::Fit::Natural;
  look.head.subtitle = {12, QFont::Normal, tok::kSlate500};
  look.head.subtitleFit = form::Fit::Natural;
  look.noLook = form::outlined(tok::kSlate500, ui::scale::kSlate200);
  look.yesLook = form::filled(tok::kError);
  look.buttonSpacing = 8;
  // The reset has to come before asDialog, which it would otherwise clear.
  look.modal = {};
  look.modal.asDialog = true;
  return look;
}

// The arguments are taken by value because the coroutine can be suspended while the question is
// open, when references to a caller's locals could dangle. The message goes after any lines
// already in q, and the cancel text replaces the one q came with.
QCoro::Task<form::Answer> deleteQuestion(QPointer<QWidget> context, form::Question q, QString text, QRgb ink,
                                         form::QuestionLook look) {
  if (!context) co_return form::Answer::None;
  q.lines << form::QuestionLine{text, {14, QFont::Normal, ink}};
  q.no = QStringLiteral("ยกเลิก");
  auto asked = form::ask(context, q, look);
  co_return co_await std::move(asked);
}

// ------------------------------------------------------------------------ chips

ChipRow::ChipRow(const QString& stripName, QString rowName, QString chipName, bool fixedHeight, int stripHeight)
    : strip_(new ChipStrip),
      row_(new QWidget),
      rowName_(std::move(rowName)),
      chipName_(std::move(chipName)),
      fixedHeight_(fixedHeight) {
  // An empty row stands in the strip from the start, so row() and buttons() can be used before the
  // first show().
  row_->setObjectName(rowName_);
  strip_->setObjectName(stripName);
  strip_->setFixedHeight(stripHeight);
  strip_->setRow(row_);
}

QList<QAbstractButton*> ChipRow::buttons() const { return row_->findChildren<QAbstractButton*>(); }

bool ChipRow::show(const QString& key, const QMargins& margins, int spacing,
                   const std::function<void(QHBoxLayout*)>& fill) {
  // key_ starts empty, so an empty key on the first call counts as unchanged and builds nothing.
  if (key == key_) return false;
  key_ = key;
  auto* row = new QWidget;
  row->setObjectName(rowName_);
  auto* h = new QHBoxLayout(row);
  h->setContentsMargins(margins);
  h->setSpacing(spacing);
  // row_ is replaced only after this call, so fill can still read the old row through row() or
  // buttons(). The stretch that follows keeps the chips at the left.
  fill(h);
  h->addStretch();
  row_ = row;
  strip_->setRow(row);
  return true;
}

void ChipRow::show(const QList<Chip>& chips, const QString& chosen, QObject* context,
                   const std::function<void(QString)>& onTap) {
  // The key holds the chosen id and each chip's id, name and count. The separator keeps the parts
  // distinct: without it, name "A1" with count 2 and name "A" with count 12 would both end in
  // "A12". onTap and context are not part of it, so an unchanged list keeps the callbacks of the
  // call that built it.
  QStringList key{chosen};
  for (const Chip& c : chips) key << c.id << c.name << QString::number(c.count);
  show(key.join(QChar(0x1f)), {0, 4, 0, 4}, 8, [&](QHBoxLayout* h) {
    for (const Chip& c : chips) {
      auto* b = form::button(
          QStringLiteral("%1 (%2)").arg(c.name).arg(c.count),
          c.id == chosen ? form::filled(tok::kSlate900) : form::outlined(tok::kSlate500, ui::scale::kSlate200));
      b->setObjectName(chipName_);
      b->setProperty("category_id", c.id);
      if (fixedHeight_)
        b->setFixedHeight(36);
      else
        b->setMinimumHeight(36);
      // Copied for the click handler, which runs long after the loop's reference to the chip has
      // ended.
      const QString id = c.id;
      QObject::connect(b, &QPushButton::clicked, context, [onTap, id] { onTap(id); });
      h->addWidget(b);
    }
  });
}

// -------------------------------------------------------------- selection bar

SelectionBar::SelectionBar(const QString& prefix, QToolButton* close, std::function<void()> onClose,
                           std::function<void()> onSelectAll, QWidget* parent)
    : QWidget(parent) {
  setObjectName(prefix + QStringLiteral("_selection_bar"));
  // Both callbacks are called without a test, so neither may be an empty std::function.
  connect(close, &QToolButton::clicked, this, [onClose] { onClose(); });
  count_ = form::label({}, {14, QFont::Bold});
  count_->setObjectName(prefix + QStringLiteral("_selection_count"));
  selectAll_ = new QToolButton;
  selectAll_->setObjectName(prefix + QStringLiteral("_select_all"));
  selectAll_->setToolButtonStyle(Qt::ToolButtonTextOnly);
  connect(selectAll_, &QToolButton::clicked, this, [onSelectAll] { onSelectAll(); });
  // The count takes all the spare width, which pushes the select-all button to the right edge.
  setLayout(row({close, item(count_, 1), selectAll_}, 8, {4, 0, 4, 0}));
}

void SelectionBar::showCount(int selected, bool allSelected) {
  count_->setText(QStringLiteral("เลือกแล้ว %1 รายการ").arg(selected));
  selectAll_->setText(allSelected ? QStringLiteral("ล้างทั้งหมด") : QStringLiteral("เลือกทั้งหมด"));
}

// ----------------------------------------------------------------------- body

QScrollArea* gridScroll(const QString& name) {
  auto* s = new QScrollArea;
  s->setObjectName(name);
  s->verticalScrollBar()->setStyleSheet(thinScrollBarSheet());
  s->setFrameShape(QFrame::NoFrame);
  // The content follows the viewport's width, which matters because there is no horizontal bar to
  // reach anything beyond it.
  s->setWidgetResizable(true);
  s->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  return s;
}

ReorderDragController* tileDrag(QWidget* content, qint64 longPressMs) {
  // Owned by the content, so the controller goes when the content does.
  auto* drag = new ReorderDragController(content);
  drag->setLongPressMs(longPressMs);
  drag->setReportEveryMove(false);
  return drag;
}

void fill(QWidget* screen, QWidget* page) {
  // The screen must not have a layout yet, as Qt does not install a second one on a widget.
  auto* outer = new QVBoxLayout(screen);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(page);
}

QWidget* loadingView(const QString& text, const QString& name) {
  auto* v = new ZarvoPosLoading(text, false);
  v->setObjectName(name);
  return v;
}

QWidget* emptyView(const QString& name, Glyph glyph, const QString& text) {
  auto* v = new QWidget;
  v->setObjectName(name);
  auto* icon = form::mark(form::glyphMark(glyph, ui::scale::kSlate400, tok::kSlate100, 88, 44, 44));
  auto* label = form::label(text, {15, QFont::DemiBold, tok::kSlate500});
  // Equal stretches above and below hold the glyph and the text at mid-height.
  v->setLayout(column({stretch(), item(icon, 0, Qt::AlignHCenter), item(label, 0, Qt::AlignHCenter), stretch()}, 12));
  return v;
}

BodySlot::BodySlot(QWidget* host, QWidget* kept) : host_(host), layout_(new QVBoxLayout(host)), kept_(kept) {
  layout_->setContentsMargins(0, 0, 0, 0);
}

// Putting the view already shown changes nothing and gives true. On false, `next` is about to be
// deleted, so the caller must go on with current() instead.
bool BodySlot::put(QWidget* next, bool fresh) {
  if (next == view_) return true;
  // Names decide what counts as a copy: a second view named "x_loading" is dropped while one of
  // that name is shown. Unnamed views and the kept view are exempt, so they are put in whenever
  // they differ from the one shown.
  if (!fresh && view_ && next != kept_ && view_ != kept_ && view_->objectName() == next->objectName() &&
      !next->objectName().isEmpty()) {
    next->deleteLater();
    return false;
  }
  if (view_) {
    layout_->removeWidget(view_);
    // A view that goes is hidden at once: until its deferred delete it
    // would still be painted (and a loading scene animated) under the new one.
    view_->hide();
    // The kept view stays a hidden child of the host, ready to be put back. Deferring the delete
    // of any other lets a view be replaced from within one of its own signals.
    if (view_ != kept_) view_->deleteLater();
  }
  layout_->addWidget(next);
  // Needed for the kept view, which was hidden explicitly and would not reappear just by joining
  // the layout.
  next->show();
  view_ = next;
  return true;
}

// Places the buttons from the host's present size, so it has to be called again when the host or
// the buttons change size. In a host of 400 by 800, buttons of 56 by 120 go to (328, 664), and the
// room returned is 120 + 16 + 8 = 144.
int placeFloating(FloatingToolsAndAddFab* fab, QWidget* host, const QWidget* screen) {
  fab->adjustSize();
  const QSize hint = fab->sizeHint().expandedTo(fab->minimumSizeHint());
  fab->resize(hint);
  fab->move(host->width() - hint.width() - 16, host->height() - hint.height() - 16);
  fab->raise();
  // isVisibleTo() asks whether the buttons would show if the screen did, so the answer is right
  // even before the screen itself is shown.
  return fab->isVisibleTo(screen) ? hint.height() + 16 + 8 : 0;
}

// --------------------------------------------------------------- reorder list

QWidget* reorderList(const ReorderListSpec& spec, const QList<QVariantMap>& rows,
                     const std::function<QWidget*(const QVariantMap&, int rank)>& makeRow, QObject* context,
                     std::function<QList<QVariantMap>()> current, std::function<void(int from, int to)> onMoved,
                     ReorderDragController** dragOut) {
  auto* list = new QWidget;
  list->setObjectName(spec.name);
  auto* v = new QVBoxLayout(list);
  v->setContentsMargins(spec.margins);
  v->setSpacing(8);
  auto* drag = new ReorderDragController(list);
  drag->setLongPressMs(spec.longPressMs);
  drag->setRows(rows);
  int i = 0;
  for (const QVariantMap& p : rows) {
    QWidget* row = makeRow(p, ++i);
    v->addWidget(row);
    // i has already been raised for the rank, hence the i - 1 below: the first row has rank 1 and,
    // without an id, the drag id fallbackPrefix + "0".
    const QString id = read::text(p.value(QStringLiteral("id")));
    drag->attach(row, id.isEmpty() ? spec.fallbackPrefix + QString::number(i - 1) : id);
  }
  v->addStretch();
  // The drop is handled through a queued call, by which time the list and its controller may be
  // gone. Queuing also lets the controller finish its own work first, since onMoved may lead to
  // the list being rebuilt.
  QPointer<ReorderDragController> guard = drag;
  const auto idOf = [](const QVariantMap& m) { return read::text(m.value(QStringLiteral("id"))); };
  QObject::connect(
      drag, &ReorderDragController::dragEnded, context,
      [guard, current, onMoved, idOf](const QString& id, bool cancelled) {
        if (cancelled || !guard || !guard->orderChanged()) return;
        // Dragging A behind C in A B C D leaves B C A D, which reports from 0 to 2. The first
        // place is looked up in the state's list at the time of the drop, not in the rows the list
        // was built from; if the row has left the state meanwhile, from stays -1 and nothing is
        // reported.
        int from = -1, to = -1;
        const QList<QVariantMap> before = current();
        for (int k = 0; k < before.size(); ++k)
          if (idOf(before[k]) == id) from = k;
        const QList<QVariantMap>& after = guard->rows();
        for (int k = 0; k < after.size(); ++k)
          if (idOf(after[k]) == id) to = k;
        if (from >= 0 && to >= 0 && from != to) onMoved(from, to);
      },
      Qt::QueuedConnection);
  *dragOut = drag;
  return list;
}

QFrame* reorderRowFrame(const QString& name, int height) {
  auto* row = new QFrame;
  row->setObjectName(name);
  row->setAttribute(Qt::WA_StyledBackground);
  row->setStyleSheet(QStringLiteral("#%1{background:%2;border:1px solid %3;border-radius:12px;}")
                         .arg(name, css(ui::scale::kWhite), css(ui::scale::kSlate200)));
  row->setFixedHeight(height);
  return row;
}

QLabel* reorderPicture(const QString& url, int decodeWidth, Glyph fallback, int fallbackPx) {
  auto* pic = new QLabel;
  pic->setFixedSize(44, 44);
  // An empty url and a null image from the cache both end at the fallback glyph.
  const QImage img = url.isEmpty() ? QImage() : ImageLoader::cached(url, decodeWidth);
  if (!img.isNull())
    pic->setPixmap(QPixmap::fromImage(img.scaled(44, 44, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation)));
  else
    pic->setPixmap(glyphIcon(fallback, QColor::fromRgba(ui::scale::kSlate400)).pixmap(fallbackPx, fallbackPx));
  // Centring does the cropping: a 200 by 100 picture is scaled to 88 by 44, and the 44 px label
  // cuts 22 px from either side.
  pic->setAlignment(Qt::AlignCenter);
  return pic;
}

// ------------------------------------------------------------------ trash zone

TrashZone::TrashZone(QString idleText, QString hotText, QWidget* parent)
    : DropTarget(kFadeMs, parent), idleText_(std::move(idleText)), hotText_(std::move(hotText)) {
  setFixedHeight(64);
}

void TrashZone::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF box = QRectF(rect()).adjusted(16, 6, -16, -6);
  const QColor red = QColor::fromRgba(tok::kError);
  p.setPen(QPen(red, 2));
  p.setBrush(warmed(QColor::fromRgba(ui::scale::kWhite), red));
  p.drawRoundedRect(box, 14, 14);
  // The ink turns white as soon as the zone is hot, together with the wording from text().
  const QColor ink = isHot() ? QColor(Qt::white) : red;
  // The icon's place is fixed from the middle, whatever the text's length. In a zone 400 wide the
  // box runs from 16 to 384, the icon from 90 to 112, and the text starts 8 further on, at 120.
  const QRectF icon(box.center().x() - 110, box.center().y() - 11, 22, 22);
  paintTintedIcon(p, icon, glyphIcon(Glyph::Delete), ink);
  QFont f = font();
  f.setPixelSize(14);
  f.setBold(true);
  p.setFont(f);
  p.setPen(ink);
  p.drawText(box.adjusted(icon.right() - box.left() + 8, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, text());
}

}  // namespace qv::ui::catalogue
