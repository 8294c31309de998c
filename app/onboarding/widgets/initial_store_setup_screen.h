// The first-store set-up page: the first menu through the food product
// editor, the table count, save and skip, and the back arrow.
#pragma once

#include <QPointer>
#include <QVariantMap>
#include <QWidget>

#include "onboarding/initial_store_setup_state.h"
#include "ui/app_icons.h"

class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace qv::onboarding {

class InitialStoreSetupScreen : public QWidget {
  Q_OBJECT
 public:
  explicit InitialStoreSetupScreen(SetupInputs inputs, QWidget* parent = nullptr);
  ~InitialStoreSetupScreen() override;

  static inline const QString kTitle = QStringLiteral("ตั้งค่าเริ่มต้นร้านค้า");
  static inline const QString kSaveText = QStringLiteral("บันทึกและเริ่มขาย ➔");
  static inline const QString kSkipText = QStringLiteral("ข้ามไปหน้า POS");
  static inline const QString kReady = QStringLiteral("ข้อมูลครบถ้วน พร้อมเริ่มใช้งาน");
  static inline const QString kNeedMenu =
      QStringLiteral("⚠️ ต้องการอย่างน้อย 1 เมนู");
  static inline const QString kEmptyMenu = QStringLiteral("ยังไม่มีรายการอาหาร");
  static inline const QString kSkipTitle = QStringLiteral("ข้ามขั้นตอนการตั้งค่าเริ่มต้น?");
  static inline const QString kSkipConfirm = QStringLiteral("ยืนยันข้ามไป POS");
  static inline const QString kSkipBack = QStringLiteral("กลับไปตั้งค่าต่อ");
  static constexpr int kPresets[] = {2, 4, 6, 8, 10};

  InitialStoreSetupScreenState& state() { return *state_; }
  // The step line under the title: the shop's name or "ร้านของคุณ".
  QString stepLine() const;

  QCoro::Task<> openAddProductModal();
  void goBack();

 protected:
  void showEvent(QShowEvent*) override;

 private:
  void rebuild();
  QWidget* buildStepBanner();
  QWidget* buildProductsSection();
  QWidget* buildTableSection();
  QWidget* buildBottomBar();
  QWidget* buildMenuRow(qsizetype index, const QVariantMap& item);
  QCoro::Task<std::optional<bool>> askSkip();

  QPointer<InitialStoreSetupScreenState> state_;
  QStackedWidget* body_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  QWidget* form_ = nullptr;
  QWidget* loading_ = nullptr;
  QWidget* bottom_ = nullptr;
  QToolButton* skip_ = nullptr;
  bool started_ = false;
};

// The skip question's row: a tinted square with the glyph, title over text.
QWidget* buildSkipFeatureRow(ui::Glyph glyph, QRgb tint, QRgb ink, const QString& description, const QString& title);

}  // namespace qv::onboarding
