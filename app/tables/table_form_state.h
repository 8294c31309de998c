// The table form's state: one new table, a batch of new tables (numbered
// from a prefix or typed as a list) or an edit of one table; its opening
// values, the batch labels, the unsaved-change test and the records a save
// sends. Plain data and rules; the dialog (widgets/table_form_modal) draws it.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <optional>

namespace qv::tables {

class TableFormState {
 public:
  static constexpr int kMinBatch = 1;
  static constexpr int kMaxBatch = 100;
  static constexpr int kPreviewChips = 30;
  static inline const QString kEmptyBatch = QStringLiteral("กรุณาระบุชื่อโต๊ะอย่างน้อย 1 โต๊ะ");

  // The screen's values the form opens with.
  struct Opening {
    std::optional<QVariantMap> table;  // none: new tables
    // The edited table's 1-based place in the screen's sorted list; none
    // falls back to its sort_order + 1.
    std::optional<qint64> displayPosition;
    QString selectedZone;  // the screen's zone filter
    QString defaultPrefix;
    qint64 nextNumber = 1;
  };
  explicit TableFormState(const Opening& opening);

  bool isEdit() const { return initialTableData.has_value(); }
  // The labels a batch save would create.
  QStringList batchLabels() const;
  bool hasUnsavedChanges() const;
  void setBatchCount(int n);
  void addToBatchCount(int n) { setBatchCount(batchCount + n); }

  // The trimmed zone, "ทั่วไป" when blank.
  QString zone() const;
  // The record of one new table or of the edit; none while the label is
  // blank (the form stays open). passcode: a new table's access token. An
  // edit carries a position only when the field was changed: the place it
  // opened with is where the table already stands.
  std::optional<QVariantMap> singleRecord(const QString& passcode) const;
  // One entry per batch label, each with its own passcode.
  QList<QVariantMap> batchEntries(const std::function<QString()>& passcode) const;

  // The header's texts and the save button's by mode.
  QString title() const;
  QString subtitle() const;
  QString saveText() const;

  std::optional<QVariantMap> initialTableData;
  bool isBatch = false;
  bool isAutoNumbering = true;
  int batchCount = 5;
  QString defaultPrefix;
  qint64 nextNumber = 1;
  QString initialLabel;
  QString initialZone;
  QString initialSortText;
  QString labelText;
  QString zoneText;
  QString sortOrderText;
  QString prefixText;
  QString startNumberText;
  QString tableListText;
};

}  // namespace qv::tables
