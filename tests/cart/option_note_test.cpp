// The option note written by the customisation and the note a cart line shows.
#include <gtest/gtest.h>

#include "cart/option_note.h"

using namespace qv::cart;

namespace {

TEST(OptionNote, BuildJoinsGroupsWithChoices) {
  EXPECT_EQ(buildOptionNote({{"ความหวาน", {"หวานน้อย"}}, {"นม", {}}, {"เพิ่ม", {"ช็อต", "วิป"}}}),
            "ความหวาน: หวานน้อย | เพิ่ม: ช็อต, วิป");
  EXPECT_EQ(buildOptionNote({}), "");
}

TEST(OptionNote, DisplayNoteTable) {
  const QList<QVariantMap> none;
  const QList<QVariantMap> pearls{{{"name", "ไข่มุก"}}, {{"topping_name", "วุ้น"}, {"name", "x"}}};
  const struct {
    const char* note;
    const QList<QVariantMap>* toppings;
    const char* shown;
  } cases[] = {
      {"", &none, ""},
      {"   ", &pearls, ""},
      {"ไม่ใส่น้ำแข็ง", &none, "ไม่ใส่น้ำแข็ง"},
      {"  หวานน้อย  ", &none, "หวานน้อย"},
      {"[ไข่มุก] ", &none, "ไข่มุก"},
      {"[ไข่มุก] ไม่หวาน", &none, "ไม่หวาน"},
      {"[ไข่มุก]", &pearls, ""},
      {"ความหวาน: หวานน้อย | นม: นมสด", &pearls, ""},
      {"ความหวาน: หวานน้อย | นม: นมสด", &none, "ความหวาน: หวานน้อย | นม: นมสด"},
      {"ไข่มุก, วุ้น", &pearls, ""},
      {"ไข่มุก x2, วุ้น", &pearls, ""},
      {"ไข่มุก, แยกน้ำแข็ง", &pearls, "ไข่มุก, แยกน้ำแข็ง"},
      {", |", &pearls, ", |"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(getDisplayNote(QString::fromUtf8(c.note), *c.toppings), QString::fromUtf8(c.shown)) << c.note;
}

}  // namespace
