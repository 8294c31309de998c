// The roads after a lost answer, on both goods-in screens (the retail goods'
// "รับเข้าสต็อก" and the ingredients' "รับวัตถุดิบเข้า") against the local
// server, whose fault injection books a request and cuts its answer: the
// batch that got no answer stays on view with its lines, is sent first and
// booked once, whatever was edited, removed or reopened meanwhile; what was
// added after it waits, and no toast claims more than was booked.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "core/value_reader.h"
#include "ingredients/ingredient_api_service.h"
#include "ingredients/ingredient_receipt_outbox.h"
#include "ingredients/widgets/ingredient_receive_screen.h"
#include "session/product_sync_service.h"
#include "stock/stock_draft_store.h"
#include "stock/widgets/stock_draft_screen.h"
#include "support/owner_on_server.h"
#include "ui/app_toast.h"
#include "ui/overlay_card.h"
#include "ui/overlay_host.h"
#include "ui/responsive_modal.h"

using namespace qv::stock;
using qv::ingredients::IngredientReceiptOutbox;
using qv::ingredients::IngredientReceiveScreen;
using qv::ingredients::IngredientReceiveScreenState;
using qvtest::LocalServer;

namespace {

QString lostToast() {
  auto* card = qobject_cast<qv::ui::OverlayCard*>(::AppToast::current());
  return card ? card->text() : QString();
}

// One goods-in screen as the roads drive it: two items, a quantity of each
// added, a line removed, a confirm, the screen closed and opened again.
class GoodsIn {
 public:
  virtual ~GoodsIn() = default;
  virtual void open(QWidget* window) = 0;
  virtual void close() = 0;
  virtual void add(int item, int qty) = 0;
  virtual void removeFirst() = 0;
  virtual void confirm() = 0;
  virtual double stockOf(int item) = 0;
  virtual QString path() const = 0;
  virtual QWidget* waitingPanel() = 0;
  virtual QString waitingText() = 0;
  virtual QString itemName(int item) = 0;
  virtual qsizetype lines() = 0;
  // The toasts: no answer, the earlier batch booked with n lines left, all booked.
  virtual QString noAnswer() = 0;
  virtual QString othersWait(qsizetype n) = 0;
  virtual QString done() = 0;
};

class ProductGoodsIn : public GoodsIn {
 public:
  explicit ProductGoodsIn(LocalServer& s, QString token) : server_(s), token_(std::move(token)) {}
  ~ProductGoodsIn() override { delete screen_; }
  void open(QWidget* window) override {
    window_ = window;
    screen_ = new ReceiveStockScreen(window);
    screen_->setGeometry(window->rect());
    screen_->show();
    ASSERT_TRUE(qvtest::waitUntil([&] { return screen_->state()->loadsFinished() > 0; }, 20000));
    screen_->reviewButton()->click();
  }
  void close() override {
    delete screen_;
    screen_ = nullptr;
  }
  void add(int item, int qty) override {
    const auto product = qvtest::await(StockDraftStore::findProduct(LocalServer::demoBrandId(), barcode(item)));
    ASSERT_TRUE(product);
    qvtest::await(screen_->state()->saveToDraft(*product, qty));
  }
  void removeFirst() override {
    const QString id = qv::read::text(screen_->state()->drafts.first().value("id"));
    const QList<QWidget*> cards = screen_->cardsOfDraft(id);
    ASSERT_FALSE(cards.isEmpty());
    QPushButton* del = nullptr;
    for (QWidget* c : cards)
      if (auto* b = c->findChild<QPushButton*>("draft_delete")) del = b;
    ASSERT_TRUE(del);
    del->click();
    // The draft is in the batch that waits: the warning comes first.
    QPushButton* sure = nullptr;
    ASSERT_TRUE(qvtest::waitUntil([&] {
      for (QPushButton* b : window_->findChildren<QPushButton*>("stock_remove_confirm"))
        if (b->isVisible()) sure = b;
      return sure != nullptr;
    }));
    sure->click();
    ASSERT_TRUE(qvtest::waitUntil(
        [&] {
          return screen_->state()->drafts.isEmpty() ||
                 qv::read::text(screen_->state()->drafts.first().value("id")) != id;
        },
        20000));
  }
  void confirm() override {
    const int before = screen_->state()->submitsFinished();
    ASSERT_TRUE(screen_->confirmButton()->isVisible());
    QTest::mouseClick(screen_->confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(qvtest::waitUntil(
        [&] { return screen_->state()->submitsFinished() > before && !screen_->state()->isSubmitting; }, 60000));
  }
  double stockOf(int item) override {
    const auto r = server_.request("GET", "/api/stock/list?brand_id=" + LocalServer::demoBrandId(), {}, {},
                                   LocalServer::demoBrandId(), {{"x-pos-token", token_.toUtf8()}});
    for (const QJsonValue& v : r.json.value("data").toArray())
      if (v.toObject().value("sku").toString() == kSkus[item])
        return double(v.toObject().value("quantity").toInteger());
    return -1e9;
  }
  QString path() const override { return "/api/stock/receive"; }
  QWidget* waitingPanel() override { return screen_->waitingPanel(); }
  QString waitingText() override { return screen_->waitingLines()->text(); }
  QString itemName(int item) override {
    return server_
        .scalar("SELECT name FROM products WHERE sku = ? AND brand_id = ?", {kSkus[item], LocalServer::demoBrandId()})
        .toString();
  }
  qsizetype lines() override { return screen_->state()->drafts.size(); }
  QString noAnswer() override { return StockDraftState::kNoAnswer; }
  QString othersWait(qsizetype n) override { return StockDraftState::kBookedOthersWait.arg(n); }
  QString done() override { return StockDraftState::kReceiveDone; }

 private:
  QString barcode(int item) const {
    return server_
        .scalar("SELECT barcode FROM products WHERE sku = ? AND brand_id = ?",
                {kSkus[item], LocalServer::demoBrandId()})
        .toString();
  }
  static inline const QString kSkus[2] = {"BEV-003", "SNK-005"};
  LocalServer& server_;
  QString token_;
  QWidget* window_ = nullptr;
  ReceiveStockScreen* screen_ = nullptr;
};

class IngredientGoodsIn : public GoodsIn {
 public:
  explicit IngredientGoodsIn(LocalServer& s) : server_(s) {}
  ~IngredientGoodsIn() override { delete screen_; }
  void open(QWidget* window) override {
    screen_ = new IngredientReceiveScreen(false, window);
    screen_->setGeometry(window->rect());
    screen_->show();
    ASSERT_TRUE(qvtest::waitUntil([&] { return !screen_->state()->isLoading; }, 30000));
  }
  void close() override {
    delete screen_;
    screen_ = nullptr;
  }
  void add(int item, int qty) override {
    IngredientReceiveScreenState* st = screen_->state();
    std::optional<QVariantMap> ingredient;
    for (const QVariantMap& i : st->ingredients)
      if (i.value("name").toString() == kNames[item]) ingredient = i;
    ASSERT_TRUE(ingredient);
    qv::ingredients::ReceiveCostLink cost;
    cost.onQuantityChanged(QString::number(qty));
    const auto line = IngredientReceiveScreenState::lineFrom(*ingredient, std::nullopt, cost);
    ASSERT_TRUE(line);
    st->addLine(*line);
    emit st->changed();
  }
  void removeFirst() override { screen_->state()->removeLine(0); }
  void confirm() override {
    ASSERT_TRUE(screen_->confirmButton()->isEnabled());
    screen_->confirmButton()->click();
    ASSERT_TRUE(qvtest::waitUntil([&] { return !screen_->state()->isSubmitting; }, 60000));
  }
  double stockOf(int item) override {
    return server_
        .scalar("SELECT quantity_on_hand FROM ingredients WHERE brand_id = ? AND name = ? AND deleted_at IS NULL",
                {LocalServer::demoBrandId(), kNames[item]})
        .toDouble();
  }
  QString path() const override { return "/api/ingredients"; }
  QWidget* waitingPanel() override { return screen_->waitingPanel(); }
  QString waitingText() override { return screen_->waitingLines()->text(); }
  QString itemName(int item) override { return kNames[item]; }
  qsizetype lines() override { return screen_->state()->lines.size(); }
  QString noAnswer() override { return IngredientReceiptOutbox::kNoAnswer; }
  QString othersWait(qsizetype n) override { return IngredientReceiptOutbox::kEarlierBooked.arg(n); }
  QString done() override { return IngredientReceiveScreenState::kSaved; }

 private:
  static inline const QString kNames[2] = {"หมูสับ", "กระเทียม"};
  LocalServer& server_;
  IngredientReceiveScreen* screen_ = nullptr;
};

class LostAnswerRoads : public qvtest::OwnerOnServerTest {
 protected:
  static void SetUpTestSuite() {
    OwnerOnServerTest::SetUpTestSuite();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(server->seedRetailDemo());
  }
  void SetUp() override {
    OwnerOnServerTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(qvtest::await(qv::ProductSyncService::syncProductsFromCloud(LocalServer::demoBrandId())));
    window.resize(1280, 860);
    window.show();
    qv::ui::OverlayHost::setGlobal(qv::ui::OverlayHost::install(&window));
  }
  void TearDown() override {
    if (HasFailure()) std::fprintf(stderr, "%s\n", server->serverLog().right(3000).toUtf8().constData());
    qv::ui::OverlayHost::setGlobal(nullptr);
    qvtest::processEvents();
    OwnerOnServerTest::TearDown();
  }
  QWidget window;
};

TEST_F(LostAnswerRoads, EachBatchIsBookedOnceAndNothingIsHidden) {
  // What a road does between the lost answer and the retry, and what stays
  // for one more confirm (added after the batch froze).
  struct Road {
    const char* name;
    std::function<void(GoodsIn&, QWidget*)> meanwhile;
    qsizetype leftAfterRetry;
    double added0, added1;  // what the item's stock gains in all
  };
  const Road roads[] = {
      {"unchanged", [](GoodsIn&, QWidget*) {}, 0, 2, 0},
      // One more of the first item and a second item: both wait for the next confirm.
      {"edited",
       [](GoodsIn& g, QWidget*) {
         g.add(0, 1);
         g.add(1, 3);
       },
       2, 3, 3},
      // Removing the line does not take back what the server may have booked.
      {"removed", [](GoodsIn& g, QWidget*) { g.removeFirst(); }, 0, 2, 0},
      {"reopened",
       [](GoodsIn& g, QWidget* w) {
         g.close();
         g.open(w);
       },
       0, 2, 0},
  };
  for (const bool products : {true, false}) {
    for (const Road& road : roads) {
      SCOPED_TRACE(std::string(products ? "products " : "ingredients ") + road.name);
      std::unique_ptr<GoodsIn> g;
      if (products)
        g = std::make_unique<ProductGoodsIn>(*server, token);
      else
        g = std::make_unique<IngredientGoodsIn>(*server);
      g->open(&window);
      if (HasFatalFailure()) return;
      const double before0 = g->stockOf(0), before1 = g->stockOf(1);
      g->add(0, 2);

      // Booked by the server, the answer lost (and the transport's own resends).
      ASSERT_TRUE(server->setFault("POST", g->path(), 0, 10));
      g->confirm();
      ASSERT_TRUE(server->setFault("POST", g->path(), 0, 0));
      EXPECT_EQ(lostToast(), g->noAnswer());
      EXPECT_DOUBLE_EQ(g->stockOf(0), before0 + 2);
      // The batch is on view with its line.
      ASSERT_TRUE(g->waitingPanel()->isVisibleTo(&window));
      EXPECT_TRUE(g->waitingText().contains(g->itemName(0))) << g->waitingText().toStdString();

      road.meanwhile(*g, &window);
      if (HasFatalFailure()) return;
      ASSERT_TRUE(g->waitingPanel()->isVisibleTo(&window));
      g->confirm();
      EXPECT_EQ(lostToast(), road.leftAfterRetry ? g->othersWait(road.leftAfterRetry) : g->done());
      EXPECT_DOUBLE_EQ(g->stockOf(0), before0 + 2);
      EXPECT_FALSE(g->waitingPanel()->isVisibleTo(&window));
      EXPECT_EQ(g->lines(), road.leftAfterRetry);
      if (road.leftAfterRetry) {
        g->confirm();
        EXPECT_EQ(lostToast(), g->done());
        EXPECT_EQ(g->lines(), 0);
      }
      EXPECT_DOUBLE_EQ(g->stockOf(0), before0 + road.added0);
      EXPECT_DOUBLE_EQ(g->stockOf(1), before1 + road.added1);
    }
  }
}

}  // namespace

namespace {

// A delivery of more lines than one request of the server takes (a shop of
// a few hundred goods counting them all in): the goods-in screen must book
// every line, not leave the whole batch refused.
class LargeDelivery : public LostAnswerRoads {
 protected:
  // Its hundreds of goods would crowd the next case's store.
  LargeDelivery() { resetServerData = true; }
  void deliver(std::optional<int> goneAt, bool closedWhileFirstIsOut = false);
  static QString ean13(qint64 twelve) {
    QString d = QString::number(twelve).rightJustified(12, QLatin1Char('0'));
    int sum = 0;
    for (int i = 0; i < 12; ++i) sum += d[i].digitValue() * (i % 2 ? 3 : 1);
    return d + QString::number((10 - sum % 10) % 10);
  }
};

// Seeds kLines goods with a draft line each, then confirms them all. With
// `goneAt`, the good of that line is deleted on the server first, so its
// batch (the second of two) is refused after the first was booked. With
// `closedWhileFirstIsOut`, the owner leaves the screen once the first batch
// is on its way (its answer held): the confirm still books every line.
void LargeDelivery::deliver(std::optional<int> goneAt, bool closedWhileFirstIsOut) {
  constexpr int kLines = 520;
  const QString lot = qvtest::newId().left(6);
  QStringList ids;
  QList<int> qty;
  for (int i = 0; i < kLines; ++i) {
    const QString name = QStringLiteral("น้ำปลาแท้ตราปลาหมึกขวดใหญ่ 700 มล. ล็อต %1 รายการที่ %2").arg(lot).arg(i + 1);
    const auto r =
        server->post("/api/master-products", {{"name", name}, {"barcode", ean13(885777000000LL + i)}, {"price", 35.5}},
                     token, brand());
    ASSERT_EQ(r.status, 200) << r.body.toStdString();
    const QString id = r.json.value("product").toObject().value("id").toString();
    ASSERT_FALSE(id.isEmpty());
    ids << id;
    qty << i % 7 + 1;
    qvtest::await(
        StockDraftStore::saveToDraft({{"id", id}, {"barcode", ean13(885777000000LL + i)}, {"name", name}}, qty.last()));
  }
  if (goneAt)
    ASSERT_EQ(server->request("DELETE", "/api/master-products/" + ids[*goneAt], {}, token, brand()).status, 200);
  const auto bookedSum = [&] {
    double sum = 0;
    for (const QString& id : ids)
      sum += server->scalar("SELECT COALESCE(stock, 0) FROM retail_details WHERE product_id = ?", {id}).toDouble();
    return sum;
  };
  ASSERT_EQ(bookedSum(), 0);

  auto* screen = new ReceiveStockScreen(&window);
  screen->setGeometry(window.rect());
  screen->show();
  ASSERT_TRUE(qvtest::waitUntil([&] { return screen->state()->loadsFinished() > 0; }, 20000));
  ASSERT_EQ(screen->state()->drafts.size(), kLines);
  screen->reviewButton()->click();
  const int before = screen->state()->submitsFinished();
  if (closedWhileFirstIsOut) {
    double typed = 0;
    for (int q : qty) typed += q;
    ASSERT_TRUE(server->setHold("POST", "/api/stock/receive", 3000, 1));
    QTest::mouseClick(screen->confirmButton(), Qt::LeftButton);
    // The first batch booked on the server, its answer not back yet.
    ASSERT_TRUE(qvtest::waitUntil([&] { return bookedSum() > 0; }, 20000));
    delete screen;
    const auto left = [] { return qvtest::await(StockDraftStore::loadDrafts(StockKind::Receive)).size(); };
    EXPECT_TRUE(qvtest::waitUntil([&] { return left() == 0 && bookedSum() == typed; }, 30000))
        << left() << " lines left unsent on this device after the screen closed, " << bookedSum() << " of " << typed
        << " pieces booked";
    return;
  }
  QTest::mouseClick(screen->confirmButton(), Qt::LeftButton);
  ASSERT_TRUE(qvtest::waitUntil(
      [&] { return screen->state()->submitsFinished() > before && !screen->state()->isSubmitting; }, 60000));
  const QString told = lostToast();
  // The lines booked, summed from the server's rows: every line, or the
  // first batch's 500 when the second was refused.
  const int bookedLines = goneAt ? 500 : kLines;
  double typed = 0;
  for (int i = 0; i < bookedLines; ++i) typed += qty[i];
  EXPECT_EQ(bookedSum(), typed) << "the screen said: " << told.toStdString();
  EXPECT_EQ(screen->state()->drafts.size(), kLines - bookedLines) << "the screen said: " << told.toStdString();
  if (goneAt) {
    // The owner is told what went in as well as what did not.
    EXPECT_TRUE(told.contains(QStringLiteral("บันทึกแล้ว 500 รายการ"))) << told.toStdString();
    EXPECT_TRUE(told.contains(QStringLiteral("อีก 20 รายการ"))) << told.toStdString();
  }
  delete screen;
}

TEST_F(LargeDelivery, EveryLineOfABigGoodsInIsBooked) { deliver(std::nullopt); }

TEST_F(LargeDelivery, ARefusedSecondBatchSaysTheFirstWasBooked) { deliver(510); }

TEST_F(LargeDelivery, EveryBatchIsSentWhenTheScreenClosesDuringTheFirst) { deliver(std::nullopt, true); }

}  // namespace
