/*
 * Fills in two delete questions, waits for the shared question dialog and turns its answer into a
 * result. Nothing is deleted here; the caller acts on the answer.
 */
#include "menu/widgets/menu_delete_questions.h"

#include "ui/app_icons.h"
#include "ui/catalogue/catalogue_parts.h"
#include "ui/colour_scale.h"
#include "ui/theme_tokens.h"
#include "ui/widgets/form_kit.h"
#include "ui/widgets/question_dialog.h"

namespace qv::menu {

namespace {
namespace tok = ui::colors;
namespace cat = ui::catalogue;
}  // namespace

// Cancelling and closing unanswered both come back as false, so the caller can't tell them apart.
// The name is put between quotation marks as given, and an empty one leaves them empty.
QCoro::Task<bool> askDeleteMenuProduct(QPointer<QWidget> context, QString name) {
  ui::form::Question q;
  q.title = QStringLiteral("ลบเมนูอาหาร?");
  q.yes = QStringLiteral("ลบเมนู");
  ui::form::QuestionLook look =
      cat::questionLook(QStringLiteral("menu_delete_one"), QStringLiteral("menu_delete_cancel"),
                        QStringLiteral("menu_delete_confirm"), 20, 360);
  look.spacing = 14;
  look.equalButtons = false;
  look.maxWidth = 420;
  auto asked = cat::deleteQuestion(context, q, QStringLiteral("คุณต้องการลบ \"%1\" ออกจากร้านใช่หรือไม่?").arg(name),
                                   tok::kSlate500, look);
  co_return co_await std::move(asked) == ui::form::Answer::Yes;
}

// Has three outcomes, unlike the single question. The count only goes into the text and isn't
// checked, so 0 would still ask.
QCoro::Task<std::optional<bool>> askDeleteMenuProducts(QPointer<QWidget> context, int count) {
  ui::form::Question q;
  q.mark = ui::form::glyphMark(ui::Glyph::Delete, tok::kError, ui::scale::kSlate50, 48, 24, 24);
  q.title = QStringLiteral("ยืนยันการลบเมนู");
  q.subtitle = QStringLiteral("ข้อมูลที่ลบจะไม่สามารถกู้คืนได้");
  q.yes = QStringLiteral("ลบรายการ");
  ui::form::QuestionLook look =
      cat::questionLook(QStringLiteral("menu_delete_many"), QStringLiteral("menu_delete_many_cancel"),
                        QStringLiteral("menu_delete_many_confirm"), 20, 360);
  look.centred = true;
  look.maxWidth = 440;
  look.modal.barrierDismissible = false;
  auto asked = cat::deleteQuestion(
      context, q, QStringLiteral("คุณต้องการลบรายการอาหารที่เลือกจำนวน %1 รายการใช่หรือไม่?").arg(count), tok::kSlate900, look);
  const ui::form::Answer answer = co_await std::move(asked);
  // None is tested first because the comparison below would turn it into false, the same as a
  // pressed cancel button.
  if (answer == ui::form::Answer::None) co_return std::nullopt;
  co_return answer == ui::form::Answer::Yes;
}

}  // namespace qv::menu
