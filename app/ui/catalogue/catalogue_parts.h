// The pieces the catalogue screens (the food menu, the retail goods, the
// tables) build their pages from: the toast hook onto the overlay card, the
// header's view buttons, a dialog's card, the category chips with
// their counts, the multi-select bar, the slot that shows the loading,
// empty, reorder or grid view, the floating buttons' place, the rows of a
// reorder list and the trash zone of a drag.
#pragma once

#include <QFrame>
#include <QList>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <QWidget>
#include <functional>

#include "ui/app_icons.h"
#include "ui/catalogue/catalogue_state.h"
#include "ui/catalogue/drop_target.h"
#include "ui/widgets/question_dialog.h"

class QAbstractButton;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace qv::ui {
class ChipStrip;
class FloatingToolsAndAddFab;
class ReorderDragController;
}  // namespace qv::ui

namespace qv::ui::catalogue {

// A state's toasts shown over the screen's window (none once it is gone).
std::function<void(Toast, QString)> toastHook(QPointer<QWidget> screen);

// A square header or bar button with a slate glyph.
QToolButton* toolButton(Glyph glyph, const QString& name, const QString& tip, QSize size, int iconPx, QRgb iconColor);
// A grid/list switch's button on (dark, white glyph) or off (clear, slate).
void styleToggle(QToolButton* button, Glyph glyph, bool on, int radius);

// A dialog's white card, rounded.
QWidget* dialogCard(const QString& name, int radius, int minimumWidth);
// The delete questions' look on the kit's question: the white card, a bold
// title over a slate subtitle, the slate cancel and the red yes, 8 apart; a
// centred dialog.
form::QuestionLook questionLook(const QString& name, const QString& cancelName, const QString& yesName, double radius,
                                int minimumWidth);
// A delete question (the screen's head and yes in `q`): its message `text`
// in 14 px of `ink` under the head and "ยกเลิก" beside the yes; None once
// the context is gone.
QCoro::Task<form::Answer> deleteQuestion(QPointer<QWidget> context, form::Question q, QString text, QRgb ink,
                                         form::QuestionLook look);

// The category (or zone) chips in a strip that scrolls sideways: one
// button a category with its count, the chosen one dark, or chips of the
// screen's own; built again only when what they show changed.
class ChipRow {
 public:
  // fixedHeight: the chips are 36 px high (else at least 36 px).
  ChipRow(const QString& stripName, QString rowName, QString chipName, bool fixedHeight, int stripHeight = 44);
  ChipStrip* strip() const { return strip_; }
  QWidget* row() const { return row_; }
  QList<QAbstractButton*> buttons() const;
  void show(const QList<Chip>& chips, const QString& chosen, QObject* context,
            const std::function<void(QString)>& onTap);
  // The screen's own chips: a new row, laid out by `fill` (the row shown
  // until then is still row()), only when `key` differs from the last one;
  // false when it did not.
  bool show(const QString& key, const QMargins& margins, int spacing, const std::function<void(QHBoxLayout*)>& fill);

 private:
  ChipStrip* strip_;
  QWidget* row_;
  QString rowName_, chipName_, key_;
  bool fixedHeight_;
};

// The multi-select bar: close, "เลือกแล้ว n รายการ", select all or clear.
class SelectionBar : public QWidget {
  Q_OBJECT
 public:
  // prefix: the object names' start ("menu" gives "menu_selection_bar", ...).
  SelectionBar(const QString& prefix, QToolButton* close, std::function<void()> onClose,
               std::function<void()> onSelectAll, QWidget* parent = nullptr);
  void showCount(int selected, bool allSelected);
  QToolButton* selectAllButton() const { return selectAll_; }

 private:
  QLabel* count_;
  QToolButton* selectAll_;
};

// The grid's scroll area (the kit's thin bar, no frame, no side scrolling)
// and the long-press drag of its tiles within the screen's content.
QScrollArea* gridScroll(const QString& name);
ReorderDragController* tileDrag(QWidget* content, qint64 longPressMs);
// The page frame filling the screen, edge to edge.
void fill(QWidget* screen, QWidget* page);

// The loading or error scene, and the empty view with its mark.
QWidget* loadingView(const QString& text, const QString& name);
QWidget* emptyView(const QString& name, Glyph glyph, const QString& text);

// The body under the bars: one view at a time. The kept view (the grid's
// scroll area) is hidden when another comes; any other goes. A status view
// (loading, error, empty) of the same name as the one shown stays, so a
// loading scene is not restarted by every redraw.
class BodySlot {
 public:
  BodySlot(QWidget* host, QWidget* kept);
  QWidget* host() const { return host_; }
  QWidget* current() const { return view_; }
  // False when `next` was a copy of the status view shown (it is deleted);
  // fresh: it replaces the view shown whatever its name.
  bool put(QWidget* next, bool fresh = false);

 private:
  QWidget* host_;
  QVBoxLayout* layout_;
  QWidget* kept_;
  QWidget* view_ = nullptr;
};

// The floating buttons at the host's bottom right; gives the room the last
// row needs to scroll clear of them (0 when they are hidden).
int placeFloating(FloatingToolsAndAddFab* fab, QWidget* host, const QWidget* screen);

// A reorder list: a row widget a row (makeRow gets the row and its rank
// from 1), each lifted by its own long-press drag; a drop that changed the
// order reports the row's place before and after (in `current()`, the list
// as the state holds it). *drag gets the list's controller.
struct ReorderListSpec {
  QString name;
  QMargins margins;
  int longPressMs = 250;
  // The drag id of a row without id: fallbackPrefix + its place.
  QString fallbackPrefix;
};
QWidget* reorderList(const ReorderListSpec& spec, const QList<QVariantMap>& rows,
                     const std::function<QWidget*(const QVariantMap&, int rank)>& makeRow, QObject* context,
                     std::function<QList<QVariantMap>()> current, std::function<void(int from, int to)> onMoved,
                     ReorderDragController** drag);
// A reorder row's white frame and its picture (or the glyph without one).
QFrame* reorderRowFrame(const QString& name, int height);
QLabel* reorderPicture(const QString& url, int decodeWidth, Glyph fallback, int fallbackPx);

// The bar a dragged tile is dropped on to delete it; warms to red while the
// tile is over it.
class TrashZone : public DropTarget {
  Q_OBJECT
 public:
  static constexpr qint64 kFadeMs = 140;
  TrashZone(QString idleText, QString hotText, QWidget* parent = nullptr);
  QString text() const { return isHot() ? hotText_ : idleText_; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QString idleText_, hotText_;
};

}  // namespace qv::ui::catalogue
