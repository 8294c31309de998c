// A payment as the checkout builds it, for tests, the crash writer and the
// benchmark.
#pragma once

#include <QString>
#include <QVariantList>
#include <QVariantMap>

namespace dbtest {

// Holds the four arguments of savePaymentToLocal, declared in the order that call takes them.
struct SamplePayment {
  QVariantList items;
  QVariantMap order;
  QVariantMap payment;
  QVariantMap sync;
};

// Item and payment ids are built from orderId, so different orders do not collide, and the same
// arguments give the same data because the times are fixed.
inline SamplePayment samplePayment(const QString& orderId, int itemCount, const QString& brandId = "brand-1") {
  SamplePayment p;
  const QString payId = "pay-" + orderId;
  double total = 0;
  for (int i = 0; i < itemCount; ++i) {
    // Prices rise by 1 from 40, so ten items cost 40 to 49 and total 445.
    const double price = 40 + i;
    total += price;
    // toppings_snapshot is a nested list and promotion_snapshot an invalid QVariant, so whatever
    // stores an item has to cope with both.
    p.items << QVariantMap{{"id", QStringLiteral("%1-item-%2").arg(orderId).arg(i)},
                           {"order_id", orderId},
                           {"product_id", QStringLiteral("prod-%1").arg(i)},
                           {"product_name", QStringLiteral("ชาไทย %1").arg(i)},
                           {"quantity", 1},
                           {"price", price},
                           {"original_price", price},
                           {"discount", 0},
                           {"toppings_snapshot", QVariantList{QVariantMap{{"name", "ไข่มุก"}, {"price", 10}}}},
                           {"promotion_snapshot", QVariant()},
                           {"status", "served"},
                           {"created_at", "2025-01-01T10:00:00.000Z"}};
  }
  // The order names the payment and the payment names the order; both sides must use the same
  // payId and orderId.
  p.order = QVariantMap{{"id", orderId},
                        {"brand_id", brandId},
                        {"table_label", "Walk-in"},
                        {"status", "paid"},
                        {"total_price", total},
                        {"type", "dine_in"},
                        {"payment_id", payId},
                        {"created_at", "2025-01-01T10:00:00.000Z"}};
  // VAT is added on top: a total of 445 gives 31.15 VAT, 476.15 to pay and 523.85 change from
  // 1000. Up to 19 items the change stays positive; 20 items total 990, or 1059.30 with VAT, and
  // it turns negative.
  p.payment = QVariantMap{{"id", payId},
                          {"order_id", orderId},
                          {"brand_id", brandId},
                          {"total_amount", total},
                          {"subtotal_before_vat", total},
                          {"vat_rate", 7},
                          {"vat_mode", "exclude"},
                          {"vat_amount", total * 0.07},
                          {"total_with_vat", total * 1.07},
                          {"vat_snapshot", "{\"rate\":7}"},
                          {"received_amount", 1000},
                          {"change_amount", 1000 - total * 1.07},
                          {"payment_method", "CASH"},
                          {"cashier_id", "staff-1"},
                          {"created_at", "2025-01-01T10:00:00.000Z"}};
  p.sync = QVariantMap{{"brand_id", brandId}, {"cartItems", QVariantList{}}, {"source_order_ids", QVariantList{}}};
  return p;
}

}  // namespace dbtest
