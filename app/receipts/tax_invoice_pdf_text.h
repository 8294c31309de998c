// The text a reader takes from the invoice PDF. Qt's PDF writer names each
// drawn glyph by the one character the font's cmap gives it, so a glyph
// that shaping made (a Thai tone mark moved up or left, the two parts of
// SARA AM, a ligature) reads back wrongly or not at all. Each text object
// Qt writes is one text item of the painter; here every such object is
// wrapped in a marked-content span whose ActualText holds that item's
// characters as written, which PDF readers take in place of the glyphs.
// What is drawn does not change.
#pragma once

#include <QByteArray>
#include <QList>
#include <QPointF>
#include <QString>
#include <functional>

class QPaintDevice;
class QPainter;

namespace qv::receipts::pdf_text {

// One text item as the painter hands it to its engine: the start of its
// baseline in the painter's coordinates and its characters.
struct DrawnText {
  QPointF origin;
  QString text;
};

// The text items paint draws, in order, laid out as on a device of the
// metrics of like (nothing is drawn on like).
QList<DrawnText> recordText(const QPaintDevice& like, const std::function<void(QPainter&)>& paint);

// The PDF Qt wrote with the text objects of page i spanned by the texts of
// pages[i]. Throws std::runtime_error when the file or a page's text
// objects are not as Qt writes them for those items.
QByteArray withActualText(const QByteArray& pdf, const QList<QList<DrawnText>>& pages);

}  // namespace qv::receipts::pdf_text
