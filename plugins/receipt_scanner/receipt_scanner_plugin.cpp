// The receipt text recogniser on "pos_quorvane/receipt_scanner", on
// libtesseract with the Thai and English language data ("tha+eng").
//
//   scanReceipt  {path, rotation (0, 90, 180 or 270)}: {"lines": [...],
//                "otherReadings": [[...], ...]}, the recognised text lines in
//                reading order and, for each, the other texts its readings
//                gave (distinct, at most six), for the parser to choose from
//                where the arithmetic or the shop's names speak for one.
//
// A photograph is prepared before it is read: made grey, its light evened
// out (shading, tinted paper), the table around the paper made white (found
// on a black-on-white copy thresholded by neighbourhood), turned straight.
// It is then read as one block of text lines, so that a line's name at the
// left and its amount at the right stay one line, five times: scaled so that
// its letters are sizes about the one the recogniser reads best, two of the
// readings with the grain smoothed; then each line once more on its own, as
// a single line in its box. Each line keeps its most trusted reading (the
// recogniser's confidence, an amount in baht and satang, quantity x unit
// price = line total, the same text from other readings; a line read alone
// only by the last two; a reading whose line stands on two printed lines,
// none, but one that holds whole a printed row another reading split in
// two takes the parts' place), and the others go with it. Each amount
// is then read once more on its own, sharpened, in digits only (a number
// still without its point gets the one the picture shows at the digits'
// foot, unless another number of its line still lacks its own), and each
// short or doubtful Latin word where a Thai name begins once more as Thai;
// marks beyond the amounts' right edge (the paper's edge, the table) are
// dropped. A decimal comma ("570,00") is written as a point.
//
// The picture is read and recognised on a worker thread, never on the UI
// loop; a file over 25 MB or a picture over 40 megapixels is refused before
// it is decoded, and the answer comes within 30 s (recognition is stopped at
// its deadline; a worker that is still busy then is answered for with
// "TIMEOUT" and its late result dropped). Without language data (Debian's
// tesseract-ocr-tha and tesseract-ocr-eng) the call answers "NO_LANGUAGE_DATA";
// a picture the recogniser refuses before its deadline, "RECOGNITION_FAILED".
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
#include <QRegularExpression>
#include <QScopeGuard>
#include <QThreadPool>
#include <QTimer>
#include <atomic>
#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include <leptonica/allheaders.h>
#include <mutex>
#include <omp.h>
#include <optional>
#include <type_traits>

#include "quorvane/channel.h"
#include "quorvane/engine.h"

#define QV_PLUGIN_EXPORT __attribute__((visibility("default")))
#include "receipt_scanner/read_lines.h"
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
  void (*setRectangle)(TessBaseAPI*, int, int, int, int);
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
  const TessPageIterator* (*pageIterator)(const TessResultIterator*);
  BOOL (*boundingBox)(const TessPageIterator*, TessPageIteratorLevel, int*, int*, int*, int*);
  float (*confidence)(const TessResultIterator*, TessPageIteratorLevel);
  char* (*text)(TessBaseAPI*);
  int (*meanConfidence)(TessBaseAPI*);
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
    load(t.setRectangle, "TessBaseAPISetRectangle");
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
    load(t.pageIterator, "TessResultIteratorGetPageIteratorConst");
    load(t.boundingBox, "TessPageIteratorBoundingBox");
    load(t.confidence, "TessResultIteratorConfidence");
    load(t.text, "TessBaseAPIGetUTF8Text");
    load(t.meanConfidence, "TessBaseAPIMeanTextConf");
    if (ok) tess = t;
  });
  return tess ? &*tess : nullptr;
}

// The height the upper quarter of a page's marks (digits, consonants with
// their tails) is scaled to for each reading: the recogniser's line finder
// and its letters do best about there, and a line one size misreads another
// often reads right.
struct Reading {
  double glyphPx;
  bool smoothed;  // the sensor's grain evened out first (a 3 x 3 mean)
};
constexpr Reading kReadings[] = {{30, false}, {38, false}, {24, false}, {30, true}, {34, true}};

// The height at which the upper quarter of the page's marks begins in a
// black-on-white picture (about that of a digit or a Thai consonant with its
// tail: the lower three quarters are bodies, vowel signs, tone marks, points
// and broken strokes); 0 when it holds too few marks that look like letters.
double glyphHeight(Pix* binary) {
  BOXA* boxes = pixConnCompBB(binary, 8);
  if (!boxes) return 0;
  std::vector<l_int32> heights;
  const l_int32 pageHeight = pixGetHeight(binary);
  for (l_int32 i = 0; i < boxaGetCount(boxes); ++i) {
    l_int32 x = 0, y = 0, w = 0, h = 0;
    boxaGetBoxGeometry(boxes, i, &x, &y, &w, &h);
    // Specks, rules and the dark table around the paper are no letters.
    if (h < 4 || h > pageHeight / 8 || w > 3 * h || w * h < 12) continue;
    heights.push_back(h);
  }
  boxaDestroy(&boxes);
  if (heights.size() < 8) return 0;
  const size_t at = heights.size() * 3 / 4;
  std::nth_element(heights.begin(), heights.begin() + at, heights.end());
  return heights[at];
}

// Black on white by the neighbourhood of each pixel (Sauvola), so that the
// dark table around the paper sets no threshold for the ink.
Pix* blackOnWhite(Pix* grey) {
  constexpr l_int32 half = 15;
  Pix* binary = nullptr;
  const l_int32 w = pixGetWidth(grey), h = pixGetHeight(grey);
  // Tiles keep each one's sums small; each holds several windows.
  const l_int32 nx = std::clamp(w / (4 * half + 2), 1, 8), ny = std::clamp(h / (4 * half + 2), 1, 8);
  if (pixSauvolaBinarizeTiled(grey, half, 0.34f, nx, ny, nullptr, &binary) != 0) return nullptr;
  return binary;
}

// Where a large mark meets the edge of the frame, the frame shows the table
// or a shadow beside the paper: made white, as paper.
void whitenBorder(Pix* grey, Pix* binary) {
  Pix* border = pixExtractBorderConnComps(binary, 8);
  if (!border) return;
  if (Pix* wide = pixDilateBrick(nullptr, border, 5, 5)) {
    pixSetMasked(grey, wide, 255);
    pixDestroy(&wide);
  }
  pixDestroy(&border);
}

// The picture made ready at its own size: grey, the light evened out over it
// (shading, tinted paper), the table around it white, turned straight. Its
// glyph height goes to `glyph` (0 when no letters were found). None when it
// cannot be made.
Pix* evenedPage(Pix* picture, double* glyph) {
  *glyph = 0;
  Pix* grey = pixConvertTo8(picture, 0);
  if (!grey) return nullptr;
  if (Pix* flat = pixBackgroundNormSimple(grey, nullptr, nullptr)) {
    pixDestroy(&grey);
    grey = flat;
  }
  Pix* binary = blackOnWhite(grey);
  if (!binary) return grey;
  whitenBorder(grey, binary);
  *glyph = glyphHeight(binary);
  pixDestroy(&binary);
  if (*glyph <= 0) return grey;
  // The skew of the text lines, found at the size the lines are read at.
  const float factor = float(kReadings[0].glyphPx / *glyph);
  Pix* sized = pixScale(grey, factor, factor);
  Pix* sizedBinary = sized ? blackOnWhite(sized) : nullptr;
  l_float32 angle = 0, confidence = 0;
  const bool found = sizedBinary && pixFindSkew(sizedBinary, &angle, &confidence) == 0;
  pixDestroy(&sizedBinary);
  pixDestroy(&sized);
  if (found && confidence > 1.0f && std::fabs(angle) > 0.1f) {
    if (Pix* straight = pixRotate(grey, angle * float(M_PI) / 180.0f, L_ROTATE_AREA_MAP, L_BRING_IN_WHITE, 0, 0)) {
      pixDestroy(&grey);
      grey = straight;
    }
  }
  return grey;
}

// "570,00" and "1,102,50" are 570.00 and 1,102.50: a comma before the last
// two digits of a number is its decimal point.
QString withDecimalPoints(const QString& line) {
  static const QRegularExpression comma(QStringLiteral("(?<=[0-9]),(?=[0-9]{2}(?![0-9]))"));
  // A space after the point ("35. 00") is none.
  static const QRegularExpression spaced(QStringLiteral("(?<=[0-9])\\. (?=[0-9]{2}(?![0-9]))"));
  QString out = line;
  out.replace(comma, QStringLiteral("."));
  return out.replace(spaced, QStringLiteral("."));
}

using qvreceiptscanner::ReadLine;
using qvreceiptscanner::ReadWord;

// What the form of a reading of a line adds to its trust: more when its
// last amount is written in baht and satang, and more again when it ends as
// a bought line does, quantity, unit or "x", unit price and line total, and
// the three agree.
double shapeTrust(const ReadLine& line) {
  static const QRegularExpression money(QStringLiteral("[0-9]\\.[0-9]{2}$"));
  static const QRegularExpression bought(
      QStringLiteral("\\s([0-9]+(?:\\.[0-9]+)?)\\s*(?:kg|g|กก\\.|กรัม|ขวด|แพ็ค|ถุง|แผง|ลัง|ชิ้น|[@xX])?\\s*"
                     "([0-9,]+\\.[0-9]{2})\\s+([0-9,]+\\.[0-9]{2})$"),
      QRegularExpression::CaseInsensitiveOption);
  double score = 0;
  if (money.match(line.text).hasMatch()) score += 10;
  const QRegularExpressionMatch m = bought.match(line.text);
  const auto value = [&m](int i) { return m.captured(i).remove(QLatin1Char(',')).toDouble(); };
  if (m.hasMatch() && value(3) > 0 && std::fabs(value(1) * value(2) - value(3)) < 0.005) score += 40;
  return score;
}

// How far a reading of a line can be trusted: the recogniser's confidence
// and its form.
double trust(const ReadLine& line) { return line.confidence + shapeTrust(line); }

// Whether two readings' lines are one printed line: the middle of either
// lies within the other's height.
bool sameLine(const ReadLine& a, const ReadLine& b) {
  const auto within = [](const ReadLine& outer, const ReadLine& inner) {
    const double centre = (inner.top + inner.bottom) / 2;
    return centre > outer.top && centre < outer.bottom;
  };
  return within(a, b) || within(b, a);
}

}  // namespace

QList<const ReadLine*> qvreceiptscanner::mergedReadings(const QList<QList<ReadLine>>& readings) {
  if (readings.isEmpty()) return {};
  // Each reading of a line gains from every other reading that gave the
  // same text.
  const auto trusted = [&](const ReadLine& line) {
    double score = trust(line);
    for (const QList<ReadLine>& reading : readings)
      for (const ReadLine& other : reading)
        if (&other != &line && other.text == line.text && sameLine(line, other)) score += 15;
    return score;
  };
  QList<const ReadLine*> lines;
  for (const ReadLine& line : readings.first()) lines << &line;
  for (qsizetype r = 1; r < readings.size(); ++r)
    for (const ReadLine& other : readings.at(r)) {
      QList<qsizetype> on;
      for (qsizetype i = 0; i < lines.size(); ++i)
        if (sameLine(*lines.at(i), other)) on << i;
      if (on.size() > 1) {
        // A line that stands on two of the lines found is two printed lines
        // read as one (the other's words lost): it takes the place of
        // neither. Unless those stand at one height: then they are one
        // printed row that a reading split (its name, its amounts), and the
        // line holding the row whole takes their place where its form is
        // trusted as much as each part's and it says as much as they do.
        bool oneRow = true;
        qsizetype partsLength = 0;
        double partsShape = 0;
        for (const qsizetype i : on) {
          for (const qsizetype j : on) oneRow = oneRow && (i == j || sameLine(*lines.at(i), *lines.at(j)));
          partsLength += lines.at(i)->text.size();
          partsShape = std::max(partsShape, shapeTrust(*lines.at(i)));
        }
        if (oneRow && shapeTrust(other) >= partsShape && other.text.size() * 5 >= partsLength * 4) {
          lines[on.first()] = &other;
          for (qsizetype k = on.size() - 1; k >= 1; --k) lines.removeAt(on.at(k));
        }
        continue;
      }
      if (!on.isEmpty()) {
        const ReadLine*& line = lines[on.first()];
        // A line read alone only where its form is the better one.
        if (other.alone ? shapeTrust(other) > shapeTrust(*line) : trusted(other) > trusted(*line)) line = &other;
        continue;
      }
      if (other.alone || other.confidence < 60) continue;
      qsizetype at = 0;
      while (at < lines.size() && lines.at(at)->top < other.top) ++at;
      lines.insert(at, &other);
    }
  return lines;
}

namespace {

// A word printed as a number, as the line reading gave it: digits, points
// and commas, beginning with a digit.
bool numericWord(const QString& word) {
  static const QRegularExpression number(QStringLiteral("^[0-9][0-9.,]*$"));
  return number.match(word).hasMatch();
}

// Three or more digits with one or two marks run into their end: an
// amount and the VAT mark beside it read as one word.
bool markedAmount(const QString& word) {
  static const QRegularExpression marked(QStringLiteral("^[0-9][0-9.,]{2,}[^0-9.,\\s]{1,2}$"));
  return marked.match(word).hasMatch();
}

// A word the line reading gave in Latin letters only: on a Thai receipt a
// short Thai word is often read so ("ข่า" as "th").
bool latinWord(const QString& word) {
  static const QRegularExpression latin(QStringLiteral("^[A-Za-z]{1,8}$"));
  return latin.match(word).hasMatch();
}

qsizetype codePointCount(const QString& text) { return text.toUcs4().size(); }

bool hasThai(const QString& text) {
  for (const QChar c : text)
    if (c.unicode() >= 0x0E01 && c.unicode() <= 0x0E5B) return true;
  return false;
}

bool hasLatinOrDigit(const QString& text) {
  for (const QChar c : text)
    if (c.unicode() < 0x80 && c.isLetterOrNumber()) return true;
  return false;
}

bool moneyWord(const QString& word) {
  static const QRegularExpression money(QStringLiteral("^(?:[0-9]{1,3}(?:,[0-9]{3})+|[0-9]+)\\.[0-9]{2}$"));
  return money.match(word).hasMatch();
}

QString digitsOf(const QString& word) {
  QString out;
  for (const QChar c : word)
    if (c.isDigit()) out += c;
  return out;
}

// A word's box cut out of the page with a margin of a third of its height,
// grey, and scaled so that its marks stand about `heightPx` high, with the
// place of the word's own box in it (the margin is cut short where the word
// is near the page's edge).
class WordCrop {
 public:
  WordCrop(Pix* page, const ReadWord& word, double heightPx) {
    const double h = word.bottom - word.top, w = word.right - word.left;
    if (h < 4 || w < 2) return;
    const double pad = 0.3 * h;
    l_int32 x = int(std::floor(word.left - pad)), y = int(std::floor(word.top - pad));
    BOX* box = boxCreate(x, y, int(std::ceil(w + 2 * pad)), int(std::ceil(h + 2 * pad)));
    BOX* within = nullptr;
    Pix* cut = box ? pixClipRectangle(page, box, &within) : nullptr;
    boxDestroy(&box);
    if (within) {
      boxGetGeometry(within, &x, &y, nullptr, nullptr);
      boxDestroy(&within);
    }
    if (!cut) return;
    Pix* grey = pixGetDepth(cut) == 8 && !pixGetColormap(cut) ? pixClone(cut) : pixConvertTo8(cut, 0);
    pixDestroy(&cut);
    if (!grey) return;
    const double factor = std::clamp(heightPx / h, 0.5, 6.0);
    pix_ = pixScale(grey, float(factor), float(factor));
    pixDestroy(&grey);
    left_ = (word.left - x) * factor, right_ = (word.right - x) * factor;
    top_ = (word.top - y) * factor, bottom_ = (word.bottom - y) * factor;
  }
  ~WordCrop() {
    if (pix_) pixDestroy(&pix_);
  }
  WordCrop(const WordCrop&) = delete;
  WordCrop& operator=(const WordCrop&) = delete;

  Pix* pix() const { return pix_; }
  // The word's box in the crop's pixels.
  double left() const { return left_; }
  double top() const { return top_; }
  double right() const { return right_; }
  double bottom() const { return bottom_; }

 private:
  Pix* pix_ = nullptr;
  double left_ = 0, top_ = 0, right_ = 0, bottom_ = 0;
};

// A recogniser for one word at a time, opened at its first use: the digits
// of an amount (English data, nothing but digits, points and commas), or a
// short Thai word (Thai data alone).
class WordReader {
 public:
  WordReader(const Tess* tess, QByteArray dataDir, const char* language, const char* whitelist)
      : tess_(tess), dataDir_(std::move(dataDir)), language_(language), whitelist_(whitelist) {}
  ~WordReader() {
    if (!api_) return;
    tess_->end(api_);
    tess_->destroy(api_);
  }
  WordReader(const WordReader&) = delete;
  WordReader& operator=(const WordReader&) = delete;

  // A word cut out of the page read again, its edges sharpened (a soft
  // focus runs a small point into the digits beside it). Its text and the
  // recogniser's confidence; an empty text when it gave none.
  std::pair<QString, double> read(const WordCrop& crop) {
    if (!crop.pix() || !open()) return {};
    Pix* sharp = pixUnsharpMaskingGray(crop.pix(), 3, 0.7f);
    if (!sharp) return {};
    // Ink to black and paper to white, so that the white frame around it
    // shows no edge.
    l_uint32 ink = 0, paper = 255;
    if (pixGetRankValue(sharp, 1, 0.05f, &ink) == 0 && pixGetRankValue(sharp, 1, 0.9f, &paper) == 0 && paper > ink + 20)
      pixGammaTRC(sharp, sharp, 1.0f, l_int32(ink), l_int32(paper));
    Pix* framed = pixAddBorder(sharp, 12, 255);
    pixDestroy(&sharp);
    if (!framed) return {};
    tess_->setImage2(api_, framed);
    char* text = tess_->text(api_);
    const double confidence = tess_->meanConfidence(api_);
    pixDestroy(&framed);
    if (!text) return {};
    QString out = QString::fromUtf8(text).simplified();
    tess_->deleteText(text);
    if (whitelist_) out.remove(QLatin1Char(' '));
    return {out, confidence};
  }

 private:
  bool open() {
    if (api_ || failed_) return api_ != nullptr;
    api_ = tess_->create();
    if (tess_->init2(api_, dataDir_.isEmpty() ? nullptr : dataDir_.constData(), language_, tesseract::OEM_LSTM_ONLY) !=
        0) {
      tess_->end(api_);
      tess_->destroy(api_);
      api_ = nullptr;
      failed_ = true;
      return false;
    }
    tess_->setPageSegMode(api_, tesseract::PSM_SINGLE_LINE);
    tess_->setVariable(api_, "user_defined_dpi", "300");
    if (whitelist_)
      tess_->setVariable(api_, "tessedit_char_whitelist", whitelist_);
    else
      tess_->setVariable(api_, "tessedit_char_blacklist", "«»|[]{}“”‘’©®°¢£¥§¶๐๑๒๓๔๕๖๗๘๙ๆ");
    return true;
  }

  const Tess* tess_;
  QByteArray dataDir_;
  const char* language_;
  const char* whitelist_;
  TessBaseAPI* api_ = nullptr;
  bool failed_ = false;
};

// The height an amount's digits are read again at.
constexpr double kDigitPx = 34;

// Of a number as the line reading gave it and as the digit reading gives
// it, the one to keep: a decimal point the line reading lost where the
// digits agree (points are lost far more often than made up); an amount in
// baht and satang over a run of digits; else the more confident reading.
bool preferDigitReading(const ReadWord& line, const QString& digits, double confidence) {
  if (digits.isEmpty() || confidence < 40 || !numericWord(digits)) return false;
  if (digits == line.text) return false;
  if (digitsOf(digits) == digitsOf(line.text))
    return digits.contains(QLatin1Char('.')) && !line.text.contains(QLatin1Char('.'));
  const bool money = moneyWord(digits), wasMoney = moneyWord(line.text);
  if (money != wasMoney) return money;
  return confidence > line.confidence;
}

// Whether a line reads as a bought line whose quantity, unit price and line
// total agree.
bool agrees(const QString& text) {
  static const QRegularExpression bought(
      QStringLiteral("\\s([0-9]+(?:\\.[0-9]+)?)\\s*(?:kg|g|กก\\.|กรัม|ขวด|แพ็ค|ถุง|แผง|ลัง|ชิ้น|[@xX])?\\s*"
                     "([0-9,]+\\.[0-9]{2})\\s+([0-9,]+\\.[0-9]{2})$"),
      QRegularExpression::CaseInsensitiveOption);
  const QRegularExpressionMatch m = bought.match(text);
  const auto value = [&m](int i) { return m.captured(i).remove(QLatin1Char(',')).toDouble(); };
  return m.hasMatch() && value(3) > 0 && std::fabs(value(1) * value(2) - value(3)) < 0.005;
}

// The digits of a number read without its decimal point written with the
// point the picture shows between them: a small mark at the foot of the
// digits with nothing above it (a soft focus runs it into the digit beside
// it, so it is found by columns, not as a mark of its own); a comma, taller,
// is no point. Empty when the picture shows none, or one that does not leave
// two digits after it as a receipt's weights and amounts do.
QString pointsShown(const WordCrop& crop, const QString& digits) {
  Pix* sized = crop.pix();
  if (!sized || digits.size() < 2) return {};
  l_uint32 ink = 0, paper = 255;
  if (pixGetRankValue(sized, 1, 0.05f, &ink) != 0 || pixGetRankValue(sized, 1, 0.9f, &paper) != 0 || paper < ink + 40)
    return {};
  const int w = pixGetWidth(sized), ht = pixGetHeight(sized);
  // How much ink each pixel holds, 0 (paper) to 1.
  std::vector<float> t(size_t(w) * ht);
  l_uint32* data = pixGetData(sized);
  const l_int32 wpl = pixGetWpl(sized);
  for (int y = 0; y < ht; ++y) {
    const l_uint32* row = data + size_t(y) * wpl;
    for (int x = 0; x < w; ++x)
      t[size_t(y) * w + x] =
          std::clamp(float(l_int32(paper) - l_int32(GET_DATA_BYTE(row, x))) / float(paper - ink), 0.0f, 1.0f);
  }
  // The digits stand in the word's box.
  const int top = std::max(0, int(std::lround(crop.top()))), bottom = std::min(ht - 1, int(std::lround(crop.bottom())));
  if (bottom - top < 4) return {};
  const int digitH = bottom - top + 1;
  const int upperEnd = top + int(0.6 * digitH), lowerFrom = bottom - int(0.3 * digitH);
  std::vector<float> upper(w, 0), lower(w, 0);
  std::vector<int> lowerTop(w, ht);
  for (int x = 0; x < w; ++x) {
    for (int y = top; y <= upperEnd; ++y) upper[x] = std::max(upper[x], t[size_t(y) * w + x]);
    for (int y = lowerFrom; y <= std::min(ht - 1, bottom + 2); ++y) {
      const float v = t[size_t(y) * w + x];
      lower[x] = std::max(lower[x], v);
      if (v >= 0.45f) lowerTop[x] = std::min(lowerTop[x], y);
    }
  }
  const int boxLeft = std::max(0, int(std::lround(crop.left()))),
            boxRight = std::min(w - 1, int(std::lround(crop.right())));
  int left = boxLeft, right = boxRight;
  while (left < boxRight && upper[left] < 0.6f) ++left;
  while (right > left && upper[right] < 0.6f) --right;
  if (right - left < digitH) return {};
  // The digits' foot: the lowest ink in a column of their strokes (the
  // word's box reaches lower where a comma's tail hangs below it).
  int foot = top;
  for (int x = left; x <= right; ++x)
    if (upper[x] >= 0.35f)
      for (int y = std::min(ht - 1, bottom + 2); y > foot; --y)
        if (t[size_t(y) * w + x] >= 0.45f) {
          foot = y;
          break;
        }
  // The strokes' runs (digits, or digits run together) and the marks at
  // their foot with nothing above.
  struct Mark {
    int runsBefore;
    double middle;
    bool comma;
  };
  QList<Mark> marks;
  int runs = 0;
  for (int x = left; x <= right;) {
    if (upper[x] >= 0.35f) {
      ++runs;
      while (x <= right && upper[x] >= 0.35f) ++x;
      continue;
    }
    const int from = x;
    while (x <= right && upper[x] < 0.35f) ++x;
    int markFrom = -1, markTo = -1, markTop = ht;
    for (int c = from; c < x; ++c)
      if (lower[c] >= 0.45f) {
        if (markFrom < 0) markFrom = c;
        markTo = c;
        markTop = std::min(markTop, lowerTop[c]);
      }
    if (markFrom < 0) continue;
    const int markW = markTo - markFrom + 1;
    if (markW < 0.04 * digitH || markW > 0.45 * digitH || markTop < bottom - 0.3 * digitH) continue;
    // A comma stands taller than a point and its tail hangs below the
    // digits' foot; a point that a soft focus made as tall does not.
    int markBottom = markTop;
    for (int y = markTop; y < ht; ++y) {
      bool inked = false;
      for (int c = markFrom; c <= markTo && !inked; ++c) inked = t[size_t(y) * w + c] >= 0.45f;
      if (!inked) break;
      markBottom = y;
    }
    const bool comma = markBottom - markTop > 0.2 * digitH && markBottom > foot + 0.1 * digitH;
    marks << Mark{runs, (markFrom + markTo) / 2.0, comma};
  }
  // The point of a weight or an amount leaves two digits after it. Where
  // digits run together, the mark's place across the number says how many
  // stand before it.
  const qsizetype n = digits.size();
  qsizetype points = 0, pointAt = -1;
  for (const Mark& m : marks) {
    if (m.comma) continue;
    ++points;
    pointAt = runs == n ? m.runsBefore : std::lround(n * (m.middle - left) / double(right - left));
  }
  if (points != 1 || pointAt != n - 2) return {};
  return digits.left(pointAt) + QLatin1Char('.') + digits.mid(pointAt);
}

}  // namespace

QString qvreceiptscanner::pointShownInWord(const std::vector<unsigned char>& grey, int width, int height,
                                           const ReadWord& word, const QString& digits) {
  if (width <= 0 || height <= 0 || grey.size() != size_t(width) * size_t(height)) return {};
  Pix* page = pixCreate(width, height, 8);
  if (!page) return {};
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) pixSetPixel(page, x, y, grey[size_t(y) * width + x]);
  QString shown;
  {
    const WordCrop crop(page, word, kDigitPx);
    shown = pointsShown(crop, digits);
  }
  pixDestroy(&page);
  return shown;
}

bool qvreceiptscanner::holdsNumberWithoutPoint(const QString& line) {
  // A line total whose point was read as a space ("444 00") still shows
  // where its point stands.
  static const QRegularExpression pointless(QStringLiteral("(?:^|\\s)[0-9]{3,}(?:\\s(?![0-9]{2}$)|$)"));
  return pointless.match(line).hasMatch();
}

namespace {

// The merged lines with their numbers and their Latin-looking short words
// read once more, each on its own (digits that a lost point split, as "240
// 00", as one); a line whose quantity, unit price and total agreed keeps
// that reading unless the new one agrees too.
QStringList rereadLines(const QList<const ReadLine*>& lines, Pix* page, WordReader& digits, WordReader& marked,
                        WordReader& thai, const std::function<bool()>& timeLeft) {
  // Latin words are read again as Thai only on a page mostly in Thai.
  qsizetype thaiLines = 0;
  for (const ReadLine* line : lines) thaiLines += hasThai(line->text) ? 1 : 0;
  const bool thaiPage = thaiLines * 2 >= lines.size();
  // Where the amounts end: the printed lines end there or before, so a
  // short mark well to the right of it is the paper's edge or the table.
  std::vector<double> ends;
  for (const ReadLine* line : lines)
    for (qsizetype i = line->words.size() - 1; i >= 0; --i)
      if (moneyWord(withDecimalPoints(line->words.at(i).text))) {
        ends.push_back(line->words.at(i).right);
        break;
      }
  double edge = -1;
  if (ends.size() >= 3) {
    std::nth_element(ends.begin(), ends.begin() + ends.size() / 2, ends.end());
    edge = ends[ends.size() / 2];
  }
  QStringList out;
  for (const ReadLine* line : lines) {
    // The words as spans of the line's text: a word the text does not hold
    // as written is left as it is.
    QString text = line->text;
    QList<ReadWord> words = line->words;
    while (edge > 0 && words.size() > 1) {
      const ReadWord& last = words.last();
      if (last.left < edge + (last.bottom - last.top) || codePointCount(last.text) > 2) break;
      const qsizetype at = text.lastIndexOf(last.text);
      if (at < 0 || !text.mid(at + last.text.size()).trimmed().isEmpty()) break;
      text = text.left(at).trimmed();
      words.removeLast();
    }
    qsizetype from = 0;
    struct Span {
      ReadWord word;
      qsizetype at, length;
    };
    QList<Span> spans;
    for (const ReadWord& w : words) {
      const QString written = withDecimalPoints(w.text);
      const qsizetype at = text.indexOf(written, from);
      if (at < 0) continue;
      spans << Span{w, at, written.size()};
      from = at + written.size();
    }
    // Numbers a point's gap apart, one number.
    for (qsizetype i = 0; i + 1 < spans.size(); ++i) {
      Span& a = spans[i];
      const Span& b = spans.at(i + 1);
      const double height = std::max(a.word.bottom - a.word.top, b.word.bottom - b.word.top);
      if (numericWord(a.word.text) && numericWord(b.word.text) && b.word.left - a.word.right < 0.6 * height &&
          text.mid(a.at + a.length, b.at - a.at - a.length).trimmed().isEmpty()) {
        a.word.text = text.mid(a.at, b.at + b.length - a.at);
        a.word.left = std::min(a.word.left, b.word.left), a.word.right = std::max(a.word.right, b.word.right);
        a.word.top = std::min(a.word.top, b.word.top), a.word.bottom = std::max(a.word.bottom, b.word.bottom);
        a.word.confidence = std::min(a.word.confidence, b.word.confidence);
        a.length = b.at + b.length - a.at;
        spans.removeAt(i + 1);
        --i;
      }
    }
    // Replaced from the right, so that the places to the left stay true.
    QString reread = text;
    // Numbers given the point the picture shows: as read, with it, and where
    // it stands counted from the line's end (the places to the right stay
    // true as the words to their left are replaced).
    struct ShownPoint {
      QString read, shown;
      qsizetype fromEnd;
    };
    QList<ShownPoint> shownPoints;
    for (qsizetype i = spans.size() - 1; i >= 0 && timeLeft(); --i) {
      const Span& span = spans.at(i);
      const ReadWord& w = span.word;
      const bool number = numericWord(QString(w.text).remove(QLatin1Char(' ')));
      QString better;
      if (number) {
        // One cut of the number for its digits and its point.
        const WordCrop crop(page, w, kDigitPx);
        const auto [read, confidence] = digits.read(crop);
        ReadWord joined = w;
        joined.text.remove(QLatin1Char(' '));
        if (preferDigitReading(joined, read, confidence) || (w.text.contains(QLatin1Char(' ')) && moneyWord(read)))
          better = withDecimalPoints(read);
        // A point that neither reading gave, where the picture shows one (no
        // number that begins with a nought but a weight under one).
        const QString kept = better.isEmpty() ? joined.text : better;
        static const QRegularExpression plain(QStringLiteral("^(?:0[0-9]{2}|[1-9][0-9]{2,6})$"));
        if (plain.match(kept).hasMatch())
          if (const QString shown = pointsShown(crop, kept); !shown.isEmpty()) {
            better = shown;
            shownPoints << ShownPoint{kept, shown, reread.size() - span.at - span.length};
          }
      } else if (markedAmount(w.text)) {
        // An amount with a mark run into it ("3200ป" for "32.00 V"): read
        // again with the VAT mark among the digits, kept as an amount.
        const auto [read, confidence] = marked.read(WordCrop(page, w, kDigitPx));
        static const QRegularExpression amountThenMark(QStringLiteral("^([0-9,]+\\.[0-9]{2})(V?)$"));
        if (const QRegularExpressionMatch m = amountThenMark.match(read); m.hasMatch() && confidence >= 40)
          better = m.captured(1) + (m.captured(2).isEmpty() ? QString() : QStringLiteral(" V"));
      } else if (thaiPage && latinWord(w.text) && (w.confidence < 80 || (i == 0 && w.text.size() <= 4))) {
        // A doubtful Latin word, or a short one where the item's name
        // begins, read as Thai: kept when that reading is about as sure.
        const auto [read, confidence] = thai.read(WordCrop(page, w, kDigitPx));
        if (hasThai(read) && codePointCount(read) >= 2 && confidence >= 50 && confidence >= w.confidence - 15)
          better = read;
      }
      if (!better.isEmpty()) reread.replace(span.at, span.length, better);
    }
    // Another number beside them still without its point: the lost points
    // are left for the parser, which puts a weight's and its total's back
    // together.
    if (!shownPoints.isEmpty() && qvreceiptscanner::holdsNumberWithoutPoint(reread))
      // From the left, so that the places counted from the end stay true.
      for (auto p = shownPoints.crbegin(); p != shownPoints.crend(); ++p)
        if (const qsizetype at = reread.size() - p->fromEnd - p->shown.size();
            at >= 0 && QStringView(reread).mid(at, p->shown.size()) == p->shown)
          reread.replace(at, p->shown.size(), p->read);
    out << (reread != text && agrees(text) && !agrees(reread) ? text : reread);
  }
  // Where the page marks its amounts with "V" (VAT), one more mark after
  // an amount is that mark however it was read ("35.00 4", "15.00 ห").
  static const QRegularExpression vat(QStringLiteral("[0-9]\\.[0-9]{2}\\s*[Vv]$"));
  static const QRegularExpression otherMark(QStringLiteral("^(.*[0-9]\\.[0-9]{2})\\s+[^\\sVv]$"));
  qsizetype vatLines = 0;
  for (const QString& line : out) vatLines += vat.match(line).hasMatch() ? 1 : 0;
  if (vatLines >= 2)
    for (QString& line : out)
      if (const QRegularExpressionMatch m = otherMark.match(line); m.hasMatch())
        line = m.captured(1) + QStringLiteral(" V");
  return out;
}

// The lines and words of the last recognition, placed on the evened page
// (read at `factor` times its size).
QList<ReadLine> linesRead(const Tess* tess, TessBaseAPI* api, double factor) {
  QList<ReadLine> lines;
  if (TessResultIterator* it = tess->iterator(api)) {
    do {
      char* text = tess->lineText(it, tesseract::RIL_TEXTLINE);
      if (!text) continue;
      ReadLine line;
      line.text = QString::fromUtf8(text).simplified();
      tess->deleteText(text);
      // The recogniser writes sara am as nikhahit and sara aa.
      line.text.replace(QString::fromUtf8("\u0E4D\u0E32"), QString::fromUtf8("\u0E33"));
      line.text = withDecimalPoints(line.text);
      int l = 0, t = 0, r = 0, b = 0;
      tess->boundingBox(tess->pageIterator(it), tesseract::RIL_TEXTLINE, &l, &t, &r, &b);
      line.top = t / factor;
      line.bottom = b / factor;
      line.confidence = tess->confidence(it, tesseract::RIL_TEXTLINE);
      if (!line.text.isEmpty()) lines << line;
    } while (lines.size() < kMaxLines && tess->next(it, tesseract::RIL_TEXTLINE));
    tess->iteratorDelete(it);
  }
  // Each word to the line whose height holds its middle.
  if (TessResultIterator* it = tess->iterator(api)) {
    do {
      char* text = tess->lineText(it, tesseract::RIL_WORD);
      if (!text) continue;
      ReadWord word;
      word.text = QString::fromUtf8(text).simplified();
      tess->deleteText(text);
      int l = 0, t = 0, r = 0, b = 0;
      tess->boundingBox(tess->pageIterator(it), tesseract::RIL_WORD, &l, &t, &r, &b);
      word.left = l / factor, word.top = t / factor, word.right = r / factor, word.bottom = b / factor;
      word.confidence = tess->confidence(it, tesseract::RIL_WORD);
      const double middle = (word.top + word.bottom) / 2;
      if (word.text.isEmpty()) continue;
      for (ReadLine& line : lines)
        if (middle >= line.top && middle <= line.bottom) {
          line.words << word;
          break;
        }
    } while (tess->next(it, tesseract::RIL_WORD));
    tess->iteratorDelete(it);
  }
  return lines;
}

// A line read alone put together where its words were split apart: a
// number's decimal point read as a narrow gap ("320 00" for 320.00), and a
// Thai word read letter by letter ("พ ร ิ ก"; Thai leaves no space within a
// word, and the gaps between its letters are narrow).
void joinSplitWords(ReadLine& line) {
  static const QRegularExpression satang(QStringLiteral("^[0-9]{2}$"));
  bool joined = false;
  for (qsizetype i = 0; i + 1 < line.words.size(); ++i) {
    ReadWord& a = line.words[i];
    const ReadWord& b = line.words.at(i + 1);
    const double height = std::max(a.bottom - a.top, b.bottom - b.top), gap = b.left - a.right;
    const bool point = numericWord(a.text) && !a.text.contains(QLatin1Char('.')) && satang.match(b.text).hasMatch() &&
                       gap < 0.6 * height;
    const bool letters = hasThai(a.text) && hasThai(b.text) && !hasLatinOrDigit(a.text + b.text) &&
                         (codePointCount(a.text) <= 2 || codePointCount(b.text) <= 2) && gap < 0.25 * height;
    if (!point && !letters) continue;
    a.text += (point ? QStringLiteral(".") : QString()) + b.text;
    a.right = b.right, a.top = std::min(a.top, b.top), a.bottom = std::max(a.bottom, b.bottom);
    a.confidence = std::min(a.confidence, b.confidence);
    line.words.removeAt(i + 1);
    joined = true;
    --i;
  }
  if (!joined) return;
  QStringList words;
  for (const ReadWord& w : line.words) words << w.text;
  line.text = withDecimalPoints(words.join(QLatin1Char(' ')));
}

// Each of the page's lines read once more on its own, as one line in its box
// on the page scaled `factor` times: the block reading sometimes merges a
// line's marks with its neighbours' or loses a word that the line alone
// gives. The page stays the recogniser's picture; it is left reading blocks.
QList<ReadLine> eachLineAlone(const Tess* tess, TessBaseAPI* api, Pix* page, double factor,
                              const QList<const ReadLine*>& lines, const std::function<bool()>& timeLeft) {
  QList<ReadLine> out;
  Pix* sized = pixScale(page, float(factor), float(factor));
  if (!sized) return out;
  tess->setPageSegMode(api, tesseract::PSM_SINGLE_LINE);
  tess->setImage2(api, sized);
  const int width = pixGetWidth(sized), height = pixGetHeight(sized);
  for (const ReadLine* line : lines) {
    if (!timeLeft()) break;
    if (line->words.isEmpty()) continue;
    double left = line->words.first().left, right = line->words.first().right;
    for (const ReadWord& w : line->words) left = std::min(left, w.left), right = std::max(right, w.right);
    const double h = line->bottom - line->top;
    const int l = std::max(0, int((left - 0.4 * h) * factor)), t = std::max(0, int((line->top - 0.1 * h) * factor));
    const int r = std::min(width, int((right + 0.4 * h) * factor)),
              b = std::min(height, int((line->bottom + 0.1 * h) * factor));
    if (r - l < 8 || b - t < 8) continue;
    tess->setRectangle(api, l, t, r - l, b - t);
    if (tess->recognize(api, nullptr) != 0) continue;
    QList<ReadLine> read = linesRead(tess, api, factor);
    if (read.size() != 1) continue;
    ReadLine alone = read.first();
    joinSplitWords(alone);
    alone.top = line->top, alone.bottom = line->bottom;
    alone.alone = true;
    out << alone;
  }
  tess->setPageSegMode(api, tesseract::PSM_SINGLE_BLOCK);
  pixDestroy(&sized);
  return out;
}

struct Outcome {
  QStringList lines;
  QList<QStringList> otherReadings;
  QString errorCode, errorMessage;
};

// One recognition, on the worker.
Outcome recognise(const QString& path, int rotation, int deadlineMs) {
  QElapsedTimer clock;
  clock.start();
  const QFileInfo info(path);
  if (!info.isFile() || !info.isReadable())
    return {{}, {}, QStringLiteral("NOT_FOUND"), QStringLiteral("The picture cannot be read")};
  if (info.size() > kMaxFileBytes)
    return {{}, {}, QStringLiteral("TOO_LARGE"), QStringLiteral("The picture file is too large")};
  const QByteArray file = QFile::encodeName(info.absoluteFilePath());
  l_int32 w = 0, h = 0, bps = 0, spp = 0;
  if (pixReadHeader(file.constData(), nullptr, &w, &h, &bps, &spp, nullptr) != 0 || w <= 0 || h <= 0)
    return {{}, {}, QStringLiteral("UNREADABLE"), QStringLiteral("The file is not a picture")};
  if (qint64(w) * qint64(h) > kMaxPixels)
    return {{}, {}, QStringLiteral("TOO_LARGE"), QStringLiteral("The picture is too large")};

  // The recogniser's thread team on this worker: as few threads as the
  // machine's load leaves room for (libgomp judges by the load average).
  omp_set_dynamic(1);
  omp_set_num_threads(1);
  const Tess* tess = tesseractLibrary();
  if (!tess) return {{}, {}, QStringLiteral("NO_RECOGNISER"), QStringLiteral("libtesseract cannot be opened")};
  const QByteArray dataDir = qEnvironmentVariable("QV_TESSDATA_DIR").toLocal8Bit();
  TessBaseAPI* api = tess->create();
  Pix* page = nullptr;
  const auto done = [&] {
    if (page) pixDestroy(&page);
    tess->end(api);
    tess->destroy(api);
  };
  if (tess->init2(api, dataDir.isEmpty() ? nullptr : dataDir.constData(), "tha+eng", tesseract::OEM_LSTM_ONLY) != 0) {
    done();
    return {
        {}, {}, QStringLiteral("NO_LANGUAGE_DATA"), QStringLiteral("The Thai and English recogniser data are missing")};
  }
  // A receipt read as one block of lines keeps each printed line whole: the
  // name at the left and the amount at the right. As a column of blocks the
  // page splits the amounts off into a column of their own and drops them.
  tess->setPageSegMode(api, tesseract::PSM_SINGLE_BLOCK);
  tess->setVariable(api, "preserve_interword_spaces", "1");
  // The page comes scaled to the letter size of a 300 dpi page.
  tess->setVariable(api, "user_defined_dpi", "300");
  // Marks no receipt prints, which the Thai model gives for a blurred "x",
  // "kg" or a rule's end; tills print amounts in Western digits.
  tess->setVariable(api, "tessedit_char_blacklist", "«»|[]{}“”‘’©®°¢£¥§¶๐๑๒๓๔๕๖๗๘๙ๆ");

  Pix* pix = pixRead(file.constData());
  if (!pix) {
    done();
    return {{}, {}, QStringLiteral("UNREADABLE"), QStringLiteral("The picture cannot be decoded")};
  }
  if (rotation == 90 || rotation == 180 || rotation == 270) {
    Pix* turned = pixRotateOrth(pix, rotation / 90);
    pixDestroy(&pix);
    pix = turned;
  }
  double glyph = 0;
  page = evenedPage(pix, &glyph);
  if (page)
    pixDestroy(&pix);
  else
    page = pix;

  QList<QList<ReadLine>> readings;
  for (const Reading& reading : kReadings) {
    const qint64 left = deadlineMs - clock.elapsed();
    // A further reading only while twice the time a reading took is left
    // before the deadline, and only of a page whose letters were found (one
    // without gets one reading at its own size).
    if (!readings.isEmpty() && (glyph <= 0 || left < clock.elapsed() / qint64(readings.size()) * 2)) break;
    // Never past the bound on a picture's size.
    const double most = std::sqrt(double(kMaxPixels) / (double(pixGetWidth(page)) * pixGetHeight(page)));
    double factor = glyph > 0 ? std::min(std::clamp(reading.glyphPx / glyph, 0.35, 4.0), most) : 1.0;
    if (std::fabs(factor - 1) <= 0.05) factor = 1;
    Pix* sized = factor != 1 ? pixScale(page, float(factor), float(factor)) : pixClone(page);
    if (!sized) break;
    if (reading.smoothed)
      if (Pix* even = pixBlockconv(sized, 1, 1)) {
        pixDestroy(&sized);
        sized = even;
      }
    tess->setImage2(api, sized);
    ETEXT_DESC* monitor = tess->monitorCreate();
    tess->monitorSetDeadline(monitor, int(std::max<qint64>(left, 1)));
    const int failed = tess->recognize(api, monitor);
    tess->monitorDelete(monitor);
    // Held until its lines are read off.
    const auto drop = qScopeGuard([&sized] { pixDestroy(&sized); });
    if (clock.elapsed() >= deadlineMs) {
      if (readings.isEmpty()) {
        done();
        return {{}, {}, QStringLiteral("TIMEOUT"), QStringLiteral("The picture took too long to read")};
      }
      break;
    }
    if (failed != 0) {
      if (readings.isEmpty()) {
        done();
        return {
            {}, {}, QStringLiteral("RECOGNITION_FAILED"), QStringLiteral("The recogniser could not read the picture")};
      }
      break;
    }
    readings << linesRead(tess, api, factor);
  }
  const auto timeLeft = [&] { return clock.elapsed() < deadlineMs - 1000; };
  if (glyph > 0 && !readings.isEmpty())
    readings << eachLineAlone(tess, api, page, kReadings[0].glyphPx / glyph, mergedReadings(readings), timeLeft);
  WordReader digits(tess, dataDir, "eng", "0123456789.,");
  WordReader marked(tess, dataDir, "eng", "0123456789.,V");
  WordReader thai(tess, dataDir, "tha", nullptr);
  const QList<const ReadLine*> merged = mergedReadings(readings);
  const QStringList out = rereadLines(merged, page, digits, marked, thai, timeLeft);
  // What each line's other readings gave.
  QList<QStringList> others;
  for (qsizetype i = 0; i < merged.size() && i < out.size(); ++i) {
    QStringList texts;
    for (const QList<ReadLine>& reading : readings)
      for (const ReadLine& line : reading)
        if (texts.size() < 6 && sameLine(*merged.at(i), line) && line.text != out.at(i) && !texts.contains(line.text))
          texts << line.text;
    others << texts;
  }
  done();
  return {out, others, {}, {}};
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
    QMetaObject::invokeMethod(
        &quorvane::Messenger::instance(),
        [outcome, answered, result, bound] {
          if (bound) bound->deleteLater();
          if (answered->exchange(true)) return;
          if (!outcome.errorCode.isEmpty())
            result->error(outcome.errorCode, outcome.errorMessage);
          else {
            QVariantList others;
            for (const QStringList& texts : outcome.otherReadings) others << texts;
            result->success(
                QVariantMap{{QStringLiteral("lines"), outcome.lines}, {QStringLiteral("otherReadings"), others}});
          }
        },
        Qt::QueuedConnection);
  });
}

}  // namespace

void ReceiptScannerPluginRegisterWithRegistrar(QvPluginRegistrarRef ref) {
  auto* registrar = quorvane::PluginRegistrar::fromRef(ref);
  if (!registrar) return;
  registrar->messenger().setMethodHandler(kChannel, handle);
}
