// The movement history's painted list with a long history: the rows in the
// viewport are the right ones after a filter and after a scroll, only those
// are painted, and the end line follows the last page.
#include <gtest/gtest.h>

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>

#include "ingredients/widgets/ingredient_history_screen.h"
#include "support/test_support.h"

using namespace qv::ingredients;

namespace {

// 300 movements, newest first from 23:00 today, 40 minutes apart (about
// eight days): a receipt, a waste and a bill of two sale lines in turn.
QList<QVariantMap> longHistory() {
  QList<QVariantMap> rows;
  const QDateTime start = QDateTime(QDate::currentDate(), QTime(23, 0)).toUTC();
  for (int i = 0; i < 300; ++i) {
    QVariantMap m{{"id", QStringLiteral("m-%1").arg(i)},
                  {"created_at", start.addSecs(-qint64(i) * 2400).toString(Qt::ISODateWithMs)},
                  {"ingredients", QVariantMap{{"name", QStringLiteral("นมสด %1").arg(i)}, {"base_unit", "มล."}}}};
    switch (i % 4) {
      case 0: m.insert("movement_type", "RECEIVE"), m.insert("quantity_delta", 500); break;
      case 1: m.insert("movement_type", "WASTE"), m.insert("quantity_delta", -20); break;
      default:
        m.insert("movement_type", "SALE_CONSUMPTION");
        m.insert("quantity_delta", -150);
        m.insert("order_id", QStringLiteral("order-%1").arg(i / 4));
    }
    rows.append(m);
  }
  return rows;
}

// The ids of the movements of the rows in the viewport, in order.
QStringList idsInView(IngredientHistoryScreen* history) {
  QWidget* viewport = history->scrollArea()->viewport();
  IngredientHistoryList* list = history->list();
  const int top = list->mapFrom(viewport, QPoint(0, 0)).y();
  QStringList ids;
  for (const HistoryListRow* row : list->rowsIn(top, top + viewport->height() - 1))
    for (const QVariantMap& m : row->item.movements) ids << m.value("id").toString();
  return ids;
}

}  // namespace

TEST(IngredientHistoryList, ShowsTheRightRowsAfterAFilterAndAScroll) {
  QWidget window;
  window.resize(1280, 860);
  auto* history = new IngredientHistoryScreen(&window, false);
  history->setGeometry(window.rect());
  window.show();
  const QList<QVariantMap> all = longHistory();
  QList<int> asked;
  history->state()->setFetch([&](int page) -> QCoro::Task<QList<QVariantMap>> {
    asked << page;
    co_return page == 1 ? all : QList<QVariantMap>();
  });
  qvtest::await(history->state()->load());
  qvtest::processEvents();
  window.repaint();

  // The newest movements at the top; a bill's two lines in one row.
  QStringList ids = idsInView(history);
  ASSERT_FALSE(ids.isEmpty());
  EXPECT_EQ(ids.mid(0, 4), (QStringList{"m-0", "m-1", "m-2", "m-3"}));
  const IngredientHistoryList* list = history->list();
  EXPECT_EQ(list->rows().at(0).kind, HistoryListRow::Kind::Day);
  EXPECT_EQ(list->rows().at(3).kind, HistoryListRow::Kind::Bill);
  // Only the rows in the viewport were painted.
  EXPECT_GT(list->paintedRows(), 0);
  EXPECT_LE(list->paintedRows(), 20);

  // The waste filter: only waste movements, a day's heading counting its rows.
  history->state()->setFilter("WASTE");
  qvtest::processEvents();
  window.repaint();
  ids = idsInView(history);
  ASSERT_FALSE(ids.isEmpty());
  EXPECT_EQ(ids.first(), "m-1");
  int counted = 0, shown = 0;
  for (const HistoryListRow& row : list->rows()) {
    if (row.kind == HistoryListRow::Kind::Day) {
      counted += row.dayCount;
      continue;
    }
    ASSERT_EQ(row.kind, HistoryListRow::Kind::Movement);
    EXPECT_EQ(row.item.movements.first().value("movement_type"), "WASTE");
    ++shown;
  }
  EXPECT_EQ(shown, 75);
  EXPECT_EQ(counted, 75);

  // Scrolled to the end: the oldest waste at the bottom, the next page asked
  // for, then the end line.
  QScrollBar* bar = history->scrollArea()->verticalScrollBar();
  bar->setValue(bar->maximum());
  ASSERT_TRUE(qvtest::waitUntil([&] { return !history->state()->hasMore && !history->state()->isLoadingMore; }));
  qvtest::processEvents();
  window.repaint();
  EXPECT_EQ(asked, (QList<int>{1, 2}));
  ids = idsInView(history);
  ASSERT_FALSE(ids.isEmpty());
  EXPECT_EQ(ids.last(), "m-297");
  EXPECT_LE(list->paintedRows(), 20);
  QLabel* end = history->findChild<QLabel*>("history_end");
  ASSERT_TRUE(end);
  EXPECT_TRUE(end->isVisibleTo(history));

  // Back to all: the top again shows the newest.
  bar->setValue(0);
  history->state()->setFilter("ALL");
  qvtest::processEvents();
  EXPECT_EQ(idsInView(history).value(0), "m-0");
  qvtest::grab(&window, "ingredients_history_long");
}
