#include "ui/text_lines.h"

#include <QFontMetricsF>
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

}  // namespace qv::ui
