#include "retail/widgets/promotion_dialogs.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "retail/retail_palette.h"
#include "ui/responsive_modal.h"
#include "ui/theme_tokens.h"
#include "ui/widgets/form_kit.h"

namespace qv::retail {

QCoro::Task<bool> askPromotionQuestion(QWidget* context, PromotionQuestion q) {
  ui::ResponsiveModalOptions o;
  o.asDialog = true;
  o.barrierColor = QColor(0, 0, 0, 89);
  auto builder = [q]() -> QWidget* {
    auto* box = new QWidget;
    box->setObjectName("promotion_question");
    box->setStyleSheet(QStringLiteral("#promotion_question{background:white;}"));
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(22, 22, 22, 18);
    col->setSpacing(10);
    col->addWidget(
        ui::form::mark(ui::form::glyphMark(q.glyph, q.accent, ui::withAlpha(q.accent, 0.12).rgba(), 52, -1, 26)), 0,
        Qt::AlignHCenter);
    auto* title = ui::form::label(q.title, {18, QFont::Bold, ui::colors::kSlate900}, box, ui::form::Fit::Wrap);
    title->setObjectName("question_title");
    title->setAlignment(Qt::AlignHCenter);
    col->addWidget(title);
    for (const QString& t : {q.line, q.text}) {
      if (t.isEmpty()) continue;
      auto* l = ui::form::label(t, {13.5, QFont::Normal, ui::colors::kSlate500}, box, ui::form::Fit::Wrap);
      l->setAlignment(Qt::AlignHCenter);
      col->addWidget(l);
    }
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    auto* no = ui::form::button(q.no, ui::form::outlined(ui::colors::kSlate900, ui::scale::kSlate300), box);
    no->setObjectName("question_no");
    auto* yes = ui::form::button(q.yes, ui::form::filled(q.yesAccent ? q.yesAccent : q.accent), box);
    yes->setObjectName("question_yes");
    QObject::connect(no, &QPushButton::clicked, box, [box] { ui::ResponsiveModal::finish(box, false); });
    QObject::connect(yes, &QPushButton::clicked, box, [box] { ui::ResponsiveModal::finish(box, true); });
    row->addWidget(no, 1);
    row->addWidget(yes, 1);
    col->addSpacing(6);
    col->addLayout(row);
    return box;
  };
  auto shown = ui::showResponsiveModal(context, builder, q.maxWidth, o);
  const QVariant answer = co_await std::move(shown);
  co_return answer.typeId() == QMetaType::Bool&& answer.toBool();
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

}  // namespace qv::retail
