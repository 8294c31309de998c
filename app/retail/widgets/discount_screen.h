// "/discount": the store's promotions as a grid of cards with search, the
// scope filter, the editor behind the "+" button and deletion.
#pragma once

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include "retail/discount_screen_state.h"
#include "retail/widgets/promotion_page.h"

class QLineEdit;
class QToolButton;

namespace qv::retail {

class AddDiscountModal;

class DiscountScreen : public PromotionPage {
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

 private:
  void rebuild() override;
  // F5 reloads only after a load that went through.
  void reload() override;
  void layOutGrid() override { rebuildGrid(); }
  // The grid holds cards for the rows in view only; the rest is space.
  void rebuildGrid();
  void placeVisibleCards();
  QWidget* buildHeader();
  QWidget* buildEmptyState(bool none);
  QWidget* buildDiscountCard(const QVariantMap& discount, int width);
  void showScopeMenu();

  DiscountScreenState* state_;
  QLineEdit* search_ = nullptr;
  QToolButton* filter_ = nullptr;
  QWidget* emptyPage_ = nullptr;
  QWidget* noMatchPage_ = nullptr;
  QPointer<AddDiscountModal> editor_;
  QList<QVariantMap> shown_;
  QHash<int, QWidget*> cards_;
  int columns_ = 1;
  int tileWidth_ = kTileMaxWidth;
};

}  // namespace qv::retail
