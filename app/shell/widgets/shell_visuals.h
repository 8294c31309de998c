// Small painted pieces shared by the shell's screens: the round notice icons,
// the green action button and the splash's loading mark.
#pragma once

#include <QColor>
#include <QLabel>
#include <QPushButton>
#include <QWidget>

namespace qv {

class Timer;

enum class NoticeGlyph { Construction, SystemUpdate, Lock, CloudOff, Close, Person };

// A glyph in a filled circle (or bare when the circle colour is transparent).
class NoticeIcon : public QWidget {
 public:
  NoticeIcon(NoticeGlyph glyph, int glyphSize, QColor glyphColor, QColor circleColor, QWidget* parent = nullptr);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  NoticeGlyph glyph_;
  int size_;
  QColor color_;
  QColor circle_;
};

// Paints one glyph into rect (used by icons and buttons).
void paintGlyph(QPainter& p, NoticeGlyph glyph, const QRectF& rect, const QColor& color);

// A label that never reads HTML.
QLabel* plainLabel(const QString& text, int pixelSize, bool bold, QColor color, QWidget* parent = nullptr);

// The green filled button of the notices.
QPushButton* greenButton(const QString& text, QWidget* parent = nullptr);

// The loading scene's stand-in: a turning ring with a caption, full-screen
// (white on the splash green) or as a small card.
class LoadingMark : public QWidget {
 public:
  LoadingMark(bool fullScreen, const QString& message, QWidget* parent = nullptr);
  ~LoadingMark() override;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  bool fullScreen_;
  QString message_;
  int phase_ = 0;
  Timer* timer_;
};

inline constexpr QRgb kSplashGreen = 0xFF70C56B;
inline constexpr QRgb kAccentGreen = 0xFF15803D;
inline constexpr QRgb kNoticeBackground = 0xFFFDFDFD;

}  // namespace qv
