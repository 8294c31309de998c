/*
 * Turns the "/app-version" answer into one SystemStatus and hands update links to the system's
 * browser. refresh() fetches and checks the answer, and applySettings() builds a complete new
 * status from its settings through the static resolvers. Listeners hear changed() only when that
 * status differs from the stored one. A failed fetch or a malformed answer leaves the stored
 * status alone. openUpdateUrl() stands apart from this state: it checks the link itself and then
 * asks the "quorvane/url_launcher" channel in two steps.
 */
#include "shell/system_status_service.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUrl>
#include <stdexcept>

#include "quorvane/channel.h"
#include "net/quorvane_app_http.h"
#include "session/shell_services.h"
#include "build_config.h"
#include "core/value_reader.h"
#include "shell/shell_log.h"

namespace qv {

QString defaultMaintenanceMessage() {
  return QString::fromUtf8("ระบบปิดปรับปรุงชั่วคราวเพื่อพัฒนาการบริการ คาดว่าจะเปิดให้บริการได้ปกติเร็วๆ นี้");
}

SystemStatusService& SystemStatusService::instance() {
  static SystemStatusService* s = new SystemStatusService;
  return *s;
}

// The pattern has no end anchor, so text after the numbers is ignored: "v2.5-beta" gives {2, 5,
// 0}. A missing part captures empty text, which fails to convert and becomes 0.
std::array<qint64, 3> SystemStatusService::versionParts(const QString& version) {
  static const QRegularExpression re(QString::fromUtf8("^(?:v)?(\\d+)(?:\\.(\\d+))?(?:\\.(\\d+))?"));
  const QRegularExpressionMatch m = re.match(version.trimmed());
  if (!m.hasMatch()) throw std::invalid_argument("Invalid app version");
  std::array<qint64, 3> parts{0, 0, 0};
  for (int i = 0; i < 3; ++i) {
    bool ok = false;
    const qint64 n = m.captured(i + 1).toLongLong(&ok);
    parts[i] = ok ? n : 0;
  }
  return parts;
}

// Compares part by part as numbers, so 1.10.0 is newer than 1.9.0, which a text comparison would
// reverse. A version that cannot be parsed counts as needing no update.
bool SystemStatusService::requiresUpdate(const QString& target) {
  const QString own = QString::fromUtf8(QV_APP_VERSION);
  if (target == own) return false;
  try {
    const auto mine = versionParts(own);
    const auto theirs = versionParts(target);
    for (int i = 0; i < 3; ++i) {
      if (mine[i] < theirs[i]) return true;
      if (mine[i] > theirs[i]) return false;
    }
    return false;
  } catch (...) {
    return false;
  }
}

namespace {
bool absentOrNull(const QVariantMap& m, const char* key) {
  return !m.contains(key) || !m.value(key).isValid() || m.value(key).isNull();
}
// A missing key, the number 1 or the text "TRUE" all leave the switch off.
bool trueOrTrueText(const QVariant& v) {
  if (v.typeId() == QMetaType::Bool) return v.toBool();
  return v.typeId() == QMetaType::QString && v.toString() == QLatin1String("true");
}
}  // namespace

// "latest_version" steps in only when "windows_min_version" is absent or null. If the chosen text
// is blank, the own version is returned, for which requiresUpdate() is false.
QString SystemStatusService::resolveTargetMinVersion(const QVariantMap& settings) {
  const QVariant v = absentOrNull(settings, "windows_min_version") ? settings.value("latest_version")
                                                                   : settings.value("windows_min_version");
  const QString t = v.isNull() ? QString() : read::text(v).trimmed();
  return t.isEmpty() ? QString::fromUtf8(QV_APP_VERSION) : t;
}

// Unlike the version lookup, a blank Windows value also falls through to the general "update_url".
QString SystemStatusService::resolveUpdateUrl(const QVariantMap& settings) {
  const QString win = absentOrNull(settings, "windows_update_url")
                          ? QString()
                          : read::text(settings.value("windows_update_url")).trimmed();
  if (!win.isEmpty()) return win;
  return absentOrNull(settings, "update_url") ? QString() : read::text(settings.value("update_url")).trimmed();
}

bool SystemStatusService::isOpenableUpdateUrl(const QString& url) {
  const QUrl u(url.trimmed(), QUrl::StrictMode);
  return u.isValid() && !u.isRelative() && (u.scheme() == "https" || u.scheme() == "http") && !u.host().isEmpty();
}

// Every field is set anew, so a key missing from the settings returns to its default instead of
// keeping its earlier value.
void SystemStatusService::applySettings(const QVariantMap& settings) {
  SystemStatus next;
  next.targetVersion = resolveTargetMinVersion(settings);
  next.updateUrl = resolveUpdateUrl(settings);
  next.requiresUpdate = requiresUpdate(next.targetVersion);
  next.maintenance = trueOrTrueText(settings.value("maintenance_mode"));
  next.maintenanceMessage = absentOrNull(settings, "maintenance_message")
                                ? defaultMaintenanceMessage()
                                : read::text(settings.value("maintenance_message"));
  next.forceUpdate = trueOrTrueText(settings.value("force_update"));
  if (next == status_) return;
  // Stored before the signal, so that slots calling status() read the new values.
  status_ = next;
  emit changed();
}

QCoro::Task<> SystemStatusService::refresh() {
  const QUrl url(shellServices().apiBaseUrl() + QString::fromUtf8("/app-version"));
  const HttpResult r = co_await httpRequest(QByteArray("GET"), url, HttpHeaders{}, 5000);
  QString problem;
  if (!r.answered()) {
    problem = r.error;
  } else if (r.status == 200) {
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(r.body, &err);
    if (!doc.isObject()) {
      problem = QString::fromUtf8("answer is not a JSON object");
    } else {
      const QJsonObject o = doc.object();
      const QJsonValue settings = o.value("settings");
      // Only a JSON true passes; the text "true" or the number 1 does not.
      if (o.value("success") == QJsonValue(true) && !settings.isNull() && !settings.isUndefined()) {
        if (!settings.isObject()) {
          problem = QString::fromUtf8("settings are not an object");
        } else {
          applySettings(read::map(read::fromJson(settings)));
        }
      }
    }
  }
  if (!problem.isEmpty()) qCDebug(qv::lcShell).noquote() << "[SystemStatusService] no network, skip: " + problem;
}

// True means that the link passed the check and the canLaunch request was made. The replies do not
// reach the caller, so a refused launch still returns true.
bool openUpdateUrl(const QString& url) {
  if (!SystemStatusService::isOpenableUpdateUrl(url)) return false;
  const QString target = url.trimmed();
  quorvane::Messenger::instance().invokeMethod(
      QString::fromUtf8("quorvane/url_launcher"), QString::fromUtf8("canLaunch"), QVariantMap{{"url", target}},
      [target](quorvane::MethodReply can) {
        if (!can.ok() || !can.value.toBool()) return;
        quorvane::Messenger::instance().invokeMethod(QString::fromUtf8("quorvane/url_launcher"),
                                                     QString::fromUtf8("launch"), QVariantMap{{"url", target}},
                                                     [](quorvane::MethodReply) {});
      });
  return true;
}

}  // namespace qv
