// The scanner settings page: the input mode tiles (stored, then synced), the
// keyboard mode's explanation, or in Bluetooth LE mode the notices, the
// status of the remembered scanner and the device search, and the live test
// of incoming codes. It opens over the current page and has no route.
#pragma once

#include <QWidget>
#include <optional>

class QLabel;
class QVBoxLayout;

namespace qv {

class ScannerSettingsScreenState;

namespace ui {
class ZarvoPosPageHeader;
}

class ScannerSettingsScreen : public QWidget {
  Q_OBJECT
 public:
  explicit ScannerSettingsScreen(std::optional<QString> storeId = std::nullopt, QWidget* parent = nullptr);
  ~ScannerSettingsScreen() override;

  ScannerSettingsScreenState* state() const { return state_; }
  void back();

  static inline const QString kTitle = QStringLiteral("ตั้งค่าเครื่องสแกนบาร์โค้ด");

 protected:
  void keyPressEvent(QKeyEvent* e) override;

 private:
  void rebuild();
  QWidget* modeCard();
  QWidget* keyboardCard();
  QWidget* banner(const char* id, const QString& title, const QString& text, QRgb ink, QRgb ground);
  QWidget* statusCard();
  QWidget* discoveryCard();
  QWidget* testPanel();

  ScannerSettingsScreenState* state_;
  ui::ZarvoPosPageHeader* header_ = nullptr;
  QVBoxLayout* cards_ = nullptr;
};

}  // namespace qv
