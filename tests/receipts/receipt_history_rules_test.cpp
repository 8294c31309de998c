// The receipt history's rules on their own: periods and the date chip, the
// request address, filter and search, what a card says, a past bill's
// record and the ids and instruction of its cancellation.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QUrlQuery>

#include "receipts/receipt_history_state.h"
#include "printing/printer_service.h"
#include "receipts/receipt_record.h"
#include "support/test_support.h"

using namespace qv::receipts;

namespace {

// Checks pure functions of the receipt history and of a single bill by handing them literal rows,
// dates and answer bodies, and comparing what comes back. No server or database is set up here,
// and "now" is passed in as an argument, so the results do not hang on the day of the run. Backend
// rows enter as variant maps; the list functions read them directly, while a past bill is first
// turned into a record, which the last test feeds on to the printer service's preview. The cases
// stand alone and can run in any order; this fixed afternoon, in local time, is the one value
// several of them share.
const QDateTime kNow(QDate(2026, 3, 15), QTime(14, 30));

// The offsets are whole days in seconds: 518400 is 6 × 86400 and 2505600 is 29 × 86400, so today
// counts as one of the 7 or 30 days. From 15 March the starts are 9 March and 14 February. Where a
// clock change falls in between, the start is an hour off midnight, and the expected value moves
// with it.
TEST(HistoryPeriods, PresetsCountSecondsBackFromMidnight) {
  const QDateTime midnight(QDate(2026, 3, 15), QTime(0, 0));
  const QDateTime end(QDate(2026, 3, 15), QTime(23, 59, 59, 999));
  const struct {
    const char* mode;
    QDateTime start;
  } cases[] = {{.mode = "today", .start = midnight},
               {.mode = "last7days", .start = midnight.addSecs(-518400)},
               {.mode = "last30days", .start = midnight.addSecs(-2505600)},
               {.mode = "last90days", .start = midnight},  // unknown and without a range: today
               {.mode = "custom", .start = midnight}};
  for (const auto& c : cases) {
    // The time in kNow, 14:30, must drop out: each period here ends at the last millisecond of
    // today.
    const HistoryDateRange r = history::rangeFor(c.mode, std::nullopt, kNow);
    EXPECT_EQ(r.start, c.start) << c.mode;
    EXPECT_EQ(r.end, end) << c.mode;
  }
  // With a range given, an unknown mode uses it rather than today. Only its dates count: 15:00 on
  // the 1st goes back to midnight and 01:00 on the 10th goes on to 23:59:59.999, so bills of the
  // whole last day are included.
  const HistoryDateRange custom{QDateTime(QDate(2026, 3, 1), QTime(15, 0)), QDateTime(QDate(2026, 3, 10), QTime(1, 0))};
  const HistoryDateRange r = history::rangeFor("last90days", custom, kNow);
  EXPECT_EQ(r.start, QDateTime(QDate(2026, 3, 1), QTime(0, 0)));
  EXPECT_EQ(r.end, QDateTime(QDate(2026, 3, 10), QTime(23, 59, 59, 999)));
}

TEST(HistoryPeriods, DateChipAndPickerBounds) {
  EXPECT_EQ(history::formatDateDisplay("today", std::nullopt), qv::receipts::history::kTodayText);
  EXPECT_EQ(history::formatDateDisplay("last7days", std::nullopt), qv::receipts::history::kLast7DaysText);
  EXPECT_EQ(history::formatDateDisplay("last30days", std::nullopt), qv::receipts::history::kLast30DaysText);
  EXPECT_EQ(history::formatDateDisplay("custom", std::nullopt), qv::receipts::history::kChoosePeriodText);
  const HistoryDateRange march{QDateTime(QDate(2026, 3, 1), QTime(0, 0)), QDateTime(QDate(2026, 3, 15), QTime(0, 0))};
  // The chip writes day and month without leading zeros and the year in the Buddhist era: 2026 +
  // 543 = 2569.
  EXPECT_EQ(history::formatDateDisplay("custom", march), "1/3/2569 - 15/3/2569");

  // With no range chosen the picker opens on everything it allows, from the start of 2020 up to
  // now.
  const history::PickerBounds none = history::pickerBounds(std::nullopt, kNow);
  EXPECT_EQ(none.first, QDateTime(QDate(2020, 1, 1), QTime(0, 0)));
  EXPECT_EQ(none.initial.start, none.first);
  EXPECT_EQ(none.initial.end, kNow);
  // A range that reaches past both limits is cut to them: May 2019 becomes 1 January 2020, and
  // three days ahead becomes now.
  const history::PickerBounds wide =
      history::pickerBounds(HistoryDateRange{QDateTime(QDate(2019, 5, 1), QTime(0, 0)), kNow.addDays(3)}, kNow);
  EXPECT_EQ(wide.initial.start, none.first);
  EXPECT_EQ(wide.initial.end, kNow);
}

TEST(HistoryRequest, QueryValuesAreEncoded) {
  // UTC times keep the expected strings the same in any time zone of the machine that runs the
  // test.
  const HistoryDateRange r{QDateTime(QDate(2026, 3, 15), QTime(0, 0), Qt::UTC),
                           QDateTime(QDate(2026, 3, 15), QTime(23, 59, 59, 999), Qt::UTC)};
  const QUrl url = history::requestUrl("https://127.0.0.1:8443/api", r, 2);
  EXPECT_EQ(url.path(), "/api/receipts");
  const QUrlQuery q(url);
  // Read back through QUrlQuery, the values must come out whole, with milliseconds and the Z that
  // marks UTC.
  EXPECT_EQ(q.queryItemValue("start_date"), "2026-03-15T00:00:00.000Z");
  EXPECT_EQ(q.queryItemValue("end_date"), "2026-03-15T23:59:59.999Z");
  EXPECT_EQ(q.queryItemValue("page"), "2");
  // A base that carries a query of its own cannot smuggle more keys in.
  const QUrl odd = history::requestUrl("https://127.0.0.1:8443/api?x=1&page=9#", r, 1);
  EXPECT_EQ(QUrlQuery(odd).allQueryItemValues("page"), QStringList{"1"});
}

// The rows cover both ways a bill is marked cancelled, by status and by payment method in
// capitals, and both ways a walk-in looks, with the label and with no label at all.
TEST(HistoryRows, FilterAndSearch) {
  const QVariantMap t5{{"table_label", "5"}, {"brand", QVariantMap{{"name", "ร้านกาแฟซาร์โว"}}}};
  const QVariantMap t15{{"table_label", "15"}};
  const QVariantMap a5{{"table_label", "A5"}};
  const QVariantMap walk{{"brand", QVariantMap{{"name", "Zarvo Cafe"}}}};
  const QVariantMap walkLabel{{"table_label", "Walk-in"}};
  const QVariantMap voided{{"table_label", "7"}, {"status", "cancelled"}};
  const QVariantMap voidedByMethod{{"table_label", "8"}, {"payment_method", "CANCELLED"}};
  const QList<QVariantMap> rows{t5, t15, a5, walk, walkLabel, voided, voidedByMethod};
  // A shown row adds 1 to the count, since rowShown's result is summed as a number.
  const auto count = [&](const QString& filter, const QString& query) {
    int n = 0;
    for (const QVariantMap& r : rows) n += history::rowShown(r, filter, query);
    return n;
  };
  EXPECT_EQ(count("all", ""), 7);
  // Completed means not cancelled: 7 rows less the 2 voided ones. A filter name that is not known
  // hides nothing.
  EXPECT_EQ(count("completed", ""), 5);
  EXPECT_EQ(count("cancelled", ""), 2);
  EXPECT_EQ(count("nonsense", ""), 7);
  // The search looks for part of a label, so "5" finds 5, 15 and A5.
  EXPECT_EQ(count("all", "5"), 3);
  // Case does not matter, and the row without a label is found as a walk-in too, beside the one
  // that carries the label.
  EXPECT_EQ(count("all", "WALK"), 2);
  EXPECT_EQ(count("all", "cafe"), 1);
  EXPECT_EQ(count("all", "ซาร์โว"), 1);
}

// An empty row must still give a card something to show, so most fields are tried with nothing in
// them first.
TEST(HistoryRows, WhatACardSays) {
  EXPECT_EQ(history::rowTitle({}), qv::receipts::history::kWalkInRowTitle);
  EXPECT_EQ(history::rowTitle({{"table_label", "WALK-IN"}}), qv::receipts::history::kWalkInRowTitle);
  EXPECT_EQ(history::rowTitle({{"table_label", "A3"}}), "โต๊ะ A3");
  EXPECT_EQ(history::rowShopName({}), qv::receipts::history::kDefaultRowShopName);
  EXPECT_EQ(history::rowCashier({}), "System");
  EXPECT_EQ(history::rowCashier({{"cashier", QVariantMap{{"full_name", "มะลิ"}}}}), "มะลิ");
  EXPECT_EQ(history::rowTime({}), "-");
  // A time that cannot be parsed reads the same as a missing one.
  EXPECT_EQ(history::rowTime({{"created_at", "not a time"}}), "-");
  const QDateTime at(QDate(2026, 3, 15), QTime(9, 5));
  const QDateTime later(QDate(2026, 3, 15), QTime(11, 40));
  // The row carries UTC and the card shows local time, so the test builds the stamp from a local
  // 09:05 and expects 09:05 back in any zone.
  EXPECT_EQ(history::rowTime({{"created_at", at.toUTC().toString(Qt::ISODateWithMs)}}), "09:05");
  // A cancelled bill shows when it was cancelled, 11:40, not when it was made.
  EXPECT_EQ(history::rowTime({{"status", "cancelled"},
                              {"created_at", at.toUTC().toString(Qt::ISODateWithMs)},
                              {"cancelled_at", later.toUTC().toString(Qt::ISODateWithMs)}}),
            "11:40");
  // An amount may arrive as text; "120.50" must be read as a number, and a missing one as 0.
  EXPECT_DOUBLE_EQ(history::rowAmount({{"total_amount", "120.50"}}), 120.5);
  EXPECT_DOUBLE_EQ(history::rowAmount({}), 0);
  // A row without a payment method counts as cash, and a method that is not known is shown in
  // capitals under the kind "other". Upper and lower case in the row do not matter for PromptPay.
  const struct {
    QVariantMap row;
    const char* text;
    const char* kind;
  } badges[] = {{.row = {}, .text = "เงินสด", .kind = "cash"},
                {.row = {{"payment_method", "PromptPay"}}, .text = "พร้อมเพย์", .kind = "promptpay"},
                {.row = {{"payment_method", "credit"}}, .text = "บัตร", .kind = "credit"},
                {.row = {{"payment_method", "transfer"}}, .text = "TRANSFER", .kind = "other"},
                {.row = {{"payment_method", "CANCELLED"}}, .text = "ยกเลิกบิล", .kind = "cancelled"}};
  for (const auto& b : badges) {
    EXPECT_EQ(history::rowBadge(b.row).text, b.text);
    EXPECT_EQ(history::rowBadge(b.row).kind, b.kind);
  }
}

TEST(ReceiptRecord, StoreTableOrderCashierAndLines) {
  const QDateTime now(QDate(2026, 3, 15), QTime(10, 0));
  // The brand map in the row wins over the current brand passed as the second argument, which is
  // only the fallback.
  const QVariantMap fromBrandMap = receiptRecordFromRow(
      {{"brand", QVariantMap{{"id", "b9"}, {"name", "ร้านเก้า"}}}, {"order_id", "o1"}}, "current", now);
  EXPECT_EQ(fromBrandMap.value("brand_id").toString(), "b9");
  EXPECT_EQ(fromBrandMap.value("brand_name").toString(), "ร้านเก้า");
  EXPECT_EQ(fromBrandMap.value("table_label").toString(), "Walk-in");
  EXPECT_FALSE(fromBrandMap.value("is_cancelled").toBool());

  // With no brand in the row the passed id is used, trimmed from " cur " to "cur". The order id
  // comes from the nested orders list, and the missing creation time is filled with the given now,
  // written in local time without a zone.
  const QVariantMap bare = receiptRecordFromRow({{"orders", QVariantList{QVariantMap{{"id", "O1"}}}}}, " cur ", now);
  EXPECT_EQ(bare.value("brand_id").toString(), "cur");
  EXPECT_EQ(bare.value("brand_name").toString(), qv::receipts::kDefaultBrandName);
  EXPECT_EQ(bare.value("order_id").toString(), "O1");
  EXPECT_EQ(bare.value("created_at").toString(), "2026-03-15T10:00:00.000");

  // One line is cancelled by its status, one has a cancelled_at of blanks only, one is plain and
  // one is no map at all. The same list goes into a standing bill, which keeps 2 of the 4, and
  // into a voided one, which keeps all 4.
  const QVariantList items{QVariantMap{{"status", "Cancelled"}}, QVariantMap{{"cancelled_at", "   "}},
                           QVariantMap{{"product_name", "plain"}}, QString("not a map")};
  const QVariantMap standing = receiptRecordFromRow(
      {{"items", items}, {"cashier", QVariantMap{{"name", "ต้น"}}}, {"table", QVariantMap{{"label", "B2"}}}}, "", now);
  EXPECT_EQ(standing.value("items").toList().size(), 2);
  EXPECT_EQ(standing.value("cashier_name").toString(), "ต้น");
  EXPECT_EQ(standing.value("table_label").toString(), "B2");

  // The status "void" is stored as "cancelled", so code that reads the record has one word to test
  // for.
  const QVariantMap voided = receiptRecordFromRow({{"status", "void"}, {"items", items}}, "", now);
  EXPECT_EQ(voided.value("status").toString(), "cancelled");
  EXPECT_TRUE(voided.value("is_cancelled").toBool());
  EXPECT_EQ(voided.value("items").toList().size(), 4);
  // The two checks differ on purpose of this pair: a payment method of VOID makes a bill cancelled
  // but not a row of the list. Merging them would change one of the answers.
  EXPECT_TRUE(isCancelledBill({{"payment_method", "VOID"}}));
  EXPECT_FALSE(isCancelledRow({{"payment_method", "VOID"}}));
}

TEST(ReceiptCancel, IdsAndInstruction) {
  // The same order named under two keys is cancelled once.
  EXPECT_EQ(cancelOrderIds({{"order_id", "a"}, {"id", "a"}}), QStringList{"a"});
  // Ids are trimmed, blanks and entries that are not maps are passed over, and repeats are dropped
  // in order of first sight: " a " gives a, then b, and the second a adds nothing.
  EXPECT_EQ(cancelOrderIds({{"order_id", " a "},
                            {"id", ""},
                            {"orders", QVariantList{QVariantMap{{"id", "b"}}, QVariantMap{{"id", "a"}}, 3}}}),
            (QStringList{"a", "b"}));
  EXPECT_EQ(cancelPaymentId({{"pai_order_id", " p1 "}}), std::optional<QString>("p1"));
  EXPECT_EQ(cancelPaymentId({}), std::nullopt);

  const QDateTime at(QDate(2026, 3, 15), QTime(3, 4, 5, 6), Qt::UTC);
  // Without an order the instruction still has its orderId key, set to null: in Qt a missing key
  // reads as undefined, for which isNull() is false. The same holds for cancelledBy below.
  const QJsonObject onlyPayment = cancelInstruction({{}, QString("p1"), "b1", std::nullopt, at, "ซ้ำ"});
  EXPECT_EQ(onlyPayment.value("action"), "cancel_order");
  EXPECT_TRUE(onlyPayment.value("orderId").isNull());
  EXPECT_EQ(onlyPayment.value("orderIds").toArray().size(), 0);
  EXPECT_EQ(onlyPayment.value("paymentId"), "p1");
  EXPECT_TRUE(onlyPayment.value("cancelledBy").isNull());
  EXPECT_EQ(onlyPayment.value("cancelledAt"), "2026-03-15T03:04:05.006Z");
  const QJsonObject full = cancelInstruction({{"o1", "o2"}, std::nullopt, "b1", QString("u1"), at, "ผิด"});
  // The single orderId is the first of the list.
  EXPECT_EQ(full.value("orderId"), "o1");
  EXPECT_TRUE(full.value("paymentId").isNull());
  EXPECT_EQ(full.value("cancelledBy"), "u1");
  EXPECT_EQ(full.value("cancelReason"), "ผิด");
}

// Only a missing answer or a server in trouble is worth sending again; a
// refusal, "already cancelled" among them, once went to the queue and was
// told as stored for later.
TEST(ReceiptCancel, WhatTheServersAnswerSays) {
  using history::CancelAnswer;
  // A status of nullopt stands for no answer at all, which differs from an answer with an empty
  // body. The rows go through the code at two depths in the body, through messages in English and
  // Thai, and through success statuses whose body says no or cannot be read, which count as
  // refusals.
  const struct {
    const char* what;
    std::optional<int> status;
    const char* body;
    CancelAnswer answer;
  } cases[] = {
      {"no answer", std::nullopt, "", CancelAnswer::TryLater},
      {"500", 500, R"({"success":false,"error":{"code":"internal","message":"boom"}})", CancelAnswer::TryLater},
      {"503 without a body", 503, "", CancelAnswer::TryLater},
      {"408", 408, R"({"success":false})", CancelAnswer::TryLater},
      {"429", 429, R"({"success":false})", CancelAnswer::TryLater},
      {"404 not found", 404, R"({"success":false,"error":{"code":"order_not_found","message":"Unknown order o1"}})",
       CancelAnswer::Refused},
      {"409 already cancelled by its code", 409,
       R"({"success":false,"error":{"code":"order_already_cancelled","message":"Conflict"}})",
       CancelAnswer::AlreadyCancelled},
      {"409 already cancelled by its message", 409, R"({"error":"Order is already cancelled"})",
       CancelAnswer::AlreadyCancelled},
      {"409 with its code beside the error text", 409,
       R"({"success":false,"code":"order_already_cancelled","error":"Conflict"})", CancelAnswer::AlreadyCancelled},
      {"400 saying so in Thai", 400, R"({"success":false,"message":"บิลนี้ถูกยกเลิกแล้ว"})", CancelAnswer::AlreadyCancelled},
      {"409 of another conflict", 409, R"({"success":false,"error":{"code":"order_closed","message":"paid"}})",
       CancelAnswer::Refused},
      {"403", 403, R"({"success":false,"error":{"code":"forbidden"}})", CancelAnswer::Refused},
      {"200", 200, R"({"success":true})", CancelAnswer::Accepted},
      {"201 as the sync worker takes it", 201, R"({"success":true})", CancelAnswer::Accepted},
      {"200 saying no", 200, R"({"success":false})", CancelAnswer::Refused},
      {"200 that is not JSON", 200, "<html>", CancelAnswer::Refused},
  };
  for (const auto& c : cases) EXPECT_EQ(history::cancelAnswerOf(c.status, QByteArray(c.body)), c.answer) << c.what;
}
// A past bill's preview is titled as the reprint the printer gets: it once
// lacked "(ย้อนหลัง)" that the printed slip has.
TEST(ReceiptRecord, APastBillPreviewsAsAReprint) {
  const struct {
    QVariantMap row;
    const char* title;
  } cases[] = {
      {.row = {{"order_id", "o1"}, {"payment_method", "CASH"}}, .title = "*** ใบเสร็จรับเงิน (ย้อนหลัง) ***"},
      {.row = {{"order_id", "o2"}, {"payment_method", "CASH"}, {"status", "cancelled"}},
       .title = "*** ใบเสร็จยกเลิก (ย้อนหลัง) ***"},
  };
  for (const auto& c : cases) {
    // The rows carry no creation time, so kNow fills it in, and the brand id is left empty.
    const QVariantMap record = receiptRecordFromRow(c.row, QString(), kNow);
    const qv::ReceiptPreviewLinesResult preview =
        qvtest::await(qv::PrinterService::buildPreviewLines(record, QString(), std::nullopt, 100, "58mm"));
    QStringList texts;
    // Lines without text are skipped before the pointer-like text is read.
    for (const qv::TicketLine& l : preview.lines)
      if (l.text) texts << *l.text;
    // The list must hold the title as a whole line; a longer line that only contains it would not
    // match. On a failure the message shows the lines that were found.
    EXPECT_TRUE(texts.contains(QString::fromUtf8(c.title))) << texts.join(" | ").toStdString();
  }
}

}  // namespace
