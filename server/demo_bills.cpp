// The demo store's sales history for its receipt history and its dashboard:
// about 120 days of 40 to 120 bills a day, busier at lunch and in the
// evening and at weekends, paid in cash or by PromptPay about 55 to 45, at
// tables, at the counter and to take away, rung up by three people, with
// toppings on some lines, about 3 % of the bills cancelled and some lines
// voided out of paid bills. The store turned VAT on (7 %, included) 30 days
// ago, so the newer bills carry it. A fixed seed gives the same history for
// the same now.
#include <QJsonArray>
#include <QJsonObject>
#include <QTimeZone>
#include <QUuid>
#include <random>

#include "api_fields.h"
#include "receipts_demo.h"
#include "store.h"

namespace qvs {

namespace {

constexpr int kDays = 120;
constexpr int kVatDays = 30;
// Bills per opening hour, 7:00 to 21:00.
constexpr int kHourWeights[] = {2, 4, 4, 5, 10, 14, 9, 4, 4, 5, 8, 12, 11, 6, 2};
constexpr int kFirstHour = 7;

struct Topping {
  const char* name;
  double price;
  const char* group;
};
constexpr Topping kToppings[] = {
    {"ไข่มุก", 10, "ท็อปปิ้ง"}, {"วิปครีม", 15, "ท็อปปิ้ง"}, {"ช็อตกาแฟเพิ่ม", 20, "เพิ่มช็อต"}, {"ไซรัปคาราเมล", 10, "ไซรัป"}};
const char* const kDemoReasons[] = {"ลูกค้ายกเลิก", "คิดเงินผิด", "ทำรายการซ้ำ"};

QString demoId() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }
double demoMoney(double v) { return std::round(v * 100.0) / 100.0; }
QString demoIso(const QDateTime& t) { return t.toUTC().toString(Qt::ISODateWithMs); }

}  // namespace

int seedDemoBills(Store& store, const QDateTime& now) {
  const QString brand = QString::fromLatin1(seed::kDemoBrandId);
  const QString marker = QStringLiteral("demo_bills_seeded");
  if (store.setting(marker) == QLatin1String("1")) return 0;
  Db& db = store.db();
  const QList<QVariantMap> products = db.query(
      QStringLiteral("SELECT id, name, price FROM products WHERE brand_id = ? ORDER BY sort_order, name"), {brand});
  if (products.isEmpty()) return 0;
  const QList<QVariantMap> tables =
      db.query(QStringLiteral("SELECT id, label FROM tables WHERE brand_id = ? ORDER BY sort_order, label"), {brand});
  const QString cashiers[] = {QString::fromLatin1(seed::kOwnerId), QString::fromLatin1(seed::kCashierId),
                              QString::fromLatin1(seed::kChefId)};

  std::mt19937 rng(47);
  const auto chance = [&rng](double p) { return std::uniform_real_distribution<double>(0, 1)(rng) < p; };
  const auto pick = [&rng](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
  // The first products of the menu sell best.
  std::vector<double> weights;
  for (int i = 0; i < products.size(); ++i) weights.push_back(1.0 / (i + 3));
  std::discrete_distribution<int> product(weights.begin(), weights.end());
  std::discrete_distribution<int> hour(std::begin(kHourWeights), std::end(kHourWeights));

  const QDateTime newest = now.addSecs(-3600);
  const QDate today = now.toLocalTime().date();
  Transaction tx(db);
  int written = 0;
  for (int day = kDays - 1; day >= 0; --day) {
    const QDate date = today.addDays(-day);
    const int weekday = date.dayOfWeek();
    const double busy = weekday >= 6 ? 1.45 : weekday == 5 ? 1.15 : 1.0;
    const int bills = std::clamp(int(std::round((45 + pick(31)) * busy)), 40, 120);
    const bool vatOn = day < kVatDays;
    for (int n = 0; n < bills; ++n) {
      const QTime time(kFirstHour + hour(rng), pick(60), pick(60));
      const QDateTime paidAt = QDateTime(date, time).addMSecs(pick(1000));
      if (paidAt > newest) continue;
      const QDateTime orderedAt = paidAt.addSecs(-60 * (3 + pick(40)));
      const QString orderId = demoId();
      const QString payId = demoId();
      const int channel = pick(100);  // tables 45 %, counter 40 %, take-away 15 %
      const bool atTable = channel < 45 && !tables.isEmpty();
      const bool takeaway = channel >= 85;
      const QVariantMap table = atTable ? tables.at(pick(int(tables.size()))) : QVariantMap();
      const bool cancelled = chance(0.03);
      const bool neverPaid = cancelled && chance(0.5);
      const QString cashier = cashiers[pick(4) == 0 ? 0 : pick(4) == 0 ? 2 : 1];

      double total = 0;
      const int lines = 1 + pick(3) + (chance(0.2) ? 1 : 0);
      const auto addLine = [&](bool voided) {
        const QVariantMap p = products.at(product(rng));
        const int qty = chance(0.25) ? 2 : 1;
        QJsonArray tops;
        double unit = p.value("price").toDouble();
        if (chance(0.2)) {
          const Topping& t = kToppings[pick(int(std::size(kToppings)))];
          tops.append(QJsonObject{{"name", QString::fromUtf8(t.name)},
                                  {"price", t.price},
                                  {"qty", 1},
                                  {"group_name", QString::fromUtf8(t.group)}});
          unit += t.price;
        }
        const QString status = voided || cancelled ? QStringLiteral("cancelled") : QStringLiteral("served");
        if (!voided) total += qty * unit;
        db.run(
            QStringLiteral("INSERT INTO order_items(id, order_id, brand_id, product_id, product_name, quantity, "
                           "price, variant, toppings_snapshot, status, cancelled_at, created_at, updated_at) "
                           "VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?)"),
            {demoId(), orderId, brand, p.value("id"), p.value("name"), qty, p.value("price"), QStringLiteral("normal"),
             jsonText(tops), status, voided ? QVariant(demoIso(orderedAt.addSecs(120))) : QVariant(),
             demoIso(orderedAt), demoIso(orderedAt)});
      };
      for (int l = 0; l < lines; ++l) addLine(false);
      if (!cancelled && chance(0.05)) addLine(true);
      total = demoMoney(total);

      const QString cancelAt = demoIso(paidAt.addSecs(60 * (2 + pick(30))));
      db.run(QStringLiteral("INSERT INTO orders(id, brand_id, table_id, table_label, channel, status, total_price, "
                            "type, payment_id, cancelled_at, cancelled_by, cancel_reason, staff_id, created_at, "
                            "updated_at) VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"),
             {orderId, brand, atTable ? table.value("id") : QVariant(), atTable ? table.value("label") : QVariant(),
              QStringLiteral("pos"), cancelled ? QStringLiteral("cancelled") : QStringLiteral("paid"), total,
              atTable    ? QStringLiteral("table")
              : takeaway ? QStringLiteral("takeaway")
                         : QStringLiteral("walk_in"),
              neverPaid ? QVariant() : QVariant(payId), cancelled ? QVariant(cancelAt) : QVariant(),
              cancelled ? QVariant(seed::kOwnerId) : QVariant(),
              cancelled ? QVariant(QString::fromUtf8(kDemoReasons[pick(3)])) : QVariant(), cashier, demoIso(orderedAt),
              demoIso(paidAt)});
      ++written;
      if (neverPaid) continue;

      const QString method = chance(0.55) ? QStringLiteral("CASH") : QStringLiteral("PROMPTPAY");
      const double vat = vatOn ? demoMoney(total * 7.0 / 107.0) : 0.0;
      const QJsonObject snap{{"subtotal_before_vat", demoMoney(total - vat)},
                             {"vat_rate", vatOn ? 7 : 0},
                             {"vat_mode", vatOn ? QStringLiteral("included") : QStringLiteral("none")},
                             {"vat_amount", vat},
                             {"total_with_vat", total},
                             {"raw_total", total},
                             {"payable_amount", total},
                             {"split_people", 1},
                             {"amount_per_person", total}};
      const QJsonObject data{{"id", payId},
                             {"order_id", orderId},
                             {"total_amount", total},
                             {"subtotal", total},
                             {"payment_method", method},
                             {"vat_mode", snap.value("vat_mode")},
                             {"vat_rate", snap.value("vat_rate")},
                             {"vat_amount", vat},
                             {"subtotal_before_vat", snap.value("subtotal_before_vat")},
                             {"cashier_id", cashier}};
      db.run(QStringLiteral("INSERT INTO pai_orders(id, order_id, brand_id, total_amount, payment_method, status, "
                            "vat_snapshot, data, created_at, synced_at) VALUES(?,?,?,?,?,?,?,?,?,?)"),
             {payId, orderId, brand, total, method, cancelled ? QStringLiteral("cancelled") : QStringLiteral("paid"),
              jsonText(snap), jsonText(data), demoIso(paidAt), demoIso(paidAt)});
    }
  }
  store.setSetting(marker, QStringLiteral("1"));
  tx.commit();
  return written;
}

}  // namespace qvs
