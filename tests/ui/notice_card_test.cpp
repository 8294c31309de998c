// The kit's notice: the pieces a description leaves out take no room, the
// gaps are the look's, and the notice passes taps through to a tappable
// host and its button to its action.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "support/test_support.h"
#include "ui/widgets/form_kit.h"
#include "ui/widgets/notice_card.h"

using namespace qv::ui;

namespace {

// The vertical room between two shown pieces of the notice.
int gapBetween(QWidget* upper, QWidget* lower) { return lower->geometry().top() - upper->geometry().bottom() - 1; }

}  // namespace

TEST(NoticeCard, APieceLeftOutLeavesNoGapAndTheGapsAreTheLooks) {
  struct Case {
    const char* name;
    bool mark, title, message, action;
    // The gaps between the shown pieces, top to bottom.
    QList<int> gaps;
  };
  // spacing 5, markGap 11, actionGap 17; the padding's top is 3.
  const Case cases[] = {
      {"all four", true, true, true, true, {11, 5, 17}},     {"no mark", false, true, true, true, {5, 17}},
      {"mark then message", true, false, true, false, {11}}, {"mark then action", true, false, false, true, {11}},
      {"title then action", false, true, false, true, {17}}, {"message alone", false, false, true, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    form::NoticeLook look;
    look.spacing = 5;
    look.markGap = 11;
    look.actionGap = 17;
    look.padding = QMargins(0, 3, 0, 0);
    look.centred = false;
    form::Notice n;
    if (c.mark) n.mark = form::glyphMark(Glyph::Close, 0xFFFFFFFF, 0xFF000000, 30, 4, 16);
    if (c.title) n.title = QStringLiteral("ยังไม่มีรายการ");
    if (c.message) n.message = QStringLiteral("กดปุ่มด้านบนเพื่อเพิ่ม");
    if (c.action) n.action = QStringLiteral("เพิ่ม");
    QWidget host;
    const form::NoticeParts parts = form::fillNotice(&host, n, look);
    // At its own height, as the pages that hold one show it.
    host.resize(300, host.sizeHint().height());
    host.show();
    qvtest::processEvents();
    EXPECT_EQ(parts.mark != nullptr, c.mark);
    EXPECT_EQ(parts.title != nullptr, c.title);
    EXPECT_EQ(parts.message != nullptr, c.message);
    EXPECT_EQ(parts.action != nullptr, c.action);
    QList<QWidget*> shown;
    for (QWidget* w : {parts.mark, static_cast<QWidget*>(parts.title), static_cast<QWidget*>(parts.message),
                       static_cast<QWidget*>(parts.action)})
      if (w) shown << w;
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_EQ(shown.first()->geometry().top(), 3);
    QList<int> gaps;
    for (qsizetype i = 1; i < shown.size(); ++i) gaps << gapBetween(shown[i - 1], shown[i]);
    EXPECT_EQ(gaps, c.gaps);
  }
}

TEST(NoticeCard, ItsButtonRunsTheActionAndATapOnItsTextReachesATappableHost) {
  int actions = 0;
  int taps = 0;
  form::TapFrame host([&taps] { ++taps; });
  const form::NoticeParts parts =
      form::fillNotice(&host, {std::nullopt, QStringLiteral("ยังไม่มีกลุ่ม"), QStringLiteral("แตะเพื่อสร้าง"),
                               QStringLiteral("สร้าง"), [&actions] { ++actions; }});
  host.resize(300, 300);
  host.show();
  qvtest::processEvents();
  QTest::mouseClick(parts.action, Qt::LeftButton);
  EXPECT_EQ(actions, 1);
  EXPECT_EQ(taps, 0);
  // The text lets the press and release through to the frame under it.
  const QPoint onTitle = parts.title->mapTo(&host, parts.title->rect().center());
  QWidget* under = host.childAt(onTitle);
  EXPECT_TRUE(under == nullptr || under == &host) << qPrintable(under ? under->objectName() : QString());
  QTest::mouseClick(&host, Qt::LeftButton, {}, onTitle);
  EXPECT_EQ(taps, 1);
  EXPECT_EQ(actions, 1);
}
