// The row of category chips above the product grid: a tap selects, a long
// press lifts a chip to reorder the row live, and the add button at the end
// opens the quick add. The row keeps its own copy of the list so the order
// can change under the pointer; the new order is handed on when a drag ends.
#pragma once

#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <QWidget>
#include <functional>
#include <optional>

class QHBoxLayout;
class QScrollArea;
class QLabel;

namespace qv {
class Timer;
}

namespace qv::ui {

class CategoryChip;

class CategoryList : public QWidget {
  Q_OBJECT
 public:
  static constexpr qint64 kLongPressMs = 350;
  static constexpr qint64 kReorderThrottleMs = 160;

  struct Params {
    QList<QVariantMap> categories;
    QString selectedCategoryId;
    std::function<void(const QString&)> onCategorySelected;
    // Empty: no add button.
    std::function<void()> onQuickAdd;
    // Empty: chips cannot be lifted.
    std::function<void(const QList<QVariantMap>&)> onCategoriesReordered;
    bool wide = true;
  };

  explicit CategoryList(QWidget* parent = nullptr);
  ~CategoryList() override;

  // New parameters from a rebuild; during a drag the shown order stays.
  void setParams(Params params);

  // One live move of the dragged chip onto the target's place.
  bool liveReorderCategory(const QString& dragged, const QString& target);
  // Ends a drag; reports the new order when it changed.
  void finalizeReorder();
  // Lifts a chip (what the long press does).
  bool lift(const QString& id);

  QList<QVariantMap> liveCategories() const { return live_; }
  std::optional<QString> draggingCategoryId() const { return dragging_; }
  QStringList shownIds() const;
  QWidget* addButton() const;
  QWidget* chipFor(const QString& id) const;
  // Whether a chip under the pointer takes the dragged one.
  static bool accepts(const QString& dragged, const QString& target);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void rebuildChips();
  void restyle();
  void pointerMoved(const QPoint& globalPos);

  Params params_;
  QList<QVariantMap> live_;
  std::optional<QString> dragging_;
  std::optional<QString> lastTarget_;
  qint64 lastReorderAt_ = 0;
  bool orderChanged_ = false;

  QScrollArea* scroll_;
  QWidget* row_;
  QHBoxLayout* rowLayout_;
  QList<CategoryChip*> chips_;
  CategoryChip* add_;
  qv::Timer* pressTimer_;
  QPointer<CategoryChip> pressed_;
  QString enteredId_;
  QLabel* ghost_ = nullptr;
};

}  // namespace qv::ui
