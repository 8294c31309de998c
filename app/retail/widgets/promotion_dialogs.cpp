/*
 * Turns a short description of a question into a styled dialog and reduces its answer to a bool.
 * The two ready-made descriptions feed the same coroutine, and EditorExit uses it to decide
 * whether an editor with unsaved input may close.
 */
#include "retail/widgets/promotion_dialogs.h"

#include "ui/colour_scale.h"
#include "ui/responsive_modal.h"
#include "ui/theme_tokens.h"
#include "ui/widgets/question_dialog.h"

namespace qv::retail {

QCoro::Task<bool> askPromotionQuestion(QWidget* context, PromotionQuestion q) {
  ui::form::Question question;
  question.mark = ui::form::glyphMark(q.glyph, q.accent, ui::withAlpha(q.accent, 0.12).rgba(), 52, -1, 26);
  question.title = q.title;
  // Empty lines are skipped so that they leave no gap: the banner question fills only the first
  // and shows a single line.
  for (const QString& t : {q.line, q.text})
    if (!t.isEmpty())
      question.lines << ui::form::QuestionLine{
          t, {13.5, QFont::Normal, ui::colors::kSlate500}, ui::form::Fit::Wrap, Qt::AlignHCenter};
  question.no = q.no;
  question.yes = q.yes;
  ui::form::QuestionLook look;
  look.name = QStringLiteral("promotion_question");
  look.titleName = QStringLiteral("question_title");
  look.padding = {22, 22, 22, 18};
  look.spacing = 10;
  look.centred = true;
  look.head.title = {18, QFont::Bold, ui::colors::kSlate900};
  look.head.titleFit = ui::form::Fit::Wrap;
  look.noLook = ui::form::outlined(ui::colors::kSlate900, ui::scale::kSlate300);
  // A zero yesAccent falls back to the accent. The discard question sets both, for a
  // warning-coloured mark beside an error-coloured button.
  look.yesLook = ui::form::filled(q.yesAccent ? q.yesAccent : q.accent);
  look.buttonSpacing = 10;
  look.gapAboveButtons = 6;
  look.maxWidth = q.maxWidth;
  // The alpha 0x59 is 89 of 255, about 35 %.
  look.modal = ui::form::questionModal(0x59000000);
  auto asked = ui::form::ask(context, question, look);
  co_return co_await std::move(asked) == ui::form::Answer::Yes;
}

PromotionQuestion deleteBannerQuestion() {
  return {ui::Glyph::Delete,
          ui::colors::kError,
          QStringLiteral("ยืนยันการลบแบนเนอร์?"),
          QStringLiteral("แบนเนอร์นี้จะถูกลบออกจากระบบทันที"),
          {},
          QStringLiteral("ยกเลิก"),
          QStringLiteral("ยืนยันการลบ")};
}

PromotionQuestion discardQuestion(const QString& title, const QString& keepLabel) {
  return {ui::Glyph::Exclamation,
          ui::colors::kWarning,
          title,
          QStringLiteral("ข้อมูลที่คุณกรอกไว้จะไม่ถูกบันทึก"),
          {},
          keepLabel,
          QStringLiteral("ละทิ้ง"),
          360,
          ui::colors::kError};
}

EditorExit::EditorExit(QWidget* editor, QString discardTitle, QString keepLabel)
    : editor_(editor), discardTitle_(std::move(discardTitle)), keepLabel_(std::move(keepLabel)) {}

// Does nothing if the editor has already been destroyed, which the QPointer shows by turning null.
void EditorExit::finish() {
  if (editor_) ui::ResponsiveModal::finish(editor_);
}

// Only answers and closes nothing: after a true result the caller still has to call finish().
QCoro::Task<bool> EditorExit::mayLeave(bool unsaved) {
  if (!unsaved) co_return true;
  auto asked = askPromotionQuestion(editor_, discardQuestion(discardTitle_, keepLabel_));
  co_return co_await std::move(asked);
}

}  // namespace qv::retail
