// The banner editor: a 2:1 picture picked from the gallery, cropped and
// uploaded at once, and whether the store front shows it. On save it hands a
// Banner map to its caller and closes; a confirmed delete closes only when
// the caller's delete succeeded.
#pragma once

#include <QImage>
#include <QPointer>
#include <QWidget>
#include <functional>

#include <qcoro/qcorotask.h>

#include "retail/add_banner_modal_state.h"
#include "retail/promotion_requests.h"
#include "retail/widgets/promotion_dialogs.h"
#include "ui/responsive_modal.h"
#include "ui/widgets/image_cropper_helper.h"

class QAbstractButton;
class QLabel;
class QPushButton;

namespace qv::retail {

class AddBannerModal : public QWidget, public ui::DismissGuard {
  Q_OBJECT
 public:
  using SaveCallback = std::function<void(QVariantMap banner)>;
  using DeleteCallback = std::function<QCoro::Task<bool>(QString id)>;
  static constexpr double kMaxWidth = 340;

  // The session's store is the folder of uploaded pictures.
  AddBannerModal(PromotionSession session, std::optional<QVariantMap> initialBannerData, SaveCallback onSave,
                 DeleteCallback onDelete, QWidget* parent = nullptr);

  AddBannerModalState& state() { return state_; }
  void refresh();

  QCoro::Task<> pickAndUploadBanner();
  // Shows the processed picture and uploads it (the picture flow's last
  // steps, after the crop).
  QCoro::Task<> uploadProcessed(ui::ProcessedImage image);
  void save();
  // "ยกเลิก" and every way of leaving the dialog from outside: asks when
  // something would be lost.
  QCoro::Task<> requestClose();
  void dismissRequested(ui::DismissWay way) override;
  QCoro::Task<> confirmDelete();

 private:
  AddBannerModalState state_;
  PromotionSession session_;
  SaveCallback onSave_;
  DeleteCallback onDelete_;
  EditorExit exit_;
  QWidget* box_ = nullptr;
  QLabel* activeText_ = nullptr;
  QLabel* activeIcon_ = nullptr;
  QAbstractButton* activeSwitch_ = nullptr;
  QPushButton* save_ = nullptr;
};

}  // namespace qv::retail
