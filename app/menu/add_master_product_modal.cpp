/*
 * Lets the user type in a new retail product and hands it on as a map. The constructor builds the
 * form from top to bottom and then copies any given fields into it; fields() reads the widgets
 * back, and save() passes the result through validateMaster() and buildMasterProduct(). The
 * widgets hold the form's state, apart from the picture address, which has no widget here and
 * travels in imageUrl_. A refused field keeps the editor open with its message shown, while the
 * cancel and close buttons finish the modal without calling the save callback.
 */
#include "menu/add_master_product_modal.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QStandardItemModel>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/value_reader.h"
#include "menu/editor_parts.h"
#include "menu/menu_palette.h"
#include "ui/app_icons.h"
#include "ui/responsive_modal.h"
#include "ui/theme_tokens.h"

namespace qv::menu {

namespace {

// A label over its field, with an error line under it when given.
QWidget* labelled(const QString& label, QWidget* field, QWidget* parent, QLabel* error = nullptr) {
  // Adding to the box's layout reparents the field and the error line to the box, whatever parent
  // they were created with. The error line goes in last, so its text appears right under its
  // field.
  auto* box = new QWidget(parent);
  auto* v = new QVBoxLayout(box);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(4);
  auto* l = new QLabel(label, box);
  l->setFont(ui::appFont(13, QFont::DemiBold));
  l->setStyleSheet(QStringLiteral("color:%1;").arg(ui::css(menu_palette::kStone700)));
  v->addWidget(l);
  v->addWidget(field);
  if (error) v->addWidget(error);
  return box;
}

// The line starts hidden, and a hidden widget takes no room in its layout, so the form has no gap
// until save() shows a message.
QLabel* errorLine(const QString& name, QWidget* parent) {
  auto* e = new QLabel(parent);
  e->setObjectName(name);
  e->setStyleSheet(QStringLiteral("color:%1;").arg(ui::css(ui::colors::kError)));
  e->setFont(ui::appFont(12));
  e->hide();
  return e;
}

}  // namespace

// params is moved into params_ before the body runs, so the body must read params_ and leave the
// parameter alone.
AddMasterProductModal::AddMasterProductModal(Params params, QWidget* parent)
    : QWidget(parent), params_(std::move(params)) {
  setObjectName(QStringLiteral("add_master_product_modal"));
  setAttribute(Qt::WA_TranslucentBackground);
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(24, 20, 24, 20);
  lay->setSpacing(12);

  const EditorHeader header =
      editorHeader(this, ui::Glyph::Barcode, QColor::fromRgba(menu_palette::kEmerald600),
                   QColor::fromRgba(menu_palette::kEmerald50), QStringLiteral("สร้างสินค้าหลักใหม่"),
                   QStringLiteral("เพิ่มสินค้าและกำหนดรายละเอียดเข้าสู่คลังสินค้าหลัก"), QStringLiteral("add_master_close"));
  connect(header.close, &QAbstractButton::clicked, this, [this] { ui::ResponsiveModal::finish(this); });
  lay->addLayout(header.layout);

  name_ = editorLineField(QStringLiteral("master_name"), QStringLiteral("เช่น น้ำดื่มสิงห์ 600 มล., ปากกา"), this);
  nameError_ = errorLine(QStringLiteral("master_name_error"), this);
  sku_ = editorLineField(QStringLiteral("master_sku"), QStringLiteral("เช่น BEV-001, ITEM-100"), this);
  auto* first = new QHBoxLayout;
  // The stretch factors share the row 3 to 2: of 500 px left after the spacing, the name gets
  // about 300 and the SKU about 200.
  first->addWidget(labelled(QStringLiteral("ชื่อสินค้าหลัก *"), name_, this, nameError_), 3);
  first->addWidget(labelled(QStringLiteral("รหัส SKU"), sku_, this), 2);
  lay->addLayout(first);

  category_ = new QComboBox(this);
  category_->setObjectName(QStringLiteral("master_category"));
  category_->setFont(ui::appFont(14));
  category_->setStyleSheet(editorFieldStyle());
  const QList<QVariantMap> choices = categoryChoices(params_.categories);
  // The prefill below and fields() both go by the item data of a row, not by its shown text, so
  // the rows have to carry the category id there.
  fillCategoryBox(category_, choices);
  lay->addWidget(labelled(QStringLiteral("หมวดหมู่สินค้า *"), category_, this));

  barcode_ = editorLineField(QStringLiteral("master_barcode"), QStringLiteral("สแกนหรือพิมพ์บาร์โค้ด"), this);
  lay->addWidget(labelled(QStringLiteral("รหัสบาร์โค้ด (Barcode)"), barcode_, this));

  auto* stockHead = new QLabel(QStringLiteral("ราคาและสต็อกสินค้า"), this);
  stockHead->setFont(ui::appFont(14, QFont::DemiBold, "Kanit"));
  lay->addWidget(stockHead);
  price_ = editorLineField(QStringLiteral("master_price"), QStringLiteral("0.00"), this);
  priceError_ = errorLine(QStringLiteral("master_price_error"), this);
  cost_ = editorLineField(QStringLiteral("master_cost"), QStringLiteral("0.00"), this);
  stock_ = editorLineField(QStringLiteral("master_stock"), QStringLiteral("0"), this);
  position_ = editorLineField(QStringLiteral("master_position"), QStringLiteral("ปล่อยว่าง = ต่อท้ายอัตโนมัติ"), this);
  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(10);
  grid->addWidget(labelled(QStringLiteral("ราคาขาย (฿) *"), price_, this, priceError_), 0, 0);
  grid->addWidget(labelled(QStringLiteral("ราคาต้นทุน (฿)"), cost_, this), 0, 1);
  grid->addWidget(labelled(QStringLiteral("สต็อกเริ่มต้น"), stock_, this), 1, 0);
  grid->addWidget(labelled(QStringLiteral("ลำดับการแสดงผล (#1, #2...)"), position_, this), 1, 1);
  lay->addLayout(grid);

  description_ = editorLineField(QStringLiteral("master_description"),
                                 QStringLiteral("รายละเอียดสินค้า ข้อมูลจำเพาะ หรือหมายเหตุ (ถ้ามี)"), this);
  lay->addWidget(labelled(QStringLiteral("รายละเอียดสินค้าเพิ่มเติม"), description_, this));
  lay->addStretch(1);

  auto* actions = new QHBoxLayout;
  cancelButton_ = new QPushButton(QStringLiteral("ยกเลิก"), this);
  cancelButton_->setObjectName(QStringLiteral("master_cancel"));
  cancelButton_->setMinimumHeight(46);
  cancelButton_->setStyleSheet(QStringLiteral("QPushButton{background:%1;color:%2;border:none;border-radius:14px;}")
                                   .arg(ui::css(menu_palette::kStone100), ui::css(menu_palette::kStone700)));
  saveButton_ = new QPushButton(QStringLiteral("บันทึกสินค้า"), this);
  saveButton_->setObjectName(QStringLiteral("master_save"));
  saveButton_->setMinimumHeight(46);
  saveButton_->setFont(ui::appFont(15, QFont::DemiBold, "Kanit"));
  saveButton_->setStyleSheet(QStringLiteral("QPushButton{background:%1;color:white;border:none;border-radius:14px;}")
                                 .arg(ui::css(menu_palette::kEmerald600)));
  actions->addWidget(cancelButton_, 1);
  actions->addWidget(saveButton_, 2);
  lay->addLayout(actions);
  connect(cancelButton_, &QPushButton::clicked, this, [this] { ui::ResponsiveModal::finish(this); });
  connect(saveButton_, &QPushButton::clicked, this, [this] { save(); });

  // Prefilling comes last because it writes into widgets that must exist by then.
  if (params_.filled) {
    const MasterFields& f = *params_.filled;
    name_->setText(f.name);
    sku_->setText(f.sku);
    barcode_->setText(f.barcode);
    price_->setText(f.price);
    cost_->setText(f.costPrice);
    stock_->setText(f.stock);
    position_->setText(f.position);
    description_->setText(f.description);
    imageUrl_ = f.imageUrl;
    if (f.categoryId) {
      // findData() gives -1 when the category is not among the choices; the box then keeps the row
      // it already shows.
      const int at = category_->findData(*f.categoryId);
      if (at >= 0) category_->setCurrentIndex(at);
    }
  }
}

MasterFields AddMasterProductModal::fields() const {
  MasterFields f;
  // The texts go out as typed, with no trimming or number parsing, so the rules that take these
  // fields must cope with blanks and odd input.
  f.name = name_->text();
  f.sku = sku_->text();
  f.barcode = barcode_->text();
  f.price = price_->text();
  f.costPrice = cost_->text();
  f.stock = stock_->text();
  f.position = position_->text();
  f.description = description_->text();
  const QString id = category_->currentData().toString();
  // A row without an id leaves categoryId unset, which keeps "no category" apart from an empty id.
  if (!id.isEmpty()) f.categoryId = id;
  f.imageUrl = imageUrl_;
  return f;
}

bool AddMasterProductModal::save() {
  const MasterFields f = fields();
  const MasterErrors e = validateMaster(f);
  // Both messages are written on each attempt, so one from an earlier try disappears once its
  // field is right. With a good name and a refused price, the name line hides, the price line
  // shows and the result is false.
  nameError_->setText(e.name);
  nameError_->setVisible(!e.name.isEmpty());
  priceError_->setText(e.price);
  priceError_->setVisible(!e.price.isEmpty());
  if (!e.ok()) return false;
  // The callback is copied and the map built before finish(), so nothing of the modal is read once
  // it has been told to close.
  auto onSave = params_.onSave;
  const QVariantMap product = buildMasterProduct(f);
  ui::ResponsiveModal::finish(this);
  if (onSave) onSave(product);
  // True means that the fields were accepted and the editor closed. It says nothing about whether
  // the product was stored, and it is also the answer when no callback was given.
  return true;
}

void AddMasterProductModal::paintEvent(QPaintEvent*) { paintEditorCard(this); }

}  // namespace qv::menu
