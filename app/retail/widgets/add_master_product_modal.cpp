/*
 * Builds and runs the editor for one retail product, new or existing, from picture and category to
 * barcode, prices and stock. The constructor lays out the fields and fills them from a stored
 * product, prepared values or defaults; fields() reads them back for both the unsaved-changes
 * check and save(). Questions, the picture upload and the category manager run as coroutines that
 * can outlive the dialog, so they hold a QPointer and test it after waiting. Two flags, uploading_
 * and saveAfterUpload_, tie upload and save together, and closed_ makes closing happen once.
 * Results leave through the callbacks in params_, copied out before the dialog closes.
 */
#include "retail/widgets/add_master_product_modal.h"

#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "ui/widgets/barcode_scanner_modal.h"
#include "core/start_detached.h"
#include "core/value_reader.h"
#include "menu/editor_parts.h"
#include "menu/group_editor_rules.h"
#include "ui/colour_scale.h"
#include "menu/product_editor_api.h"
#include "menu/widgets/manage_categories_modal.h"
#include "retail/retail_log.h"
#include "ui/app_icons.h"
#include "ui/app_toast.h"
#include "ui/layout.h"
#include "ui/responsive_modal.h"
#include "ui/theme_tokens.h"
#include "ui/widgets/choice_picker.h"
#include "ui/widgets/form_kit.h"
#include "ui/widgets/question_dialog.h"
#include "ui/widgets/image_cropper_helper.h"

namespace qv::retail {

namespace {

// A label over its field, with an error line under it when given.
QWidget* labelled(QLabel* label, QWidget* field, QWidget* parent, QLabel* error = nullptr) {
  // The box becomes the parent of label, field and error line through setParent and the layout, so
  // the parent they were created with is just a temporary home.
  auto* box = new QWidget(parent);
  auto* v = new QVBoxLayout(box);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(4);
  label->setParent(box);
  label->setFont(ui::appFont(13, QFont::DemiBold));
  label->setStyleSheet(QStringLiteral("color:%1;").arg(ui::css(ui::scale::kStone700)));
  v->addWidget(label);
  v->addWidget(field);
  if (error) v->addWidget(error);
  return box;
}

// The label starts without a parent; the overload above puts it in the box at once, which then
// owns it.
QWidget* labelled(const QString& label, QWidget* field, QWidget* parent, QLabel* error = nullptr) {
  return labelled(new QLabel(label), field, parent, error);
}

// Starts hidden so that it takes no room in the layout; save() sets its text and shows it when the
// check finds something.
QLabel* errorLine(const QString& name, QWidget* parent) {
  auto* e = new QLabel(parent);
  e->setObjectName(name);
  e->setStyleSheet(QStringLiteral("color:%1;").arg(ui::css(ui::colors::kError)));
  e->setFont(ui::appFont(12));
  e->hide();
  return e;
}

QToolButton* fieldButton(ui::Glyph glyph, const QString& name, const QString& tip, QWidget* parent) {
  auto* b = new QToolButton(parent);
  b->setObjectName(name);
  b->setToolTip(tip);
  b->setIcon(ui::glyphIcon(glyph, QColor::fromRgba(ui::scale::kStone700)));
  b->setIconSize({18, 18});
  b->setFixedSize(36, 36);
  b->setCursor(Qt::PointingHandCursor);
  b->setStyleSheet(
      QStringLiteral("QToolButton{background:%1;border:none;border-radius:10px;}").arg(ui::css(ui::scale::kStone100)));
  return b;
}

// A small question over the editor in the kit's look: title, text, two
// buttons; true for the second (red) one, false for the first, none when
// dismissed.
QCoro::Task<std::optional<bool>> ask(QPointer<QWidget> context, QString name, ui::Glyph glyph, QString title,
                                     QString text, QString no, QString yes) {
  // The parameters are taken by value because the coroutine keeps them across its wait, when the
  // caller's temporaries are gone. Without a widget to stand over, the question counts as
  // dismissed.
  if (!context) co_return std::nullopt;
  ui::form::Question q;
  q.mark = ui::form::glyphMark(glyph, ui::colors::kError, ui::scale::kStone100, 48, 24, 24);
  q.title = title;
  q.lines << ui::form::QuestionLine{
      text, {13.5, QFont::Normal, ui::scale::kStone500}, ui::form::Fit::Wrap, Qt::AlignHCenter};
  q.no = no;
  q.yes = yes;
  ui::form::QuestionLook look;
  // The object names grow from one stem: "master_discard" gives "master_discard_title",
  // "master_discard_no" and "master_discard_yes".
  look.name = name;
  look.titleName = name + QStringLiteral("_title");
  look.noName = name + QStringLiteral("_no");
  look.yesName = name + QStringLiteral("_yes");
  look.radius = 20;
  look.padding = {22, 20, 22, 20};
  look.centred = true;
  look.head.title = {17, QFont::DemiBold, ui::scale::kStone800};
  look.head.titleFit = ui::form::Fit::Wrap;
  look.noLook = ui::form::outlined(ui::scale::kStone700, ui::scale::kStone300);
  look.yesLook = ui::form::filled(ui::colors::kError);
  look.buttonSpacing = 8;
  look.maxWidth = 360;
  auto asked = ui::form::ask(context, q, look);
  const ui::form::Answer answer = co_await std::move(asked);
  // Dismissal stays distinct from the first button here, though both callers use value_or(false)
  // and so treat the two alike.
  if (answer == ui::form::Answer::None) co_return std::nullopt;
  co_return answer == ui::form::Answer::Yes;
}

}  // namespace

// The categories_ member is copied from params_, not from the moved-from argument, so params_ has
// to be declared before it in the class. The signals are connected before the fields are filled,
// and the starting category is settled before the category box is.
AddMasterProductModal::AddMasterProductModal(Params params, QWidget* parent)
    : QWidget(parent), params_(std::move(params)), categories_(params_.categories) {
  setObjectName(QStringLiteral("add_master_product_modal"));
  setAttribute(Qt::WA_TranslucentBackground);
  const bool editing = isEditing();
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(24, 20, 24, 20);
  lay->setSpacing(12);

  const menu::EditorHeader header =
      menu::editorHeader(this, ui::Glyph::Barcode, QColor::fromRgba(ui::scale::kEmerald600),
                         QColor::fromRgba(ui::scale::kEmerald50), editing ? kEditTitle : kNewTitle,
                         editing ? QStringLiteral("แก้ไขรายละเอียด บาร์โค้ด ราคา และสต็อกของสินค้า")
                                 : QStringLiteral("เพิ่มสินค้าและกำหนดรายละเอียดเข้าสู่คลังสินค้าหลัก"),
                         QStringLiteral("add_master_close"));
  // The slot cannot wait for a coroutine, so requestClose() is started detached and looks after
  // its own lifetime.
  connect(header.close, &QAbstractButton::clicked, this, [this] { startDetached(requestClose()); });
  lay->addLayout(header.layout);
  auto* divider = new QFrame(this);
  divider->setFixedHeight(1);
  divider->setStyleSheet(QStringLiteral("background:%1;").arg(ui::css(ui::scale::kStone200)));
  lay->addWidget(divider);

  auto* form = new QWidget;
  form->setObjectName(QStringLiteral("master_form"));
  auto* f = new QVBoxLayout(form);
  f->setContentsMargins(0, 0, 4, 0);
  f->setSpacing(12);

  // Picture beside name over SKU.
  picture_ = new menu::EditorPictureBox(QStringLiteral("master_picture"), form);
  // A first size; layoutPrices() picks 132 or 110 again from the real width.
  picture_->setSide(132);
  picture_->onTap = [this] { startDetached(pickAndUploadImage()); };
  name_ = menu::editorLineField(QStringLiteral("master_name"), QStringLiteral("เช่น น้ำดื่มสิงห์ 600 มล., ปากกา"), form);
  nameError_ = errorLine(QStringLiteral("master_name_error"), form);
  sku_ = menu::editorLineField(QStringLiteral("master_sku"), QStringLiteral("เช่น BEV-001, ITEM-100"), form);
  auto* names = new QVBoxLayout;
  names->setSpacing(8);
  names->addWidget(labelled(QStringLiteral("ชื่อสินค้าหลัก *"), name_, form, nameError_));
  names->addWidget(labelled(QStringLiteral("รหัส SKU"), sku_, form));
  names->addStretch(1);
  auto* first = new QHBoxLayout;
  first->setSpacing(14);
  first->addWidget(picture_, 0, Qt::AlignTop);
  first->addLayout(names, 1);
  f->addLayout(first);

  // Category and its manager.
  category_ = new ui::ChoicePicker(QStringLiteral("เลือกหมวดหมู่สินค้า"), form);
  category_->setObjectName(QStringLiteral("master_category"));
  category_->setFont(ui::appFont(14));
  category_->setStyleSheet(menu::editorFieldStyle());
  manage_ =
      ui::form::button(QStringLiteral("จัดการ"), ui::form::outlined(ui::scale::kStone700, ui::scale::kStone300), form);
  manage_->setObjectName(QStringLiteral("master_manage_categories"));
  manage_->setToolTip(QStringLiteral("จัดการหมวดหมู่ (เพิ่ม / แก้ไข / ลบ)"));
  // Managing categories needs a brand id; without one the button stays hidden and
  // openManageCategories() returns at once as well.
  manage_->setVisible(!params_.brandId.isEmpty());
  connect(manage_, &QPushButton::clicked, this, [this] { startDetached(openManageCategories()); });
  // QComboBox::activated is sent for a user's choice and not for setCurrentIndex(), so
  // fillCategoryChoices() can show an entry without changing selectedCategory_. Switching to
  // currentIndexChanged would turn the shown first entry into a silent choice.
  connect(category_, &QComboBox::activated, this, [this](int index) {
    const QString id = category_->itemData(index).toString();
    // An entry without an id leaves the previous selection in place.
    if (!id.isEmpty()) selectedCategory_ = id;
  });
  auto* categoryRow = new QHBoxLayout;
  categoryRow->addWidget(labelled(QStringLiteral("หมวดหมู่สินค้า *"), category_, form), 1);
  categoryRow->addWidget(manage_, 0, Qt::AlignBottom);
  f->addLayout(categoryRow);

  // Barcode with clear and scan.
  barcode_ = menu::editorLineField(QStringLiteral("master_barcode"), QStringLiteral("สแกนหรือพิมพ์บาร์โค้ด"), form);
  clearBarcode_ = fieldButton(ui::Glyph::Close, QStringLiteral("master_barcode_clear"), QStringLiteral("ล้างค่า"), form);
  scan_ = fieldButton(ui::Glyph::Camera, QStringLiteral("master_barcode_scan"), QStringLiteral("สแกนผ่านกล้อง"), form);
  // Hidden for the empty field. Since the textChanged connection is made before the constructor
  // sets the starting text, a product that already has a barcode brings the button up by itself.
  clearBarcode_->hide();
  connect(clearBarcode_, &QToolButton::clicked, barcode_, &QLineEdit::clear);
  connect(barcode_, &QLineEdit::textChanged, this,
          [this](const QString& t) { clearBarcode_->setVisible(!t.isEmpty()); });
  connect(scan_, &QToolButton::clicked, this, [this] { startDetached(openBarcodeScanner()); });
  auto* barcodeRow = new QHBoxLayout;
  barcodeRow->setSpacing(6);
  barcodeRow->addWidget(barcode_, 1);
  barcodeRow->addWidget(clearBarcode_);
  barcodeRow->addWidget(scan_);
  auto* barcodeBox = new QWidget(form);
  barcodeBox->setLayout(barcodeRow);
  barcodeRow->setContentsMargins(0, 0, 0, 0);
  f->addWidget(labelled(QStringLiteral("รหัสบาร์โค้ด (Barcode)"), barcodeBox, form));

  // Prices and stock.
  priceBox_ = new QWidget(form);
  priceBox_->setObjectName(QStringLiteral("master_price_box"));
  priceBox_->setAttribute(Qt::WA_StyledBackground);
  // The #master_price_box selector keeps the border and background on the box itself; a bare rule
  // would spread to the labels and fields inside it.
  priceBox_->setStyleSheet(QStringLiteral("#master_price_box{background:%1;border:1px solid %2;border-radius:16px;}")
                               .arg(ui::css(ui::scale::kStone50), ui::css(ui::scale::kStone200)));
  auto* pv = new QVBoxLayout(priceBox_);
  pv->setContentsMargins(14, 12, 14, 14);
  pv->setSpacing(10);
  pv->addWidget(
      menu::editorText(QStringLiteral("ราคาและสต็อกสินค้า"), 14, QFont::DemiBold, ui::scale::kStone800, priceBox_));
  price_ = menu::editorLineField(QStringLiteral("master_price"), QStringLiteral("0.00"), priceBox_);
  priceError_ = errorLine(QStringLiteral("master_price_error"), priceBox_);
  cost_ = menu::editorLineField(QStringLiteral("master_cost"), QStringLiteral("0.00"), priceBox_);
  stock_ = menu::editorLineField(QStringLiteral("master_stock"), QStringLiteral("0"), priceBox_);
  position_ =
      menu::editorLineField(QStringLiteral("master_position"), QStringLiteral("ปล่อยว่าง = ต่อท้ายอัตโนมัติ"), priceBox_);
  // Input hints steer an on-screen keyboard but reject nothing typed or pasted, so the text can
  // still hold other characters when save() reads it.
  price_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
  cost_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
  stock_->setInputMethodHints(Qt::ImhDigitsOnly);
  position_->setInputMethodHints(Qt::ImhDigitsOnly);
  stockLabel_ = new QLabel(editing ? kStockEdit : kStockNew);
  stockLabel_->setObjectName(QStringLiteral("master_stock_label"));
  if (editing) {
    // An existing product shows its stock without letting it be typed over. eventFilter() tests
    // the same read-only flag, so a tap does not clear a stock of "0" here.
    stock_->setReadOnly(true);
    // The extra rule is appended to the field's own style, so it overrides background and colour
    // and keeps the rest.
    stock_->setStyleSheet(stock_->styleSheet() +
                          QStringLiteral("QLineEdit{background:%1;color:%2;}")
                              .arg(ui::css(ui::scale::kStone100), ui::css(ui::scale::kStone500)));
  }
  // The order price, cost, stock, position is a contract with layoutPrices(), which places the
  // cells by index 0 to 3.
  priceCells_ = {labelled(QStringLiteral("ราคาขาย (฿) *"), price_, priceBox_, priceError_),
                 labelled(QStringLiteral("ราคาต้นทุน (฿)"), cost_, priceBox_), labelled(stockLabel_, stock_, priceBox_),
                 labelled(QStringLiteral("ลำดับการแสดงผล (#1, #2...)"), position_, priceBox_)};
  priceGrid_ = new QGridLayout;
  priceGrid_->setHorizontalSpacing(10);
  priceGrid_->setVerticalSpacing(10);
  pv->addLayout(priceGrid_);
  f->addWidget(priceBox_);
  // The position field is left out, so a tap there neither clears nor selects its text.
  for (QLineEdit* e : {price_, cost_, stock_}) e->installEventFilter(this);

  description_ = menu::editorLineField(QStringLiteral("master_description"),
                                       QStringLiteral("รายละเอียดสินค้า ข้อมูลจำเพาะ หรือหมายเหตุ (ถ้ามี)"), form);
  f->addWidget(labelled(QStringLiteral("รายละเอียดสินค้าเพิ่มเติม"), description_, form));
  f->addStretch(1);

  auto* scroll = new QScrollArea(this);
  scroll->setObjectName(QStringLiteral("master_form_scroll"));
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
  scroll->viewport()->setAutoFillBackground(false);
  scroll->viewport()->setStyleSheet(QStringLiteral("background:transparent;"));
  form->setAutoFillBackground(false);
  form->setStyleSheet(QStringLiteral("#master_form{background:transparent;}"));
  // The form was created without a parent; the scroll area takes ownership of it here, after its
  // layout is complete.
  scroll->setWidget(form);
  lay->addWidget(scroll, 1);

  // Actions: delete (editing), cancel, save.
  auto* actions = new QHBoxLayout;
  cancelButton_ = new QPushButton(QStringLiteral("ยกเลิก"), this);
  cancelButton_->setObjectName(QStringLiteral("master_cancel"));
  cancelButton_->setMinimumHeight(46);
  cancelButton_->setStyleSheet(QStringLiteral("QPushButton{background:%1;color:%2;border:none;border-radius:14px;}")
                                   .arg(ui::css(ui::scale::kStone100), ui::css(ui::scale::kStone700)));
  saveButton_ = new QPushButton(editing ? kEditSave : kNewSave, this);
  saveButton_->setObjectName(QStringLiteral("master_save"));
  saveButton_->setMinimumHeight(46);
  saveButton_->setFont(ui::appFont(15, QFont::DemiBold, "Kanit"));
  saveButton_->setStyleSheet(QStringLiteral("QPushButton{background:%1;color:white;border:none;border-radius:14px;}"
                                            "QPushButton:disabled{background:%2;}")
                                 .arg(ui::css(ui::scale::kEmerald600), ui::css(ui::scale::kStone400)));
  // Deleting needs both an existing product and a callback to carry it out. With the button
  // present, the row is shared 1:2:3 between delete, cancel and save; without it, 1:2.
  if (editing && params_.onDelete) {
    deleteButton_ = new QPushButton(this);
    deleteButton_->setObjectName(QStringLiteral("master_delete"));
    deleteButton_->setMinimumHeight(46);
    deleteButton_->setIcon(ui::glyphIcon(ui::Glyph::Delete, QColor::fromRgba(ui::colors::kError)));
    deleteButton_->setIconSize({20, 20});
    deleteButton_->setStyleSheet(
        QStringLiteral("QPushButton{background:%1;border:none;border-radius:14px;}").arg(ui::css(ui::scale::kRed50)));
    connect(deleteButton_, &QPushButton::clicked, this, [this] { startDetached(confirmDelete()); });
    actions->addWidget(deleteButton_, 1);
    actions->addWidget(cancelButton_, 2);
    actions->addWidget(saveButton_, 3);
  } else {
    actions->addWidget(cancelButton_, 1);
    actions->addWidget(saveButton_, 2);
  }
  lay->addLayout(actions);
  // "ยกเลิก" closes at once, without the question.
  connect(cancelButton_, &QPushButton::clicked, this, [this] { close(); });
  connect(saveButton_, &QPushButton::clicked, this, [this] { save(); });
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  // The shortcut works while the focus is in this dialog or one of its children, so Escape in a
  // text field also reaches requestClose().
  escape->setContext(Qt::WidgetWithChildrenShortcut);
  connect(escape, &QShortcut::activated, this, [this] { startDetached(requestClose()); });

  // A stored product wins over prepared values, and these win over an empty form. In the last case
  // just the category gets a starting value, worked out from the choices and the preselected id.
  menu::MasterFields start;
  if (params_.product) {
    start = menu::masterFieldsForEdit(*params_.product);
    selectedCategory_ = start.categoryId;
  } else if (params_.filled) {
    start = *params_.filled;
    selectedCategory_ = start.categoryId;
  } else {
    selectedCategory_ = menu::initialMasterCategory(menu::categoryChoices(categories_), params_.preselectedCategoryId);
  }
  name_->setText(start.name);
  sku_->setText(start.sku);
  barcode_->setText(start.barcode);
  price_->setText(start.price);
  cost_->setText(start.costPrice);
  stock_->setText(start.stock);
  position_->setText(start.position);
  description_->setText(start.description);
  imageUrl_ = start.imageUrl;
  // Needs selectedCategory_ from the branches above; called earlier, it would show the first entry
  // instead of the product's category.
  fillCategoryChoices();
  layoutPrices();
  showPicture();
}

// Every way out ends here, and closed_ turns a second call into nothing. The flag is set before
// finish() so that anything running during or after it already sees the dialog as closed. This
// hides QWidget::close(), which is not virtual, so a call through a QWidget pointer does not come
// here.
void AddMasterProductModal::close() {
  if (closed_) return;
  closed_ = true;
  ui::ResponsiveModal::finish(this);
}

// Replaces the list and redraws the box; selectedCategory_ stays as it is, even if the new list
// lacks it.
void AddMasterProductModal::setCategories(const QList<QVariantMap>& list) {
  categories_ = list;
  fillCategoryChoices();
}

// Rebuilds the box from categories_ and must run after a change to either the list or
// selectedCategory_. What the box shows can differ from what is selected; fields() and save() go
// by selectedCategory_, not by the box.
void AddMasterProductModal::fillCategoryChoices() {
  const QList<QVariantMap> choices = menu::categoryChoices(categories_);
  menu::fillCategoryBox(category_, choices);
  // Shown: the selected category when listed, else the first; showing it
  // selects nothing.
  int at = selectedCategory_ ? category_->findData(*selectedCategory_) : -1;
  // findData() gives -1 for an id that is not listed, and the same value stands for no selection.
  // Index 0 on an empty box leaves it without a current entry.
  if (at < 0) at = 0;
  category_->setCurrentIndex(at);
}

// Brings the picture box and the save button in line with uploading_, picked_, imageUrl_ and
// saveAfterUpload_, so it has to be called after these change. A blank address is passed on as an
// empty string instead of being resolved.
void AddMasterProductModal::showPicture() {
  const QString address = imageUrl_.trimmed().isEmpty() ? QString() : menu::productPictureAddress(imageUrl_.trimmed());
  picture_->show(uploading_, picked_, address);
  // An upload alone does not block the button; it is disabled once a save is waiting for that
  // upload, which keeps a second press from asking again.
  saveButton_->setEnabled(!saveAfterUpload_);
  if (saveAfterUpload_)
    saveButton_->setText(kUploading);
  else
    saveButton_->setText(isEditing() ? kEditSave : kNewSave);
}

void AddMasterProductModal::layoutPrices() {
  // The 48 is the dialog's left and right margin of 24 each. Before there is a width, the widest
  // form is assumed.
  const int w = width() > 0 ? width() - 48 : int(kMaxWidth) - 48;
  // A dialog 408 wide leaves 360 and gets the 132 picture; at 400 it leaves 352 and gets 110.
  picture_->setSide(w >= 360 ? 132 : 110);
  const bool oneRow = w >= kWideFormWidth;
  // Resizing calls this constantly, so the grid is rebuilt just when the arrangement changes. The
  // count test covers the first call: the grid holds 0 of the 4 cells, so it gets filled even if
  // pricesInOneRow_ already matches.
  if (oneRow == pricesInOneRow_ && priceGrid_->count() == priceCells_.size()) return;
  pricesInOneRow_ = oneRow;
  // Taking a widget out of a layout neither deletes it nor changes its parent, so the same cells
  // can be placed again below.
  for (QWidget* cell : priceCells_) priceGrid_->removeWidget(cell);
  if (oneRow) {
    priceGrid_->addWidget(priceCells_[0], 0, 0);
    priceGrid_->addWidget(priceCells_[1], 0, 1);
    priceGrid_->addWidget(priceCells_[2], 0, 2);
    // Price, cost and stock share the first row; position spans all three columns beneath them.
    priceGrid_->addWidget(priceCells_[3], 1, 0, 1, 3);
  } else {
    priceGrid_->addWidget(priceCells_[0], 0, 0);
    priceGrid_->addWidget(priceCells_[1], 0, 1);
    // In the narrow form price and cost stay side by side, while stock and position each take a
    // full row of two columns.
    priceGrid_->addWidget(priceCells_[2], 1, 0, 1, 2);
    priceGrid_->addWidget(priceCells_[3], 2, 0, 1, 2);
  }
}

// Also the point where the constructor's first guess at the width is corrected.
void AddMasterProductModal::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  layoutPrices();
}

bool AddMasterProductModal::eventFilter(QObject* watched, QEvent* event) {
  // A tap on price, cost or a new product's stock clears a lone "0" and
  // otherwise selects the text.
  if (event->type() == QEvent::FocusIn || event->type() == QEvent::MouseButtonRelease) {
    auto* field = qobject_cast<QLineEdit*>(watched);
    if (field && !field->isReadOnly()) {
      // The comparison is exact: "0" is cleared, while "0.00" or "10" is kept and selected on
      // focus.
      if (field->text() == QLatin1String("0")) {
        field->clear();
      } else if (event->type() == QEvent::FocusIn) {
        // Selecting waits for the next turn of the event loop, because the mouse press that gave
        // the focus is handled after FocusIn and would place the cursor and drop the selection. A
        // release on other text does nothing, so a later tap can still set the cursor.
        QPointer<QLineEdit> guard(field);
        QTimer::singleShot(0, field, [guard] {
          if (guard) guard->selectAll();
        });
      }
    }
  }
  // The event is passed on, not consumed, so the field keeps its normal handling.
  return QWidget::eventFilter(watched, event);
}

// A snapshot of the raw text, without trimming or parsing. The category comes from
// selectedCategory_, so an entry that is merely shown in the box is not reported as chosen.
menu::MasterFields AddMasterProductModal::fields() const {
  menu::MasterFields f;
  f.name = name_->text();
  f.sku = sku_->text();
  f.barcode = barcode_->text();
  f.price = price_->text();
  f.costPrice = cost_->text();
  f.stock = stock_->text();
  f.position = position_->text();
  f.description = description_->text();
  f.categoryId = selectedCategory_;
  f.imageUrl = imageUrl_;
  return f;
}

// The stored product is the baseline, and there is none for a new one. The last argument is true
// from the moment uploadProcessed() keeps the picked bytes, before any address has come back.
bool AddMasterProductModal::hasUnsavedChanges() const {
  return menu::masterHasUnsavedChanges(fields(), params_.product, picked_.has_value());
}

// Returns false when the dialog is closed or a field fails the check, and true when the product
// was handed over or the save is put off until the upload ends. In the second case
// uploadProcessed() calls this again, and the fields are read and checked anew.
bool AddMasterProductModal::save() {
  if (closed_) return false;
  const menu::MasterFields f = fields();
  const menu::MasterErrors e = menu::validateMaster(f);
  // Both lines are rewritten on each attempt, so a message disappears once its field passes.
  nameError_->setText(e.name);
  nameError_->setVisible(!e.name.isEmpty());
  priceError_->setText(e.price);
  priceError_->setVisible(!e.price.isEmpty());
  if (!e.ok()) return false;
  if (uploading_) {
    // The picture just picked is the one saved: the save follows the upload.
    saveAfterUpload_ = true;
    // Disables the button and shows the uploading text while the save waits.
    showPicture();
    return true;
  }
  // Copied first because the callback runs after close(), when the dialog's own members should no
  // longer be relied on.
  auto onSave = params_.onSave;
  // A separate copy, so that the position can be emptied for sending. If the dialog opened showing
  // 3, a field reading "3" or " 3 " is sent empty, while 5 is sent as 5.
  menu::MasterFields sent = f;
  // The place shown at the opening was the product's then (a delete leaves
  // the stored orders a gap): left as it was, it asks for no move.
  if (params_.product && f.position.trimmed() == menu::masterFieldsForEdit(*params_.product).position)
    sent.position.clear();
  QVariantMap product = menu::buildMasterProduct(sent);
  // A stored category the list does not hold stays until one is chosen.
  if (!selectedCategory_ && params_.product && !read::absent(params_.product->value("category_id")))
    product.insert(QStringLiteral("category_id"), params_.product->value("category_id"));
  // The dialog closes before the callback runs, so whatever onSave opens or shows does not compete
  // with it. From here on just locals are used.
  close();
  if (onSave) onSave(product);
  return true;
}

// Used by the close button, Escape and outside dismissal. It closes straight away when nothing has
// changed and otherwise asks first.
QCoro::Task<> AddMasterProductModal::requestClose() {
  // During an upload the request is ignored; the cancel button calls close() directly and still
  // works then.
  if (uploading_ || closed_) co_return;
  if (!hasUnsavedChanges()) {
    close();
    co_return;
  }
  // The dialog can be destroyed while the question is open, so the guard is tested before close()
  // touches any member.
  QPointer<AddMasterProductModal> self(this);
  auto question = ask(this, QStringLiteral("master_discard"), ui::Glyph::Exclamation, QStringLiteral("ละทิ้งการแก้ไข?"),
                      QStringLiteral("ข้อมูลที่คุณกรอกไว้จะไม่ถูกบันทึก"), QStringLiteral("แก้ไขต่อ"), QStringLiteral("ละทิ้ง"));
  const std::optional<bool> discard = co_await std::move(question);
  // Dismissing the question counts as going on with the editing.
  if (self && discard.value_or(false)) close();
}

// The Beside way is ignored, so it cannot cost the user the form; other ways go through the same
// question as the close button.
void AddMasterProductModal::dismissRequested(ui::DismissWay way) {
  if (way != ui::DismissWay::Beside) startDetached(requestClose());
}

QCoro::Task<> AddMasterProductModal::confirmDelete() {
  QPointer<AddMasterProductModal> self(this);
  auto question =
      ask(this, QStringLiteral("master_delete_confirm"), ui::Glyph::Delete, QStringLiteral("ยืนยันการลบสินค้า?"),
          QStringLiteral("การลบสินค้านี้จะไม่สามารถกู้คืนข้อมูลได้"), QStringLiteral("ยกเลิก"), QStringLiteral("ยืนยันการลบ"));
  const std::optional<bool> yes = co_await std::move(question);
  // Checked again after the wait, since the dialog may have been destroyed or closed meanwhile.
  // Testing self first matters, because closed_ belongs to it.
  if (!self || closed_ || !yes.value_or(false)) co_return;
  // As in save(), the callback is copied out, the dialog closes, and then the callback runs.
  auto onDelete = params_.onDelete;
  close();
  if (onDelete) onDelete();
}

void AddMasterProductModal::applyScannedCode(const QString& code) {
  // Replaces whatever was typed; the textChanged connection then brings up the clear button.
  barcode_->setText(code);
  ::AppToast::success(this, kScanned + code);
}

QCoro::Task<> AddMasterProductModal::openBarcodeScanner() {
  // The coroutine does not wait for the scanner. It returns at once, and a code arrives later
  // through the callback, which the guard turns into nothing if the dialog is gone.
  QPointer<AddMasterProductModal> self(this);
  ui::BarcodeScannerModal::show(
      this,
      [self](const QString& code) {
        if (self) self->applyScannedCode(code);
      },
      ui::ScanBeep::on);
  co_return;
}

QCoro::Task<> AddMasterProductModal::openManageCategories() {
  if (params_.brandId.isEmpty()) co_return;
  QPointer<AddMasterProductModal> self(this);
  // The manager reports through three callbacks: a changed list, a removed category and a chosen
  // one. Each tests the guard first, because they may run after this dialog has gone, and each
  // ends by redrawing the box.
  auto shown = menu::ManageCategoriesModal::show(
      this, params_.brandId, categories_,
      [self](QList<QVariantMap> list) {
        if (!self) return;
        // The own copy is updated before the opener is told, so both hold the same list.
        self->categories_ = list;
        if (self->params_.onCategoriesChanged) self->params_.onCategoriesChanged(list);
        self->fillCategoryChoices();
      },
      [self](QString id) {
        if (!self) return;
        // Removing another category leaves the selection alone. If the selected one goes, the
        // first entry of categories_ as it stands at that moment takes its place; with an empty
        // list, or a first entry without an id, nothing is selected.
        if (self->selectedCategory_ == id) {
          self->selectedCategory_.reset();
          if (!self->categories_.isEmpty()) {
            const QString first = read::text(self->categories_.first().value("id"));
            if (!first.isEmpty()) self->selectedCategory_ = first;
          }
        }
        self->fillCategoryChoices();
      },
      selectedCategory_, true,
      [self](std::optional<QString> id) {
        // No id means nothing was chosen, so the current selection stays.
        if (!self || !id) return;
        self->selectedCategory_ = *id;
        self->fillCategoryChoices();
      });
  co_await std::move(shown);
}

QCoro::Task<> AddMasterProductModal::pickAndUploadImage() {
  if (uploading_) co_return;
  QPointer<AddMasterProductModal> self(this);
  auto picking = menu::pickSquarePicture(this, QStringLiteral("เลือกรูปภาพสินค้าหลัก"),
                                         QStringLiteral("เลือกถ่ายภาพด้วยกล้อง หรือเลือกจากคลังรูปภาพในเครื่อง"),
                                         QStringLiteral("ครอปรูปสินค้าหลัก (1:1)"));
  const std::optional<ui::ProcessedImage> image = co_await std::move(picking);
  // The upload flag is tested a second time because another picture may have started uploading
  // while this picker was open. Cancelling the picker gives no image and changes nothing.
  if (!self || !image || uploading_) co_return;
  auto upload = uploadProcessed(*image);
  co_await std::move(upload);
}

// The image is taken by value so that its bytes live in the coroutine for the whole upload.
QCoro::Task<> AddMasterProductModal::uploadProcessed(ui::ProcessedImage image) {
  QPointer<AddMasterProductModal> self(this);
  // Set before the first wait, so that save(), requestClose() and a second pick see the upload
  // from its start. The picked bytes let the picture box show the image before it has an address.
  uploading_ = true;
  picked_ = image.bytes;
  showPicture();
  menu::UploadAnswer answer;
  try {
    auto job = menu::ProductEditorApi::uploadPicture(params_.brandId, image.bytes, image.fileName, image.mediaType);
    // An exception is logged and leaves the default answer, which goes through the same test of
    // its kind below.
    answer = co_await std::move(job);
  } catch (const std::exception& e) {
    qCWarning(lcRetail).noquote() << "[Retail] Uploading the retail picture failed:" << e.what();
  }
  // A result that comes after closing is dropped without a message. The guard has to be tested
  // before closed_, which cannot be read from a destroyed dialog.
  if (!self || closed_) co_return;
  // An answer without a file name is a failed upload: the address stays.
  if (answer.kind == menu::UploadAnswer::Kind::Picture) {
    // The one place where the address changes after the opening, so a failed upload keeps the
    // earlier picture's address.
    imageUrl_ = answer.value;
    ::AppToast::success(this, kUploaded);
  } else {
    qCWarning(lcRetail).noquote() << "[Retail] The retail picture upload answered" << answer.status;
    ::AppToast::error(this, kUploadFailed);
  }
  // The order matters: uploading_ must be false before save() runs, or save() would put itself off
  // again for an upload that has already ended. The waiting flag is read into saveNow and then
  // cleared, so showPicture() enables the button again in case the check in save() finds an error.
  uploading_ = false;
  const bool saveNow = saveAfterUpload_;
  saveAfterUpload_ = false;
  showPicture();
  if (saveNow) save();
}

// The widget's own background is translucent, so the visible card is what gets painted here.
void AddMasterProductModal::paintEvent(QPaintEvent*) { menu::paintEditorCard(this); }

}  // namespace qv::retail
