// What the completed receipt dialog knows and does, apart from drawing: the
// caller's slip record and hooks, the paper size, cashier name and font
// scale of this print, the preview images, the print and cancel runs, and
// the pull-to-print gesture with its animations and arrow cue. The dialog
// widget draws it and forwards its input here.
#pragma once

#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTransform>
#include <QVariantMap>
#include <functional>

#include <qcoro/qcorotask.h>

#include "checkout/receipt_preview.h"

namespace qv {

class Timer;
namespace ui {
class Tween;
}

class CompletedReceiptDialogState : public QObject {
  Q_OBJECT
 public:
  // The texts the cashier reads; the tests compare against these names.
  static inline const QString kReceiptTitle = QStringLiteral("ใบเสร็จรับเงิน");
  static inline const QString kDefaultCashierName = QStringLiteral("พนักงาน");
  // ---- gesture constants
  static constexpr double kPullThreshold = 75;
  static constexpr double kPullMax = 120;
  static constexpr double kArrowHideAt = 15;
  static constexpr double kHapticStepPx = 16;
  static constexpr qint64 kEjectMs = 380;
  static constexpr qint64 kEjectPauseMs = 320;
  static constexpr qint64 kArrowCycleMs = 600;
  static constexpr qint64 kArrowRestartMs = 7000;
  static inline const QList<int> kFontScaleChips{80, 90, 100, 110, 120, 130, 140, 150, 160};

  enum class Haptic { selectionClick, lightImpact, mediumImpact, heavyImpact };
  // The platform's haptics; none on a desktop. Tests record them here.
  using HapticHook = std::function<void(Haptic)>;
  static void setHapticHook(HapticHook hook);

  explicit CompletedReceiptDialogState(ReceiptRequest request, QObject* parent = nullptr);
  ~CompletedReceiptDialogState() override;

  // Reads the slip record and starts loading the preferences (then the
  // preview) in the background.
  void initState();
  // The dialog has gone: images released, timers and animations stopped;
  // nothing later touches it.
  void dispose();
  bool mounted() const { return !disposed_ && !closed_; }

  // ---- the slip
  const ReceiptRequest& request() const { return request_; }
  QVariantMap& slipData() { return *request_.slip; }
  bool canPrint() const { return bool(request_.onPrint); }
  bool canCancel() const { return bool(request_.onCancelReceipt); }
  bool isKitchenTicket() const;
  bool isCancelled() const;
  bool isPaymentRequest() const;
  bool isSplit() const { return splitPeople() > 1; }
  int splitPeople() const;
  static int splitPeopleOf(const QVariantMap& slip);
  static QString resolveCashierName(const QVariantMap& slip);

  // ---- texts of the dialog
  QString titleText() const;
  QStringList badgeTexts() const;
  QString captionText() const;
  QString printLabel() const;
  // Tax invoice and cancel: only for an ordinary receipt.
  bool showsActionRow() const { return !isCancelled() && !isKitchenTicket() && !isPaymentRequest(); }

  // ---- operations
  QCoro::Task<> loadPreferences();
  QCoro::Task<> renderPreview();
  void selectPaperSize(const QString& size);
  QCoro::Task<> onSelectFontScale(int value);
  static QCoro::Task<> syncFontScaleToCloud(QString shopId, int value);
  // Writes the print choices into the caller's record and runs its print;
  // an error of the print is reported through onHookFailed, never raised.
  QCoro::Task<> handlePrint();
  // Runs the caller's cancel with the reason; closes on true.
  QCoro::Task<> runCancel(QString reason);
  // The close and done buttons.
  void close();

  // ---- the gesture (long-press input on the paper)
  void onLongPressStart(double globalY) { onDragStart(globalY); }
  void onLongPressMoveUpdate(double globalY) { onDragUpdate(globalY); }
  void onLongPressEnd() { startDetachedDragEnd(); }
  void onLongPressCancel() { onDragCancel(); }
  void onDragStart(double globalY);
  void onDragUpdate(double globalY);
  QCoro::Task<> onDragEnd();
  void onDragCancel();
  QCoro::Task<> triggerPrintEjection();
  void startArrowSequence();
  void runArrowCycles();
  void stopArrowSequence();

  // The paper follows a raw upward pull one to one up to the threshold and
  // then resists, stopping at kPullMax.
  static double pullDistanceFor(double raw);
  double pullRatio() const;
  double shadowLift() const;
  double ejectSlide() const;
  double ejectFade() const;
  double arrowPhase() const;
  double arrowCueOpacity() const;
  // About the paper's top centre, for a paper of that width.
  QTransform paperTransform(double paperWidth) const;
  double paperOpacity() const;

  // ---- state (public: the widget draws it, the tests read it)
  QString paperSize = QStringLiteral("58mm");
  QString cashierName;
  int fontScalePercent = 100;
  QString effectiveBrandId;
  bool printBusy = false;
  bool cancelBusy = false;
  QList<QImage> previewStrips;
  bool previewLoading = true;
  int previewGeneration = 0;
  bool pullActive = false;
  double pullDistance = 0;
  double dragStartY = 0;
  int hapticStep = 0;
  ui::Tween* ejectController = nullptr;
  bool ejecting = false;
  ui::Tween* arrowController = nullptr;
  Timer* arrowRestartTimer = nullptr;
  bool arrowCueVisible = false;

 signals:
  // One rebuild of what depends on the state.
  void changed();
  // The dialog is to go (before onClose runs).
  void closeRequested();

 private:
  void rebuild();
  void haptic(Haptic kind);
  void startDetachedDragEnd();
  void snapBack();
  bool arrowConditionHolds() const;
  void onArrowCycleFinished();

  ReceiptRequest request_;
  bool disposed_ = false;
  bool closed_ = false;
  int arrowCycle_ = 0;
};

}  // namespace qv
