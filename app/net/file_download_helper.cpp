#include "net/file_download_helper.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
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
  // A program that is not there never starts, and the start would be waited
  // for until its time-out (xdg-open is missing on many machines: the save
  // dialog came 10 s late).
  if (QStandardPaths::findExecutable(program).isEmpty() && !QFileInfo(program).isExecutable()) co_return false;
  QProcess process;
  process.setProgram(program);
  process.setArguments(arguments);
  process.setProcessChannelMode(QProcess::MergedChannels);
  auto p = qCoro(process);
  auto started = p.start(QIODevice::ReadOnly, std::chrono::seconds(10));
  if (!co_await std::move(started)) co_return false;
  auto finished = p.waitForFinished(std::chrono::seconds(30));
  if (!co_await std::move(finished)) {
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
// Each task is named before it is awaited: the compiler destroys a task
// awaited as a temporary inside a condition before it resumes its caller.
QCoro::Task<bool> reveal(QString path) {
  auto shown = env().run(QString::fromUtf8("dbus-send"), showItemsArguments(path));
  if (co_await std::move(shown)) co_return true;
  auto opened = env().run(QString::fromUtf8("xdg-open"), openFolderArguments(path));
  co_return co_await std::move(opened);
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
    if (writeFile(path, bytes)) {
      auto revealing = reveal(path);
      if (co_await std::move(revealing)) co_return;
      // Nobody was shown that copy: the file is saved once, where the user
      // chooses through the share facility, not also unannounced here.
      QFile::remove(path);
    }
  }
  const QString temp = QDir(env().tempDir()).filePath(name);
  if (!writeFile(temp, bytes)) throw SaveOrShareError("could not write " + temp.toStdString());
  const QVariantMap args = shareArguments(temp, shareText);
  auto sharing = quorvane::Messenger::instance().invokeMethod(QString::fromUtf8("quorvane/share"),
                                                              QString::fromUtf8("shareFiles"), args);
  const quorvane::MethodReply reply = co_await std::move(sharing);
  // The share facility has made its copies by the time it answers.
  QFile::remove(temp);
  if (!reply.ok()) throw SaveOrShareError(quorvane::describe(reply).toStdString());
  const QString status = qv::read::text(qv::read::map(reply.value).value(QString::fromUtf8("status")));
  if (status == QLatin1String("unavailable")) throw SaveOrShareError("sharing is unavailable");
}

}  // namespace qv
