// The owner's table screen's state: the store's tables from GET "/tables"
// (mirrored on this device by table_mirror, read back from it when the load
// fails), the zone order, the table QR mode (table_qr_settings), NFC support
// and write mode (table_nfc_writer), the filters and views, the live drag
// reorder, the zone moves (table_zones), the table saves (their sends in
// table_create_sender) and deletes. It holds no widgets: the screen
// (widgets/table_management_screen) supplies the dialogs and toasts and
// redraws on changed().
#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

#include "net/api_service.h"
#include "tables/table_create_sender.h"
#include "tables/table_form_rules.h"
#include "tables/table_requests.h"
#include "ui/catalogue/catalogue_state.h"

namespace qv::tables {

struct TableQrRequest;

// What the screen supplies; each may be empty (a test without a screen).
struct TableManagementScreenUi {
  std::function<void(ui::catalogue::Toast, QString)> toast;
  // The delete question for a table: true for "ลบโต๊ะ".
  std::function<QCoro::Task<bool>(QVariantMap table)> confirmDelete;
  // Opens the NFC waiting dialog for the label; gives what closes that
  // dialog (and only that one).
  std::function<std::function<void()>(QString label)> openNfcDialog;
};

class TableManagementScreenState
    : public ui::catalogue::WithUi<TableManagementScreenState, ui::catalogue::ScreenState, TableManagementScreenUi>,
      public ui::catalogue::MergedDrag {
  Q_OBJECT
 public:
  static constexpr int kRequestTimeoutMs = 60000;
  static constexpr qint64 kLiveReorderGapMs = 160;
  static constexpr qint64 kDragLongPressMs = 260;
  static constexpr qint64 kZoneChipLongPressMs = 180;

  static inline const QString kTitle = QStringLiteral("จัดการโต๊ะอาหาร");
  static inline const QString kNoStore = QStringLiteral("ไม่พบรหัสร้านค้า กรุณาเข้าสู่ระบบใหม่");
  static inline const QString kEmpty = QStringLiteral("ไม่พบข้อมูลโต๊ะ");
  static inline const QString kLoadFailed = QStringLiteral("เกิดข้อผิดพลาดในการดึงข้อมูล");
  static inline const QString kNfcUnsupported = QStringLiteral("อุปกรณ์นี้ไม่รองรับ NFC");
  static inline const QString kNfcButtonUnsupported =
      QStringLiteral("อุปกรณ์นี้ยังไม่ได้เปิดใช้งาน NFC หรือเครื่องไม่รองรับ NFC ครับ");
  static inline const QString kNfcNotReady = QStringLiteral("เครื่องนี้ยังใช้ NFC ไม่ได้ หรือยังไม่ได้เปิด NFC");
  static inline const QString kNfcWaitTitle = QStringLiteral("รอรับสัญญาณ NFC");
  static inline const QString kNfcWriteFailed = QStringLiteral("เขียน NFC ไม่สำเร็จ");
  static inline const QString kSaved = QStringLiteral("บันทึกข้อมูลโต๊ะสำเร็จ");
  static inline const QString kSaveFailed = QStringLiteral("บันทึกข้อมูลโต๊ะไม่สำเร็จ กรุณาลองใหม่อีกครั้ง");
  // A save sent again after its answer was lost, whose table was deleted since.
  static inline const QString kSaveGone = QStringLiteral("บันทึกข้อมูลโต๊ะไม่สำเร็จ โต๊ะนี้ถูกลบไปแล้ว");
  static inline const QString kBatchSavedPrefix = QStringLiteral("เพิ่มโต๊ะใหม่สำเร็จ ");
  static inline const QString kDeleted = QStringLiteral("ลบโต๊ะเรียบร้อยแล้ว");
  static inline const QString kDeleteFailed = QStringLiteral("ลบโต๊ะไม่สำเร็จ กรุณาลองใหม่อีกครั้ง");
  // The server keeps a table whose bill is still unpaid.
  static inline const QString kDeleteHasBill =
      QStringLiteral("ลบโต๊ะไม่ได้ เพราะโต๊ะนี้ยังมีบิลที่ยังไม่ชำระ กรุณาชำระเงินหรือยกเลิกบิลก่อน");
  static inline const QString kZoneOrderSaved = QStringLiteral("บันทึกลำดับโซนเรียบร้อยแล้ว");
  static inline const QString kZoneOrderFailed = QStringLiteral("บันทึกลำดับโซนไม่สำเร็จ กรุณาลองใหม่อีกครั้ง");
  static inline const QString kCannotDeleteGeneral = QStringLiteral("ไม่สามารถลบโซนทั่วไปได้");
  static inline const QString kZoneMoveFailedPrefix = QStringLiteral("ย้ายโซนไม่สำเร็จ: ");
  static QString zoneExists(const QString& name) { return QStringLiteral("มีโซน \"%1\" อยู่แล้ว").arg(name); }

  using Toast = ui::catalogue::Toast;
  using Body = ui::catalogue::Body;

  using Ui = TableManagementScreenUi;

  TableManagementScreenState();
  static std::shared_ptr<TableManagementScreenState> create();

  // The screen opened: list view off, then the stored view, the NFC check
  // and the session with its loads, side by side.
  void start();

  // ---------------------------------------------------------------- loads
  QCoro::Task<> loadSessionAndFetch();
  QCoro::Task<> loadTableQrMode();
  void applyTableQrMode(const QString& mode);
  QCoro::Task<> checkNfcSupport();
  QCoro::Task<> toggleNfcWriteMode();
  // The header's "N" button: the same switch with its own warning.
  QCoro::Task<> toggleNfcFromButton();
  bool canUseNfc() const { return isNfcSupported && tableQrMode == QLatin1String("static"); }
  bool nfcWritingOn() const { return canUseNfc() && isNfcWriteMode; }
  QCoro::Task<> fetchTablesData();
  QList<QVariantMap> sortedAllTables() const;
  QCoro::Task<bool> persistTableSortOrderPayload(QList<QVariantMap> items);

  // -------------------------------------------------------------- derived
  static QString zoneOf(const QVariantMap& table);
  QList<QVariantMap> visibleTables() const;
  // The same as places in `tables`, and every table's id (empty for none)
  // by those places, shared and not copied.
  std::vector<int> visiblePlaces() const;
  QStringList tableIds() const { return tableIndex().ids; }
  struct ZoneChip {
    QString zone;
    int count = 0;
  };
  // "ทั้งหมด" first, then the zones in the saved order, then the others.
  QList<ZoneChip> zoneChips() const;
  Body body() const;
  Body body(bool noneShown) const;

  using Geometry = ui::catalogue::Geometry;
  static constexpr double kGap = 12;
  static constexpr double kMaxCell = 150;
  static constexpr double kListRowHeight = 74;
  static constexpr double kListPitch = 82;
  static Geometry gridGeometry(double availableWidth, double textScale, bool nfcWriting);
  static Geometry listGeometry(double availableWidth);

  // ------------------------------------------------------------- filters
  void setSearchText(const QString& text);
  void selectZone(const QString& zone);
  void toggleToolsMenu();
  void toggleReorderMode();

  // ---------------------------------------------------------------- drag
  // (The drag's start and end: MergedDrag.)
  // A hover of the dragged table over the target during a drag.
  bool liveReorderTable(const QString& draggedId, const QString& targetId, const QList<QVariantMap>& visible);
  QCoro::Task<> finalizeTableDragReorder();

  // --------------------------------------------------------------- table form
  // The form's openings and passcodes, read off this store's tables.
  QString findDefaultPrefix() const { return TableFormRules::findDefaultPrefix(tables); }
  qint64 findNextTableNumber() const { return TableFormRules::findNextTableNumber(tables); }
  QString generatePasscode() const { return TableFormRules::generatePasscode(tables); }

  // ------------------------------------------------------------- saves
  // key: one Idempotency-Key per opening of the form.
  QCoro::Task<> saveTableData(QVariantMap table, QString idempotencyKey = {});
  QCoro::Task<> saveBatchTables(QList<QVariantMap> entries, QString idempotencyKey = {});
  QCoro::Task<> confirmDelete(QVariantMap table);
  QCoro::Task<> deleteTable(QString id);

  // --------------------------------------------------------------- zones
  QStringList storeExistingZones() const;
  int tablesInZone(const QString& zone) const;
  // A new zone from the sheet: false (with its warning) when refused.
  QCoro::Task<bool> addNewZone(QString name);
  QCoro::Task<> moveZone(QString zone, int by);
  QCoro::Task<> saveReorderedZones(QStringList zones);
  QCoro::Task<bool> saveReorderedZonesQuietly(QStringList zones);
  QCoro::Task<> renameZone(QString oldName, QString newName);
  QCoro::Task<> deleteZone(QString name);
  QCoro::Task<bool> assignTableToZone(QString tableId, QString zone);

  // ------------------------------------------------------------ table QR
  // What the table QR dialog shows and prints for a table of this screen:
  // the store's QR mode and name as the settings gave them, the table's
  // tokens and the session the screen opened with.
  TableQrRequest tableQrRequest(const QVariantMap& table) const;

  // ----------------------------------------------------------------- NFC
  // The tag of a table of this screen (TableNfcWriter::buildTableNfcPayload).
  QString buildTableNfcPayload(const QVariantMap& table) const;
  QCoro::Task<> writeTableToNfc(QVariantMap table);

  // ----------------------------------------------------------- the state
  QList<QVariantMap> tables;
  QString errorText;
  std::optional<QString> authToken;
  QString searchQuery;
  QString selectedZone;
  bool isNfcWriteMode = false;
  bool isWritingNfc = false;
  QString tableQrMode = QStringLiteral("rotating");
  QString shopName;
  bool isNfcSupported = false;
  QStringList zoneOrder;
  bool isToolsOpen = false;
  bool isReorderMode = false;
  std::optional<QString> draggingTableId;
  // The table the last live move went onto.
  std::optional<QString> lastReorderTargetId;

 private:
  QCoro::Task<> finishDrag() override { return finalizeTableDragReorder(); }
  // What the search, the zone filter and the order read of each table,
  // made once per list of tables: a keystroke walks plain texts in display
  // order instead of sorting. It holds a copy of the list it was made
  // from, so any write to the tables (which detaches them) shows.
  struct TableIndex {
    QList<QVariantMap> of;
    std::vector<int> order;
    QStringList lowerLabels, zones, ids;
  };
  const TableIndex& tableIndex() const;
  mutable TableIndex index_;
  QCoro::Task<QString> brand();
  QCoro::Task<ApiResponse> send(QByteArray method, QString url, std::optional<QByteArray> body, HttpHeaders extra = {});
  // send() for the parts: it keeps this state while a request runs.
  TablesSend sender();
  // The tables of zone `from` put in zone `to`, here and on the server, and
  // then the zone order saved; `refused` and `done` are the toasts' texts.
  QCoro::Task<> moveZoneTables(QString from, QString to, QStringList order, QString refused, QString done);
  QCoro::Task<> mirrorAll();
  // The NFC write mode off, or on when a writer answers (else the refusal).
  QCoro::Task<> switchNfcWriteMode(QString refusal);
  QString knownBrand() const { return brandId.value_or(QString()).trimmed(); }
  TableCreateSender creates_;
};

}  // namespace qv::tables
