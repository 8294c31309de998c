// The kit's question: every way out of it (its close button among them) and
// what each answers, the buttons' shares of their row, a question whose
// window goes while its caller waits, and the message's cut lines.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QWidget>
#include <functional>
#include <memory>

#include "support/test_support.h"
#include "ui/overlay_host.h"
#include "ui/responsive_modal.h"
#include "ui/widgets/question_dialog.h"

using namespace qv::ui;
using qv::ui::form::Answer;

namespace {

form::Question sample() {
  form::Question q;
  q.mark = form::glyphMark(Glyph::Delete, 0xFFDC2626, 0xFFFEE2E2, 40, 12, 20);
  q.title = QStringLiteral("ลบรายการ?");
  q.subtitle = QStringLiteral("ข้อมูลที่ลบจะไม่สามารถกู้คืนได้");
  q.lines << form::QuestionLine{QStringLiteral("ต้องการลบรายการนี้ใช่ไหม?")};
  q.no = QStringLiteral("ยกเลิก");
  q.yes = QStringLiteral("ลบ");
  return q;
}

struct Way {
  const char* name;
  QSize window;
  bool dismissible;
  // Takes the question's way out.
  std::function<void(ResponsiveModal*, form::QuestionCard*)> act;
  bool closes;  // false: the way is refused and the question stays
  Answer answer;
};

TEST(QuestionDialog, EveryWayOutGivesItsAnswer) {
  const auto key = [](Qt::Key k) {
    return [k](ResponsiveModal* modal, form::QuestionCard*) { QTest::keyClick(modal, k); };
  };
  const auto outside = [](ResponsiveModal* modal, form::QuestionCard*) {
    QTest::mouseClick(modal, Qt::LeftButton, {}, QPoint(5, 5));
  };
  const auto yes = [](ResponsiveModal*, form::QuestionCard* card) {
    QTest::mouseClick(card->yesButton(), Qt::LeftButton);
  };
  const auto no = [](ResponsiveModal*, form::QuestionCard* card) {
    QTest::mouseClick(card->noButton(), Qt::LeftButton);
  };
  const auto close = [](ResponsiveModal*, form::QuestionCard* card) {
    auto* button = card->findChild<QPushButton*>("question_close");
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
  };
  const Way ways[] = {
      {"yes", {900, 700}, true, yes, true, Answer::Yes},
      {"close button", {900, 700}, true, close, true, Answer::None},
      {"close button when fixed", {900, 700}, false, close, true, Answer::None},
      {"no", {900, 700}, true, no, true, Answer::No},
      {"escape", {900, 700}, true, key(Qt::Key_Escape), true, Answer::None},
      {"back key", {900, 700}, true, key(Qt::Key_Back), true, Answer::None},
      {"tap outside", {900, 700}, true, outside, true, Answer::None},
      {"yes on a sheet", {480, 800}, true, yes, true, Answer::Yes},
      {"tap above a sheet", {480, 800}, true, outside, true, Answer::None},
      {"escape when fixed", {900, 700}, false, key(Qt::Key_Escape), false, Answer::None},
      {"tap outside when fixed", {900, 700}, false, outside, false, Answer::None},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    QWidget window;
    window.resize(way.window);
    window.show();
    qvtest::processEvents();
    form::QuestionLook look;
    look.modal.asDialog = std::nullopt;  // a sheet on the narrow window
    look.modal.barrierDismissible = way.dismissible;
    look.closeName = QStringLiteral("question_close");
    std::optional<Answer> got;
    auto task = [&]() -> QCoro::Task<> {
      auto asked = form::ask(&window, sample(), look);
      got = co_await std::move(asked);
    }();
    ASSERT_TRUE(qvtest::waitUntil([&] { return window.findChild<form::QuestionCard*>() != nullptr; }));
    qvtest::processEvents();
    auto* modal = window.findChild<ResponsiveModal*>();
    QPointer<ResponsiveModal> shown(modal);
    auto* card = window.findChild<form::QuestionCard*>();
    ASSERT_NE(modal, nullptr);
    EXPECT_EQ(modal->isDialog(), way.window.width() >= 700);
    EXPECT_EQ(card->noButton()->text(), QStringLiteral("ยกเลิก"));
    EXPECT_EQ(card->yesButton()->text(), QStringLiteral("ลบ"));
    way.act(modal, card);
    qvtest::processEvents();
    if (!way.closes) {
      // Still open and still answerable: no after all.
      EXPECT_FALSE(got.has_value());
      ASSERT_NE(window.findChild<form::QuestionCard*>(), nullptr);
      QTest::mouseClick(card->noButton(), Qt::LeftButton);
      ASSERT_TRUE(qvtest::waitUntil([&] { return got.has_value(); }));
      EXPECT_EQ(*got, Answer::No);
      continue;
    }
    ASSERT_TRUE(qvtest::waitUntil([&] { return got.has_value(); }));
    EXPECT_EQ(*got, way.answer);
    // Gone from the window, or going: hidden and no longer open.
    ASSERT_TRUE(qvtest::waitUntil([&] { return !shown || (!shown->isVisible() && !shown->isOpen()); }));
  }
}

// Equal buttons split the row evenly, or give yes the share it is given.
TEST(QuestionDialog, YesTakesItsShareOfTheButtonRow) {
  for (const int share : {1, 2, 3}) {
    SCOPED_TRACE(share);
    form::QuestionLook look;
    look.width = 420;
    look.yesShare = share;
    look.buttonSpacing = 0;
    form::QuestionCard card(sample(), look);
    card.show();
    qvtest::processEvents();
    EXPECT_NEAR(card.yesButton()->width(), share * card.noButton()->width(), 1);
    EXPECT_EQ(card.noButton()->width() + card.yesButton()->width(), 420 - 40);
  }
}

// The window (and the question with it) goes while the caller waits: the
// caller is answered None and nothing is touched after it is gone.
TEST(QuestionDialog, AWindowClosedUnderTheQuestionAnswersNone) {
  for (const bool fixed : {false, true}) {
    SCOPED_TRACE(fixed);
    auto window = std::make_unique<QWidget>();
    window->resize(900, 700);
    window->show();
    qvtest::processEvents();
    form::QuestionLook look;
    look.modal.barrierDismissible = !fixed;
    std::optional<Answer> got;
    auto task = [&]() -> QCoro::Task<> {
      auto asked = form::ask(window.get(), sample(), look);
      got = co_await std::move(asked);
    }();
    ASSERT_TRUE(qvtest::waitUntil([&] { return window->findChild<form::QuestionCard*>() != nullptr; }));
    window.reset();
    ASSERT_TRUE(qvtest::waitUntil([&] { return got.has_value(); }));
    EXPECT_EQ(*got, Answer::None);
  }
}

TEST(QuestionDialog, AResultOtherThanYesOrNoIsNone) {
  struct Case {
    QVariant result;
    Answer answer;
  };
  const Case cases[] = {{QVariant(true), Answer::Yes},
                        {QVariant(false), Answer::No},
                        {QVariant(), Answer::None},
                        {QVariant(1), Answer::None},
                        {QVariant(QStringLiteral("true")), Answer::None}};
  for (const Case& c : cases) EXPECT_EQ(form::answerOf(c.result), c.answer) << c.result.toString().toStdString();
}

// A message kept to a number of lines at the card's inner width: cut with
// "…" when longer, whole when it fits, any length when not limited.
TEST(QuestionDialog, AMessageKeptToItsLinesIsCutAtTheCardsInnerWidth) {
  const QString longText = QStringLiteral(
      "ต้องการลบ กาแฟเย็น ชาเขียว ชาไทย โกโก้ นมสด น้ำผึ้งมะนาว น้ำส้ม น้ำแตงโม ขนมปัง และเค้กช็อกโกแลต ออกจากรายการใช่ไหม?");
  struct Case {
    QString text;
    int maxLines;
    int lines;
    bool cut;
  };
  const Case cases[] = {
      {longText, 2, 2, true},
      {longText, 1, 1, true},
      {QStringLiteral("ลบรายการนี้?"), 2, 1, false},
      {longText, 0, 1, false},  // wrapped by the label itself: one text line
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.maxLines);
    form::Question q = sample();
    q.lines = {
        form::QuestionLine{c.text, {14.5, QFont::Normal, 0xFF475569}, form::Fit::Wrap, Qt::AlignCenter, c.maxLines}};
    form::QuestionLook look;
    look.width = 360;
    look.padding = {24, 24, 24, 20};
    form::QuestionCard card(q, look);
    ASSERT_EQ(card.lineLabels().size(), 1);
    QLabel* shown = card.lineLabels().first();
    const QStringList lines = shown->text().split(QLatin1Char('\n'));
    EXPECT_EQ(lines.size(), c.lines);
    EXPECT_EQ(shown->text().endsWith(QChar(0x2026)), c.cut);
    const QFontMetrics fm(shown->font());
    if (c.maxLines > 0)
      for (const QString& line : lines) EXPECT_LE(fm.horizontalAdvance(line), 360 - 48) << line.toStdString();
  }
}

}  // namespace
