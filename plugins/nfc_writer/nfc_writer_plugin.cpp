// A stand-in NFC tag writer on "pos_quorvane/nfc_writer" for machines
// without a reader: it answers only when the setting QV_NFC_TAG_FILE names a
// file, which plays the tag. Without it the channel stays without a handler,
// so the program counts NFC as unsupported, as on a machine with no writer.
//
//   isNfcAvailable  true
//   writeNfcTag     {payload}: the payload as one NDEF message of one URI
//                   record, written to the tag file when the "tag is
//                   touched": after QV_NFC_TAP_DELAY_MS (0 by default, the
//                   next turn of the event loop), never with "hold" (the
//                   write waits for cancelNfcWrite). QV_NFC_WRITE_ERROR =
//                   CODE[:message] makes the write fail with that code.
//   cancelNfcWrite  ends a pending write with the code "CANCELLED"; true.
//
// A writer for a real USB reader could answer the same channel later.
#include <QFile>
#include <QPointer>
#include <QSaveFile>
#include <QTimer>

#include "quorvane/channel.h"
#include "quorvane/engine.h"

#define QV_PLUGIN_EXPORT __attribute__((visibility("default")))
#include "nfc_writer/nfc_writer_plugin.h"

namespace {

const QString kChannel = QStringLiteral("pos_quorvane/nfc_writer");
constexpr int kMaxPayloadBytes = 8192;

// The URI identifier codes of the NDEF URI record type that shorten a link.
struct UriPrefix {
  quint8 code;
  const char* text;
};
constexpr UriPrefix kPrefixes[] = {
    {0x02, "https://www."}, {0x01, "http://www."}, {0x04, "https://"}, {0x03, "http://"}};

QByteArray ndefUriMessage(const QString& uri) {
  QByteArray rest = uri.toUtf8();
  quint8 code = 0x00;
  for (const UriPrefix& p : kPrefixes)
    if (rest.startsWith(p.text)) {
      code = p.code;
      rest = rest.mid(qsizetype(qstrlen(p.text)));
      break;
    }
  const QByteArray payload = QByteArray(1, char(code)) + rest;
  QByteArray out;
  const bool shortRecord = payload.size() < 256;
  // MB | ME | (SR) | TNF well-known.
  out.append(char(0xC1 | (shortRecord ? 0x10 : 0x00)));
  out.append(char(1));  // type length
  if (shortRecord) {
    out.append(char(payload.size()));
  } else {
    const quint32 n = quint32(payload.size());
    out.append(char(n >> 24)).append(char(n >> 16)).append(char(n >> 8)).append(char(n));
  }
  out.append('U');
  out.append(payload);
  return out;
}

class StandInWriter : public QObject {
 public:
  explicit StandInWriter(QString tagFile) : tagFile_(std::move(tagFile)) {}

  void handle(const QString& method, const QVariant& arguments, std::shared_ptr<quorvane::MethodResult> result) {
    if (method == QLatin1String("isNfcAvailable")) {
      result->success(true);
    } else if (method == QLatin1String("writeNfcTag")) {
      write(arguments.toMap().value(QStringLiteral("payload")).toString(), std::move(result));
    } else if (method == QLatin1String("cancelNfcWrite")) {
      if (pending_) {
        delete timer_;
        auto waiting = std::move(pending_);
        waiting->error(QStringLiteral("CANCELLED"), QStringLiteral("The write was cancelled"));
      }
      result->success(true);
    } else {
      result->notImplemented();
    }
  }

 private:
  void write(const QString& payload, std::shared_ptr<quorvane::MethodResult> result) {
    if (pending_) {
      result->error(QStringLiteral("BUSY"), QStringLiteral("A write is already waiting for a tag"));
      return;
    }
    if (payload.isEmpty() || payload.toUtf8().size() > kMaxPayloadBytes) {
      result->error(QStringLiteral("INVALID_PAYLOAD"), QStringLiteral("The payload is empty or too long"));
      return;
    }
    pending_ = std::move(result);
    payload_ = payload;
    const QString delay = qEnvironmentVariable("QV_NFC_TAP_DELAY_MS").trimmed();
    if (delay == QLatin1String("hold")) return;
    timer_ = new QTimer(this);
    timer_->setSingleShot(true);
    connect(timer_, &QTimer::timeout, this, [this] { touched(); });
    timer_->start(std::max(0, delay.toInt()));
  }

  void touched() {
    if (timer_) timer_->deleteLater();
    timer_ = nullptr;
    auto result = std::move(pending_);
    if (!result) return;
    const QString failure = qEnvironmentVariable("QV_NFC_WRITE_ERROR").trimmed();
    if (!failure.isEmpty()) {
      const qsizetype colon = failure.indexOf(QLatin1Char(':'));
      result->error(colon < 0 ? failure : failure.left(colon), colon < 0 ? QString() : failure.mid(colon + 1));
      return;
    }
    QSaveFile file(tagFile_);
    if (!file.open(QIODevice::WriteOnly) || file.write(ndefUriMessage(payload_)) < 0 || !file.commit()) {
      result->error(QStringLiteral("WRITE_FAILED"), QStringLiteral("The tag could not be written"));
      return;
    }
    result->success(QStringLiteral("written"));
  }

  QString tagFile_;
  QString payload_;
  std::shared_ptr<quorvane::MethodResult> pending_;
  QPointer<QTimer> timer_;
};

}  // namespace

void NfcWriterPluginRegisterWithRegistrar(QvPluginRegistrarRef ref) {
  auto* registrar = quorvane::PluginRegistrar::fromRef(ref);
  if (!registrar) return;
  const QString tagFile = qEnvironmentVariable("QV_NFC_TAG_FILE").trimmed();
  if (tagFile.isEmpty()) return;  // no writer on this machine
  // One writer for the process; it lives as long as the messenger.
  auto* writer = new StandInWriter(tagFile);
  writer->setParent(&quorvane::Messenger::instance());
  QPointer<StandInWriter> alive(writer);
  registrar->messenger().setMethodHandler(kChannel, [alive](const QString& method, const QVariant& arguments,
                                                            std::shared_ptr<quorvane::MethodResult> result) {
    if (!alive) {
      result->error(QStringLiteral("UNAVAILABLE"), QStringLiteral("The writer is gone"));
      return;
    }
    alive->handle(method, arguments, std::move(result));
  });
}
