// The top of the printer settings: the banner of a dual-printer set-up and
// the two metric cards that also choose which connection card is shown.
#pragma once

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include "printing/printing_palette.h"
#include "printing/receipt_settings_screen_state.h"
#include "ui/app_icons.h"

class QLabel;

namespace qv {

class ReceiptDualPrinterBanner : public QWidget {
  Q_OBJECT
 public:
  // The texts the cashier reads; the tests compare against these names.
  static inline const QString kDualWifiTitle = QStringLiteral("โหมดพิมพ์ Wi-Fi คู่ (Dual Wi-Fi Printers)");
  explicit ReceiptDualPrinterBanner(ReceiptSettingsScreenState* state, QWidget* parent = nullptr);
  void refresh();
  QString title() const;
  QString detail() const;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QPointer<ReceiptSettingsScreenState> state_;
  QLabel* title_;
  QLabel* detail_;
};

// One tappable card: icon tile, title (a check when chosen), value, caption.
class ReceiptMetricCard : public QAbstractButton {
  Q_OBJECT
 public:
  explicit ReceiptMetricCard(QWidget* parent = nullptr);
  void set(QRgb color, ui::Glyph icon, int index, const QString& title, const QString& value, bool selected);
  int index() const { return index_; }
  QString title() const { return title_; }
  QString value() const { return value_; }
  bool isSelected() const { return selected_; }
  QSize sizeHint() const override { return {200, 92}; }
  QSize minimumSizeHint() const override { return {110, 92}; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QRgb color_ = ui::scale::kStone700;
  ui::Glyph icon_ = ui::Glyph::Keyboard;
  int index_ = 0;
  QString title_, value_;
  bool selected_ = false;
};

class ReceiptStatusOverview : public QWidget {
  Q_OBJECT
 public:
  explicit ReceiptStatusOverview(ReceiptSettingsScreenState* state, QWidget* parent = nullptr);
  void refresh();
  ReceiptMetricCard* left() const { return left_; }
  ReceiptMetricCard* right() const { return right_; }

 private:
  QPointer<ReceiptSettingsScreenState> state_;
  ReceiptMetricCard* left_;
  ReceiptMetricCard* right_;
};

}  // namespace qv
