// The table picker's grid widget on its own: a new snapshot updates the
// cards and tabs already shown, a tap hands on the table's latest record,
// cards sliding to new places during a drag end there at one size (cards out
// of view jump there), and the scroll bar's kept picture is what the style
// draws for its place. The drags here are never dropped: nothing is saved.
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "support/fake_time_source.h"
#include "support/screen_geometry.h"
#include "support/test_support.h"
#include "tables/widgets/table_selector_modal.h"
#include "ui/reorder_drag_controller.h"
#include "ui/reorder_ui_widgets.h"
#include "ui/responsive_modal.h"

using namespace qv;
using namespace qv::tables;

namespace {

const QStringList kZones{"ในร้าน", "สวน", "ริมน้ำ"};

// n tables t1..tn over the three zones in turn, unpaid orders on the given ids.
TableSelectorData tables(int n, const QStringList& withOrder = {}) {
  TableSelectorData d;
  d.loading = false;
  d.zoneOrder = kZones;
  for (int i = 0; i < n; ++i)
    d.tables << QVariantMap{{"id", QStringLiteral("t%1").arg(i + 1)},
                            {"label", QStringLiteral("T%1").arg(i + 1)},
                            {"zone", kZones[i % 3]},
                            {"sort_order", i}};
  for (const QString& id : withOrder) d.orders << QVariantMap{{"id", "o-" + id}, {"table_id", id}};
  return d;
}

class PickerGrid : public ::testing::Test {
 protected:
  void open(const TableSelectorData& d, TableSelectorGridContent::Params p = {}) {
    host.resize(960, 560);
    auto* col = new QVBoxLayout(&host);
    grid = new TableSelectorGridContent(d, std::move(p), &host);
    col->addWidget(grid);
    host.show();
    qvtest::processEvents();
  }
  QStringList chipTexts() const {
    QStringList out;
    for (ZoneChip* c : grid->shownChips()) out << c->text();
    return out;
  }
  QStringList labels() const {
    QStringList out;
    for (TableCard* c : grid->shownCards()) out << c->labelText();
    return out;
  }
  QWidget host;
  TableSelectorGridContent* grid = nullptr;
};

TEST_F(PickerGrid, ASnapshotUpdatesTheCardsAndTabsItAlreadyShows) {
  open(tables(12, {"t1"}));
  QHash<QString, TableCard*> cards;
  for (TableCard* c : grid->shownCards()) cards.insert(c->params().table.value("id").toString(), c);
  const QList<ZoneChip*> chips = grid->shownChips();
  ASSERT_EQ(cards.size(), 12);
  EXPECT_EQ(chipTexts(), (QStringList{"ทั้งหมด (12)", "ในร้าน (4)", "สวน (4)", "ริมน้ำ (4)"}));
  EXPECT_TRUE(cards["t1"]->dot()->isVisible());

  // The order moves to t2 and t3 is renamed: the same cards show it.
  TableSelectorData next = tables(12, {"t2"});
  next.tables[2].insert("label", "VIP");
  grid->setSnapshot(next);
  for (TableCard* c : grid->shownCards()) EXPECT_EQ(cards.value(c->params().table.value("id").toString()), c);
  EXPECT_FALSE(cards["t1"]->dot()->isVisible());
  EXPECT_EQ(cards["t1"]->accessibleName(), kTableFree + " โต๊ะ T1");
  EXPECT_TRUE(cards["t2"]->dot()->isVisible());
  EXPECT_TRUE(cards["t2"]->dot()->isPulsing());
  EXPECT_EQ(cards["t2"]->accessibleName(), kTableHasOrder + " โต๊ะ T2");
  EXPECT_EQ(cards["t3"]->labelText(), "VIP");
  EXPECT_EQ(grid->shownChips(), chips);

  // A table more: the same chips count it; a new zone adds its chip last.
  grid->setSnapshot(tables(13));
  EXPECT_EQ(grid->shownChips(), chips);
  EXPECT_EQ(chipTexts(), (QStringList{"ทั้งหมด (13)", "ในร้าน (5)", "สวน (4)", "ริมน้ำ (4)"}));
  next = tables(13);
  next.tables << QVariantMap{{"id", "t14"}, {"label", "R1"}, {"zone", "ชั้น 2"}, {"sort_order", 13}};
  grid->setSnapshot(next);
  EXPECT_EQ(grid->shownChips().mid(0, 4), chips);
  EXPECT_EQ(chipTexts().last(), "ชั้น 2 (1)");
  EXPECT_EQ(labels().last(), "R1");

  // Back to fewer tables: the dropped ones' cards go, the rest stay.
  grid->setSnapshot(tables(10));
  EXPECT_EQ(grid->shownCards().size(), 10);
  EXPECT_EQ(grid->cardFor("t12"), nullptr);
  EXPECT_EQ(grid->cardFor("t5"), cards["t5"]);
  EXPECT_EQ(chipTexts(), (QStringList{"ทั้งหมด (10)", "ในร้าน (4)", "สวน (3)", "ริมน้ำ (3)"}));
}

TEST_F(PickerGrid, ATapHandsOnTheTablesLatestRecordAndOrderState) {
  QVariantMap picked;
  std::optional<bool> pickedWithOrder;
  TableSelectorGridContent::Params p;
  p.onTableAction = [&](const QVariantMap& t, bool withOrder) {
    picked = t;
    pickedWithOrder = withOrder;
  };
  open(tables(6), p);
  // A field the card does not show, and an order arriving.
  TableSelectorData next = tables(6, {"t4"});
  next.tables[3].insert("note", "ริมหน้าต่าง");
  grid->setSnapshot(next);
  QTest::mouseClick(grid->cardFor("t4"), Qt::LeftButton);
  EXPECT_EQ(picked.value("note").toString(), "ริมหน้าต่าง");
  EXPECT_EQ(pickedWithOrder, true);
  QTest::mouseClick(grid->cardFor("t5"), Qt::LeftButton);
  EXPECT_EQ(picked.value("id").toString(), "t5");
  EXPECT_EQ(pickedWithOrder, false);
}

TEST_F(PickerGrid, CardsSlidingDuringADragEndInTheirNewCellsAtOneSize) {
  qvtest::FakeTimeSource clock;
  qvtest::FakeTimeScope scope(clock);
  open(tables(12));
  grid->state().startTableDrag("t1");
  // Two moves closer together than a slide lasts: the second starts the
  // slides again while they run.
  clock.advance(1000);
  emit grid->tableDrag()->hovered("t1", "t8");
  clock.advance(170);
  emit grid->tableDrag()->hovered("t1", "t3");
  clock.advance(ui::IosSlideAnimationItem::kSlideMs + 40);
  EXPECT_EQ(labels(), (QStringList{"T2", "T1", "T3", "T4", "T5", "T6", "T7", "T8", "T9", "T10", "T11", "T12"}));
  const QList<TableCard*> shown = grid->shownCards();
  for (int i = 0; i < shown.size(); ++i) {
    QWidget* slide = shown[i]->parentWidget();
    const QRect cell = grid->cellRect(i).toRect();
    EXPECT_EQ(slide->pos(), cell.topLeft()) << i;
    EXPECT_EQ(shown[i]->size(), shown[0]->size()) << i;
    EXPECT_LE(cell.right(), grid->findChild<QScrollArea*>("table_selector_scroll")->viewport()->width()) << i;
  }
}

TEST_F(PickerGrid, ACardOutOfViewTakesItsNewPlaceAtOnceWhileASeenOneSlides) {
  qvtest::FakeTimeSource clock;
  qvtest::FakeTimeScope scope(clock);
  open(tables(120));
  grid->state().startTableDrag("t1");
  clock.advance(1000);
  // Every table from t2 to t100 moves back one cell.
  emit grid->tableDrag()->hovered("t1", "t100");
  TableCard* seen = grid->cardFor("t7");    // first in the second row, now last in the first
  TableCard* below = grid->cardFor("t90");  // far below the view
  EXPECT_EQ(seen->parentWidget()->pos(), grid->cellRect(6).toRect().topLeft());
  EXPECT_EQ(below->parentWidget()->pos(), grid->cellRect(88).toRect().topLeft());
  clock.advance(ui::IosSlideAnimationItem::kSlideMs + 20);
  EXPECT_EQ(seen->parentWidget()->pos(), grid->cellRect(5).toRect().topLeft());
}

TEST_F(PickerGrid, TheScrollBarKeepsThePictureTheStyleDrawsForItsPlace) {
  open(tables(120));
  auto* scroll = grid->findChild<QScrollArea*>("table_selector_scroll");
  QScrollBar* bar = scroll->verticalScrollBar();
  ASSERT_TRUE(bar->isVisible());
  ASSERT_GT(bar->maximum(), 0);
  // The kit's thin bar, without the toolkit's arrows.
  EXPECT_EQ(qvtest::plainScrollBars(scroll).join('\n').toStdString(), "");
  // A scroll area of the same size, content height and bar look beside it:
  // its scroll bar is drawn as the style draws it.
  QScrollArea plain(&host);
  plain.verticalScrollBar()->setStyleSheet(qv::ui::thinScrollBarSheet());
  plain.setFrameShape(QFrame::NoFrame);
  plain.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* content = new QWidget;
  content->resize(scroll->widget()->size());
  plain.setWidget(content);
  plain.setGeometry(QRect(scroll->mapTo(&host, QPoint()), scroll->size()));
  plain.show();
  qvtest::processEvents();
  QScrollBar* other = plain.verticalScrollBar();
  ASSERT_EQ(other->maximum(), bar->maximum());
  const QImage top = bar->grab().toImage();
  for (int value : {0, bar->maximum() / 2, bar->maximum()}) {
    bar->setValue(value);
    other->setValue(value);
    qvtest::processEvents();
    EXPECT_EQ(bar->grab().toImage(), other->grab().toImage()) << value;
  }
  EXPECT_NE(bar->grab().toImage(), top);
}

}  // namespace
