// The shared pieces every screen draws with: the one icon set, the soft
// shadow, the decoded-picture cache, the cross-fade, the progress ring, the
// overlay card of toasts and notifications, and first letters.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QPainter>
#include <QTest>

#include "support/fake_time_source.h"
#include "support/test_support.h"
#include "ui/app_icons.h"
#include "ui/cross_fade.h"
#include "ui/image_cache.h"
#include "ui/overlay_card.h"
#include "ui/overlay_host.h"
#include "ui/progress_ring.h"
#include "ui/rest_release.h"
#include "ui/soft_shadow.h"
#include "ui/text_lines.h"

using namespace qv::ui;

namespace {

QImage blank(int w, int h, QColor fill = Qt::transparent) {
  QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
  img.fill(fill);
  return img;
}

// ------------------------------------------------------------------ button texts

// Qt reads "&" on buttons, check boxes and tabs as a keyboard mnemonic and
// drops it from what it draws. A text passed through buttonText shows as it
// is written: no mnemonic, and the drawn text as wide as the text itself.
TEST(ButtonText, ShowsAmpersandsAsWritten) {
  const QString texts[] = {QStringLiteral("ถัดไป (ตั้งค่าอาหาร & โต๊ะ) ➔"), QStringLiteral("Hot&Cold"),
                           QStringLiteral("A && B"), QStringLiteral("&"), QStringLiteral("โต๊ะ 5")};
  QPushButton push;
  QCheckBox check;
  for (const QString& t : texts) {
    SCOPED_TRACE(t.toStdString());
    for (QAbstractButton* b : {static_cast<QAbstractButton*>(&push), static_cast<QAbstractButton*>(&check)}) {
      b->setText(buttonText(t));
      EXPECT_TRUE(QKeySequence::mnemonic(b->text()).isEmpty());
      const QFontMetrics fm(b->font());
      EXPECT_EQ(fm.size(Qt::TextShowMnemonic, b->text()).width(), fm.size(0, t).width());
    }
  }
  // Without it the sign-up button loses its "&".
  const QString raw = texts[0];
  EXPECT_NE(QFontMetrics(push.font()).size(Qt::TextShowMnemonic, raw).width(),
            QFontMetrics(push.font()).size(0, raw).width());
}

// ------------------------------------------------------------------ icons

TEST(Icons, EveryGlyphDrawsInsideItsBoxInItsColour) {
  for (int g = int(Glyph::Check); g <= int(Glyph::Logout); ++g) {
    SCOPED_TRACE(g);
    QImage img = blank(48, 48);
    {
      QPainter p(&img);
      paintGlyph(p, QRectF(12, 12, 24, 24), Glyph(g), QColor(0xDC, 0x26, 0x26));
    }
    int inside = 0, outside = 0, offColour = 0;
    for (int y = 0; y < 48; ++y)
      for (int x = 0; x < 48; ++x) {
        const QColor c = img.pixelColor(x, y);
        if (c.alpha() < 128) continue;
        const bool in = x >= 11 && x <= 36 && y >= 11 && y <= 36;
        (in ? inside : outside)++;
        // Opaque pixels are the colour (the check's cut-out leaves holes).
        if (std::abs(c.red() - 0xDC) > 3 || std::abs(c.green() - 0x26) > 3) ++offColour;
      }
    EXPECT_GT(inside, 15);
    EXPECT_EQ(outside, 0);
    EXPECT_EQ(offColour, 0);
  }
}

TEST(Icons, TheCheckIsCutOutOfItsCircle) {
  QImage img = blank(48, 48);
  {
    QPainter p(&img);
    paintGlyph(p, QRectF(0, 0, 48, 48), Glyph::Check, Qt::green);
  }
  // On the tick's stroke the circle is see-through; beside it, filled.
  EXPECT_LT(img.pixelColor(int(10.6 * 2), int(15.3 * 2)).alpha(), 60);
  EXPECT_EQ(img.pixelColor(24, 8).alpha(), 255);
}

TEST(Icons, NamesOfRecordsPickTheirGlyph) {
  struct Named {
    const char* name;
    Glyph glyph;
  };
  const Named cases[] = {
      {.name = "check_circle", .glyph = Glyph::CheckCircle},
      {.name = " Success ", .glyph = Glyph::CheckCircle},
      {.name = "error_outline", .glyph = Glyph::Exclamation},
      {.name = "warning", .glyph = Glyph::Exclamation},
      {.name = "restaurant", .glyph = Glyph::Restaurant},
      {.name = "table_restaurant", .glyph = Glyph::Table},
      {.name = "print", .glyph = Glyph::Receipt},
      {.name = "shopping_cart", .glyph = Glyph::Cart},
      {.name = "qr_code", .glyph = Glyph::Qr},
      {.name = "barcode", .glyph = Glyph::Barcode},
      {.name = "no-such-icon", .glyph = Glyph::Info},
      {.name = "", .glyph = Glyph::Info},
  };
  for (const auto& [name, glyph] : cases) EXPECT_EQ(glyphNamed(name), glyph) << name;
}

TEST(Icons, AnIconTakesItsColourAndGreysWhenDisabled) {
  const QIcon icon = glyphIcon(Glyph::Plus, QColor(0x25, 0x63, 0xEB));
  const QImage on = icon.pixmap(QSize(24, 24), 1.0).toImage();
  const QImage off = icon.pixmap(QSize(24, 24), 1.0, QIcon::Disabled).toImage();
  EXPECT_EQ(on.pixelColor(12, 12).rgb(), QColor(0x25, 0x63, 0xEB).rgb());
  EXPECT_EQ(off.pixelColor(12, 12).rgb(), QColor(0x94, 0xA3, 0xB8).rgb());
}

// ------------------------------------------------------------------ shadow

TEST(SoftShadow, DarkestNextToTheBoxAndGoneBeyondItsReach) {
  struct Case {
    SoftShadow shadow;
    double reachBelow;  // how far below the box's bottom the outer layer ends
  };
  const Case cases[] = {
      {.shadow = SoftShadow{QColor(0, 0, 0, 120), 6, 1, 3}, .reachBelow = 9},
      {.shadow = SoftShadow{QColor(0, 0, 0, 120), 4, 0.5, 0, 0.5, false}, .reachBelow = 4},
      {.shadow = SoftShadow::blurred(QColor(0, 0, 0, 120), 10, 3), .reachBelow = 8},
  };
  for (const Case& c : cases) {
    QImage img = blank(120, 120, Qt::white);
    const QRectF box(30, 30, 60, 40);
    {
      QPainter p(&img);
      p.setRenderHint(QPainter::Antialiasing);
      paintSoftShadow(p, box, 8, c.shadow);
    }
    const int bottom = int(box.bottom());
    const auto grey = [&](int y) { return img.pixelColor(60, y).red(); };
    // Under the box's bottom edge it darkens towards the box, fading out.
    EXPECT_LT(grey(bottom + 1), grey(bottom + int(c.reachBelow) - 1));
    EXPECT_EQ(grey(bottom + int(c.reachBelow) + 2), 255);
    // Nothing to the far side and nothing painted over the pen or brush.
    EXPECT_EQ(img.pixelColor(5, 5), QColor(Qt::white));
  }
  QImage img = blank(40, 40, Qt::white);
  QPainter p(&img);
  p.setPen(Qt::red);
  p.setBrush(Qt::blue);
  paintSoftShadow(p, QRectF(10, 10, 20, 20), 4, SoftShadow{QColor(0, 0, 0, 50)});
  EXPECT_EQ(p.pen().color(), QColor(Qt::red));
  EXPECT_EQ(p.brush().color(), QColor(Qt::blue));
}

// Cards of a day's screens, each of its own size: the copied shadows stay
// within their bound, go when the window rests, and are drawn afresh with
// the same pixels.
TEST(SoftShadow, CopiesStayBoundedAndGoWhenTheWindowRests) {
  const SoftShadow shadow = SoftShadow::blurred(QColor(0, 0, 0, 60), 16, 4);
  const auto paint = [&](int w, int h) {
    QImage img = blank(w + 40, h + 40, Qt::white);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    paintSoftShadow(p, QRectF(20, 20, w, h), 12, shadow);
    p.end();
    return img;
  };
  releaseCachesAtRest();
  EXPECT_EQ(softShadowCacheBytes(), 0);
  const QImage first = paint(300, 200);
  EXPECT_GT(softShadowCacheBytes(), 300 * 200 * 4);
  for (int i = 0; i < 60; ++i) paint(400 + i, 300);
  EXPECT_GT(softShadowCacheBytes(), 4 * 1024 * 1024);
  EXPECT_LE(softShadowCacheBytes(), 8 * 1024 * 1024);
  releaseCachesAtRest();
  EXPECT_EQ(softShadowCacheBytes(), 0);
  EXPECT_EQ(paint(300, 200), first);
}

// ------------------------------------------------------------------ picture cache

TEST(ImageCache, HoldsAtMostItsCountAndBytesLeastRecentlyUsedFirst) {
  ImageCache cache;
  EXPECT_EQ(cache.maxCount(), 100);
  EXPECT_EQ(cache.maxBytes(), 52'428'800);
  const QImage tile = blank(16, 16, Qt::red);  // 1,024 bytes
  cache.setLimits(3, 1'000'000);
  for (const char* s : {"a", "b", "c"}) cache.insert(s, 0, tile);
  ASSERT_TRUE(cache.find("a", 0));  // "a" is now the most recent
  cache.insert("d", 0, tile);
  EXPECT_EQ(cache.count(), 3);
  EXPECT_FALSE(cache.find("b", 0));
  EXPECT_TRUE(cache.find("a", 0));
  // Bytes: two of the three fit.
  cache.setLimits(3, 2 * tile.sizeInBytes());
  EXPECT_EQ(cache.count(), 2);
  EXPECT_EQ(cache.bytes(), 2 * tile.sizeInBytes());
  // A picture larger than the whole cache is not kept and drops nothing.
  cache.insert("huge", 0, blank(64, 64));
  EXPECT_FALSE(cache.find("huge", 0));
  EXPECT_EQ(cache.count(), 2);
}

TEST(ImageCache, EvictionForgetsEveryWidthOfOneSource) {
  ImageCache cache;
  const QImage img = blank(8, 8, Qt::red);
  cache.insert(ImageCache::fileSource("/pics/p1.png"), 0, img);
  cache.insert(ImageCache::fileSource("/pics/p1.png"), 350, img);
  cache.insert(ImageCache::fileSource("/pics/p2.png"), 350, img);
  cache.insert("https://cdn/p1.png", 350, img);
  cache.evictFile("/pics/../pics/p1.png");  // the same file, spelt another way
  EXPECT_FALSE(cache.find(ImageCache::fileSource("/pics/p1.png"), 0));
  EXPECT_FALSE(cache.find(ImageCache::fileSource("/pics/p1.png"), 350));
  EXPECT_TRUE(cache.find(ImageCache::fileSource("/pics/p2.png"), 350));
  EXPECT_TRUE(cache.find("https://cdn/p1.png", 350));
  cache.clear();
  EXPECT_EQ(cache.count(), 0);
  EXPECT_EQ(cache.bytes(), 0);
}

// ------------------------------------------------------------------ cross-fade

class Filled : public QWidget {
 public:
  Filled(QColor c, QWidget* parent) : QWidget(parent), c_(c) {}

 protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), c_); }

 private:
  QColor c_;
};

TEST(CrossFade, TheOldLookFadesOutWhileTheNewFadesIn) {
  qvtest::FakeTimeSource clock;
  qvtest::FakeTimeScope scope(clock);
  QWidget stage;
  stage.resize(100, 100);
  auto* before = new Filled(Qt::red, &stage);
  before->setGeometry(stage.rect());
  stage.show();
  qvtest::processEvents();
  CrossFade fade(350);
  fade.capture(before);
  delete before;  // the old one may go at once
  auto* after = new Filled(Qt::blue, &stage);
  after->setGeometry(stage.rect());
  after->show();
  fade.start(after);
  ASSERT_TRUE(fade.isRunning());
  ASSERT_NE(fade.picture(), nullptr);
  EXPECT_TRUE(fade.picture()->testAttribute(Qt::WA_TransparentForMouseEvents));
  const auto middle = [&] { return stage.grab().toImage().pixelColor(50, 50); };
  EXPECT_EQ(middle(), QColor(Qt::red));
  clock.advance(176);
  EXPECT_NEAR(fade.progress(), 0.5, 0.05);
  // Half way both show: red over a half-shown blue.
  const QColor half = middle();
  EXPECT_GT(half.red(), 60);
  EXPECT_GT(half.blue(), 20);
  qvtest::grab(&stage, "cross_fade_half_way");
  clock.advance(180);
  EXPECT_FALSE(fade.isRunning());
  EXPECT_EQ(fade.picture(), nullptr);
  EXPECT_EQ(after->graphicsEffect(), nullptr);
  EXPECT_EQ(middle(), QColor(Qt::blue));
}

TEST(CrossFade, ANewChangeEndsTheRunningFadeFirst) {
  qvtest::FakeTimeSource clock;
  qvtest::FakeTimeScope scope(clock);
  QWidget stage;
  stage.resize(60, 60);
  auto* one = new Filled(Qt::red, &stage);
  one->setGeometry(stage.rect());
  stage.show();
  CrossFade fade(220);
  int finished = 0;
  QObject::connect(&fade, &CrossFade::finished, [&] { ++finished; });
  fade.capture(one);
  fade.start(one);
  clock.advance(100);
  fade.capture(one);
  EXPECT_EQ(finished, 1);
  EXPECT_EQ(one->graphicsEffect(), nullptr);
  fade.start(one);
  clock.advance(240);
  EXPECT_EQ(finished, 2);
  // A widget never shown leaves nothing to fade from: only the fade in.
  QWidget hidden(&stage);
  fade.capture(&hidden);
  fade.start(one);
  EXPECT_EQ(fade.picture(), nullptr);
  EXPECT_NE(one->graphicsEffect(), nullptr);
  fade.finish();
  EXPECT_EQ(one->graphicsEffect(), nullptr);
}

// ------------------------------------------------------------------ progress ring

TEST(ProgressRing, TurnsOnTheClockWhileShown) {
  qvtest::FakeTimeSource clock;
  qvtest::FakeTimeScope scope(clock);
  QWidget holder;
  auto* ring = new ProgressRing(32, QColor(0x25, 0x63, 0xEB), &holder);
  EXPECT_FALSE(ring->isTurning());
  holder.show();
  EXPECT_TRUE(ring->isTurning());
  const QImage at0 = ring->grab().toImage();
  clock.advance(250);
  EXPECT_NEAR(ring->angle(), 90, 10);
  const QImage at250 = ring->grab().toImage();
  EXPECT_NE(at0, at250);
  clock.advance(750);
  const double turned = std::fmod(ring->angle(), 360.0);
  EXPECT_TRUE(turned < 10 || turned > 350) << turned;  // once round
  // The arc is drawn in the ring's colour.
  bool blue = false;
  for (int y = 0; y < at0.height() && !blue; ++y)
    for (int x = 0; x < at0.width() && !blue; ++x)
      blue = at0.pixelColor(x, y).blue() > 200 && at0.pixelColor(x, y).red() < 80;
  EXPECT_TRUE(blue);
  holder.hide();
  EXPECT_FALSE(ring->isTurning());
  const double stopped = ring->angle();
  clock.advance(300);
  EXPECT_DOUBLE_EQ(ring->angle(), stopped);
}

// ------------------------------------------------------------------ overlay card

class OverlayCardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window.resize(800, 600);
    host = OverlayHost::install(&window);
    window.show();
    qvtest::processEvents();
  }
  qvtest::FakeTimeSource clock;
  qvtest::FakeTimeScope scope{clock};
  QWidget window;
  OverlayHost* host = nullptr;
};

TEST_F(OverlayCardTest, StylesSetSizeAndOutlineTapAndLifeReachTheOwner) {
  int taps = 0;
  auto* toast = new OverlayCard(
      OverlayCard::toastStyle(), "บันทึกแล้ว", Qt::darkGreen, glyphIcon(Glyph::Check), [&] { ++taps; }, host,
      "toast_card");
  auto* note = new OverlayCard(OverlayCard::notificationStyle(), "บันทึกแล้ว", Qt::darkGreen,
                               glyphIcon(Glyph::CheckCircle), {}, host, "note_card");
  clock.advance(300);
  // The same text: the notification's card is larger (padding, badge, font).
  EXPECT_GT(note->cardRect().width(), toast->cardRect().width());
  EXPECT_GT(note->cardRect().height(), toast->cardRect().height());
  // Both centred 64 below the top.
  for (OverlayCard* c : {toast, note}) {
    const QRectF onWindow = c->cardRect().translated(c->pos());
    EXPECT_NEAR(onWindow.center().x(), 400, 1);
    EXPECT_NEAR(onWindow.top(), 64, 1);
  }
  // A tap on the card calls its owner; one beside it does not.
  QTest::mouseClick(toast, Qt::LeftButton, {}, toast->cardRect().center().toPoint());
  QTest::mouseClick(toast, Qt::LeftButton, {}, QPoint(2, 2));
  EXPECT_EQ(taps, 1);
  QTest::mouseClick(note, Qt::LeftButton, {}, note->cardRect().center().toPoint());  // no tap action: nothing
  // A life ends in expired(), once.
  int expired = 0;
  QObject::connect(toast, &OverlayCard::expired, [&] { ++expired; });
  toast->startLife(1000);
  clock.advance(999);
  EXPECT_EQ(expired, 0);
  clock.advance(1);
  EXPECT_EQ(expired, 1);
  clock.advance(2000);
  EXPECT_EQ(expired, 1);
  qvtest::grab(&window, "overlay_cards");
}

// ------------------------------------------------------------------ first letters

TEST(FirstGrapheme, TakesWhatTheReaderSeesAsOneCharacter) {
  struct Grapheme {
    QString text;
    QString first;
  };
  const Grapheme cases[] = {
      {.text = QStringLiteral("คุณสมชาย"), .first = QStringLiteral("คุ")},  // a consonant with its vowel
      {.text = QStringLiteral("ผู้ใช้"), .first = QStringLiteral("ผู้")},      // and a tone mark
      {.text = QStringLiteral("somchai"), .first = QStringLiteral("s")},
      {.text = QStringLiteral("👩🏽‍🍳 Chef"), .first = QStringLiteral("👩🏽‍🍳")},
      {.text = QStringLiteral("👩🏽‍🍳 เชฟ"),
       .first = QStringLiteral("👩🏽‍🍳")},  // with Thai after it
      {.text = QStringLiteral("𝒜เชฟ"), .first = QStringLiteral("𝒜")},
      {.text = QStringLiteral("กA"), .first = QStringLiteral("ก")},
      {.text = QStringLiteral("𝒜lice"), .first = QStringLiteral("𝒜")},  // beyond the first 16-bit unit
      {.text = QString(), .first = QString()},
  };
  for (const auto& [text, first] : cases) EXPECT_EQ(firstGrapheme(text), first) << text.toStdString();
}

}  // namespace
