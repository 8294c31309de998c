/*
 * Runs tables of inputs and expected results through three text and number helpers: natural
 * sorting of labels, tables and zones, conversion and formatting of baht amounts, and amounts
 * spelled out in Thai. The tables concentrate on the edges, such as blank text, values that do not
 * parse, halves that a double cannot hold exactly, and amounts outside the integer range. The
 * helpers are called as static functions, so the tests need no setup and do not depend on their
 * order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

#include "core/currency_helper.h"
#include "core/natural_sort_helper.h"
#include "core/thai_baht_text_helper.h"

namespace {

// Reduces a comparison result to -1, 0 or 1, so the table checks only the sign and not the size of
// the number returned.
int sgn(int v) { return (v > 0) - (v < 0); }

TEST(NaturalSortHelper, CompareTable) {
  struct Case {
    QString a, b;
    int expected;
  };
  // Both numbers are longer than the 19 digits a 64 bit integer can hold, so digit runs must be
  // compared without converting them. They have the same length, 25 digits, and only the first
  // digit decides.
  const QString long1 = QString(25, u'9');                        // 25 nines
  const QString long2 = QStringLiteral("1") + QString(24, u'0');  // 10^24, fewer than 25 nines
  // Blank text sorts last, outer spaces, case and leading zeros do not count, and a text that is a
  // prefix of another comes first.
  const Case cases[] = {
      {.a = QStringLiteral("โต๊ะ 2"), .b = QStringLiteral("โต๊ะ 10"), .expected = -1},
      {.a = QStringLiteral("A2"), .b = QStringLiteral("a10"), .expected = -1},
      {.a = QStringLiteral("007"), .b = QStringLiteral("7"), .expected = 0},
      {.a = QStringLiteral(" B "), .b = QStringLiteral("B"), .expected = 0},
      {.a = QStringLiteral("A01"), .b = QStringLiteral("a1"), .expected = 0},
      {.a = QString(), .b = QStringLiteral("A"), .expected = 1},
      {.a = QStringLiteral("   "), .b = QStringLiteral("z"), .expected = 1},
      {.a = QStringLiteral("z"), .b = QString(), .expected = -1},
      {.a = QString(), .b = QStringLiteral("  "), .expected = 0},
      {.a = QStringLiteral("T") + long2, .b = QStringLiteral("T") + long1, .expected = -1},
      {.a = QStringLiteral("T") + long1 + QStringLiteral("1"), .b = QStringLiteral("T") + long1, .expected = 1},
      {.a = QStringLiteral("โต๊ะ 1"), .b = QStringLiteral("โต๊ะ 1A"), .expected = -1},
      {.a = QStringLiteral("1"),
       .b = QStringLiteral("-"),
       .expected = 1},  // punctuation below the digit codes sorts first
      {.a = QStringLiteral("1"), .b = QStringLiteral("a"), .expected = -1},  // digits before letters
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sgn(NaturalSortHelper::compare(c.a, c.b)), c.expected)
        << c.a.toStdString() << " vs " << c.b.toStdString();
    // Each pair is also compared the other way round, since a sort needs an order in which
    // swapping the arguments flips the sign.
    EXPECT_EQ(sgn(NaturalSortHelper::compare(c.b, c.a)), -c.expected)
        << c.b.toStdString() << " vs " << c.a.toStdString();
  }
}

TEST(NaturalSortHelper, ParseSortOrder) {
  struct Case {
    QVariant in;
    std::optional<qint64> out;
  };
  // Numbers are cut towards zero, so 3.9 gives 3 and -2.5 gives -2, while text must be a whole
  // number once trimmed: "3.0" is refused although the double would pass. The shifted value, 2 to
  // the power of 40, would be lost in 32 bits.
  const Case cases[] = {
      {.in = QVariant(3.9), .out = 3},
      {.in = QVariant(-2.5), .out = -2},
      {.in = QVariant(QStringLiteral(" 12 ")), .out = 12},
      {.in = QVariant(QStringLiteral("3.0")), .out = std::nullopt},
      {.in = QVariant(7), .out = 7},
      {.in = QVariant(qint64(1) << 40), .out = qint64(1) << 40},
      {.in = QVariant(), .out = std::nullopt},
      {.in = QVariant(QStringLiteral("")), .out = std::nullopt},
      {.in = QVariant(QStringLiteral("abc")), .out = std::nullopt},
      {.in = QVariant(std::nan("")), .out = std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(NaturalSortHelper::parseSortOrder(c.in), c.out) << c.in.toString().toStdString();
}

// A row without a label gives an empty string, which is how the row with only a tableName appears
// in the expected list.
QStringList labels(const QList<QVariantMap>& rows) {
  QStringList out;
  for (const auto& r : rows) out << r.value("label").toString();
  return out;
}

TEST(NaturalSortHelper, SortTablesByOrderThenLabel) {
  // The row "bad" has an unreadable sort_order and a valid table_sort_order of 0. It ends up among
  // the rows without an order, so the second key is not consulted when the first is present but
  // useless; otherwise it would lead the list.
  const QList<QVariantMap> rows = {
      {{"label", "none"}},
      {{"label", "second"}, {"sort_order", 2}},
      {{"label", "first"}, {"table_sort_order", "1"}},
      {{"label", "bad"}, {"sort_order", "x"}, {"table_sort_order", 0}},
      {{"label", "โต๊ะ 10"}},
      {{"label", "โต๊ะ 2"}},
      {{"tableName", "aaa"}},
  };
  EXPECT_EQ(labels(NaturalSortHelper::sortTables(rows)),
            (QStringList{"first", "second", "", "bad", "none", "โต๊ะ 2", "โต๊ะ 10"}));
  // The label key falls back to "table_label" and "tableName".
  const auto sorted = NaturalSortHelper::sortTables(rows);
  EXPECT_EQ(sorted[2].value("tableName").toString(), "aaa");
  EXPECT_EQ(labels(rows).first(), "none");  // input untouched
}

TEST(NaturalSortHelper, SortZones) {
  const QStringList names = {"ทั้งหมด", "B", " A ", "A", "", "C"};
  // The catch-all zone stays in front although the configured order names it second. " A " and "A"
  // merge into one, the empty name is dropped, and B, which the order does not mention, follows at
  // the end.
  EXPECT_EQ(NaturalSortHelper::sortZones(names, {"C", "ทั้งหมด", "A"}), (QStringList{"ทั้งหมด", "C", "A", "B"}));
  // Without a configured order the names keep the sequence they came in; they are not sorted by
  // letter.
  EXPECT_EQ(NaturalSortHelper::sortZones(names, {}), (QStringList{"ทั้งหมด", "B", "A", "C"}));
  EXPECT_EQ(NaturalSortHelper::sortZones({"B", "A"}, {"A", "A ", "B"}, QString()), (QStringList{"A", "B"}));
}

TEST(CurrencyHelper, Format) {
  struct Case {
    QVariant in;
    const char* out;
  };
  // Rounding to satang comes before the choice of decimals: 99.999 becomes 100.00 and loses them,
  // 99.994 stays 99.99. An amount that rounds to zero also loses its minus sign.
  const Case cases[] = {
      {.in = 1234.5, .out = "฿1,234.50"},
      {.in = -20, .out = "-฿20"},
      {.in = 99.999, .out = "฿100"},
      {.in = 99.994, .out = "฿99.99"},
      {.in = QStringLiteral("abc"), .out = "฿0"},
      {.in = QVariant(), .out = "฿0"},
      {.in = QStringLiteral(""), .out = "฿0"},
      {.in = QStringLiteral("12.30"), .out = "฿12.30"},
      {.in = 1234, .out = "฿1,234"},
      {.in = 0.5, .out = "฿0.50"},
      {.in = 0.004, .out = "฿0"},
      {.in = -0.004, .out = "฿0"},
      {.in = 1234567.05, .out = "฿1,234,567.05"},
      {.in = QStringLiteral("nan"), .out = "฿0"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CurrencyHelper::format(c.in), QString::fromUtf8(c.out)) << c.in.toString().toStdString();
  EXPECT_EQ(CurrencyHelper::formatSatang(-123456), QStringLiteral("-฿1,234.56"));
}

// The one baht-to-satang conversion, and the slip's own rule beside it: they
// part only on a half written in decimals that the double holds a hair low.
TEST(CurrencyHelper, SatangTable) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  constexpr double kInf = std::numeric_limits<double>::infinity();
  // The columns differ where the double lies just under the written half: 1.005 is held as
  // 1.00499..., so one gives 100 and the other 101. 2.675 is held low as well, but times 100 it
  // comes out as exactly 267.5, and both give 268.
  const struct {
    double baht;
    std::optional<qint64> held, written;
  } cases[] = {
      {12.5, 1250, 1250},
      {0.1 + 0.2, 30, 30},
      {574.0000000000001, 57400, 57400},
      {0.005, 1, 1},
      {-0.005, -1, -1},
      {-0.004, 0, 0},
      {1.005, 100, 101},
      {-1.005, -100, -101},
      {0.285, 28, 29},
      {2.675, 268, 268},
      {9.1e16, qint64(9.1e18), qint64(9.1e18)},
      {9.3e16, std::nullopt, std::nullopt},
      {-9.3e16, std::nullopt, std::nullopt},
      {kNaN, std::nullopt, std::nullopt},
      {kInf, std::nullopt, std::nullopt},
      {-kInf, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CurrencyHelper::satangOf(c.baht), c.held) << c.baht;
    // toSatang has no way to report failure and gives 0 where satangOf gives no value, so a caller
    // that must tell the two apart needs the latter.
    EXPECT_EQ(CurrencyHelper::toSatang(c.baht), c.held.value_or(0)) << c.baht;
    EXPECT_EQ(CurrencyHelper::satangAsWritten(c.baht), c.written) << c.baht;
  }
  // Beyond whole satang the screen's money shows whole baht.
  EXPECT_EQ(CurrencyHelper::format(9.3e16), QStringLiteral("฿93,000,000,000,000,000"));
  // 9.1e16 baht is 9.1e18 satang and still fits a 64 bit integer, whose limit is about 9.22e18;
  // 9.3e16 does not. Both sides of that limit must read alike.
  EXPECT_EQ(CurrencyHelper::format(9.1e16), QStringLiteral("฿91,000,000,000,000,000"));
}

TEST(ThaiBahtTextHelper, Table) {
  struct Case {
    double amount;
    const char* text;
  };
  // A final 1 is read เอ็ด after other digits, as in 11, 101 and 1001, but หนึ่ง when it stands
  // alone after the millions, as in 1000001. ล้าน repeats for each further six digits, so 10 to
  // the power of 12 is ล้านล้าน. Amounts that round to zero, and values that are not finite, read
  // as zero without a minus.
  const Case cases[] = {
      {.amount = 0, .text = "ศูนย์บาทถ้วน"},
      {.amount = 0.001, .text = "ศูนย์บาทถ้วน"},
      {.amount = 0.01, .text = "หนึ่งสตางค์"},
      {.amount = 0.5, .text = "ห้าสิบสตางค์"},
      {.amount = 1, .text = "หนึ่งบาทถ้วน"},
      {.amount = 11, .text = "สิบเอ็ดบาทถ้วน"},
      {.amount = 21.25, .text = "ยี่สิบเอ็ดบาทยี่สิบห้าสตางค์"},
      {.amount = 101, .text = "หนึ่งร้อยเอ็ดบาทถ้วน"},
      {.amount = 1001, .text = "หนึ่งพันเอ็ดบาทถ้วน"},
      {.amount = -1234.56, .text = "ลบหนึ่งพันสองร้อยสามสิบสี่บาทห้าสิบหกสตางค์"},
      {.amount = 2500000, .text = "สองล้านห้าแสนบาทถ้วน"},
      {.amount = 21000000, .text = "ยี่สิบเอ็ดล้านบาทถ้วน"},
      {.amount = 1000001, .text = "หนึ่งล้านหนึ่งบาทถ้วน"},
      {.amount = 5000011, .text = "ห้าล้านสิบเอ็ดบาทถ้วน"},
      {.amount = 1000000000005.0, .text = "หนึ่งล้านล้านห้าบาทถ้วน"},
      {.amount = -0.004, .text = "ศูนย์บาทถ้วน"},
      {.amount = 0.21, .text = "ยี่สิบเอ็ดสตางค์"},
      {.amount = std::nan(""), .text = "ศูนย์บาทถ้วน"},
      {.amount = std::numeric_limits<double>::infinity(), .text = "ศูนย์บาทถ้วน"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ThaiBahtTextHelper::toThaiBaht(c.amount), QString::fromUtf8(c.text)) << c.amount;
}

}  // namespace
