// The theme screen of the route "/theme": the store's customer-page themes
// as phone drawings in a grid by the width, a category menu in the header,
// the theme in use marked, and the owner's switch to another theme after a
// confirm dialog.
#pragma once

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

class QLabel;
class QScrollArea;
class QStackedWidget;

namespace qv {

class ThemeSelectionScreenState;
struct ShopTheme;

namespace ui {
class ZarvoPosPageHeader;
class ZarvoPosLoading;
}  // namespace ui

// The cards laid out by the grid rule of the width they are given.
class ThemeGridView : public QWidget {
  Q_OBJECT
 public:
  explicit ThemeGridView(ThemeSelectionScreenState* state, QWidget* parent = nullptr);
  void rebuild();
  int columns() const { return columns_; }
  QList<QWidget*> cards() const { return cards_; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override { return {980, heightForWidth(980)}; }

 signals:
  void chosen(int index);

 protected:
  void resizeEvent(QResizeEvent*) override;

 private:
  void place();
  ThemeSelectionScreenState* state_;
  QList<QWidget*> cards_;
  int columns_ = 0;
};

class ThemeSelectionScreen : public QWidget {
  Q_OBJECT
 public:
  explicit ThemeSelectionScreen(QWidget* parent = nullptr);
  ~ThemeSelectionScreen() override;

  ThemeSelectionScreenState* state() const { return state_; }
  ThemeGridView* grid() const { return grid_; }
  // A card's tap: the confirm dialog for a theme that can be chosen.
  QCoro::Task<> choose(int visibleIndex);
  void openCategoryMenu();

  static inline const QString kTitle = QStringLiteral("MY THEMES");
  static inline const QString kConfirmTitle = QStringLiteral("ยืนยันการเลือกใช้ธีม");
  static inline const QString kConfirmButton = QStringLiteral("ยืนยันเลือกใช้");
  static inline const QString kInUse = QStringLiteral("กำลังใช้งาน");
  static inline const QString kChoose = QStringLiteral("เลือกใช้");

 private:
  void redraw();
  ThemeSelectionScreenState* state_;
  ui::ZarvoPosPageHeader* header_ = nullptr;
  QStackedWidget* body_ = nullptr;
  ThemeGridView* grid_ = nullptr;
  QWidget* filter_ = nullptr;
  bool choosing_ = false;
};

}  // namespace qv
