/*
 * Opens the table screen's two dialogs on top of the shared question and modal helpers.
 * askDelete() waits for the user and returns the answer, while openNfcWaiting() returns at once
 * and gives the caller a function to close its dialog later. The waiting card, its cancel handler
 * and that function all hold weak pointers, so whichever side ends first, the others do nothing.
 */
#include "tables/widgets/table_screen_dialogs.h"

#include <QLabel>
#include <QPushButton>

#include "core/start_detached.h"
#include "core/value_reader.h"
#include "tables/table_management_screen_state.h"
#include "tables/table_nfc_writer.h"
#include "ui/catalogue/catalogue_parts.h"
#include "ui/colour_scale.h"
#include "ui/layout.h"
#include "ui/responsive_modal.h"
#include "ui/theme_tokens.h"
#include "ui/widgets/form_kit.h"
#include "ui/widgets/question_dialog.h"

namespace qv::tables {

namespace {

namespace tok = ui::colors;
namespace cat = ui::catalogue;

}  // namespace

// Resolves to true just for the explicit yes; another answer counts as no. A table without a label
// still gets the question, with the name left blank in the title.
QCoro::Task<bool> askDelete(QPointer<QWidget> context, QVariantMap table) {
  const QString label = read::absent(table.value("label")) ? QString() : read::text(table.value("label"));
  ui::form::Question q;
  q.mark = ui::form::glyphMark(ui::Glyph::Delete, tok::kError, ui::scale::kOrange50, 52, 26, 26);
  q.title = QStringLiteral("ลบโต๊ะ ") + label + QStringLiteral("?");
  q.subtitle = QStringLiteral("ยืนยันการลบโต๊ะออกจากระบบ");
  q.yes = QStringLiteral("ลบโต๊ะ");
  ui::form::QuestionLook look =
      cat::questionLook(QStringLiteral("table_delete_dialog"), QStringLiteral("table_delete_cancel"),
                        QStringLiteral("table_delete_confirm"), 24, 340);
  look.centred = true;
  look.maxWidth = 420;
  auto asked = cat::deleteQuestion(
      context, q, QStringLiteral("คุณแน่ใจหรือไม่ว่าต้องการลบโต๊ะนี้? ข้อมูลโต๊ะและประวัติจะถูกนำออกจากระบบ"), tok::kSlate900, look);
  co_return co_await std::move(asked) == ui::form::Answer::Yes;
}

// With a null context nothing opens and the returned function is empty, so a caller has to test it
// before calling: invoking an empty std::function throws.
std::function<void()> openNfcWaiting(QPointer<QWidget> context, std::weak_ptr<TableManagementScreenState> weak,
                                     QString label) {
  if (!context) return {};
  // Shared between the builder, which stores the card here, and the returned closer. Until the
  // card is built, and again once it is destroyed, the pointer is null and closing has no effect.
  auto holder = std::make_shared<QPointer<QWidget>>();
  auto builder = [holder, weak, label]() -> QWidget* {
    QWidget* card = cat::dialogCard(QStringLiteral("table_nfc_dialog"), 24, 340);
    card->setStyleSheet(
        QStringLiteral("#table_nfc_dialog{background:%1;border-radius:32px;}").arg(ui::css(ui::scale::kWhite)));
    *holder = card;
    auto* mark = new QLabel(QStringLiteral("N"));
    mark->setFixedSize(80, 80);
    mark->setAlignment(Qt::AlignCenter);
    mark->setStyleSheet(QStringLiteral("background:%1;color:white;border-radius:40px;font-family:Arial;font-size:40px;"
                                       "font-style:italic;font-weight:900;")
                            .arg(ui::css(tok::kSlate900)));
    auto* cancel = ui::form::button(QStringLiteral("ยกเลิก"), ui::form::outlined(tok::kSlate900, ui::scale::kSlate200));
    cancel->setObjectName(QStringLiteral("table_nfc_cancel"));
    QPointer<QWidget> self(card);
    QObject::connect(cancel, &QPushButton::clicked, card, [weak, self] {
      // The coroutine takes its data as parameters and not as captures: parameters are copied into
      // its frame, whereas captures belong to the lambda object, which is gone once the handler
      // returns.
      auto run = [](std::weak_ptr<TableManagementScreenState> w, QPointer<QWidget> c) -> QCoro::Task<> {
        if (w.lock()) {
          auto cancelling = TableNfcWriter::cancelNfcWrite();
          co_await std::move(cancelling);
        }
        // The card may have been closed while the writer was stopping.
        if (c) ui::ResponsiveModal::finish(c);
      };
      startDetached(run(weak, self));
    });
    auto* text = ui::form::label(QStringLiteral("นำโทรศัพท์ไปแตะที่สติ๊กเกอร์\nสำหรับโต๊ะ ") + label,
                                 {14, QFont::Normal, tok::kSlate500}, nullptr, ui::form::Fit::Wrap);
    text->setAlignment(Qt::AlignCenter);
    text->setObjectName(QStringLiteral("table_nfc_text"));
    ui::hold(card, ui::column({ui::item(mark, 0, Qt::AlignHCenter),
                               ui::item(ui::form::label(TableManagementScreenState::kNfcWaitTitle, {20, 800}), 0,
                                        Qt::AlignHCenter),
                               text, cancel},
                              14, {28, 28, 28, 24}));
    return card;
  };
  ui::ResponsiveModalOptions o;
  o.asDialog = true;
  // A tap beside the dialog must not close it, as that would leave the write running without its
  // cancel button.
  o.barrierDismissible = false;
  o.dialogInsets = {24, 24, 24, 24};
  startDetached(ui::showResponsiveModal(context, builder, 380, o));
  return [holder] {
    if (*holder) ui::ResponsiveModal::finish(*holder);
  };
}

}  // namespace qv::tables
