// The stock screens' rules, and the drafts' merges and frozen batches on a
// real SQLite file.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>

#include "data/catalogue_reads.h"
#include "stock/stock_draft_state.h"
#include "stock/stock_draft_store.h"
#include "stock/stock_rules.h"
#include "stock/widgets/stock_page_frame.h"
#include "support/test_support.h"

using namespace qv::stock;

namespace {

// The cases fix the whole-number cut and the status limits. Fractions drop towards zero, so "7.9"
// counts 7 and -2.7 counts -2. Text that is no number, and a null quantity, count 0 and therefore
// come out as Out. Low covers 1 to 5, Normal starts at 6, and zero or less is Out.
TEST(StockRules, CountsStatusesAndFigures) {
  struct Case {
    QVariant quantity;
    qint64 count;
    StockStatus status;
  };
  const Case cases[] = {{6, 6, StockStatus::Normal},  {5, 5, StockStatus::Low},         {1, 1, StockStatus::Low},
                        {0, 0, StockStatus::Out},     {-3, -3, StockStatus::Out},       {"5.0", 5, StockStatus::Low},
                        {5.0, 5, StockStatus::Low},   {"7.9", 7, StockStatus::Normal},  {-2.7, -2, StockStatus::Out},
                        {"abc", 0, StockStatus::Out}, {QVariant(), 0, StockStatus::Out}};
  for (const Case& c : cases) {
    EXPECT_EQ(wholeCount(c.quantity), c.count) << c.quantity.toString().toStdString();
    EXPECT_EQ(statusOf(wholeCount(c.quantity)), c.status) << c.quantity.toString().toStdString();
  }
  // Pieces are 4 + 0 + 10 = 14: the row at -1 is counted as out but takes nothing off the sum. The
  // value is 4 * 12.5 = 50, because the negative row adds nothing and the price "x" is worth 0.
  const QList<QVariantMap> rows{{{"quantity", 4}, {"price", 12.5}},
                                {{"quantity", 0}, {"price", 100}},
                                {{"quantity", -1}, {"price", 100}},
                                {{"quantity", 10}, {"price", "x"}}};
  const BalanceFigures f = balanceFigures(rows);
  EXPECT_EQ(f.rows, 4);
  EXPECT_EQ(f.pieces, 14);
  EXPECT_DOUBLE_EQ(f.value, 50);
  EXPECT_EQ(f.low, 1);
  EXPECT_EQ(f.out, 2);
  EXPECT_EQ(f.normal, 1);
}

TEST(StockRules, RatioWeights) {
  BalanceFigures three;
  three.rows = 3;
  three.low = 1;
  three.out = 2;
  // Shares are in thousandths of the row count and cut, not rounded: 2 * 1000 / 3 = 666 and 1000 /
  // 3 = 333. The weights may therefore add up to 999 instead of 1000.
  const RatioWeights w = ratioWeights(three);
  EXPECT_EQ(w.out, 666);
  EXPECT_EQ(w.low, 333);
  EXPECT_EQ(w.normal, 0);
  // With no rows there is nothing to divide by; normal takes the whole 1000.
  const RatioWeights none = ratioWeights(BalanceFigures{});
  EXPECT_EQ(none.normal, 1000);
  EXPECT_EQ(none.low + none.out, 0);
}

TEST(StockRules, MoneyTimeAndSignedTexts) {
  // Amounts are rounded to whole baht, so 12345.6 shows as 12,346.
  EXPECT_EQ(formatCurrency(12345.6), QStringLiteral("฿12,346"));
  EXPECT_EQ(formatCurrency(0), QStringLiteral("฿0"));
  EXPECT_EQ(formatTime(QVariant()), "-");
  EXPECT_EQ(formatTime("not a time"), "-");
  // The text is given in UTC but shown in the machine's own zone, so the expected value goes
  // through toLocalTime and holds wherever the test runs. Day and month carry no leading zero: on
  // a machine set to UTC this is 7/3/2025 02:05.
  const QDateTime at(QDate(2025, 3, 7), QTime(2, 5), Qt::UTC);
  const QDateTime local = at.toLocalTime();
  EXPECT_EQ(formatTime("2025-03-07T02:05:00Z"), QStringLiteral("%1/%2/%3 %4")
                                                    .arg(local.date().day())
                                                    .arg(local.date().month())
                                                    .arg(local.date().year())
                                                    .arg(local.time().toString("HH:mm")));
  EXPECT_EQ(signedText(4), "+4");
  EXPECT_EQ(signedText(-3), "-3");
  EXPECT_EQ(signedText(0), "0");
  // -5 + 2 + 0 = -3: a null quantity adds nothing to the total.
  EXPECT_EQ(draftTotal({{{"qty", -5}}, {{"qty", 2}}, {{"qty", QVariant()}}}), -3);
  // A typed reference is trimmed and kept. A blank one is made from the time in milliseconds, of
  // which the last six digits follow "ADJ-": 1733000123456 gives ADJ-123456.
  EXPECT_EQ(adjustRefNo("  DOC-7 ", 1733000123456), "DOC-7");
  EXPECT_EQ(adjustRefNo("", 1733000123456), "ADJ-123456");
  // A typed quantity may have blanks around it and a sign. Unlike wholeCount, which cuts "7.9" to
  // 7, this turns "1.5" into 0.
  EXPECT_EQ(typedQuantity(" -5 "), -5);
  EXPECT_EQ(typedQuantity("+3"), 3);
  EXPECT_EQ(typedQuantity("1.5"), 0);
  EXPECT_EQ(typedQuantity("abc"), 0);
  EXPECT_EQ(getTypeLabel(kWaste), QStringLiteral("ของเสีย"));
  EXPECT_EQ(getTypeLabel(kCorrection), QStringLiteral("แก้ยอด"));
  // A type without a label of its own is shown as it stands.
  EXPECT_EQ(getTypeLabel("OTHER"), "OTHER");
  EXPECT_EQ(getTypeColor(kWaste).name(), "#e53935");
  // The user enters a damaged amount as a positive number and the type turns it negative; a
  // correction keeps the sign it was given.
  EXPECT_EQ(signedAdjustQty(kDamaged, 3), -3);
  EXPECT_EQ(signedAdjustQty(kCorrection, 3), 3);
}

TEST(StockRules, PictureAddresses) {
  const QString base = "https://img.test/images";
  struct Case {
    const char* base;
    const char* brand;
    const char* name;
    const char* url;
  };
  // The rows cover how base, store folder and name are joined with single slashes. The store id is
  // put in between unless the name already starts with that folder. A full address is taken as it
  // is once trimmed, and a blank name gives no address instead of a bare folder.
  const Case cases[] = {
      {"https://img.test/images", "b1", "//p.jpg", "https://img.test/images/b1/p.jpg"},
      {"https://img.test/images", "b1", "p.jpg", "https://img.test/images/b1/p.jpg"},
      {"https://img.test/images", "b1", "/b1/p.jpg", "https://img.test/images/b1/p.jpg"},
      {"https://img.test/images/", "b1", "p.jpg", "https://img.test/images/b1/p.jpg"},
      {"https://img.test/images", "", "/x.png", "https://img.test/images/x.png"},
      {"https://img.test/images", "b1", " https://cdn.test/a.png ", "https://cdn.test/a.png"},
      {"https://img.test/images", "b1", "   ", ""},
      // A name that only begins like the store id is not in its folder.
      {"https://img.test/images", "b1", "b10/p.jpg", "https://img.test/images/b1/b10/p.jpg"},
  };
  for (const Case& c : cases) EXPECT_EQ(pictureUrl(c.base, c.brand, c.name), QString::fromUtf8(c.url)) << c.name;
  // A null field is passed over for the next name, but an empty text counts as an answer and ends
  // the search, as the following line shows.
  EXPECT_EQ(pictureName({{"image", QVariant()}, {"image_name", "n.png"}, {"photo", "p.png"}}), "n.png");
  EXPECT_EQ(pictureName({{"image_url", ""}, {"image_name", "n.png"}}), "");
}

TEST(StockRules, HistoryNetPieces) {
  const QVariantMap even{
      {"stock_logs", QVariantList{QVariantMap{{"change_amount", 3}}, QVariantMap{{"change_amount", -3}}}}};
  EXPECT_EQ(netPieces(even), 0);
  // 2.7 and -2.7 cancel out, which leaves the -1.
  const QVariantMap cut{
      {"stock_logs", QVariantList{QVariantMap{{"change_amount", 2.7}}, QVariantMap{{"change_amount", -2.7}},
                                  QVariantMap{{"change_amount", -1}}}}};
  EXPECT_EQ(netPieces(cut), -1);
  // A transaction without stock_logs nets to 0.
  EXPECT_EQ(netPieces({}), 0);
}

TEST(StockRules, PageColumnWidths) {
  // 1000 is the first width that gets the fixed column of 550; one pixel less and the column fills
  // the page.
  EXPECT_EQ(PremiumPageWrapper::columnWidth(1000), 550);
  EXPECT_EQ(PremiumPageWrapper::columnWidth(999), 999);
}

class StockDrafts : public ::testing::Test {
 protected:
  // The drafts live in a real file that outlasts a case, so they are cleared before and after; a
  // case stopped halfway then leaves nothing for the next one to merge into.
  void SetUp() override { clear(); }
  void TearDown() override { clear(); }
  static void clear() {
    for (StockKind k : {StockKind::Receive, StockKind::Adjust}) {
      for (const QVariantMap& d : qvtest::await(StockDraftStore::loadDrafts(k)))
        qvtest::await(StockDraftStore::removeDraft(k, d.value("id").toString()));
      // A frozen batch is kept apart from the drafts and is dropped by its own key, so removing
      // the drafts alone would leave it behind for the next freeze to return.
      if (auto b = qvtest::await(StockDraftStore::frozenBatch(k))) qvtest::await(StockDraftStore::dropBatch(k, b->key));
    }
  }
  static QVariantMap product(const QString& id) {
    return {{"id", id}, {"barcode", "885" + id}, {"sku", "S-" + id}, {"name", "สินค้า " + id}, {"image_url", "/p.png"}};
  }
  static QList<QVariantMap> drafts(StockKind k) { return qvtest::await(StockDraftStore::loadDrafts(k)); }
  // Gives the first draft of the product; with an empty type the type is not compared. 0 means
  // that no draft was found, which the step tables below rely on.
  static qint64 qtyOf(StockKind k, const QString& productId, const QString& type = {}) {
    for (const QVariantMap& d : drafts(k))
      if (d.value("product_id") == productId && (type.isEmpty() || d.value("type") == type))
        return d.value("qty").toLongLong();
    return 0;
  }
};

TEST_F(StockDrafts, GoodsInMerges) {
  struct Step {
    const char* product;
    qint64 qty;
    qint64 after;  // the product's draft, 0: none
  };
  // Quantities of one product add up in one draft. 3 - 5 = -2 for b removes its draft instead of
  // storing a negative one, and -1 for c, which has none, creates none. For d, 5 - 2 = 3 stays.
  const Step steps[] = {{"a", 1, 1}, {"a", 1, 2}, {"b", 3, 3}, {"b", -5, 0}, {"c", -1, 0}, {"d", 5, 5}, {"d", -2, 3}};
  for (const Step& s : steps) {
    qvtest::await(StockDraftStore::saveToDraft(product(s.product), s.qty));
    EXPECT_EQ(qtyOf(StockKind::Receive, s.product), s.after) << s.product << " " << s.qty;
  }
  // What is left is a with 2 and d with 3.
  EXPECT_EQ(drafts(StockKind::Receive).size(), 2);
  // Draft ids are UUIDs: two inserts at once never share one.
  QSet<QString> ids;
  // Twenty new products on top of a and d make 22 drafts. A repeated id would make the set
  // smaller.
  for (int i = 0; i < 20; ++i) qvtest::await(StockDraftStore::saveToDraft(product(QString("m%1").arg(i)), 1));
  for (const QVariantMap& d : drafts(StockKind::Receive)) ids.insert(d.value("id").toString());
  EXPECT_EQ(ids.size(), 22);
}

TEST_F(StockDrafts, AdjustmentMergesByProductAndType) {
  qvtest::await(StockDraftStore::addToDraft(product("a"), -2, kWaste, "/p.png"));
  qvtest::await(StockDraftStore::addToDraft(product("a"), -3, kWaste, "/p.png"));
  EXPECT_EQ(qtyOf(StockKind::Adjust, "a", kWaste), -5);
  // Type is part of what identifies a draft, so a correction of the same product gets its own row
  // and leaves the waste at -5.
  qvtest::await(StockDraftStore::addToDraft(product("a"), 1, kCorrection, "/p.png"));
  EXPECT_EQ(drafts(StockKind::Adjust).size(), 2);
  EXPECT_EQ(qtyOf(StockKind::Adjust, "a", kCorrection), 1);
  // 1 - 1 = 0: a draft merged down to zero is deleted, and the waste draft is the one that
  // remains.
  qvtest::await(StockDraftStore::addToDraft(product("a"), -1, kCorrection, "/p.png"));
  EXPECT_EQ(drafts(StockKind::Adjust).size(), 1);
  EXPECT_EQ(drafts(StockKind::Adjust).first().value("image_url"), "/p.png");
}

TEST_F(StockDrafts, TheLookupBindsItsValuesAndTakesWildcardsLiterally) {
  // The name prefix "%" or "_" matches only names that begin with it.
  EXPECT_EQ(qv::CatalogueReads::likePrefix("50%_x"), "50\\%\\_x%");
  // The escape character is itself escaped, or a backslash in a name would change the meaning of
  // the letter after it.
  EXPECT_EQ(qv::CatalogueReads::likePrefix("a\\b"), "a\\\\b%");
  EXPECT_TRUE(qv::CatalogueReads::findProductSql(true).contains("brand_id = ? AND"));
  // SQLite's LIKE has no escape character by default, so the backslashes from likePrefix work only
  // with an ESCAPE clause in the statement.
  EXPECT_TRUE(qv::CatalogueReads::findProductSql(false).contains("ESCAPE"));
}

TEST_F(StockDrafts, ABookedBatchTakesOffExactlyWhatItSent) {
  qvtest::await(StockDraftStore::saveToDraft(product("a"), 5));
  qvtest::await(StockDraftStore::saveToDraft(product("b"), 2));
  // freeze calls this with the rows it is freezing, so the body and the remembered quantities come
  // from the same drafts.
  const auto body = [](const QList<QVariantMap>& rows) {
    return StockDraftState::requestBody(StockKind::Receive, rows, "brand-1", " PO-1 ", 0);
  };
  const auto batch = qvtest::await(StockDraftStore::freeze(StockKind::Receive, "key-1", body));
  ASSERT_TRUE(batch);
  EXPECT_EQ(batch->key, "key-1");
  const QJsonObject sent = QJsonDocument::fromJson(batch->body).object();
  EXPECT_EQ(sent.value("ref_no").toString(), "PO-1");
  EXPECT_EQ(sent.value("items").toArray().size(), 2);
  // While it waits: a is raised, b removed, c added.
  qvtest::await(StockDraftStore::saveToDraft(product("a"), 3));
  for (const QVariantMap& d : drafts(StockKind::Receive))
    if (d.value("product_id") == "b")
      qvtest::await(StockDraftStore::removeDraft(StockKind::Receive, d.value("id").toString()));
  qvtest::await(StockDraftStore::saveToDraft(product("c"), 4));
  // A retry gets the same batch, not the drafts as they are now.
  const auto again = qvtest::await(StockDraftStore::freeze(StockKind::Receive, "key-2", body));
  ASSERT_TRUE(again);
  EXPECT_EQ(again->key, "key-1");
  EXPECT_EQ(again->body, batch->body);
  // Completing takes off what was sent, not what is there. For a, 5 + 3 - 5 leaves 3; b was
  // removed meanwhile and does not come back as -2; c was not in the batch and keeps its 4.
  qvtest::await(StockDraftStore::complete(StockKind::Receive, "key-1"));
  EXPECT_EQ(qtyOf(StockKind::Receive, "a"), 3);
  EXPECT_EQ(qtyOf(StockKind::Receive, "b"), 0);
  EXPECT_EQ(qtyOf(StockKind::Receive, "c"), 4);
  EXPECT_FALSE(qvtest::await(StockDraftStore::frozenBatch(StockKind::Receive)));
  // The next batch is new: a new key and what is there now.
  const auto next = qvtest::await(StockDraftStore::freeze(StockKind::Receive, "key-3", body));
  ASSERT_TRUE(next);
  EXPECT_EQ(next->key, "key-3");
  // The two items are now a and c.
  EXPECT_EQ(QJsonDocument::fromJson(next->body).object().value("items").toArray().size(), 2);
}

TEST_F(StockDrafts, AdjustmentBodyAndRefusedBatch) {
  qvtest::await(StockDraftStore::addToDraft(product("a"), -5, kWaste, {}));
  qvtest::await(StockDraftStore::addToDraft(product("a"), 2, kCorrection, {}));
  const auto body = [](const QList<QVariantMap>& rows) {
    return StockDraftState::requestBody(StockKind::Adjust, rows, "brand-1", "", 1733000123456);
  };
  const auto batch = qvtest::await(StockDraftStore::freeze(StockKind::Adjust, "k", body));
  ASSERT_TRUE(batch);
  const QJsonObject sent = QJsonDocument::fromJson(batch->body).object();
  EXPECT_EQ(sent.value("brandId").toString(), "brand-1");
  EXPECT_EQ(sent.value("refNo").toString(), "ADJ-123456");
  // Items keep the order in which the drafts were added, so the waste comes first, with its minus
  // sign.
  EXPECT_EQ(sent.value("items").toArray().at(0).toObject().value("type").toString(), kWaste);
  EXPECT_EQ(sent.value("items").toArray().at(0).toObject().value("qty").toInteger(), -5);
  // Refused: the drafts stay whole and the next confirm freezes anew.
  qvtest::await(StockDraftStore::dropBatch(StockKind::Adjust, "k"));
  EXPECT_EQ(drafts(StockKind::Adjust).size(), 2);
  EXPECT_FALSE(qvtest::await(StockDraftStore::frozenBatch(StockKind::Adjust)));
}

}  // namespace
