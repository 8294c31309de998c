// The system's one date range picker: presets, a day calendar and a
// month/year chooser, Buddhist-era dates, on a wide (at least 640 wide) and
// a narrow layout. The rules live in ui/thai_date_range_picker_state.h.
//
//   auto range = co_await showThaiDateRangePicker(this, first, initial, qv::nowUtc().toLocalTime());
//   if (range) { ... keep *range and pass it back as the next initial range ... }
#pragma once

#include <QWidget>
#include <optional>

#include <qcoro/qcorotask.h>

#include "ui/thai_date_range_picker_state.h"

class QVBoxLayout;

namespace qv::ui {

class ThaiDateRangePickerDialog : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kWideFrom = 640;

  explicit ThaiDateRangePickerDialog(ThaiDateRangePickerParams params, QWidget* parent = nullptr);
  ~ThaiDateRangePickerDialog() override;

  ThaiDateRangePickerDialogState* state() const { return state_; }
  // Narrow layout: shows page 0 (presets), 1 (months) or 2 (days).
  void setMobileTab(int page);
  // The apply button: closes the dialog with the result.
  void apply();
  void cancel();

 private:
  void rebuild();
  void followWindowWidth();
  QWidget* buildHeader();
  QWidget* buildWideBody();
  QWidget* buildNarrowBody();
  QWidget* buildLeftPresetItem(const DatePresetEntry& e);
  QWidget* buildMobilePresetsContent();
  QWidget* buildMobilePresetCard(const DatePresetEntry* e);
  QWidget* buildMobileCustomTile(const QString& text, int page);
  QWidget* buildMobileSegmentedControl();
  QWidget* buildRightCalendarColumn();
  QWidget* buildSelectEntireMonthButton();
  QWidget* buildMonthGrid();
  QWidget* buildMonthYearContent();
  QWidget* buildYearHeader();
  QWidget* buildMonthShortcutsBar();
  QWidget* buildMonthGridCard(int month);
  QWidget* buildDateRangeSummaryBox();
  QWidget* buildWarningBox();
  QWidget* buildDialogActionButtons();

  ThaiDateRangePickerDialogState* state_;
  QVBoxLayout* root_ = nullptr;
  QWidget* body_ = nullptr;
  bool rebuildQueued_ = false;
};

// Opens the picker as a modal dialog over a half-dark barrier. lastDate none
// is today on the program's clock. Resolves with the applied range, or none
// when the dialog is closed otherwise (close, cancel, a tap on the barrier).
QCoro::Task<std::optional<ThaiDateRangeWithPreset>> showThaiDateRangePicker(
    QWidget* context, QDateTime firstDate, ThaiDateRangeWithPreset initialDateRange,
    std::optional<QDateTime> lastDate = std::nullopt, std::optional<DailyRevenue> dailyRevenueMap = std::nullopt,
    std::optional<QString> helpText = std::nullopt, std::optional<QString> initialPreset = std::nullopt,
    MonthRevenueLoader onFetchMonthRevenue = {});

}  // namespace qv::ui

Q_DECLARE_METATYPE(qv::ui::ThaiDateRangeWithPreset)
