// The food menu screen's state: the store's products and categories from the
// maker API (mirrored on this device, and read back from the mirror when the
// request fails), the filters and modes of the screen, the product order
// (live drag, reorder mode, a typed position) and the deletes and saves. It
// holds no widgets: the screen (widgets/menu_management_screen) supplies the
// confirmations and toasts and redraws on changed().
#pragma once

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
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

#include "menu/menu_catalogue_order.h"
#include "menu/menu_live_order.h"
#include "menu/menu_order_sends.h"
#include "menu/save_keys.h"
#include "net/api_service.h"
#include "ui/catalogue/catalogue_state.h"

namespace qv::menu {

// What the screen supplies; each may be empty (a test without a screen).
struct MenuScreenUi {
  std::function<void(ui::catalogue::Toast, QString)> toast;
  // "ลบเมนู" chosen for the product's name.
  std::function<QCoro::Task<bool>(QString name)> confirmDeleteOne;
  // The bulk dialog: true "ลบรายการ", false "ยกเลิก", none closed unanswered.
  std::function<QCoro::Task<std::optional<bool>>(int count)> confirmDeleteMany;
};

class MenuManagementScreenState
    : public ui::catalogue::WithUi<MenuManagementScreenState, ui::catalogue::ProductScreenState, MenuScreenUi> {
  Q_OBJECT
 public:
  // Requests without a time-out of their own get the transport's; the
  // reorder saves wait 12 s (MenuOrderSends).
  static constexpr int kRequestTimeoutMs = 60000;
  static constexpr qint64 kLiveReorderGapMs = 160;
  static inline const QString kEmpty = QStringLiteral("ไม่พบรายการอาหารในร้าน");
  static inline const QString kGeneralCategory = QStringLiteral("เมนูทั่วไป");
  static inline const QString kReorderTooFew = QStringLiteral("ต้องมีเมนูอย่างน้อย 2 รายการในหน้านี้เพื่อจัดเรียง");
  static inline const QString kReorderSaved = QStringLiteral("บันทึกลำดับเมนูอาหารเรียบร้อยแล้ว");
  static inline const QString kDragSaved = QStringLiteral("จัดเรียงลำดับเมนูเรียบร้อยแล้ว");
  static inline const QString kDeleted = QStringLiteral("ลบสินค้าเรียบร้อยแล้ว");
  static inline const QString kDeleteFailed = QStringLiteral("ลบสินค้าไม่สำเร็จ กรุณาลองใหม่อีกครั้ง");
  static inline const QString kSaved = QStringLiteral("บันทึกข้อมูลเมนูเรียบร้อย!");
  static inline const QString kSaveFailed = QStringLiteral("บันทึกข้อมูลเมนูไม่สำเร็จ กรุณาลองใหม่อีกครั้ง");
  // A save sent again after its answer was lost, whose product was deleted since.
  static inline const QString kSaveGone = QStringLiteral("บันทึกข้อมูลเมนูไม่สำเร็จ เมนูนี้ถูกลบไปแล้ว");

  using Toast = ui::catalogue::Toast;
  using Body = ui::catalogue::Body;

  using Ui = MenuScreenUi;

  MenuManagementScreenState();
  static std::shared_ptr<MenuManagementScreenState> create();

  // ------------------------------------------------------------ catalogue
  QCoro::Task<> loadSessionAndFetch() override;
  QCoro::Task<> fetchMenuData();
  // This device's copy (MenuMirror) of the answer's products (as received,
  // written in `order`, the catalogue order of their positions) and of the
  // sorted categories; read back onto the screen when a load fails.
  QCoro::Task<> cacheMenuToSqlite(QString brandId, QList<QVariantMap> categories, QJsonArray products,
                                  std::vector<int> order);
  QCoro::Task<bool> loadMenuFromSqlite(QString brandId);

  // Catalogue order: sort_order (missing 0), then created_at when both have
  // one, then id (menu_catalogue_order).
  static int compareMenuProducts(const QVariant& a, const QVariant& b) { return compareMenuOrder(a, b); }
  QList<QVariantMap> sortedAllProducts() const { return sortedMenuProducts(products); }

  // ------------------------------------------------------------- derived
  using Chip = ui::catalogue::Chip;
  QList<Chip> chipEntries() const;
  // The shown products in catalogue order; `ids`, when given, gets their
  // ids in the same order.
  QList<QVariantMap> visibleProducts(QStringList* ids = nullptr) const;
  Body body() const;
  Body body(const QList<QVariantMap>& visible) const;
  // The full address of a stored picture value, or empty.
  static QString getImageUrl(const QVariant& value);

  // Grid and list geometry for an available width (the tiles take as many
  // columns as fit with their gaps).
  using Geometry = ui::catalogue::Geometry;
  static Geometry gridGeometry(double availableWidth, bool wide, const QString& productSize);

  // ---------------------------------------------------------- screen state
  QString errorMessage;
  std::optional<QString> token;
  QString categoryFilterId = kAll;
  bool isSelectionMode = false;
  QStringList selectedProductIds;
  // The three tool pills above the floating buttons shown.
  bool showFloatingTools = false;
  // The category the editor offers the next new product.
  std::optional<QString> lastUsedCategoryId;
  std::optional<QVariantMap> draggedProduct;
  QList<QVariantMap> reorderList;
  bool hasPendingDragOrder = false;
  qint64 lastLiveReorderAt = 0;
  std::optional<QString> lastLiveReorderTargetId;

  // ----------------------------------------------------- filters and modes
  // (A chip, the selection and its bar: ProductScreenState.)
  void setSearchQuery(const QString& q);
  // The filter menu: only the filter.
  void chooseCategoryFromMenu(const QString& id);
  void startSelectionMode();

  // ---------------------------------------------------------------- order
  void startReorderProducts(const QList<QVariantMap>& shown);
  void onReorderProduct(int oldIndex, int newIndex);
  void cancelReorder();
  QCoro::Task<> saveProductSortOrder();
  void beginDrag(const QVariantMap& product);
  bool liveReorderProduct(const QString& draggedId, const QString& targetId);
  // Drop, end and cancel of a drag all come here; the order is stored once.
  void endDrag();
  QCoro::Task<> finalizeDragReorder();
  QCoro::Task<> applyExplicitDisplayPosition(QString id, qint64 position);
  // The rows renumbered from 0, written here and into `products`, told to
  // the POS and sent (MenuOrderSends).
  QCoro::Task<> persistSortOrderPayload(QList<QVariantMap> rows, std::optional<QString> toastMessage = std::nullopt);

  // --------------------------------------------------------------- deletes
  QCoro::Task<> confirmAndDeleteSingleProduct(QVariantMap product);
  QCoro::Task<bool> deleteProductData(QString id);
  // The question before the chosen products go (none chosen: no question):
  // true for "ลบรายการ"; closed unanswered it also leaves multi-select mode,
  // "ยกเลิก" keeps the mode and the choice.
  QCoro::Task<bool> confirmDeleteSelected();
  QCoro::Task<> deleteSelectedProducts() override;
  QCoro::Task<bool> deleteSingleProduct(QString id) override;

  // ----------------------------------------------------------- product save
  // The product editor's arguments for a product (none: a new one).
  struct EditorArguments {
    QList<QVariantMap> categories;
    QString brandId;
    std::optional<QString> preselectedCategoryId;
    std::optional<int> displayPosition;
    std::optional<QVariantMap> product;
  };
  EditorArguments editorArguments(const std::optional<QVariantMap>& product) const;
  // The editor's Product map saved. keys: those of the editor's opening,
  // so a create whose answer was lost is not made twice and a corrected
  // body after it updates that product (none: this save alone).
  QCoro::Task<bool> saveProductData(QVariantMap product, std::shared_ptr<SaveKeys> keys = nullptr);
  void onCategoryAdded(const QVariantMap& category);
  // The category manager's reports.
  void onCategoriesChanged(const QList<QVariantMap>& list);
  void onCategoryDeleted(const QString& id);

  // Sends still running or waiting (the reorder saves run one at a time).
  bool reorderSaveBusy() const { return sends_->busy(); }

 private:
  QStringList visibleIds() const override;
  // The catalogue order of the drag under way, kept between live steps.
  MenuLiveOrder liveOrder_;
  // What the filter, the chips and the order read of each product, built
  // once per change of `products` (a new list, or a size or number changed
  // here).
  const MenuProductIndex& productIndex() const;
  mutable MenuProductIndex index_;
  // One product deleted on the server with that sign-in, then here; false,
  // and nothing changed here, when the server did not take it.
  QCoro::Task<bool> deleteWithToken(QString id, std::optional<QString> bearer);
  QCoro::Task<ApiResponse> send(QByteArray method, QString url, std::optional<QByteArray> body, int timeoutMs,
                                std::optional<QString> bearer, HttpHeaders extra = {});
  void writeSortOrders(const QList<QVariantMap>& rows);

  std::shared_ptr<MenuOrderSends> sends_ = std::make_shared<MenuOrderSends>();
};

}  // namespace qv::menu
