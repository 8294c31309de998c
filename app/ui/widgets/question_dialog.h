// The kit's question: a card over the dimmed window that asks one thing and
// answers with the button tapped. A mark and a title head it (the mark beside
// the title and subtitle, or centred over them), message lines follow and a
// no and a yes button end it. Each folder keeps its texts and passes its look.
//
//   ask(context, question, look)   shows it and answers Yes, No or None
//   confirm(...)                   a plain yes or no in the kit's look
//
// None is every way out that is neither button: Escape, a tap outside, the
// back key, the window going away. With look.modal.barrierDismissible false
// the first three leave the question open.
#pragma once

#include <QList>
#include <QMargins>
#include <QString>
#include <QWidget>
#include <functional>
#include <utility>

#include <qcoro/qcorotask.h>

#include "ui/responsive_modal.h"
#include "ui/widgets/form_kit.h"

class QLabel;
class QPushButton;

namespace qv::ui::form {

enum class Answer { No, Yes, None };

// A line of the message: its text and look, wrapped (or as the fit says)
// and aligned; maxLines above 0 keeps at most that many lines at the card's
// inner width, the last ending in "…".
struct QuestionLine {
  QuestionLine(QString text, TextLook look = {14, QFont::Normal, ui::scale::kSlate700}, Fit fit = Fit::Wrap,
               Qt::Alignment align = Qt::AlignLeft, int maxLines = 0)
      : text(std::move(text)), look(std::move(look)), fit(fit), align(align), maxLines(maxLines) {}
  QString text;
  TextLook look;
  Fit fit;
  Qt::Alignment align;
  int maxLines;
  QString name;       // the label's objectName
  bool rich = false;  // the text is markup (a name in its colour)
};

struct Question {
  Mark mark;  // none without a glyph or emoji
  QString title;
  QString subtitle;  // none when empty
  QList<QuestionLine> lines;
  QString no, yes;
};

inline ResponsiveModalOptions questionModal(QRgb barrier = 0x990F172A) {
  ResponsiveModalOptions o;
  o.asDialog = true;
  o.barrierColor = QColor::fromRgba(barrier);
  return o;
}

struct QuestionLook {
  // Names a folder's tests find the pieces by.
  QString name = QStringLiteral("question");
  QString titleName = QStringLiteral("dialog_title");
  QString noName = QStringLiteral("question_no");
  QString yesName = QStringLiteral("question_yes");
  // The card: its ground (a radius of 0 is square; the modal's frame rounds
  // it), a fixed width when above 0, and its padding and spacing.
  QRgb ground = ui::scale::kWhite;
  double radius = 0;
  int width = 0;
  int minimumWidth = 0;
  QMargins padding{20, 20, 20, 20};
  int spacing = 12;
  // The head: the mark beside the texts (as form::header lays them) or,
  // centred, over them; the title's and subtitle's looks and fits either
  // way. Each text of a centred head that wraps is centred in its lines.
  bool centred = false;
  HeaderLook head;
  // A head with a mark beside its texts may end in a close button of this
  // name (none when empty); it answers None.
  QString closeName;
  // The buttons: no before yes, in equal halves or at their own widths at
  // the card's right; extra room above them.
  ButtonLook noLook = outlined(colors::kSlate500);
  ButtonLook yesLook = filled(colors::kError);
  bool equalButtons = true;
  int yesShare = 1;        // of equal buttons: yes as wide as this many no buttons
  int buttonSpacing = -1;  // -1: the style's
  int gapAboveButtons = 0;
  // How it is shown.
  double maxWidth = 440;
  ResponsiveModalOptions modal = questionModal();
};

// The question's card: no finishes its modal with false, yes with true.
class QuestionCard : public QWidget {
  Q_OBJECT
 public:
  QuestionCard(const Question& question, const QuestionLook& look, QWidget* parent = nullptr);
  QLabel* titleLabel() const { return title_; }
  // The shown texts of the message lines, as cut (maxLines).
  QList<QLabel*> lineLabels() const { return lines_; }
  QPushButton* noButton() const { return no_; }
  QPushButton* yesButton() const { return yes_; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QuestionLook look_;
  QLabel* title_;
  QList<QLabel*> lines_;
  QPushButton* no_;
  QPushButton* yes_;
};

// What a modal's result means for a question.
Answer answerOf(const QVariant& result);

// Shows the question over context's window.
QCoro::Task<Answer> ask(QWidget* context, Question question, QuestionLook look);
// A plain yes or no in the kit's look: the title (beside the mark when it
// has one), one message line, no and yes; the card is named name. True for
// yes only.
QCoro::Task<bool> confirm(QWidget* context, Mark mark, QString title, QString message, QString no, QString yes,
                          QString name);
// The same with a card of the caller's own kind (a subclass its tests find).
QCoro::Task<Answer> ask(QWidget* context, std::function<QuestionCard*()> make, double maxWidth,
                        ResponsiveModalOptions modal);

}  // namespace qv::ui::form
