// "/onboarding": the four-step wizard that sets a new store up from
// templates (store types, products, banners, tables), with its own snack
// bar at the bottom of the window.
#pragma once

#include <QFont>
#include <QPointer>
#include <QStaticText>
#include <QVariantMap>
#include <QWidget>
#include <functional>

#include "onboarding/onboarding_wizard_state.h"

class QHBoxLayout;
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

// One tile of the product grid. The grid keeps a few and gives them other
// products as it scrolls.
class OnboardingProductCard : public QWidget {
  Q_OBJECT
 public:
  OnboardingProductCard(const QVariantMap& product, bool selected, bool wide, std::function<void()> onTap,
                        QWidget* parent = nullptr);
  void setProduct(const QVariantMap& product, bool selected);
  void setSelected(bool selected);
  void setOnTap(std::function<void()> onTap) { onTap_ = std::move(onTap); }
  bool selected() const { return selected_; }
  bool pressed() const { return pressed_; }
  QString priceText() const { return price_; }
  qint64 productId() const;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  void setPicture();
  QRect pictureRect() const;
  void layOutTexts(qreal width);
  QVariantMap product_;
  bool selected_, wide_, pressed_ = false, pictureSet_ = false;
  QString price_, name_, link_;
  QString textsKey_;
  QFont nameFont_, priceFont_;
  QStaticText nameText_, priceText_;
  std::function<void()> onTap_;
  QWidget* picture_ = nullptr;
};

class OnboardingProductGrid;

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
  // What changed within a shown step, brought up to date without a rebuild.
  void updateStoreTypesStep();
  void updateBottomBar();
  void updateTablesStep();
  QWidget* buildModernTopBar();
  QWidget* buildSegmentedProgressBar();
  QWidget* buildErrorMessageBanner();
  QWidget* buildModernBottomActionBar();
  QWidget* buildStoreTypesStep();
  QWidget* buildProductsStep();
  void refreshProducts();
  QWidget* buildCategoryChips();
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
  // What each part was built from: a part is rebuilt only when it changes.
  QString topKey_, progressKey_, errorKey_, bottomKey_;
  QLabel* statusLine_ = nullptr;
  QLabel* statusHint_ = nullptr;
  QPushButton* primary_ = nullptr;
  // The store-type tiles, updated in place on a tap.
  struct TypeTile {
    QWidget* tile;
    QLabel* name;
    QWidget* circle;
    qint64 id;
    bool selected;
  };
  QList<TypeTile> typeTiles_;
  QLabel* typesCount_ = nullptr;
  // The products page: its header, chips and grid stay; their contents follow.
  QLineEdit* search_ = nullptr;
  QWidget* productsBody_ = nullptr;
  QLabel* productsCount_ = nullptr;
  QHBoxLayout* countRow_ = nullptr;
  QPushButton* selectAll_ = nullptr;
  int selectAllShows_ = -1;
  QWidget* chips_ = nullptr;
  QList<CategoryFilterEntry> chipsShown_;
  QString chipsFilter_;
  QWidget* productsEmpty_ = nullptr;
  QScrollArea* productsScroll_ = nullptr;
  OnboardingProductGrid* grid_ = nullptr;
  // The tables page: the count, its presets, the preview and the summary.
  QLineEdit* tableField_ = nullptr;
  QList<QPushButton*> tableChips_;
  QWidget* tablePreview_ = nullptr;
  QLabel* previewTitle_ = nullptr;
  QLabel* summaryText_ = nullptr;
  int shownStep_ = -1;
  int shownVersion_ = -1;
  int lastWidthClass_ = -1;
  bool started_ = false;
};

}  // namespace qv::onboarding
