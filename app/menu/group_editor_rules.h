// What the product editor and its two group editors share without widgets:
// picture values and addresses, upload answers, choice prices and badges,
// and the maps the group editors answer or send.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariantMap>
#include <optional>

namespace qv::menu {

// A choice's picture value: the first of image_name, image_url, image.
QString choicePictureValue(const QVariantMap& choice);
// Choice pictures by the one picture rule (core/picture_link.h); none for a
// value that names no picture.
std::optional<QString> resolveImageUrl(const QVariant& value);
// The product picture box, by the same rule.
QString productPictureAddress(const QString& imageName);

// An upload's answer: the picture value for status 200 with a non-empty
// "fileName" (else "image_name"), joined to the image host base.
struct UploadAnswer {
  enum class Kind { Picture, NoFileName, Refused, Unreadable };
  Kind kind = Kind::Unreadable;
  QString value;  // Picture: the full address
  int status = 0;
};
UploadAnswer readUploadAnswer(int status, const QByteArray& body, const QString& imageHostBase);

// A topping price as typed: trimmed, a finite decimal number, else 0.
double toppingPriceOf(const QString& text);
// A stored choice price: its text read the same way.
double choicePriceOf(const QVariantMap& choice);
// "+฿" and the price to the nearest baht (halves up) above 0, else "ฟรี".
QString toppingBadge(double price);
// The price field of a choice: above 0 as the shortest decimal, else empty.
QString toppingPriceFieldText(double price);

// An option choice as the option group editor writes it.
QVariantMap optionChoice(const QString& name, const QString& picture);
// A topping choice: an edited one keeps its id and the keys the dialog does
// not write, so references to it survive.
QVariantMap toppingChoice(const std::optional<QVariantMap>& edited, const QString& name, double price,
                          const QString& picture);
// The option group editor's answer: the given id kept (else "opt_" and the
// trimmed name), name, type, required, choices.
QVariantMap optionGroupResult(const std::optional<QVariantMap>& initial, const QString& name, const QString& type,
                              bool required, const QVariantList& choices);
// The topping group of an upsert: id only when editing, always "multiple",
// required as loaded.
QVariantMap toppingGroupPayload(const std::optional<QVariantMap>& initial, const QString& name,
                                const QVariantList& choices);
// Choices a dialog shows: maps with a non-blank name.
QList<QVariantMap> shownChoices(const QVariant& choices);
// "Exception: " taken out of a failure's text.
QString withoutException(QString text);

}  // namespace qv::menu
