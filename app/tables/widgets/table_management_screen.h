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
#include "tables/widgets/table_canvas.h"
#include "tables/widgets/table_zone_chip.h"
#include "ui/catalogue/catalogue_screen.h"

class QPushButton;
class QToolButton;

namespace qv::tables {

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

}  // namespace qv::tables
