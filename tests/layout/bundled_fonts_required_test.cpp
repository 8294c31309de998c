// Screens, slips and PDFs draw Thai with the bundled fonts; without them a
// test that paints text would draw boxes and still pass. A test program
// refuses to run when app/assets/fonts lacks one of them, saying which.
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "support/bundled_test_fonts.h"
#include "support/test_support.h"

namespace {

// The last test starts this program again with a filter that spells out this test's name, so a
// rename has to be made there too.
TEST(BundledFonts, AreRegisteredForThisProgram) {
  const QStringList families = QFontDatabase::families();
  EXPECT_TRUE(families.contains("Sarabun"));
  EXPECT_TRUE(families.contains("Kanit"));
}

// The set-up fetches exactly the files the test programs require.
TEST(BundledFonts, AreTheOnesTheSetUpFetches) {
  QFile script(qvtest::sourceDir() + "/scripts/fetch_fonts.sh");
  ASSERT_TRUE(script.open(QIODevice::ReadOnly));
  // `[^)]*` also matches newlines, so the list may span several lines, but it ends at the first
  // `)`, even one inside a shell comment.
  const QRegularExpressionMatch want =
      QRegularExpression(R"(\bwant=\(([^)]*)\))").match(QString::fromUtf8(script.readAll()));
  ASSERT_TRUE(want.hasMatch());
  QStringList fetched;
  for (const QString& w : want.captured(1).split(QRegularExpression(R"(\s+)"), Qt::SkipEmptyParts))
    fetched << w + ".ttf";
  // List equality also compares order and duplicates, so both lists must name the files in the
  // same sequence.
  EXPECT_EQ(fetched, qvtest::bundledFontFiles());
}

TEST(BundledFonts, ATestProgramRefusesToRunWithoutThem) {
  const QString real = qvtest::sourceDir() + "/app/assets/fonts";
  struct Case {
    const char* what;
    QStringList missing;     // left out of the copy
    QStringList unreadable;  // replaced by text that is no font
  };
  const Case cases[] = {
      {.what = "all there", .missing = {}, .unreadable = {}},
      {.what = "none there", .missing = qvtest::bundledFontFiles(), .unreadable = {}},
      {.what = "one weight missing", .missing = {"Kanit_700Bold.ttf"}, .unreadable = {}},
      {.what = "one a pointer file instead of the font", .missing = {}, .unreadable = {"Sarabun_400Regular.ttf"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QTemporaryDir tree;
    const QString fonts = tree.filePath("app/assets/fonts");
    ASSERT_TRUE(QDir().mkpath(fonts));
    for (const QString& f : qvtest::bundledFontFiles()) {
      if (c.missing.contains(f)) continue;
      if (c.unreadable.contains(f)) {
        // The file exists under the right name but holds no font data, so a check for mere
        // presence would not catch it. Leaving this block closes it, which flushes the text before
        // the child starts.
        QFile pointer(fonts + "/" + f);
        ASSERT_TRUE(pointer.open(QIODevice::WriteOnly));
        pointer.write("version https://git-lfs.github.com/spec/v1\noid sha256:0\nsize 1\n");
        continue;
      }
      ASSERT_TRUE(QFile::copy(real + "/" + f, fonts + "/" + f)) << f.toStdString();
    }
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Set only in the child's copy of the environment; this process keeps its own fonts.
    env.insert("QV_SOURCE_DIR", tree.path());
    child.setProcessEnvironment(env);
    // The filter also keeps the child from running this test, which would start children of its
    // own.
    child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=BundledFonts.AreRegisteredForThisProgram"});
    ASSERT_TRUE(child.waitForFinished(60'000));
    const QString err = QString::fromUtf8(child.readAllStandardError());
    const QString out = QString::fromUtf8(child.readAllStandardOutput());
    const QStringList wrong = c.missing + c.unreadable;
    if (wrong.isEmpty()) {
      EXPECT_EQ(child.exitCode(), 0) << err.toStdString() << out.toStdString();
      // A filter that matches nothing can still exit with 0, so the count proves that the test
      // ran.
      EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.toStdString();
      continue;
    }
    EXPECT_NE(child.exitCode(), 0) << out.toStdString();
    // GoogleTest prints this mark before each test, so its absence shows the refusal came first.
    EXPECT_FALSE(out.contains("[ RUN      ]")) << "a case ran:\n" << out.toStdString();
    // Checked both ways: with only Kanit_700Bold.ttf missing, the message must name it and none of
    // the other files.
    for (const QString& f : qvtest::bundledFontFiles())
      EXPECT_EQ(err.contains(f), wrong.contains(f)) << f.toStdString() << "\n" << err.toStdString();
    EXPECT_TRUE(err.contains("scripts/fetch_fonts.sh")) << err.toStdString();
  }
}

}  // namespace
