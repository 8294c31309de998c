// The checks of two house rules over app/: a failure is logged as a warning,
// not as debug detail, and an empty catch says why. Each finder on a table of
// shapes first (so a finder that finds nothing cannot pass), then the tree.
#include <QDirIterator>
#include <QFile>
#include <gtest/gtest.h>

#include "layout/source_conventions.h"
#include "support/test_support.h"

namespace {

struct ShapeCase {
  const char* code;
  int found;
};

// Every finding of `find` in the .cpp and .h files of app/, as "path:line: code".
template <typename Find>
QStringList findingsInApp(Find find, int* filesRead) {
  const QDir app(qvtest::sourceDir() + "/app");
  QStringList faults;
  *filesRead = 0;
  for (QDirIterator it(app.path(), {"*.cpp", "*.h"}, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
    const QString path = it.next();
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
      faults << path + ": unreadable";
      continue;
    }
    ++*filesRead;
    for (const auto& hit : find(QString::fromUtf8(f.readAll())))
      faults << app.relativeFilePath(path) + ":" + QString::number(hit.line) + ": " + hit.code;
  }
  return faults;
}

TEST(SourceConventions, AFailureLoggedAsDebugIsFound) {
  const ShapeCase cases[] = {
      {R"(qCDebug(lcPos).noquote() << "❌ [POS] Error handling incoming order:" << e.what();)", 1},
      {R"(qCDebug(lcPos).noquote() << "⚠️ [Realtime] WebSocket closed.";)", 1},
      {R"(qCDebug(lcPos) << "[Printer] Table QR failed:" << e.what();)", 1},
      {R"(qCDebug(lcPos) << "Failed to check app version/status: " + r.error;)", 1},
      {R"(qCDebug(lcPos) << "[POS] Reconnect handler error:" << why;)", 1},
      {R"(qCDebug(lcPos) << QStringLiteral("โหลดข้อมูลล้มเหลว: ") + reason;)", 1},
      {R"(qCDebug(lcPos) << QStringLiteral("⚠️ [SYNC] ล้างคิว %1 ไม่สำเร็จ").arg(id);)",
       1},
      // The text split over lines and literals, and inside a lambda.
      {"qCDebug(lcPos).noquote()\n    << \"[Printer] \" + kind +\n       \" Wi-Fi fallback failed: \" << e.what();", 1},
      {R"(run([] { qCDebug(lcPos) << "[A] send failed"; });)", 1},
      {R"(qCDebug(lcPos) << R"x([A] read failed)x";)", 1},
      // Detail and milestones stay debug; warnings are what the rule asks.
      {R"(qCDebug(lcPos) << "[CHECKOUT] 2 change:" << change;)", 0},
      {R"(qCDebug(lcPos) << "[Printer] Kitchen ticket failover to main Wi-Fi printer: " + ip;)", 0},
      {R"(qCDebug(lcPos) << "✅ [SYNC] sent" << errorCount;)", 0},
      {R"(qCWarning(lcPos) << "[Printer] Table QR failed:" << e.what();)", 0},
      // A comment, a variable's name and another statement are not its text.
      {"qCDebug(lcPos) << \"[CHECKOUT] 3\" // redacted: failed tokens never show\n    << failedCount;", 0},
      {R"(qCDebug(lcPos) << "[A] done"; log("failed");)", 0},
      {R"(// qCDebug(lcPos) << "failed";)", 0},
  };
  for (const ShapeCase& c : cases)
    EXPECT_EQ(qvlayout::findFailuresLoggedAsDebug(QString::fromUtf8(c.code)).size(), c.found) << c.code;
  const auto found =
      qvlayout::findFailuresLoggedAsDebug("void f() {\n  x();\n  qCDebug(lc) << \"a\"\n    << \"b failed\";\n}\n");
  ASSERT_EQ(found.size(), 1);
  EXPECT_EQ(found[0].line, 3);
  EXPECT_EQ(found[0].code.toStdString(), R"(qCDebug(lc) << "a" << "b failed")");
}

TEST(SourceConventions, NoFailureLoggedAsDebugInTheApplication) {
  int files = 0;
  const QStringList faults = findingsInApp(qvlayout::findFailuresLoggedAsDebug, &files);
  EXPECT_GT(files, 300);
  EXPECT_TRUE(faults.isEmpty()) << "a failure logged as debug detail; log it with qCWarning:\n  "
                                << faults.join("\n  ").toStdString();
}

TEST(SourceConventions, AnEmptyCatchIsFoundAndOneThatSaysWhyPasses) {
  const ShapeCase cases[] = {
      {"try { f(); } catch (...) {}", 1},
      {"try { f(); } catch (...) {\n}", 1},
      {"try { f(); } catch (const std::exception&) {\n  \n}", 1},
      {"try { f(); } catch (const std::exception& e) { g(e); } catch (...) {\n}", 1},
      {"try {\n  try { f(); } catch (...) {}\n} catch (...) {\n}", 2},
      {"auto t = [] { try { f(); } catch (...) {} };", 1},
      // A reason or a statement.
      {"try { f(); } catch (...) {\n  // The next tick tries again.\n}", 0},
      {"try { f(); } catch (...) { /* quietly by name */ }", 0},
      {"try { f(); } catch (...) {\n  qCWarning(lc) << \"lost\";\n}", 0},
      {"try { f(); } catch (...) { throw; }", 0},
      // A catch in a comment or a text is no code.
      {"// try { f(); } catch (...) {}\nconst char* t = \"catch (...) {}\";", 0},
  };
  for (const ShapeCase& c : cases)
    EXPECT_EQ(qvlayout::findSilentCatches(QString::fromUtf8(c.code)).size(), c.found) << c.code;
  const auto found = qvlayout::findSilentCatches("int f() {\n  try {\n    g();\n  } catch (...) {\n  }\n}\n");
  ASSERT_EQ(found.size(), 1);
  EXPECT_EQ(found[0].line, 4);
  EXPECT_EQ(found[0].code.toStdString(), "catch (...) { }");
}

TEST(SourceConventions, NoEmptyCatchInTheApplication) {
  int files = 0;
  const QStringList faults = findingsInApp(qvlayout::findSilentCatches, &files);
  EXPECT_GT(files, 300);
  EXPECT_TRUE(faults.isEmpty()) << "an empty catch; say why in one comment, or log:\n  "
                                << faults.join("\n  ").toStdString();
}

}  // namespace
