// The retail product editor: a new product or an existing one (name, SKU,
// category with the category manager, barcode typed or read with the
// barcode sheet, price, cost, stock, position, description and a square
// picture uploaded at once). Saving hands the form map to the caller
// without waiting and closes the editor; a confirmed delete calls the
// caller's delete. The retail screen and the quick add open it; the quick
// add may give the fields a failed save typed.
#pragma once

#include <QList>
#include <QString>
#include <QVariantMap>
#include <QWidget>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "menu/master_editor.h"
#include "menu/product_form_rules.h"
#include "ui/responsive_modal.h"

class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace qv::ui {
struct ProcessedImage;
}

namespace qv::menu {
class EditorPictureBox;
}

namespace qv::retail {

class AddMasterProductModal : public QWidget, public ui::DismissGuard {
  Q_OBJECT
 public:
  static constexpr double kMaxWidth = 860;
  static constexpr int kWideFormWidth = 520;
  static inline const QString kNewTitle = QStringLiteral("สร้างสินค้าหลักใหม่");
  static inline const QString kEditTitle = QStringLiteral("แก้ไขข้อมูลสินค้าหลัก");
  static inline const QString kNewSave = QStringLiteral("บันทึกสินค้า");
  static inline const QString kEditSave = QStringLiteral("บันทึกและอัปเดต");
  static inline const QString kStockNew = QStringLiteral("สต็อกเริ่มต้น");
  static inline const QString kStockEdit = QStringLiteral("สต็อกคงเหลือ (ห้ามแก้)");
  static inline const QString kScanned = QStringLiteral("สแกนบาร์โค้ดสำเร็จ: ");
  static inline const QString kUploaded = QStringLiteral("อัปโหลดรูปภาพสำเร็จ!");
  static inline const QString kUploadFailed = QStringLiteral("อัปโหลดรูปภาพไม่สำเร็จ กรุณาลองใหม่อีกครั้ง");
  static inline const QString kUploading = QStringLiteral("กำลังอัปโหลด...");

  using Params = menu::MasterEditorParams;

  explicit AddMasterProductModal(Params params, QWidget* parent = nullptr);

  bool isEditing() const { return params_.product.has_value(); }
  menu::MasterFields fields() const;
  bool hasUnsavedChanges() const;
  // Validates; with both required fields the map goes to the save callback
  // and the editor closes. While a picture uploads the save waits for it
  // (true: it will follow). False when a field refused.
  bool save();
  // The close button, Escape, the back key: asks when something would be
  // lost. A tap beside the editor does not close it.
  QCoro::Task<> requestClose();
  void dismissRequested(ui::DismissWay way) override;
  QCoro::Task<> confirmDelete();
  QCoro::Task<> openBarcodeScanner();
  QCoro::Task<> openManageCategories();
  QCoro::Task<> pickAndUploadImage();
  // The upload of a processed picture (the picture flow's last step).
  QCoro::Task<> uploadProcessed(ui::ProcessedImage image);
  // A code from the barcode sheet.
  void applyScannedCode(const QString& code);

  bool isUploading() const { return uploading_; }
  bool isSaveWaiting() const { return saveAfterUpload_; }
  QString imageAddress() const { return imageUrl_; }
  std::optional<QString> selectedCategory() const { return selectedCategory_; }
  void setCategories(const QList<QVariantMap>& list);
  QList<QVariantMap> categories() const { return categories_; }

  QLineEdit* nameField() const { return name_; }
  QLineEdit* skuField() const { return sku_; }
  QComboBox* categoryField() const { return category_; }
  QLineEdit* barcodeField() const { return barcode_; }
  QLineEdit* priceField() const { return price_; }
  QLineEdit* costField() const { return cost_; }
  QLineEdit* stockField() const { return stock_; }
  QLineEdit* positionField() const { return position_; }
  QLineEdit* descriptionField() const { return description_; }
  QLabel* nameError() const { return nameError_; }
  QLabel* priceError() const { return priceError_; }
  QLabel* stockLabel() const { return stockLabel_; }
  QPushButton* saveButton() const { return saveButton_; }
  QPushButton* cancelButton() const { return cancelButton_; }
  QPushButton* deleteButton() const { return deleteButton_; }
  QPushButton* manageButton() const { return manage_; }
  QToolButton* clearBarcodeButton() const { return clearBarcode_; }
  QToolButton* scanButton() const { return scan_; }
  menu::EditorPictureBox* pictureBox() const { return picture_; }
  // Whether price, cost and stock share one row (a form 520 wide or more).
  bool pricesInOneRow() const { return pricesInOneRow_; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void fillCategoryChoices();
  void layoutPrices();
  void showPicture();
  void close();

  Params params_;
  QList<QVariantMap> categories_;
  std::optional<QString> selectedCategory_;
  QString imageUrl_;
  std::optional<QByteArray> picked_;
  bool uploading_ = false;
  bool saveAfterUpload_ = false;
  bool closed_ = false;
  bool pricesInOneRow_ = true;
  menu::EditorPictureBox* picture_;
  QLineEdit* name_;
  QLineEdit* sku_;
  QComboBox* category_;
  QPushButton* manage_;
  QLineEdit* barcode_;
  QToolButton* clearBarcode_;
  QToolButton* scan_;
  QLineEdit* price_;
  QLineEdit* cost_;
  QLineEdit* stock_;
  QLineEdit* position_;
  QLineEdit* description_;
  QLabel* nameError_;
  QLabel* priceError_;
  QLabel* stockLabel_;
  QWidget* priceBox_;
  QGridLayout* priceGrid_;
  QList<QWidget*> priceCells_;
  QPushButton* saveButton_;
  QPushButton* cancelButton_;
  QPushButton* deleteButton_ = nullptr;
};

}  // namespace qv::retail
