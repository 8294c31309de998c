// The check that no task is awaited as a temporary inside a larger
// expression anywhere in app/: the finder on a table of shapes, then the tree.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <gtest/gtest.h>

#include "layout/awaited_temporaries.h"
#include "support/test_support.h"

namespace {

// The finder works on text alone, so the snippets are never compiled and names such as f or x need
// no definition. Each snippet goes through the same steps as a real source: literals and comments
// are blanked, each co_await's operand is read, then the await is judged by what may skip it and
// by the statement around it. When a rule in the finder changes, add a row that must be found and
// a near miss that must pass.
TEST(AwaitedTemporaries, TheShapeIsFoundAndTheSafeFormsPass) {
  struct Case {
    const char* code;
    // Counts reported co_awaits, not reasons. In `if (x && co_await f())` the await may be skipped
    // and its operand is also a temporary, yet it counts once, because the finder moves on after
    // the first reason.
    int found;
  };
  // Some rows differ by one detail. In `co_await f(co_await g());` the outer await runs up to the
  // semicolon with nothing before it and passes, while the inner one sits in an unclosed
  // parenthesis and is reported. `g(a && b, co_await std::move(t))` passes because the comma cuts
  // the && off from the await, and a moved name is no temporary; `std::move(makeTask())` holds a
  // call, so it is one.
  const Case cases[] = {
      // A temporary task inside a condition, an argument or an operand.
      {.code = "if (x && co_await f()) co_return;", .found = 1},
      {.code = R"(if (!co_await ttsCall(QString::fromUtf8("stop"))) co_return;)", .found = 1},
      {.code = "if (auto t = co_await attempt()) co_return t;", .found = 1},
      {.code = "g(co_await f());", .found = 1},
      {.code = "auto rec = decode(co_await prefs().read(key(b)));", .found = 1},
      {.code = "u = (co_await services().userId()).trimmed();", .found = 1},
      {.code = "auto path = source ? co_await pick(this, *source) : std::nullopt;", .found = 1},
      {.code = "co_return a ? co_await f() : b;", .found = 1},
      {.code = "const auto v = co_await f() + 1;", .found = 1},
      {.code = R"(QVariantMap m{{"k", co_await f()}};)", .found = 1},
      {.code = "while (co_await next(cursor)) ++n;", .found = 1},
      {.code = "for (const auto& row : co_await rows()) use(row);", .found = 1},
      {.code = "const bool ok = ready && co_await f();", .found = 1},
      {.code = "if (co_await std::move(makeTask())) {}", .found = 1},
      {.code = "x = co_await f<int>(1) ? 1 : 2;", .found = 1},
      {.code = "co_await f(co_await g());", .found = 1},  // the inner one is an argument
      {.code = "co_await f(a,\n    b) || other;", .found = 1},
      {.code = "if (ok) use([] { return 1; }, co_await g());", .found = 1},
      // The forms the profile cache and the silent re-login had, word for word.
      {.code = "if (u.isEmpty()) u = (co_await shellServices().getUserId()).trimmed();", .found = 1},
      {.code = "if (auto rec = decodeObject(co_await shellServices().preference(key(b, u)))) co_return rec;",
       .found = 1},
      {.code = "const QVariantMap stored = (co_await load(b, uid)).value_or(QVariantMap{});", .found = 1},
      {.code = "if (auto token = co_await attemptSilentReAuth()) co_return token;", .found = 1},
      {.code =
           "token = forceRefresh ? co_await StorageService::forceRefreshToken() : co_await StorageService::getToken();",
       .found = 2},
      // An await that && , || or ?: may skip, named or not: a skipped one
      // leaves the coroutine suspended for good.
      {.code = "if (ok && co_await std::move(t)) co_return;", .found = 1},
      {.code = "if (yes || co_await sending) co_return;", .found = 1},
      {.code = "r = yes ? 1 : co_await std::move(t);", .found = 1},
      {.code = "const bool ok = ready && use(co_await std::move(t));", .found = 1},
      {.code = "if (a && (b || co_await waiting)) {}", .found = 1},
      // Named first, or the await is the whole statement.
      {.code = "co_await f();", .found = 0},
      {.code = "auto t = f(); if (co_await std::move(t)) co_return;", .found = 0},
      {.code = "if (!co_await admitted) co_return false;", .found = 0},
      {.code = "const auto [value, error] = co_await hooks().pushToken();", .found = 0},
      {.code = "x = co_await f(1, g(2));", .found = 0},
      {.code = "co_return co_await f();", .found = 0},
      {.code = "if (!uid.isEmpty()) co_await prefs().set(key(b, uid), json);", .found = 0},
      {.code = "if (a) co_await f(); else if (b) co_await g(); else co_await h();", .found = 0},
      {.code = "switch (k) { case 1: co_await f(); break; default: co_await g(); }", .found = 0},
      {.code = "const QString current = (co_await reading).trimmed();", .found = 0},
      {.code = "run([]() -> QCoro::Task<> { co_await refresh(); }());", .found = 0},
      {.code =
           R"(const MethodReply r = co_await Messenger::instance().invokeMethod(kChannel, QStringLiteral("m"), args);)",
       .found = 0},
      {.code = "std::optional<QHash<QString, int>> h = co_await load<QHash<QString, int>>(key);", .found = 0},
      {.code = "if (co_await std::move(t) && ok) co_return;", .found = 0},
      {.code = "if (a && b) co_await std::move(t);", .found = 0},
      {.code = "g(a && b, co_await std::move(t));", .found = 0},
      {.code = "for (int i = 0; i < n && ok; ++i) co_await std::move(t);", .found = 0},
      {.code = "auto&& v = co_await std::move(t);", .found = 0},
      {.code = "if (x) { const bool c = a ? b : d; co_await std::move(t); }", .found = 0},
      // Comments and literals are no code.
      {.code = "// if (x && co_await f())\nlog(\"g(co_await f())\"); /* (co_await f()) */", .found = 0},
      {.code = R"(const char* t = R"x(if (co_await f()))x";)", .found = 0},
      {.code = "n = 1'000; const char c = '('; if (ok) co_await f();", .found = 0},
  };
  // EXPECT rather than ASSERT in the loop lets the remaining rows run after a mismatch, and the
  // streamed snippet tells which row failed.
  for (const Case& c : cases) {
    const auto found = qvlayout::findAwaitedTemporaries(QString::fromUtf8(c.code));
    EXPECT_EQ(found.size(), c.found) << c.code;
  }
  // Each finding names its line and the awaited code.
  const auto found = qvlayout::findAwaitedTemporaries(
      "QCoro::Task<> f() {\n  int a = 1;\n  co_await ready();\n  if (a && co_await g(a,\n      2)) {}\n}\n");
  // Must stop here on a mismatch, since found[0] below would index an empty list.
  ASSERT_EQ(found.size(), 1);
  EXPECT_EQ(found[0].line, 4);
  // The operand spans two lines; the break and the indent after `a,` collapse to one space. The
  // text is cut from the unblanked source, which works because blanking keeps every offset.
  EXPECT_EQ(found[0].code.toStdString(), "co_await g(a, 2)");
}

TEST(AwaitedTemporaries, NoneInTheApplication) {
  const QDir app(qvtest::sourceDir() + "/app");
  // A wrong directory would give the iterator nothing to visit and leave the fault list empty, so
  // it has to fail here.
  ASSERT_TRUE(app.exists()) << app.path().toStdString();
  // Counts files that hold at least one co_await, not the awaits themselves.
  int awaiting = 0;
  QStringList faults;
  for (QDirIterator it(app.path(), {"*.cpp", "*.h"}, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
    const QString path = it.next();
    QFile f(path);
    // An unopened file would read as empty text and pass as having no faults.
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    const QString source = QString::fromUtf8(f.readAll());
    // Blanked first, so a file that mentions co_await only in a comment or a string is not
    // counted.
    if (qvlayout::blankCommentsAndLiterals(source).contains("co_await")) ++awaiting;
    for (const auto& t : qvlayout::findAwaitedTemporaries(source))
      faults << app.relativeFilePath(path) + ":" + QString::number(t.line) + ": " + t.code;
  }
  // The tree was read: the application awaits in well over a hundred files.
  EXPECT_GT(awaiting, 100);
  // Faults are gathered over the whole tree before this check, so one run lists them all as
  // path:line: code, with paths relative to app/.
  EXPECT_TRUE(faults.isEmpty()) << "a task awaited as a temporary inside a condition, an argument or an operand; "
                                   "name it first (auto t = f(); ... co_await std::move(t)):\n  "
                                << faults.join("\n  ").toStdString();
}

}  // namespace
