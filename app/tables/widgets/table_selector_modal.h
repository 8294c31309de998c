// The table picker of the POS screen: a dialog on windows at least 768 wide
// (a card of at most 960 by 660), else a bottom sheet 78 % of the window
// high. Its grid shows the tables by zone, marked free or with a pulsing dot
// while they have an unpaid bill, and is redrawn from every snapshot the
// screen publishes while it is open. Tables and zone tabs are dragged into
// order (the grid saves the order itself); a tap picks the table, or opens
// its action menu over the picker.
#pragma once

#include <QAbstractButton>
#include <QHash>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <QWidget>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "tables/table_selector_grid_state.h"
#include "tables/tables_dialogs.h"
#include "ui/app_icons.h"

class QHBoxLayout;
class QLabel;
class QPainter;
class QScrollArea;

namespace qv::ui {
class ReorderDragController;
class Tween;
class ZarvoPosLoading;
}  // namespace qv::ui

namespace qv::tables {

// A 6 px emerald dot pulsing between opacity 0.25 and 1 and scale 0.85 and
// 1.15, 750 ms each way, while it is shown.
class BlinkingGreenDot : public QWidget {
  Q_OBJECT
 public:
  static constexpr qint64 kPulseMs = 750;
  static constexpr double kDiameter = 6;
  explicit BlinkingGreenDot(QWidget* parent = nullptr);
  double opacity() const;
  double scale() const;
  bool isPulsing() const;

 protected:
  void paintEvent(QPaintEvent*) override;
  void showEvent(QShowEvent*) override;
  void hideEvent(QHideEvent*) override;

 private:
  void paintDot(QPainter& p);
  ui::Tween* pulse_;
  // The last frame drawn: a repaint of the grid between two pulse steps
  // copies it instead of drawing the glow again.
  QPixmap frame_;
  double frameValue_ = -1;
};

// One table of the grid: the number tile over the zone badge.
class TableCard : public QWidget {
  Q_OBJECT
 public:
  struct Params {
    QVariantMap table;
    bool hasOrder = false;
    bool isDialog = true;
    bool gap = false;  // the card being dragged: an empty place
  };
  explicit TableCard(QWidget* parent = nullptr);
  // Redraws only when what the card shows changed; the record is always
  // taken (a tap hands on the latest one).
  void setParams(Params p);
  const Params& params() const { return params_; }
  void setOnTap(std::function<void()> onTap) { onTap_ = std::move(onTap); }
  BlinkingGreenDot* dot() const { return dot_; }
  QString labelText() const { return label_; }
  QString zoneText() const { return zone_; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void paintCard(QPainter& p);
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  QRectF contentBox() const;
  QRectF badgeBox() const;
  void placeDot();
  Params params_;
  // Read from the record once per change, not on every paint.
  QString id_;
  QString label_;
  QString zone_;
  std::function<void()> onTap_;
  BlinkingGreenDot* dot_;
  bool pressed_ = false;
  QPixmap cache_;
  bool cachePressed_ = false;
};

// A zone tab: zone + " (" + count + ")".
class ZoneChip : public QAbstractButton {
  Q_OBJECT
 public:
  explicit ZoneChip(QWidget* parent = nullptr);
  void setZone(const QString& zone, int count, bool selected);
  QString zone() const { return zone_; }
  bool isSelectedZone() const { return selected_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  void paintChip(QPainter& p);
  QString zone_;
  bool selected_ = false;
  QPixmap cache_;
};

class TableSelectorGridContent : public QWidget {
  Q_OBJECT
 public:
  struct Params {
    bool isDialog = true;
    std::function<void(const QVariantMap& table)> onSelect;
    // Set: a tap opens the table's action menu.
    std::function<void(const QVariantMap& table, bool hasOrder)> onTableAction;
    TableOrderSave save;
  };
  static int columns(bool isDialog) { return isDialog ? 6 : 4; }
  static double spacing(bool isDialog) { return isDialog ? 10 : 8; }
  static double aspect(bool isDialog) { return isDialog ? 1.05 : 0.88; }

  TableSelectorGridContent(const TableSelectorData& snapshot, Params params, QWidget* parent = nullptr);
  ~TableSelectorGridContent() override;
  void setSnapshot(const TableSelectorData& snapshot);

  TableSelectorGridContentState& state() { return state_; }
  const Params& params() const { return params_; }
  // What is shown: the cards in grid order, the tabs in their order.
  QList<TableCard*> shownCards() const;
  TableCard* cardFor(const QString& tableId) const;
  QList<ZoneChip*> shownChips() const;
  bool showsLoading() const;
  bool showsEmpty() const;
  ui::ReorderDragController* tableDrag() const { return tableDrag_; }
  ui::ReorderDragController* zoneDrag() const { return zoneDrag_; }
  // Where the card at index i lies in the grid's canvas.
  QRectF cellRect(int index) const;

  void finalizeTableReorder();
  void finalizeZoneReorder();

 protected:
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void rebuild();
  void rebuildTabs();
  void layoutCards();
  void layoutCards(const QList<QVariantMap>& visible);
  void tapCard(TableCard* card) const;
  QStringList shownZones() const;

  Params params_;
  TableSelectorGridContentState state_;
  QScrollArea* tabsScroll_;
  QWidget* tabsHost_;
  QHBoxLayout* tabsRow_;
  ui::ZarvoPosLoading* loading_;
  QLabel* empty_;
  QScrollArea* scroll_;
  QWidget* canvas_;
  ui::ReorderDragController* tableDrag_;
  ui::ReorderDragController* zoneDrag_;
  QHash<QString, QPointer<TableCard>> cards_;
  QList<QString> order_;
  QHash<QString, QPointer<ZoneChip>> chips_;
  // The zones of the chips in the tab row, in its order.
  QStringList rowZones_;
  QPointer<ZoneChip> allChip_;
};

class TableSelectorModal {
 public:
  TableSelectorModal() = delete;
  static constexpr double kDialogMinWidth = 768;
  static constexpr double kDialogMaxWidth = 960;
  static constexpr double kDialogMaxHeight = 660;
  static constexpr double kSheetHeightFactor = 0.78;
  static constexpr double kActionMenuMaxWidth = 380;
  // The texts the cashier reads; the tests compare against these names.
  static inline const QString kDefaultTitle = QStringLiteral("เลือกโต๊ะอาหาร");
  static inline const QString kDefaultSubtitle = QStringLiteral("พิมพ์ QR Code หรือเลือกโต๊ะเพื่อเปิดออเดอร์");
  static inline const QString kFreeStatus = QStringLiteral("โต๊ะว่าง (พร้อมรับลูกค้า)");
  static inline const QString kOrderStatus = QStringLiteral("มีรายการค้างชำระ");

  // Opens the picker over the context's window; the pick (a table, and the
  // action chosen for it when the request asks for actions) comes back once
  // the picker has closed, none when it was closed without one.
  static QCoro::Task<std::optional<TablePick>> show(QWidget* context, TablePickerRequest request);
  static bool dialogFor(double windowWidth) { return windowWidth >= kDialogMinWidth; }
  // The head: table tile, title over subtitle (a missing one takes the
  // default; an empty one stays empty), the close button "table_selector_close".
  static QWidget* buildHeader(bool desktop, const std::optional<QString>& subtitle, const std::optional<QString>& title,
                              std::function<void()> onClose);

  struct ActionOption {
    QString code;
    QString title;
    QString subtitle;
    ui::Glyph glyph;
    QRgb tile;
    QRgb icon;
  };
  static QList<ActionOption> actionOptions(bool hasOrder);
  // The table's menu over the open picker: the chosen code, none when its
  // close button or its barrier closed it.
  static QCoro::Task<std::optional<QString>> showTableActionMenu(QWidget* context, bool hasOrder, QVariantMap table);
  static QWidget* buildActionOption(const ActionOption& option, std::function<void()> onTap);
};

}  // namespace qv::tables
