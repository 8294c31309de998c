// The owner's table screen ("/table", drawer key "table"): the page frame
// with the grid/list switch, the search with the NFC "N" button (only while
// a writer is present), the zone chips (filters and drop targets), the grid
// or list of tables with their live drag reorder, the reorder banner and the
// floating add and tool buttons. Its state is TableManagementScreenState;
// the form, zone sheet and NFC dialog open from here.
#pragma once

#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

#include "tables/table_management_screen_state.h"
#include "ui/catalogue/catalogue_screen.h"
#include "ui/catalogue/drop_target.h"
#include "ui/catalogue/tile_canvas.h"

class QAbstractButton;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QToolButton;

namespace qv::ui {
class FloatingToolsAndAddFab;
class ReorderDragController;
}  // namespace qv::ui

namespace qv::tables {

class TableCanvas;
class TableZoneChip;

class TableManagementScreen : public ui::catalogue::CatalogueScreen {
  Q_OBJECT
 public:
  static inline const QString kDrawerKey = QStringLiteral("table");
  static inline const QString kZoneTargetPrefix = QStringLiteral("zone:");
  static inline const QString kReorderHint = QStringLiteral("แตะค้างที่โต๊ะแล้วลากสลับตำแหน่ง หรือลากไปวางที่แถบโซนด้านบน");
  static inline const QString kNfcNotice = QStringLiteral("โหมดเขียน NFC เปิดอยู่: กดโต๊ะที่ต้องการ แล้วแตะแท็ก NFC");

  explicit TableManagementScreen(QWidget* parent = nullptr);
  ~TableManagementScreen() override;

  TableManagementScreenState& state() const { return *state_; }
  std::shared_ptr<TableManagementScreenState> sharedState() const { return state_; }

  // Parts tests and benchmarks drive.
  QToolButton* nfcButton() const { return nfcButton_; }
  QPushButton* manageZonesButton() const { return manageZones_; }
  QList<TableZoneChip*> zoneChips() const;
  TableCanvas* canvas() const { return canvas_; }
  QWidget* reorderBanner() const { return banner_; }
  // Rebuilds what depends on the state now (setState does it on the next turn).
  void rebuild();

  void openTableFormModal(std::optional<QVariantMap> initialTableData = std::nullopt);
  void openUnifiedZoneModal();
  void onTableTapped(const QVariantMap& table);

 private:
  TableManagementScreen(std::shared_ptr<TableManagementScreenState> state, QWidget* parent);
  void rebuildChips();
  void rebuildBody(std::vector<int> shown);
  void relayoutCanvas() override;
  void onHover(const QString& dragged, const QString& target);
  void onDropped(const QString& dragged, const QString& target);

  std::shared_ptr<TableManagementScreenState> state_;
  QToolButton* nfcButton_;
  QWidget* nfcNotice_;
  ui::catalogue::ChipRow zones_;
  QPushButton* manageZones_;
  QWidget* banner_;
  TableCanvas* canvas_;
  QString hotZone_;
  QString fabKey_;
  std::optional<bool> nfcStyled_;
};

// A zone chip: a filter when tapped, a drop target for a dragged table.
class TableZoneChip : public ui::catalogue::DropTarget {
  Q_OBJECT
 public:
  static constexpr qint64 kHoverMs = 160;
  static constexpr double kHoverScale = 1.06;
  TableZoneChip(QString zone, int count, bool selected, std::function<void()> onTap, QWidget* parent = nullptr);
  const QString& zone() const { return zone_; }
  QString text() const;
  void setHot(bool hot);
  QSize sizeHint() const override;
  // A chip keeps its whole label: the strip scrolls instead.
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;

 private:
  QString zone_;
  int count_;
  bool selected_;
  std::function<void()> onTap_;
};

// The grid or list of the visible tables; widgets only near the viewport,
// also for a table without an id (which is never dragged).
class TableCanvas : public ui::catalogue::TileCanvas {
  Q_OBJECT
 public:
  TableCanvas(TableManagementScreenState& state, ui::ReorderDragController* drag, QScrollArea* scroll,
              QWidget* parent = nullptr);
  // shown: the visible tables as places in the state's tables.
  void refresh(std::vector<int> shown);

 protected:
  void reload() override;
  ui::catalogue::Geometry layoutFor(double availableWidth) const override;
  ui::catalogue::TileView* makeView(const QVariantMap& table, const QString& id) override;
  bool keeps(const ui::catalogue::TileView& view, const QVariantMap& table) const override;
  bool isSelected(const QString&) const override { return false; }
  bool draggable(const QString& id) const override;
  QString draggedId() const override;

 private:
  TableManagementScreenState& state_;
  QString modeKey_;
};

}  // namespace qv::tables
