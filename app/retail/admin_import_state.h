// The central catalogue picker's working state: the catalogue loaded once,
// the entries the store already has (same barcode) left out, the rest split
// into single items and packs, the search (name or barcode, letter case
// ignored), the tab, the ticks kept across tabs and searches, the target
// category and the result. No widgets: widgets/admin_import_dialog draws it.
#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QVariantMap>
#include <memory>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

#include "retail/joined_texts.h"

namespace qv::retail {

class AdminImportDialogState {
 public:
  static inline const QString kSingle = QStringLiteral("SINGLE");
  static inline const QString kPack = QStringLiteral("PACK");
  static inline const QString kAll = QStringLiteral("ALL");
  static inline const QString kLoadFailed = QStringLiteral("ไม่สามารถโหลดข้อมูลสินค้าแอดมินกลางได้");
  static inline const QString kNoCategory = QStringLiteral("--");

  // The pack test: is_pack true, 1 or "true"; else the lower-cased name
  // ("เฮลโหล" read as "hello") holding a pack word or a multiplication sign
  // followed by digits.
  static bool isPackProduct(const QVariantMap& entry);

  QString accessToken;
  QString brandId;
  QList<QVariantMap> categories;
  QSet<QString> existingBarcodes;

  bool loading = true;
  QString errorText;
  QString searchText;
  std::optional<QString> localCategoryId;
  QString packFilter = kSingle;
  int singleCount = 0, packCount = 0, allCount = 0;
  QSet<QString> selectedIds;

  // GET /admin/products once; sets the catalogue or the error text.
  // Returns false when the answer came after `alive` turned false.
  QCoro::Task<> fetchAdminProducts(std::shared_ptr<bool> alive);
  void setCatalogue(QList<QVariantMap> entries);
  const QList<QVariantMap>& catalogue() const { return catalogue_; }
  void filterProducts();
  // The shown entries, in catalogue order.
  QList<QVariantMap> shown() const;
  int shownCount() const { return int(shown_.size()); }
  // The same as places in the catalogue, and what a row draws of one.
  const QList<int>& shownPlaces() const { return shown_; }
  bool isPackAt(int place) const { return entries_[size_t(place)].pack; }
  void setSearchText(const QString& text);
  void setPackFilter(const QString& filter);
  void toggle(const QString& id);
  void setChecked(const QString& id, bool on);
  bool allShownSelected() const;
  void selectAllShown();
  // "--" or none: no category.
  void setLocalCategory(const QString& id);
  // {"products": the ticked entries in catalogue order, "local_category_id"}.
  QVariantMap result() const;
  QString resultLine() const;
  QString emptyText() const;

 private:
  struct Entry {
    QString id, barcode;
    bool pack = false;
    bool owned = false;  // the store has its barcode
  };
  QList<QVariantMap> catalogue_;
  std::vector<Entry> entries_;
  // The lower-cased names and the barcodes, joined for one scan a keystroke.
  JoinedTexts names_, barcodes_;
  std::vector<char> hits_;
  QList<int> shown_;
};

}  // namespace qv::retail
