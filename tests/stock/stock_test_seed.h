// "admin demo-stock" on a test's server: a month of the demo goods' stock
// (after LocalServer::seedRetailDemo; once).
#pragma once

#include <QProcess>
#include <QStringList>

#include "support/local_server.h"

namespace stocktest {

inline bool seedStockDemo(const qvtest::LocalServer& server) {
  QProcess p;
  p.start(QStringLiteral(QV_SERVER_PROGRAM),
          {QStringLiteral("--data-dir"), server.dataDir(), QStringLiteral("admin"), QStringLiteral("demo-stock")});
  if (!p.waitForFinished(60000)) return false;
  return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

}  // namespace stocktest
