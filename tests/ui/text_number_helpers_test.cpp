#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

#include "core/currency_helper.h"
#include "core/natural_sort_helper.h"
#include "core/thai_baht_text_helper.h"

namespace {

int sgn(int v) { return (v > 0) - (v < 0); }

TEST(NaturalSortHelper, CompareTable) {
  struct Case {
    QString a, b;
    int expected;
  };
  const QString long1 = QString(25, u'9');                        // 25 nines
  const QString long2 = QStringLiteral("1") + QString(24, u'0');  // 10^24, fewer than 25 nines
  const Case cases[] = {
      {QStringLiteral("โต๊ะ 2"), QStringLiteral("โต๊ะ 10"), -1},
      {QStringLiteral("A2"), QStringLiteral("a10"), -1},
      {QStringLiteral("007"), QStringLiteral("7"), 0},
      {QStringLiteral(" B "), QStringLiteral("B"), 0},
      {QStringLiteral("A01"), QStringLiteral("a1"), 0},
      {QString(), QStringLiteral("A"), 1},
      {QStringLiteral("   "), QStringLiteral("z"), 1},
      {QStringLiteral("z"), QString(), -1},
      {QString(), QStringLiteral("  "), 0},
      {QStringLiteral("T") + long2, QStringLiteral("T") + long1, -1},
      {QStringLiteral("T") + long1 + QStringLiteral("1"), QStringLiteral("T") + long1, 1},
      {QStringLiteral("โต๊ะ 1"), QStringLiteral("โต๊ะ 1A"), -1},
      {QStringLiteral("1"), QStringLiteral("-"), 1},   // punctuation below the digit codes sorts first
      {QStringLiteral("1"), QStringLiteral("a"), -1},  // digits before letters
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sgn(NaturalSortHelper::compare(c.a, c.b)), c.expected)
        << c.a.toStdString() << " vs " << c.b.toStdString();
    EXPECT_EQ(sgn(NaturalSortHelper::compare(c.b, c.a)), -c.expected)
        << c.b.toStdString() << " vs " << c.a.toStdString();
  }
}

TEST(NaturalSortHelper, ParseSortOrder) {
  struct Case {
    QVariant in;
    std::optional<qint64> out;
  };
  const Case cases[] = {
      {QVariant(3.9), 3},
      {QVariant(-2.5), -2},
      {QVariant(QStringLiteral(" 12 ")), 12},
      {QVariant(QStringLiteral("3.0")), std::nullopt},
      {QVariant(7), 7},
      {QVariant(qint64(1) << 40), qint64(1) << 40},
      {QVariant(), std::nullopt},
      {QVariant(QStringLiteral("")), std::nullopt},
      {QVariant(QStringLiteral("abc")), std::nullopt},
      {QVariant(std::nan("")), std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(NaturalSortHelper::parseSortOrder(c.in), c.out) << c.in.toString().toStdString();
}

QStringList labels(const QList<QVariantMap>& rows) {
  QStringList out;
  for (const auto& r : rows) out << r.value("label").toString();
  return out;
}

TEST(NaturalSortHelper, SortTablesByOrderThenLabel) {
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
  EXPECT_EQ(NaturalSortHelper::sortZones(names, {"C", "ทั้งหมด", "A"}), (QStringList{"ทั้งหมด", "C", "A", "B"}));
  EXPECT_EQ(NaturalSortHelper::sortZones(names, {}), (QStringList{"ทั้งหมด", "B", "A", "C"}));
  EXPECT_EQ(NaturalSortHelper::sortZones({"B", "A"}, {"A", "A ", "B"}, QString()), (QStringList{"A", "B"}));
}

TEST(CurrencyHelper, Format) {
  struct Case {
    QVariant in;
    const char* out;
  };
  const Case cases[] = {
      {1234.5, "฿1,234.50"},
      {-20, "-฿20"},
      {99.999, "฿100"},
      {99.994, "฿99.99"},
      {QStringLiteral("abc"), "฿0"},
      {QVariant(), "฿0"},
      {QStringLiteral(""), "฿0"},
      {QStringLiteral("12.30"), "฿12.30"},
      {1234, "฿1,234"},
      {0.5, "฿0.50"},
      {0.004, "฿0"},
      {-0.004, "฿0"},
      {1234567.05, "฿1,234,567.05"},
      {QStringLiteral("nan"), "฿0"},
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
    EXPECT_EQ(CurrencyHelper::toSatang(c.baht), c.held.value_or(0)) << c.baht;
    EXPECT_EQ(CurrencyHelper::satangAsWritten(c.baht), c.written) << c.baht;
  }
  // Beyond whole satang the screen's money shows whole baht.
  EXPECT_EQ(CurrencyHelper::format(9.3e16), QStringLiteral("฿93,000,000,000,000,000"));
  EXPECT_EQ(CurrencyHelper::format(9.1e16), QStringLiteral("฿91,000,000,000,000,000"));
}

TEST(ThaiBahtTextHelper, Table) {
  struct Case {
    double amount;
    const char* text;
  };
  const Case cases[] = {
      {0, "ศูนย์บาทถ้วน"},
      {0.001, "ศูนย์บาทถ้วน"},
      {0.01, "หนึ่งสตางค์"},
      {0.5, "ห้าสิบสตางค์"},
      {1, "หนึ่งบาทถ้วน"},
      {11, "สิบเอ็ดบาทถ้วน"},
      {21.25, "ยี่สิบเอ็ดบาทยี่สิบห้าสตางค์"},
      {101, "หนึ่งร้อยเอ็ดบาทถ้วน"},
      {1001, "หนึ่งพันเอ็ดบาทถ้วน"},
      {-1234.56, "ลบหนึ่งพันสองร้อยสามสิบสี่บาทห้าสิบหกสตางค์"},
      {2500000, "สองล้านห้าแสนบาทถ้วน"},
      {21000000, "ยี่สิบเอ็ดล้านบาทถ้วน"},
      {1000001, "หนึ่งล้านหนึ่งบาทถ้วน"},
      {5000011, "ห้าล้านสิบเอ็ดบาทถ้วน"},
      {1000000000005.0, "หนึ่งล้านล้านห้าบาทถ้วน"},
      {-0.004, "ศูนย์บาทถ้วน"},
      {0.21, "ยี่สิบเอ็ดสตางค์"},
      {std::nan(""), "ศูนย์บาทถ้วน"},
      {std::numeric_limits<double>::infinity(), "ศูนย์บาทถ้วน"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ThaiBahtTextHelper::toThaiBaht(c.amount), QString::fromUtf8(c.text)) << c.amount;
}

}  // namespace
