// The category manager's working state and its changes: the list it was
// given (menu categories, or retail categories with isMaster), search, pick,
// add, rename, delete and order. Requests go to "/categories" or
// "/master-categories"; menu categories are kept in step on this device.
// Every change is reported through the caller's callbacks. The dialog that
// shows it (widgets/manage_categories_modal) supplies the prompts and the
// toasts; a request still running when the dialog closes completes without
// messages, and its callbacks still run.
#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "net/api_service.h"
#include "ui/app_toast.h"

namespace qv {
class PosStore;
}

namespace qv::menu {

class ManageCategoriesModalState : public QObject, public std::enable_shared_from_this<ManageCategoriesModalState> {
  Q_OBJECT
 public:
  static constexpr int kRequestTimeoutMs = 60000;
  static constexpr int kReorderTimeoutMs = 12000;
  static inline const QString kNewBrandSetup = QStringLiteral("new_brand_setup");
  static inline const QString kMenuTitle = QStringLiteral("จัดการหมวดหมู่สินค้า");
  static inline const QString kMasterTitle = QStringLiteral("จัดการหมวดหมู่คลังสินค้า");
  static inline const QString kNoName = QStringLiteral("ไม่มีชื่อ");
  static inline const QString kAddFailed = QStringLiteral("เพิ่มหมวดหมู่ไม่สำเร็จ กรุณาลองใหม่อีกครั้ง");
  static inline const QString kRenameFailed = QStringLiteral("แก้ไขหมวดหมู่ไม่สำเร็จ");
  static inline const QString kDeleteFailed = QStringLiteral("ลบหมวดหมู่ไม่สำเร็จ กรุณาลองใหม่อีกครั้ง");
  static inline const QString kReorderRefused = QStringLiteral("บันทึกลำดับหมวดหมู่ขึ้นเซิร์ฟเวอร์ไม่สำเร็จ: ");
  static inline const QString kReorderOffline = QStringLiteral("บันทึกลำดับหมวดหมู่ในเครื่องแล้ว (รอซิงก์เมื่อออนไลน์)");
  static inline const QString kReorderDone = QStringLiteral("บันทึกลำดับหมวดหมู่เรียบร้อยแล้ว");
  static inline const QString kSearchEmpty = QStringLiteral("ไม่พบหมวดหมู่ที่ค้นหา");
  static inline const QString kNoCategories = QStringLiteral("ยังไม่มีหมวดหมู่สินค้าในร้าน");

  using Toast = ::Feedback;

  struct Params {
    QString brandId;
    QList<QVariantMap> categories;
    std::optional<QString> selectedCategoryId;
    bool isMaster = false;
    std::function<void(QList<QVariantMap>)> onCategoriesChanged;
    std::function<void(QString)> onCategoryDeleted;
    std::function<void(std::optional<QString>)> onSelectedCategoryChanged;
  };
  // What the dialog supplies. askName answers the trimmed, non-empty name or
  // none; confirmDelete whether "ลบหมวดหมู่" was chosen.
  struct Ui {
    std::function<QCoro::Task<std::optional<QString>>(QString title, QString hint, QString initial)> askName;
    std::function<QCoro::Task<bool>(QString name)> confirmDelete;
    std::function<void(Toast, QString)> toast;
    std::function<void()> close;
  };

  explicit ManageCategoriesModalState(Params params);

  static std::shared_ptr<ManageCategoriesModalState> create(Params params);
  void setUi(Ui ui) { ui_ = std::move(ui); }
  // The dialog went: no more messages or redraws.
  void detach();
  bool attached() const { return attached_; }

  // Trimmed, not empty, not "new_brand_setup", not starting with "test_",
  // and a UUID of the 8-4-4-4-12 hex form.
  static bool isRealBrand(const QString& brandId);
  bool isRealBrand() const { return isRealBrand(params_.brandId); }
  QString endpoint() const;
  QString title() const { return params_.isMaster ? kMasterTitle : kMenuTitle; }
  const Params& params() const { return params_; }

  const QList<QVariantMap>& categoriesList() const { return categoriesList_; }
  std::optional<QString> selectedCategoryId() const { return selectedCategoryId_; }
  bool isSaving() const { return isSaving_; }
  bool isReorderMode() const { return isReorderMode_; }
  QString searchQuery() const { return searchQuery_; }
  bool showsReorderSwitch() const { return categoriesList_.size() >= 2; }
  bool showsSearch() const { return !isReorderMode_ && categoriesList_.size() >= 4; }
  // The whole list for a blank query, else names containing it (case ignored).
  QList<QVariantMap> filteredCategories() const;
  QString emptyText() const { return searchQuery_.isEmpty() ? kNoCategories : kSearchEmpty; }

  void setSearchQuery(const QString& q);
  // Entering reorder mode clears the search.
  void setReorderMode(bool on);
  // "เสร็จสิ้นการจัดเรียง": leaves reorder mode; its success toast once the
  // server took the order (at once when no order is on its way), none over
  // a refused or unsent one.
  void finishReorder();
  // A tap on a row: selects, reports, toasts and closes.
  void pick(const QVariantMap& category);
  // A drop from position from at position to (counting the dragged row as
  // still in place); then the order is saved (not awaited).
  void moveRow(int from, int to);

  QCoro::Task<> promptAddCategory();
  QCoro::Task<> promptEditCategory(QVariantMap category);
  QCoro::Task<> confirmDeleteCategory(QVariantMap category);
  // Writes the order here and sends it; sends run one at a time, and the
  // order of the last drop is the one sent last.
  QCoro::Task<> saveNewSortOrder();
  // A reorder send running or waiting.
  bool reorderSaveBusy() const { return reorderRunning_ || reorderWaiting_; }

  // When an answer counts as accepted (status, and "success" not false; the
  // reorder wants "success" true only when the body is a JSON object).
  static bool addOrRenameAccepted(const ApiResponse& r);
  static bool deleteAccepted(const ApiResponse& r);
  static bool reorderAccepted(const ApiResponse& r);
  // The refusal's text: the body's "error", else the fallback.
  static QString errorText(const ApiResponse& r, const QString& fallback);

 signals:
  void changed();

 private:
  QCoro::Task<ApiResponse> send(QByteArray method, QString url, QVariantMap body, int timeoutMs);
  // One change of the list sent to the server, the dialog busy meanwhile:
  // once `acceptedBy` reads the answer as taken, `accepted` applies it; a
  // refusal or a lost answer is logged under `what` and toasted as `failed`.
  QCoro::Task<> sendChange(const char* what, QByteArray method, QString url, QVariantMap body, QString failed,
                           bool (*acceptedBy)(const ApiResponse&),
                           std::function<QCoro::Task<>(const ApiResponse&)> accepted);
  // A change the server took, written to this device's copy of the menu's
  // categories (none for the retail goods'); a failed write is only logged.
  QCoro::Task<> keepOnDevice(std::function<QCoro::Task<>(PosStore&)> write, const char* failure);
  void setSaving(bool saving);
  void toast(Toast kind, const QString& message);
  void report();
  int indexOf(const QString& id) const;
  QCoro::Task<> runReorderSends();
  enum class ReorderOutcome { None, Accepted, Refused, Unsent };

  Params params_;
  Ui ui_;
  QList<QVariantMap> categoriesList_;
  std::optional<QString> selectedCategoryId_;
  bool isSaving_ = false;
  bool isReorderMode_ = false;
  bool reorderRunning_ = false;
  bool reorderWaiting_ = false;
  ReorderOutcome lastReorder_ = ReorderOutcome::None;
  // "เสร็จสิ้นการจัดเรียง" came while an order was on its way.
  bool toastWhenAccepted_ = false;
  QString searchQuery_;
  bool attached_ = true;
};

}  // namespace qv::menu
