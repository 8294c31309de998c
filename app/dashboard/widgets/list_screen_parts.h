// What the dashboard's full-list pages (the table list, the best sellers and
// the toppings) are built from alike: the white bar with its back button,
// the period chip and the refresh button, the summary's card, the search
// field, the period sheet's box and its custom-range row, and the date range
// picker started from the list's period.
#pragma once

#include <QColor>
#include <QString>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "dashboard/dashboard_report.h"

class QHBoxLayout;
class QKeyEvent;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace qv::dashboard::list_parts {

// The bar "<prefix>-bar" over the page with the back button "<prefix>-back"
// (it pops the page); the caller adds the rest to row.
struct Bar {
  QWidget* bar;
  QHBoxLayout* row;
};
Bar bar(QWidget* screen, const QString& prefix);

// The period chip: a calendar in iconInk, the text in ink on fill.
QPushButton* periodChip(QWidget* bar, const QString& name, QRgb iconInk, const QString& fill, QRgb ink,
                        std::function<void()> onTap);
QPushButton* refreshButton(QWidget* bar, const QString& name, std::function<void()> onTap);

// The white rounded card of the summary figures, laid out by the caller.
QWidget* summaryCard(QWidget* page, const QString& name);
QLineEdit* searchField(QWidget* page, const QString& name, const QString& placeholder);

// Escape leaves the page; true when the key was Escape.
bool popOnEscape(QKeyEvent* e);

// The period sheet's white box and its column.
struct Sheet {
  QWidget* box;
  QVBoxLayout* column;
};
Sheet sheet(const QString& name);
// The sheet's last row: it closes the sheet with "custom".
QPushButton* customRangeRow(QWidget* box, const QString& name, const QString& text);

// The period sheet builder shows (480 wide): a preset's key is handed to
// loadPreset, "custom" runs pickCustom; closed, nothing. Neither runs once
// context is gone.
QCoro::Task<> runPeriodSheet(QWidget* context, std::function<QWidget*()> builder,
                             std::function<QCoro::Task<>()> pickCustom,
                             std::function<QCoro::Task<>(const QString& key)> loadPreset);

// The date range picker from the list's range, else the last seven days up
// to now (or to the end of today with wholeLastDay).
QCoro::Task<std::optional<DateRange>> pickRange(QWidget* context, std::optional<DateRange> current, bool wholeLastDay,
                                                std::optional<QString> title = std::nullopt);

}  // namespace qv::dashboard::list_parts
