// The receipt and printer settings page of one store: its header, the
// printer cards, the live slip preview, the test print, the behaviour card
// and the save button, over the state that loads and stores everything.
// Other features open it with
//   new ReceiptSettingsScreen(brandId)
// pushed on the navigator.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

class QPushButton;
class QScrollArea;

namespace qv {

class ReceiptBehaviorCard;
class ReceiptDualPrinterBanner;
class ReceiptPaperSizeCard;
class ReceiptPreviewCard;
class ReceiptSettingsScreenState;
class ReceiptStatusOverview;
class ReceiptWifiCard;
class ReceiptWindowsUsbCard;
namespace ui {
class CrossFade;
class ZarvoPosPageHeader;
}  // namespace ui

class ReceiptSettingsScreen : public QWidget {
  Q_OBJECT
 public:
  explicit ReceiptSettingsScreen(const QString& brandId, QWidget* parent = nullptr);
  ~ReceiptSettingsScreen() override;

  QString brandId() const { return brandId_; }
  ReceiptSettingsScreenState* state() const { return state_; }

  // Leaving: at once without unsaved addresses, else after the question.
  QCoro::Task<> handleBackNavigation();
  void leaveReceiptSettings();

  // The parts, for whoever drives the page.
  ui::ZarvoPosPageHeader* header() const { return header_; }
  QPushButton* headerSaveButton() const { return headerSave_; }
  QPushButton* testPrintButton() const { return testPrint_; }
  QPushButton* saveButton() const { return save_; }
  ReceiptDualPrinterBanner* banner() const { return banner_; }
  ReceiptStatusOverview* overview() const { return overview_; }
  ReceiptWifiCard* wifiCard() const { return wifi_; }
  ReceiptWindowsUsbCard* windowsUsbCard() const { return usb_; }
  ReceiptPreviewCard* previewCard() const { return preview_; }
  ReceiptPaperSizeCard* paperSizeCard() const { return paper_; }
  ReceiptBehaviorCard* behaviorCard() const { return behavior_; }
  QScrollArea* scrollArea() const { return scroll_; }

  // The leave question's answer, for tests: true save, false discard,
  // none dismissed. Unset: the question is asked.
  using LeaveAnswerer = std::function<std::optional<bool>()>;
  static void setLeaveAnswererForTests(LeaveAnswerer answerer);

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  void refresh();
  QCoro::Task<std::optional<bool>> askToLeave();

  QString brandId_;
  ReceiptSettingsScreenState* state_;
  ui::ZarvoPosPageHeader* header_ = nullptr;
  QPushButton* headerSave_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  ReceiptDualPrinterBanner* banner_ = nullptr;
  ReceiptStatusOverview* overview_ = nullptr;
  ReceiptWifiCard* wifi_ = nullptr;
  ReceiptWindowsUsbCard* usb_ = nullptr;
  ReceiptPreviewCard* preview_ = nullptr;
  QPushButton* testPrint_ = nullptr;
  ReceiptPaperSizeCard* paper_ = nullptr;
  ReceiptBehaviorCard* behavior_ = nullptr;
  QPushButton* save_ = nullptr;
  ui::CrossFade* fade_ = nullptr;
  int shownConnection_ = -1;
  bool leaving_ = false;
};

// Registers the page with the print-failed dialog: its settings link shows
// for a user who may open the store settings and pushes this page.
void registerReceiptSettingsScreen();

}  // namespace qv
