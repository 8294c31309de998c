// A payment as the checkout builds it, and an in-memory secure store, for
// the sync tests, their child process and the benchmark.
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <QVariantList>
#include <QVariantMap>

#include "quorvane/channel.h"

namespace synctest {

// Builds linked payment data for the payment repository and answers the secure storage channel
// from memory. payment() draws fresh ids on every call and threads them through the item, order
// and payment maps, so repeated calls never collide and a stored payment can be found again by
// payId. MemorySecureStore serves the channel from construction to destruction, so it must exist
// before anything reads the session through it. Its map is filled directly by the owner or through
// the channel's write call.
inline QString uuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }
// The seeded demo store of the local server.
inline QString brand() { return QStringLiteral("7d3e1c52-5a8b-4f1e-9c11-000000000001"); }

// A payment as the checkout hands it to the payment repository.
struct Payment {
  QString orderId, payId;
  QVariantList items;
  QVariantMap order, payment, sync;
};

// Passing sources turns the walk-in sale into a table order: label "A1", type "table", and the ids
// listed in source_order_ids. Without them that list is present but empty.
inline Payment payment(const QString& shop = brand(), const QStringList& sources = {}, int itemCount = 2) {
  Payment p;
  p.orderId = uuid();
  p.payId = uuid();
  double total = 0;
  for (int i = 0; i < itemCount; ++i) {
    const double price = 55 + i * 10;
    // Two items cost 55 and 65, so the total is 120. The topping's price of 10 appears only in the
    // snapshot and is not added.
    total += price;
    p.items << QVariantMap{{"id", uuid()},
                           {"order_id", p.orderId},
                           {"product_id", QStringLiteral("prod-%1").arg(i)},
                           {"product_name", QStringLiteral("ชาไทย %1").arg(i)},
                           {"quantity", 1},
                           {"price", price},
                           {"status", "served"},
                           {"toppings_snapshot", QVariantList{QVariantMap{{"name", "ไข่มุก"}, {"price", 10}}}},
                           {"created_at", "2026-01-05T03:00:00.000Z"},
                           {"updated_at", "2026-01-05T03:00:00.000Z"}};
  }
  p.order = {{"id", p.orderId},
             {"brand_id", shop},
             {"table_label", sources.isEmpty() ? "Walk-in" : "A1"},
             {"payment_id", p.payId},
             {"status", "paid"},
             {"total_price", total},
             {"type", sources.isEmpty() ? "walk_in" : "table"},
             {"channel", "pos"},
             {"created_at", "2026-01-05T03:00:00.000Z"},
             {"updated_at", "2026-01-05T03:05:00.000Z"}};
  // The order's payment_id and this order_id point at each other, and both maps carry the same
  // total. The received amount stays at 500 whatever the item count: six items come to 480, seven
  // to 595.
  p.payment = {{"id", p.payId},
               {"order_id", p.orderId},
               {"brand_id", shop},
               {"total_amount", total},
               {"payment_method", "CASH"},
               {"vat_snapshot", "{\"mode\":\"none\"}"},
               {"received_amount", 500},
               {"created_at", "2026-01-05T03:05:00.000Z"}};
  QVariantList ids;
  for (const QString& s : sources) ids << s;
  p.sync = {{"brandId", shop}, {"source_order_ids", ids}, {"cartItems", QVariantList{}}};
  return p;
}

// The contract of "quorvane/secure_storage", backed by a map.
class MemorySecureStore {
 public:
  // The handler captures this, so the store must not be copied or moved: a copy's destructor would
  // also unregister the channel.
  MemorySecureStore() {
    quorvane::Messenger::instance().setMethodHandler(
        "quorvane/secure_storage",
        [this](const QString& method, const QVariant& args, std::shared_ptr<quorvane::MethodResult> result) {
          const QVariantMap a = args.toMap();
          const QString key = a.value("key").toString();
          // An absent key is answered as a success without a value, not as an error.
          if (method == "read") return values.contains(key) ? result->success(values.value(key)) : result->success();
          // The comma runs the change first and then returns the reply. A call without a value
          // stores an empty string.
          if (method == "write") return values.insert(key, a.value("value").toString()), result->success();
          if (method == "delete") return values.remove(key), result->success();
          if (method == "containsKey") return result->success(values.contains(key));
          if (method == "deleteAll") return values.clear(), result->success();
          if (method == "readAll") {
            QVariantMap all;
            for (auto it = values.begin(); it != values.end(); ++it) all.insert(it.key(), it.value());
            return result->success(all);
          }
          result->notImplemented();
        });
  }
  // Unregisters before the map is destroyed, so no later call can reach a dead object.
  ~MemorySecureStore() { quorvane::Messenger::instance().setMethodHandler("quorvane/secure_storage", {}); }
  QHash<QString, QString> values;
};

}  // namespace synctest
