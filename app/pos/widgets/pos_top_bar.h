// The head of the sales screen's left section: the drawer button, the switch
// between the table overview and selling (with the count of unpaid table
// bills), and the table QR button.
#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

namespace qv::ui {

class PosTopBarButton;

class PosTopBar : public QWidget {
  Q_OBJECT
 public:
  struct Params {
    QString posMode = QStringLiteral("pos");
    int unpaidTableCount = 0;
    std::function<void()> onMenuPressed;
    // Empty: the switch is shown but takes no taps.
    std::function<void(const QString&)> onModeChanged;
    // Empty: no QR button.
    std::function<void()> onTableQrPressed;
    double screenWidth = 1280;
  };

  explicit PosTopBar(QWidget* parent = nullptr);
  void setParams(Params params);

  // The label the tables segment shows for a screen width ("" for none).
  static QString tablesLabelFor(double screenWidth);
  static inline const QString kTablesLabelWide = QStringLiteral("โต๊ะ & รายการ");
  static inline const QString kTablesLabel = QStringLiteral("โต๊ะ");

  QWidget* menuButton() const;
  QWidget* modeSwitch() const { return switch_; }
  QWidget* qrButton() const;
  QWidget* segment(const QString& mode) const;
  QString segmentLabel(const QString& mode) const;
  std::optional<int> segmentBadge(const QString& mode) const;
  bool segmentActive(const QString& mode) const;

 private:
  void relayout();
  Params params_;
  PosTopBarButton* menu_;
  QWidget* switch_;
  PosTopBarButton* tables_;
  PosTopBarButton* sell_;
  PosTopBarButton* qr_;
};

}  // namespace qv::ui
