// The order alerts' card of the POS options page (push messages of this
// device, the alert test, the Thai voice, the sound, the POS sound effects
// and the chosen alert sound) and its sound selector.
#pragma once

#include <QAbstractButton>
#include <QFrame>
#include <QPointer>

#include <qcoro/qcorotask.h>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace qv {

class PosOptionsSettingsScreenState;
class ClampedText;

// A round button drawing a play, pause or speaker symbol.
class SoundButton : public QAbstractButton {
 public:
  enum class Symbol { Play, Pause, Speaker, Test };
  explicit SoundButton(Symbol symbol, QWidget* parent = nullptr);
  void setSymbol(Symbol symbol);
  Symbol symbol() const { return symbol_; }
  QSize sizeHint() const override { return {36, 36}; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  Symbol symbol_;
};

// The selector's content: the upload row, the ten built-in rows, the
// upload and OK buttons. It follows the state while it is open.
class SoundSelector : public QFrame {
  Q_OBJECT
 public:
  explicit SoundSelector(PosOptionsSettingsScreenState* state, QWidget* parent = nullptr);
  void rebuild();
  QWidget* rowOf(const QString& choice) const;

  static inline const QString kTitle = QStringLiteral("เลือกเสียงแจ้งเตือน");
  static inline const QString kUploadPrefix = QStringLiteral("ไฟล์อัปโหลด: ");

 protected:
  // A tap on a built-in row chooses it.
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  QWidget* soundRow(const QString& choice, const QString& text, bool selected, bool uploaded);
  QPointer<PosOptionsSettingsScreenState> state_;
  QVBoxLayout* list_;
};

class AlertSoundCard : public QFrame {
  Q_OBJECT
 public:
  explicit AlertSoundCard(PosOptionsSettingsScreenState* state, QWidget* parent = nullptr);
  void redraw();
  QCoro::Task<> openSelector();
  // The selector while it is open (null otherwise).
  SoundSelector* selector() const { return selector_; }

 private:
  PosOptionsSettingsScreenState* state_;
  QAbstractButton *voice_ = nullptr, *sound_ = nullptr, *effects_ = nullptr;
  ClampedText* soundSubtitle_ = nullptr;
  QLabel* currentName_ = nullptr;
  SoundButton* play_ = nullptr;
  QPointer<SoundSelector> selector_;
};

}  // namespace qv
