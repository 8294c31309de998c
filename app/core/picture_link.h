// How a stored picture reference becomes the link a screen loads. Every
// screen that shows a stored product, topping, banner or catalogue picture
// goes through this one rule, so the same stored value shows the same
// picture wherever it appears.
#pragma once

#include <QString>
#include <QVariant>

namespace qv {

// The public image store's folder on the hosted backend.
inline constexpr char kPublicImageStorePath[] = "/storage/v1/object/public/images/";

// "" when there is no picture: a missing value, or a text that is blank or
// "null" in any letter case. Otherwise, on the trimmed text:
// - a full link (http:// or https://, any letter case) is kept as it is;
// - a path with a "/" before any query lies on the image host: the host base
//   and the path joined by exactly one "/" (leading slashes dropped);
// - a bare file name lies in the public image store.
// A query string travels with the reference unchanged.
QString pictureLink(const QVariant& stored, const QString& imageHostBase, const QString& publicStoreBase);
// The same with the installation's image host and hosted backend.
QString pictureLink(const QVariant& stored);

}  // namespace qv
