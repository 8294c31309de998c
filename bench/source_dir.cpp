// The local server's support (tests/support/local_server.cpp) finds its
// certificate script through qvtest::sourceDir(); the test programs define it
// in their main, the tools that start the server here.
#include <QString>
#include <QtGlobal>

namespace qvtest {

QString sourceDir() {
  const QString d = qEnvironmentVariable("QV_SOURCE_DIR");
  return d.isEmpty() ? QStringLiteral(QV_SOURCE_DIR_DEFAULT) : d;
}

}  // namespace qvtest
