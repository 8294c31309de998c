// The check that no task is awaited as a temporary inside a larger
// expression anywhere in app/: the finder on a table of shapes, then the tree.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <gtest/gtest.h>

#include "layout/awaited_temporaries.h"
#include "support/test_support.h"

namespace {

TEST(AwaitedTemporaries, TheShapeIsFoundAndTheSafeFormsPass) {
  struct Case {
    const char* code;
    int found;
  };
  const Case cases[] = {
      // A temporary task inside a condition, an argument or an operand.
      {"if (x && co_await f()) co_return;", 1},
      {R"(if (!co_await ttsCall(QString::fromUtf8("stop"))) co_return;)", 1},
      {"if (auto t = co_await attempt()) co_return t;", 1},
      {"g(co_await f());", 1},
      {"auto rec = decode(co_await prefs().read(key(b)));", 1},
      {"u = (co_await services().userId()).trimmed();", 1},
      {"auto path = source ? co_await pick(this, *source) : std::nullopt;", 1},
      {"co_return a ? co_await f() : b;", 1},
      {"const auto v = co_await f() + 1;", 1},
      {R"(QVariantMap m{{"k", co_await f()}};)", 1},
      {"while (co_await next(cursor)) ++n;", 1},
      {"for (const auto& row : co_await rows()) use(row);", 1},
      {"const bool ok = ready && co_await f();", 1},
      {"if (co_await std::move(makeTask())) {}", 1},
      {"x = co_await f<int>(1) ? 1 : 2;", 1},
      {"co_await f(co_await g());", 1},  // the inner one is an argument
      {"co_await f(a,\n    b) || other;", 1},
      {"if (ok) use([] { return 1; }, co_await g());", 1},
      // The forms the profile cache and the silent re-login had, word for word.
      {"if (u.isEmpty()) u = (co_await shellServices().getUserId()).trimmed();", 1},
      {"if (auto rec = decodeObject(co_await shellServices().preference(key(b, u)))) co_return rec;", 1},
      {"const QVariantMap stored = (co_await load(b, uid)).value_or(QVariantMap{});", 1},
      {"if (auto token = co_await attemptSilentReAuth()) co_return token;", 1},
      {"token = forceRefresh ? co_await StorageService::forceRefreshToken() : co_await StorageService::getToken();", 2},
      // An await that && , || or ?: may skip, named or not: a skipped one
      // leaves the coroutine suspended for good.
      {"if (ok && co_await std::move(t)) co_return;", 1},
      {"if (yes || co_await sending) co_return;", 1},
      {"r = yes ? 1 : co_await std::move(t);", 1},
      {"const bool ok = ready && use(co_await std::move(t));", 1},
      {"if (a && (b || co_await waiting)) {}", 1},
      // Named first, or the await is the whole statement.
      {"co_await f();", 0},
      {"auto t = f(); if (co_await std::move(t)) co_return;", 0},
      {"if (!co_await admitted) co_return false;", 0},
      {"const auto [value, error] = co_await hooks().pushToken();", 0},
      {"x = co_await f(1, g(2));", 0},
      {"co_return co_await f();", 0},
      {"if (!uid.isEmpty()) co_await prefs().set(key(b, uid), json);", 0},
      {"if (a) co_await f(); else if (b) co_await g(); else co_await h();", 0},
      {"switch (k) { case 1: co_await f(); break; default: co_await g(); }", 0},
      {"const QString current = (co_await reading).trimmed();", 0},
      {"run([]() -> QCoro::Task<> { co_await refresh(); }());", 0},
      {R"(const MethodReply r = co_await Messenger::instance().invokeMethod(kChannel, QStringLiteral("m"), args);)", 0},
      {"std::optional<QHash<QString, int>> h = co_await load<QHash<QString, int>>(key);", 0},
      {"if (co_await std::move(t) && ok) co_return;", 0},
      {"if (a && b) co_await std::move(t);", 0},
      {"g(a && b, co_await std::move(t));", 0},
      {"for (int i = 0; i < n && ok; ++i) co_await std::move(t);", 0},
      {"auto&& v = co_await std::move(t);", 0},
      {"if (x) { const bool c = a ? b : d; co_await std::move(t); }", 0},
      // Comments and literals are no code.
      {"// if (x && co_await f())\nlog(\"g(co_await f())\"); /* (co_await f()) */", 0},
      {R"(const char* t = R"x(if (co_await f()))x";)", 0},
      {"n = 1'000; const char c = '('; if (ok) co_await f();", 0},
  };
  for (const Case& c : cases) {
    const auto found = qvlayout::findAwaitedTemporaries(QString::fromUtf8(c.code));
    EXPECT_EQ(found.size(), c.found) << c.code;
  }
  // Each finding names its line and the awaited code.
  const auto found = qvlayout::findAwaitedTemporaries(
      "QCoro::Task<> f() {\n  int a = 1;\n  co_await ready();\n  if (a && co_await g(a,\n      2)) {}\n}\n");
  ASSERT_EQ(found.size(), 1);
  EXPECT_EQ(found[0].line, 4);
  EXPECT_EQ(found[0].code.toStdString(), "co_await g(a, 2)");
}

TEST(AwaitedTemporaries, NoneInTheApplication) {
  const QDir app(qvtest::sourceDir() + "/app");
  ASSERT_TRUE(app.exists()) << app.path().toStdString();
  int awaiting = 0;
  QStringList faults;
  for (QDirIterator it(app.path(), {"*.cpp", "*.h"}, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
    const QString path = it.next();
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    const QString source = QString::fromUtf8(f.readAll());
    if (qvlayout::blankCommentsAndLiterals(source).contains("co_await")) ++awaiting;
    for (const auto& t : qvlayout::findAwaitedTemporaries(source))
      faults << app.relativeFilePath(path) + ":" + QString::number(t.line) + ": " + t.code;
  }
  // The tree was read: the application awaits in well over a hundred files.
  EXPECT_GT(awaiting, 100);
  EXPECT_TRUE(faults.isEmpty()) << "a task awaited as a temporary inside a condition, an argument or an operand; "
                                   "name it first (auto t = f(); ... co_await std::move(t)):\n  "
                                << faults.join("\n  ").toStdString();
}

}  // namespace
