/*
 * Runs JSON lists through one converter per list and holds each result against
 * QJsonObject::toVariantMap, so the expected maps come from Qt and need no upkeep when a case is
 * added.
 */
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include "core/object_maps.h"

namespace {

// Each object of a list read through one reader, in order, gives the map
// Qt's own conversion gives: same keys, same values, same kinds of value.
TEST(ObjectMaps, EachObjectOfAListAsQtConvertsItWhateverTheOneBeforeCarried) {
  const struct {
    const char* what;
    const char* list;
  } cases[] = {
      {"the same keys throughout", R"([{"id": "a", "price": 40, "name": "ชาเย็น"},
                                       {"id": "b", "price": 45.5, "name": "กาแฟ"},
                                       {"id": "c", "price": null, "name": ""}])"},
      {"as many keys, one of them another", R"([{"id": "a", "price": 1}, {"id": "b", "sku": "x"},
                                                {"id": "c", "sku": "y"}])"},
      {"a key fewer, then a key more", R"([{"id": "a", "price": 1, "sku": "s"}, {"id": "b", "price": 2},
                                           {"id": "c", "price": 3, "sku": "t", "barcode": "9"}])"},
      {"an empty object between", R"([{"id": "a"}, {}, {"id": "b"}, {}])"},
      {"nested values and every kind", R"([{"o": {"k": [1, "x", null]}, "b": true, "n": null, "i": 12345678901234},
                                           {"o": [], "b": false, "n": 0.25, "i": -7},
                                           {"o": "ไม่มี", "b": "true", "n": {}, "i": 1e300}])"},
      {"keys not in ASCII", R"([{"ชื่อ": "ก", "ราคา": 1}, {"ชื่อ": "ข", "ราคา": 2}])"},
  };
  for (const auto& c : cases) {
    // One converter serves the whole list, so whatever it keeps from one object meets the next;
    // made inside the inner loop, the order of the objects would no longer be tested.
    qv::read::ObjectMaps toMap;
    const QJsonArray list = QJsonDocument::fromJson(QByteArray(c.list)).array();
    // Text that fails to parse gives an empty list, and the loop below would then pass without
    // comparing anything.
    ASSERT_FALSE(list.isEmpty()) << c.what;
    for (qsizetype i = 0; i < list.size(); ++i) {
      const QJsonObject o = list.at(i).toObject();
      const QVariantMap want = o.toVariantMap(), got = toMap(o);
      EXPECT_EQ(got.keys(), want.keys()) << c.what << ", object " << i;
      for (auto it = want.cbegin(); it != want.cend(); ++it) {
        // The type is compared on its own because QVariant's equality converts between number
        // types: a whole 1 and a double 1.0 count as equal.
        EXPECT_EQ(got.value(it.key()).metaType(), it.value().metaType()) << c.what << ", " << it.key().toStdString();
        EXPECT_EQ(got.value(it.key()), it.value()) << c.what << ", " << it.key().toStdString();
      }
    }
  }
}

}  // namespace
