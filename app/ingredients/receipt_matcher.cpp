#include "ingredients/receipt_matcher.h"

#include <QHash>
#include <QRegularExpression>
#include <algorithm>
#include <cstdlib>
#include <optional>
#include <utility>
#include <vector>

#include "core/value_reader.h"
#include "ingredients/ingredient_rules.h"

namespace qv::ingredients {

namespace {

// Brand names and packing words that say nothing about what the thing is,
// taken out in this order.
const QStringList kMatcherFillerWords{"aro",   "เอโร่", "cp",    "ซีพี",    "betagro", "เบทาโกร",  "มรกต",
                                      "มิตรผล", "คนอร์", "รสดี",   "ทิพรส",  "ภูเขาทอง", "เด็กสมบูรณ์", "ตรา",
                                      "ยี่ห้อ",   "สด",   "แช่แข็ง", "เกรดa", "เกรดเอ",  "แพ็ค",      "กล่อง",
                                      "ถุง",    "ขวด",  "ขนาด",  "นำเข้า", "แท้",      "พิเศษ"};

struct MatcherUnitChoice {
  QString id, name, symbol;
  double conversion = 1;
};

MatcherUnitChoice matcherOptionOf(const QVariantMap& entry) {
  MatcherUnitChoice o;
  const QString unitId = read::text(entry.value("unit_id"));
  o.id = unitId.isEmpty() ? QStringLiteral("ingredient-unit:") + read::text(entry.value("id")) : unitId;
  const QVariantMap mu = entry.value("measurement_units").toMap();
  const QString unitName = read::text(entry.value("unit_name"));
  o.name = read::text(mu.value("name"));
  if (o.name.isEmpty()) o.name = unitName;
  o.symbol = read::text(mu.value("symbol"));
  if (o.symbol.isEmpty()) o.symbol = unitName;
  o.conversion = read::number(entry.value("conversion_to_base")).value_or(1);
  return o;
}

qsizetype matcherLength(const QString& s) { return ReceiptParserService::codePoints(s); }

}  // namespace

QString IngredientMatcher::normalizeName(const QString& name) {
  static const QRegularExpression amounts(
      QStringLiteral("[0-9]+(?:\\.[0-9]+)?\\s*(?:kg|g|กก|กรัม|ลิตร|ml|มล|ขวด|ซอง|ชิ้น|แผง)"));
  static const QRegularExpression multipliers(QStringLiteral("[@xX]\\s*[0-9]+"));
  static const QRegularExpression marks(QStringLiteral("[\\(\\)\\[\\]\\{\\}\\/\\-\\+\\*\\,]"));
  static const QRegularExpression blanks(QStringLiteral("\\s+"));
  QString t = name.toLower().trimmed();
  t.replace(amounts, QStringLiteral(" "));
  t.replace(multipliers, QStringLiteral(" "));
  t.replace(marks, QStringLiteral(" "));
  for (const QString& w : kMatcherFillerWords) t.replace(w, QStringLiteral(" "));
  t.replace(blanks, QStringLiteral(" "));
  return t.trimmed();
}

QSet<QString> IngredientMatcher::getBigrams(const QString& text) {
  QList<uint> cps;
  for (const uint c : text.toUcs4())
    if (!QChar::isSpace(c)) cps << c;
  QSet<QString> out;
  for (qsizetype i = 0; i + 1 < cps.size(); ++i)
    out.insert(QString::fromUcs4(reinterpret_cast<const char32_t*>(cps.constData() + i), 2));
  return out;
}

namespace {

// The unit as the matcher's own rule takes it: the label and the printed
// word contain one another.
bool matcherLabelFits(const QString& label, const QString& printed) {
  const QString l = label.toLower();
  return l.contains(printed) || printed.contains(l);
}

// Words that name one unit, as receipts print them and as the units are
// named and coded.
const QList<QStringList>& matcherUnitWords() {
  static const QList<QStringList> words{{"kg", "กก.", "กก", "กิโลกรัม", "กิโล"},
                                        {"g", "กรัม"},
                                        {"l", "ลิตร"},
                                        {"ml", "มล.", "มล", "มิลลิลิตร"},
                                        {"ขวด", "bottle"},
                                        {"แพ็ค", "pack"},
                                        {"ถุง", "bag"},
                                        {"ลัง", "crate"},
                                        {"ชิ้น", "piece"},
                                        {"ฟอง", "egg"}};
  return words;
}

}  // namespace

bool IngredientMatcher::namesUnit(const QString& name, const QString& symbol, const QString& printed) {
  const QString u = printed.trimmed().toLower();
  if (u.isEmpty()) return false;
  if (matcherLabelFits(symbol.isEmpty() ? name : symbol, u)) return true;
  for (const QStringList& same : matcherUnitWords())
    if (same.contains(u) && (same.contains(name.trimmed().toLower()) || same.contains(symbol.trimmed().toLower())))
      return true;
  return false;
}

namespace {

// Thai letters a receipt recogniser takes for one another (a loop, a notch or
// a tail apart in print), each with the one that stands for its group.
const QHash<QChar, QChar>& matcherLookalikes() {
  static const QHash<QChar, QChar> groups = [] {
    QHash<QChar, QChar> g;
    const QStringList sets{"ขชซฃ", "ดคตฅ", "บปษน", "ผฝ", "พฟ", "ถภ", "อฮ", "ไใ"};
    for (const QString& set : sets)
      for (const QChar c : set) g.insert(c, set.front());
    return g;
  }();
  return groups;
}

// What is left of a name when the recogniser's usual slips are put aside:
// no Thai vowel signs above or below the line, no tone marks, no marks that
// are not letters, and each look-alike letter as its group's.
QString matcherSkeleton(const QString& normalised) {
  QString out;
  for (const QChar c : ReceiptParserService::withoutThaiMarks(normalised))
    if (c.isLetter()) out += matcherLookalikes().value(c, c);
  return out;
}

// A name ready for comparing: normalised once, with its character pairs, as
// printed and as its skeleton.
struct MatcherName {
  QString text;
  qsizetype length = 0;
  QSet<QString> pairs;
  QString skeleton;
  QSet<QString> skeletonPairs;
};

MatcherName matcherPrepared(const QString& name) {
  MatcherName n;
  n.text = IngredientMatcher::normalizeName(name);
  n.length = matcherLength(n.text);
  n.pairs = IngredientMatcher::getBigrams(n.text);
  n.skeleton = matcherSkeleton(n.text);
  n.skeletonPairs = IngredientMatcher::getBigrams(n.skeleton);
  return n;
}

double matcherPairShare(const QSet<QString>& x, const QSet<QString>& y) {
  if (x.isEmpty() || y.isEmpty()) return 0;
  qsizetype both = 0;
  for (const QString& p : x) both += y.contains(p) ? 1 : 0;
  const qsizetype either = x.size() + y.size() - both;
  return either == 0 ? 0 : double(both) / double(either);
}

// Two names alike only once the recogniser's slips are put aside count a
// tenth less than the same likeness as printed, so that a name as printed
// wins over its look-alike. Only whole skeletons and their pairs are
// compared: a skeleton is short, and one inside another says little.
constexpr double kSkeletonWeight = 0.9;

// Whether `inner` stands in `outer` as whole letters: somewhere that ends
// before no vowel sign or tone mark of the letter it ends on, and begins
// after no leading vowel of the letter it begins on ("นม" is not in
// "หมึก" read as "หยนมึก": its ม there carries a vowel of its own). A name
// of two letters or fewer only as a word of its own or in a name at most
// twice as long ("นม" in "นมสค"): two letters inside a longer name say
// little ("Be", a misread Thai word, is not "Beef Mince").
bool matcherContainsWhole(const QString& outer, const QString& inner) {
  const auto mark = [](QChar c) { return c.category() == QChar::Mark_NonSpacing; };
  const auto leading = [](QChar c) { return c.unicode() >= 0x0E40 && c.unicode() <= 0x0E44; };
  const bool wordOnly = matcherLength(inner) <= 2 && matcherLength(outer) > 2 * matcherLength(inner);
  for (qsizetype at = outer.indexOf(inner); at >= 0; at = outer.indexOf(inner, at + 1)) {
    const qsizetype end = at + inner.size();
    if (wordOnly) {
      if ((at == 0 || outer.at(at - 1).isSpace()) && (end >= outer.size() || outer.at(end).isSpace())) return true;
      continue;
    }
    if ((end >= outer.size() || !mark(outer.at(end))) && (at == 0 || !leading(outer.at(at - 1)))) return true;
  }
  return false;
}

double matcherPrintedScore(const MatcherName& x, const MatcherName& y) {
  if (x.text == y.text) return 1.0;
  if (matcherContainsWhole(x.text, y.text) || matcherContainsWhole(y.text, x.text)) {
    const double lx = double(x.length), ly = double(y.length);
    return 0.7 + 0.3 * (qMin(lx, ly) / qMax(lx, ly));
  }
  return matcherPairShare(x.pairs, y.pairs);
}

double matcherScore(const MatcherName& x, const MatcherName& y) {
  if (x.text.isEmpty() || y.text.isEmpty()) return 0;
  const double printed = matcherPrintedScore(x, y);
  if (x.skeleton.isEmpty() || y.skeleton.isEmpty()) return printed;
  const double alike =
      kSkeletonWeight * (x.skeleton == y.skeleton ? 1.0 : matcherPairShare(x.skeletonPairs, y.skeletonPairs));
  return qMax(printed, alike);
}

// The fewest letters changed, added or dropped that make one skeleton of
// the other.
int matcherEdits(const QString& a, const QString& b) {
  std::vector<int> prev(size_t(b.size() + 1)), cur(size_t(b.size() + 1));
  for (qsizetype j = 0; j <= b.size(); ++j) prev[size_t(j)] = int(j);
  for (qsizetype i = 1; i <= a.size(); ++i) {
    cur[0] = int(i);
    for (qsizetype j = 1; j <= b.size(); ++j)
      cur[size_t(j)] = std::min(
          {prev[size_t(j)] + 1, cur[size_t(j - 1)] + 1, prev[size_t(j - 1)] + (a.at(i - 1) == b.at(j - 1) ? 0 : 1)});
    std::swap(prev, cur);
  }
  return prev[size_t(b.size())];
}

// Scores from a whole name (as printed, inside another, or its skeleton)
// stand at this or above; below it a score is the share of letter pairs.
constexpr double kWholeNameScore = 0.7;
// Two ingredients whose scores for a name found by its letter pairs are
// less than this apart are both as likely.
constexpr double kAmbiguousMargin = 0.1;

// How near by its letter pairs a read name holding a shorter ingredient's
// name must be to a longer ingredient built on that name to be the longer
// one: half its pairs.
constexpr double kCompoundPairShare = 0.5;

// A name whose skeleton is one letter off an ingredient's, or the
// ingredient's with two letters added side by side (a stroke read as
// letters of its own: "ปปฏลาตุก" for "ปลาดุก"), where the pairs of letters found nothing (a
// slip near the start of a name, or one that also moved its marks, breaks
// most of its pairs: "เภลือปัน" for "เกลือป่น"). Only for skeletons of five
// letters or more, where one letter is at most a fifth of the name, and
// only when no other ingredient, of any length, is as near to any of the
// line's readings: two names a letter apart are as likely the one as the
// other. The ingredient, the reading that found it and its score: the
// skeletons' likeness, less the share of the letters.
constexpr qsizetype kMinSkeletonForEdits = 5;

// Whether `outer` is `inner` with two letters side by side added (one
// stroke read as two letters of its own): two letters added apart, each
// somewhere in the name, are two slips, and a name scattered so holds many
// names' letters.
bool matcherTwoAddedTogether(const QString& inner, const QString& outer) {
  if (outer.size() != inner.size() + 2) return false;
  for (qsizetype at = 0; at + 2 <= outer.size(); ++at)
    if (QStringView(outer).left(at) == QStringView(inner).left(at) &&
        QStringView(outer).mid(at + 2) == QStringView(inner).mid(at))
      return true;
  return false;
}

struct MatcherNear {
  qsizetype ingredient, reading;
  double score;
};

std::optional<MatcherNear> matcherOneLetterOff(const QList<MatcherName>& readings, const QList<MatcherName>& names) {
  std::optional<MatcherNear> found;
  for (qsizetype r = 0; r < readings.size(); ++r) {
    const QString& read = readings.at(r).skeleton;
    if (read.size() < kMinSkeletonForEdits) continue;
    for (qsizetype k = 0; k < names.size(); ++k) {
      const QString& other = names.at(k).skeleton;
      if (other.isEmpty()) continue;
      const qsizetype added = read.size() - other.size();
      const bool oneOff = std::abs(added) <= 1 && matcherEdits(read, other) == 1;
      if (!oneOff && !(added == 2 && matcherTwoAddedTogether(other, read))) continue;
      if (other.size() < kMinSkeletonForEdits || (found && found->ingredient != k)) return std::nullopt;
      if (found) continue;
      const double longer = double(qMax(other.size(), read.size()));
      found = MatcherNear{k, r, kSkeletonWeight * (1.0 - double(oneOff ? 1 : added) / longer)};
    }
  }
  return found;
}

}  // namespace

double IngredientMatcher::calculateSimilarity(const QString& a, const QString& b) {
  return matcherScore(matcherPrepared(a), matcherPrepared(b));
}

QList<ScannedReceiptItem> IngredientMatcher::matchReceiptItems(const QList<QVariantMap>& ingredients,
                                                               const QList<ReceiptParsedItem>& items) {
  QList<ScannedReceiptItem> rows;
  // Each name is normalised once: the scores are those of calculateSimilarity.
  QList<MatcherName> names;
  names.reserve(ingredients.size());
  for (const QVariantMap& ing : ingredients) names << matcherPrepared(read::text(ing.value("name")));
  for (const ReceiptParsedItem& item : items) {
    if (item.isDiscount) continue;
    const QVariantMap* best = nullptr;
    double bestScore = 0;
    QString bestName = item.name;
    // The name as read first; another reading's name only where it fits an
    // ingredient better.
    QStringList readNames{item.name};
    readNames << item.otherNames;
    QList<MatcherName> prepared;
    for (const QString& readName : readNames) prepared << matcherPrepared(readName);
    qsizetype bestAt = -1, bestReading = 0;
    bool compound = false;
    for (qsizetype r = 0; r < prepared.size(); ++r)
      for (qsizetype k = 0; k < ingredients.size(); ++k) {
        const double s = matcherScore(prepared.at(r), names.at(k));
        if (s > bestScore) bestScore = s, bestAt = k, bestReading = r;
      }
    if (bestAt >= 0) {
      // A read name that holds a shorter ingredient's name whole ("เนย" in
      // "เนยถั่ว" misread) and reads near, by its letter pairs, to a longer
      // ingredient whose name is built on that one is the longer one: it
      // explains the letters the shorter leaves over.
      const MatcherName& read = prepared.at(bestReading);
      const QString& inner = names.at(bestAt).text;
      if (read.text != inner && matcherContainsWhole(read.text, inner)) {
        double nearest = kCompoundPairShare;
        for (qsizetype k = 0; k < ingredients.size(); ++k) {
          const MatcherName& longer = names.at(k);
          if (longer.length <= names.at(bestAt).length || !matcherContainsWhole(longer.text, inner)) continue;
          const double share = qMax(matcherPairShare(read.pairs, longer.pairs),
                                    kSkeletonWeight * matcherPairShare(read.skeletonPairs, longer.skeletonPairs));
          if (share >= nearest) nearest = share, bestAt = k, bestScore = share, compound = true;
        }
      }
      best = &ingredients.at(bestAt);
      bestName = readNames.at(bestReading);
    }
    // A name found only by its letter pairs, about as near to another
    // ingredient ("ปีกไก่" misread is as near to "อกไก่"): none, for the
    // review to ask; a wrong ingredient would book stock to it.
    if (best && !compound && bestScore < kWholeNameScore)
      for (qsizetype k = 0; k < ingredients.size() && best; ++k) {
        if (k == bestAt || names.at(k).text == names.at(bestAt).text) continue;
        for (const MatcherName& read : prepared) {
          const double rival = matcherScore(read, names.at(k));
          if (rival >= kMinScore && rival > bestScore - kAmbiguousMargin) {
            best = nullptr;
            break;
          }
        }
      }
    if (bestScore < kMinScore) {
      if (const auto near = matcherOneLetterOff(prepared, names); near && near->score > bestScore) {
        bestScore = near->score;
        best = &ingredients.at(near->ingredient);
        bestName = readNames.at(near->reading);
      }
    }
    ScannedReceiptItem row;
    row.receiptRawName = bestScore >= kMinScore ? bestName : item.name;
    row.quantity = item.quantity > 0 ? item.quantity : 1;
    row.unitCost = item.unitPrice ? *item.unitPrice : item.price / row.quantity;
    row.lineTotal = item.price;
    row.matchScore = bestScore;
    if (item.unit && !item.unit->trimmed().isEmpty()) row.receiptUnit = item.unit->trimmed();
    if (best && bestScore >= kMinScore) {
      row.ingredient = *best;
      const QList<QVariantMap> entries = unitsOf(*best);
      std::optional<MatcherUnitChoice> chosen;
      const QString u = item.unit.value_or(QString()).trimmed().toLower();
      if (!u.isEmpty()) {
        for (const QVariantMap& e : entries) {
          const MatcherUnitChoice o = matcherOptionOf(e);
          if (matcherLabelFits(o.symbol.isEmpty() ? o.name : o.symbol, u)) {
            chosen = o;
            break;
          }
        }
      }
      const bool printedFits = chosen.has_value();
      if (!chosen)
        for (const QVariantMap& e : entries)
          if (e.value("is_default_purchase_unit").typeId() == QMetaType::Bool &&
              e.value("is_default_purchase_unit").toBool()) {
            chosen = matcherOptionOf(e);
            break;
          }
      if (!chosen) {
        MatcherUnitChoice base;
        const QString baseId = read::text(best->value("base_unit_id"));
        base.id = baseId.isEmpty() ? QStringLiteral("base:") + read::text(best->value("id")) : baseId;
        base.name = read::text(best->value("base_unit"));
        if (base.name.isEmpty()) base.name = QStringLiteral("หน่วย");
        base.symbol = base.name;
        chosen = base;
      }
      row.unitId = chosen->id;
      row.unitName = chosen->name;
      row.unitSymbol = chosen->symbol;
      row.conversionToBase = chosen->conversion;
      // "2 ขวด" for an ingredient bought by the litre is not 2 litres: the
      // stand-in unit is marked, unless it names the printed unit itself.
      row.unitUnconfirmed = !u.isEmpty() && !printedFits && !namesUnit(chosen->name, chosen->symbol, u);
    }
    rows << row;
  }
  return rows;
}

}  // namespace qv::ingredients
