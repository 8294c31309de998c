// "/onboarding": the four-step wizard that sets a new store up from
// templates (store types, products, banners, tables), with its own snack
// bar at the bottom of the window.
#pragma once

#include <QPointer>
#include <QVariantMap>
#include <QWidget>

#include "onboarding/onboarding_wizard_state.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace qv::ui {
class CrossFade;
}

namespace qv::onboarding {

// One tile of the product grid.
class OnboardingProductCard : public QWidget {
  Q_OBJECT
 public:
  OnboardingProductCard(const QVariantMap& product, bool selected, bool wide, std::function<void()> onTap,
                        QWidget* parent = nullptr);
  bool selected() const { return selected_; }
  bool pressed() const { return pressed_; }
  QString priceText() const { return price_; }
  qint64 productId() const;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;

 private:
  QVariantMap product_;
  bool selected_, wide_, pressed_ = false;
  QString price_;
  std::function<void()> onTap_;
  QWidget* picture_ = nullptr;
};

class OnboardingWizardScreen : public QWidget {
  Q_OBJECT
 public:
  explicit OnboardingWizardScreen(QWidget* parent = nullptr);
  ~OnboardingWizardScreen() override;

  static inline const QString kLoadingText = QStringLiteral("กำลังโหลดข้อมูลร้านค้าต้นแบบ...");
  static inline const QString kFinishText = QStringLiteral("ยืนยันและเปิดร้านขายทันที");
  static inline const QString kNextText = QStringLiteral("ดำเนินการต่อ");
  static inline const QString kNoStoreTypes = QStringLiteral("ยังไม่พบข้อมูลประเภทร้านค้า");
  static inline const QString kSelectAll = QStringLiteral("เลือกทั้งหมด");
  static inline const QString kDeselectAll = QStringLiteral("ยกเลิกหมวดนี้");
  static inline const QString kNoProducts = QStringLiteral("ไม่พบเมนูอาหารที่ค้นหา");

  OnboardingWizardScreenState& state() { return *state_; }
  // The primary button's label for the current step.
  QString primaryText() const;
  QString snackText() const;

 protected:
  void showEvent(QShowEvent*) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  void rebuild();
  void rebuildStep();
  QWidget* buildModernTopBar();
  QWidget* buildSegmentedProgressBar();
  QWidget* buildErrorMessageBanner();
  QWidget* buildModernBottomActionBar();
  QWidget* buildStoreTypesStep();
  QWidget* buildProductsStep();
  void refreshProducts();
  QWidget* buildBannersStep();
  QWidget* buildTablesStep();
  void showSnack(const QString& text, QRgb colour, int ms);
  int contentWidth() const;

  QPointer<OnboardingWizardScreenState> state_;
  QWidget* loading_ = nullptr;
  QWidget* frame_ = nullptr;
  QVBoxLayout* frameLayout_ = nullptr;
  QWidget* top_ = nullptr;
  QWidget* progress_ = nullptr;
  QWidget* errorBanner_ = nullptr;
  QWidget* stepArea_ = nullptr;
  QWidget* stepPage_ = nullptr;
  QWidget* bottom_ = nullptr;
  QLabel* snack_ = nullptr;
  ui::CrossFade* fade_ = nullptr;
  // The products page keeps its search field; the rest is redrawn.
  QLineEdit* search_ = nullptr;
  QWidget* productsBody_ = nullptr;
  QLineEdit* tableField_ = nullptr;
  int shownStep_ = -1;
  int lastWidthClass_ = -1;
  bool started_ = false;
};

}  // namespace qv::onboarding
