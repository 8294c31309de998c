// The kitchen screen's rules, each a table of cases: which orders each tab
// lists, the time text, the ticket record, the item toggle's target, what an
// item line shows, which realtime changes reload the list, and the grid's
// columns. And the card as drawn: its lines, its main button and its hit
// areas under real mouse clicks.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <ctime>

#include "kitchen/kitchen_screen_state.h"
#include "kitchen/widgets/kitchen_order_card.h"
#include "kitchen/widgets/kitchen_screen.h"
#include "support/test_support.h"

using qv::kitchen::KitchenGrid;
using qv::kitchen::KitchenOrderCard;
using qv::kitchen::KitchenScreenState;

namespace {

// The status is a QVariant so that a case can pass an invalid one, standing for an order without a
// status.
QVariantMap order(const QString& id, const QVariant& status) { return {{"id", id}, {"status", status}}; }

// Matching is exact: "PENDING" and the order without a status go to neither list, just like done,
// cancelled and served ones. Within a list the received order stays, so "a" comes before "g"
// although others lie between them.
TEST(KitchenRules, EachTabListsOnlyItsStatusInTheReceivedOrder) {
  const QList<QVariantMap> orders{order("a", "pending"),   order("b", "preparing"), order("c", "done"),
                                  order("d", "cancelled"), order("e", "PENDING"),   order("f", QVariant()),
                                  order("g", "pending"),   order("h", "served"),    order("i", "preparing")};
  const auto [pending, preparing] = KitchenScreenState::splitByStatus(orders);
  QStringList p, q;
  for (const auto& o : pending) p << o.value("id").toString();
  for (const auto& o : preparing) q << o.value("id").toString();
  EXPECT_EQ(p, (QStringList{"a", "g"}));
  EXPECT_EQ(q, (QStringList{"b", "i"}));
}

TEST(KitchenRules, TimeTextIsLocalHoursAndMinutes) {
  // A null array means TZ wasn't set at all, which the restore below tells apart from a TZ set to
  // empty text.
  const QByteArray oldTz = qgetenv("TZ");
  qputenv("TZ", "Asia/Bangkok");
  // The C library rereads TZ here; the expected texts hold only in this zone, seven hours ahead of
  // UTC.
  tzset();
  struct Case {
    QVariant in;
    const char* out;
  };
  // A time with a zone is converted: 10:30 at +09:00 is 01:30 UTC and so 08:30 in Bangkok. A time
  // without one is taken as local and keeps its digits, as 23:59 does. Blank, null and unparsable
  // values, such as month 13, give an empty text.
  for (const Case& c : {Case{"2026-12-16T02:05:00Z", "09:05 น."}, Case{"2026-12-16T02:05:00.250Z", "09:05 น."},
                        Case{"2026-12-16T10:30:00+09:00", "08:30 น."}, Case{"2026-12-16T23:59:00", "23:59 น."},
                        Case{"2026-12-16T00:07:00", "00:07 น."}, Case{"not a time", ""}, Case{"", ""}, Case{"   ", ""},
                        Case{QVariant(), ""}, Case{"2026-13-45T99:00:00Z", ""}}) {
    // EXPECT rather than ASSERT, so a failing case doesn't leave the test before the zone is put
    // back.
    EXPECT_EQ(KitchenScreenState::formatTime(c.in), QString::fromUtf8(c.out)) << c.in.toString().toStdString();
  }
  oldTz.isNull() ? qunsetenv("TZ") : qputenv("TZ", oldTz);
  tzset();
}

TEST(KitchenRules, TheTicketKeepsTheOrderAsReceived) {
  const QVariantList items{QVariantMap{{"id", "i1"}, {"status", "active"}, {"product_name", "ลาเต้"}},
                           QVariantMap{{"id", "i2"}, {"status", "cancelled"}, {"product_name", "มอคค่า"}}};
  struct Case {
    QVariantMap order;
    QVariant label;
    QVariantList items;
  };
  // A missing label and a null one both become the walk-in label, and order_items that are absent
  // or not a list give an empty item list.
  for (const Case& c :
       {Case{{{"id", "o1"}, {"table_label", "A2"}, {"order_items", items}, {"created_at", "2026-12-16T02:05:00Z"}},
             "A2",
             items},
        Case{{{"id", "o2"}}, QString(qv::kitchen::kWalkIn), {}},
        Case{{{"id", "o3"}, {"table_label", QVariant()}, {"order_items", "not a list"}},
             QString(qv::kitchen::kWalkIn),
             {}}}) {
    const QVariantMap t = KitchenScreenState::kitchenTicket(c.order);
    EXPECT_EQ(t.value("is_kitchen_ticket"), QVariant(true));
    EXPECT_EQ(t.value("table_label"), c.label);
    EXPECT_EQ(t.value("order_id"), c.order.value("id"));
    EXPECT_EQ(t.value("items").toList(), c.items);  // cancelled lines kept
    // For the orders without a creation time both sides are invalid values, so the ticket must not
    // fill in a time of its own.
    EXPECT_EQ(t.value("created_at"), c.order.value("created_at"));
    EXPECT_EQ(t.value("cashier_name").toString(), qv::kitchen::kKitchenCashier);
  }
}

TEST(KitchenRules, AnythingButCancelledIsToggledToCancelled) {
  // The comparison is case-sensitive, so "Cancelled" and "CANCELLED" count as not cancelled and
  // are sent to "cancelled", as is an empty status.
  for (const char* s : {"active", "", "pending", "served", "Cancelled", "CANCELLED", "null"})
    EXPECT_EQ(KitchenScreenState::toggledItemStatus(QString::fromUtf8(s)), "cancelled") << s;
  EXPECT_EQ(KitchenScreenState::toggledItemStatus("cancelled"), "active");
}

TEST(KitchenRules, AnItemLineShowsWhatIsThere) {
  struct Case {
    QVariantMap item;
    const char* qty;
    QString name, variant, note;
    bool cancelled;
  };
  // The quantity may be a number or a text. The variant "normal" shows nothing, and one with no
  // known name, such as "แก้วใหญ่", shows as received. A blank note becomes empty, but a note with
  // text keeps its outer spaces. A missing or null product name gives the unnamed text.
  for (const Case& c : {
           Case{{{"quantity", 2}, {"product_name", "ลาเต้"}, {"variant", "normal"}, {"note", "  "}},
                "2x",
                "ลาเต้",
                "",
                "",
                false},
           // A size by its name, never its key.
           Case{{{"quantity", "3"}, {"product_name", "มอคค่า"}, {"variant", "jumbo"}, {"note", " หวานน้อย "}},
                "3x",
                "มอคค่า",
                "จัมโบ้",
                " หวานน้อย ",
                false},
           Case{{{"quantity", 1}, {"product_name", "ข้าวผัด"}, {"variant", "special"}}, "1x", "ข้าวผัด", "พิเศษ", "", false},
           Case{
               {{"quantity", 1}, {"product_name", "ชาไทย"}, {"variant", "แก้วใหญ่"}}, "1x", "ชาไทย", "แก้วใหญ่", "", false},
           Case{{{"quantity", 1}, {"status", "cancelled"}}, "1x", qv::kitchen::kUnnamed, "", "", true},
           Case{{{"quantity", 1}, {"product_name", QVariant()}, {"variant", QVariant()}},
                "1x",
                qv::kitchen::kUnnamed,
                "",
                "",
                false},
       }) {
    const auto line = KitchenScreenState::itemLine(c.item);
    EXPECT_EQ(line.quantityText, QString::fromUtf8(c.qty));
    EXPECT_EQ(line.name, c.name);
    EXPECT_EQ(line.variant, c.variant);
    EXPECT_EQ(line.note, c.note);
    EXPECT_EQ(line.cancelled, c.cancelled);
  }
}

TEST(KitchenRules, RowChangesOfOrdersAndItemsReloadTheList) {
  struct Case {
    const char* table;
    const char* type;
    // When true, the type is itself the message and no table is given; when false, the message is
    // worked out from the table and the kind of row change.
    bool broadcast;
    const char* message;
  };
  // An empty message means no reload. Inserts become NEW_ORDER, while updates and the deletion of
  // an order become SILENT_UPDATE; a change to another table is ignored.
  for (const Case& c :
       {Case{"orders", "INSERT", false, "NEW_ORDER"}, Case{"order_items", "INSERT", false, "NEW_ORDER"},
        Case{"orders", "UPDATE", false, "SILENT_UPDATE"}, Case{"order_items", "UPDATE", false, "SILENT_UPDATE"},
        Case{"orders", "DELETE", false, "SILENT_UPDATE"}, Case{"tables", "UPDATE", false, ""},
        Case{"", "NEW_ORDER", true, "NEW_ORDER"}, Case{"", "TABLE_UPDATE", true, ""}})
    EXPECT_EQ(KitchenScreenState::messageTypeOf(c.table, c.type, c.broadcast), QString::fromLatin1(c.message))
        << c.table << " " << c.type;
}

TEST(KitchenRules, ColumnsAreWhole300PixelWidths) {
  struct Case {
    int width, columns;
    double card;
  };
  // The column count is the width divided by 300, rounded down and at least 1, without regard to
  // the 12 pixel gaps. The gaps then come off the card width: 600 gives 2 columns of (600 - 12) /
  // 2 = 294, so a card can be narrower than 300. At 1000 there are 3 columns and two gaps, 24
  // pixels in all.
  for (const Case& c : {Case{250, 1, 250}, Case{300, 1, 300}, Case{599, 1, 599}, Case{600, 2, 294},
                        Case{1000, 3, (1000 - 24) / 3.0}, Case{1280, 4, (1280 - 36) / 4.0}}) {
    EXPECT_EQ(KitchenGrid::columnsFor(c.width), c.columns) << c.width;
    EXPECT_DOUBLE_EQ(KitchenGrid::cardWidth(c.width, c.columns), c.card) << c.width;
  }
}

TEST(KitchenCard, DrawsItsLinesAndAnswersClicksOnItsParts) {
  // The label is lower case to show that the chip puts it in capitals, and the second line is
  // already cancelled so that its toggle can be checked from that side.
  const QVariantMap o{
      {"id", "o1"},
      {"status", "pending"},
      {"table_label", "a3"},
      {"order_items",
       QVariantList{
           QVariantMap{
               {"id", "i1"}, {"status", "active"}, {"quantity", 1}, {"product_name", "ลาเต้"}, {"variant", "normal"}},
           QVariantMap{{"id", "i2"},
                       {"status", "cancelled"},
                       {"quantity", 2},
                       {"product_name", "ชาไทย"},
                       {"note", "หวานน้อย"}}}}};
  KitchenOrderCard card(o);
  // The height follows from the card's content, so the card is sized to it before its hit areas
  // are clicked.
  card.resize(300, card.cardHeight());
  card.show();
  qvtest::processEvents();
  EXPECT_EQ(card.chipText(), "A3");
  EXPECT_EQ(card.mainButtonText(), qv::kitchen::kAccept);
  ASSERT_EQ(card.lines().size(), 2);
  EXPECT_TRUE(card.lines()[1].cancelled);
  // Taller with a note than without.
  KitchenOrderCard plain(QVariantMap{{"id", "o2"}, {"status", "preparing"}});
  EXPECT_LT(plain.cardHeight(), card.cardHeight());
  // The main button's text depends on the status: accept for a pending order, finish for a
  // preparing one.
  EXPECT_EQ(plain.mainButtonText(), qv::kitchen::kFinish);

  // The spies are attached before the first click and stay on through the last, so a size of 1
  // also shows that no other click set off the same signal.
  QSignalSpy printed(&card, &KitchenOrderCard::printRequested);
  QSignalSpy cancelled(&card, &KitchenOrderCard::cancelRequested);
  QSignalSpy toggled(&card, &KitchenOrderCard::itemToggled);
  QSignalSpy status(&card, &KitchenOrderCard::statusRequested);
  QTest::mouseClick(&card, Qt::LeftButton, {}, card.printRect().center());
  QTest::mouseClick(&card, Qt::LeftButton, {}, card.binRect().center());
  QTest::mouseClick(&card, Qt::LeftButton, {}, card.toggleRect(1).center());
  QTest::mouseClick(&card, Qt::LeftButton, {}, card.mainButtonRect().center());
  // This point lies outside the parts clicked above and must send none of the four signals.
  QTest::mouseClick(&card, Qt::LeftButton, {}, QPoint(40, card.mainButtonRect().top() - 30));  // a line's text
  ASSERT_EQ(printed.size(), 1);
  EXPECT_EQ(printed[0][0].toMap().value("id"), "o1");
  ASSERT_EQ(cancelled.size(), 1);
  EXPECT_EQ(cancelled[0][0].toString(), "o1");
  ASSERT_EQ(toggled.size(), 1);
  EXPECT_EQ(toggled[0][0].toString(), "i2");
  // The signal carries the item's current status, not the one it is to change to;
  // toggledItemStatus gives the target.
  EXPECT_EQ(toggled[0][1].toString(), "cancelled");
  ASSERT_EQ(status.size(), 1);
  // Here the signal carries the next status instead: the card is pending, so its main button asks
  // for "preparing".
  EXPECT_EQ(status[0][1].toString(), "preparing");
}

}  // namespace
