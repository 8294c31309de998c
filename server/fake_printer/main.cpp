// A receipt printer on loopback for tests and the demo: it takes raw jobs on
// a TCP port, keeps each one (job-NNNN.bin) and draws its raster images back
// into pictures (job-NNNN.png, or job-NNNN-<copy>.png for several copies).
// Numbers go on after the highest job already in the folder, so a restart
// keeps the slips of earlier runs.
// It can also refuse connections, take them and never read (a stalled
// printer), or cut them after some bytes.
//
//   quorvane_fake_printer --out DIR [--port N] [--mode accept|refuse|stall|cut] [--cut-after BYTES]
//
// It prints "listening on 127.0.0.1:PORT" once ready and one line per job.
#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QHostAddress>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <cstdio>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "esc_pos_decoder.h"

namespace {

struct Options {
  QString out;
  quint16 port = 0;
  QString mode = QStringLiteral("accept");
  qint64 cutAfter = 1024;
};

// The highest job number of the files in dir (job-NNNN.bin, job-NNNN.png,
// job-NNNN-<copy>.png); 0 when there is none.
int lastJobIn(const QString& dir) {
  static const QRegularExpression name(QStringLiteral("^job-(\\d+)(?:-\\d+)?\\.(?:bin|png)$"));
  int last = 0;
  for (const QString& file : QDir(dir).entryList(QDir::Files)) {
    const QRegularExpressionMatch m = name.match(file);
    if (m.hasMatch()) last = qMax(last, m.captured(1).toInt());
  }
  return last;
}

void say(const QString& line) {
  std::fputs((line + QLatin1Char('\n')).toUtf8().constData(), stdout);
  std::fflush(stdout);
}

// A loopback TCP socket bound to the port; listening unless refusing, with a
// tiny receive buffer when it is never to be read.
int boundSocket(const Options& o, bool listening, quint16* chosen) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return -1;
  const int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (o.mode == QLatin1String("stall")) {
    const int small = 2048;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  }
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(o.port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || (listening && ::listen(fd, 16) != 0)) {
    ::close(fd);
    return -1;
  }
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  *chosen = ntohs(addr.sin_port);
  return fd;
}

class Printer : public QObject {
 public:
  explicit Printer(Options o) : o_(std::move(o)) {}

  bool start() {
    QDir().mkpath(o_.out);
    jobs_ = lastJobIn(o_.out);
    quint16 port = 0;
    const bool refusing = o_.mode == QLatin1String("refuse");
    fd_ = boundSocket(o_, !refusing, &port);
    if (fd_ < 0) return false;
    if (!refusing) {
      if (!server_.setSocketDescriptor(fd_)) return false;
      connect(&server_, &QTcpServer::newConnection, this, [this] { accept(); });
    }
    say(QStringLiteral("listening on 127.0.0.1:%1 (%2), jobs in %3")
            .arg(port)
            .arg(o_.mode, QDir(o_.out).absolutePath()));
    return true;
  }

 private:
  void accept() {
    while (QTcpSocket* s = server_.nextPendingConnection()) {
      say(QStringLiteral("connection %1").arg(++connections_));
      if (o_.mode == QLatin1String("stall")) {
        // Taken and never read: the sender's writes back up.
        s->setReadBufferSize(1);
        s->setParent(this);
        continue;
      }
      auto* buffer = new QByteArray;
      connect(s, &QTcpSocket::readyRead, this, [this, s, buffer] {
        buffer->append(s->readAll());
        if (o_.mode == QLatin1String("cut") && buffer->size() >= o_.cutAfter) {
          say(QStringLiteral("cut after %1 bytes").arg(buffer->size()));
          buffer->clear();
          s->abort();
        }
      });
      connect(s, &QTcpSocket::disconnected, this, [this, s, buffer] {
        buffer->append(s->readAll());
        if (!buffer->isEmpty()) store(*buffer);
        delete buffer;
        s->deleteLater();
      });
    }
  }

  void store(const QByteArray& job) {
    const int n = ++jobs_;
    const QString base = QDir(o_.out).filePath(QStringLiteral("job-%1").arg(n, 4, 10, QLatin1Char('0')));
    QSaveFile raw(base + QStringLiteral(".bin"));
    if (raw.open(QIODevice::WriteOnly)) {
      raw.write(job);
      raw.commit();
    }
    const fakeprinter::DecodedJob d = fakeprinter::decode(job);
    QStringList pictures;
    for (int i = 0; i < d.images.size(); ++i) {
      const QString path =
          d.images.size() == 1 ? base + QStringLiteral(".png") : base + QStringLiteral("-%1.png").arg(i + 1);
      if (d.images[i].save(path, "PNG")) pictures << path;
    }
    QString line = QStringLiteral("job %1: %2 bytes, %3 image(s)").arg(n).arg(job.size()).arg(d.images.size());
    if (!pictures.isEmpty()) line += QStringLiteral(" -> ") + pictures.join(QStringLiteral(", "));
    if (!d.error.isEmpty()) line += QStringLiteral(" (not understood: %1)").arg(d.error);
    say(line);
  }

  Options o_;
  QTcpServer server_;
  int fd_ = -1;
  int jobs_ = 0;
  int connections_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  // Pictures only: no display is needed.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  QCommandLineParser parser;
  parser.addHelpOption();
  parser.addOption(
      {QStringLiteral("out"), QStringLiteral("Folder for the jobs and their pictures."), QStringLiteral("dir")});
  parser.addOption({QStringLiteral("port"), QStringLiteral("Loopback port (0: a free one)."), QStringLiteral("n"),
                    QStringLiteral("0")});
  parser.addOption({QStringLiteral("mode"), QStringLiteral("accept, refuse, stall or cut."), QStringLiteral("mode"),
                    QStringLiteral("accept")});
  parser.addOption({QStringLiteral("cut-after"), QStringLiteral("Bytes read before a cut."), QStringLiteral("bytes"),
                    QStringLiteral("1024")});
  parser.process(app);

  Options o;
  o.out = parser.value(QStringLiteral("out"));
  o.port = quint16(parser.value(QStringLiteral("port")).toUInt());
  o.mode = parser.value(QStringLiteral("mode"));
  o.cutAfter = parser.value(QStringLiteral("cut-after")).toLongLong();
  const QStringList modes{QStringLiteral("accept"), QStringLiteral("refuse"), QStringLiteral("stall"),
                          QStringLiteral("cut")};
  if (o.out.isEmpty() || !modes.contains(o.mode)) {
    std::fputs("usage: quorvane_fake_printer --out DIR [--port N] [--mode accept|refuse|stall|cut]\n", stderr);
    return 2;
  }
  Printer printer(o);
  if (!printer.start()) {
    std::fputs("cannot listen on the port\n", stderr);
    return 1;
  }
  return app.exec();
}
