// The table screen's pieces above its tables: the "N" button that switches
// NFC writing (its look follows the mode), the notice shown while tags are
// written, the zones button and the reorder banner with its done button.
#pragma once

#include <QString>
#include <functional>

class QPushButton;
class QToolButton;
class QWidget;

namespace qv::tables {

QToolButton* buildNfcModeButton(std::function<void()> onTap);
// Green while tags are written, pale otherwise.
void styleNfcModeButton(QToolButton* button, bool writing);
QWidget* buildNfcNotice(const QString& text);
QPushButton* buildManageZonesButton(std::function<void()> onTap);
QWidget* buildReorderBanner(const QString& hint, std::function<void()> onDone);

}  // namespace qv::tables
