// The option note written by the customisation and the note a cart line shows.
#include <gtest/gtest.h>

#include "cart/option_note.h"

using namespace qv::cart;

namespace {

// Groups are joined with " | " and choices with ", ", in the order given. A group without choices
// is skipped entirely, so it leaves neither its name nor an empty separator.
TEST(OptionNote, BuildJoinsGroupsWithChoices) {
  EXPECT_EQ(buildOptionNote({{"ความหวาน", {"หวานน้อย"}}, {"นม", {}}, {"เพิ่ม", {"ช็อต", "วิป"}}}),
            "ความหวาน: หวานน้อย | เพิ่ม: ช็อต, วิป");
  EXPECT_EQ(buildOptionNote({}), "");
}

// A note that merely repeats the toppings is hidden, and a count such as "x2" does not prevent the
// match. One part that is not a topping brings back the whole note, toppings included. Notes of
// the form "group: choice" are hidden only when there are toppings.
TEST(OptionNote, DisplayNoteTable) {
  const QList<QVariantMap> none;
  // The second entry's topping_name takes precedence over its name, so "วุ้น" is recognised and
  // "x" plays no part.
  const QList<QVariantMap> pearls{{{"name", "ไข่มุก"}}, {{"topping_name", "วุ้น"}, {"name", "x"}}};
  const struct {
    const char* note;
    const QList<QVariantMap>* toppings;
    const char* shown;
  } cases[] = {
      {.note = "", .toppings = &none, .shown = ""},
      {.note = "   ", .toppings = &pearls, .shown = ""},
      {.note = "ไม่ใส่น้ำแข็ง", .toppings = &none, .shown = "ไม่ใส่น้ำแข็ง"},
      {.note = "  หวานน้อย  ", .toppings = &none, .shown = "หวานน้อย"},
      {.note = "[ไข่มุก] ", .toppings = &none, .shown = "ไข่มุก"},
      {.note = "[ไข่มุก] ไม่หวาน", .toppings = &none, .shown = "ไม่หวาน"},
      {.note = "[ไข่มุก]", .toppings = &pearls, .shown = ""},
      {.note = "ความหวาน: หวานน้อย | นม: นมสด", .toppings = &pearls, .shown = ""},
      {.note = "ความหวาน: หวานน้อย | นม: นมสด", .toppings = &none, .shown = "ความหวาน: หวานน้อย | นม: นมสด"},
      {.note = "ไข่มุก, วุ้น", .toppings = &pearls, .shown = ""},
      {.note = "ไข่มุก x2, วุ้น", .toppings = &pearls, .shown = ""},
      {.note = "ไข่มุก, แยกน้ำแข็ง", .toppings = &pearls, .shown = "ไข่มุก, แยกน้ำแข็ง"},
      {.note = ", |", .toppings = &pearls, .shown = ", |"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(getDisplayNote(QString::fromUtf8(c.note), *c.toppings), QString::fromUtf8(c.shown)) << c.note;
}

}  // namespace
