// Elements shared by reorderable lists.
#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QIcon>
#include <QList>
#include <QPointF>
#include <QPointer>
#include <QWidget>
#include <functional>

class QLabel;
class QVBoxLayout;

namespace qv::ui {

class Tween;

// The small "#n" chip of a row's position (callers pass index + 1).
class SortOrderRankBadge : public QWidget {
 public:
  explicit SortOrderRankBadge(int rank, QWidget* parent = nullptr);
  void setRank(int rank);
  QString text() const { return QStringLiteral("#%1").arg(rank_); }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  int rank_;
};

// A row that glides from where it was drawn to its new layout place. The
// caller places it with setLayoutOffset (in its parent's coordinates).
class IosSlideAnimationItem : public QWidget {
  Q_OBJECT
 public:
  static constexpr qint64 kSlideMs = 240;
  explicit IosSlideAnimationItem(QWidget* child, QWidget* parent = nullptr);
  void setLayoutOffset(const QPointF& offset, bool animate = true);
  QPointF layoutOffset() const { return layout_; }
  // Where the row is drawn now, relative to its layout place.
  QPointF currentShift() const;
  QWidget* child() const { return child_; }

 protected:
  void resizeEvent(QResizeEvent*) override;

 private:
  void applyPosition();
  QWidget* child_;
  Tween* slide_;
  QPointF layout_;
  QPointF slideOffset_;
  bool placed_ = false;
};

// The banner over a list in reorder mode: swap icon, title over subtitle,
// "ยกเลิก" and a green save button. While saving both buttons are disabled
// and the save button shows a small progress circle.
class ReorderModeBanner : public QWidget {
  Q_OBJECT
 public:
  ReorderModeBanner(QString title, QString subtitle, bool saving, std::function<void()> onCancel,
                    std::function<void()> onSave, QWidget* parent = nullptr);
  void setTitle(const QString& title);
  void setSubtitle(const QString& subtitle);
  void setSaving(bool saving);
  bool isSaving() const { return saving_; }
  QAbstractButton* cancelButton() const { return cancel_; }
  QAbstractButton* saveButton() const { return save_; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  class SaveButton;
  QLabel* title_;
  QLabel* subtitle_;
  QAbstractButton* cancel_;
  QAbstractButton* save_;  // a SaveButton
  bool saving_ = false;
};

// One entry of the tools card of FloatingToolsAndAddFab.
struct FloatingToolAction {
  QString label;
  QIcon icon;
  QColor color;
  std::function<void()> onTap;
};

// The floating button group of a list screen. In selection mode one wide red
// delete button labelled with the count; otherwise, right-aligned, the tools
// card (when open) over a row of the small tools button and the add button.
// The screen owns the flags and calls setState when they change. The tags
// name the three buttons (their object names) so screens can find them.
class FloatingToolsAndAddFab : public QWidget {
  Q_OBJECT
 public:
  struct Config {
    bool toolsOpen = false;
    bool selectionMode = false;
    int selectedCount = 0;
    std::function<void()> onToggleTools;
    std::function<void()> onDeleteSelected;
    std::function<void()> onAdd;
    QString addTag;
    QString deleteTag;
    QString toolsTag;
    QList<FloatingToolAction> actions;
  };
  explicit FloatingToolsAndAddFab(Config config, QWidget* parent = nullptr);
  // Rebuilds the group for new flags and count.
  void setState(bool toolsOpen, bool selectionMode, int selectedCount);
  void setActions(QList<FloatingToolAction> actions);
  const Config& config() const { return config_; }
  // Null when not shown in the current state.
  QAbstractButton* addButton() const { return add_; }
  QAbstractButton* toolsButton() const { return tools_; }
  QAbstractButton* deleteButton() const { return delete_; }
  QWidget* toolsCard() const { return card_; }
  QList<QAbstractButton*> actionEntries() const;

 private:
  void rebuild();
  Config config_;
  QVBoxLayout* column_;
  QPointer<QAbstractButton> add_;
  QPointer<QAbstractButton> tools_;
  QPointer<QAbstractButton> delete_;
  QPointer<QWidget> card_;
  QWidget* content_ = nullptr;
};

// The lifted image of a dragged row: the child at the given size, clipped to
// radius 16, drawn at 1.04 times with two soft shadows on a transparent
// surface. It takes no pointer input. The widget is larger than the box by a
// margin for the shadows; boxOrigin() is where the unscaled box lies in it.
class IosDragFeedbackCard : public QWidget {
 public:
  static constexpr double kScale = 1.04;
  static constexpr double kRadius = 16;
  IosDragFeedbackCard(QWidget* child, double width, double height, QWidget* parent = nullptr);
  QPoint boxOrigin() const { return {margin_, margin_}; }
  QSizeF boxSize() const { return box_; }
  // Where the lifted (grown) item is drawn, in the card's own coordinates.
  QRectF drawnBox() const;
  QWidget* child() const { return child_; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QWidget* child_;
  QSizeF box_;
  int margin_;
};

}  // namespace qv::ui
