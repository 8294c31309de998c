// The retail goods screen's state ("/master_product"): the store's barcode
// goods and their master categories from the maker API, the categories and
// the goods' order mirrored on this device for the POS, the display
// preferences, the search, category filter and selection, the order by live
// drag or in reorder mode, and the saves, deletes and the central catalogue
// import. It holds no widgets: the screen (widgets/master_product_screen)
// supplies the confirmation and the toasts and redraws on changed().
#pragma once

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

#include "core/reorder_helper.h"
#include "core/unanswered_keys.h"
#include "net/api_service.h"
#include "retail/master_goods_index.h"
#include "ui/catalogue/catalogue_state.h"

namespace qv::retail {

struct MasterProductScreenUi {
  std::function<void(ui::catalogue::Toast, QString)> toast;
  // The bulk delete's question for n products: true "ลบ n รายการ".
  std::function<QCoro::Task<bool>(int n)> confirmDeleteMany;
};

class MasterProductScreenState
    : public ui::catalogue::WithUi<MasterProductScreenState, ui::catalogue::ProductScreenState, MasterProductScreenUi>,
      public ui::catalogue::MergedDrag {
  Q_OBJECT
 public:
  // No request here has a time-out of its own: the transport's applies.
  static constexpr int kRequestTimeoutMs = 60000;
  static constexpr qint64 kLiveReorderGapMs = 160;
  static constexpr qint64 kLongPressMs = 260;
  static inline const QString kEmpty = QStringLiteral("ไม่พบรายการสินค้าหลักในระบบ");
  static inline const QString kGeneral = QStringLiteral("สินค้าทั่วไป");
  static inline const QString kSearchHint = QStringLiteral("ค้นหาชื่อสินค้า, บาร์โค้ด, SKU...");
  static inline const QString kReorderTooFew = QStringLiteral("มีสินค้าไม่เพียงพอสำหรับการจัดเรียง");
  static inline const QString kReorderSaved = QStringLiteral("บันทึกลำดับสินค้าหลักเรียบร้อยแล้ว");
  static inline const QString kReorderFailed = QStringLiteral("บันทึกลำดับไม่สำเร็จ กรุณาลองใหม่อีกครั้ง");
  static inline const QString kSaved = QStringLiteral("บันทึกข้อมูลเข้าคลังสินค้าหลักเรียบร้อยแล้ว!");
  static inline const QString kSaveFailed = QStringLiteral("บันทึกสินค้าไม่สำเร็จ กรุณาลองใหม่อีกครั้ง");
  static inline const QString kSaveUnanswered = QStringLiteral("ยังไม่ได้รับคำตอบจากเซิร์ฟเวอร์ ตรวจสอบรายการสินค้าก่อนบันทึกใหม่");
  static inline const QString kDeleted = QStringLiteral("ลบสินค้าเรียบร้อยแล้ว");
  static inline const QString kDeleteFailed = QStringLiteral("ลบสินค้าไม่สำเร็จ กรุณาลองใหม่อีกครั้ง");
  // "ลบสินค้าสำเร็จ <deleted>/<n> รายการ" and "นำเข้าสินค้าสำเร็จ <count> รายการ!".
  static QString bulkDeleteText(int deleted, int n);
  static QString importText(int count);

  using Toast = ui::catalogue::Toast;
  using Body = ui::catalogue::Body;

  using Ui = MasterProductScreenUi;

  MasterProductScreenState();
  static std::shared_ptr<MasterProductScreenState> create();
  // The screen closed: later results change and show nothing.
  void unmount();

  // ------------------------------------------------------------ data
  QCoro::Task<> loadSessionAndFetch() override;
  QCoro::Task<> fetchMasterData();
  QCoro::Task<> syncMasterSortToSqlite(QList<QVariantMap> products, QList<QVariantMap> categories);
  QCoro::Task<bool> persistMasterSortOrderPayload(QList<QVariantMap> items, bool showErrorToast = true);
  // The goods in the display order (master_goods_index).
  QList<QVariantMap> sortedAllMasterProducts() const { return sortedMasterGoods(products); }

  // --------------------------------------------------------- derived
  using Chip = ui::catalogue::Chip;
  QList<Chip> chipEntries() const;
  // The shown goods in display order; `ids`, when given, gets their ids in
  // the same order.
  QList<QVariantMap> visibleProducts(QStringList* ids = nullptr) const;
  // The same as positions in products, with the goods' ids by position: a
  // keystroke over thousands copies no goods.
  std::vector<int> visiblePlaces() const;
  QStringList productIds() const { return goodsIndex().ids; }
  Body body(qsizetype shownCount) const;
  static QString getImageUrl(const QVariant& imageUrl);

  using Geometry = ui::catalogue::Geometry;
  // availableWidth: the measured width (both paddings come off it).
  static Geometry gridGeometry(double availableWidth, bool wide, const QString& productSize);

  // ------------------------------------------------------------ state
  bool hasLoadError = false;
  std::optional<QString> authToken;
  QString selectedCategoryId = kAll;
  bool isMultiSelectMode = false;
  QSet<QString> selectedIds;
  // The floating tools open.
  bool isToolsOpen = false;
  bool isSavingReorder = false;
  QList<QVariantMap> reorderItems;
  std::optional<QString> draggingId;
  // The tile the last live move went onto.
  std::optional<QString> lastReorderTargetId;
  // The category of the last product added, the editor's next preselection.
  std::optional<QString> lastNewProductCategoryId;

  // ----------------------------------------------- filters and modes
  // (A chip, the selection and its bar: ProductScreenState.)
  void setSearchQuery(const QString& q);
  void startMultiSelectMode();

  // ------------------------------------------------------------ order
  void startReorderMasterProducts(const QList<QVariantMap>& visible);
  void onReorderMasterProductItem(int oldIndex, int newIndex);
  QCoro::Task<> saveReorderedMasterProducts();
  void cancelReorderMasterProducts();
  // (The drag's start and end: MergedDrag.)
  bool liveReorderMasterProduct(const QString& draggedId, const QString& targetId, const QList<QVariantMap>& visible);
  QCoro::Task<> finalizeMasterDragReorder();

  // ------------------------------------------------------- writes
  // The editor's save: an edit carries the product's id. A new product
  // whose send got no answer goes again under the same key when it is saved
  // again unchanged, so it is made once.
  QCoro::Task<bool> saveMasterProductData(QVariantMap product);
  QCoro::Task<bool> deleteMasterProductData(QString id);
  QCoro::Task<bool> deleteSingleProduct(QString id) override;
  QCoro::Task<> deleteSelectedProducts() override;
  // The import picker's result: {"products", "local_category_id"}.
  QCoro::Task<> importProducts(QVariantMap picked);
  // The non-empty barcodes of the store's goods, for the import picker.
  QSet<QString> existingBarcodes() const;
  // The category manager's reports.
  void onCategoriesChanged(const QList<QVariantMap>& list);
  void onCategoryDeleted(const QString& id);
  void onSelectedCategoryChanged(const std::optional<QString>& id);

 private:
  QStringList visibleIds() const override;
  QCoro::Task<> finishDrag() override { return finalizeMasterDragReorder(); }
  UnansweredKeys unanswered_;
  // What the search, the chips and the order read of each good, built once
  // per list of goods.
  const MasterGoodsIndex& goodsIndex() const;
  mutable MasterGoodsIndex index_;
  QCoro::Task<ApiResponse> send(QByteArray method, QString url, std::optional<QByteArray> body,
                                QString idempotencyKey = {});
};

}  // namespace qv::retail
