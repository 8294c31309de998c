// The checks of four house rules over app/: a failure is logged as a warning,
// not as debug detail, an empty catch says why, the token and store headers
// are written in net/ alone and the catalogue tables' SQL is in data/ alone. Each finder on a table of
// shapes first (so a finder that finds nothing cannot pass), then the tree.
#include <QDirIterator>
#include <QFile>
#include <gtest/gtest.h>

#include "layout/source_conventions.h"
#include "support/test_support.h"

namespace {

// A piece of source and the number of findings its finder must return for it; 0 marks a form that
// has to pass.
struct ShapeCase {
  const char* code;
  int found;
};

// Every finding of `find` in the .cpp and .h files of app/ (but those of the
// folder `allowedIn`), as "path:line: code".
template <typename Find>
QStringList findingsInApp(Find find, int* filesRead, const QString& allowedIn = {}) {
  // The finder may be anything callable with a QString whose results have a line and a code. The
  // tests pass the functions of source_conventions.h directly.
  const QDir app(qvtest::sourceDir() + "/app");
  QStringList faults;
  *filesRead = 0;
  for (QDirIterator it(app.path(), {"*.cpp", "*.h"}, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
    const QString path = it.next();
    // The slash matters: with "net" allowed, a sibling folder whose name merely begins with those
    // letters is still searched. Files skipped here are not counted in filesRead either.
    if (!allowedIn.isEmpty() && app.relativeFilePath(path).startsWith(allowedIn + "/")) continue;
    QFile f(path);
    // A file that cannot be opened becomes a fault, so the test fails instead of passing over
    // source that nobody checked.
    if (!f.open(QIODevice::ReadOnly)) {
      faults << path + ": unreadable";
      continue;
    }
    // Counted after a successful open, so the callers' lower bound speaks of files whose text went
    // to the finder.
    ++*filesRead;
    for (const auto& hit : find(QString::fromUtf8(f.readAll())))
      faults << app.relativeFilePath(path) + ":" + QString::number(hit.line) + ": " + hit.code;
  }
  return faults;
}

// Expectations for the finder that the next test runs over the tree. Some shapes are caught by one
// mark alone: "Error handling incoming order" has no colon after "Error", so its ❌ is what makes
// it a finding, and "WebSocket closed" rests on its ⚠.
TEST(SourceConventions, AFailureLoggedAsDebugIsFound) {
  // Cases that themselves contain a parenthesis followed by a quote need a raw literal with a
  // delimiter, or an ordinary escaped string; a plain R"( would end there.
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
  // The cases hold Thai text and signs outside ASCII, so they are decoded as UTF-8, just as
  // findingsInApp decodes the files.
  for (const ShapeCase& c : cases)
    EXPECT_EQ(qvlayout::findFailuresLoggedAsDebug(QString::fromUtf8(c.code)).size(), c.found) << c.code;
  // A statement over two lines is reported at the line where qCDebug stands, 3 here, with the line
  // break folded to one space and the closing semicolon left out.
  const auto found =
      qvlayout::findFailuresLoggedAsDebug("void f() {\n  x();\n  qCDebug(lc) << \"a\"\n    << \"b failed\";\n}\n");
  ASSERT_EQ(found.size(), 1);
  EXPECT_EQ(found[0].line, 3);
  EXPECT_EQ(found[0].code.toStdString(), R"(qCDebug(lc) << "a" << "b failed")");
}

TEST(SourceConventions, NoFailureLoggedAsDebugInTheApplication) {
  int files = 0;
  const QStringList faults = findingsInApp(qvlayout::findFailuresLoggedAsDebug, &files);
  // An empty list of faults proves nothing if the folder was missing or the walk found no files.
  // The lower bound fails the test then; it is a floor, not the exact number of files.
  EXPECT_GT(files, 300);
  EXPECT_TRUE(faults.isEmpty()) << "a failure logged as debug detail; log it with qCWarning:\n  "
                                << faults.join("\n  ").toStdString();
}

TEST(SourceConventions, AnEmptyCatchIsFoundAndOneThatSaysWhyPasses) {
  // The count is per catch, not per try. A handler with a statement followed by an empty one gives
  // 1, and an empty catch inside the try block of another empty catch gives 2.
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
  // The code of the failing case is printed, since the loop goes on after a failed expectation.
  for (const ShapeCase& c : cases)
    EXPECT_EQ(qvlayout::findSilentCatches(QString::fromUtf8(c.code)).size(), c.found) << c.code;
  // The line is that of the word catch, 4, not that of the try. The break between the braces folds
  // to a space, so the report reads "{ }" although the body is empty.
  const auto found = qvlayout::findSilentCatches("int f() {\n  try {\n    g();\n  } catch (...) {\n  }\n}\n");
  ASSERT_EQ(found.size(), 1);
  EXPECT_EQ(found[0].line, 4);
  EXPECT_EQ(found[0].code.toStdString(), "catch (...) { }");
}

TEST(SourceConventions, NoEmptyCatchInTheApplication) {
  int files = 0;
  const QStringList faults = findingsInApp(qvlayout::findSilentCatches, &files);
  // Guards against a walk that read nothing, as in the test on debug logging.
  EXPECT_GT(files, 300);
  EXPECT_TRUE(faults.isEmpty()) << "an empty catch; say why in one comment, or log:\n  "
                                << faults.join("\n  ").toStdString();
}

TEST(SourceConventions, AStoreOrTokenHeaderWrittenByHandIsFound) {
  // Names are compared without regard to case, so "X-Brand-Id" counts. In the pair of
  // "Authorization" and "Bearer " the comma keeps two literals, of which the second alone matches.
  // The regular expression's text begins with a parenthesis, not with "Bearer ", and so passes.
  const ShapeCase cases[] = {
      {R"x(headers.append({"x-brand-id", brand.toUtf8()});)x", 1},
      {R"x(h.append({QByteArrayLiteral("X-Brand-Id"), b});)x", 1},
      {R"x(h.append({QByteArrayLiteral("x-pos-token"), t});)x", 1},
      {R"x(h.append({"Authorization", "Bearer " + token});)x", 1},
      {R"x(auto v = QByteArray("Bearer ") + t;)x", 1},
      {"auto v = QByteArray(\"Bear\"\n  \"er \") + t;", 1},
      // Through the helper, in a comment, or a text that only mentions it.
      {R"x(net::send({.url = u, .store = brand, .token = token});)x", 0},
      {R"x(// the token goes as "Bearer …" with "x-brand-id")x", 0},
      {R"x(static const QRegularExpression bearer(QStringLiteral("(Bearer\\s+)[A-Za-z]+"));)x", 0},
      {R"x(const char* h = "the x-brand-id header";)x", 0},
  };
  for (const ShapeCase& c : cases)
    EXPECT_EQ(qvlayout::findHandWrittenStoreHeaders(QString::fromUtf8(c.code)).size(), c.found) << c.code;
  // The call stands on the third line, which shows that the offset of a literal is turned into a
  // line counted from 1.
  const auto found = qvlayout::findHandWrittenStoreHeaders("void f() {\n  g();\n  h(\"x-brand-id\");\n}\n");
  ASSERT_EQ(found.size(), 1);
  EXPECT_EQ(found[0].line, 3);
}

TEST(SourceConventions, TheTokenAndStoreHeadersAreWrittenInNetAlone) {
  int files = 0;
  // Leaves out app/net/, where these headers may be written. The floor below therefore has to be
  // met by the other folders.
  const QStringList faults = findingsInApp(qvlayout::findHandWrittenStoreHeaders, &files, "net");
  EXPECT_GT(files, 300);
  EXPECT_TRUE(faults.isEmpty()) << "a token or store header built by hand; send through net::send or take "
                                   "net::storeHeaders:\n  "
                                << faults.join("\n  ").toStdString();
}

TEST(SourceConventions, SqlOnACatalogueTableIsFound) {
  // A table's name counts only right after one of the SQL keywords: the Thai message that mentions
  // products has none and passes. The "categories" case splits its text after FROM, so it is found
  // only if the two literals are joined first.
  const ShapeCase cases[] = {
      {R"x(c.execute(QStringLiteral("UPDATE tables SET zone = ? WHERE id = ?"), {z, id});)x", 1},
      {R"x(d->query(QStringLiteral("SELECT * FROM products WHERE barcode = ?"), {code});)x", 1},
      {"d->query(QStringLiteral(\"SELECT id FROM \"\n  \"categories WHERE brand_id = ?\"), {b});", 1},
      {R"x(c.execute("DELETE FROM discount_products WHERE discount_id = ?", {id});)x", 1},
      {R"x(c.execute("CREATE INDEX IF NOT EXISTS i ON products(barcode)");)x", 1},
      {R"x(c.execute("INSERT INTO master_categories (id) VALUES (?)", {id});)x", 1},
      // Other tables, words in texts, comments.
      {R"x(c.execute("UPDATE stock_drafts SET qty = ? WHERE product_id = ?", {q, id});)x", 0},
      {R"x(c.query("SELECT * FROM products_backup");)x", 0},
      {R"x(toast("ดึงข้อมูล products ไม่สำเร็จ");)x", 0},
      {R"x(// SELECT * FROM products is done by data/)x", 0},
  };
  // Decoded as UTF-8 for the Thai message among the cases.
  for (const ShapeCase& c : cases)
    EXPECT_EQ(qvlayout::findCatalogueSql(QString::fromUtf8(c.code)).size(), c.found) << c.code;
}

TEST(SourceConventions, TheCatalogueTablesAreReadAndWrittenInDataAlone) {
  int files = 0;
  // Leaves out app/data/, the one folder where SQL on these tables may stand.
  const QStringList faults = findingsInApp(qvlayout::findCatalogueSql, &files, "data");
  EXPECT_GT(files, 300);
  EXPECT_TRUE(faults.isEmpty()) << "SQL on a catalogue table outside data/; add a read or write to "
                                   "PosStore or CatalogueReads:\n  "
                                << faults.join("\n  ").toStdString();
}

}  // namespace
