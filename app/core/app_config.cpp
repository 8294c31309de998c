/*
 * Answers where the app's services live and adds a configured CA to Qt's TLS trust. Some getters
 * give the environment override and the built-in value separately, others merge the two through
 * overrideOr(). installTlsTrust() must run before the connections that need the CA are made.
 */
#include "core/app_config.h"

#include <QDebug>
#include <QFile>
#include <QSslCertificate>
#include <QSslConfiguration>

#include "build_config.h"
#include "core/core_log.h"

#ifndef QV_DEFAULT_BACKEND_ANON_KEY
// Keeps backendAnonKey() compiling when the build defines no key; it must follow build_config.h,
// which may define one.
#define QV_DEFAULT_BACKEND_ANON_KEY ""
#endif

namespace qv::AppConfig {

namespace {

QString env(const char* name) { return qEnvironmentVariable(name); }

QString overrideOr(const char* name, const char* builtIn) {
  // An override of only spaces counts as not set.
  const QString v = env(name).trimmed();
  return v.isEmpty() ? QString::fromUtf8(builtIn) : v;
}

QString g_installedCa;

}  // namespace

QString apiBaseOverride() { return env("QV_API_BASE"); }
QString defaultApiBase() { return QStringLiteral(QV_DEFAULT_API_BASE); }
QString pulseBaseOverride() { return env("QV_PULSE_BASE"); }
QString defaultPulseBase() { return QStringLiteral(QV_DEFAULT_PULSE_BASE); }
QString imageHostBase() { return overrideOr("QV_IMAGE_HOST_BASE", QV_DEFAULT_IMAGE_HOST_BASE); }
QString backendBase() { return overrideOr("QV_BACKEND_BASE", QV_DEFAULT_BACKEND_BASE); }
QString backendAnonKey() { return overrideOr("QV_BACKEND_ANON_KEY", QV_DEFAULT_BACKEND_ANON_KEY); }
QString caFile() { return overrideOr("QV_CA_FILE", QV_DEFAULT_CA_FILE); }

bool installTlsTrust() {
  const QString path = caFile();
  if (path.isEmpty() || path == g_installedCa) return true;
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) {
    qCWarning(qv::lcCore) << "[CONFIG] CA file cannot be read:" << path;
    return false;
  }
  const QByteArray data = f.readAll();
  QList<QSslCertificate> certs = QSslCertificate::fromData(data, QSsl::Pem);
  // The file may be PEM or DER; DER is tried only when PEM yields nothing.
  if (certs.isEmpty()) certs = QSslCertificate::fromData(data, QSsl::Der);
  if (certs.isEmpty()) {
    qCWarning(qv::lcCore) << "[CONFIG] CA file holds no certificate:" << path;
    return false;
  }
  QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
  // Adds to the default CAs instead of replacing them.
  conf.addCaCertificates(certs);
  QSslConfiguration::setDefaultConfiguration(conf);
  // Recorded only on success, so a failed install can be tried again and a repeated call adds
  // nothing twice.
  g_installedCa = path;
  return true;
}

}  // namespace qv::AppConfig
