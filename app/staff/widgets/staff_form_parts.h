// The look the staff screens share: the permission step with its grid of
// cards, the role cards, the step tabs, captions, fields, chips, and the
// small yes/no confirmation used by the screens.
#pragma once

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMargins>
#include <QPushButton>
#include <QVBoxLayout>
#include <QString>
#include <functional>

#include <qcoro/qcorotask.h>

#include "staff/staff_permissions.h"
#include "staff/widgets/staff_palette.h"
#include "ui/widgets/form_kit.h"

class QToolButton;

namespace qv {

// The kit's tap frame under the name the staff screens' style sheets select
// (qv--TapFrame).
class TapFrame : public ui::form::TapFrame {
  Q_OBJECT
 public:
  explicit TapFrame(QWidget* parent = nullptr) : ui::form::TapFrame({}, parent) {}
};

namespace staff_ui {

inline constexpr int kWideDialog = 600;

// A card of the grid; objectName "permission_card_<key>", property
// "selected".
QWidget* buildPermissionCheckboxCard(bool selected, const StaffPermissionItem& item, std::function<void()> onTap,
                                     QWidget* parent);
// Two columns of 68-pixel rows when wide, else one column.
QWidget* buildPermissionsGrid(bool isWide, std::function<void(QString)> onToggle, const PermissionSelection& selected,
                              QWidget* parent);
// The second step of both dialogs: caption, role line, select all and
// defaults, then the grid.
QWidget* buildPermissionStep(bool isWide, const QString& role, const PermissionSelection& selected,
                             std::function<void(QString)> onToggle, std::function<void()> onSelectAll,
                             std::function<void()> onDefaults, QWidget* parent);
// The cashier and chef cards side by side.
QWidget* buildRoleSelectors(const QString& role, std::function<void(QString)> onPick, QWidget* parent);
// The two step tabs.
QWidget* buildStepTabs(int step, int permissionCount, std::function<void(int)> onStep, QWidget* parent);
// A column at most maxWidth wide, centred in outer inside margins; outer
// has no layout yet.
QWidget* centredColumn(QWidget* outer, int maxWidth, QMargins margins);
// A full page of the account screens on page: a back arrow (objectName
// backName) and the title over a scrolled column at most 640 wide.
struct TitledPage {
  QWidget* column;
  QVBoxLayout* layout;
};
TitledPage buildTitledPage(QWidget* page, const QString& title, const char* backName, std::function<void()> onBack,
                           int spacing);
// The same for a page opened over another: the back arrow takes it off the
// navigator.
TitledPage buildStackedPage(QWidget* page, const QString& title, const char* backName, int spacing);
// The green card at the head of such a page (objectName name); the caller
// gives it its layout.
QFrame* greenHeadCard(const QString& name, QWidget* parent);
// The staff screens' caption over a field.
inline ui::form::TextLook captionLook() { return {13, QFont::Bold, ui::scale::kSlate700}; }
// A modal's content on the white card it is drawn on.
void whiteSurface(QWidget* w);
// A section's heading: its pictograph and title in bold, in the given colour.
QLabel* sectionTitle(const QString& icon, const QString& title, QRgb colour, QWidget* parent);
// The show/hide toggle at the right end of a password field; the caller
// connects its click.
QToolButton* passwordEye(QLineEdit* field, bool hidden);
// A dialog heading with its pictograph tile, on a widget of its own.
QWidget* headingRow(const QString& icon, QRgb tile, const QString& title, const QString& subtitle, QWidget* parent,
                    QWidget* trailing = nullptr);
// The same ending in the dialog's "✕" close (named closeName), which runs
// onClose; it takes no tap while closeEnabled is false.
QWidget* closingHeadingRow(const QString& icon, QRgb tile, const QString& title, const QString& subtitle,
                           QWidget* parent, std::function<void()> onClose, bool closeEnabled = true,
                           const QString& closeName = QStringLiteral("dialog_close"));

// A dialog with the heading, body text lines and two buttons; true only for
// the confirm button.
QCoro::Task<bool> confirm(QWidget* context, QString icon, QRgb tile, QString title, QString subtitle, QStringList lines,
                          QString cancelText, QString confirmText, QRgb barrier = staff_palette::kBarrier);

}  // namespace staff_ui
}  // namespace qv
