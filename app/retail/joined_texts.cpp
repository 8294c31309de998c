#include "retail/joined_texts.h"

#include <QStringMatcher>

namespace qv::retail {

namespace {
// Letters without case in either direction (ASCII other than letters, and
// Thai): no other character folds to one, so a case-blind search for them
// finds what a plain one does.
bool caseless(QStringView s) {
  for (const QChar c : s) {
    const char16_t u = c.unicode();
    const bool asciiOther = u < 0x80 && !((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z'));
    if (!asciiOther && !(u >= 0x0E00 && u <= 0x0E7F)) return false;
  }
  return true;
}
}  // namespace

JoinedTexts::JoinedTexts(const QStringList& texts) {
  qsizetype total = 0;
  for (const QString& t : texts) total += t.size() + 1;
  joined_.reserve(total);
  starts_.reserve(size_t(texts.size()) + 1);
  for (const QString& t : texts) {
    for (const QChar c : t)
      if (c.isSurrogate()) surrogates_ = true;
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
  // Pairs of surrogates fold as one character: those keep the case-blind way.
  if (cs == Qt::CaseInsensitive && !surrogates_ && caseless(needle)) cs = Qt::CaseSensitive;
  const QStringView all(joined_);
  size_t k = 0;
  const auto mark = [&](qsizetype at) {
    while (starts_[k + 1] <= at) ++k;
    hits[k] = 1;
    // The rest of this text can add nothing.
    return starts_[k + 1];
  };
  if (cs == Qt::CaseSensitive) {
    // Candidates by the first letter, found many at a time, then the rest
    // compared: quicker than a skip table for the few letters of a search.
    const QChar first = needle.front();
    const QStringView rest = needle.mid(1);
    qsizetype from = 0;
    while (from < all.size()) {
      const qsizetype at = all.indexOf(first, from);
      if (at < 0) break;
      if (all.mid(at + 1, rest.size()) == rest)
        from = mark(at);
      else
        from = at + 1;
    }
    return;
  }
  const QStringMatcher matcher(needle, cs);
  const bool single = needle.size() == 1;
  qsizetype from = 0;
  while (from < all.size()) {
    const qsizetype at = single ? all.indexOf(needle.front(), from, cs) : matcher.indexIn(all, from);
    if (at < 0) break;
    from = mark(at);
  }
}

}  // namespace qv::retail
