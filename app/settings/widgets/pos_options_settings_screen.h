// The POS options page of one store: the product grid's pictures, names and
// barcode products, the scanner, automatic printing, the table QR mode,
// VAT, copies, the tile size, the receipt logo and the order alerts. Every
// control acts at once through the state's setters; a push runs behind a
// modal progress.
#pragma once

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include "ui/app_icons.h"

class QAbstractButton;
class QPushButton;
class QScrollArea;
class QLabel;

namespace qv {

class PosOptionsSettingsScreenState;
class PosOptionCard;
class AlertSoundCard;

namespace ui {
class ZarvoPosPageHeader;
}

class PosOptionsSettingsScreen : public QWidget {
  Q_OBJECT
 public:
  explicit PosOptionsSettingsScreen(QString brandId, QWidget* parent = nullptr);
  ~PosOptionsSettingsScreen() override;

  const QString& brandId() const { return brandId_; }
  PosOptionsSettingsScreenState* state() const { return state_; }
  // The back action: closes the page over another, else opens the drawer.
  void back();
  // The progress modal shown while a push runs (null when none).
  QWidget* progress() const { return progress_; }

  static inline const QString kTitle = QStringLiteral("ตั้งค่าหน้าคิดเงิน");
  static inline const QString kTaxBadge = QStringLiteral("บังคับ ภ.พ.20");

 protected:
  void keyPressEvent(QKeyEvent* e) override;

 private:
  QWidget* buildCards();
  QWidget* switchCard(const char* id, ui::Glyph glyph, const QString& title, const QString& subtitle,
                      QAbstractButton** toggle);
  QWidget* choiceCard(const char* id, ui::Glyph glyph, const QString& title, const QString& subtitle,
                      const QList<QPair<QString, QString>>& choices, QList<QPushButton*>* buttons);
  QWidget* copiesCard(const char* id, const QString& title, const QString& subtitle, QList<QPushButton*>* buttons);
  QWidget* buildVatCard();
  QWidget* buildScannerCard();
  void redraw();
  void redrawScanner();
  QCoro::Task<> showProgress(QString message);
  void closeProgress();
  void openScanner();

  QString brandId_;
  PosOptionsSettingsScreenState* state_;
  ui::ZarvoPosPageHeader* header_ = nullptr;
  QAbstractButton *images_ = nullptr, *names_ = nullptr, *barcodes_ = nullptr, *printOrders_ = nullptr,
                  *printCheckout_ = nullptr, *logo_ = nullptr, *vatSwitch_ = nullptr;
  QList<QPushButton*> qrButtons_, receiptButtons_, orderButtons_, sizeButtons_, vatModeButtons_;
  PosOptionCard* scannerCard_ = nullptr;
  PosOptionCard* vatCard_ = nullptr;
  QWidget* vatModes_ = nullptr;
  AlertSoundCard* soundCard_ = nullptr;
  QPointer<QWidget> progress_;
  int progressDepth_ = 0;
};

}  // namespace qv
