#include "net/file_download_helper.h"

#include <QDir>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>
#include <optional>

#include <qcoro/qcoroprocess.h>

#include "quorvane/channel.h"
#include "core/value_reader.h"

namespace qv {

namespace {

std::optional<SaveOrShareEnvironment> g_env;

QCoro::Task<bool> runProcess(QString program, QStringList arguments) {
  QProcess process;
  process.setProgram(program);
  process.setArguments(arguments);
  process.setProcessChannelMode(QProcess::MergedChannels);
  auto p = qCoro(process);
  if (!co_await p.start(QIODevice::ReadOnly, std::chrono::seconds(10))) co_return false;
  if (!co_await p.waitForFinished(std::chrono::seconds(30))) {
    process.kill();
    co_return false;
  }
  co_return process.exitStatus() == QProcess::NormalExit&& process.exitCode() == 0;
}

const SaveOrShareEnvironment& env() {
  if (!g_env) g_env = defaultSaveOrShareEnvironment();
  return *g_env;
}

bool writeFile(const QString& path, const QByteArray& bytes) {
  QSaveFile f(path);
  if (!f.open(QIODevice::WriteOnly)) return false;
  if (f.write(bytes) != bytes.size()) {
    f.cancelWriting();
    return false;
  }
  return f.commit();
}

// Argument lists are built outside the coroutines: the compiler mishandles
// initializer lists inside coroutine frames.
QStringList showItemsArguments(const QString& path) {
  const QString uri = QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
  return {QStringLiteral("--session"),
          QStringLiteral("--print-reply"),
          QStringLiteral("--dest=org.freedesktop.FileManager1"),
          QStringLiteral("--type=method_call"),
          QStringLiteral("/org/freedesktop/FileManager1"),
          QStringLiteral("org.freedesktop.FileManager1.ShowItems"),
          QStringLiteral("array:string:") + uri,
          QStringLiteral("string:")};
}

QStringList openFolderArguments(const QString& path) {
  return {QUrl::fromLocalFile(QFileInfo(path).absolutePath()).toString(QUrl::FullyEncoded)};
}

QVariantMap shareArguments(const QString& path, const QString& text) {
  QVariantMap args{{QStringLiteral("paths"), QStringList{path}}};
  if (!text.isEmpty()) args.insert(QStringLiteral("text"), text);
  return args;
}

// Shows the file in the desktop's file manager, else opens its folder.
QCoro::Task<bool> reveal(QString path) {
  if (co_await env().run(QString::fromUtf8("dbus-send"), showItemsArguments(path))) co_return true;
  co_return co_await env().run(QString::fromUtf8("xdg-open"), openFolderArguments(path));
}

}  // namespace

SaveOrShareEnvironment defaultSaveOrShareEnvironment() {
  SaveOrShareEnvironment e;
  e.downloadsDir = [] { return QStandardPaths::writableLocation(QStandardPaths::DownloadLocation); };
  e.tempDir = [] { return QDir::tempPath(); };
  e.run = runProcess;
  return e;
}

void setSaveOrShareEnvironment(const SaveOrShareEnvironment* e) {
  if (e)
    g_env = *e;
  else
    g_env.reset();
}

QString safeFileName(const QString& fileName) {
  QString name = fileName;
  name.replace(u'\\', u'/');
  name = name.section(u'/', -1);
  QString clean;
  for (QChar c : name)
    if (c.category() != QChar::Other_Control && c.category() != QChar::Other_Format) clean += c;
  clean.remove(QString::fromUtf8(".."));
  clean = clean.trimmed();
  while (clean.startsWith(u'.')) clean.remove(0, 1);
  return clean.isEmpty() ? QString::fromUtf8("file") : clean;
}

QCoro::Task<> saveOrShareFile(QByteArray bytes, QString fileName, QString mimeType, QString shareText) {
  Q_UNUSED(mimeType);  // the share channel takes paths; the type is the file's
  const QString name = safeFileName(fileName);
  const QString downloads = env().downloadsDir();
  if (!downloads.isEmpty() && QDir().mkpath(downloads)) {
    const QString path = QDir(downloads).filePath(name);
    if (writeFile(path, bytes) && co_await reveal(path)) co_return;
  }
  const QString temp = QDir(env().tempDir()).filePath(name);
  if (!writeFile(temp, bytes)) throw SaveOrShareError("could not write " + temp.toStdString());
  const QVariantMap args = shareArguments(temp, shareText);
  const quorvane::MethodReply reply = co_await quorvane::Messenger::instance().invokeMethod(
      QString::fromUtf8("quorvane/share"), QString::fromUtf8("shareFiles"), args);
  if (!reply.ok()) throw SaveOrShareError(quorvane::describe(reply).toStdString());
  const QString status = qv::read::text(qv::read::map(reply.value).value(QString::fromUtf8("status")));
  if (status == QLatin1String("unavailable")) throw SaveOrShareError("sharing is unavailable");
}

}  // namespace qv
