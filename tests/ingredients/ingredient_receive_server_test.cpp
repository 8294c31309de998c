// The goods receipt, waste and unit writes against the local server: the
// balances rise by each line's purchase quantity x conversion, a receipt
// whose answer was lost and that is sent again with its key is booked once,
// a waste takes its base quantity off, a unit attached twice keeps one row
// with the newer conversion, and out-of-range fields are refused by name. A
// waste or a new ingredient whose answer was lost is booked or made once,
// sent again by the transport or by the user from a new opening.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScopeGuard>
#include <QTest>
#include <QUuid>
#include <QWidget>

#include "core/start_detached.h"
#include "ingredients/ingredient_api_service.h"
#include "ingredients/ingredient_receipt_outbox.h"
#include "ingredients/ingredient_receive_data.h"
#include "ingredients/widgets/ingredient_dialogs.h"
#include "ingredients/widgets/ingredient_receive_sheet.h"
#include "session/storage_service.h"
#include "support/owner_on_server.h"
#include "support/test_support.h"
#include "ui/app_toast.h"
#include "ui/overlay_card.h"
#include "ui/overlay_host.h"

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

// A waste booked by the server whose answer was lost: the sheet must not
// say it failed, and the same waste typed again in a new opening of the
// sheet (the first one closed after the error) must not be taken off twice.
TEST_F(ReceiveWritesOnServer, AWasteWhoseAnswerWasLostIsNotTakenOffTwiceFromANewOpening) {
  const QString pork = ingredient("หมูสับ");
  ASSERT_FALSE(pork.isEmpty());
  const auto loaded = qvtest::await(IngredientApiService::listWithMetadata(), 30000);
  int porkRow = -1;
  for (int i = 0; i < loaded.ingredients.size(); ++i)
    if (loaded.ingredients[i].value("id").toString() == pork) porkRow = i;
  ASSERT_GE(porkRow, 0);
  const auto wastes = [&] {
    return server
        ->scalar("SELECT COUNT(*) FROM ingredient_movements WHERE ingredient_id = ? AND movement_type = 'WASTE'",
                 {pork})
        .toInt();
  };
  const int wastesBefore = wastes();
  const auto toastText = [] {
    auto* card = qobject_cast<qv::ui::OverlayCard*>(::AppToast::current());
    return card ? card->text() : QString();
  };
  QWidget window;
  window.resize(900, 700);
  window.show();
  qv::ui::OverlayHost::setGlobal(qv::ui::OverlayHost::install(&window));
  // One opening of the list's sheet: waste mode, pork, 250 of its base unit.
  const auto wasteOnce = [&](QString* told) {
    auto* sheet =
        new IngredientReceiveSheet(new IngredientReceiveModalState(loaded.ingredients, loaded.units), &window);
    sheet->show();
    sheet->setWasteMode(true);
    sheet->chooseIngredient(porkRow);
    QTest::keyClicks(sheet->quantityField(), "0.25");
    ::AppToast::hide();
    bool done = false;
    qv::startDetached([](IngredientReceiveSheet* s, bool* d) -> QCoro::Task<> {
      co_await s->submit();
      *d = true;
    }(sheet, &done));
    ASSERT_TRUE(qvtest::waitUntil([&] { return done; }, 30000));
    *told = toastText();
    delete sheet;  // the sheet closed (outside tap) after what it said
  };
  const auto unhost = qScopeGuard([] { qv::ui::OverlayHost::setGlobal(nullptr); });
  ASSERT_TRUE(server->setFault("POST", "/api/ingredients", 0, 8));
  QString first;
  wasteOnce(&first);
  ASSERT_TRUE(server->setFault("POST", "/api/ingredients", 0, 0));
  EXPECT_EQ(wastes(), wastesBefore + 1) << "the server booked the first send; the sheet said: " << first.toStdString();
  EXPECT_FALSE(first.contains(IngredientApiService::kMovementFailed))
      << "a waste the server booked was told as failed: " << first.toStdString();
  QString second;
  wasteOnce(&second);
  EXPECT_EQ(wastes(), wastesBefore + 1) << "the same waste typed again was taken off a second time";
}

// A new ingredient whose create the server booked but whose answer was
// lost. The transport sends a request cut on a kept connection once more by
// itself, so one lost answer is a second send of the same POST: one tap on
// save must still make one ingredient. With every answer lost the editor
// stays open with its error and the owner taps save again: still one. A
// second ingredient of the same name splits its stock and recipes from the
// first.
TEST_F(ReceiveWritesOnServer, AnIngredientWhoseCreateAnswerWasLostIsMadeOnce) {
  const auto loaded = qvtest::await(IngredientApiService::listWithMetadata(), 30000);
  QVariantMap grams;
  for (const QVariantMap& u : loaded.units)
    if (u.value("code") == "g") grams = u;
  ASSERT_FALSE(grams.isEmpty());
  QWidget window;
  window.resize(900, 700);
  window.show();
  qv::ui::OverlayHost::setGlobal(qv::ui::OverlayHost::install(&window));
  const auto unhost = qScopeGuard([] { qv::ui::OverlayHost::setGlobal(nullptr); });
  struct Case {
    const char* what;
    int lost;  // answers cut in a row
    bool saveAgain;
    bool deletedFirst = false;  // the owner deletes what the lost save made before saving again
  };
  const Case cases[] = {{"one answer lost", 1, false},
                        {"every answer lost, then saved again", 8, true},
                        {"every answer lost, deleted, then saved again", 9, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QString name = QStringLiteral("ใบมะกรูดสดคัดพิเศษจากสวนเชียงใหม่ ") + QString::number(c.lost);
    const auto made = [&] {
      return server->scalar("SELECT COUNT(*) FROM ingredients WHERE name = ? AND deleted_at IS NULL", {name}).toInt();
    };
    ASSERT_EQ(made(), 0);
    auto* editor = new IngredientEditorDialog({nullptr, {}, {}}, std::nullopt, grams, &window);
    editor->show();
    editor->nameField()->setText(name);
    editor->minimumField()->setText("0.25");
    const auto saveOnce = [&] {
      bool done = false;
      qv::startDetached([](IngredientEditorDialog* e, bool* d) -> QCoro::Task<> {
        co_await e->save();
        *d = true;
      }(editor, &done));
      ASSERT_TRUE(qvtest::waitUntil([&] { return done; }, 30000));
    };
    ASSERT_TRUE(server->setFault("POST", "/api/ingredients", 0, c.lost));
    saveOnce();
    ASSERT_TRUE(server->setFault("POST", "/api/ingredients", 0, 0));
    EXPECT_EQ(made(), 1) << "one tap on save";
    if (c.saveAgain) {
      EXPECT_NE(editor->errorLabel()->text(), IngredientApiService::kCreateFailed)
          << "an ingredient the server made was told as failed";
      if (c.deletedFirst) {
        const QString id = ingredient(name);
        ASSERT_EQ(server->request("DELETE", "/api/ingredients?id=" + id, {}, token, LocalServer::demoBrandId()).status,
                  200);
        ASSERT_EQ(made(), 0);
      }
      // The retry: save tapped again, nothing changed. After a delete it is
      // a new ingredient asked for, not the lost save once more.
      saveOnce();
      EXPECT_EQ(made(), 1) << (c.deletedFirst ? "the ingredient saved again after its delete was not made"
                                              : "the retried save made another ingredient of the same name");
    }
    delete editor;
  }
}

}  // namespace

namespace {

// A receipt is one bill: up to the server's bound of lines it is booked
// whole; one line more is refused before anything is kept or sent, in words
// that say what to do (the server's own refusal is English).
TEST_F(ReceiveWritesOnServer, AReceiptOfMoreLinesThanABillTakesIsRefusedBeforeItIsSent) {
  const QString pork = ingredient("หมูสับ");
  ASSERT_FALSE(pork.isEmpty());
  const QVariantMap line{{"ingredient_id", pork},
                         {"unit_id", "base:" + pork},
                         {"purchase_quantity", 1.25},
                         {"conversion_to_base", 1000},
                         {"unit_cost", QVariant()}};
  const auto receipts = [&] {
    return server->scalar("SELECT COUNT(*) FROM ingredient_receipts WHERE brand_id = ?", {LocalServer::demoBrandId()})
        .toInt();
  };
  for (const int lines : {IngredientReceiptOutbox::kMaxLines + 1, IngredientReceiptOutbox::kMaxLines}) {
    SCOPED_TRACE(lines);
    const double before = onHand(pork);
    const int made = receipts();
    const QList<IngredientBody> items(lines, IngredientApiService::receiveBatchItem(line));
    const QByteArray body = bodyJson(IngredientApiService::receiveBatchBody(
        QString("INV-%1").arg(lines), items, QString(), QString("Makro"), QDateTime::currentDateTimeUtc()));
    const auto out = qvtest::await(IngredientReceiptOutbox::submit(body, QStringList(lines, "หมูสับ 1.25 กก.")), 60000);
    EXPECT_FALSE(qvtest::await(IngredientReceiptOutbox::waiting())) << "nothing waits to go again";
    if (lines > IngredientReceiptOutbox::kMaxLines) {
      EXPECT_EQ(out.kind, IngredientReceiptOutbox::Outcome::Kind::Refused);
      EXPECT_EQ(out.message.toStdString(), IngredientReceiptOutbox::kTooManyLines.arg(200).arg(201).toStdString());
      EXPECT_EQ(receipts(), made);
      EXPECT_DOUBLE_EQ(onHand(pork), before);
    } else {
      EXPECT_EQ(out.kind, IngredientReceiptOutbox::Outcome::Kind::Booked) << out.message.toStdString();
      EXPECT_EQ(receipts(), made + 1);
      EXPECT_DOUBLE_EQ(onHand(pork), before + lines * 1250.0);
    }
  }
}

}  // namespace
