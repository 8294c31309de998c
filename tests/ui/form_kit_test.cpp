// The form kit and the box layout helper the screens are built from: what a
// screen relies on when it lays pieces out and reads them back.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <functional>
#include <memory>

#include "support/test_support.h"
#include "ui/emoji_label.h"
#include "ui/layout.h"
#include "ui/widgets/form_kit.h"
#include "ui/widgets/page_frame.h"

using namespace qv::ui;

namespace {

QWidget* sized(int w, int h) {
  auto* box = new QWidget;
  box->setFixedSize(w, h);
  return box;
}

// The widget's place in its top-level widget.
QRect placeOf(QWidget* w) { return QRect(w->mapTo(w->window(), QPoint(0, 0)), w->size()); }

}  // namespace

// One expression gives the tree the box layouts give when built by hand:
// widgets, a nested row with its own spacing, a fixed gap, an alignment and
// stretches in order, with the margins given; and no margins unless given,
// also on a widget (where Qt would take the style's).
TEST(LayoutHelper, ColumnsAndRowsPlaceAsBoxLayoutsDo) {
  struct Tree {
    QWidget host;
    QWidget* top = sized(40, 20);
    QWidget* left = sized(30, 10);
    QWidget* right = sized(30, 10);
    QWidget* bottom = sized(40, 20);
  };
  Tree byHelper, byHand;
  hold(&byHelper.host, column({byHelper.top, space(8), row({byHelper.left, stretch(), byHelper.right}, 6),
                               item(byHelper.bottom, 0, Qt::AlignRight), stretch(2)},
                              10, QMargins(5, 4, 3, 2)));
  auto* col = new QVBoxLayout(&byHand.host);
  col->setContentsMargins(5, 4, 3, 2);
  col->setSpacing(10);
  col->addWidget(byHand.top);
  col->addSpacing(8);
  auto* line = new QHBoxLayout;
  line->setSpacing(6);
  line->addWidget(byHand.left);
  line->addStretch();
  line->addWidget(byHand.right);
  col->addLayout(line);
  col->addWidget(byHand.bottom, 0, Qt::AlignRight);
  col->addStretch(2);
  for (Tree* t : {&byHelper, &byHand}) {
    t->host.resize(200, 200);
    t->host.show();
  }
  qvtest::processEvents();
  for (auto part : {&Tree::top, &Tree::left, &Tree::right, &Tree::bottom})
    EXPECT_EQ(placeOf(byHelper.*part), placeOf(byHand.*part));
  // The stretch holds the right one at the right margin, the gap keeps the
  // row below the top one.
  EXPECT_EQ(placeOf(byHelper.right).right(), 200 - 3 - 1);
  EXPECT_GE(placeOf(byHelper.left).top(), placeOf(byHelper.top).bottom() + 1 + 8);

  QWidget bare;
  hold(&bare, row({sized(10, 10)}));
  EXPECT_EQ(bare.layout()->contentsMargins(), QMargins());
}

// A rebuild's emptying: every widget of the layout and of the rows nested in
// it is hidden at once and gone after the event loop's turn; with detach no
// lookup by name finds them even before that. The layout itself stays.
TEST(LayoutHelper, ClearLayoutTakesEveryWidgetAlsoOfNestedRows) {
  for (const bool detach : {false, true}) {
    SCOPED_TRACE(detach ? "detached" : "left in place");
    QWidget host;
    QWidget* top = sized(10, 10);
    QWidget* inRow = sized(10, 10);
    QWidget* deeper = sized(10, 10);
    for (auto [w, name] : {std::pair{top, "top"}, std::pair{inRow, "in_row"}, std::pair{deeper, "deeper"}})
      w->setObjectName(QString::fromLatin1(name));
    auto* col = column({top, row({inRow, column({deeper})})});
    hold(&host, col);
    host.show();
    qvtest::processEvents();
    QPointer<QWidget> watched[] = {top, inRow, deeper};
    clearLayout(col, detach);
    EXPECT_EQ(col->count(), 0);
    EXPECT_EQ(host.layout(), col);
    for (const QPointer<QWidget>& w : watched) {
      ASSERT_TRUE(w);
      EXPECT_FALSE(w->isVisible()) << w->objectName().toStdString();
      EXPECT_EQ(host.findChild<QWidget*>(w->objectName()) != nullptr, !detach) << w->objectName().toStdString();
    }
    qvtest::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (const QPointer<QWidget>& w : watched) EXPECT_FALSE(w);
  }
}

// A frame that follows the window's width hears of the window's resizes,
// not of its own, and of the window it is moved into from then on.
TEST(LayoutHelper, FollowWindowHearsTheWindowItSitsIn) {
  QWidget first, second;
  first.resize(300, 200);
  second.resize(300, 200);
  auto* frame = new QWidget(&first);
  int calls = 0;
  followWindow(frame, [&] { ++calls; });
  // Each step: what it does, and how many calls it brings.
  const auto step = [&](const char* what, const std::function<void()>& act, int more) {
    SCOPED_TRACE(what);
    const int before = calls;
    act();
    qvtest::processEvents();
    EXPECT_EQ(calls, before + more);
  };
  first.show();
  qvtest::processEvents();
  EXPECT_GE(calls, 1);  // shown
  step(
      "the window grows", [&] { first.resize(500, 200); }, 1);
  step(
      "the frame alone", [&] { frame->resize(50, 50); }, 0);
  step(
      "moved into another window", [&] { frame->setParent(&second); }, 1);
  step(
      "the window it left", [&] { first.resize(400, 200); }, 0);
  second.show();
  frame->show();
  qvtest::processEvents();
  step(
      "the window it is in now", [&] { second.resize(600, 200); }, 1);
  step(
      "after the frame went",
      [&] {
        delete frame;
        second.resize(700, 200);
      },
      0);
}

// The header names its parts for the screens and tests that look them up,
// and leaves out what it was not given.
TEST(FormKit, HeaderHasTheGivenPartsOnly) {
  struct Row {
    const char* name;
    QString subtitle;
    QString closeName;
    bool withMark = true;
    QRgb closeGround = colors::kSlate100;
    bool readyTile = false;  // a widget made beforehand as the mark
  };
  const Row rows[] = {{"title only", {}, {}},
                      {"with subtitle", QStringLiteral("รายละเอียด"), {}},
                      {"with close", QStringLiteral("รายละเอียด"), QStringLiteral("sheet_close")},
                      {"no mark", QStringLiteral("รายละเอียด"), QStringLiteral("sheet_close"), false},
                      {"flat close", {}, QStringLiteral("sheet_close"), false, 0},
                      {"ready tile", QStringLiteral("รายละเอียด"), {}, true, colors::kSlate100, true}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    QWidget dialog;
    form::HeaderLook look;
    look.closeGround = r.closeGround;
    auto* tile = r.readyTile ? new form::SymbolTile(QStringLiteral("📦"), 17, colors::kSlate900, 34) : nullptr;
    const form::Mark mark = tile         ? form::widgetMark(tile)
                            : r.withMark ? form::emojiMark(QStringLiteral("🧾"), colors::kSlate900)
                                         : form::Mark{};
    const form::Header h = form::header(&dialog, mark, QStringLiteral("หัวข้อ"), r.subtitle, look, r.closeName);
    dialog.setLayout(h.layout);
    EXPECT_EQ(dialog.findChild<QLabel*>("dialog_title"), h.title);
    EXPECT_EQ(h.title->text(), QStringLiteral("หัวข้อ"));
    EXPECT_EQ(h.title->textFormat(), Qt::PlainText);
    EXPECT_EQ(h.subtitle != nullptr, !r.subtitle.isEmpty());
    EXPECT_EQ(dialog.findChild<QLabel*>("dialog_subtitle"), h.subtitle);
    // The row starts with the mark, or with the texts when there is none.
    EXPECT_EQ(h.layout->itemAt(0)->widget() != nullptr, r.withMark);
    if (tile) {
      EXPECT_EQ(h.layout->itemAt(0)->widget(), tile);
      EXPECT_EQ(tile->parent(), &dialog);
    }
    EXPECT_EQ(h.close != nullptr, !r.closeName.isEmpty());
    if (h.close) {
      EXPECT_EQ(dialog.findChild<QPushButton*>(r.closeName), h.close);
      EXPECT_EQ(h.close->isFlat(), r.closeGround == 0);
      EXPECT_EQ(h.close->styleSheet().isEmpty(), r.closeGround == 0);
    }
  }
}

// The looks a head drawn by hand had and the kit keeps as options: a mark
// whose ground is a style sheet's, a close as an auto-raised tool button,
// and a close icon at a size of its own.
TEST(FormKit, HeaderTakesTheLooksOfHeadsDrawnByHand) {
  struct Row {
    const char* name;
    bool sheetMark;
    bool toolClose;
    int closeIconPx;
  };
  const Row rows[] = {{"painted mark, push close", false, false, 0},
                      {"style-sheet mark", true, false, 0},
                      {"tool close", false, true, 0},
                      {"close icon of its own size", false, false, 18},
                      {"tool close with its icon size", true, true, 20}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    QWidget dialog;
    form::HeaderLook look;
    look.sheetMark = r.sheetMark;
    look.toolClose = r.toolClose;
    look.closeIconPx = r.closeIconPx;
    const form::Header h =
        form::header(&dialog, form::glyphMark(Glyph::Crop, scale::kWhite, colors::kSlate900, 36, 10, 20),
                     QStringLiteral("หัวข้อ"), {}, look, QStringLiteral("sheet_close"));
    dialog.setLayout(h.layout);
    dialog.show();
    qvtest::processEvents();
    QWidget* mark = h.layout->itemAt(0)->widget();
    ASSERT_NE(mark, nullptr);
    EXPECT_EQ(mark->size(), QSize(36, 36));
    // A style-sheet mark is a label holding the glyph on a sheet's ground;
    // the painted one is no label and has no sheet.
    auto* sheetLabel = qobject_cast<QLabel*>(mark);
    EXPECT_EQ(sheetLabel != nullptr && !sheetLabel->pixmap().isNull(), r.sheetMark);
    EXPECT_EQ(mark->styleSheet().contains(QStringLiteral("border-radius:10px")), r.sheetMark);
    // Either way the tile's ground is drawn in the mark's colour.
    const QImage tile = mark->grab().toImage();
    EXPECT_EQ(QColor(tile.pixel(18, 1)).rgb(), QColor::fromRgba(colors::kSlate900).rgb());

    EXPECT_EQ(h.toolClose != nullptr, r.toolClose);
    EXPECT_EQ(h.close != nullptr, !r.toolClose);
    QAbstractButton* close = h.toolClose ? static_cast<QAbstractButton*>(h.toolClose) : h.close;
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(dialog.findChild<QAbstractButton*>("sheet_close"), close);
    if (h.toolClose) {
      EXPECT_TRUE(h.toolClose->autoRaise());
    }
    if (r.closeIconPx > 0) EXPECT_EQ(close->iconSize(), QSize(r.closeIconPx, r.closeIconPx));
  }
}

// A field's suffix stays at the right edge as the field grows, and the
// text never runs under it; a boxed field locks and unlocks its input.
TEST(FormKit, FieldsKeepTheirSuffixAndLock) {
  QWidget host;
  QLineEdit* field = form::lineField(QStringLiteral("ราคา"), {}, QStringLiteral("฿"), QStringLiteral("บาท"), &host);
  auto* suffix = field->findChild<QLabel*>("field_suffix");
  ASSERT_NE(suffix, nullptr);
  for (const int width : {200, 360}) {
    field->resize(width, 42);
    host.show();
    qvtest::processEvents();
    EXPECT_EQ(suffix->geometry().right(), width - 10 - 1) << width;
    EXPECT_GE(field->textMargins().right(), suffix->width()) << width;
  }

  auto* input = new QLineEdit;
  std::unique_ptr<QFrame> box(form::fieldFrame(QStringLiteral("field_name"), Glyph::Store, input));
  EXPECT_EQ(input->objectName(), QStringLiteral("field_name"));
  EXPECT_EQ(box->objectName(), QStringLiteral("field_name_box"));
  for (const bool enabled : {true, false}) {
    form::setFieldEnabled(input, enabled);
    EXPECT_EQ(input->isReadOnly(), !enabled);
    EXPECT_EQ(input->isEnabled(), enabled);
  }
}

// The switch is a checkable button: a click turns it, and its knob sits at
// the end that says so.
TEST(FormKit, SwitchShowsItsState) {
  form::Switch toggle({colors::kBrandGreen, scale::kSlate300, QSize(52, 30), 3});
  toggle.show();
  for (const bool on : {true, false}) {
    QTest::mouseClick(&toggle, Qt::LeftButton);
    EXPECT_EQ(toggle.isChecked(), on);
    const QImage shot = toggle.grab().toImage();
    // The knob is white; the other end shows the track.
    const QPoint knob(on ? 52 - 3 - 12 : 3 + 12, 15);
    const QPoint track(on ? 10 : 52 - 10, 15);
    EXPECT_EQ(shot.pixelColor(knob), QColor(Qt::white));
    EXPECT_EQ(shot.pixelColor(track).rgb(), on ? colors::kBrandGreen : scale::kSlate300);
  }
}

// A segmented switch raises the chosen option alone (none when the chosen
// key is none of them), and a tap on any option hands over that option's key.
TEST(FormKit, TabsRaiseTheChosenOptionAndHandOverTheTappedKey) {
  const QList<form::Tab> options{{"day", "วัน"}, {"week", "สัปดาห์"}, {"month", "เดือน"}};
  struct Case {
    const char* chosen;
    int raised;  // the option drawn on the raised ground; -1: none
  };
  const Case cases[] = {{"day", 0}, {"month", 2}, {"year", -1}};
  for (const Case& c : cases) {
    QStringList picked;
    form::TabsLook look;
    look.fill = true;
    look.height = 40;
    std::unique_ptr<QWidget> tabs(
        form::tabs("period", options, c.chosen, look, "period-", [&](const QString& k) { picked << k; }));
    tabs->resize(360, 40);
    tabs->show();
    qvtest::processEvents(2);
    const QImage shot = tabs->grab().toImage();
    for (int i = 0; i < options.size(); ++i) {
      auto* b = tabs->findChild<QPushButton*>("period-" + options.at(i).key);
      ASSERT_NE(b, nullptr) << c.chosen;
      EXPECT_EQ(b->property("chosen").toBool(), i == c.raised) << c.chosen << " " << i;
      // Just inside the option's left edge, clear of its text and corners.
      const QPoint inside = b->geometry().topLeft() + QPoint(4, b->height() / 2);
      EXPECT_EQ(shot.pixelColor(inside).rgb(), i == c.raised ? look.chosenGround : look.track) << c.chosen << " " << i;
      QTest::mouseClick(b, Qt::LeftButton);
    }
    EXPECT_EQ(picked, (QStringList{"day", "week", "month"})) << c.chosen;
  }
}

// A field's icon is drawn from a kept picture: the label still answers its
// symbol, takes the picture's size, paints it where the text would go, and
// a second field with the same look draws the same picture, not a new one.
TEST(FormKit, FieldIconIsAKeptPicture) {
  std::unique_ptr<QLineEdit> field(form::lineField(QStringLiteral("ค้นหา"), {}, QStringLiteral("🔍")));
  field->resize(240, 44);
  field->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(field.get()));
  auto* icon = field->findChild<EmojiLabel*>();
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(icon->text(), QStringLiteral("🔍"));
  EXPECT_GT(icon->sizeHint().width(), 0);
  const QPixmap kept =
      emojiPixmap(icon->text(), icon->font(), icon->palette().color(icon->foregroundRole()), icon->devicePixelRatioF());
  EXPECT_EQ(kept.cacheKey(), emojiPixmap(icon->text(), icon->font(), icon->palette().color(icon->foregroundRole()),
                                         icon->devicePixelRatioF())
                                 .cacheKey());
  const QImage drawn = icon->grab().toImage();
  bool inked = false;
  for (int y = 0; y < drawn.height() && !inked; ++y)
    for (int x = 0; x < drawn.width() && !inked; ++x)
      inked = qAlpha(drawn.pixel(x, y)) > 0 && drawn.pixel(x, y) != drawn.pixel(0, 0);
  EXPECT_TRUE(inked);
}

// The kit's text pieces carry their look in font and palette, never in a
// style sheet of their own (a sheet is parsed for each label and polished
// again with its card): each keeps the size, weight and ink it was given
// inside a styled card, a pill and an emoji tile paint their ground, and a
// cut line ends in an ellipsis with its full text as its tip.
TEST(FormKit, TextPiecesCarryTheirLookInFontAndPalette) {
  QWidget card;
  card.setObjectName("look_card");
  card.setStyleSheet(QStringLiteral("#look_card{background:white;border-radius:12px;}"));
  const QString text = QStringLiteral("ยอดขายรวม 1,234.50 บาท ทั้งหมดของร้านวันนี้");
  struct Row {
    const char* name;
    QWidget* piece;
    int px, weight;
    QRgb ink, ground;
  };
  auto* ground =
      form::pill(QStringLiteral("ขายดี"), colors::kBrandGreenDark, colors::kBrandGreenPale, &card, {12, QFont::Bold});
  auto* tile = form::emojiTile(QStringLiteral("🧾"), colors::kInfo, 36, &card, 10);
  const Row rows[] = {
      {"natural", form::label(text, {13, 800, scale::kSlate700}, &card), 13, 800, scale::kSlate700, 0},
      {"wrapped", form::label(text, {12.5, QFont::Normal, colors::kSlate500}, &card, form::Fit::Wrap), 13,
       QFont::Normal, colors::kSlate500, 0},
      {"cut", form::label(text, {14, QFont::Bold, colors::kSlate900}, &card, form::Fit::Elide), 14, QFont::Bold,
       colors::kSlate900, 0},
      {"pill", ground, 12, QFont::Bold, colors::kBrandGreenDark, colors::kBrandGreenPale},
      {"emoji tile", tile, 18, -1, 0, withAlpha(colors::kInfo, 0.12).rgba()},
  };
  hold(&card, column({rows[0].piece, rows[1].piece, rows[2].piece, ground, tile}, 8, QMargins(10, 10, 10, 10)));
  card.resize(220, 400);
  card.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&card));
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    auto* l = qobject_cast<QLabel*>(r.piece);
    ASSERT_NE(l, nullptr);
    EXPECT_TRUE(l->styleSheet().isEmpty()) << l->styleSheet().toStdString();
    EXPECT_EQ(l->font().pixelSize(), r.px);
    if (r.weight >= 0) EXPECT_EQ(l->font().weight(), r.weight);
    if (r.ink) EXPECT_EQ(l->palette().color(QPalette::WindowText).rgba(), r.ink);
    if (r.ground) {
      // Inside the rounded corners, left of the text: the ground over what
      // lies behind it (the corner, outside the rounding, shows that).
      const QImage shot = l->grab().toImage();
      const QColor want = QColor::fromRgba(r.ground);
      const QColor behind = shot.pixelColor(0, 0);
      const double a = want.alphaF();
      const QColor seen = shot.pixelColor(4, shot.height() / 2);
      EXPECT_NEAR(seen.red(), want.red() * a + behind.red() * (1 - a), 2);
      EXPECT_NEAR(seen.green(), want.green() * a + behind.green() * (1 - a), 2);
      EXPECT_NEAR(seen.blue(), want.blue() * a + behind.blue() * (1 - a), 2);
      EXPECT_NE(seen.rgb(), behind.rgb());
    }
  }
  auto* cut = qobject_cast<QLabel*>(rows[2].piece);
  EXPECT_TRUE(cut->text().endsWith(QChar(0x2026))) << cut->text().toStdString();
  EXPECT_EQ(cut->toolTip(), text);
}

// A pill given new colours (a status that changed) paints them, its border
// too, at the size it had: nothing of the old tone stays.
TEST(FormKit, ARetonedPillPaintsItsNewColours) {
  struct Case {
    const char* name;
    QRgb border;  // made with a border of this colour, or none
  };
  for (const Case& c : {Case{"plain", 0}, Case{"bordered", scale::kOrange200}}) {
    SCOPED_TRACE(c.name);
    // On a row in a list whose style sheet touches labels, shown.
    QWidget list, other;
    for (QWidget* w : {&list, &other}) w->setStyleSheet(QStringLiteral("QLabel{background:transparent;}"));
    auto* row = new QWidget(&list);
    QLabel* pill = form::pill(QStringLiteral("เหลือ 3 ชิ้น"), scale::kOrange600, scale::kOrange50, row, {11, QFont::Bold},
                              9, {8, 2}, c.border);
    pill->adjustSize();
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    const QSize before = pill->size();
    form::setPillTone(pill, colors::kError, scale::kRed50, c.border ? scale::kRed200 : 0);
    // The row moves into another list: polished again there.
    row->setParent(&other);
    row->show();
    other.show();
    qvtest::processEvents();
    EXPECT_EQ(pill->sizeHint(), before);
    EXPECT_EQ(pill->palette().color(QPalette::WindowText).rgba(), colors::kError);
    const QImage shot = pill->grab().toImage();
    EXPECT_EQ(shot.pixelColor(4, shot.height() / 2).rgba(), scale::kRed50);
    if (c.border) EXPECT_EQ(shot.pixelColor(0, shot.height() / 2).rgba(), scale::kRed200);
  }
}

// A button its screen capped (a chip) and restyled on a change of mode, with
// a look whose least height is above the cap, stays inside its row and does
// not reach under what lies below it.
TEST(FormKit, ARestyledButtonKeepsTheHeightItWasCappedAt) {
  QWidget page;
  auto* chip = form::button(QStringLiteral("เพิ่มทีละหลายโต๊ะ"), form::outlined(scale::kSlate700), &page);
  chip->setMaximumHeight(30);
  auto* below = new QLabel(QStringLiteral("ชื่อเบอร์โต๊ะ *"), &page);
  hold(&page, column({row({chip}, 0), below}, 0));
  page.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
  form::restyle(chip, form::filled(scale::kSlate900));
  page.resize(page.minimumSizeHint());
  qvtest::processEvents();
  EXPECT_LE(chip->height(), 30);
  EXPECT_LE(placeOf(chip).bottom(), placeOf(below).top());
}

// A kit label keeps its last answer (its size hints; a cut line's cut text)
// and answers anew once what the answer was made from changed: after each
// step its hints are a fresh QLabel's for the same text, font and box, and a
// cut line's text is the cut of its full text in its font at the width
// inside its margins (where QLabel draws it).
TEST(FormKit, AKeptLabelAnswerIsRenewedWhenItsTextFontOrBoxChanges) {
  QWidget host;
  host.setFont(QFont(host.font().family(), -1));
  auto* plain = form::label(QStringLiteral("ยอดขาย 1,234"), {13, QFont::Bold, 0}, &host);
  auto* cut = dynamic_cast<form::ElidingLabel*>(
      form::label(QStringLiteral("ยอดขายรวมของร้านทั้งหมดในเจ็ดวันล่าสุด"), {0, 0, 0}, &host, form::Fit::Elide));
  ASSERT_NE(cut, nullptr);
  cut->resize(150, 24);
  host.resize(500, 100);
  host.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
  struct Step {
    const char* what;
    std::function<void()> change;
  };
  const Step steps[] = {
      {"as built", [] {}},
      {"text", [&] { plain->setText(QStringLiteral("ยอดขาย 1,234,567.50 บาท")); }},
      {"own font", [&] { plain->setFont(QFont(plain->font().family(), 9)); }},
      {"margins", [&] { plain->setContentsMargins(7, 3, 11, 2); }},
      {"indent", [&] { plain->setIndent(9); }},
      {"narrower", [&] { cut->resize(90, 24); }},
      {"taller only", [&] { cut->resize(90, 30); }},
      {"wider", [&] { cut->resize(400, 30); }},
      {"cut's margins", [&] { cut->setContentsMargins(90, 0, 120, 0); }},
      {"full text", [&] { cut->setFullText(QStringLiteral("เมนูขายดีประจำสัปดาห์นี้ของร้านกาแฟ")); }},
      {"inherited font",
       [&] {
         QFont f = host.font();
         f.setPixelSize(22);
         host.setFont(f);
       }},
      {"back to short", [&] { cut->setFullText(QStringLiteral("สั้น")); }},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.change();
    EXPECT_EQ(cut->text(),
              QFontMetrics(cut->font()).elidedText(cut->fullText(), Qt::ElideRight, cut->contentsRect().width()));
    EXPECT_EQ(cut->toolTip(), cut->fullText());
    for (QLabel* l : {plain, static_cast<QLabel*>(cut)}) {
      QLabel fresh(l->text());
      fresh.setTextFormat(Qt::PlainText);
      fresh.setFont(l->font());
      fresh.setContentsMargins(l->contentsMargins());
      fresh.setIndent(l->indent());
      EXPECT_EQ(l->sizeHint(), fresh.sizeHint()) << l->text().toStdString();
      if (l == plain)
        EXPECT_EQ(l->minimumSizeHint(), fresh.minimumSizeHint());
      else
        EXPECT_EQ(l->minimumSizeHint().height(), fresh.minimumSizeHint().height());
    }
  }
}

// A cut line that takes its own width (less when short of room) asks for
// its full text's width once cut, so that it shows whole again when the
// room comes back.
TEST(FormKit, ACutLineOfItsOwnWidthShowsWholeAgainWithRoom) {
  QWidget host;
  auto* name = form::elided(QStringLiteral("สมชาย ใจดี ร้านกาแฟริมทาง"), {15, QFont::Bold, colors::kSlate900}, &host);
  name->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  hold(&host, row({name, stretch()}, 0));
  host.resize(500, 40);
  host.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
  for (const int width : {500, 60, 500}) {
    SCOPED_TRACE(width);
    host.resize(width, 40);
    qvtest::processEvents(4);
    EXPECT_EQ(name->text() == name->fullText(), width == 500) << name->text().toStdString();
  }
}

// A tap frame runs its tap on a left press released inside it, and only
// then; a tap that deletes the frame (a screen rebuilt by it) runs whole.
TEST(FormKit, ATapFrameRunsOnALeftReleaseInsideItOnly) {
  struct Case {
    const char* name;
    Qt::MouseButton button;
    QPoint release;  // from the frame's top left corner, 100 by 40
    int taps;
    bool pointingHand = true;
  };
  const Case cases[] = {
      {"left inside", Qt::LeftButton, {50, 20}, 1},
      {"left inside, no pointing hand", Qt::LeftButton, {50, 20}, 1, false},
      {"left at the last pixel", Qt::LeftButton, {99, 39}, 1},
      {"left released outside", Qt::LeftButton, {100, 20}, 0},
      {"left released above", Qt::LeftButton, {50, -1}, 0},
      {"right inside", Qt::RightButton, {50, 20}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QWidget window;
    window.resize(300, 200);
    int taps = 0;
    auto* frame = new form::TapFrame([&taps] { ++taps; }, &window, c.pointingHand);
    frame->setGeometry(50, 50, 100, 40);
    window.show();
    QTest::mousePress(frame, c.button, {}, QPoint(50, 20));
    QTest::mouseRelease(frame, c.button, {}, c.release);
    EXPECT_EQ(taps, c.taps);
    EXPECT_EQ(frame->testAttribute(Qt::WA_SetCursor), c.pointingHand);
    if (c.pointingHand) EXPECT_EQ(frame->cursor().shape(), Qt::PointingHandCursor);
  }

  // Without a tap nothing runs; a tap that deletes the frame still has what
  // it holds until it returns.
  QWidget window;
  window.resize(300, 200);
  auto* idle = new form::TapFrame({}, &window);
  idle->setGeometry(0, 0, 100, 40);
  window.show();
  QTest::mouseClick(idle, Qt::LeftButton, {}, QPoint(10, 10));
  struct Held {
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    ~Held() { *alive = false; }
  };
  auto* doomed = new form::TapFrame({}, &window);
  doomed->setGeometry(0, 50, 100, 40);
  auto held = std::make_shared<Held>();
  std::shared_ptr<bool> alive = held->alive;
  bool stillHeld = false;
  doomed->onTap = [doomed, held, &stillHeld] {
    delete doomed;
    stillHeld = *held->alive;
  };
  held.reset();
  QTest::mouseClick(doomed, Qt::LeftButton, {}, QPoint(10, 10));
  EXPECT_TRUE(stillHeld);
  EXPECT_FALSE(*alive);  // and let go once the tap returned
}

// The page frame gives its column a share of a wide window (the shell's,
// or the page's own), the whole width of a narrow one, and with a share of
// 1 is the column itself, sized by what it holds; a bar added to the
// screen's layout after the shell takes the whole width under the column.
TEST(FormKit, PageColumnTakesItsShareOfAWideWindow) {
  struct Row {
    const char* name;
    double wideShare;
    int windowWidth;
    int columnWidth;  // 0: the column is the screen itself
    bool groundUnder = false;
  };
  const Row rows[] = {{"the shell's share", 0, 1200, 840},
                      {"a share of its own", 0.55, 1200, 660},
                      {"narrow window, whole width", 0.55, 900, 900},
                      {"no shell", 1, 1200, 0},
                      {"ground under the page only", 0.55, 1200, 660, true}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    QWidget screen;
    form::PageLook look;
    look.wideShare = r.wideShare;
    look.margins = QMargins(10, 8, 10, 0);
    look.ground = scale::kAmber50;
    look.groundUnder = r.groundUnder;
    QVBoxLayout* col = form::pageColumn(&screen, look);
    auto* content = new QWidget;
    content->setFixedHeight(120);
    col->addWidget(content);
    QWidget* bar = nullptr;
    if (r.columnWidth > 0) {
      bar = new QWidget;
      bar->setFixedHeight(50);
      screen.layout()->addWidget(bar);
    }
    screen.resize(r.windowWidth, 600);
    screen.show();
    qvtest::processEvents();
    // The page shows its ground; a widget inside keeps the window's own
    // ground when the page's is painted under it only.
    const QImage shown = screen.grab().toImage();
    EXPECT_EQ(QColor(shown.pixel(2, 2)).rgb(), QColor::fromRgba(scale::kAmber50).rgb());
    EXPECT_EQ(content->palette().color(QPalette::Window) == QColor::fromRgba(scale::kAmber50), !r.groundUnder);
    QWidget* column = col->parentWidget();
    if (r.columnWidth == 0) {
      EXPECT_EQ(column, &screen);
      EXPECT_EQ(screen.sizeHint().height(), 8 + 120);
      EXPECT_EQ(content->x(), 10);
      EXPECT_EQ(content->width(), r.windowWidth - 20);
      continue;
    }
    ASSERT_NE(column, &screen);
    EXPECT_EQ(column->width(), r.columnWidth);
    EXPECT_EQ(column->mapTo(&screen, QPoint(0, 0)).x(), (r.windowWidth - r.columnWidth) / 2);
    EXPECT_EQ(column->height(), 600 - 50);
    EXPECT_EQ(bar->geometry(), QRect(0, 550, r.windowWidth, 50));
  }
}

// A style sheet's border moves what a tap frame holds in by its width, as
// any frame's does, unless the frame is told to keep its contents where a
// plain widget's are; a border set after that is kept out of them too.
TEST(FormKit, ATapFrameKeepsItsContentsUnderItsBorderWhenTold) {
  struct Row {
    const char* name;
    bool inset;
    int border;
    bool sheetFirst;       // the style sheet set before the choice
    bool inShown = false;  // made inside a window already shown, polished as it shows
  };
  const Row rows[] = {{"inset by a 1 px border", true, 1, true},
                      {"inset by a 2 px border set afterwards", true, 2, false},
                      {"kept under a 1 px border", false, 1, true},
                      {"kept under a 2 px border set afterwards", false, 2, false},
                      {"kept under a border in a shown window", false, 1, false, true}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    QWidget window;
    auto* windowLay = new QVBoxLayout(&window);
    window.resize(220, 100);
    if (r.inShown) window.show();
    auto* framePtr = new form::TapFrame;
    std::unique_ptr<form::TapFrame> owned(framePtr);
    form::TapFrame& card = *framePtr;
    card.setObjectName(QStringLiteral("card"));
    card.setAttribute(Qt::WA_StyledBackground);
    const QString sheet =
        QStringLiteral("#card{background:white;border:%1px solid #e2e8f0;border-radius:14px;}").arg(r.border);
    if (r.sheetFirst) card.setStyleSheet(sheet);
    card.setInsetByBorder(r.inset);
    if (!r.sheetFirst) card.setStyleSheet(sheet);
    auto* lay = new QVBoxLayout(&card);
    lay->setContentsMargins(10, 10, 10, 10);
    auto* inner = new QWidget;
    lay->addWidget(inner);
    if (r.inShown) {
      windowLay->addWidget(owned.release());
    } else {
      card.resize(200, 80);
      card.show();
    }
    qvtest::processEvents();
    const int shift = r.inset ? r.border : 0;
    EXPECT_EQ(inner->geometry(),
              QRect(10 + shift, 10 + shift, card.width() - 20 - 2 * shift, card.height() - 20 - 2 * shift));
  }
}
