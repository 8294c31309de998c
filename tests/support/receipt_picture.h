// A supplier's receipt drawn as a photo would show it: black Sarabun text on
// white, a branch header, item lines with the amount at the right edge, a
// total. Used by the recogniser's tests and its benchmark.
#pragma once

#include <QFont>
#include <QFontDatabase>
#include <QImage>
#include <QPainter>
#include <QString>
#include <QStringList>

namespace qvtest {

struct ReceiptLine {
  QString left;
  QString right;  // drawn flush right; may be empty
};

// The lines drawn at `width` px wide, one line per 1/22 of the width high.
// fontFile: a Sarabun TTF (the bundled one).
inline QImage drawReceipt(const QList<ReceiptLine>& lines, int width, const QString& fontFile) {
  static int fontId = -2;
  if (fontId == -2) fontId = QFontDatabase::addApplicationFont(fontFile);
  const QString family =
      fontId >= 0 ? QFontDatabase::applicationFontFamilies(fontId).value(0) : QStringLiteral("Sarabun");
  const int lineHeight = width / 22;
  const int margin = width / 16;
  QImage img(width, margin * 2 + lineHeight * int(lines.size()), QImage::Format_RGB32);
  img.fill(Qt::white);
  QPainter p(&img);
  p.setRenderHint(QPainter::TextAntialiasing);
  QFont f(family);
  f.setPixelSize(lineHeight * 62 / 100);
  p.setFont(f);
  p.setPen(Qt::black);
  int y = margin;
  for (const ReceiptLine& l : lines) {
    const QRect row(margin, y, width - 2 * margin, lineHeight);
    p.drawText(row, Qt::AlignLeft | Qt::AlignVCenter, l.left);
    if (!l.right.isEmpty()) p.drawText(row, Qt::AlignRight | Qt::AlignVCenter, l.right);
    y += lineHeight;
  }
  return img;
}

// The demo supplier receipt: a Makro branch, eight items of the demo store's
// ingredients, the total 1,102.50.
inline QList<ReceiptLine> demoSupplierReceipt() {
  return {{QStringLiteral("MAKRO สาขา บางนา"), {}},
          {QStringLiteral("ใบกำกับภาษีอย่างย่อ"), {}},
          {QStringLiteral("TAX ID 0105551234567"), {}},
          {QStringLiteral("วันที่ 15/01/2567 10:32"), {}},
          {QStringLiteral("------------------------------"), {}},
          {QStringLiteral("หมูสับ 2 kg 120.00"), QStringLiteral("240.00")},
          {QStringLiteral("อกไก่ 2 kg 95.00"), QStringLiteral("190.00")},
          {QStringLiteral("กุ้งสด 1 kg 260.00"), QStringLiteral("260.00")},
          {QStringLiteral("ไข่ไก่ 2 แผง 110.00"), QStringLiteral("220.00")},
          {QStringLiteral("กระเทียม 1 kg 80.00"), QStringLiteral("80.00")},
          {QStringLiteral("พริกขี้หนู 1 kg 60.00"), QStringLiteral("60.00")},
          {QStringLiteral("นมสด 2 ขวด 15.00"), QStringLiteral("30.00")},
          {QStringLiteral("น้ำตาลทราย 1 kg 22.50"), QStringLiteral("22.50")},
          {QStringLiteral("------------------------------"), {}},
          {QStringLiteral("ยอดสุทธิ"), QStringLiteral("1,102.50")},
          {QStringLiteral("เงินสด"), QStringLiteral("1,200.00")},
          {QStringLiteral("เงินทอน"), QStringLiteral("97.50")},
          {QStringLiteral("ขอบคุณที่ใช้บริการ"), {}}};
}

}  // namespace qvtest
