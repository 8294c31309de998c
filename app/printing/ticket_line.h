// One laid-out slip line and the laid-out slip. Lengths are layout units, one
// unit being one printer dot; painters multiply them by their pixel scale.
#pragma once

#include <QImage>
#include <QList>
#include <QString>
#include <optional>

namespace qv {

struct TicketLine {
  std::optional<QString> text;   // centred text
  std::optional<QString> left;   // left column
  std::optional<QImage> image;   // the logo
  std::optional<QString> right;  // right column (amounts)
  std::optional<QString> qrData;
  double indent = 0;
  double fontSize = 17;
  bool bold = false;
  double padTop = 0;
  double padBottom = 0;
  double height = 0;
  bool isSeparator = false;
  bool isSpacer = false;

  // The room the line takes on the slip.
  double extent() const { return padTop + height + padBottom; }
  // The height the lines take on the slip, their pads included.
  static double extentOf(const QList<TicketLine>& lines) {
    double sum = 0;
    for (const TicketLine& l : lines) sum += l.extent();
    return sum;
  }

  TicketLine copyWithHeight(double newHeight) const {
    TicketLine copy = *this;
    copy.height = newHeight;
    return copy;
  }

  static TicketLine centered(const QString& text, double fontSize, bool bold = false, double padTop = 0) {
    TicketLine l;
    l.text = text;
    l.fontSize = fontSize;
    l.bold = bold;
    l.padTop = padTop;
    return l;
  }
  static TicketLine columns(const QString& left, std::optional<QString> right, double fontSize, bool bold = false,
                            double indent = 0) {
    TicketLine l;
    l.left = left;
    l.right = std::move(right);
    l.fontSize = fontSize;
    l.bold = bold;
    l.indent = indent;
    return l;
  }
  static TicketLine separator() {
    TicketLine l;
    l.isSeparator = true;
    l.padTop = 2;
    l.height = 20;
    l.padBottom = 2;
    return l;
  }
  static TicketLine spacer(double height) {
    TicketLine l;
    l.isSpacer = true;
    l.height = height;
    return l;
  }
  static TicketLine logo(const QImage& image) {
    TicketLine l;
    l.image = image;
    l.height = 70;
    l.padBottom = 6;
    return l;
  }
  static TicketLine qr(const QString& payload) {
    TicketLine l;
    l.qrData = payload;
    l.padTop = 10;
    l.height = 246;
    l.padBottom = 10;
    return l;
  }
};

struct ReceiptPreviewLinesResult {
  QList<TicketLine> lines;
  bool is80mm = false;
  int width = 372;  // 558 on 80 mm paper
  double feedHeight = 0;
};

}  // namespace qv
