/*
 * Turns the form's opening values and what the user types into labels and records to save. The
 * constructor fills the initial values and copies them into the editable texts; hasUnsavedChanges
 * compares the two, and singleRecord or batchEntries reads the texts at save time. Whether a table
 * was given at opening decides isEdit, which is tested before isBatch wherever both matter.
 */
#include "tables/table_form_state.h"

#include <QRegularExpression>
#include <algorithm>

#include "core/natural_sort_helper.h"
#include "core/value_reader.h"
#include "tables/table_selector_grid_state.h"

namespace qv::tables {

namespace {

std::optional<qint64> wholeNumberIn(const QString& t) {
  bool ok = false;
  // Text that is not wholly a number, such as "12a", or is past 64 bits gives none instead of 0,
  // so callers can tell it from a typed 0.
  const qint64 n = t.trimmed().toLongLong(&ok);
  return ok ? std::optional<qint64>(n) : std::nullopt;
}

}  // namespace

TableFormState::TableFormState(const Opening& o) : initialTableData(o.table) {
  if (o.table) {
    initialLabel = read::text(o.table->value("label"));
    const QString z = read::trimmed(o.table->value("zone"));
    initialZone = z.isEmpty() ? kGeneralZone : z;
    // The field shows 1-based places: position 3 opens as "3", and without a position a sort_order
    // of 2 opens as 2 + 1 = "3". A negative or unreadable order leaves the field empty.
    if (o.displayPosition && *o.displayPosition >= 1) {
      initialSortText = QString::number(*o.displayPosition);
    } else {
      const std::optional<qint64> order = NaturalSortHelper::parseSortOrder(o.table->value("sort_order"));
      if (order && *order >= 0) initialSortText = QString::number(*order + 1);
    }
  } else {
    // The "all" filter is no zone of its own, so a new table opened under it starts in the general
    // zone.
    initialZone = o.selectedZone == kAllZones || o.selectedZone.trimmed().isEmpty() ? kGeneralZone : o.selectedZone;
  }
  defaultPrefix = o.defaultPrefix;
  nextNumber = std::max<qint64>(1, o.nextNumber);
  labelText = initialLabel;
  zoneText = initialZone;
  sortOrderText = initialSortText;
  prefixText = defaultPrefix;
  startNumberText = QString::number(nextNumber);
}

QStringList TableFormState::batchLabels() const {
  QStringList out;
  if (isAutoNumbering) {
    // A start that cannot be read falls back to nextNumber. Prefix "T-", start 8 and a count of 3
    // give T-8, T-9 and T-10.
    const qint64 start = wholeNumberIn(startNumberText).value_or(nextNumber);
    for (int i = 0; i < batchCount; ++i) out << prefixText + QString::number(start + i);
    return out;
  }
  static const QRegularExpression kSeparators(QStringLiteral("[,\\n\\r]+"));
  // Typed "A1, A2,,A3" gives A1, A2 and A3: a run of separators splits once, and blank pieces are
  // dropped. Repeated labels are kept.
  for (const QString& piece : tableListText.split(kSeparators)) {
    const QString t = piece.trimmed();
    if (!t.isEmpty()) out << t;
  }
  return out;
}

bool TableFormState::hasUnsavedChanges() const {
  // Spaces around a value do not count as a change, since the records are built from trimmed text.
  const auto differ = [](const QString& a, const QString& b) { return a.trimmed() != b.trimmed(); };
  if (isEdit())
    return differ(labelText, initialLabel) || differ(zoneText, initialZone) || differ(sortOrderText, initialSortText);
  if (isBatch) {
    if (isAutoNumbering)
      return differ(prefixText, defaultPrefix) || differ(startNumberText, QString::number(nextNumber)) ||
             differ(zoneText, initialZone);
    return !tableListText.trimmed().isEmpty();
  }
  return !labelText.trimmed().isEmpty() || !sortOrderText.trimmed().isEmpty();
}

void TableFormState::setBatchCount(int n) { batchCount = std::clamp(n, kMinBatch, kMaxBatch); }

QString TableFormState::zone() const {
  const QString z = zoneText.trimmed();
  return z.isEmpty() ? kGeneralZone : z;
}

std::optional<QVariantMap> TableFormState::singleRecord(const QString& passcode) const {
  const QString label = labelText.trimmed();
  if (label.isEmpty()) return std::nullopt;
  QVariantMap m;
  m.insert(QStringLiteral("label"), label);
  if (isEdit()) {
    // An edit keeps the token the table has, and the passcode argument is ignored. An absent token
    // still goes as a field, with a null value.
    const QVariant token = initialTableData->value("access_token");
    m.insert(QStringLiteral("access_token"), read::absent(token) ? QVariant() : token);
    m.insert(QStringLiteral("id"), initialTableData->value("id"));
  } else {
    m.insert(QStringLiteral("access_token"), passcode);
  }
  m.insert(QStringLiteral("zone"), zone());
  const std::optional<qint64> position = wholeNumberIn(sortOrderText);
  // For a table opened at "3", leaving the field alone sends no position, while typing 5 sends
  // display_order 5 and the 0-based sort_order 4. Zero, negative or unreadable text sends none
  // either.
  const bool moved = !isEdit() || sortOrderText.trimmed() != initialSortText.trimmed();
  if (moved && position && *position > 0) {
    m.insert(QStringLiteral("display_order"), *position);
    m.insert(QStringLiteral("sort_order"), *position - 1);
  }
  return m;
}

QList<QVariantMap> TableFormState::batchEntries(const std::function<QString()>& passcode) const {
  QList<QVariantMap> out;
  const QString z = zone();
  // The passcode function is called once for each label; without one the tokens are empty.
  for (const QString& label : batchLabels())
    out << QVariantMap{{"label", label}, {"access_token", passcode ? passcode() : QString()}, {"zone", z}};
  return out;
}

QString TableFormState::title() const {
  if (isEdit()) return QStringLiteral("แก้ไขข้อมูลโต๊ะ");
  return isBatch ? QStringLiteral("เพิ่มทีละหลายโต๊ะ") : QStringLiteral("เพิ่มโต๊ะอาหารใหม่");
}

QString TableFormState::subtitle() const {
  if (isEdit()) return QStringLiteral("จัดการข้อมูลและรหัสโต๊ะ");
  return isBatch ? QStringLiteral("สร้างหลายโต๊ะพร้อมกัน เรียงลำดับอัตโนมัติ") : QStringLiteral("เพิ่มโต๊ะเพื่อรับคำสั่งซื้อ");
}

QString TableFormState::saveText() const {
  if (isEdit()) return QStringLiteral("บันทึกการแก้ไข");
  // Counts the labels themselves, so the button shows how many entries a save would send, blank
  // pieces left out.
  if (isBatch) return QStringLiteral("บันทึก %1 โต๊ะ").arg(batchLabels().size());
  return QStringLiteral("บันทึกโต๊ะ");
}

}  // namespace qv::tables
