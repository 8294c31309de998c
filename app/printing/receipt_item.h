// The normalised forms of a slip's items, built fresh for every slip.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace qv {

// The options chosen for a line and its free text, read from its note.
struct ParsedNote {
  QStringList options;
  QString text;
};

struct ReceiptItem {
  QString name;
  int quantity = 1;
  double lineTotal = 0;
  double discount = 0;  // as read, sign kept
  QString variant;
  ParsedNote note;
  QList<QVariantMap> toppings;
};

}  // namespace qv
