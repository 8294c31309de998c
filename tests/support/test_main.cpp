#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFontDatabase>
#include <QStandardPaths>
#include <QTimer>
#include <cstdio>
#include <utility>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/bundled_test_fonts.h"
#include "support/test_support.h"

namespace qvtest {

void await(QCoro::Task<>&& task, int timeoutMs) {
  auto wrap = [](QCoro::Task<> t) -> QCoro::Task<bool> {
    co_await std::move(t);
    co_return true;
  };
  auto wrapped = wrap(std::move(task));
  await(std::move(wrapped), timeoutMs);
}

bool waitUntil(const std::function<bool()>& pred, int timeoutMs) {
  QElapsedTimer t;
  t.start();
  while (!pred()) {
    if (t.elapsed() > timeoutMs) return false;
    // Asleep until the next event or a millisecond: the timed
    // processEvents never blocks, and a loop on it took a core from the
    // servers and workers the tests wait for.
    QEventLoop loop;
    QTimer::singleShot(1, &loop, &QEventLoop::quit);
    loop.exec();
  }
  return true;
}

void processEvents(int rounds) {
  for (int i = 0; i < rounds; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

QString artifactDir() {
  QString dir = qEnvironmentVariable("QV_TEST_ARTIFACTS");
  if (dir.isEmpty()) dir = QDir::temp().filePath("qv-test-artifacts");
  QDir().mkpath(dir);
  return dir;
}

QString grab(QWidget* widget, const QString& name) {
  const QString path = QDir(artifactDir()).filePath(name + ".png");
  widget->grab().save(path, "PNG");
  return path;
}

QStringList bundledFontFiles() {
  return {"Sarabun_400Regular.ttf", "Sarabun_500Medium.ttf", "Sarabun_600SemiBold.ttf", "Sarabun_700Bold.ttf",
          "Kanit_400Regular.ttf",   "Kanit_500Medium.ttf",   "Kanit_600SemiBold.ttf",   "Kanit_700Bold.ttf"};
}

QString sourceDir() {
  const QString d = qEnvironmentVariable("QV_SOURCE_DIR");
  return d.isEmpty() ? QDir::currentPath() : d;
}

double residentAnonMiB() {
  QFile f(QStringLiteral("/proc/self/status"));
  if (!f.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : f.readAll().split('\n'))
    if (line.startsWith("RssAnon:")) return line.mid(8).trimmed().split(' ').value(0).toDouble() / 1024.0;
  return -1;
}

}  // namespace qvtest

namespace {

using ::testing::TestEventListener;

// ctest counts a case as skipped when "[  SKIPPED ]" is printed, and gtest
// prints that for every case of a suite whose SetUpTestSuite failed (a server
// that did not start, say), so a broken suite passed as skipped. Such cases
// are printed as failures here; everything else goes to gtest's printer.
class SuiteSetUpFailures : public TestEventListener {
 public:
  explicit SuiteSetUpFailures(TestEventListener* printer) : printer_(printer) {}
  ~SuiteSetUpFailures() override { delete printer_; }

  void OnTestProgramStart(const ::testing::UnitTest& u) override { printer_->OnTestProgramStart(u); }
  void OnTestIterationStart(const ::testing::UnitTest& u, int i) override { printer_->OnTestIterationStart(u, i); }
  void OnEnvironmentsSetUpStart(const ::testing::UnitTest& u) override { printer_->OnEnvironmentsSetUpStart(u); }
  void OnEnvironmentsSetUpEnd(const ::testing::UnitTest& u) override { printer_->OnEnvironmentsSetUpEnd(u); }
  void OnTestSuiteStart(const ::testing::TestSuite& t) override { printer_->OnTestSuiteStart(t); }
#ifndef GTEST_REMOVE_LEGACY_TEST_CASEAPI_
  void OnTestCaseStart(const ::testing::TestCase& t) override { printer_->OnTestCaseStart(t); }
  void OnTestCaseEnd(const ::testing::TestCase& t) override { printer_->OnTestCaseEnd(t); }
#endif
  void OnTestStart(const ::testing::TestInfo& t) override { printer_->OnTestStart(t); }
  void OnTestDisabled(const ::testing::TestInfo& t) override { printer_->OnTestDisabled(t); }
  void OnTestPartResult(const ::testing::TestPartResult& r) override { printer_->OnTestPartResult(r); }
  void OnTestEnd(const ::testing::TestInfo& t) override {
    const ::testing::TestSuite* suite = ::testing::UnitTest::GetInstance()->current_test_suite();
    if (t.result()->Skipped() && suite && suite->ad_hoc_test_result().Failed()) {
      setUpFailed_ = true;
      std::printf("[  FAILED  ] %s.%s (its suite's set-up failed)\n", t.test_suite_name(), t.name());
      std::fflush(stdout);
      return;
    }
    printer_->OnTestEnd(t);
  }
  void OnTestSuiteEnd(const ::testing::TestSuite& t) override { printer_->OnTestSuiteEnd(t); }
  void OnEnvironmentsTearDownStart(const ::testing::UnitTest& u) override { printer_->OnEnvironmentsTearDownStart(u); }
  void OnEnvironmentsTearDownEnd(const ::testing::UnitTest& u) override { printer_->OnEnvironmentsTearDownEnd(u); }
  void OnTestIterationEnd(const ::testing::UnitTest& u, int i) override {
    if (setUpFailed_) {
      // gtest's summary would list those cases as skipped again.
      std::printf("[  FAILED  ] a test suite's set-up failed; its cases did not run\n");
      std::fflush(stdout);
      return;
    }
    printer_->OnTestIterationEnd(u, i);
  }
  void OnTestProgramEnd(const ::testing::UnitTest& u) override { printer_->OnTestProgramEnd(u); }

 private:
  TestEventListener* printer_;
  bool setUpFailed_ = false;
};

// Registers every font file of the folder; what is wrong with the bundled
// ones (missing, unreadable, another family), one line each.
QStringList registerBundledTestFonts(const QString& folder) {
  const QDir dir(folder);
  QStringList problems;
  const QStringList bundled = qvtest::bundledFontFiles();
  for (const QString& file : bundled) {
    const QString family = file.section(QLatin1Char('_'), 0, 0);
    if (!dir.exists(file)) {
      problems << file + ": missing";
      continue;
    }
    const int id = QFontDatabase::addApplicationFont(dir.filePath(file));
    if (id < 0)
      problems << file + ": not a font file Qt can read";
    else if (!QFontDatabase::applicationFontFamilies(id).contains(family))
      problems << file + ": holds " + QFontDatabase::applicationFontFamilies(id).join(", ") + ", not " + family;
  }
  for (const QString& f : dir.entryList({"*.ttf"}, QDir::Files))
    if (!bundled.contains(f)) QFontDatabase::addApplicationFont(dir.filePath(f));
  return problems;
}

void reportSuiteSetUpFailures() {
  ::testing::TestEventListeners& listeners = ::testing::UnitTest::GetInstance()->listeners();
  if (TestEventListener* printer = listeners.Release(listeners.default_result_printer()))
    listeners.Append(new SuiteSetUpFailures(printer));
}

}  // namespace

int main(int argc, char** argv) {
  bool listing = false;
  for (int i = 1; i < argc; ++i)
    if (std::string(argv[i]).rfind("--gtest_list_tests", 0) == 0) listing = true;
  ::testing::InitGoogleMock(&argc, argv);
  if (listing) return RUN_ALL_TESTS();

  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  if (qEnvironmentVariableIsEmpty("QV_TEST_ARTIFACTS")) qputenv("QV_TEST_ARTIFACTS", QV_TEST_ARTIFACTS_DEFAULT);
  if (qEnvironmentVariableIsEmpty("QV_RUNTIME_DIR")) qputenv("QV_RUNTIME_DIR", QV_RUNTIME_DIR_DEFAULT);
  if (qEnvironmentVariableIsEmpty("QV_SOURCE_DIR")) qputenv("QV_SOURCE_DIR", QV_SOURCE_DIR_DEFAULT);
  // No test reaches a server it did not start: the built-in addresses (and a
  // shell's exported ones) are where a developer's own local server listens,
  // so the deployment settings point at port 9 on loopback, where nothing
  // listens, until a test points them at its server.
  const std::pair<const char*, const char*> closedBases[] = {{"QV_API_BASE", "https://127.0.0.1:9/api"},
                                                             {"QV_PULSE_BASE", "https://127.0.0.1:9"},
                                                             {"QV_BACKEND_BASE", "https://127.0.0.1:9"},
                                                             {"QV_IMAGE_HOST_BASE", "https://127.0.0.1:9/images"}};
  for (const auto& [name, address] : closedBases) qputenv(name, address);
  // Each test program gets its own per-user folders, so that no test reads or
  // writes the developer's real data.
  static QTemporaryDir home;
  qputenv("HOME", home.path().toUtf8());
  qputenv("XDG_DATA_HOME", (home.path() + "/data").toUtf8());
  qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
  qputenv("XDG_CACHE_HOME", (home.path() + "/cache").toUtf8());
  qputenv("XDG_RUNTIME_DIR", (home.path() + "/run").toUtf8());
  QDir().mkpath(home.path() + "/run");
  QFile::setPermissions(home.path() + "/run", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  QStandardPaths::setTestModeEnabled(false);

  QApplication app(argc, argv);
  QCoreApplication::setOrganizationName("Quorvane");
  QCoreApplication::setApplicationName("quorvane-tests");
  // Thai text needs the bundled fonts: a program without them runs no case.
  const QString fonts = qvtest::sourceDir() + "/app/assets/fonts";
  if (const QStringList problems = registerBundledTestFonts(fonts); !problems.isEmpty()) {
    std::fprintf(stderr,
                 "[test] the bundled fonts in %s are not all there, so Thai text would be drawn as boxes:\n  %s\n"
                 "[test] fetch them with scripts/fetch_fonts.sh (./test.sh does it through scripts/setup.sh).\n",
                 qPrintable(QDir::toNativeSeparators(fonts)), qPrintable(problems.join(QStringLiteral("\n  "))));
    return 1;
  }
  reportSuiteSetUpFailures();
  const int result = RUN_ALL_TESTS();
  // ctest runs a suite per process and counts this code as skipped (its
  // SKIP_RETURN_CODE): a run whose every case was skipped, none failed.
  const ::testing::UnitTest& unit = *::testing::UnitTest::GetInstance();
  if (result == 0 && unit.skipped_test_count() > 0 && unit.successful_test_count() == 0) return 77;
  return result;
}
