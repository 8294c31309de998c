// The option note of a line: per chosen option group "group: a, b", groups
// joined by " | ", and the note the cart shows from it.
#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace qv::cart {

// Groups without a choice are left out.
QString buildOptionNote(const QList<QPair<QString, QStringList>>& chosen);
// The note a cart line shows: empty when the note only repeats the chosen
// options or the line's toppings.
QString getDisplayNote(const QString& note, const QList<QVariantMap>& toppings);

}  // namespace qv::cart
