// Many short texts (the names or barcodes of thousands of goods) held end
// to end in one string. A search then scans that string once with a
// matcher prepared once, instead of starting a search in every text: with
// 20,000 names the per-text start-up was most of a keystroke's time.
#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>
#include <vector>

namespace qv::retail {

class JoinedTexts {
 public:
  JoinedTexts() = default;
  explicit JoinedTexts(const QStringList& texts);

  qsizetype count() const { return qsizetype(starts_.size()) - 1; }
  QStringView text(qsizetype i) const;
  // Sets hits[i] for every text i that holds needle (as QString::contains
  // would find it); hits has count() entries. An empty needle is in every
  // text.
  void markHolders(QStringView needle, Qt::CaseSensitivity cs, std::vector<char>& hits) const;

 private:
  // Between the texts, so no match of a needle without it runs from one
  // text into the next.
  static constexpr char16_t kSeparator = u'\0';
  QString joined_;
  // Where each text begins, and one past the last separator at the end.
  std::vector<qsizetype> starts_{0};
  bool surrogates_ = false;
};

}  // namespace qv::retail
