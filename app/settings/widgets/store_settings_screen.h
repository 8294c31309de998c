// The store settings page of the route "/settings": the store's details and
// tax-invoice data with the logo, the receipt-scan analytics switch and the
// quick actions to the POS options, the receipt settings and the staff. A
// back request with unsaved changes asks first; the drawer leaves at once.
#pragma once

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

class QAbstractButton;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QStackedWidget;

namespace qv {

namespace ui {
class ZarvoPosLoading;
class ZarvoPosPageHeader;
class ProgressRing;
namespace form {
class Card;
}
}  // namespace ui

class StoreSettingsScreenState;
class StoreLogoPicker;
class BranchSelector;

// Waits for the stored store id: the sign-in page for none, else the screen.
class StoreSettingsScreenRoute : public QWidget {
  Q_OBJECT
 public:
  explicit StoreSettingsScreenRoute(QWidget* parent = nullptr);
  QWidget* content() const { return content_; }

 private:
  QCoro::Task<> resolve();
  QPointer<QWidget> content_;
};

class StoreSettingsScreen : public QWidget {
  Q_OBJECT
 public:
  // The tab index 0 is the store tab (the only one); the flag has no effect.
  StoreSettingsScreen(QString brandId, int initialTab = 0, bool autoOpen = false, QWidget* parent = nullptr);
  ~StoreSettingsScreen() override;

  StoreSettingsScreenState* state() const { return state_; }

  // A back request: leaves at once without unsaved changes, else asks.
  QCoro::Task<> requestBack();
  void leaveSettings();
  QCoro::Task<> pickLogo();
  QCoro::Task<> save();
  // Pushes a screen over this one and returns when it is closed.
  QCoro::Task<> openWithLargeLoader(QWidget* screen);
  QCoro::Task<> openStaffManagement();

  static inline const QString kLeaveTitle = QStringLiteral("ยังไม่ได้บันทึกข้อมูล");
  static inline const QString kPickFailed = QStringLiteral("เกิดข้อผิดพลาดในการเลือกรูปภาพ กรุณาลองใหม่อีกครั้ง");
  static inline const QString kPicked = QStringLiteral("เลือกโลโก้เรียบร้อย กดบันทึกเพื่อใช้งาน");

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  // Takes the keyboard focus when nothing inside it holds it, so that Escape
  // and F5 reach it from the moment it opens.
  void showEvent(QShowEvent* e) override;

 private:
  QWidget* buildHeader();
  QWidget* buildTabs();
  QWidget* buildStoreTab();
  QWidget* buildQuickActionMenu();
  QWidget* buildStoreInfoCard();
  QWidget* buildTaxInvoiceCard();
  QWidget* buildOcrAnalyticsPrivacyCard();
  void redraw();
  void syncFields();
  QCoro::Task<> askBeforeLeaving();

  StoreSettingsScreenState* state_;
  ui::ZarvoPosPageHeader* header_ = nullptr;
  QPushButton* saveButton_ = nullptr;
  ui::ProgressRing* saveSpinner_ = nullptr;
  QStackedWidget* body_ = nullptr;
  ui::ZarvoPosLoading* loadingScene_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  StoreLogoPicker* logo_ = nullptr;
  BranchSelector* branch_ = nullptr;
  QWidget* branchNumberBox_ = nullptr;
  ui::form::Card* ocrCard_ = nullptr;
  QAbstractButton* ocrSwitch_ = nullptr;
  QLineEdit *name_ = nullptr, *phone_ = nullptr, *promptpay_ = nullptr, *company_ = nullptr, *taxId_ = nullptr,
            *branchNumber_ = nullptr;
  QPlainTextEdit* address_ = nullptr;
  bool leaving_ = false;
};

}  // namespace qv
