#include "retail/joined_texts.h"

#include <QStringMatcher>

namespace qv::retail {

JoinedTexts::JoinedTexts(const QStringList& texts) {
  qsizetype total = 0;
  for (const QString& t : texts) total += t.size() + 1;
  joined_.reserve(total);
  starts_.reserve(size_t(texts.size()) + 1);
  for (const QString& t : texts) {
    joined_ += t;
    joined_ += QChar(kSeparator);
    starts_.push_back(joined_.size());
  }
}

QStringView JoinedTexts::text(qsizetype i) const {
  return QStringView(joined_).mid(starts_[size_t(i)], starts_[size_t(i) + 1] - starts_[size_t(i)] - 1);
}

void JoinedTexts::markHolders(QStringView needle, Qt::CaseSensitivity cs, std::vector<char>& hits) const {
  const qsizetype n = count();
  if (needle.isEmpty()) {
    for (qsizetype i = 0; i < n; ++i) hits[size_t(i)] = 1;
    return;
  }
  if (needle.contains(QChar(kSeparator))) {
    // Such a needle could match across two texts: one text at a time.
    for (qsizetype i = 0; i < n; ++i)
      if (text(i).contains(needle, cs)) hits[size_t(i)] = 1;
    return;
  }
  const QStringView all(joined_);
  const QStringMatcher matcher(needle, cs);
  const bool single = needle.size() == 1;
  size_t k = 0;
  qsizetype from = 0;
  while (from < all.size()) {
    const qsizetype at = single ? all.indexOf(needle.front(), from, cs) : matcher.indexIn(all, from);
    if (at < 0) break;
    while (starts_[k + 1] <= at) ++k;
    hits[k] = 1;
    // The rest of this text can add nothing.
    from = starts_[k + 1];
  }
}

}  // namespace qv::retail
