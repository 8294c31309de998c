// The receipt text recogniser on "pos_quorvane/receipt_scanner", on
// libtesseract with the Thai and English language data ("tha+eng").
//
//   scanReceipt  {path, rotation (0, 90, 180 or 270)}: {"lines": [...]}, the
//                recognised text lines in reading order.
//
// The picture is read and recognised on a worker thread, never on the UI
// loop; a file over 25 MB or a picture over 40 megapixels is refused before
// it is decoded, and the answer comes within 30 s (recognition is stopped at
// its deadline; a worker that is still busy then is answered for with
// "TIMEOUT" and its late result dropped). Without language data (Debian's
// tesseract-ocr-tha and tesseract-ocr-eng) the call answers "NO_LANGUAGE_DATA".
// QV_TESSDATA_DIR points at another tessdata folder (tests use an empty one).
//
// libtesseract is opened at the first scan, after OMP_THREAD_LIMIT=1 (unless
// the environment sets it) is in place for its OpenMP runtime: its thread
// team spins beside other work, and a read of a few seconds took minutes on
// a busy machine.
#include <dlfcn.h>

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>
#include <atomic>
#include <memory>

#include <leptonica/allheaders.h>
#include <mutex>
#include <omp.h>
#include <optional>
#include <type_traits>

#include "quorvane/channel.h"
#include "quorvane/engine.h"

#define QV_PLUGIN_EXPORT __attribute__((visibility("default")))
#include "receipt_scanner/receipt_scanner_plugin.h"

// After the engine's headers: it names BOOL its own way.
#include <tesseract/capi.h>

namespace {

const QString kChannel = QStringLiteral("pos_quorvane/receipt_scanner");
constexpr qint64 kMaxFileBytes = 25LL * 1024 * 1024;
constexpr qint64 kMaxPixels = 40LL * 1000 * 1000;
constexpr int kDeadlineMs = 30000;
constexpr int kMaxLines = 400;

// The C interface of libtesseract, opened once.
struct Tess {
  TessBaseAPI* (*create)();
  void (*destroy)(TessBaseAPI*);
  int (*init2)(TessBaseAPI*, const char*, const char*, TessOcrEngineMode);
  void (*setPageSegMode)(TessBaseAPI*, TessPageSegMode);
  BOOL (*setVariable)(TessBaseAPI*, const char*, const char*);
  void (*setImage2)(TessBaseAPI*, Pix*);
  int (*recognize)(TessBaseAPI*, ETEXT_DESC*);
  TessResultIterator* (*iterator)(TessBaseAPI*);
  char* (*lineText)(const TessResultIterator*, TessPageIteratorLevel);
  BOOL (*next)(TessResultIterator*, TessPageIteratorLevel);
  void (*iteratorDelete)(TessResultIterator*);
  void (*deleteText)(const char*);
  void (*end)(TessBaseAPI*);
  ETEXT_DESC* (*monitorCreate)();
  void (*monitorDelete)(ETEXT_DESC*);
  void (*monitorSetDeadline)(ETEXT_DESC*, int);
};

const Tess* tesseractLibrary() {
  static std::once_flag once;
  static std::optional<Tess> tess;
  std::call_once(once, [] {
    if (qEnvironmentVariableIsEmpty("OMP_THREAD_LIMIT")) qputenv("OMP_THREAD_LIMIT", "1");
    void* lib = dlopen("libtesseract.so.5", RTLD_NOW | RTLD_LOCAL);
    if (!lib) return;
    Tess t{};
    bool ok = true;
    const auto load = [&](auto& fn, const char* name) {
      fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(lib, name));
      ok = ok && fn;
    };
    load(t.create, "TessBaseAPICreate");
    load(t.destroy, "TessBaseAPIDelete");
    load(t.init2, "TessBaseAPIInit2");
    load(t.setPageSegMode, "TessBaseAPISetPageSegMode");
    load(t.setVariable, "TessBaseAPISetVariable");
    load(t.setImage2, "TessBaseAPISetImage2");
    load(t.recognize, "TessBaseAPIRecognize");
    load(t.iterator, "TessBaseAPIGetIterator");
    load(t.lineText, "TessResultIteratorGetUTF8Text");
    load(t.next, "TessResultIteratorNext");
    load(t.iteratorDelete, "TessResultIteratorDelete");
    load(t.deleteText, "TessDeleteText");
    load(t.end, "TessBaseAPIEnd");
    load(t.monitorCreate, "TessMonitorCreate");
    load(t.monitorDelete, "TessMonitorDelete");
    load(t.monitorSetDeadline, "TessMonitorSetDeadlineMSecs");
    if (ok) tess = t;
  });
  return tess ? &*tess : nullptr;
}

struct Outcome {
  QStringList lines;
  QString errorCode, errorMessage;
};

// One recognition, on the worker.
Outcome recognise(const QString& path, int rotation, int deadlineMs) {
  const QFileInfo info(path);
  if (!info.isFile() || !info.isReadable()) return {{}, QStringLiteral("NOT_FOUND"), QStringLiteral("The picture cannot be read")};
  if (info.size() > kMaxFileBytes) return {{}, QStringLiteral("TOO_LARGE"), QStringLiteral("The picture file is too large")};
  const QByteArray file = QFile::encodeName(info.absoluteFilePath());
  l_int32 w = 0, h = 0, bps = 0, spp = 0;
  if (pixReadHeader(file.constData(), nullptr, &w, &h, &bps, &spp, nullptr) != 0 || w <= 0 || h <= 0)
    return {{}, QStringLiteral("UNREADABLE"), QStringLiteral("The file is not a picture")};
  if (qint64(w) * qint64(h) > kMaxPixels) return {{}, QStringLiteral("TOO_LARGE"), QStringLiteral("The picture is too large")};

  // The recogniser's thread team on this worker: as few threads as the
  // machine's load leaves room for (libgomp judges by the load average).
  omp_set_dynamic(1);
  omp_set_num_threads(1);
  const Tess* tess = tesseractLibrary();
  if (!tess) return {{}, QStringLiteral("NO_RECOGNISER"), QStringLiteral("libtesseract cannot be opened")};
  const QByteArray dataDir = qEnvironmentVariable("QV_TESSDATA_DIR").toLocal8Bit();
  TessBaseAPI* api = tess->create();
  const auto done = [&](Pix** pix) {
    if (pix && *pix) pixDestroy(pix);
    tess->end(api);
    tess->destroy(api);
  };
  if (tess->init2(api, dataDir.isEmpty() ? nullptr : dataDir.constData(), "tha+eng", tesseract::OEM_LSTM_ONLY) != 0) {
    done(nullptr);
    return {{}, QStringLiteral("NO_LANGUAGE_DATA"), QStringLiteral("The Thai and English recogniser data are missing")};
  }
  // A receipt is one column of lines: keep each printed line whole (names on
  // the left, amounts on the right) and the blanks inside it.
  tess->setPageSegMode(api, tesseract::PSM_SINGLE_COLUMN);
  tess->setVariable(api, "preserve_interword_spaces", "1");
  tess->setVariable(api, "user_defined_dpi", "300");

  Pix* pix = pixRead(file.constData());
  if (!pix) {
    done(nullptr);
    return {{}, QStringLiteral("UNREADABLE"), QStringLiteral("The picture cannot be decoded")};
  }
  if (rotation == 90 || rotation == 180 || rotation == 270) {
    Pix* turned = pixRotateOrth(pix, rotation / 90);
    pixDestroy(&pix);
    pix = turned;
  }
  tess->setImage2(api, pix);
  ETEXT_DESC* monitor = tess->monitorCreate();
  tess->monitorSetDeadline(monitor, deadlineMs);
  QElapsedTimer clock;
  clock.start();
  const int failed = tess->recognize(api, monitor);
  tess->monitorDelete(monitor);
  if (failed != 0 || clock.elapsed() >= deadlineMs) {
    done(&pix);
    return {{}, QStringLiteral("TIMEOUT"), QStringLiteral("The picture took too long to read")};
  }
  Outcome out;
  if (TessResultIterator* it = tess->iterator(api)) {
    do {
      char* text = tess->lineText(it, tesseract::RIL_TEXTLINE);
      if (!text) continue;
      QString line = QString::fromUtf8(text).simplified();
      tess->deleteText(text);
      // The recogniser writes sara am as nikhahit and sara aa.
      line.replace(QString::fromUtf8("\u0E4D\u0E32"), QString::fromUtf8("\u0E33"));
      if (!line.isEmpty()) out.lines << line;
    } while (out.lines.size() < kMaxLines && tess->next(it, tesseract::RIL_TEXTLINE));
    tess->iteratorDelete(it);
  }
  done(&pix);
  return out;
}

void handle(const QString& method, const QVariant& arguments, std::shared_ptr<quorvane::MethodResult> result) {
  if (method != QLatin1String("scanReceipt")) {
    result->notImplemented();
    return;
  }
  const QVariantMap args = arguments.toMap();
  const QVariant pathValue = args.value(QStringLiteral("path"));
  if (pathValue.typeId() != QMetaType::QString || pathValue.toString().isEmpty()) {
    result->error(QStringLiteral("INVALID_ARGUMENT"), QStringLiteral("path must be a file path"));
    return;
  }
  const int rotation = args.value(QStringLiteral("rotation"), 0).toInt();
  const QString path = pathValue.toString();
  // Answered once: by the worker, or by the bound when the worker is late.
  auto answered = std::make_shared<std::atomic_bool>(false);
  auto* timer = new QTimer(&quorvane::Messenger::instance());
  timer->setSingleShot(true);
  QObject::connect(timer, &QTimer::timeout, timer, [answered, result, timer] {
    timer->deleteLater();
    if (answered->exchange(true)) return;
    result->error(QStringLiteral("TIMEOUT"), QStringLiteral("The picture took too long to read"));
  });
  timer->start(kDeadlineMs + 2000);
  QPointer<QTimer> bound(timer);
  QThreadPool::globalInstance()->start([path, rotation, answered, result, bound] {
    const Outcome outcome = recognise(path, rotation, kDeadlineMs);
    QMetaObject::invokeMethod(&quorvane::Messenger::instance(), [outcome, answered, result, bound] {
      if (bound) bound->deleteLater();
      if (answered->exchange(true)) return;
      if (!outcome.errorCode.isEmpty())
        result->error(outcome.errorCode, outcome.errorMessage);
      else
        result->success(QVariantMap{{QStringLiteral("lines"), outcome.lines}});
    }, Qt::QueuedConnection);
  });
}

}  // namespace

void ReceiptScannerPluginRegisterWithRegistrar(QvPluginRegistrarRef ref) {
  auto* registrar = quorvane::PluginRegistrar::fromRef(ref);
  if (!registrar) return;
  registrar->messenger().setMethodHandler(kChannel, handle);
}
