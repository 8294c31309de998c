/*
 * Builds the common pieces of list screens and runs their period choice. The builders return
 * widgets whose object names come from the caller, and clicks go either to the global navigator or
 * to the caller's callback. For a period, runPeriodSheet shows a sheet and waits for its answer, a
 * key string: "custom", which customRangeRow sends, leads to the caller's own picking step, and
 * another key goes to the preset loader. pickRange asks for the dates themselves and leaves
 * loading to its caller.
 */
#include "dashboard/widgets/list_screen_parts.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/widgets/form_kit.h"
#include "core/clock.h"
#include "ui/app_icons.h"
#include "ui/navigator.h"
#include "ui/responsive_modal.h"
#include "ui/theme_tokens.h"
#include "ui/widgets/thai_date_range_picker.h"

namespace qv::dashboard::list_parts {

// The returned row holds just the back button so far; the caller appends its title, chips and
// other buttons to it.
Bar bar(QWidget* screen, const QString& prefix) {
  auto* bar = new QWidget(screen);
  bar->setObjectName(prefix + QStringLiteral("-bar"));
  bar->setAttribute(Qt::WA_StyledBackground);
  // The selector names this bar by its id, so the white background does not spread to the buttons
  // inside it.
  bar->setStyleSheet(QStringLiteral("#%1 { background: white; }").arg(bar->objectName()));
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(12, 8, 12, 8);
  auto* back = new QPushButton(ui::glyphIcon(ui::Glyph::Back, QColor::fromRgba(ui::colors::kSlate900)), QString(), bar);
  back->setObjectName(prefix + QStringLiteral("-back"));
  back->setFlat(true);
  // The navigator is looked up at each click, not when the bar is built; without one the click
  // does nothing.
  QObject::connect(back, &QPushButton::clicked, screen, [] {
    if (Navigator* nav = Navigator::global()) nav->pop();
  });
  row->addWidget(back);
  return {bar, row};
}

QPushButton* periodChip(QWidget* bar, const QString& name, QRgb iconInk, const QString& fill, QRgb ink,
                        std::function<void()> onTap) {
  auto* chip = new QPushButton(ui::glyphIcon(ui::Glyph::Calendar, QColor::fromRgba(iconInk)), QString(), bar);
  chip->setObjectName(name);
  chip->setCursor(Qt::PointingHandCursor);
  chip->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: "
                                     "14px; padding: 5px 12px; font-weight: 700; }")
                          .arg(fill, ui::css(ink)));
  // With the bar as context object, the connection ends when the bar is destroyed, so onTap cannot
  // run after that.
  QObject::connect(chip, &QPushButton::clicked, bar, std::move(onTap));
  return chip;
}

QPushButton* refreshButton(QWidget* bar, const QString& name, std::function<void()> onTap) {
  auto* refresh =
      new QPushButton(ui::glyphIcon(ui::Glyph::Refresh, QColor::fromRgba(ui::scale::kSlate700)), QString(), bar);
  refresh->setObjectName(name);
  refresh->setFlat(true);
  QObject::connect(refresh, &QPushButton::clicked, bar, std::move(onTap));
  return refresh;
}

QWidget* summaryCard(QWidget* page, const QString& name) {
  return ui::form::panel(name, ui::scale::kWhite, 0, 16, page);
}

QLineEdit* searchField(QWidget* page, const QString& name, const QString& placeholder) {
  auto* search = new QLineEdit(page);
  search->setObjectName(name);
  search->setPlaceholderText(placeholder);
  search->setClearButtonEnabled(true);
  search->setFixedHeight(38);
  search->setStyleSheet(QStringLiteral("QLineEdit { background: white; border: 1px solid %1; border-radius: 12px; "
                                       "padding: 0 12px; }")
                            .arg(ui::css(ui::scale::kSlate200)));
  return search;
}

// True means the key was Escape and is used up, even when there is no navigator to pop; on false
// the caller should pass the event on.
bool popOnEscape(QKeyEvent* e) {
  if (e->key() != Qt::Key_Escape) return false;
  if (Navigator* nav = Navigator::global()) nav->pop();
  return true;
}

Sheet sheet(const QString& name) {
  QWidget* box = ui::form::panel(name, ui::scale::kWhite, 0, 20);
  auto* col = new QVBoxLayout(box);
  col->setContentsMargins(20, 18, 20, 18);
  return {box, col};
}

QPushButton* customRangeRow(QWidget* box, const QString& name, const QString& text) {
  auto* custom = new QPushButton(text, box);
  custom->setObjectName(name);
  custom->setStyleSheet(QStringLiteral("QPushButton { text-align: left; border: none; padding: 10px; }"));
  // Closes the sheet with the key that runPeriodSheet compares against, so the two strings must
  // stay the same and no preset may use "custom" as its key.
  QObject::connect(custom, &QPushButton::clicked, box,
                   [box] { ui::ResponsiveModal::finish(box, QStringLiteral("custom")); });
  return custom;
}

QCoro::Task<> runPeriodSheet(QWidget* context, std::function<QWidget*()> builder,
                             std::function<QCoro::Task<>()> pickCustom,
                             std::function<QCoro::Task<>(const QString& key)> loadPreset) {
  QPointer<QWidget> alive(context);
  auto showing = ui::showResponsiveModal(context, std::move(builder), 480);
  const QVariant chosen = co_await std::move(showing);
  // The screen may be destroyed while the sheet is open, hence the guarded pointer; a null answer
  // also ends here, with neither callback called.
  if (!alive || chosen.isNull()) co_return;
  if (chosen.toString() == QLatin1String("custom")) {
    auto picking = pickCustom();
    co_await std::move(picking);
    co_return;
  }
  auto loading = loadPreset(chosen.toString());
  co_await std::move(loading);
}

QCoro::Task<std::optional<DateRange>> pickRange(QWidget* context, std::optional<DateRange> current, bool wholeLastDay,
                                                std::optional<QString> title) {
  // Read once, so the default range and the picker's upper bound share the same moment even around
  // midnight.
  const QDateTime now = localNow();
  DateRange initial;
  if (current) {
    initial = *current;
  } else {
    // Seven calendar days counting today: on the 15th the range starts on the 9th at 00:00. It
    // ends at 23:59:59 today with wholeLastDay, otherwise at the present moment; a current range
    // is taken unchanged.
    initial.start = QDateTime(now.date().addDays(-6), QTime(0, 0));
    initial.end = wholeLastDay ? QDateTime(now.date(), QTime(23, 59, 59)) : now;
  }
  auto picking =
      ui::showThaiDateRangePicker(context, QDateTime(QDate(2020, 1, 1), QTime(0, 0)), initial, now, {}, title);
  const std::optional<DateRange> picked = co_await std::move(picking);
  co_return picked;
}

}  // namespace qv::dashboard::list_parts
