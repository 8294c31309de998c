// What the staff dialogs know of roles and permission keys: the catalogue of
// the twelve keys an owner can grant with their Thai wording, the two staff
// roles with their labels and default keys, and a dialog's selection.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace qv {

struct StaffPermissionItem {
  QString key;
  QString label;
  QString description;
  QString icon;  // a pictograph drawn on the card's tile
};

// Exactly twelve entries, in the order of the cards and of select all.
const QList<StaffPermissionItem>& staffPermissionItems();

// "chef": kitchen, inventory, menu; anything else (exact comparison): pos,
// kitchen, receipt_history, table.
QStringList getDefaultPermissions(const QString& role);
// "cashier" and "chef" (exact) have their own labels; anything else, a null
// value included, reads "พนักงาน".
QString formatStaffRole(const QVariant& role);

// A dialog's granted keys: insertion-ordered, no duplicates. Keys outside
// the catalogue ("*", "menu_management" from a stored record) stay, count
// and are sent back, but have no card.
class PermissionSelection {
 public:
  PermissionSelection() = default;
  explicit PermissionSelection(const QStringList& keys);

  bool contains(const QString& key) const { return keys_.contains(key); }
  int count() const { return int(keys_.size()); }
  const QStringList& keys() const { return keys_; }

  // Removes a held key, else appends it.
  void toggle(const QString& key);
  // Appends the catalogue keys not held yet, in catalogue order.
  void selectAll();
  // Exactly the defaults of the role, in their order.
  void resetTo(const QString& role);

 private:
  QStringList keys_;
};

}  // namespace qv
