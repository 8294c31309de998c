/*
 * Writes the chosen options into a line's note and later decides how much of a note to show. When
 * toppings are present, getDisplayNote hides text that only repeats choices, including the form
 * that buildOptionNote writes.
 */
#include "cart/option_note.h"

#include <QRegularExpression>

#include "core/value_reader.h"

namespace qv::cart {

// Gives text such as "Size: Large | Extras: Egg, Cheese"; groups with nothing chosen are left out.
QString buildOptionNote(const QList<QPair<QString, QStringList>>& chosen) {
  QStringList groups;
  for (const auto& [group, names] : chosen)
    if (!names.isEmpty()) groups << group + QStringLiteral(": ") + names.join(QStringLiteral(", "));
  return groups.join(QStringLiteral(" | "));
}

QString getDisplayNote(const QString& rawNote, const QList<QVariantMap>& toppings) {
  const QString note = rawNote.trimmed();
  if (note.isEmpty()) return {};
  static const QRegularExpression bracketed(QStringLiteral("^\\[(.*?)\\]\\s*(.*)$"),
                                            QRegularExpression::DotMatchesEverythingOption);
  if (const auto m = bracketed.match(note); m.hasMatch()) {
    const QString rest = m.captured(2).trimmed();
    // The bracketed part is shown only when there is neither other text nor a topping.
    return (!toppings.isEmpty() || !rest.isEmpty()) ? rest : m.captured(1).trimmed();
  }
  if (toppings.isEmpty()) return note;
  static const QRegularExpression optionsOnly(QStringLiteral("^([^:]+:\\s*[^|]+)(\\s*\\|\\s*[^:]+:\\s*[^|]+)*$"));
  // With toppings present, a note made only of "group: names" pieces is hidden.
  if (optionsOnly.match(note).hasMatch()) return {};
  QStringList names;
  for (const QVariantMap& t : toppings) {
    QString n = read::text(t.value("topping_name")).trimmed();
    if (read::isEmpty(t.value("topping_name"))) n = read::text(t.value("name")).trimmed();
    if (!n.isEmpty()) names << n;
  }
  static const QRegularExpression separators(QStringLiteral("[,|]"));
  QStringList parts;
  for (const QString& p : note.split(separators))
    if (!p.trimmed().isEmpty()) parts << p.trimmed();
  if (parts.isEmpty()) return note;
  // One piece that names no topping is enough to show the whole note.
  for (const QString& part : parts) {
    const int colon = part.lastIndexOf(QLatin1Char(':'));
    const QString tail = colon >= 0 ? part.mid(colon + 1).trimmed() : part;
    bool names_it = false;
    for (const QString& n : names)
      if (tail == n || tail.contains(n)) names_it = true;
    if (!names_it) return note;
  }
  return {};
}

}  // namespace qv::cart
