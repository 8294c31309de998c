// "/banner": the storefront's 2:1 slideshow pictures as a grid with their
// active state, the editor for a new or tapped banner, and deletion.
#pragma once

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include "retail/banner_management_screen_state.h"
#include "retail/widgets/promotion_page.h"

class QLabel;

namespace qv::retail {

class AddBannerModal;

class BannerManagementScreen : public PromotionPage {
  Q_OBJECT
 public:
  explicit BannerManagementScreen(QWidget* parent = nullptr);

  BannerManagementScreenState* state() const { return state_; }
  QCoro::Task<> openAddBannerModal(std::optional<QVariantMap> initialBannerData = std::nullopt);
  QCoro::Task<> confirmDeleteBanner(QVariantMap banner);
  AddBannerModal* editor() const;

 private:
  void rebuild() override;
  // F5 reloads also after a failed load.
  void reload() override;
  void layOutGrid() override { buildBannerGrid(); }
  void buildBannerGrid();
  QWidget* buildBannerCard(const QVariantMap& banner, QSize size);

  BannerManagementScreenState* state_;
  QLabel* count_ = nullptr;
  QWidget* emptyPage_ = nullptr;
  QPointer<AddBannerModal> editor_;
  int gridWidth_ = -1;
};

}  // namespace qv::retail
