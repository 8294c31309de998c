/*
 * Asks for confirmation before a number of goods are deleted, by filling in the shared catalogue
 * question dialog and turning its answer into a bool; the deletion itself is left to the caller.
 */
#include "retail/widgets/master_delete_question.h"

#include "ui/app_icons.h"
#include "ui/catalogue/catalogue_parts.h"
#include "ui/colour_scale.h"
#include "ui/theme_tokens.h"
#include "ui/widgets/form_kit.h"
#include "ui/widgets/question_dialog.h"

namespace qv::retail {

namespace {
namespace tok = ui::colors;
namespace cat = ui::catalogue;
}  // namespace

// The count appears both in the question and on the confirm button: 3 goods read "ลบ 3 รายการ". It
// is not checked, so a caller should not ask with 0.
QCoro::Task<bool> askDeleteMasterProducts(QPointer<QWidget> context, int count) {
  ui::form::Question q;
  q.mark = ui::form::glyphMark(ui::Glyph::Delete, tok::kError, ui::scale::kRed50, 40, 12, 22);
  q.title = QStringLiteral("ยืนยันการลบ");
  q.subtitle = QStringLiteral("ข้อมูลที่ลบจะไม่สามารถกู้คืนได้");
  q.yes = QStringLiteral("ลบ %1 รายการ").arg(count);
  ui::form::QuestionLook look =
      cat::questionLook(QStringLiteral("master_delete_many"), QStringLiteral("master_delete_many_cancel"),
                        QStringLiteral("master_delete_many_confirm"), 20, 360);
  look.spacing = 14;
  look.head.spacing = 12;
  look.head.textSpacing = 2;
  look.head.alignMarkTop = false;
  look.maxWidth = 420;
  look.modal.barrierColor = QColor(0, 0, 0, 89);
  auto asked = cat::deleteQuestion(context, q, QStringLiteral("ต้องการลบสินค้าที่เลือก %1 รายการใช่ไหม?").arg(count),
                                   tok::kSlate900, look);
  // Any answer other than Yes counts as a refusal.
  co_return co_await std::move(asked) == ui::form::Answer::Yes;
}

}  // namespace qv::retail
