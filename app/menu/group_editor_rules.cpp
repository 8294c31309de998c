/*
 * Turns loosely typed values from stored choices, dialogs and upload answers into what the product
 * and group editors show, and builds the maps they write back. The functions keep no state: each
 * works from its arguments alone. Stored prices and typed ones go through the same parser, so both
 * read alike. The builders for edited toppings and groups take the earlier map as an optional, and
 * from it carry over what the dialog does not set, such as the id.
 */
#include "menu/group_editor_rules.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>

#include "core/picture_link.h"
#include "core/value_reader.h"
#include "menu/product_form_rules.h"

namespace qv::menu {

namespace {
// Exactly one "/" between the base and the name.
QString joined(QString base, QString value) {
  while (base.endsWith(QLatin1Char('/'))) base.chop(1);
  while (value.startsWith(QLatin1Char('/'))) value.remove(0, 1);
  // "host/" and "//a.png" both lose their slashes first, which gives "host/a.png".
  return base + QLatin1Char('/') + value;
}
}  // namespace

QString choicePictureValue(const QVariantMap& choice) {
  // The order of the keys is the precedence. A key whose value reads as absent is passed over, so
  // it does not hide a picture under a later key.
  for (const char* key : {"image_name", "image_url", "image"})
    if (choice.contains(QLatin1String(key)) && !read::absent(choice.value(key))) return read::text(choice.value(key));
  return {};
}

std::optional<QString> resolveImageUrl(const QVariant& value) {
  const QString link = pictureLink(value);
  if (link.isEmpty()) return std::nullopt;
  return link;
}

QString productPictureAddress(const QString& imageName) { return pictureLink(imageName); }

UploadAnswer readUploadAnswer(int status, const QByteArray& body, const QString& imageHostBase) {
  UploadAnswer a;
  a.status = status;
  // Only 200 counts as taken; even a 201 ends here as Refused, with its body unread.
  if (status != 200) {
    a.kind = UploadAnswer::Kind::Refused;
    return a;
  }
  QJsonParseError err{};
  const QJsonDocument doc = QJsonDocument::fromJson(body, &err);
  // The kind is still the struct's default, Unreadable, which tells a garbled 200 answer from one
  // that merely lacks a file name.
  if (err.error != QJsonParseError::NoError || !doc.isObject()) return a;
  const QJsonObject o = doc.object();
  QString name = read::text(read::fromJson(o.value(QStringLiteral("fileName")))).trimmed();
  // Trimming comes before the test, so a "fileName" of blanks also falls through to "image_name".
  if (name.isEmpty()) name = read::text(read::fromJson(o.value(QStringLiteral("image_name")))).trimmed();
  if (name.isEmpty()) {
    a.kind = UploadAnswer::Kind::NoFileName;
    return a;
  }
  a.kind = UploadAnswer::Kind::Picture;
  a.value = joined(imageHostBase, name);
  return a;
}

// Text that is no decimal becomes 0, so a caller cannot tell an empty field from a typed "0".
double toppingPriceOf(const QString& text) { return readDecimal(text).value_or(0.0); }

double choicePriceOf(const QVariantMap& choice) {
  return read::absent(choice.value("price")) ? 0.0 : toppingPriceOf(read::text(choice.value("price")));
}

QString toppingBadge(double price) {
  // Written as a negation so that NaN, which fails every comparison, lands here along with zero
  // and negative prices.
  if (!(price > 0)) return QStringLiteral("ฟรี");
  // Adding 0.5 before the floor rounds halves up: 12.5 gives "+฿13" and 12.4 gives "+฿12".
  return QStringLiteral("+฿") + QString::number(qint64(std::floor(price + 0.5)));
}

// Fifteen significant digits hide binary rounding noise and 'g' drops trailing zeros: 25.50 shows
// as "25.5", and 0.1 + 0.2 as "0.3".
QString toppingPriceFieldText(double price) { return price > 0 ? QString::number(price, 'g', 15) : QString(); }

QVariantMap optionChoice(const QString& name, const QString& picture) {
  QVariantMap c{{"name", name.trimmed()}, {"price", 0}};
  if (!picture.isEmpty()) c.insert(QStringLiteral("image_name"), picture);
  return c;
}

QVariantMap toppingChoice(const std::optional<QVariantMap>& edited, const QString& name, double price,
                          const QString& picture) {
  // Starting from the edited map keeps its other keys. All three picture keys are then cleared, so
  // an empty picture leaves the topping without one instead of bringing an old value back.
  QVariantMap c = edited.value_or(QVariantMap());
  // The dialog writes the picture under image_name only.
  c.remove(QStringLiteral("image_url"));
  c.remove(QStringLiteral("image"));
  c.remove(QStringLiteral("image_name"));
  c.insert(QStringLiteral("name"), name.trimmed());
  c.insert(QStringLiteral("price"), price);
  if (!picture.isEmpty()) c.insert(QStringLiteral("image_name"), picture);
  return c;
}

QVariantMap optionGroupResult(const std::optional<QVariantMap>& initial, const QString& name, const QString& type,
                              bool required, const QVariantList& choices) {
  const QString trimmedName = name.trimmed();
  QVariant id = QStringLiteral("opt_") + trimmedName;
  // The stored value itself is kept, not its text, so a numeric id stays a number.
  if (initial && !read::absent(initial->value("id")) && !read::text(initial->value("id")).isEmpty())
    id = initial->value("id");
  return {{"id", id},
          {"name", trimmedName},
          {"type", type == QLatin1String("multiple") ? QStringLiteral("multiple") : QStringLiteral("single")},
          {"required", required},
          {"choices", choices}};
}

QVariantMap toppingGroupPayload(const std::optional<QVariantMap>& initial, const QString& name,
                                const QVariantList& choices) {
  QVariantMap g{{"name", name.trimmed()}, {"type", QStringLiteral("multiple")}, {"choices", choices}};
  // The loaded value goes through without conversion to bool; a new group, or one without a usable
  // value, gets false.
  g.insert(QStringLiteral("required"),
           initial && initial->contains(QStringLiteral("required")) && !read::absent(initial->value("required"))
               ? initial->value("required")
               : QVariant(false));
  if (initial) g.insert(QStringLiteral("id"), initial->value("id"));
  return g;
}

QList<QVariantMap> shownChoices(const QVariant& choices) {
  QList<QVariantMap> out;
  // Null or a value of another type gives an empty list, so callers can pass a group's field
  // unchecked.
  if (choices.typeId() != QMetaType::QVariantList) return out;
  for (const QVariant& v : choices.toList())
    if (v.typeId() == QMetaType::QVariantMap && !read::text(v.toMap().value("name")).trimmed().isEmpty())
      out << v.toMap();
  return out;
}

// Removes each occurrence, wherever it stands in the text, not just a leading one.
QString withoutException(QString text) { return text.remove(QStringLiteral("Exception: ")); }

}  // namespace qv::menu
