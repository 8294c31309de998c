// The table QR dialog: a 380 px card with the table's ordering QR and its
// print, and in the rotating mode the ticket view that asks the backend for
// 1 to 50 new tickets and prints them all, one slip each.
#pragma once

#include <QImage>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

#include "tables/table_qr_modal_state.h"
#include "tables/tables_dialogs.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace qv {
class PrintOutcome;
}
namespace qv::ui {
class CrossFade;
}

namespace qv::tables {

class TableQrModal : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kCardWidth = 380;
  static constexpr int kQrSize = 200;
  static constexpr int kQuietZone = 10;
  static constexpr qint64 kFadeMs = 180;
  static constexpr int kTicketsMaxHeight = 140;

  // After a failed print: the message, a retry of the same slips and the
  // job still running (null when it ended).
  using PrintFailure = std::function<QCoro::Task<>(QString message, std::function<QCoro::Task<bool>()> retry,
                                                   std::shared_ptr<PrintOutcome> pending)>;

  // Opens the dialog over a darkened window; completes when it is closed.
  static QCoro::Task<> show(QWidget* context, TableQrRequest request, PrintFailure onPrintFailure);
  // The QR of a link: 200 px, error correction L, a 10 px quiet zone.
  static QImage qrImage(const QString& link);

  TableQrModal(TableQrInputs inputs, PrintFailure onPrintFailure, QWidget* parent = nullptr);
  ~TableQrModal() override;

  TableQrModalState& state() { return state_; }
  QCoro::Task<> generateTokens();
  QCoro::Task<> printTokens(QStringList tokens);
  QCoro::Task<bool> sendTokensToPrinter(QStringList tokens);
  void updateCount(int n);
  // Shows the state again (a view change cross-fades).
  void refresh();

 private:
  QWidget* buildMainView();
  QWidget* buildMultiView();
  void buildHead();
  void countControlsChanged();

  TableQrModalState state_;
  PrintFailure onPrintFailure_;
  QVBoxLayout* headHost_ = nullptr;
  QWidget* head_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  QWidget* body_ = nullptr;
  bool bodyIsMulti_ = false;
  ui::CrossFade* fade_;
  // The multi view's count controls.
  QLineEdit* countField_ = nullptr;
  QPushButton* minus_ = nullptr;
  QPushButton* plus_ = nullptr;
  QPushButton* generate_ = nullptr;
  QList<QPushButton*> quick_;
};

}  // namespace qv::tables
