// "/discount": the store's promotions as a grid of cards with search, the
// scope filter, the editor behind the "+" button and deletion.
#pragma once

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include "retail/discount_screen_state.h"

class QGridLayout;
class QLabel;
class QLineEdit;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QPushButton;

namespace qv::retail {

class AddDiscountModal;

class DiscountScreen : public QWidget {
  Q_OBJECT
 public:
  explicit DiscountScreen(QWidget* parent = nullptr);

  DiscountScreenState* state() const { return state_; }
  // Tiles at most 130 wide and 164 high, 8 apart.
  static int gridColumns(double width);
  static constexpr int kTileHeight = 164;
  static constexpr int kTileMaxWidth = 130;
  static constexpr int kTileGap = 8;

  QCoro::Task<> openAddDiscountModal();
  QCoro::Task<> confirmDelete(QString id);
  // The editor while it is open.
  AddDiscountModal* editor() const;

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void showEvent(QShowEvent* e) override;

 private:
  void rebuild();
  // The grid holds cards for the rows in view only; the rest is space.
  void rebuildGrid();
  void placeVisibleCards();
  QWidget* buildHeader();
  QWidget* buildEmptyState(bool none);
  QWidget* buildDiscountCard(const QVariantMap& discount, int width);
  void showScopeMenu();
  void close();

  DiscountScreenState* state_;
  QLineEdit* search_ = nullptr;
  QToolButton* filter_ = nullptr;
  QStackedWidget* body_ = nullptr;
  QWidget* loadingPage_ = nullptr;
  QLabel* loadingText_ = nullptr;
  QWidget* emptyPage_ = nullptr;
  QWidget* noMatchPage_ = nullptr;
  QScrollArea* gridArea_ = nullptr;
  QWidget* gridHost_ = nullptr;
  QPushButton* fab_ = nullptr;
  QPointer<AddDiscountModal> editor_;
  QList<QVariantMap> shown_;
  QHash<int, QWidget*> cards_;
  int columns_ = 1;
  int tileWidth_ = kTileMaxWidth;
};

}  // namespace qv::retail
