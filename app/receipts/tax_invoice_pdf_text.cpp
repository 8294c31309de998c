/*
 * Rewrites a PDF written by Qt so that each text object carries the characters of the text item it
 * was drawn from. A paint function is first run against a recording device that keeps the text
 * items and their origins. The PDF is then opened through its cross-reference table, each page's
 * content stream is decoded and scanned for text objects, and these are paired with the recorded
 * items by order and position. The wrapped streams replace the old ones, and the file is put
 * together again with new offsets. A mismatch at any of these steps throws instead of yielding a
 * PDF with wrong text.
 */
#include "receipts/tax_invoice_pdf_text.h"

#include <QByteArray>
#include <QHash>
#include <QMap>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QRegularExpression>
#include <QTextItem>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace qv::receipts::pdf_text {
namespace {

// Takes the text items and draws nothing. All features, so that the
// painter hands every item over as it is, without emulation in between.
class TextRecordingEngine final : public QPaintEngine {
 public:
  TextRecordingEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}

  // QPainter becomes active only when this returns true; with false the paint function would
  // record nothing.
  bool begin(QPaintDevice*) override { return true; }
  bool end() override { return true; }
  // State changes are not applied, so a recorded origin stays in the painter's own coordinates,
  // before any transform.
  void updateState(const QPaintEngineState&) override {}
  Type type() const override { return QPaintEngine::User; }

  void drawTextItem(const QPointF& p, const QTextItem& item) override { items.append({p, item.text()}); }

  using QPaintEngine::drawEllipse;
  using QPaintEngine::drawLines;
  using QPaintEngine::drawPoints;
  using QPaintEngine::drawPolygon;
  using QPaintEngine::drawRects;
  void drawPath(const QPainterPath&) override {}
  // Overriding one overload hides the base class's others of that name; the using declarations
  // above keep the integer versions reachable.
  void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
  void drawRects(const QRectF*, int) override {}
  void drawLines(const QLineF*, int) override {}
  void drawEllipse(const QRectF&) override {}
  void drawPoints(const QPointF*, int) override {}
  void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
  void drawTiledPixmap(const QRectF&, const QPixmap&, const QPointF&) override {}
  void drawImage(const QRectF&, const QImage&, const QRectF&, Qt::ImageConversionFlags) override {}

  // Kept in paint order, because spannedContent pairs items with text objects by position in the
  // list.
  QList<DrawnText> items;
};

// A device with the metrics of another, so that text lays out on it as on
// that one.
class TextRecordingDevice final : public QPaintDevice {
 public:
  // Holds a reference only, so the device given must outlive this one.
  explicit TextRecordingDevice(const QPaintDevice& like) : like_(like) {}
  QPaintEngine* paintEngine() const override { return &engine_; }
  const QList<DrawnText>& items() const { return engine_.items; }

 protected:
  int metric(PaintDeviceMetric m) const override {
    switch (m) {
      case PdmWidth: return like_.width();
      case PdmHeight: return like_.height();
      case PdmWidthMM: return like_.widthMM();
      case PdmHeightMM: return like_.heightMM();
      case PdmNumColors: return like_.colorCount();
      case PdmDepth: return like_.depth();
      case PdmDpiX: return like_.logicalDpiX();
      case PdmDpiY: return like_.logicalDpiY();
      case PdmPhysicalDpiX: return like_.physicalDpiX();
      case PdmPhysicalDpiY: return like_.physicalDpiY();
      case PdmDevicePixelRatio: return qRound(like_.devicePixelRatio());
      // Carries the fraction that the rounded ratio above loses: a ratio of 1.5 is reported there
      // as 2, but here as 1.5 times Qt's fixed scale.
      case PdmDevicePixelRatioScaled: return qRound(like_.devicePixelRatio() * devicePixelRatioFScale());
    }
    return 0;
  }

 private:
  const QPaintDevice& like_;
  // Mutable because paintEngine() is const yet must hand out an engine that can be changed.
  mutable TextRecordingEngine engine_;
};

// Every failed check ends here, and noreturn lets callers go on as if the condition held.
[[noreturn]] void unexpected(const QString& what) { throw std::runtime_error("PDF text layer: " + what.toStdString()); }

// Characters no glyph is drawn for: an item of only these gets no text
// object from the PDF writer.
bool isUndrawn(QChar c) {
  // A space is Separator_Space and so counts as drawn: an item of one space still expects a text
  // object, while an item of one tab (Other_Control) does not.
  switch (c.category()) {
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
    case QChar::Other_Control:
    case QChar::Other_Format: return true;
    default: return false;
  }
}

// Works on UTF-16 units; the halves of a surrogate pair are in none of the undrawn categories, so
// pairs stay whole.
QString drawnCharacters(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (QChar c : text)
    if (!isUndrawn(c)) out.append(c);
  return out;
}

// A PDF text string (UTF-16BE with its byte order mark) as a hex string.
QByteArray hexTextString(const QString& text) {
  QByteArray out = "<FEFF";
  // Each unit becomes exactly four digits: "A" gives 0041 and U+0E33 gives 0E33, so "A" alone ends
  // up as <FEFF0041>. A character beyond the BMP yields its two surrogates, as UTF-16BE requires.
  for (char16_t u : text.toStdU16String()) out += QByteArray::number(u, 16).rightJustified(4, '0').toUpper();
  return out + '>';
}

// One BT ... ET of a content stream: its byte range and where its first
// glyph is placed (the first Td, through the text matrix set before it).
struct TextObject {
  // Offsets into the decoded stream, from the B of BT to just past the T of ET.
  qsizetype begin = 0;
  qsizetype end = 0;
  bool placed = false;
  QPointF firstGlyph;
};

bool isPdfWhite(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0'; }
// strchr also finds the terminating zero of its string, so a zero byte has to be ruled out first;
// it counts as white space instead.
bool isPdfDelimiter(char c) { return c != '\0' && std::strchr("()<>[]{}/%", c) != nullptr; }

// The text objects of a content stream, read token by token so that
// strings and comments are passed over whole.
QList<TextObject> textObjectsOf(const QByteArray& s) {
  QList<TextObject> out;
  // Operands that are not numbers are held as NAN, so that counting back from the operator still
  // lands on the right one.
  QList<double> numbers;                       // the numeric operands before the current operator
  std::array<double, 6> tm{1, 0, 0, 1, 0, 0};  // the text matrix
  bool inText = false;
  TextObject current;
  const qsizetype n = s.size();
  qsizetype i = 0;
  while (i < n) {
    const char c = s[i];
    if (isPdfWhite(c)) {
      ++i;
    } else if (c == '%') {
      while (i < n && s[i] != '\n' && s[i] != '\r') ++i;
    } else if (c == '(') {
      // Parentheses may nest in a literal string, and a backslash takes the next character out of
      // the count: (a\)b(c)) ends at its last parenthesis. Without this, a BT inside a string
      // could pass for an operator.
      int depth = 0;
      do {
        if (s[i] == '\\')
          ++i;
        else if (s[i] == '(')
          ++depth;
        else if (s[i] == ')')
          --depth;
        ++i;
      } while (i < n && depth > 0);
      numbers.append(NAN);
    } else if (c == '<' && i + 1 < n && s[i + 1] != '<') {
      const qsizetype close = s.indexOf('>', i);
      if (close < 0) unexpected(QStringLiteral("an open hex string"));
      i = close + 1;
      numbers.append(NAN);
    } else if (c == '<' || c == '>') {
      // Dictionary brackets are passed over as a pair, so the second < of << is not taken for the
      // start of a hex string.
      i += (i + 1 < n && s[i + 1] == c) ? 2 : 1;
      numbers.append(NAN);
    } else if (c == '/' || isPdfDelimiter(c)) {
      // A name is consumed with its slash, so a resource called /BT does not open a text object.
      ++i;
      if (c == '/')
        while (i < n && !isPdfWhite(s[i]) && !isPdfDelimiter(s[i])) ++i;
      numbers.append(NAN);
    } else {
      const qsizetype start = i;
      while (i < n && !isPdfWhite(s[i]) && !isPdfDelimiter(s[i])) ++i;
      const QByteArray token = s.mid(start, i - start);
      bool isNumber = false;
      const double value = token.toDouble(&isNumber);
      if (isNumber) {
        numbers.append(value);
        continue;
      }
      // Counts from the end, 1 being the last operand; too few operands give NAN.
      const auto operand = [&](int fromEnd) { return numbers.value(numbers.size() - fromEnd, NAN); };
      if (token == "BT") {
        if (inText) unexpected(QStringLiteral("a text object inside another"));
        inText = true;
        current = TextObject{};
        current.begin = start;
        // PDF resets the text matrix at each BT, so nothing carries over from the previous object.
        tm = {1, 0, 0, 1, 0, 0};
      } else if (token == "ET") {
        if (!inText) unexpected(QStringLiteral("ET without BT"));
        inText = false;
        current.end = i;
        out.append(current);
      } else if (token == "Tm" && inText && numbers.size() >= 6) {
        // operand(6) is the first of the six, so tm keeps the order a b c d e f.
        for (int k = 0; k < 6; ++k) tm[k] = operand(6 - k);
      } else if ((token == "Td" || token == "TD") && inText && !current.placed) {
        const double tx = operand(2), ty = operand(1);
        if (std::isnan(tx) || std::isnan(ty)) unexpected(QStringLiteral("a Td without its numbers"));
        current.placed = true;
        // With the matrix 1 0 0 -1 0 0 and "10 -20 Td" this gives (10, 20). Transforms set outside
        // the text object by cm are not applied, which keeps the point comparable with the
        // recorded origin.
        current.firstGlyph = QPointF(tm[0] * tx + tm[2] * ty + tm[4], tm[1] * tx + tm[3] * ty + tm[5]);
      } else if (token == "BI" || token == "ID") {
        // Inline image data is raw bytes that could look like any token, so scanning past it would
        // be unreliable.
        unexpected(QStringLiteral("an inline image"));
      }
      // Operands belong to one operator only; leftovers would shift the meaning of the next one's.
      numbers.clear();
    }
  }
  if (inText) unexpected(QStringLiteral("a text object without its end"));
  return out;
}

// The content stream with each text object in a span of the characters of
// its item. Qt writes one text object per item that has a drawn glyph, at
// the item's origin; anything else means the two do not belong together.
QByteArray spannedContent(const QByteArray& content, const QList<DrawnText>& items, int page) {
  const QList<TextObject> objects = textObjectsOf(content);
  QList<const DrawnText*> drawn;
  // Leaves out the items that get no text object, so that both lists can be walked with one index.
  for (const DrawnText& item : items)
    if (!drawnCharacters(item.text).isEmpty()) drawn.append(&item);
  if (objects.size() != drawn.size())
    unexpected(QStringLiteral("page %1 has %2 text objects for %3 text items")
                   .arg(page + 1)
                   .arg(objects.size())
                   .arg(drawn.size()));
  QByteArray out;
  out.reserve(content.size() + content.size() / 2);
  // End of the part of content already copied; what lies between text objects is carried over byte
  // for byte.
  qsizetype done = 0;
  for (qsizetype k = 0; k < objects.size(); ++k) {
    const TextObject& o = objects[k];
    const QPointF origin = drawn[k]->origin;
    // Glyph positions are kept in 1/64 units; a first glyph has no offset
    // of its own in the scripts drawn here.
    constexpr double kSlack = 0.25;
    // Equal counts do not prove the same order, so positions are checked as well: an origin at x =
    // 100 accepts a glyph at 100.2 and rejects one at 100.3.
    if (!o.placed || std::abs(o.firstGlyph.x() - origin.x()) > kSlack ||
        std::abs(o.firstGlyph.y() - origin.y()) > kSlack)
      unexpected(QStringLiteral("text object %1 of page %2 is not where its item starts").arg(k + 1).arg(page + 1));
    out += content.mid(done, o.begin - done);
    out += "/Span <</ActualText " + hexTextString(drawnCharacters(drawn[k]->text)) + ">> BDC\n";
    out += content.mid(o.begin, o.end - o.begin);
    // The newline keeps EMC from running into ET as one token.
    out += "\nEMC";
    done = o.end;
  }
  // A page without text objects comes out unchanged through this line alone.
  out += content.mid(done);
  return out;
}

// Takes the first match and generation 0 only. The white space demanded after the key keeps a
// search for /Page from matching /Pages.
int referenced(const QByteArray& text, const char* key) {
  const QRegularExpression re(QStringLiteral("/%1\\s+(\\d+)\\s+0\\s+R").arg(QLatin1String(key)));
  const QRegularExpressionMatch m = re.match(QString::fromLatin1(text));
  if (!m.hasMatch()) unexpected(QStringLiteral("no /%1").arg(QLatin1String(key)));
  return m.captured(1).toInt();
}

// A PDF as Qt writes it: one cross-reference table, every object at the
// offset it gives, nothing in between but objects.
class PdfFile {
 public:
  explicit PdfFile(const QByteArray& pdf) : pdf_(pdf) {
    const qsizetype sx = pdf.lastIndexOf("startxref");
    if (sx < 0) unexpected(QStringLiteral("no startxref"));
    // The 9 is the length of "startxref"; the offset is on the line after it. If it does not parse
    // it becomes 0, and the check for "xref" below fails.
    xrefAt_ = pdf.mid(sx + 9, 24).trimmed().split('\n').value(0).trimmed().toLongLong();
    if (pdf.mid(xrefAt_, 4) != "xref") unexpected(QStringLiteral("no cross-reference table"));
    const qsizetype trailerAt = pdf.indexOf("trailer", xrefAt_);
    if (trailerAt < 0 || trailerAt > sx) unexpected(QStringLiteral("no trailer"));
    trailer_ = pdf.mid(trailerAt, sx - trailerAt);
    // Only the last table is read, so a file whose objects are spread over earlier tables or
    // streams is refused.
    if (trailer_.contains("/Prev") || trailer_.contains("/XRefStm")) unexpected(QStringLiteral("an updated file"));
    // After the white space is collapsed, the table is a flat list: a first object number and a
    // count, then three tokens (offset, generation, n or f) for each entry.
    const QList<QByteArray> tokens = pdf.mid(xrefAt_ + 4, trailerAt - xrefAt_ - 4).simplified().split(' ');
    for (qsizetype t = 0; t + 1 < tokens.size();) {
      const int first = tokens[t].toInt();
      const int count = tokens[t + 1].toInt();
      t += 2;
      for (int k = 0; k < count && t + 2 < tokens.size(); ++k, t += 3) {
        Entry e;
        e.offset = tokens[t].toLongLong();
        e.generation = tokens[t + 1].toInt();
        e.inUse = tokens[t + 2] == "n";
        entries_.insert(first + k, e);
      }
    }
    QList<qsizetype> starts;
    for (const Entry& e : std::as_const(entries_))
      if (e.inUse) starts.append(e.offset);
    std::sort(starts.begin(), starts.end());
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
      if (!it->inUse) continue;
      // An object reaches to the next object in use, or to the table if it is the last. With
      // objects at 15 and 120 and the table at 300, the sizes are 105 and 180. This needs starts
      // to be sorted.
      const auto next = std::upper_bound(starts.begin(), starts.end(), it->offset);
      it->size = (next == starts.end() ? xrefAt_ : *next) - it->offset;
      if (!pdf.mid(it->offset, it->size).startsWith(QByteArray::number(it.key()) + " 0 obj"))
        unexpected(QStringLiteral("object %1 is not at its offset").arg(it.key()));
    }
    if (starts.isEmpty()) unexpected(QStringLiteral("no objects"));
    header_ = pdf.left(starts.first());
  }

  // A replacement takes precedence over the original bytes, so later reads and written() see the
  // new content.
  QByteArray object(int id) const {
    const Entry e = entries_.value(id);
    if (!e.inUse) unexpected(QStringLiteral("object %1 is missing").arg(id));
    return replaced_.value(id, pdf_.mid(e.offset, e.size));
  }

  // The contents of a page, in order: the page tree as Qt writes it, one
  // level under the root.
  QList<int> pageContents() const {
    // Follows trailer, Root and Pages; the order of Kids is the page order that withActualText
    // relies on.
    const QByteArray pagesNode = object(referenced(object(referenced(trailer_, "Root")), "Pages"));
    const QRegularExpressionMatch kids =
        QRegularExpression(QStringLiteral("/Kids\\s*\\[([^\\]]*)\\]")).match(QString::fromLatin1(pagesNode));
    if (!kids.hasMatch()) unexpected(QStringLiteral("no page list"));
    QList<int> out;
    auto refs = QRegularExpression(QStringLiteral("(\\d+)\\s+0\\s+R")).globalMatch(kids.captured(1));
    while (refs.hasNext()) {
      const QByteArray page = object(refs.next().captured(1).toInt());
      if (!QRegularExpression(QStringLiteral("/Type\\s*/Page[^s]")).match(QString::fromLatin1(page)).hasMatch())
        unexpected(QStringLiteral("a page list inside the page list"));
      // Contents must be a single reference; an array of streams does not match and throws.
      out.append(referenced(page, "Contents"));
    }
    return out;
  }

  // The decoded data of a stream object.
  QByteArray streamData(int id) const {
    const QByteArray obj = object(id);
    const Stream s = streamOf(id, obj);
    const QByteArray raw = obj.mid(s.dataAt, s.length);
    if (!s.flate) return raw;
    QByteArray sized(4, '\0');
    // qUncompress wants a four-byte big-endian size before the zlib data, which a PDF stream
    // lacks. Eight times the encoded size serves as the estimate, within 1 KiB and 64 MiB: 100
    // bytes give 800, raised to 1024, or 00 00 04 00.
    const quint32 guess = quint32(std::clamp<qsizetype>(raw.size() * 8, 1024, 1 << 26));
    for (int k = 0; k < 4; ++k) sized[k] = char((guess >> (24 - 8 * k)) & 0xFF);
    const QByteArray data = qUncompress(sized + raw);
    if (data.isEmpty() && !raw.isEmpty()) unexpected(QStringLiteral("stream %1 does not inflate").arg(id));
    return data;
  }

  void setStreamData(int id, const QByteArray& data) {
    const QByteArray obj = object(id);
    const Stream s = streamOf(id, obj);
    // Drops the size prefix qCompress adds, the counterpart of the one streamData puts in front.
    const QByteArray encoded = s.flate ? qCompress(data).mid(4) : data;
    QByteArray head = obj.left(s.keywordAt);
    const QByteArray length = QByteArray::number(encoded.size());
    // The length must match the new data wherever it is kept: in an object of its own, which is
    // replaced too, or directly in the dictionary. The newline before endstream is not counted.
    if (s.lengthObject > 0) {
      replaced_.insert(s.lengthObject, QByteArray::number(s.lengthObject) + " 0 obj\n" + length + "\nendobj\n");
    } else {
      head =
          QString::fromLatin1(head)
              .replace(QRegularExpression(QStringLiteral("/Length\\s+\\d+")), "/Length " + QString::fromLatin1(length))
              .toLatin1();
    }
    replaced_.insert(id, head + "stream\n" + encoded + "\nendstream\nendobj\n");
  }

  // The file with the replaced objects, in the order they had, and a new
  // cross-reference table.
  QByteArray written() const {
    QList<std::pair<qsizetype, int>> order;
    for (auto it = entries_.begin(); it != entries_.end(); ++it)
      if (it->inUse) order.append({it->offset, it.key()});
    std::sort(order.begin(), order.end());
    QByteArray out = header_;
    QHash<int, qsizetype> offsets;
    for (const auto& [offset, id] : order) {
      // The offset is taken before the object is appended, so it points at its first byte.
      offsets.insert(id, out.size());
      out += object(id);
    }
    const qsizetype xrefAt = out.size();
    // Object numbers start at 0, so the table needs one entry more than the highest number.
    const int size = entries_.isEmpty() ? 0 : entries_.lastKey() + 1;
    out += "xref\n0 " + QByteArray::number(size) + '\n';
    for (int id = 0; id < size; ++id) {
      // Numbers the original table skipped are written as free entries, since the single section
      // has to be contiguous.
      const Entry e = entries_.value(id, kFreeEntry);
      const qsizetype offset = e.inUse ? offsets.value(id) : e.offset;
      // Each entry must be exactly 20 bytes, as readers seek by multiplication: 10 digits, a
      // space, 5 digits and the 4 characters of the ending.
      out += QByteArray::number(offset).rightJustified(10, '0') + ' ' +
             QByteArray::number(e.generation).rightJustified(5, '0') + (e.inUse ? " n \n" : " f \n");
    }
    // The trailer is reused as it was: object numbers do not change, so its references stay valid.
    out += trailer_ + "startxref\n" + QByteArray::number(xrefAt) + "\n%%EOF\n";
    return out;
  }

 private:
  struct Entry {
    qsizetype offset = 0;
    int generation = 0;
    bool inUse = false;
    qsizetype size = 0;
  };
  static constexpr Entry kFreeEntry{0, 65535, false, 0};
  // Positions are relative to the object's own bytes, and length counts encoded bytes. A
  // lengthObject of 0 means the length stands directly in the dictionary.
  struct Stream {
    qsizetype keywordAt = 0;
    qsizetype dataAt = 0;
    qsizetype length = 0;
    int lengthObject = 0;
    bool flate = false;
  };

  Stream streamOf(int id, const QByteArray& obj) const {
    Stream s;
    s.keywordAt = obj.indexOf("stream");
    if (s.keywordAt < 0) unexpected(QStringLiteral("object %1 is not a stream").arg(id));
    s.dataAt = s.keywordAt + 6;
    if (obj.mid(s.dataAt, 2) == "\r\n")
      s.dataAt += 2;
    else if (obj.mid(s.dataAt, 1) == "\n")
      s.dataAt += 1;
    const QString head = QString::fromLatin1(obj.left(s.keywordAt));
    // The indirect form is tried first, because the direct pattern would also match "/Length 7 0
    // R" and take the object number 7 for the length.
    const QRegularExpressionMatch indirect =
        QRegularExpression(QStringLiteral("/Length\\s+(\\d+)\\s+0\\s+R")).match(head);
    if (indirect.hasMatch()) {
      s.lengthObject = indirect.captured(1).toInt();
      const QRegularExpressionMatch value = QRegularExpression(QStringLiteral("obj\\s+(\\d+)\\s+endobj"))
                                                .match(QString::fromLatin1(object(s.lengthObject)));
      if (!value.hasMatch()) unexpected(QStringLiteral("the length of stream %1").arg(id));
      s.length = value.captured(1).toLongLong();
    } else {
      const QRegularExpressionMatch direct = QRegularExpression(QStringLiteral("/Length\\s+(\\d+)")).match(head);
      if (!direct.hasMatch()) unexpected(QStringLiteral("the length of stream %1").arg(id));
      s.length = direct.captured(1).toLongLong();
    }
    if (s.dataAt + s.length > obj.size()) unexpected(QStringLiteral("stream %1 runs past its object").arg(id));
    s.flate = head.contains(QLatin1String("/FlateDecode"));
    // Data under another filter could not be decoded here, so it is refused instead of being
    // scanned as plain content.
    if (!s.flate && head.contains(QLatin1String("/Filter")))
      unexpected(QStringLiteral("a filter of stream %1").arg(id));
    return s;
  }

  // Never modified, since the offsets in entries_ refer to these bytes; changes go to replaced_.
  QByteArray pdf_;
  QByteArray header_;
  QByteArray trailer_;
  qsizetype xrefAt_ = 0;
  QMap<int, Entry> entries_;
  // Whole objects by number, from "N 0 obj" to endobj, ready to be written out.
  QHash<int, QByteArray> replaced_;
};

}  // namespace

QList<DrawnText> recordText(const QPaintDevice& like, const std::function<void(QPainter&)>& paint) {
  TextRecordingDevice device(like);
  {
    // The inner scope ends the painter before the items are read and before the device goes away.
    QPainter painter(&device);
    paint(painter);
  }
  return device.items();
}

// The input is left as it is. Entry i of pages must hold the items recorded for page i, with an
// empty list for a page without text, as the counts have to agree.
QByteArray withActualText(const QByteArray& pdf, const QList<QList<DrawnText>>& pages) {
  PdfFile file(pdf);
  const QList<int> contents = file.pageContents();
  if (contents.size() != pages.size())
    unexpected(QStringLiteral("%1 pages for %2 painted").arg(contents.size()).arg(pages.size()));
  for (int p = 0; p < contents.size(); ++p)
    file.setStreamData(contents[p], spannedContent(file.streamData(contents[p]), pages[p], p));
  return file.written();
}

}  // namespace qv::receipts::pdf_text
