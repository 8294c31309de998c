/*
 * Searches C++ source text for house-rule breaches by scanning characters and matching regular
 * expressions, without parsing the language. Two finders test the string literals that literalsOf
 * gathers; the other two look for a keyword in a copy with comments and literals blanked, follow
 * its brackets to the end of the construct, then read the original text at the same offsets. That
 * second path needs blankCommentsAndLiterals to keep the length and position of the code. The
 * finders share no mutable state, and their findings come in source order.
 */
#include "layout/source_conventions.h"

#include <QRegularExpression>

#include "layout/awaited_temporaries.h"

namespace qvlayout {

namespace {

int lineOf(const QString& s, qsizetype at) { return int(s.left(at).count(QLatin1Char('\n'))) + 1; }

// The index just past the bracket that closes the one at `open` in code whose
// comments and literals are blanked, or -1.
qsizetype pastClosing(const QString& code, qsizetype open) {
  // The caller must pass the offset of an opening bracket: whatever is neither a parenthesis nor a
  // brace is taken for a square bracket.
  const QChar o = code[open];
  const QChar c = o == QLatin1Char('(')   ? QLatin1Char(')')
                  : o == QLatin1Char('{') ? QLatin1Char('}')
                                          : QLatin1Char(']');
  // Depth counts one kind of bracket and leaves the others alone. For "{a{b}}" from 0 it goes 1,
  // 2, 1, 0, and the result is 6, one past the last brace.
  int depth = 0;
  for (qsizetype i = open; i < code.size(); ++i) {
    if (code[i] == o) ++depth;
    if (code[i] == c && --depth == 0) return i + 1;
  }
  return -1;
}

// The contents of the string literals in [from, to) of the source, joined;
// `from` lies in code (outside any comment or literal).
QString literalText(const QString& s, qsizetype from, qsizetype to) {
  QString out;
  qsizetype i = from;
  while (i < to) {
    const QChar c = s[i];
    // Past the range the next character is null, so a slash at its very end cannot start a
    // comment.
    const QChar next = i + 1 < to ? s[i + 1] : QChar();
    if (c == QLatin1Char('/') && next == QLatin1Char('/')) {
      const qsizetype e = s.indexOf(QLatin1Char('\n'), i);
      i = e < 0 ? to : e;
    } else if (c == QLatin1Char('/') && next == QLatin1Char('*')) {
      const qsizetype e = s.indexOf(QLatin1String("*/"), i + 2);
      // The R has already been stepped over as plain code, so a raw literal is known by looking
      // back from its quote. This branch must come before the one for ordinary quotes, which would
      // treat backslashes and inner quotes as special.
      i = e < 0 ? to : e + 2;
    } else if (c == QLatin1Char('"') && i > 0 && s[i - 1] == QLatin1Char('R')) {
      const qsizetype paren = s.indexOf(QLatin1Char('('), i);
      // The closing mark repeats the delimiter: R"x(...)x" ends at )x" and not at an earlier )".
      const QString close = QLatin1Char(')') + s.mid(i + 1, paren - i - 1) + QLatin1Char('"');
      const qsizetype e = paren < 0 ? -1 : s.indexOf(close, paren);
      if (e < 0) return out;
      // The space keeps neighbouring literals apart: "x" followed by "failed" gives "x failed ",
      // where a rule with word boundaries still sees the word.
      out += s.mid(paren + 1, e - paren - 1) + QLatin1Char(' ');
      i = e + close.size();
    } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
      // A backslash takes the character after it along, so an escaped quote does not end the
      // literal. A line break does end it, which keeps an unclosed quote from swallowing the lines
      // below.
      qsizetype e = i + 1;
      while (e < to && s[e] != c && s[e] != QLatin1Char('\n')) e += s[e] == QLatin1Char('\\') ? 2 : 1;
      // Character literals are stepped over but add nothing; without this branch the quote in '"'
      // would open a string.
      if (c == QLatin1Char('"')) out += s.mid(i + 1, e - i - 1) + QLatin1Char(' ');
      i = e + 1;
    } else {
      ++i;
    }
  }
  return out;
}

// The offset is that of the opening quote of the first part, and the text stays as the source
// spells it, with escapes undecoded.
struct Literal {
  qsizetype at = 0;
  QString text;
};

// The string literals of the source outside comments, in order; literals
// with only white space between them are one (the compiler joins them).
QList<Literal> literalsOf(const QString& s) {
  QList<Literal> out;
  // The offset just past the last literal added; -1 until there is one.
  qsizetype lastEnd = -1;
  qsizetype i = 0;
  const auto add = [&](qsizetype at, qsizetype end, const QString& text) {
    // "Bear" and "er " on two lines become one entry "Bearer " at the first one's offset. Anything
    // but white space between them, such as a comma, starts a new entry.
    if (lastEnd >= 0 && !out.isEmpty() && s.mid(lastEnd, at - lastEnd).trimmed().isEmpty())
      out.last().text += text;
    else
      out.append({at, text});
    lastEnd = end;
  };
  while (i < s.size()) {
    const QChar c = s[i];
    const QChar next = i + 1 < s.size() ? s[i + 1] : QChar();
    if (c == QLatin1Char('/') && next == QLatin1Char('/')) {
      const qsizetype e = s.indexOf(QLatin1Char('\n'), i);
      i = e < 0 ? s.size() : e;
    } else if (c == QLatin1Char('/') && next == QLatin1Char('*')) {
      const qsizetype e = s.indexOf(QLatin1String("*/"), i + 2);
      i = e < 0 ? s.size() : e + 2;
    } else if (c == QLatin1Char('"') && i > 0 && s[i - 1] == QLatin1Char('R')) {
      const qsizetype paren = s.indexOf(QLatin1Char('('), i);
      // A raw literal without its opening parenthesis or its closing mark ends the scan, and the
      // literals found so far are returned.
      if (paren < 0) break;
      const QString close = QLatin1Char(')') + s.mid(i + 1, paren - i - 1) + QLatin1Char('"');
      const qsizetype e = s.indexOf(close, paren);
      if (e < 0) break;
      add(i, e + close.size(), s.mid(paren + 1, e - paren - 1));
      i = e + close.size();
    } else if (c == QLatin1Char('\'')) {
      // Character literals are skipped by the same escape and line-end rules as strings, but are
      // not added.
      qsizetype e = i + 1;
      while (e < s.size() && s[e] != c && s[e] != QLatin1Char('\n')) e += s[e] == QLatin1Char('\\') ? 2 : 1;
      i = e + 1;
    } else if (c == QLatin1Char('"')) {
      qsizetype e = i + 1;
      while (e < s.size() && s[e] != c && s[e] != QLatin1Char('\n')) e += s[e] == QLatin1Char('\\') ? 2 : 1;
      add(i, e + 1, s.mid(i + 1, e - i - 1));
      i = e + 1;
    } else {
      ++i;
    }
  }
  return out;
}

QList<SourceFinding> literalsMatching(const QString& source, const QRegularExpression& rule) {
  QList<SourceFinding> found;
  // The rule sees the text with its white space intact; simplified() serves the report alone. A
  // joined literal is reported at the line of its first part.
  for (const Literal& l : literalsOf(source))
    if (rule.match(l.text).hasMatch()) found.append({lineOf(source, l.at), l.text.simplified()});
  return found;
}

}  // namespace

QList<SourceFinding> findHandWrittenStoreHeaders(const QString& source) {
  // The header names must fill the whole text, so "the x-brand-id header" passes, while "Bearer "
  // need only begin it. Case is ignored, as HTTP header names are.
  static const QRegularExpression header(QStringLiteral(R"(^(x-brand-id|x-pos-token)$|^Bearer )"),
                                         QRegularExpression::CaseInsensitiveOption);
  return literalsMatching(source, header);
}

QList<SourceFinding> findCatalogueSql(const QString& source) {
  // Case counts here: the keywords match in capitals. The closing word boundary lets "FROM
  // products_backup" pass, since an underscore is a word character, yet still catches "ON
  // products(barcode)".
  static const QRegularExpression sql(
      QStringLiteral(R"(\b(FROM|INTO|UPDATE|JOIN|TABLE|ON)\s+"?(products|categories|master_categories|tables|)"
                     R"(discounts|discount_products)\b)"));
  return literalsMatching(source, sql);
}

QList<SourceFinding> findFailuresLoggedAsDebug(const QString& source) {
  static const QRegularExpression debugCall(QStringLiteral(R"(\bqCDebug\s*\()"));
  // The word boundaries keep "failover" out, and "error" needs a colon after it. Unicode
  // properties make the boundaries treat Thai letters as word characters too.
  static const QRegularExpression failure(
      QString::fromUtf8(R"(❌|⚠|\bfailed\b|\berror\s*:|ไม่สำเร็จ|ล้มเหลว)"),
      QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
  const QString code = blankCommentsAndLiterals(source);
  QList<SourceFinding> found;
  for (auto it = debugCall.globalMatch(code); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    // The statement runs to the first semicolon at depth 0. The brackets of qCDebug(...) bring the
    // depth to 1 and back, and a semicolon inside a nested lambda's braces is passed over at depth
    // 1 or more.
    int depth = 0;
    qsizetype end = m.capturedStart();
    for (; end < code.size(); ++end) {
      const QChar c = code[end];
      if (c == QLatin1Char('(') || c == QLatin1Char('{') || c == QLatin1Char('[')) ++depth;
      if (c == QLatin1Char(')') || c == QLatin1Char('}') || c == QLatin1Char(']')) {
        if (--depth < 0) break;  // the end of an enclosing lambda or call
      }
      if (c == QLatin1Char(';') && depth == 0) break;
    }
    // Literals are taken from the source because the blanked copy has lost them. A variable named
    // failedCount or a comment within the statement therefore does not count.
    if (!failure.match(literalText(source, m.capturedStart(), end)).hasMatch()) continue;
    found.append(
        {lineOf(source, m.capturedStart()), source.mid(m.capturedStart(), end - m.capturedStart()).simplified()});
  }
  return found;
}

QList<SourceFinding> findSilentCatches(const QString& source) {
  static const QRegularExpression catchHead(QStringLiteral(R"(\bcatch\s*\()"));
  const QString code = blankCommentsAndLiterals(source);
  QList<SourceFinding> found;
  for (auto it = catchHead.globalMatch(code); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    // The match ends with the opening parenthesis, so capturedEnd() - 1 is its offset.
    const qsizetype head = pastClosing(code, m.capturedEnd() - 1);
    if (head < 0) continue;
    qsizetype open = head;
    while (open < code.size() && code[open].isSpace()) ++open;
    if (open >= code.size() || code[open] != QLatin1Char('{')) continue;
    // This lies one past the closing brace, hence the 2 taken off for the body's length: with "{}"
    // at 10 it is 12, and the body has length 0.
    const qsizetype close = pastClosing(code, open);
    if (close < 0) continue;
    // The source, not the blanked code: a comment in the body is its reason.
    if (!source.mid(open + 1, close - open - 2).trimmed().isEmpty()) continue;
    found.append(
        {lineOf(source, m.capturedStart()), source.mid(m.capturedStart(), close - m.capturedStart()).simplified()});
  }
  return found;
}

}  // namespace qvlayout
