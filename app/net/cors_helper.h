// The one function image URLs pass through before use; it only trims them.
#pragma once

#include <QString>

namespace qv {
inline QString wrapWebCorsProxy(const QString& url) { return url.trimmed(); }
}  // namespace qv
