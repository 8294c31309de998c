// A cross-fade between what a place showed and what it shows now: the old
// look is taken as a picture, laid over the new content and faded out while
// the new content fades in, linearly, on the program's time seam. The old
// widget itself may be deleted or rebuilt at once.
//
// Use:
//   fade.capture(oldWidget);   before the change
//   ...replace or rebuild...
//   fade.start(newWidget);     after it
#pragma once

#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QRect>

class QGraphicsOpacityEffect;
class QWidget;

namespace qv::ui {

class Tween;

class CrossFade : public QObject {
  Q_OBJECT
 public:
  explicit CrossFade(qint64 durationMs, QObject* parent = nullptr);
  ~CrossFade() override;

  // Takes the picture of what outgoing shows now, to lie where outgoing lies
  // in its parent. A fade still running ends first.
  void capture(QWidget* outgoing);
  // Fades the captured picture (if any) out and incoming in.
  void start(QWidget* incoming);
  // Jumps to the end: the picture goes, the new content is fully shown.
  void finish();

  bool isRunning() const;
  // 0 at the start, 1 at the end.
  double progress() const;
  qint64 duration() const;
  // The outgoing picture while it fades, else null.
  QWidget* picture() const;

 signals:
  void finished();

 private:
  void apply(double v);
  Tween* tween_;
  QPixmap shot_;
  QRect shotGeometry_;
  QPointer<QWidget> stage_;
  QPointer<QWidget> picture_;
  QPointer<QWidget> incoming_;
  QPointer<QGraphicsOpacityEffect> effect_;
};

}  // namespace qv::ui
