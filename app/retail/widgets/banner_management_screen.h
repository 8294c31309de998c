// "/banner": the storefront's 2:1 slideshow pictures as a grid with their
// active state, the editor for a new or tapped banner, and deletion.
#pragma once

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include "retail/banner_management_screen_state.h"

class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;

namespace qv::retail {

class AddBannerModal;

class BannerManagementScreen : public QWidget {
  Q_OBJECT
 public:
  explicit BannerManagementScreen(QWidget* parent = nullptr);

  BannerManagementScreenState* state() const { return state_; }
  QCoro::Task<> openAddBannerModal(std::optional<QVariantMap> initialBannerData = std::nullopt);
  QCoro::Task<> confirmDeleteBanner(QVariantMap banner);
  AddBannerModal* editor() const;

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void showEvent(QShowEvent* e) override;

 private:
  void rebuild();
  void buildBannerGrid();
  QWidget* buildBannerCard(const QVariantMap& banner, QSize size);
  void close();

  BannerManagementScreenState* state_;
  QLabel* count_ = nullptr;
  QStackedWidget* body_ = nullptr;
  QWidget* loadingPage_ = nullptr;
  QWidget* emptyPage_ = nullptr;
  QScrollArea* gridArea_ = nullptr;
  QWidget* gridHost_ = nullptr;
  QPushButton* fab_ = nullptr;
  QPointer<AddBannerModal> editor_;
  int gridWidth_ = -1;
};

}  // namespace qv::retail
