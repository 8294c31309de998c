// The questions of the discount and banner screens: a small dialog over a
// 35 % black scrim with a mark, a title, its lines and two buttons.
#pragma once

#include <QColor>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include "ui/app_icons.h"

namespace qv::retail {

struct PromotionQuestion {
  ui::Glyph glyph = ui::Glyph::Delete;
  QRgb accent = 0;  // the mark's and the yes button's colour
  QString title, line, text;
  QString no, yes;
  double maxWidth = 360;
  QRgb yesAccent = 0;  // 0: the accent
};

// True only for the yes button; no, Escape and a tap outside are false.
QCoro::Task<bool> askPromotionQuestion(QWidget* context, PromotionQuestion question);

// The two questions the Parts word the same on both screens.
PromotionQuestion deleteBannerQuestion();
PromotionQuestion discardQuestion(const QString& title, const QString& keepLabel);

// How the discount and banner editors go: once (the modal takes a second
// finish as nothing), and on leaving at once when nothing would be lost,
// else only after the discard question's yes.
class EditorExit {
 public:
  EditorExit(QWidget* editor, QString discardTitle, QString keepLabel);
  void finish();
  // Whether the editor may go: at once with nothing unsaved, else the
  // discard question's answer.
  QCoro::Task<bool> mayLeave(bool unsaved);

 private:
  QPointer<QWidget> editor_;
  QString discardTitle_, keepLabel_;
};

}  // namespace qv::retail
