#include "layout/awaited_temporaries.h"

#include <QRegularExpression>

namespace qvlayout {

namespace {

bool isIdentChar(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); }

// The index just past the bracket that closes the one at `open`, or -1.
qsizetype closingOf(const QString& s, qsizetype open) {
  const QChar o = s[open];
  const QChar c = o == QLatin1Char('(')   ? QLatin1Char(')')
                  : o == QLatin1Char('[') ? QLatin1Char(']')
                                          : QLatin1Char('}');
  int depth = 0;
  for (qsizetype i = open; i < s.size(); ++i) {
    if (s[i] == o) ++depth;
    if (s[i] == c && --depth == 0) return i + 1;
  }
  return -1;
}

qsizetype skipSpace(const QString& s, qsizetype i) {
  while (i < s.size() && s[i].isSpace()) ++i;
  return i;
}

// Template arguments `<...>` from `open`: the index past them when a call or
// a `::` follows (so the `<` was not a comparison), else -1.
qsizetype templateArgsEnd(const QString& s, qsizetype open) {
  int depth = 0;
  for (qsizetype i = open; i < s.size(); ++i) {
    const QChar c = s[i];
    if (c == QLatin1Char('<')) ++depth;
    if (c == QLatin1Char('>') && --depth == 0) {
      const qsizetype next = skipSpace(s, i + 1);
      if (next < s.size() && (s[next] == QLatin1Char('(') || s.mid(next, 2) == QLatin1String("::"))) return i + 1;
      return -1;
    }
    if (c == QLatin1Char(';') || c == QLatin1Char('{') || c == QLatin1Char('}')) return -1;
  }
  return -1;
}

struct Operand {
  qsizetype end = 0;
  bool temporary = false;  // holds a call other than std::move of a name
};

// The operand of a co_await, from `from` on: a postfix expression.
Operand readOperand(const QString& s, qsizetype from) {
  static const QRegularExpression movedName(
      QStringLiteral(R"(^std\s*::\s*move\s*\(\s*\*?\s*[A-Za-z_][\w]*(\s*(\.|->|::)\s*[A-Za-z_]\w*)*\s*\)$)"));
  Operand op;
  qsizetype i = skipSpace(s, from);
  const qsizetype start = i;
  while (i < s.size() && (s[i] == QLatin1Char('*') || s[i] == QLatin1Char('&') || s[i].isSpace())) ++i;
  bool sawCall = false;
  if (i < s.size() && s[i] == QLatin1Char('(')) {
    const qsizetype close = closingOf(s, i);
    if (close < 0) return {s.size(), true};
    sawCall = s.mid(i + 1, close - i - 2).contains(QLatin1Char('('));
    i = close;
  }
  for (;;) {
    const qsizetype at = i;
    while (i < s.size() && (isIdentChar(s[i]) || s[i] == QLatin1Char(':'))) ++i;
    const bool named = i > at;
    const qsizetype next = skipSpace(s, i);
    if (next >= s.size()) break;
    const QChar c = s[next];
    if (named && c == QLatin1Char('<')) {
      const qsizetype past = templateArgsEnd(s, next);
      if (past > 0) {
        i = past;
        continue;
      }
      break;
    }
    if (c == QLatin1Char('(') || c == QLatin1Char('[')) {
      const qsizetype close = closingOf(s, next);
      if (close < 0) return {s.size(), true};
      if (c == QLatin1Char('(')) sawCall = true;
      i = close;
      continue;
    }
    if (c == QLatin1Char('.')) {
      i = skipSpace(s, next + 1);
      continue;
    }
    if (s.mid(next, 2) == QLatin1String("->")) {
      i = skipSpace(s, next + 2);
      continue;
    }
    if (s.mid(next, 2) == QLatin1String("::")) {
      i = skipSpace(s, next + 2);
      continue;
    }
    break;
  }
  op.end = i;
  const QString text = s.mid(start, i - start).simplified();
  op.temporary = sawCall && !movedName.match(text).hasMatch();
  return op;
}

// Drops the control heads a statement may start with (`if (...)`, `else`,
// `while (...)`, `for (...)`, `do`, `case ...:`, `default:`).
QString withoutControlHeads(QString p) {
  static const QRegularExpression keywordHead(QStringLiteral(R"(^(else|do|try)\b)"));
  static const QRegularExpression parenHead(QStringLiteral(R"(^(if|while|for|switch)\b\s*(constexpr\b)?\s*(?=\())"));
  static const QRegularExpression labelHead(QStringLiteral(R"(^(case\b[^:?]*|default\s*):(?!:))"));
  for (;;) {
    p = p.trimmed();
    QRegularExpressionMatch m = keywordHead.match(p);
    if (m.hasMatch()) {
      p = p.mid(m.capturedLength());
      continue;
    }
    m = parenHead.match(p);
    if (m.hasMatch()) {
      const qsizetype close = closingOf(p, m.capturedLength());
      if (close < 0) return p;
      p = p.mid(close);
      continue;
    }
    m = labelHead.match(p);
    if (m.hasMatch()) {
      p = p.mid(m.capturedLength());
      continue;
    }
    return p;
  }
}

// Whether the statement text before a co_await leaves the await the whole of
// its statement: nothing, `co_return`, or a declaration or assignment `... =`.
bool wholeStatementPrefix(const QString& prefix) {
  const QString p = withoutControlHeads(prefix);
  if (p.isEmpty() || p == QLatin1String("co_return")) return true;
  if (!p.endsWith(QLatin1Char('='))) return false;
  if (p.size() >= 2 && QStringLiteral("=!<>+-*/%&|^").contains(p[p.size() - 2])) return false;
  return !p.contains(QLatin1Char('?')) && !p.contains(QLatin1String("&&")) && !p.contains(QLatin1String("||"));
}

// Where the statement holding `at` begins, or -1 when `at` lies inside an
// unclosed ( or [ (an argument list, a condition, a subexpression).
qsizetype statementStart(const QString& s, qsizetype at) {
  int depth = 0;  // brackets closed after this point, read backwards
  for (qsizetype i = at - 1; i >= 0; --i) {
    const QChar c = s[i];
    if (c == QLatin1Char(')') || c == QLatin1Char(']')) {
      ++depth;
    } else if (c == QLatin1Char('}')) {
      if (depth == 0) return i + 1;
      ++depth;
    } else if (c == QLatin1Char('(') || c == QLatin1Char('[') || c == QLatin1Char('{')) {
      if (depth == 0) return c == QLatin1Char('{') ? i + 1 : -1;
      --depth;
    } else if (c == QLatin1Char(';') && depth == 0) {
      return i + 1;
    }
  }
  return 0;
}

// Whether the co_await at `at` is evaluated only on some paths of its
// expression: a right operand of && or ||, or a branch of ?:. g++ 12 leaves
// the coroutine suspended for good when such an await is skipped, named task
// or not. Read backwards to the statement or condition that holds it; an
// operator counts when it stands on the await's own level or an enclosing
// one, outside other arguments and nested groups (`f(a && b, co_await t)`).
bool conditionallyEvaluated(const QString& s, qsizetype at) {
  static const QRegularExpression controlKeyword(QStringLiteral(R"((^|[^\w])(if|while|for|switch)\s*$)"));
  int depth = 0;         // groups closed after this point, read backwards
  bool blocked = false;  // a comma of this level was passed: what lies before it is another operand
  for (qsizetype i = at - 1; i >= 0; --i) {
    const QChar c = s[i];
    if (c == QLatin1Char(')') || c == QLatin1Char(']') || c == QLatin1Char('}')) {
      ++depth;
    } else if (c == QLatin1Char('(') || c == QLatin1Char('[') || c == QLatin1Char('{')) {
      if (depth > 0) {
        --depth;
        continue;
      }
      if (c == QLatin1Char('{')) return false;
      if (controlKeyword.match(s.mid(qMax<qsizetype>(0, i - 16), qMin<qsizetype>(i, 16))).hasMatch()) return false;
      blocked = false;  // out to the enclosing level
    } else if (depth == 0 && c == QLatin1Char(';')) {
      return false;
    } else if (depth == 0 && c == QLatin1Char(',')) {
      blocked = true;
    } else if (depth == 0 && !blocked) {
      if (c == QLatin1Char('?')) return true;
      const bool pair = i > 0 && s[i - 1] == c && (c == QLatin1Char('|') || c == QLatin1Char('&'));
      // `a && b` is spaced by the format; `auto&& x` and `T&&` are not operators.
      if (pair && c == QLatin1Char('|')) return true;
      if (pair && i > 1 && s[i - 2].isSpace()) return true;
      if (pair) --i;
    }
  }
  return false;
}

}  // namespace

QString blankCommentsAndLiterals(const QString& source) {
  QString out = source;
  const qsizetype n = out.size();
  auto blank = [&out](qsizetype from, qsizetype to) {
    for (qsizetype k = from; k < to && k < out.size(); ++k)
      if (out[k] != QLatin1Char('\n')) out[k] = QLatin1Char(' ');
  };
  qsizetype i = 0;
  while (i < n) {
    const QChar c = source[i];
    const QChar next = i + 1 < n ? source[i + 1] : QChar();
    if (c == QLatin1Char('/') && next == QLatin1Char('/')) {
      qsizetype e = source.indexOf(QLatin1Char('\n'), i);
      if (e < 0) e = n;
      blank(i, e);
      i = e;
      continue;
    }
    if (c == QLatin1Char('/') && next == QLatin1Char('*')) {
      qsizetype e = source.indexOf(QLatin1String("*/"), i + 2);
      e = e < 0 ? n : e + 2;
      blank(i, e);
      i = e;
      continue;
    }
    if (c == QLatin1Char('"')) {
      // A raw string: R"delim( ... )delim", with an optional u8, u, U or L.
      if (i > 0 && source[i - 1] == QLatin1Char('R') &&
          (i < 2 || !isIdentChar(source[i - 2]) || QStringLiteral("8uUL").contains(source[i - 2]))) {
        const qsizetype paren = source.indexOf(QLatin1Char('('), i);
        if (paren > 0) {
          const QString close = QLatin1Char(')') + source.mid(i + 1, paren - i - 1) + QLatin1Char('"');
          qsizetype e = source.indexOf(close, paren);
          e = e < 0 ? n : e + close.size();
          blank(i + 1, e - 1);
          i = e;
          continue;
        }
      }
      qsizetype e = i + 1;
      while (e < n && source[e] != QLatin1Char('"') && source[e] != QLatin1Char('\n'))
        e += source[e] == QLatin1Char('\\') ? 2 : 1;
      blank(i + 1, e);
      i = e + 1;
      continue;
    }
    if (c == QLatin1Char('\'')) {
      // A digit separator (1'000) is no literal: the word before it is a number.
      qsizetype word = i;
      while (word > 0 && isIdentChar(source[word - 1])) --word;
      if (word < i && source[word].isDigit()) {
        ++i;
        continue;
      }
      qsizetype e = i + 1;
      while (e < n && source[e] != QLatin1Char('\'') && source[e] != QLatin1Char('\n'))
        e += source[e] == QLatin1Char('\\') ? 2 : 1;
      blank(i + 1, e);
      i = e + 1;
      continue;
    }
    ++i;
  }
  return out;
}

QList<AwaitedTemporary> findAwaitedTemporaries(const QString& source) {
  static const QRegularExpression await(QStringLiteral(R"(\bco_await\b)"));
  const QString code = blankCommentsAndLiterals(source);
  QList<AwaitedTemporary> found;
  for (auto it = await.globalMatch(code); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    const qsizetype at = m.capturedStart();
    const Operand op = readOperand(code, m.capturedEnd());
    if (conditionallyEvaluated(code, at)) {
      found.append({int(code.left(at).count(QLatin1Char('\n'))) + 1, source.mid(at, op.end - at).simplified()});
      continue;
    }
    if (!op.temporary) continue;
    const qsizetype after = skipSpace(code, op.end);
    const bool endsStatement = after < code.size() && code[after] == QLatin1Char(';');
    const qsizetype start = statementStart(code, at);
    const bool whole = endsStatement && start >= 0 && wholeStatementPrefix(code.mid(start, at - start));
    if (whole) continue;
    found.append({int(code.left(at).count(QLatin1Char('\n'))) + 1, source.mid(at, op.end - at).simplified()});
  }
  return found;
}

}  // namespace qvlayout
