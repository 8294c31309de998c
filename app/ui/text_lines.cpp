#include "ui/text_lines.h"

#include <QFontMetricsF>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <utility>

namespace qv::ui {

QStringList wrapTextLines(const QString& text, const QFont& font, double width, int maxLines) {
  QStringList out;
  if (text.isEmpty() || width <= 0 || maxLines <= 0) return out;
  const QFontMetricsF fm(font);
  QTextLayout layout(text, font);
  QTextOption opt;
  opt.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(opt);
  layout.beginLayout();
  QList<std::pair<int, int>> ranges;
  for (;;) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(width);
    ranges.push_back({line.textStart(), line.textLength()});
  }
  layout.endLayout();
  for (int i = 0; i < ranges.size() && i < maxLines; ++i) {
    QString t = text.mid(ranges[i].first, ranges[i].second);
    if (i == maxLines - 1 && ranges.size() > maxLines)
      t = fm.elidedText(text.mid(ranges[i].first).simplified(), Qt::ElideRight, width);
    out << t.trimmed();
  }
  return out;
}

QString firstGrapheme(const QString& text) {
  if (text.isEmpty()) return {};
  // The finder reads only the leading run of Thai or of other letters: on a
  // text that mixes Thai with characters beyond 16 bits, Qt's grapheme
  // boundaries cut those characters after their first 16-bit unit.
  const auto thai = [](QChar c) { return c.unicode() >= 0x0E00 && c.unicode() <= 0x0E7F; };
  const bool leadingThai = thai(text.front());
  qsizetype run = 1;
  while (run < text.size() && thai(text[run]) == leadingThai) ++run;
  const QString head = text.left(run);
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, head);
  qsizetype end = finder.toNextBoundary();
  if (end <= 0) end = head.size();
  // Never half a surrogate pair.
  if (end < text.size() && text[end - 1].isHighSurrogate() && text[end].isLowSurrogate()) ++end;
  return text.left(end);
}

QString buttonText(const QString& text) {
  QString out = text;
  out.replace(QLatin1Char('&'), QStringLiteral("&&"));
  return out;
}

}  // namespace qv::ui
