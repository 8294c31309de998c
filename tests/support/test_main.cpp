#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFontDatabase>
#include <QStandardPaths>
#include <QTimer>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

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
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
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

QString sourceDir() {
  const QString d = qEnvironmentVariable("QV_SOURCE_DIR");
  return d.isEmpty() ? QDir::currentPath() : d;
}

}  // namespace qvtest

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
  // Thai text in screenshots needs the bundled fonts.
  const QString fonts = qvtest::sourceDir() + "/app/assets/fonts";
  for (const QString& f : QDir(fonts).entryList({"*.ttf"})) QFontDatabase::addApplicationFont(fonts + "/" + f);
  return RUN_ALL_TESTS();
}
