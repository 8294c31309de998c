// The catalogue screens' shared pieces, on real widgets: the body slot that
// keeps a status view instead of restarting it, the category chips that are
// built again only when what they show changed, the live drag's pace, the
// merged drag's start and end, and a load's start and end.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QLoggingCategory>
#include <QPointer>

#include "support/fake_time_source.h"
#include "ui/catalogue/catalogue_parts.h"
#include "ui/chip_strip.h"
#include "ui/catalogue/catalogue_state.h"

using namespace qv::ui::catalogue;

namespace {

QWidget* named(const QString& name) {
  auto* w = new QWidget;
  w->setObjectName(name);
  return w;
}

void runDeferredDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

Q_LOGGING_CATEGORY(lcCataloguePartsTest, "qv.test.catalogue")

// A catalogue state with a merged drag over its own rows, whose finish
// keeps what it was given to store.
class DraggedRows : public ScreenState, public MergedDrag {
 public:
  DraggedRows() : ScreenState(lcCataloguePartsTest, QStringLiteral("[TEST]")), MergedDrag(*this, lifted, lastTarget) {}
  bool hover(const QString& dragged, const QString& target) {
    std::optional<QList<QVariantMap>> moved = mergedStep(
        dragged, target, rows, [this] { return rows; }, kGap);
    if (moved) rows = *moved;
    return moved.has_value();
  }
  QString order() const {
    QStringList ids;
    for (const QVariantMap& r : rows) ids << r.value("id").toString();
    return ids.join(QLatin1Char(','));
  }
  using ScreenState::beginLoad;
  using ScreenState::finishLoad;
  using ScreenState::isCurrentLoad;

  static constexpr qint64 kGap = 160;
  std::optional<QString> lifted, lastTarget;
  QList<QVariantMap> rows{{{"id", "a"}}, {{"id", "b"}}, {{"id", "c"}}};
  QList<QList<QVariantMap>> stored;
  QString failure;

 protected:
  std::shared_ptr<void> keepAlive() override { return {}; }
  QCoro::Task<> finishDrag() override {
    if (std::optional<QList<QVariantMap>> items = takePending()) stored << *items;
    co_return;
  }
};

}  // namespace

TEST(CatalogueBodySlot, AStatusViewOfTheSameNameStaysAndAnyOtherReplacesIt) {
  QWidget screen;
  auto* grid = named("grid_scroll");
  BodySlot slot(new QWidget(&screen), grid);
  screen.show();

  QPointer<QWidget> loading = named("x_loading_view");
  ASSERT_TRUE(slot.put(loading));
  EXPECT_EQ(slot.current(), loading.data());

  // A redraw while still loading: the scene shown stays, the copy goes.
  QPointer<QWidget> again = named("x_loading_view");
  EXPECT_FALSE(slot.put(again));
  runDeferredDeletes();
  EXPECT_TRUE(loading);
  EXPECT_FALSE(again);
  EXPECT_EQ(slot.current(), loading.data());

  // The grid comes: the scene goes, hidden at once.
  ASSERT_TRUE(slot.put(grid));
  EXPECT_TRUE(loading && loading->isHidden());
  runDeferredDeletes();
  EXPECT_FALSE(loading);
  EXPECT_TRUE(grid->isVisible());

  // The kept grid is only hidden when another view comes, and comes back.
  QPointer<QWidget> empty = named("x_empty_view");
  ASSERT_TRUE(slot.put(empty));
  runDeferredDeletes();
  EXPECT_TRUE(grid->isHidden());
  ASSERT_TRUE(slot.put(grid));
  EXPECT_TRUE(grid->isVisible());
  runDeferredDeletes();
  EXPECT_FALSE(empty);

  // A view put fresh replaces one of its own name (a new arrangement).
  QPointer<QWidget> list = named("x_reorder_scroll");
  ASSERT_TRUE(slot.put(list));
  QPointer<QWidget> newer = named("x_reorder_scroll");
  ASSERT_TRUE(slot.put(newer, true));
  runDeferredDeletes();
  EXPECT_FALSE(list);
  EXPECT_EQ(slot.current(), newer.data());

  // Views without a name are never taken for one another.
  QPointer<QWidget> plain = new QWidget;
  ASSERT_TRUE(slot.put(plain));
  QPointer<QWidget> plain2 = new QWidget;
  ASSERT_TRUE(slot.put(plain2));
  EXPECT_EQ(slot.current(), plain2.data());
}

TEST(CatalogueChipRow, ChipsAreBuiltAgainOnlyWhenWhatTheyShowChanged) {
  QWidget screen;
  ChipRow chips("x_strip", "x_chips", "x_chip", true);
  chips.strip()->setParent(&screen);
  QString tapped;
  const auto onTap = [&](const QString& id) { tapped = id; };
  const QList<Chip> first{{"ALL", "ทั้งหมด", 3}, {"c1", "กาแฟ", 2}, {"c2", "ชา", 1}};
  chips.show(first, "ALL", &screen, onTap);
  const QList<QAbstractButton*> built = chips.buttons();
  ASSERT_EQ(built.size(), 3);
  EXPECT_EQ(built[1]->text(), QStringLiteral("กาแฟ (2)"));
  EXPECT_EQ(built[2]->property("category_id").toString(), "c2");
  EXPECT_EQ(built[0]->height(), 36);
  built[1]->click();
  EXPECT_EQ(tapped, "c1");

  // The same chips and choice: nothing is made again.
  chips.show(first, "ALL", &screen, onTap);
  EXPECT_EQ(chips.buttons(), built);

  // A count, a name or the choice changed: a new row.
  struct Case {
    const char* what;
    QList<Chip> chips;
    QString chosen;
  };
  const QList<Case> cases{{"count", {{"ALL", "ทั้งหมด", 3}, {"c1", "กาแฟ", 1}, {"c2", "ชา", 1}}, "ALL"},
                          {"name", {{"ALL", "ทั้งหมด", 3}, {"c1", "กาแฟสด", 1}, {"c2", "ชา", 1}}, "ALL"},
                          {"choice", {{"ALL", "ทั้งหมด", 3}, {"c1", "กาแฟสด", 1}, {"c2", "ชา", 1}}, "c2"}};
  QList<QAbstractButton*> before = built;
  for (const Case& c : cases) {
    chips.show(c.chips, c.chosen, &screen, onTap);
    EXPECT_NE(chips.buttons(), before) << c.what;
    before = chips.buttons();
  }
}

TEST(CatalogueLiveStep, AHoverMovesOntoANewRowAtMostOnceAGap) {
  qvtest::FakeTimeSource clock;
  qvtest::FakeTimeScope scope{clock};
  std::optional<QString> last;
  qint64 lastAt = 0;
  constexpr qint64 kGap = 160;
  ASSERT_TRUE(admitLiveStep("a", "b", last, lastAt, kGap));
  EXPECT_EQ(last, QString("b"));
  EXPECT_EQ(lastAt, clock.nowMs());

  struct Case {
    const char* what;
    QString dragged, target;
    qint64 after;
    bool admitted;
  };
  // Each case follows the one before on the same drag; `after` counts from
  // the case before.
  const QList<Case> cases{
      {"a new row too soon", "a", "c", kGap - 1, false},
      {"the same row again, later", "a", "b", 500, false},
      {"onto itself", "a", "a", 0, false},
      {"nothing lifted", "", "d", 0, false},
      {"a new row once the gap is past", "a", "c", 0, true},
      {"back onto the row before at once", "a", "b", 1, false},
      {"back onto it when the gap is just up", "a", "b", kGap - 1, true},
  };
  for (const Case& c : cases) {
    clock.advance(c.after);
    const std::optional<QString> lastBefore = last;
    EXPECT_EQ(admitLiveStep(c.dragged, c.target, last, lastAt, kGap), c.admitted) << c.what;
    EXPECT_EQ(last, c.admitted ? std::optional<QString>(c.target) : lastBefore) << c.what;
  }
}

TEST(CatalogueMoveRow, ARowMovesWithinTheListAndAPlaceOutsideIsRefused) {
  struct Case {
    int from, to;
    bool moved;
    QStringList after;
  };
  const QList<Case> cases{{0, 2, true, {"b", "c", "a", "d"}},  {3, 0, true, {"d", "a", "b", "c"}},
                          {1, 99, true, {"a", "c", "d", "b"}}, {2, -5, true, {"c", "a", "b", "d"}},
                          {4, 0, false, {"a", "b", "c", "d"}}, {-1, 0, false, {"a", "b", "c", "d"}}};
  for (const Case& c : cases) {
    QStringList rows{"a", "b", "c", "d"};
    EXPECT_EQ(moveRow(rows, c.from, c.to), c.moved) << c.from << "->" << c.to;
    EXPECT_EQ(rows, c.after) << c.from << "->" << c.to;
  }
}

TEST(CatalogueMergedDrag, ADragStoresTheWholeOrderOnceAtItsEndAndClearsTheStatesOwnFields) {
  qvtest::FakeTimeSource clock;
  qvtest::FakeTimeScope scope{clock};
  clock.advance(1000);
  DraggedRows s;
  s.lastTarget = QStringLiteral("b");  // left by an earlier drag
  s.beginDrag("a");
  EXPECT_EQ(s.lifted, QString("a"));
  EXPECT_FALSE(s.lastTarget.has_value());
  EXPECT_FALSE(s.hasPendingReorder);
  // The target an earlier drag ended on is a new one for this drag.
  ASSERT_TRUE(s.hover("a", "b"));
  EXPECT_EQ(s.order(), "b,a,c");
  EXPECT_EQ(s.lastTarget, QString("b"));
  clock.advance(DraggedRows::kGap);
  ASSERT_TRUE(s.hover("a", "c"));
  EXPECT_EQ(s.order(), "b,c,a");
  s.endDrag();
  EXPECT_FALSE(s.lifted.has_value());
  EXPECT_FALSE(s.lastTarget.has_value());
  ASSERT_EQ(s.stored.size(), 1);
  const QList<QVariantMap> expected{
      {{"id", "b"}, {"sort_order", 0}}, {{"id", "c"}, {"sort_order", 1}}, {{"id", "a"}, {"sort_order", 2}}};
  EXPECT_EQ(s.stored[0], expected);
  EXPECT_FALSE(s.hasPendingReorder);
  // A drop and the drag's own end both finish: the second stores nothing.
  s.endDrag();
  EXPECT_EQ(s.stored.size(), 1);
  // A drag without a step stores nothing either.
  clock.advance(DraggedRows::kGap);
  s.beginDrag("c");
  EXPECT_FALSE(s.hover("c", "c"));
  s.endDrag();
  EXPECT_EQ(s.stored.size(), 1);
}

TEST(CatalogueLoad, ALaterLoadOutdatesTheEarlierAndAnEndCountsItAndClearsTheFlag) {
  DraggedRows s;
  s.isLoading = false;
  s.failure = QStringLiteral("offline");
  const quint64 first = s.beginLoad([&s] { s.failure.clear(); });
  EXPECT_TRUE(s.isLoading);
  EXPECT_TRUE(s.failure.isEmpty());
  EXPECT_TRUE(s.isCurrentLoad(first));
  const quint64 second = s.beginLoad([] {});
  EXPECT_FALSE(s.isCurrentLoad(first));
  EXPECT_TRUE(s.isCurrentLoad(second));
  const quint64 changes = s.changeCount();
  s.finishLoad([&s] { s.failure = QStringLiteral("refused"); });
  EXPECT_FALSE(s.isLoading);
  EXPECT_EQ(s.failure, "refused");
  EXPECT_EQ(s.loadsFinished(), 1);
  EXPECT_EQ(s.changeCount(), changes + 1);
}
