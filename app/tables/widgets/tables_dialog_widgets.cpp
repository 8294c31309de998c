/*
 * Puts the table side's questions to the user as modal cards and hands the answers back from
 * coroutines as plain values. Most functions fill a Card and pass it to ask(), which shows what
 * buildCard() makes of it; a click finishes the modal with the QVariant kept on that row or
 * button, and the function turns it into its own return type. An invalid or null QVariant means no
 * choice, so closing a card and pressing a button without a value look the same to the caller. The
 * yes-or-no questions use the cart's and the form kit's askers instead, and the split counter is a
 * widget with state of its own. dialogs() keeps one table of these functions for the whole
 * process, filled by realDialogs() on first use.
 */
#include "tables/widgets/tables_dialog_widgets.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

#include "cart/widgets/cart_confirm_dialog.h"
#include "checkout/widgets/dialog_parts.h"
#include "core/currency_helper.h"
#include "core/start_detached.h"
#include "core/value_reader.h"
#include "printing/printer_service.h"
#include "printing/widgets/printer_failure_dialog.h"
#include "tables/table_order_rules.h"
#include "tables/tables_log.h"
#include "tables/widgets/table_qr_modal.h"
#include "tables/widgets/table_selector_modal.h"
#include "ui/colour_scale.h"
#include "ui/responsive_modal.h"
#include "ui/theme_tokens.h"
#include "ui/text_lines.h"
#include "ui/widgets/form_kit.h"
#include "ui/widgets/question_dialog.h"

namespace qv::tables {

namespace {

// One line of a card's list. The pick button finishes the dialog with value and the side button
// with sideValue, so a caller that offers both must give them values it can tell apart.
struct Row {
  QString title;
  QString subtitle;
  QVariant value;
  // A second button on the row (its text and value), e.g. delete; with a
  // glyph it is an icon button.
  QString sideText;
  QVariant sideValue;
  // Has an effect only when sideText is set, since the text decides whether the side button
  // exists. The text then becomes the tooltip and the accessible name.
  std::optional<ui::Glyph> sideGlyph;
};

struct Button {
  QString text;
  // Left invalid, the button answers like a closed dialog for callers that test isValid().
  QVariant value;
  // Also decides the button's share of the bar: stretch 2 when filled, 1 when not.
  bool filled = false;
  // A text button: no fill and no frame.
  bool flat = false;
};

// Everything buildCard() reads, held by value, so a copy can go into the modal's builder without
// pointing back at the function that filled it.
struct Card {
  ui::Glyph glyph = ui::Glyph::Table;
  QRgb accent = ui::scale::kOrange600;
  QString title;
  QString subtitle;
  QString message;
  QList<Row> rows;
  // Empty falls back to the plain "เลือก".
  QString rowButtonText;
  QList<Button> buttons;
  // Not read by buildCard(): ask() passes it to the modal, which is given the width separately
  // from the content.
  double maxWidth = 420;
  // The scrolling list's greatest height.
  int listMaxHeight = 360;
  // The barrier's colour; none keeps the modal's own.
  std::optional<QColor> barrier;
  // Also the stem of the inner names: "assign_confirm" yields "assign_confirm_close" and
  // "assign_confirm_message". Changing it renames those widgets too.
  QString objectName = QStringLiteral("tables_dialog");
};

// The table dialogs' buttons: filled in the accent or outlined in slate,
// Kanit, 40 high.
ui::form::ButtonLook tablesButtonLook(bool filled, QRgb accent) {
  ui::form::ButtonLook look =
      filled ? ui::form::filled(accent) : ui::form::outlined(ui::scale::kSlate700, ui::scale::kSlate300);
  look.height = 40;
  look.padding = QStringLiteral("6px 14px");
  look.font = ui::form::TextLook{14, QFont::DemiBold, 0, QStringLiteral("Kanit")};
  look.disabledGround = look.disabledInk = look.disabledBorder = 0;
  return look;
}

// The accent has no effect when filled is false, as the outlined look takes fixed slate colours.
QPushButton* makeButton(const QString& text, bool filled, QRgb accent, QWidget* parent) {
  return ui::form::button(text, tablesButtonLook(filled, accent), parent);
}

// A plain yes or no in the table dialogs' card: the checkout header with its
// close button, a flat no and a filled yes twice its width.
ui::form::QuestionLook tablesQuestionLook(const QString& name, QRgb accent) {
  ui::form::QuestionLook look;
  look.name = name;
  look.titleName.clear();
  // Follows the same name pattern as the cards from buildCard(), so close buttons are found alike
  // in both kinds of dialog.
  look.closeName = name + QStringLiteral("_close");
  look.radius = 20;
  look.head.title = checkout_ui::kanit(20, QFont::Bold, ui::colors::kSlate900);
  look.head.subtitle = checkout_ui::kanit(13, QFont::Normal, ui::colors::kSlate500);
  look.head.titleFit = look.head.subtitleFit = ui::form::Fit::Natural;
  look.head.textSpacing = -1;
  look.head.alignMarkTop = false;
  look.noLook = tablesButtonLook(false, accent);
  // A zero QRgb is fully transparent, which leaves only the text visible. These settings match
  // those of a flat button in buildCard(); change both together or the two kinds of dialog drift
  // apart.
  look.noLook.ground = look.noLook.border = 0;
  look.noLook.ink = ui::scale::kSlate600;
  look.noLook.radius = 0;
  look.yesLook = tablesButtonLook(true, accent);
  // The same two-to-one split that buildCard() gives a filled button beside a plain one.
  look.yesShare = 2;
  look.maxWidth = 420;
  look.modal = {};
  return look;
}

// Stacks header, message, scrolling rows and button bar, leaving out whichever of the last three
// is empty. The widget is made without a parent and goes back to the modal that called the
// builder. Every button made here ends the dialog through ResponsiveModal::finish() with its own
// value.
QWidget* buildCard(const Card& c) {
  auto* dialog = new QWidget;
  QVBoxLayout* col = checkout_ui::cardColumn(dialog, c.objectName);
  checkout_ui::addDialogHeader(col, dialog, c.glyph, c.accent, c.title, c.subtitle,
                               c.objectName + QStringLiteral("_close"));
  if (!c.message.isEmpty()) {
    QLabel* m = checkout_ui::plainLabel(c.message, 14, QFont::Normal, ui::colors::kSlate900, dialog);
    // Needed because the message can be long and can hold several lines, as the one from
    // confirmAssign() does.
    m->setWordWrap(true);
    m->setObjectName(c.objectName + QStringLiteral("_message"));
    col->addWidget(m);
  }
  if (!c.rows.isEmpty()) {
    auto* scroll = new QScrollArea(dialog);
    // Lets the host follow the viewport's width; without it the rows would stay at their own
    // preferred size.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setMaximumHeight(c.listMaxHeight);
    auto* host = new QWidget(scroll);
    auto* list = new QVBoxLayout(host);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(8);
    int i = 0;
    for (const Row& r : c.rows) {
      auto* row = new QWidget(host);
      // Rows are numbered from 0, but the buttons inside carry the same name in every row, so a
      // lookup has to find the row first and then its button.
      row->setObjectName(QStringLiteral("tables_row_%1").arg(i++));
      auto* rl = new QHBoxLayout(row);
      rl->setContentsMargins(10, 6, 10, 6);
      auto* texts = new QVBoxLayout;
      texts->addWidget(checkout_ui::plainLabel(r.title, 15, QFont::DemiBold, ui::colors::kSlate900, row));
      if (!r.subtitle.isEmpty())
        texts->addWidget(checkout_ui::plainLabel(r.subtitle, 12, QFont::Normal, ui::colors::kSlate500, row));
      rl->addLayout(texts, 1);
      if (!r.sideText.isEmpty()) {
        // With a glyph the button gets no text, and the words move to the tooltip and accessible
        // name below.
        QPushButton* side = makeButton(r.sideGlyph ? QString() : r.sideText, false, c.accent, row);
        side->setObjectName(QStringLiteral("tables_row_side"));
        if (r.sideGlyph) {
          side->setIcon(ui::glyphIcon(*r.sideGlyph, QColor::fromRgba(ui::colors::kError)));
          side->setToolTip(r.sideText);
          // An icon button has no text of its own for a screen reader to speak, so the name is
          // given explicitly.
          side->setAccessibleName(r.sideText);
          side->setFixedWidth(44);
        }
        // Copied because the click comes long after this loop, when the reference r is no longer
        // valid.
        const QVariant v = r.sideValue;
        // Passing the dialog as context drops the connection when the dialog is destroyed, so the
        // captured pointer isn't used after that.
        QObject::connect(side, &QPushButton::clicked, dialog, [dialog, v] { ui::ResponsiveModal::finish(dialog, v); });
        rl->addWidget(side);
      }
      QPushButton* pick =
          makeButton(c.rowButtonText.isEmpty() ? QStringLiteral("เลือก") : c.rowButtonText, true, c.accent, row);
      pick->setObjectName(QStringLiteral("tables_row_pick"));
      const QVariant v = r.value;
      QObject::connect(pick, &QPushButton::clicked, dialog, [dialog, v] { ui::ResponsiveModal::finish(dialog, v); });
      rl->addWidget(pick);
      list->addWidget(row);
    }
    // Takes up the spare height, so a short list stays at the top instead of spreading its rows
    // apart.
    list->addStretch(1);
    scroll->setWidget(host);
    col->addWidget(scroll, 1);
  }
  if (!c.buttons.isEmpty()) {
    auto* bar = new QHBoxLayout;
    for (const Button& b : c.buttons) {
      ui::form::ButtonLook look = tablesButtonLook(b.filled, c.accent);
      // Applied after the base look, because it overrides parts of it.
      if (b.flat) {
        look.ground = look.border = 0;
        look.ink = ui::scale::kSlate600;
        look.radius = 0;
      }
      QPushButton* w = ui::form::button(b.text, look, dialog);
      const QVariant v = b.value;
      QObject::connect(w, &QPushButton::clicked, dialog, [dialog, v] { ui::ResponsiveModal::finish(dialog, v); });
      // With one plain and one filled button, the stretch factors 1 and 2 share the width out as
      // one third and two thirds.
      bar->addWidget(w, b.filled ? 2 : 1);
    }
    col->addLayout(bar);
  }
  return dialog;
}

// The common path of the Card dialogs: shows the card and returns the QVariant it was finished
// with. The card is taken by value so that the coroutine's frame owns it while suspended.
QCoro::Task<QVariant> ask(QWidget* context, Card card) {
  const double width = card.maxWidth;
  ui::ResponsiveModalOptions options;
  // Set only when the card asks for it, so the default in ResponsiveModalOptions stays in force
  // otherwise.
  if (card.barrier) options.barrierColor = *card.barrier;
  // The builder captures its own copy of the card and so doesn't depend on when the modal calls
  // it.
  auto showing = ui::showResponsiveModal(
      context, [card] { return buildCard(card); }, width, options);
  co_return co_await std::move(showing);
}

// A missing or empty label becomes "-", so the title reads "โต๊ะ -" rather than ending in a blank.
QString tableTitle(const QVariantMap& t) {
  return QStringLiteral("โต๊ะ ") +
         (read::isEmpty(t.value("label")) ? QStringLiteral("-") : read::text(t.value("label")));
}

// Answers "confirm" or "change_table", or nullopt when the card closes without a choice. Wording,
// accent and the closing total line all follow s.tableHasBill; the amounts come ready from the
// summary, and only the line prices are multiplied out here.
QCoro::Task<std::optional<QString>> confirmAssign(QWidget* context, AssignSummary s) {
  Card card;
  card.accent = s.tableHasBill ? ui::scale::kOrange600 : ui::colors::kBrandGreen;
  card.title = QStringLiteral("ผูกรายการเข้าโต๊ะ ") + s.label;
  card.subtitle = s.tableHasBill ? QStringLiteral("โต๊ะมีออเดอร์ค้างชำระ (จะเพิ่มเข้าบิลเดิม)")
                                 : QStringLiteral("โต๊ะว่าง (พร้อมเปิดโต๊ะและผูกรายการ)");
  card.objectName = QStringLiteral("assign_confirm");
  QStringList lines;
  // The two sentences number their places differently: %1 is the item count in the first and the
  // table label in the second, so the order of the arg() calls differs too.
  lines << (s.tableHasBill ? QStringLiteral("รายการในตะกร้า (%1 ชิ้น) จะถูกเพิ่มเข้าไปรวมกับออเดอร์เดิมของโต๊ะ %2")
                                 .arg(s.itemCount)
                                 .arg(s.label)
                           : QStringLiteral("จะทำการเปิดโต๊ะ %1 และนำรายการอาหารจากตะกร้า (%2 ชิ้น) เข้าโต๊ะทันที")
                                 .arg(s.label)
                                 .arg(s.itemCount));
  // Counts lines, whereas itemCount above counts pieces: one dish ordered three times is one line
  // here.
  lines << QStringLiteral("รายการที่จะผูกเข้าโต๊ะ (%1 เมนู)  %2")
               .arg(s.lines.size())
               .arg(CurrencyHelper::format(s.walkInAmount));
  for (const QVariantMap& l : s.lines) {
    // A line without a usable quantity counts as one piece, and one without a price as 0.
    const qint64 q = read::integerOr(l.value("qty"), 1);
    // Shows the line's total and not its unit price: price 45 with qty 3 gives "3x", the name and
    // the formatted 135.
    lines << QStringLiteral("%1x %2  %3")
                 .arg(q)
                 .arg(read::isEmpty(l.value("name")) ? QStringLiteral("รายการ") : read::text(l.value("name")))
                 .arg(CurrencyHelper::format(read::numberOr(l.value("price"), 0.0) * double(q)));
  }
  // Only a table with an open bill has an earlier total to compare with, so a free table's message
  // ends at the last item.
  if (s.tableHasBill)
    lines << QStringLiteral("ยอดรวมใหม่ของโต๊ะนี้: %1 (เดิม %2)")
                 .arg(CurrencyHelper::format(s.newTotal))
                 .arg(CurrencyHelper::format(s.existingTotal));
  card.message = lines.join(QLatin1Char('\n'));
  card.buttons << Button{QStringLiteral("เปลี่ยนโต๊ะ"), QStringLiteral("change_table"), false}
               << Button{QStringLiteral("ยืนยันผูกเข้าโต๊ะ ") + s.label, QStringLiteral("confirm"), true};
  auto asking = ask(context, card);
  const QVariant v = co_await std::move(asking);
  if (!v.isValid() || v.isNull()) co_return std::nullopt;
  co_return v.toString();
}

// Answers "transfer" or "discard", or nullopt when the user stays with the table.
QCoro::Task<std::optional<QString>> switchToWalkIn(QWidget* context, QString label, int count) {
  Card card;
  card.glyph = ui::Glyph::Store;
  card.title = QStringLiteral("เปลี่ยนใจขายหน้าร้าน?");
  card.subtitle = QStringLiteral("มีรายการที่เพิ่งเลือกสำหรับ %1 อยู่ %2 รายการ").arg(label).arg(count);
  card.message = QStringLiteral("คุณต้องการนำอาหารที่เพิ่งเลือกนี้ มาคิดเงินหน้าร้านเลย หรือยกเลิกทิ้ง?");
  card.objectName = QStringLiteral("switch_to_walk_in");
  // The three empty braces leave sideText, sideValue and sideGlyph unset, so these rows have only
  // a pick button.
  card.rows << Row{QStringLiteral("ย้ายมาคิดเงินหน้าร้าน"),
                   QStringLiteral("นำสินค้าทั้งหมดนี้มาใส่ตะกร้าหน้าร้าน คิดเงินต่อได้ทันที"),
                   QStringLiteral("transfer"),
                   {},
                   {},
                   {}}
            << Row{QStringLiteral("ทิ้งรายการ & เริ่มบิลหน้าร้านใหม่"),
                   QStringLiteral("ยกเลิกสินค้าที่เพิ่งเลือกออก (โต๊ะเดิมยังอยู่ปกติ)"),
                   QStringLiteral("discard"),
                   {},
                   {},
                   {}};
  // Carries no value, so pressing it returns nullopt just as closing the card does: in both cases
  // nothing is switched.
  card.buttons << Button{QStringLiteral("ทำรายการโต๊ะนี้ต่อ (ยังไม่สลับ)"), QVariant(), false};
  auto asking = ask(context, card);
  const QVariant v = co_await std::move(asking);
  if (!v.isValid() || v.isNull()) co_return std::nullopt;
  co_return v.toString();
}

// Shows the delete glyph whatever the question, so it suits removals best; the caller supplies the
// title, message and yes text.
QCoro::Task<bool> confirm(QWidget* context, QString title, QString message, QString yesText) {
  cart::CartConfirmSpec spec;
  spec.glyph = ui::Glyph::Delete;
  spec.title = title;
  spec.message = message;
  spec.noText = QStringLiteral("ยกเลิก");
  spec.yesText = yesText;
  auto asking = cart::askCartConfirm(context, spec);
  const std::optional<bool> yes = co_await std::move(asking);
  // No answer at all counts as no. The test for a value has to come first, since dereferencing an
  // empty optional is undefined.
  co_return yes&&* yes;
}

QCoro::Task<bool> confirmCancelBill(QWidget* context) {
  ui::form::Question q;
  q.mark = ui::form::glyphMark(ui::Glyph::Close, ui::colors::kWarning, 0, 0, 0, 28);
  q.title = QStringLiteral("ยืนยันยกเลิกออเดอร์");
  q.subtitle = QStringLiteral("การยกเลิกจะถูกบันทึกในระบบ");
  ui::form::QuestionLine line{QStringLiteral("คุณต้องการยกเลิกออเดอร์นี้ใช่หรือไม่?"),
                              checkout_ui::kanit(14, QFont::Normal, ui::colors::kSlate900), ui::form::Fit::Wrap};
  line.name = QStringLiteral("cancel_bill_confirm_message");
  q.lines << line;
  q.no = QStringLiteral("ไม่");
  q.yes = QStringLiteral("ใช่, ยกเลิกออเดอร์");
  auto asked =
      ui::form::ask(context, q, tablesQuestionLook(QStringLiteral("cancel_bill_confirm"), ui::colors::kWarning));
  // co_await binds tighter than ==, so the answer is compared and not the task. Anything but Yes
  // gives false.
  co_return co_await std::move(asked) == ui::form::Answer::Yes;
}

// Answers 0 for cancel, 1 for holding a new bill and 2 for the third button, whose text the caller
// supplies. Closing the card also gives 0, so the caller has one case for backing out.
QCoro::Task<int> heldBillQuestion(QWidget* context, QString message, QString thirdText) {
  Card card;
  card.glyph = ui::Glyph::Hourglass;
  card.title = QStringLiteral("จัดการบิลพักค้าง");
  card.message = message;
  card.objectName = QStringLiteral("held_bill_question");
  card.buttons << Button{QStringLiteral("ยกเลิก"), 0, false} << Button{QStringLiteral("พักบิลใหม่"), 1, false}
               << Button{thirdText, 2, true};
  auto asking = ask(context, card);
  const QVariant v = co_await std::move(asking);
  co_return v.isValid() && !v.isNull() ? v.toInt() : 0;
}

// Both arguments and list are the coroutine's own copies: the answer is an index resolved after
// the wait, and it must meet the same list that was shown.
QCoro::Task<std::optional<HeldBillChoice>> heldBillList(QWidget* context, QList<QVariantMap> bills, bool merge) {
  Card card;
  card.glyph = ui::Glyph::Hourglass;
  card.title = merge ? QStringLiteral("เลือกบิลที่ต้องการรวมสินค้า") : QStringLiteral("เรียกคืนบิลที่พักไว้");
  card.objectName = QStringLiteral("held_bill_list");
  card.rowButtonText = merge ? QStringLiteral("เลือก") : QStringLiteral("เรียกคืน");
  card.maxWidth = 480;
  for (int i = 0; i < bills.size(); ++i) {
    const QVariantMap& b = bills[i];
    const QString created = read::text(b.value("created_at"));
    const QDateTime at = QDateTime::fromString(created, Qt::ISODateWithMs);
    // Three cases: no created_at leaves the time blank, a readable ISO time is shown in local
    // hours and minutes (05:30 UTC reads 12:30 at UTC+7), and other text is shown as it came.
    const QString time = created.isEmpty() ? QString()
                         : at.isValid()    ? at.toLocalTime().toString(QStringLiteral("HH:mm"))
                                           : created;
    // Both buttons carry the bill's index behind a word for the action, e.g. "pick:2" and
    // "delete:2", which the code after the wait takes apart again.
    card.rows << Row{
        read::isEmpty(b.value("table_label")) ? QStringLiteral("บิลพักไว้") : read::text(b.value("table_label")),
        QStringLiteral("เวลา ") + time + QStringLiteral(" · ยอด ") +
            CurrencyHelper::format(read::numberOr(b.value("total_price"), 0.0)),
        QStringLiteral("pick:%1").arg(i),
        QStringLiteral("ลบ"),
        QStringLiteral("delete:%1").arg(i),
        ui::Glyph::Delete};
  }
  card.listMaxHeight = 400;
  card.buttons << Button{QStringLiteral("ปิด"), QVariant(), false};
  auto asking = ask(context, card);
  const QVariant v = co_await std::move(asking);
  if (!v.isValid() || v.isNull()) co_return std::nullopt;
  const QStringList parts = v.toString().split(QLatin1Char(':'));
  // value(1) yields an empty string when there is no colon, and toInt() makes that 0, a valid
  // index. The size check on the next line is what turns such a value away.
  const int index = parts.value(1).toInt();
  if (parts.size() != 2 || index < 0 || index >= bills.size()) co_return std::nullopt;
  // The first part, "pick" or "delete", goes to the caller as the action; nothing is deleted here.
  co_return HeldBillChoice{parts.first(), bills[index]};
}

// Holds a number of people between 1 and 50 and shows the equal share. The use button finishes the
// modal with the count, cancel finishes it without one.
class SplitCounter : public QWidget {
 public:
  // start may lie outside the range: the step(0) at the end clamps it, so 0 opens as 1 and 80 as
  // 50.
  SplitCounter(int start, double payable) : count_(start), payable_(payable) {
    QVBoxLayout* col = checkout_ui::cardColumn(this, QStringLiteral("split_bill"));
    checkout_ui::addDialogHeader(col, this, ui::Glyph::People, ui::scale::kOrange600, QStringLiteral("หารบิลตามจำนวนคน"),
                                 QStringLiteral("เลือกจำนวนลูกค้าที่ต้องการหารเท่ากัน"), QStringLiteral("split_close"));
    auto* row = new QHBoxLayout;
    minus_ = makeButton(QStringLiteral("−"), false, ui::scale::kOrange600, this);
    minus_->setObjectName(QStringLiteral("split_minus"));
    plus_ = makeButton(QStringLiteral("+"), false, ui::scale::kOrange600, this);
    plus_->setObjectName(QStringLiteral("split_plus"));
    auto* mid = new QVBoxLayout;
    count_label_ = checkout_ui::plainLabel({}, 22, QFont::Bold, ui::colors::kSlate900, this);
    count_label_->setObjectName(QStringLiteral("split_count"));
    each_ = checkout_ui::plainLabel({}, 13, QFont::Normal, ui::colors::kSlate500, this);
    each_->setObjectName(QStringLiteral("split_each"));
    mid->addWidget(count_label_, 0, Qt::AlignHCenter);
    mid->addWidget(each_, 0, Qt::AlignHCenter);
    row->addWidget(minus_);
    row->addLayout(mid, 1);
    row->addWidget(plus_);
    col->addLayout(row);
    auto* bar = new QHBoxLayout;
    QPushButton* cancel = makeButton(QStringLiteral("ยกเลิก"), false, ui::scale::kOrange600, this);
    QPushButton* use = makeButton(QStringLiteral("ใช้จำนวนนี้"), true, ui::scale::kOrange600, this);
    use->setObjectName(QStringLiteral("split_use"));
    bar->addWidget(cancel);
    bar->addWidget(use);
    col->addLayout(bar);
    connect(minus_, &QPushButton::clicked, this, [this] { step(-1); });
    connect(plus_, &QPushButton::clicked, this, [this] { step(1); });
    connect(cancel, &QPushButton::clicked, this, [this] { ui::ResponsiveModal::finish(this); });
    // Reads count_ at the time of the click. It has to stay an int, the type splitCount() asks the
    // modal for.
    connect(use, &QPushButton::clicked, this, [this] { ui::ResponsiveModal::finish(this, count_); });
    // Fills the labels and sets the buttons' state for the first time, so it must come after all
    // four widgets exist.
    step(0);
  }

 private:
  // The one place that changes count_ after construction, which keeps the labels and both buttons
  // in step with it.
  void step(int d) {
    // The lower bound of 1 also keeps the division below from dividing by zero.
    count_ = std::clamp(count_ + d, 1, 50);
    count_label_->setText(QStringLiteral("%1 คน").arg(count_));
    // A plain division: 900 for 4 people shows 225 each.
    each_->setText(QStringLiteral("คนละ ") + CurrencyHelper::format(payable_ / count_));
    // At a limit the matching button is switched off, so a click can't seem to do nothing.
    minus_->setEnabled(count_ > 1);
    plus_->setEnabled(count_ < 50);
  }
  int count_;
  double payable_;
  QPushButton* minus_;
  QPushButton* plus_;
  QLabel* count_label_;
  QLabel* each_;
};

// Returns the chosen count, or nullopt when the counter is closed without one.
QCoro::Task<std::optional<int>> splitCount(QWidget* context, int start, double payable) {
  ui::ResponsiveModalOptions options;
  // Black at alpha 140 of 255, about 55 per cent; chooseTargetTable() uses the same barrier.
  options.barrierColor = QColor(0, 0, 0, 140);
  auto showing = ui::showResponsiveModalAs<int>(
      context, [start, payable] { return new SplitCounter(start, payable); }, 340, options);
  co_return co_await std::move(showing);
}

// Any action other than "merge" is worded as a move to a free table. The list is shown as given,
// so the caller must already have filtered it to suit the action.
QCoro::Task<std::optional<QVariantMap>> chooseTargetTable(QWidget* context, QString action, QList<QVariantMap> list) {
  const bool merge = action == QLatin1String("merge");
  Card card;
  card.title = merge ? QStringLiteral("เลือกโต๊ะที่จะรวม") : QStringLiteral("เลือกโต๊ะปลายทาง");
  card.subtitle = merge ? QStringLiteral("แตะเลือกโต๊ะที่ต้องการรวมรายการ") : QStringLiteral("แตะเลือกโต๊ะว่างที่ต้องการย้ายไป");
  card.objectName = QStringLiteral("table_action");
  card.maxWidth = 360;
  card.listMaxHeight = 320;
  card.barrier = QColor(0, 0, 0, 140);
  // The row's value is its position in the list, so tables with equal labels remain distinct.
  for (int i = 0; i < list.size(); ++i)
    card.rows << Row{
        tableTitle(list[i]), merge ? QStringLiteral("รวมรายการเข้ากับโต๊ะนี้") : QStringLiteral("โต๊ะว่าง"), i, {}, {}, {}};
  card.buttons << Button{QStringLiteral("ยกเลิก"), QVariant(), false};
  auto asking = ask(context, card);
  const QVariant v = co_await std::move(asking);
  // The index is checked against the list before it is used, and anything out of range counts as
  // no choice.
  if (!v.isValid() || v.isNull() || v.toInt() < 0 || v.toInt() >= list.size()) co_return std::nullopt;
  co_return list[v.toInt()];
}

QCoro::Task<> showTableQr(QWidget* context, TableQrRequest request) {
  const QString brand = request.brandId;
  // The widget may be destroyed while the QR dialog is open; the QPointer then turns null instead
  // of dangling when a print failure is reported later.
  QPointer<QWidget> where(context);
  // A lambda coroutine reads its captures through the closure object, not from its own frame, so
  // the closure must stay alive until a started call has finished.
  TableQrModal::PrintFailure failure = [brand, where](QString message, std::function<QCoro::Task<bool>()> retry,
                                                      std::shared_ptr<PrintOutcome> pending) -> QCoro::Task<> {
    try {
      auto failing = PrinterFailureDialog::show(brand, where, retry, message, pending);
      co_await std::move(failing);
    } catch (const std::exception& e) {
      // Logged and swallowed, so that trouble with opening the failure dialog doesn't travel on
      // into the QR dialog that called it.
      qCWarning(lcTables).noquote() << "[TABLE_QR] the print-failed dialog did not open:" << e.what();
    }
  };
  auto showing = TableQrModal::show(context, request, failure);
  co_await std::move(showing);
}

}  // namespace

// Builds a fresh table on each call, so changing the result doesn't touch the one behind
// dialogs(). A dialog added to TablesDialogs needs its line here.
TablesDialogs realDialogs() {
  TablesDialogs d;
  d.pickTable = TableSelectorModal::show;
  d.confirmAssign = confirmAssign;
  d.switchToWalkIn = switchToWalkIn;
  d.confirm = confirm;
  d.confirmCancelBill = confirmCancelBill;
  d.heldBillQuestion = heldBillQuestion;
  d.heldBillList = heldBillList;
  d.splitCount = splitCount;
  d.chooseTargetTable = chooseTargetTable;
  d.showTableQr = showTableQr;
  return d;
}

// Returns a reference to the single shared table: replacing an entry affects later callers until
// it is put back. Creating the static is thread-safe, but later writes to it aren't guarded.
TablesDialogs& dialogs() {
  static TablesDialogs d = realDialogs();
  return d;
}

}  // namespace qv::tables
