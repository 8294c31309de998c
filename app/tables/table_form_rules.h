// What the table form opens with, read off the store's tables: the label
// prefix they use, the number after their largest, and a passcode none of
// them holds. Plain functions of the list.
#pragma once

#include <QList>
#include <QString>
#include <QVariantMap>

namespace qv::tables {

struct TableFormRules {
  static constexpr int kPasscodeLength = 4;
  static inline const QString kPasscodeAlphabet = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");

  static QString findDefaultPrefix(const QList<QVariantMap>& tables);
  static qint64 findNextTableNumber(const QList<QVariantMap>& tables);
  // Four characters from the system's secure source; drawn again while one
  // of `tables` has the same one.
  static QString generatePasscode(const QList<QVariantMap>& tables);
};

}  // namespace qv::tables
