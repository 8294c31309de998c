#include "layout/member_reads_after_await.h"

#include <QRegularExpression>

#include "layout/awaited_temporaries.h"

namespace qvlayout {

namespace {

struct Token {
  QString text;
  int line = 0;
  bool ident = false;
};

bool identStart(QChar c) { return c.isLetter() || c == QLatin1Char('_'); }
bool identChar(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); }

// Identifiers, numbers and punctuation; "->", "::", "&&", "||" and "=="
// stay whole, ">>" is two closing angle brackets.
QList<Token> tokenize(const QString& code) {
  QList<Token> out;
  int line = 1;
  const qsizetype n = code.size();
  for (qsizetype i = 0; i < n;) {
    const QChar c = code[i];
    if (c == QLatin1Char('\n')) {
      ++line;
      ++i;
      continue;
    }
    if (c.isSpace()) {
      ++i;
      continue;
    }
    if (c == QLatin1Char('#')) {  // a preprocessor line
      while (i < n && code[i] != QLatin1Char('\n')) ++i;
      continue;
    }
    if (identStart(c)) {
      qsizetype e = i;
      while (e < n && identChar(code[e])) ++e;
      out.append({code.mid(i, e - i), line, true});
      i = e;
      continue;
    }
    if (c.isDigit()) {
      qsizetype e = i;
      while (e < n && (identChar(code[e]) || code[e] == QLatin1Char('.') || code[e] == QLatin1Char('\''))) ++e;
      out.append({code.mid(i, e - i), line, false});
      i = e;
      continue;
    }
    const QString two = code.mid(i, 2);
    if (two == QLatin1String("->") || two == QLatin1String("::") || two == QLatin1String("&&") ||
        two == QLatin1String("||") || two == QLatin1String("==") || two == QLatin1String("!=")) {
      out.append({two, line, false});
      i += 2;
      continue;
    }
    out.append({QString(c), line, false});
    ++i;
  }
  return out;
}

// The index of the token that closes the bracket at `open`, or -1.
qsizetype closing(const QList<Token>& t, qsizetype open) {
  const QString o = t[open].text;
  const QString c = o == QLatin1String("(")   ? QStringLiteral(")")
                    : o == QLatin1String("[") ? QStringLiteral("]")
                                              : QStringLiteral("}");
  int depth = 0;
  for (qsizetype i = open; i < t.size(); ++i) {
    if (t[i].text == o) ++depth;
    if (t[i].text == c && --depth == 0) return i;
  }
  return -1;
}

// Past the template arguments that open at `open` ("<"), or -1.
qsizetype pastAngles(const QList<Token>& t, qsizetype open) {
  int depth = 0;
  for (qsizetype i = open; i < t.size(); ++i) {
    if (t[i].text == QLatin1String("<")) ++depth;
    if (t[i].text == QLatin1String(">") && --depth == 0) return i + 1;
    if (t[i].text == QLatin1String(";") || t[i].text == QLatin1String("{")) return -1;
  }
  return -1;
}

const QSet<QString>& keywords() {
  static const QSet<QString> k{
      "alignas",   "auto",     "bool",     "break",       "case",     "catch",    "char",     "class",    "const",
      "constexpr", "continue", "co_await", "co_return",   "co_yield", "decltype", "default",  "delete",   "do",
      "double",    "else",     "emit",     "enum",        "explicit", "false",    "float",    "for",      "friend",
      "goto",      "if",       "inline",   "int",         "long",     "mutable",  "new",      "noexcept", "nullptr",
      "operator",  "override", "private",  "protected",   "public",   "return",   "short",    "signals",  "signed",
      "sizeof",    "slots",    "static",   "static_cast", "struct",   "switch",   "template", "this",     "throw",
      "true",      "try",      "typedef",  "typename",    "union",    "unsigned", "using",    "virtual",  "void",
      "volatile",  "while",    "final",    "Q_SIGNALS",   "Q_SLOTS",  "Q_EMIT"};
  return k;
}

// One declaration of a class body, as tokens: the names it declares.
void takeDeclaration(const QList<Token>& d, const QString& className, QSet<QString>& into) {
  if (d.isEmpty()) return;
  static const QSet<QString> skipFirst{"using",  "typedef", "friend",        "enum",    "class",
                                       "struct", "union",   "static_assert", "template"};
  if (skipFirst.contains(d.first().text)) return;
  int angle = 0;
  qsizetype paren = -1, stop = d.size();
  bool isStatic = false;
  for (qsizetype i = 0; i < d.size(); ++i) {
    const QString& s = d[i].text;
    if (s == QLatin1String("static")) isStatic = true;
    if (s == QLatin1String("<")) ++angle;
    if (s == QLatin1String(">") && angle > 0) --angle;
    if (angle > 0) continue;
    if (s == QLatin1String("(") && paren < 0 && stop == d.size()) paren = i;
    if ((s == QLatin1String("=") || s == QLatin1String("{") || s == QLatin1String("[") || s == QLatin1String(":")) &&
        stop == d.size() && paren < 0)
      stop = i;
  }
  if (isStatic) {
    // A service of the whole run: its coroutines cannot outlive it.
    if (paren >= 1 && d[paren - 1].text == QLatin1String("instance")) into.insert(QStringLiteral("#whole-run"));
    return;
  }
  if (paren >= 0) {
    // A member function: the name before its parameters (no constructor,
    // destructor or operator).
    if (paren == 0 || !d[paren - 1].ident) return;
    const QString name = d[paren - 1].text;
    if (name == className || keywords().contains(name)) return;
    if (paren >= 2 && (d[paren - 2].text == QLatin1String("~") || d[paren - 2].text == QLatin1String("operator")))
      return;
    // A macro's call (Q_PROPERTY and the like) is not a declaration.
    if (paren == 1 && name.startsWith(QLatin1String("Q_"))) return;
    into.insert(name);
    return;
  }
  // Data members: the name before the initializer, and before each comma.
  angle = 0;
  for (qsizetype i = 0; i < stop; ++i) {
    const QString& s = d[i].text;
    if (s == QLatin1String("<")) ++angle;
    if (s == QLatin1String(">") && angle > 0) --angle;
    const bool end = i + 1 == stop || (angle == 0 && i + 1 < stop && d[i + 1].text == QLatin1String(","));
    if (end && d[i].ident && !keywords().contains(s) && i > 0) into.insert(s);
  }
}

void readClassBody(const QList<Token>& t, qsizetype open, qsizetype close, const QString& className,
                   QSet<QString>& into) {
  QList<Token> decl;
  for (qsizetype i = open + 1; i < close; ++i) {
    const QString& s = t[i].text;
    // Access sections ("public:", "signals:", "public slots:").
    if (t[i].ident && i + 1 < close && t[i + 1].text == QLatin1String(":") &&
        (s == QLatin1String("public") || s == QLatin1String("private") || s == QLatin1String("protected") ||
         s == QLatin1String("signals") || s == QLatin1String("slots") || s == QLatin1String("Q_SIGNALS"))) {
      decl.clear();
      ++i;
      continue;
    }
    if (t[i].ident &&
        (s == QLatin1String("public") || s == QLatin1String("private") || s == QLatin1String("protected")) &&
        i + 2 < close && t[i + 1].text == QLatin1String("slots")) {
      decl.clear();
      i += 2;
      continue;
    }
    // Macros without a semicolon (Q_OBJECT, Q_PROPERTY(...)).
    if (decl.isEmpty() && t[i].ident && s.startsWith(QLatin1String("Q_"))) {
      if (i + 1 < close && t[i + 1].text == QLatin1String("(")) i = closing(t, i + 1);
      continue;
    }
    if (s == QLatin1String("(") || s == QLatin1String("[")) {
      const qsizetype e = closing(t, i);
      if (e < 0) return;
      for (qsizetype k = i; k <= e; ++k) decl.append(t[k]);
      i = e;
      continue;
    }
    if (s == QLatin1String("{")) {
      const qsizetype e = closing(t, i);
      if (e < 0) return;
      bool function = false;
      int angle = 0;
      for (const Token& d : decl) {
        if (d.text == QLatin1String("<")) ++angle;
        if (d.text == QLatin1String(">") && angle > 0) --angle;
        if (angle == 0 && d.text == QLatin1String("(")) function = true;
      }
      const bool nestedType =
          !decl.isEmpty() &&
          (decl.first().text == QLatin1String("struct") || decl.first().text == QLatin1String("class") ||
           decl.first().text == QLatin1String("enum") || decl.first().text == QLatin1String("union"));
      if (function) {
        takeDeclaration(decl, className, into);
        decl.clear();
        i = e;
        if (i + 1 < close && t[i + 1].text == QLatin1String(";")) ++i;
        continue;
      }
      if (nestedType) {
        decl.clear();
        i = e;
        // A declarator after the nested type ("struct { ... } name;") is not followed.
        while (i + 1 < close && t[i + 1].text != QLatin1String(";")) ++i;
        ++i;
        continue;
      }
      // A braced initializer of a data member.
      for (qsizetype k = i; k <= e; ++k) decl.append(t[k]);
      i = e;
      continue;
    }
    if (s == QLatin1String(";")) {
      takeDeclaration(decl, className, into);
      decl.clear();
      continue;
    }
    decl.append(t[i]);
  }
}

struct Coroutine {
  QString className, name;
  qsizetype paramsOpen = 0, bodyOpen = 0, bodyClose = 0;
};

QList<Coroutine> memberCoroutines(const QList<Token>& t, const QHash<QString, QString>& aliases) {
  QList<Coroutine> out;
  for (qsizetype i = 0; i + 3 < t.size(); ++i) {
    if (t[i].text != QLatin1String("QCoro") || t[i + 1].text != QLatin1String("::") ||
        t[i + 2].text != QLatin1String("Task") || t[i + 3].text != QLatin1String("<"))
      continue;
    qsizetype k = pastAngles(t, i + 3);
    if (k < 0) continue;
    // Class::name( with any namespace before the class.
    QStringList path;
    while (k + 1 < t.size() && t[k].ident && t[k + 1].text == QLatin1String("::")) {
      path << t[k].text;
      k += 2;
    }
    if (path.isEmpty() || k + 1 >= t.size() || !t[k].ident || t[k + 1].text != QLatin1String("(")) continue;
    Coroutine c;
    c.className = aliases.value(path.last(), path.last());
    c.name = t[k].text;
    c.paramsOpen = k + 1;
    const qsizetype params = closing(t, k + 1);
    if (params < 0) continue;
    qsizetype b = params + 1;
    while (b < t.size() && t[b].text != QLatin1String("{") && t[b].text != QLatin1String(";")) ++b;
    if (b >= t.size() || t[b].text != QLatin1String("{")) continue;
    c.bodyOpen = b;
    c.bodyClose = closing(t, b);
    if (c.bodyClose < 0) continue;
    out.append(c);
    i = c.bodyClose;
  }
  return out;
}

// Whether the tokens (a condition) are `!NAME || ...` at their top level,
// or `NAME && ...`, for one of the guards.
enum class GuardKind { none, exitsWhenGone, runsWhileAlive };
GuardKind guardOf(const QList<Token>& t, qsizetype from, qsizetype to, const QSet<QString>& guards) {
  bool anyAnd = false, anyOr = false, negated = false;
  int depth = 0;
  for (qsizetype i = from; i < to; ++i) {
    const QString& s = t[i].text;
    if (s == QLatin1String("(") || s == QLatin1String("[")) ++depth;
    if (s == QLatin1String(")") || s == QLatin1String("]")) --depth;
    if (depth != 0) continue;
    if (s == QLatin1String("&&")) anyAnd = true;
    if (s == QLatin1String("||")) anyOr = true;
    // An operand `!NAME` (begins the condition or follows ||).
    const bool operandStart = i == from || t[i - 1].text == QLatin1String("||");
    if (operandStart && s == QLatin1String("!") && i + 1 < to && guards.contains(t[i + 1].text)) {
      const bool bare = i + 2 == to || t[i + 2].text == QLatin1String("||");
      if (bare) negated = true;
    }
  }
  if (negated && !anyAnd) return GuardKind::exitsWhenGone;
  const bool startsAlive = guards.contains(t[from].text) && (from + 1 == to || t[from + 1].text == QLatin1String("&&"));
  if (startsAlive && !anyOr) return GuardKind::runsWhileAlive;
  return GuardKind::none;
}

// The end (the last token) of the statement that begins at `from`.
qsizetype statementEnd(const QList<Token>& t, qsizetype from, qsizetype limit) {
  if (from >= limit) return limit;
  if (t[from].text == QLatin1String("{")) return closing(t, from);
  if (t[from].text == QLatin1String("if") || t[from].text == QLatin1String("while") ||
      t[from].text == QLatin1String("for")) {
    const qsizetype cond = from + 1 < limit && t[from + 1].text == QLatin1String("(") ? closing(t, from + 1) : from;
    qsizetype end = statementEnd(t, cond + 1, limit);
    if (t[from].text == QLatin1String("if") && end + 1 < limit && t[end + 1].text == QLatin1String("else"))
      end = statementEnd(t, end + 2, limit);
    return end;
  }
  int depth = 0;
  for (qsizetype i = from; i < limit; ++i) {
    const QString& s = t[i].text;
    if (s == QLatin1String("(") || s == QLatin1String("[") || s == QLatin1String("{")) ++depth;
    if (s == QLatin1String(")") || s == QLatin1String("]") || s == QLatin1String("}")) --depth;
    if (depth == 0 && s == QLatin1String(";")) return i;
  }
  return limit;
}

// Whether the statement from..to leaves the coroutine on every path it takes
// to its end: a co_return, or a block whose last statement is one.
bool exits(const QList<Token>& t, qsizetype from, qsizetype to) {
  if (from > to) return false;
  if (t[from].text == QLatin1String("co_return")) return true;
  if (t[from].text != QLatin1String("{")) return false;
  // The last statement of the block.
  qsizetype last = -1;
  for (qsizetype i = from + 1; i < to;) {
    last = i;
    i = statementEnd(t, i, to) + 1;
  }
  return last >= 0 && exits(t, last, statementEnd(t, last, to));
}

bool declaresLocal(const QList<Token>& t, qsizetype i, qsizetype from) {
  // TYPE NAME followed by = ( { ; : , ) — preceded by a type's last token.
  if (i <= from || i + 1 >= t.size()) return false;
  const QString& next = t[i + 1].text;
  static const QSet<QString> after{"=", "(", "{", ";", ":", ",", ")", "["};
  if (!after.contains(next)) return false;
  const Token& before = t[i - 1];
  static const QSet<QString> notTypes{"return", "co_return", "co_await", "emit", "else",   "case",  "new",
                                      "delete", "throw",     "do",       "goto", "Q_EMIT", "sizeof"};
  if (before.ident) return !notTypes.contains(before.text);
  if (before.text == QLatin1String(">")) return true;
  // `Type& name`, `Type* name`: a type before the mark, not `(*name)` or `a & name`.
  if (before.text != QLatin1String("&") && before.text != QLatin1String("*")) return false;
  if (i - 2 <= from) return false;
  const Token& type = t[i - 2];
  return (type.ident && !notTypes.contains(type.text)) || type.text == QLatin1String(">");
}

}  // namespace

ClassMembers classMembers(const QString& source) {
  const QList<Token> t = tokenize(blankCommentsAndLiterals(source));
  ClassMembers out;
  for (qsizetype i = 0; i + 1 < t.size(); ++i) {
    if (t[i].text != QLatin1String("class") && t[i].text != QLatin1String("struct")) continue;
    if (i > 0 && (t[i - 1].text == QLatin1String("enum") || t[i - 1].text == QLatin1String("friend"))) continue;
    // The name: the last identifier before a base list or the body.
    QString name;
    qsizetype k = i + 1;
    for (; k < t.size(); ++k) {
      const QString& s = t[k].text;
      if (s == QLatin1String("{") || s == QLatin1String(";") || s == QLatin1String(":") || s == QLatin1String("(") ||
          s == QLatin1String("<") || s == QLatin1String(">") || s == QLatin1String(","))
        break;
      if (t[k].ident && s != QLatin1String("final") && !s.startsWith(QLatin1String("Q_"))) name = s;
    }
    if (name.isEmpty() || k >= t.size() || t[k].text == QLatin1String(";") || t[k].text == QLatin1String("(") ||
        t[k].text == QLatin1String(">") || t[k].text == QLatin1String(","))
      continue;
    while (k < t.size() && t[k].text != QLatin1String("{") && t[k].text != QLatin1String(";")) ++k;
    if (k >= t.size() || t[k].text != QLatin1String("{")) continue;
    const qsizetype close = closing(t, k);
    if (close < 0) continue;
    readClassBody(t, k, close, name, out[name]);
  }
  return out;
}

QList<MemberReadAfterAwait> findMemberReadsAfterAwait(const QString& source, const ClassMembers& members) {
  const QList<Token> t = tokenize(blankCommentsAndLiterals(source));
  QHash<QString, QString> aliases;
  static const QRegularExpression alias(QStringLiteral(R"(\busing\s+(\w+)\s*=\s*(?:[\w]+\s*::\s*)*(\w+)\s*;)"));
  for (auto it = alias.globalMatch(blankCommentsAndLiterals(source)); it.hasNext();) {
    const auto m = it.next();
    aliases.insert(m.captured(1), m.captured(2));
  }
  QList<MemberReadAfterAwait> found;
  for (const Coroutine& c : memberCoroutines(t, aliases)) {
    const QSet<QString> memberNames = members.value(c.className);
    if (memberNames.isEmpty() || memberNames.contains(QStringLiteral("#whole-run"))) continue;
    QSet<QString> locals, guards, reported;
    // Parameters; a QPointer or a shared flag handed in is a guard.
    const qsizetype paramsClose = closing(t, c.paramsOpen);
    bool guardType = false;
    for (qsizetype i = c.paramsOpen + 1; i < paramsClose; ++i) {
      if (t[i].text == QLatin1String("QPointer") || t[i].text == QLatin1String("shared_ptr")) guardType = true;
      if (t[i].text == QLatin1String(",")) guardType = false;
      if (t[i].ident && (t[i + 1].text == QLatin1String(",") || t[i + 1].text == QLatin1String(")") ||
                         t[i + 1].text == QLatin1String("="))) {
        locals.insert(t[i].text);
        if (guardType) guards.insert(t[i].text);
      }
    }

    // Whether the object may be gone at the token being read.
    bool unsafe = false;
    // Where an await takes effect: past its operand, which is evaluated
    // before the coroutine waits.
    qsizetype awaitTakesEffect = -1;
    // Where a guard's statement ends: past it the object is known to live.
    QList<qsizetype> guardEnds;
    // An if (its branch, then its else) or a try (its block, then its
    // catches): each branch starts from the state before it, and past the
    // last one the object may be gone when it may be on any branch that goes
    // on.
    struct Branches {
      QList<qsizetype> ends;     // the last token of each branch
      QList<bool> exitsOf;       // each branch leaves the coroutine
      bool before = false;       // the state before the first branch
      bool fromAny = false;      // try: a catch starts from any point of the block
      bool firstAlive = false;   // the first branch runs only while the object lives
      bool fallsThrough = true;  // an if without else: no branch may be taken
      int at = 0;                // the branch being read
      bool goesOn = false;       // the state past the branches so far
      bool awaited = false;      // an await was read inside
    };
    QList<Branches> open;
    const auto report = [&](qsizetype i, const QString& what) {
      if (reported.contains(what)) return;
      reported.insert(what);
      found.append({t[i].line, c.className + QStringLiteral("::") + c.name + QStringLiteral(": ") + what});
    };
    const auto awaitRead = [&] {
      for (Branches& b : open) b.awaited = true;
    };
    for (qsizetype i = c.bodyOpen + 1; i < c.bodyClose; ++i) {
      if (awaitTakesEffect >= 0 && i >= awaitTakesEffect) {
        unsafe = true;
        awaitTakesEffect = -1;
      }
      while (!guardEnds.isEmpty() && i > guardEnds.first()) {
        guardEnds.removeFirst();
        unsafe = false;
      }
      while (!open.isEmpty() && i > open.last().ends[open.last().at]) {
        Branches& b = open.last();
        if (!b.exitsOf[b.at]) b.goesOn = b.goesOn || unsafe;
        if (b.at + 1 < b.ends.size()) {
          ++b.at;
          unsafe = b.before || (b.fromAny && b.awaited);
          // Past the "else" or the catch's head.
          while (i < c.bodyClose && (t[i].text == QLatin1String("else") || t[i].text == QLatin1String("catch"))) {
            if (t[i].text == QLatin1String("catch"))
              i = closing(t, i + 1) + 1;
            else
              ++i;
          }
          break;
        }
        const bool result = b.goesOn || (b.fallsThrough && b.before);
        const bool awaited = b.awaited;
        open.removeLast();
        unsafe = result;
        if (awaited) awaitRead();
      }
      if (i >= c.bodyClose) break;
      const QString& s = t[i].text;
      // A lambda that is a coroutine of its own.
      if (s == QLatin1String("->") && i + 3 < c.bodyClose && t[i + 1].text == QLatin1String("QCoro") &&
          t[i + 2].text == QLatin1String("::") && t[i + 3].text == QLatin1String("Task")) {
        qsizetype b = i;
        while (b < c.bodyClose && t[b].text != QLatin1String("{")) ++b;
        const qsizetype e = closing(t, b);
        if (e < 0) break;
        i = e;
        continue;
      }
      // The coroutine holds a share of its object: it cannot be destroyed
      // under it.
      if (s == QLatin1String("shared_from_this") && !unsafe) break;
      // QPointer<X> name(this), name{this}, name = this.
      if (s == QLatin1String("QPointer") && i + 1 < c.bodyClose && t[i + 1].text == QLatin1String("<")) {
        const qsizetype k = pastAngles(t, i + 1);
        if (k > 0 && k + 2 < c.bodyClose && t[k].ident &&
            (t[k + 2].text == QLatin1String("this") || t[k + 1].text == QLatin1String("="))) {
          guards.insert(t[k].text);
          locals.insert(t[k].text);
          i = k;
          continue;
        }
      }
      if (s == QLatin1String("co_await")) {
        // `member = co_await ...`: the store happens once it resumes.
        for (qsizetype b = i - 1; b >= c.bodyOpen; --b) {
          const QString& p = t[b].text;
          if (p == QLatin1String(";") || p == QLatin1String("{") || p == QLatin1String("}")) {
            const qsizetype first = b + 1;
            if (first + 1 < i && t[first].ident && t[first + 1].text == QLatin1String("=") &&
                memberNames.contains(t[first].text) && !locals.contains(t[first].text))
              report(first, t[first].text);
            break;
          }
        }
        // The operand ends at the statement's end or the group around it.
        int depth = 0;
        qsizetype e = i + 1;
        for (; e < c.bodyClose; ++e) {
          const QString& x = t[e].text;
          if (x == QLatin1String("(") || x == QLatin1String("[") || x == QLatin1String("{")) ++depth;
          if (x == QLatin1String(")") || x == QLatin1String("]") || x == QLatin1String("}")) {
            if (depth == 0) break;
            --depth;
          }
          if (depth == 0 && (x == QLatin1String(";") || x == QLatin1String(","))) break;
        }
        awaitTakesEffect = e;
        awaitRead();
        continue;
      }
      if (s == QLatin1String("if") && i + 1 < c.bodyClose && t[i + 1].text == QLatin1String("(")) {
        const qsizetype condClose = closing(t, i + 1);
        if (condClose < 0) break;
        const GuardKind kind = guardOf(t, i + 2, condClose, guards);
        const qsizetype endA = statementEnd(t, condClose + 1, c.bodyClose);
        if (kind == GuardKind::exitsWhenGone && exits(t, condClose + 1, endA)) {
          guardEnds.append(endA);
          i = condClose;
          continue;
        }
        Branches b;
        b.before = unsafe;
        b.ends << endA;
        b.exitsOf << exits(t, condClose + 1, endA);
        if (endA + 1 < c.bodyClose && t[endA + 1].text == QLatin1String("else")) {
          const qsizetype endB = statementEnd(t, endA + 2, c.bodyClose);
          b.ends << endB;
          b.exitsOf << exits(t, endA + 2, endB);
          b.fallsThrough = false;
        }
        b.firstAlive = kind == GuardKind::runsWhileAlive;
        open.append(b);
        if (b.firstAlive) unsafe = false;
        // A guard's condition is read only while its pointer says the object lives.
        if (kind != GuardKind::none) i = condClose;
        continue;
      }
      if (s == QLatin1String("try") && i + 1 < c.bodyClose && t[i + 1].text == QLatin1String("{")) {
        Branches b;
        b.before = unsafe;
        b.fromAny = true;
        b.fallsThrough = false;
        qsizetype end = closing(t, i + 1);
        b.ends << end;
        b.exitsOf << exits(t, i + 1, end);
        while (end + 1 < c.bodyClose && t[end + 1].text == QLatin1String("catch")) {
          const qsizetype head = closing(t, end + 2);
          const qsizetype block = closing(t, head + 1);
          b.ends << block;
          b.exitsOf << exits(t, head + 1, block);
          end = block;
        }
        open.append(b);
        ++i;  // past the block's "{"
        continue;
      }
      if (!t[i].ident) continue;
      if (s == QLatin1String("this")) {
        // `this->member` is reported as the member.
        const bool reachesMember = i + 1 < c.bodyClose && t[i + 1].text == QLatin1String("->");
        if (unsafe && !reachesMember) report(i, s);
        continue;
      }
      // A local (also a lambda's parameter or a range-for variable) of the
      // same name shadows the member from here on.
      if (declaresLocal(t, i, c.bodyOpen)) {
        locals.insert(s);
        continue;
      }
      if (!unsafe || !memberNames.contains(s) || locals.contains(s)) continue;
      if (i > 0) {
        const QString& p = t[i - 1].text;
        const bool throughThis = p == QLatin1String("->") && i > 1 && t[i - 2].text == QLatin1String("this");
        if ((p == QLatin1String(".") || p == QLatin1String("->") || p == QLatin1String("::")) && !throughThis) continue;
      }
      if (i + 1 < c.bodyClose && t[i + 1].text == QLatin1String("::")) continue;
      report(i, s);
    }
  }
  return found;
}

}  // namespace qvlayout
