/*
 * Fades one widget's look into another in three stages. capture() renders the old widget into a
 * pixmap, start() lays that pixmap over the old widget's parent and puts an opacity effect on the
 * new widget, and the tween drives both through apply(). finish() takes it all down, whether the
 * tween ended or a caller cut it short. Widgets are held by QPointer, so any of them may be
 * deleted in mid-fade.
 */
#include "ui/cross_fade.h"

#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QWidget>

#include "ui/tween.h"

namespace qv::ui {

namespace {

// The outgoing look, drawn at a falling opacity over the new content.
class FadingPicture final : public QWidget {
 public:
  FadingPicture(const QPixmap& shot, QWidget* parent) : QWidget(parent), shot_(shot) {
    setObjectName(QStringLiteral("cross_fade_picture"));
    // Lets clicks reach the new content beneath while the picture still covers it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
  }
  void setOpacity(double o) {
    opacity_ = o;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setOpacity(opacity_);
    p.drawPixmap(0, 0, shot_);
  }

 private:
  QPixmap shot_;
  double opacity_ = 1;
};

}  // namespace

CrossFade::CrossFade(qint64 durationMs, QObject* parent)
    : QObject(parent), tween_(new Tween(durationMs, QEasingCurve::Linear, this)) {
  connect(tween_, &Tween::valueChanged, this, &CrossFade::apply);
  connect(tween_, &Tween::finished, this, &CrossFade::finish);
}

// The picture is a child of the stage, not of this object, so it must be deleted here. No
// finished() is emitted on this path.
CrossFade::~CrossFade() {
  delete picture_.data();
  if (incoming_ && effect_ && incoming_->graphicsEffect() == effect_) incoming_->setGraphicsEffect(nullptr);
}

void CrossFade::capture(QWidget* outgoing) {
  // Ending the old fade first removes its opacity effect, so a widget still fading in is not
  // captured half transparent.
  finish();
  shot_ = QPixmap();
  // Cleared before the early return, so after a failed capture start() only fades the new content
  // in.
  stage_ = nullptr;
  if (!outgoing || !outgoing->parentWidget() || !outgoing->isVisible() || outgoing->size().isEmpty()) return;
  // Only what the widget and its children paint: a see-through widget's
  // picture stays see-through where it paints nothing.
  const qreal dpr = outgoing->devicePixelRatioF();
  // At ratio 2 a 100x40 widget gets a 200x80 pixmap; the ratio is set before rendering so that
  // drawing stays in logical units.
  QPixmap shot(outgoing->size() * dpr);
  shot.setDevicePixelRatio(dpr);
  shot.fill(Qt::transparent);
  outgoing->render(&shot, QPoint(), QRegion(), QWidget::DrawChildren);
  shot_ = shot;
  shotGeometry_ = outgoing->geometry();
  stage_ = outgoing->parentWidget();
}

void CrossFade::start(QWidget* incoming) {
  // Leaves shot_ and stage_ alone, so the picture just captured survives this call.
  finish();
  incoming_ = incoming;
  if (stage_ && !shot_.isNull()) {
    auto* picture = new FadingPicture(shot_, stage_);
    picture->setGeometry(shotGeometry_);
    picture->show();
    picture->raise();
    picture_ = picture;
  }
  shot_ = QPixmap();
  // A widget that carries an effect of its own is shown as it is.
  if (incoming_ && !incoming_->graphicsEffect()) {
    auto* effect = new QGraphicsOpacityEffect(incoming_);
    incoming_->setGraphicsEffect(effect);
    effect_ = effect;
  }
  tween_->start();
}

void CrossFade::apply(double v) {
  if (effect_) effect_->setOpacity(v);
  // The cast holds because start() is the only place that sets picture_ to a widget. At v = 0.25
  // the content is at 0.25 and the picture at 0.75.
  if (auto* picture = static_cast<FadingPicture*>(picture_.data())) picture->setOpacity(1.0 - v);
}

void CrossFade::finish() {
  // Read before the teardown clears it; an idle call then emits nothing.
  const bool wasRunning = tween_->isRunning() || picture_ || effect_;
  tween_->stop();
  delete picture_.data();
  picture_ = nullptr;
  // setGraphicsEffect deletes the effect it replaces, so the check spares one that other code has
  // installed since.
  if (incoming_ && effect_ && incoming_->graphicsEffect() == effect_) incoming_->setGraphicsEffect(nullptr);
  effect_ = nullptr;
  incoming_ = nullptr;
  // Emitted last, with all state cleared, so a slot may begin another fade.
  if (wasRunning) emit finished();
}

bool CrossFade::isRunning() const { return tween_->isRunning(); }
double CrossFade::progress() const { return isRunning() ? tween_->progress() : 1.0; }
qint64 CrossFade::duration() const { return tween_->duration(); }
QWidget* CrossFade::picture() const { return picture_.data(); }

}  // namespace qv::ui
