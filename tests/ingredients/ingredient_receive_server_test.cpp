// The goods receipt, waste and unit writes against the local server: the
// balances rise by each line's purchase quantity x conversion, a receipt
// whose answer was lost and that is sent again with its key is booked once,
// a waste takes its base quantity off, a unit attached twice keeps one row
// with the newer conversion, and out-of-range fields are refused by name.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QUuid>

#include "ingredients/ingredient_api_service.h"
#include "session/storage_service.h"
#include "support/owner_on_server.h"

using namespace qv::ingredients;
using qvtest::LocalServer;

namespace {

template <typename T>
QCoro::Task<QString> receiveFailureOf(QCoro::Task<T> task) {
  try {
    co_await std::move(task);
  } catch (const std::exception& e) {
    co_return failureText(e);
  }
  co_return QString();
}
QCoro::Task<QString> receiveDone(QCoro::Task<> task) {
  co_await std::move(task);
  co_return QString();
}

class ReceiveWritesOnServer : public qvtest::OwnerOnServerTest {
 protected:
  void TearDown() override {
    if (HasFailure()) std::fprintf(stderr, "%s\n", server->serverLog().right(3000).toUtf8().constData());
    OwnerOnServerTest::TearDown();
  }
  QString failure(QCoro::Task<QString> task) { return qvtest::await(receiveFailureOf(std::move(task)), 30000); }
  QString failure(QCoro::Task<> task) { return qvtest::await(receiveFailureOf(std::move(task)), 30000); }
  QString ingredient(const QString& name) {
    return server
        ->scalar("SELECT id FROM ingredients WHERE brand_id = ? AND name = ? AND deleted_at IS NULL",
                 {LocalServer::demoBrandId(), name})
        .toString();
  }
  double onHand(const QString& id) {
    return server->scalar("SELECT quantity_on_hand FROM ingredients WHERE id = ?", {id}).toDouble();
  }
  QString unit(const QString& code) {
    return server->scalar("SELECT id FROM measurement_units WHERE code = ? AND brand_id IS NULL", {code}).toString();
  }
};

TEST_F(ReceiveWritesOnServer, ReceiptBookedOncePerKey) {
  const QString pork = ingredient("หมูสับ");
  ASSERT_FALSE(pork.isEmpty());
  const double before = onHand(pork);
  const QVariantMap line{{"ingredient_id", pork},
                         {"unit_id", "base:" + pork},
                         {"purchase_quantity", 2},
                         {"conversion_to_base", 1000},
                         {"unit_cost", QVariant()}};
  const IngredientBody item = IngredientApiService::receiveBatchItem(line);
  EXPECT_TRUE(bodyValue(item, "unit_id").isNull());
  EXPECT_TRUE(bodyValue(item, "unit_cost").isNull());
  const QString key = QUuid::createUuid().toString(QUuid::WithoutBraces);
  // A request sent again is the same request, its time included.
  const QDateTime sentAt = QDateTime::currentDateTimeUtc();

  // The first answer is lost after the server booked it (the transport may
  // send it again itself); the same key again answers the first answer and
  // books nothing more.
  ASSERT_TRUE(server->setFault("POST", "/api/ingredients", 0, 1));
  failure(IngredientApiService::receiveBatch(QString("INV-1"), {item}, QString("โน้ต"), QString("Makro"), key, sentAt));
  EXPECT_DOUBLE_EQ(onHand(pork), before + 2000);
  QString receipt;
  const QList<IngredientBody> items{item};
  const auto again = [&]() -> QCoro::Task<QString> {
    auto job =
        IngredientApiService::receiveBatch(QString("INV-1"), items, QString("โน้ต"), QString("Makro"), key, sentAt);
    receipt = co_await std::move(job);
    co_return QString();
  };
  EXPECT_EQ(failure(again()), "");
  EXPECT_FALSE(receipt.isEmpty());
  EXPECT_DOUBLE_EQ(onHand(pork), before + 2000);
  EXPECT_EQ(server->scalar("SELECT COUNT(*) FROM ingredient_receipts WHERE id = ?", {receipt}).toInt(), 1);
  EXPECT_EQ(server
                ->scalar("SELECT COUNT(*) FROM ingredient_movements WHERE ingredient_id = ? AND movement_type = "
                         "'RECEIVE' AND quantity_delta = 2000",
                         {pork})
                .toInt(),
            1);
  // Without a key a re-send books again.
  EXPECT_EQ(failure(IngredientApiService::receiveBatch(std::nullopt, {item}, std::nullopt, std::nullopt)), "");
  EXPECT_DOUBLE_EQ(onHand(pork), before + 4000);

  // Waste: the base quantity taken off, once per key.
  const QString wasteKey = QUuid::createUuid().toString(QUuid::WithoutBraces);
  EXPECT_EQ(failure(receiveDone(IngredientApiService::movement(pork, "บันทึกของเสีย", 1000, wasteKey))), "");
  EXPECT_EQ(failure(receiveDone(IngredientApiService::movement(pork, "บันทึกของเสีย", 1000, wasteKey))), "");
  EXPECT_DOUBLE_EQ(onHand(pork), before + 3000);
  EXPECT_EQ(
      server
          ->scalar("SELECT COUNT(*) FROM ingredient_movements WHERE ingredient_id = ? AND movement_type = 'WASTE' "
                   "AND note = ? AND quantity_delta = -1000",
                   {pork, "บันทึกของเสีย"})
          .toInt(),
      1);
}

TEST_F(ReceiveWritesOnServer, BoundsAndUnits) {
  const QString pork = ingredient("หมูสับ");
  const QString brand = LocalServer::demoBrandId();
  const auto post = [&](const QJsonObject& body) { return server->post("/api/ingredients", body, token, brand); };
  const auto lineOf = [&](const QJsonValue& q, const QJsonValue& conv) {
    return QJsonObject{
        {"action", "receive_batch"},
        {"items",
         QJsonArray{QJsonObject{{"ingredient_id", pork}, {"purchase_quantity", q}, {"conversion_to_base", conv}}}}};
  };
  struct Case {
    QJsonObject body;
    int status;
    const char* field;
  };
  const QList<Case> cases{
      {lineOf(0, 1), 400, "purchase_quantity"},
      {lineOf(-1, 1), 400, "purchase_quantity"},
      {lineOf("inf", 1), 400, "purchase_quantity"},
      {lineOf(2, 0), 400, "conversion_to_base"},
      {lineOf(1e6, 1e6), 400, "purchase_quantity"},
      {QJsonObject{{"action", "receive_batch"}, {"items", QJsonArray{}}}, 400, "items"},
      {QJsonObject{{"action", "adjust"}, {"ingredient_id", pork}, {"quantity_delta", -5}, {"movement_type", "WASTE"}},
       400, "quantity_delta"},
      {QJsonObject{{"action", "adjust"}, {"ingredient_id", pork}, {"quantity_delta", 5}, {"movement_type", "RECEIVE"}},
       400, "movement_type"},
      {QJsonObject{{"action", "add_ingredient_unit"},
                   {"ingredient_id", pork},
                   {"unit_id", unit("kg")},
                   {"conversion_to_base", 0}},
       400, "conversion_to_base"},
  };
  const double before = onHand(pork);
  for (const Case& c : cases) {
    const auto r = post(c.body);
    EXPECT_EQ(r.status, c.status) << QJsonDocument(c.body).toJson().toStdString();
    EXPECT_TRUE(r.body.contains(c.field)) << r.body.toStdString();
  }
  QJsonArray many;
  for (int i = 0; i < 201; ++i) many.append(QJsonObject{{"ingredient_id", pork}, {"purchase_quantity", 1}});
  EXPECT_EQ(post(QJsonObject{{"action", "receive_batch"}, {"items", many}}).status, 400);
  EXPECT_DOUBLE_EQ(onHand(pork), before);

  // A unit attached again updates its conversion.
  const QString crate = unit("crate");
  EXPECT_EQ(failure(receiveDone(IngredientApiService::addIngredientUnit(pork, crate, 12))), "");
  EXPECT_EQ(failure(receiveDone(IngredientApiService::addIngredientUnit(pork, crate, 24))), "");
  const auto rows = server->rows(
      "SELECT conversion_to_base FROM ingredient_units WHERE ingredient_id = ? AND unit_id = ?", {pork, crate});
  ASSERT_EQ(rows.size(), 1);
  EXPECT_DOUBLE_EQ(rows.first().value("conversion_to_base").toDouble(), 24);
  EXPECT_TRUE(
      failure(receiveDone(IngredientApiService::addIngredientUnit(pork, "no-such-unit", 2))).startsWith("Exception: "));
}

}  // namespace
