// The movement history's painted list with a long history: the rows in the
// viewport are the right ones after a filter and after a scroll, only those
// are painted, the end line follows the last page, and the rows kept for a
// chip follow new pages and the day.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include "ingredients/widgets/ingredient_history_screen.h"
#include "support/fake_time_source.h"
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

// The rows a chip shows are laid out once and kept: they must follow a new
// page, the clock passing midnight, and the chips' check must follow the
// filter.
TEST(IngredientHistoryList, KeptRowsFollowNewPagesAndTheDay) {
  const QDateTime evening(QDate(2026, 12, 1), QTime(23, 50));
  qvtest::FakeTimeSource clock(evening.toMSecsSinceEpoch());
  qvtest::FakeTimeScope scope(clock);
  QWidget window;
  window.resize(1280, 860);
  auto* history = new IngredientHistoryScreen(&window, false);
  history->setGeometry(window.rect());
  window.show();
  // Forty movements from 23:00 back, a minute apart, receipts and wastes in
  // turn (more than a screen under either chip, so no page is asked for by
  // the scroll listener); the second page holds five more receipts.
  const auto pageOf = [&](int page) {
    QList<QVariantMap> rows;
    const int count = page == 1 ? 40 : page == 2 ? 5 : 0;
    for (int i = 0; i < count; ++i) {
      const int n = page == 1 ? i : 40 + i;
      const bool receipt = page == 2 || i % 2 == 0;
      rows.append(
          {{"id", QStringLiteral("m-%1").arg(n)},
           {"movement_type", receipt ? "RECEIVE" : "WASTE"},
           {"quantity_delta", receipt ? 100 : -5},
           {"created_at", QDateTime(evening.date(), QTime(23, 0)).addSecs(-60 * n).toUTC().toString(Qt::ISODate)},
           {"ingredients", QVariantMap{{"name", QStringLiteral("น้ำตาล")}, {"base_unit", "g"}}}});
    }
    return rows;
  };
  history->state()->setFetch([&](int page) -> QCoro::Task<QList<QVariantMap>> { co_return pageOf(page); });
  qvtest::await(history->state()->load());
  qvtest::processEvents();
  const IngredientHistoryList* list = history->list();
  const auto shown = [&] {
    QStringList ids;
    for (const HistoryListRow& row : list->rows())
      for (const QVariantMap& m : row.item.movements) ids << m.value("id").toString();
    return ids;
  };
  const auto checkedChips = [&] {
    QStringList keys;
    for (QPushButton* chip : history->findChildren<QPushButton*>("filter_chip"))
      if (chip->isChecked()) keys << chip->property("filter_key").toString();
    return keys;
  };
  EXPECT_EQ(checkedChips(), QStringList{"ALL"});

  history->state()->setFilter("RECEIVE");
  qvtest::processEvents();
  EXPECT_EQ(shown().size(), 20);
  EXPECT_EQ(checkedChips(), QStringList{"RECEIVE"});
  history->state()->setFilter("ALL");
  qvtest::processEvents();
  EXPECT_EQ(shown().size(), 40);

  // The second page: the receipts' rows laid out before are not reused.
  qvtest::await(history->state()->loadMore());
  qvtest::processEvents();
  EXPECT_EQ(shown().size(), 45);
  history->state()->setFilter("RECEIVE");
  qvtest::processEvents();
  EXPECT_EQ(shown().size(), 25);
  EXPECT_EQ(shown().last(), "m-44");

  // Tapping the chosen chip keeps it chosen.
  for (QPushButton* chip : history->findChildren<QPushButton*>("filter_chip"))
    if (chip->property("filter_key") == "RECEIVE") chip->click();
  qvtest::processEvents();
  EXPECT_EQ(checkedChips(), QStringList{"RECEIVE"});
  EXPECT_EQ(history->state()->filterKey, "RECEIVE");

  // Past midnight the same movements are yesterday's under every chip,
  // those laid out before as well.
  ASSERT_EQ(list->rows().first().kind, HistoryListRow::Kind::Day);
  EXPECT_TRUE(list->rows().first().dayName.startsWith(QStringLiteral("วันนี้")));
  clock.setNow(evening.addSecs(20 * 60).toMSecsSinceEpoch());
  for (const char* key : {"ALL", "RECEIVE"}) {
    history->state()->setFilter(key);
    qvtest::processEvents();
    ASSERT_FALSE(list->rows().isEmpty());
    EXPECT_TRUE(list->rows().first().dayName.startsWith(QStringLiteral("เมื่อวาน"))) << key;
  }
}
