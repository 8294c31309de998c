/*
 * Builds the add and edit dialog for an ingredient, plus the small name prompts for categories and
 * units. The choices live in members (base_, category_, purchase_, the picture and the busy
 * flags); handlers change them and call rebuild(), which throws away the variable rows and lays
 * them out afresh. Saving checks the fields with validate(), sends createBody() or updateBody(),
 * and closes the modal with true or shows the error. The editor's coroutines hold a QPointer to
 * the dialog and test it after a wait before touching it, because it can be gone by then.
 */
#include "ingredients/widgets/ingredient_dialogs.h"

#include <QComboBox>
#include <QGridLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPixmap>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "core/start_detached.h"
#include "core/value_reader.h"
#include "ingredients/ingredient_list_state.h"
#include "ingredients/ingredient_receipt_outbox.h"
#include "ingredients/ingredient_rules.h"
#include "ui/colour_scale.h"
#include "ingredients/stock_format.h"
#include "ui/app_toast.h"
#include "ui/flow_layout.h"
#include "ui/layout.h"
#include "ui/responsive_modal.h"
#include "ui/text_lines.h"
#include "ui/theme_tokens.h"
#include "ui/widgets/choice_picker.h"
#include "ui/widgets/form_kit.h"
#include "ui/widgets/question_dialog.h"
#include "ui/widgets/image_cropper_helper.h"

namespace qv::ingredients {

namespace {

QLineEdit* field(const QString& hint, QWidget* parent) {
  auto* f = new QLineEdit(parent);
  f->setPlaceholderText(hint);
  f->setMinimumHeight(40);
  f->setStyleSheet(QStringLiteral("QLineEdit{border:1px solid %1;border-radius:10px;padding:0 10px;background:white;}")
                       .arg(ui::css(ui::scale::kSlate200)));
  return f;
}

QLabel* caption(const QString& text, QWidget* parent) {
  return ui::form::label(text, {13, QFont::Bold, ui::scale::kStone800}, parent);
}

QPushButton* link(const QString& text, QWidget* parent) {
  auto* b = new QPushButton(text, parent);
  b->setFlat(true);
  b->setCursor(Qt::PointingHandCursor);
  b->setStyleSheet(
      QStringLiteral("QPushButton{color:%1;border:none;font-weight:bold;}").arg(ui::css(ui::colors::kSuccess)));
  return b;
}

QPushButton* chip(const QString& text, bool selected, QWidget* parent) {
  auto* b = new QPushButton(ui::buttonText(selected ? QStringLiteral("✓ ") + text : text), parent);
  b->setCursor(Qt::PointingHandCursor);
  b->setMinimumHeight(32);
  b->setStyleSheet(
      selected ? QStringLiteral("QPushButton{background:%1;color:white;border:none;border-radius:16px;padding:0 12px;}")
                     .arg(ui::css(ui::scale::kStone800))
               : QStringLiteral("QPushButton{background:white;color:%1;border:1px solid %2;border-radius:16px;"
                                "padding:0 12px;}")
                     .arg(ui::css(ui::scale::kStone800), ui::css(ui::scale::kSlate200)));
  return b;
}

// Empties the layout level by level. takeAt() hands each item to the caller, so it is deleted
// here, while widgets in keep survive with their text and merely lose their place. The others go
// through deleteLater(), since the clear is often run from a click or choice on one of those very
// widgets, which must outlive its own signal; hide() takes them off the screen until then.
void clearKeeping(QLayout* lay, const QList<QWidget*>& keep) {
  while (QLayoutItem* item = lay->takeAt(0)) {
    if (QWidget* w = item->widget(); w && !keep.contains(w)) {
      w->hide();
      w->deleteLater();
    } else if (QLayout* l = item->layout()) {
      clearKeeping(l, keep);  // the item is the layout itself, deleted below
    }
    delete item;
  }
}

// Choices are matched to list entries by this text, not by comparing whole maps, so a refreshed
// copy of a unit with other fields changed still counts as the same one.
QString idOf(const QVariantMap& m) { return read::text(m.value("id")); }

// The dialog's body between its header and its save button: as tall as its
// content where the window has room, scrolling where it has not, so the
// modal's height cap never squeezes a row of it.
class EditorBodyScroll : public QScrollArea {
 public:
  explicit EditorBodyScroll(QWidget* body, QWidget* parent) : QScrollArea(parent) {
    setObjectName("editor_body_scroll");
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
    setWidget(body);
    body->installEventFilter(this);
  }
  bool hasHeightForWidth() const override { return true; }
  // Reports the body's full need at this width, so the dialog's layout can give it that height
  // when there is room. No frame is added to the figure because the frame is off.
  int heightForWidth(int width) const override {
    const QWidget* w = widget();
    if (!w) return 0;
    return w->hasHeightForWidth() ? w->heightForWidth(width) : w->sizeHint().height();
  }
  // QScrollArea's own hint is capped at a size based on the font, which would hold a long form
  // small; the body's own width and its height at that width are used instead.
  QSize sizeHint() const override {
    const QWidget* w = widget();
    return w ? QSize(w->sizeHint().width(), heightForWidth(w->sizeHint().width())) : QScrollArea::sizeHint();
  }
  // A minimum height of 0 lets the layout shrink this area and so bring in scrolling, while the
  // width stays at the body's minimum because there is no horizontal scroll bar to reach cut-off
  // parts.
  QSize minimumSizeHint() const override {
    const QWidget* w = widget();
    return QSize(w ? w->minimumSizeHint().width() : 0, 0);
  }

 protected:
  bool eventFilter(QObject* o, QEvent* e) override {
    // The body's rows changed: the dialog asks its modal for a new height,
    // and the body is given the height its rows now need (after they are
    // laid out: the request is queued behind this one).
    if (o == widget() && e->type() == QEvent::LayoutRequest) {
      updateGeometry();
      // The event goes to the scroll area and not to the body, so it does not come back through
      // this branch; postEvent() takes ownership of it.
      QCoreApplication::postEvent(this, new QEvent(QEvent::LayoutRequest));
    }
    return QScrollArea::eventFilter(o, e);
  }
};

}  // namespace

// Lays out the fixed parts once (header, picture tile, name, error line, buttons) and leaves the
// rest to rebuild(), which therefore comes last, when the widgets it touches exist. The member
// editing_ is computed from ingredient_, so ingredient_ has to be declared ahead of it in the
// class: members are initialised in declaration order, whatever order is written here.
IngredientEditorDialog::IngredientEditorDialog(EditorHooks hooks, std::optional<QVariantMap> ingredient,
                                               QVariantMap baseUnit, QWidget* parent)
    : QWidget(parent),
      hooks_(std::move(hooks)),
      ingredient_(std::move(ingredient)),
      editing_(ingredient_.has_value()),
      base_(std::move(baseUnit)) {
  setObjectName(editing_ ? "ingredient_edit_dialog" : "ingredient_add_dialog");
  // A plain QWidget subclass paints no style sheet background without this attribute; the rule
  // below names the object, so it does not spread to the child widgets.
  setAttribute(Qt::WA_StyledBackground);
  setStyleSheet(QStringLiteral("#%1{background:white;}").arg(objectName()));
  const ui::form::Header head = ui::form::header(
      this, ui::form::emojiMark(QStringLiteral("🥬"), ui::scale::kEmerald50), editing_ ? kEditTitle : kAddTitle,
      editing_ ? QStringLiteral("แก้ไขชื่อ หมวดหมู่ รูปภาพ หรือเกณฑ์แจ้งเตือน")
               : QStringLiteral("กรอกข้อมูลและเลือกหน่วยนับเพื่อเริ่มตัดสต็อก"),
      {}, QStringLiteral("dialog_close"));
  connect(head.close, &QPushButton::clicked, this, [this] { ui::ResponsiveModal::finish(this); });
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(20, 18, 20, 18);
  lay->setSpacing(10);
  lay->addLayout(head.layout);
  if (editing_) {
    auto* balance =
        ui::form::label(QStringLiteral("คงเหลือปัจจุบัน: ") + formatStockDecimal(balanceQuantity(*ingredient_)) +
                            QLatin1Char(' ') + read::text(ingredient_->value("base_unit")),
                        {12, QFont::Bold, ui::colors::kSuccess}, this);
    balance->setObjectName("edit_balance");
    lay->addWidget(balance);
    category_ = editCategory(*ingredient_, categories());
    if (!read::isEmpty(ingredient_->value("image_url"))) imageUrl_ = read::text(ingredient_->value("image_url"));
  }
  picture_ = new QPushButton(this);
  picture_->setObjectName("picture_tile");
  picture_->setFixedSize(68, 68);
  picture_->setCursor(Qt::PointingHandCursor);
  connect(picture_, &QPushButton::clicked, this, [this] {
    // The tile is not disabled during an upload, so the click is dropped here to keep a second
    // picture from being chosen while one is being sent.
    if (!uploading_) startDetached(pickPicture());
  });
  name_ = field(editing_ ? QStringLiteral("เช่น สันคอหมู, นมสด...") : QStringLiteral("เช่น สันคอหมู, นมสด, ไข่ไก่..."), this);
  name_->setObjectName("ingredient_name");
  sku_ = field(QStringLiteral("เช่น ING-001 หรือบาร์โค้ด"), this);
  sku_->setObjectName("ingredient_sku");
  minimum_ = field(QStringLiteral("0"), this);
  minimum_->setObjectName("ingredient_minimum");
  minimum_->setAlignment(Qt::AlignCenter);
  conversion_ = field(QStringLiteral("1"), this);
  conversion_->setObjectName("ingredient_conversion");
  conversion_->setAlignment(Qt::AlignCenter);
  conversion_->setText(QStringLiteral("1"));
  if (editing_) {
    conversion_->hide();  // the edit dialog has no purchase unit
    name_->setText(read::text(ingredient_->value("name")));
    sku_->setText(read::text(ingredient_->value("sku")));
    // prefillNumber() leaves out the thousands commas: 1500 is written as "1500" and stockNumber()
    // reads it back on saving, whereas "1,500" would be read as 0.
    minimum_->setText(read::absent(ingredient_->value("minimum_stock"))
                          ? QStringLiteral("0")
                          : prefillNumber(stockNumber(ingredient_->value("minimum_stock"))));
  }
  auto* body = new QWidget;
  body->setObjectName("editor_body");
  body->setAttribute(Qt::WA_StyledBackground);
  body->setStyleSheet(QStringLiteral("#editor_body{background:white;}"));
  auto* bodyLay = new QVBoxLayout(body);
  bodyLay->setContentsMargins(0, 0, 4, 0);
  bodyLay->setSpacing(10);
  bodyLay->addLayout(ui::row(
      {picture_, ui::space(12), ui::item(ui::column({caption(QStringLiteral("ชื่อวัตถุดิบ *"), body), name_}, 4), 1)}));
  // Holds the rows that rebuild() replaces. The name field and the picture tile sit outside it, so
  // typing and focus in the name are untouched by a rebuild.
  dynamic_ = new QWidget(body);
  dynamicLay_ = new QVBoxLayout(dynamic_);
  dynamicLay_->setContentsMargins(0, 0, 0, 0);
  dynamicLay_->setSpacing(10);
  bodyLay->addWidget(dynamic_);
  bodyLay->addStretch(1);
  // Its header and save button stay in view; the body between them scrolls.
  setProperty(ui::ResponsiveModal::kScrollsItself, true);
  scroll_ = new EditorBodyScroll(body, this);
  lay->addWidget(scroll_, 1);
  error_ = ui::form::label({}, {12, QFont::Bold, ui::colors::kError}, this, ui::form::Fit::Wrap);
  error_->setObjectName("editor_error");
  error_->hide();
  lay->addWidget(error_);
  save_ = ui::form::button(editing_ ? QStringLiteral("บันทึกการแก้ไข") : QStringLiteral("บันทึกวัตถุดิบ"),
                           ui::form::filled(ui::scale::kStone800), this);
  save_->setObjectName("editor_save");
  connect(save_, &QPushButton::clicked, this, [this] { startDetached(save()); });
  if (editing_) {
    delete_ = ui::form::button(QStringLiteral("ลบ"), ui::form::outlined(ui::colors::kError), this);
    delete_->setObjectName("editor_delete");
    connect(delete_, &QPushButton::clicked, this, [this] { startDetached(remove()); });
    lay->addLayout(ui::row({delete_, ui::item(save_, 1)}, 10));
  } else {
    lay->addWidget(save_);
    name_->setFocus();
  }
  rebuild();
}

QList<QVariantMap> IngredientEditorDialog::units() const {
  return hooks_.state ? hooks_.state->units : QList<QVariantMap>();
}
QList<QVariantMap> IngredientEditorDialog::categories() const {
  return hooks_.state ? hooks_.state->categories : QList<QVariantMap>();
}

// When adding, the purchase unit and its factor go too, as the factor counts base units: 12 pieces
// to a carton means nothing once the base is grams. rebuild() comes last, since it draws from
// base_ and purchase_.
void IngredientEditorDialog::chooseBaseUnit(const QVariantMap& unit) {
  base_ = unit;
  if (!editing_) {
    purchase_.reset();
    conversion_->clear();
  }
  rebuild();
}

// Writes the suggested factor over whatever was typed, since that belonged to the previous unit;
// clearing the choice puts back "1". The field is hidden by rebuild() when no unit is chosen.
void IngredientEditorDialog::choosePurchaseUnit(const std::optional<QVariantMap>& unit) {
  purchase_ = unit;
  conversion_->setText(unit ? prefillNumber(suggestedConversion(base_, *unit)) : QStringLiteral("1"));
  rebuild();
}

void IngredientEditorDialog::chooseCategory(const std::optional<QVariantMap>& category) {
  category_ = category;
  rebuild();
}

// Both have to go: a preview left behind would still fill the tile, and an address left behind
// would still be saved. With imageUrl_ unset, the bodies carry a null image_url.
void IngredientEditorDialog::removePicture() {
  preview_.clear();
  imageUrl_.reset();
  rebuild();
}

// Draws the variable part again from the members, so it can be called after a change to them. The
// three kept fields are laid in again with their text; the pickers here are new each time and get
// their selection from category_, purchase_ and base_.
void IngredientEditorDialog::rebuild() {
  clearKeeping(dynamicLay_, {sku_, minimum_, conversion_});
  // The picture tile.
  if (!preview_.isEmpty()) {
    QPixmap px;
    px.loadFromData(preview_);
    picture_->setIcon(QIcon(px));
    picture_->setIconSize(QSize(60, 60));
    picture_->setText({});
  } else {
    picture_->setIcon({});
    picture_->setText(uploading_  ? QStringLiteral("…")
                      : imageUrl_ ? QStringLiteral("🖼")
                                  : QStringLiteral("📷\nใส่รูป"));
  }
  picture_->setStyleSheet(QStringLiteral("QPushButton{background:%1;border:1px dashed %2;border-radius:16px;}")
                              .arg(ui::css(ui::scale::kSlate50), ui::css(ui::scale::kSlate400)));
  // The remove link is held back during an upload, because pickPicture() stores the new address
  // when it arrives and would undo a removal made meanwhile.
  if ((!preview_.isEmpty() || imageUrl_) && !uploading_) {
    auto* clear = link(QStringLiteral("ลบรูป"), dynamic_);
    clear->setObjectName("picture_remove");
    connect(clear, &QPushButton::clicked, this, [this] { removePicture(); });
    dynamicLay_->addWidget(clear, 0, Qt::AlignLeft);
  }
  // Category.
  auto* newCat = link(QStringLiteral("+ สร้างหมวดใหม่"), dynamic_);
  newCat->setObjectName("new_category");
  connect(newCat, &QPushButton::clicked, this, [this] { startDetached(newCategory()); });
  auto* cats = new ui::ChoicePicker(QStringLiteral("เลือกหมวดหมู่วัตถุดิบ"), dynamic_);
  cats->setObjectName("category_combo");
  cats->setMinimumHeight(38);
  // This entry takes index 0, so entry i stands for categoryList.value(i - 1): index 3 is the
  // third category, at position 2, and index 0 clears the choice.
  cats->addItem(QStringLiteral("ไม่ระบุหมวดหมู่"));
  const QList<QVariantMap> categoryList = categories();
  for (const QVariantMap& c : categoryList) {
    cats->addItem(read::text(c.value("name")), c);
    if (category_ && idOf(*category_) == idOf(c)) cats->setCurrentIndex(cats->count() - 1);
  }
  // The handler holds its own copy of the list the entries were made from, so the index keeps its
  // meaning if the state's list is reloaded while the picker is open. activated fires on the
  // user's choice and not on setCurrentIndex().
  connect(cats, &QComboBox::activated, this, [this, categoryList](int i) {
    chooseCategory(i <= 0 ? std::nullopt : std::optional<QVariantMap>(categoryList.value(i - 1)));
  });
  dynamicLay_->addLayout(ui::row({caption(QStringLiteral("หมวดหมู่วัตถุดิบ"), dynamic_), ui::stretch(), newCat}));
  dynamicLay_->addWidget(cats);
  dynamicLay_->addWidget(buildUnitSection());
  // The low-stock box.
  dynamicLay_->addWidget(
      caption(editing_ ? QStringLiteral("แจ้งเตือนสต็อกใกล้หมด") : QStringLiteral("แจ้งเตือนเมื่อสต็อกต่ำกว่า"), dynamic_));
  dynamicLay_->addWidget(
      ui::form::label(editing_ ? QStringLiteral("เมื่อต่ำกว่าจำนวนนี้") : QStringLiteral("เตือนสีแดงในหน้ารายการเมื่อของใกล้หมด"),
                      {11, QFont::Normal, ui::colors::kSlate500}, dynamic_));
  // The symbol beside the field comes from base_, so a change of base unit needs a rebuild to show
  // it; the number typed is kept as it is and not converted.
  dynamicLay_->addLayout(
      ui::row({ui::item(minimum_, 1),
               ui::form::label(read::text(base_.value("symbol")), {13, QFont::Bold, ui::scale::kStone800}, dynamic_)},
              8));
  if (editing_) {
    dynamicLay_->addWidget(caption(QStringLiteral("รหัสสินค้า / SKU (ไม่บังคับ)"), dynamic_));
    dynamicLay_->addWidget(sku_);
  } else {
    auto* toggle = link(
        QStringLiteral("ตั้งค่าเพิ่มเติม (หน่วยสั่งซื้อ, รหัส SKU) ") + (moreOpen_ ? QStringLiteral("▲") : QStringLiteral("▼")),
        dynamic_);
    toggle->setObjectName("more_settings");
    connect(toggle, &QPushButton::clicked, this, [this] {
      moreOpen_ = !moreOpen_;
      rebuild();
    });
    dynamicLay_->addWidget(toggle, 0, Qt::AlignLeft);
    // A kept field that is laid out nowhere would stay on screen at its old place, so visibility
    // is set for each state: the SKU field follows the toggle, the conversion field also needs a
    // purchase unit.
    sku_->setVisible(moreOpen_);
    conversion_->setVisible(moreOpen_ && purchase_);
    if (moreOpen_) {
      dynamicLay_->addWidget(caption(QStringLiteral("รหัสสินค้า / SKU (ไม่บังคับ)"), dynamic_));
      dynamicLay_->addWidget(sku_);
      dynamicLay_->addWidget(caption(QStringLiteral("หน่วยที่ใช้สั่งซื้อ (ถ้าซื้อเป็นลัง/แพ็ค คนละหน่วยกับที่ตัดสต็อก)"), dynamic_));
      auto* buy = new QComboBox(dynamic_);
      buy->setObjectName("purchase_combo");
      buy->setMinimumHeight(38);
      buy->addItem(QStringLiteral("เลือกหน่วยซื้อ (เช่น ลัง, แพ็ค)"));
      const QList<QVariantMap> candidates = purchaseCandidates(base_, units());
      for (const QVariantMap& u : candidates) {
        buy->addItem(unitLabel(u), u);
        if (purchase_ && idOf(*purchase_) == idOf(u)) buy->setCurrentIndex(buy->count() - 1);
      }
      connect(buy, &QComboBox::activated, this, [this, candidates](int i) {
        choosePurchaseUnit(i <= 0 ? std::nullopt : std::optional<QVariantMap>(candidates.value(i - 1)));
      });
      QHBoxLayout* buyRow = ui::row({ui::item(buy, 1)}, 6);
      if (purchase_) {
        auto* clear = link(QStringLiteral("✕"), dynamic_);
        clear->setObjectName("purchase_clear");
        clear->setToolTip(QStringLiteral("ล้างหน่วยซื้อ"));
        connect(clear, &QPushButton::clicked, this, [this] { choosePurchaseUnit(std::nullopt); });
        buyRow->addWidget(clear);
      }
      dynamicLay_->addLayout(buyRow);
      // Reads like "1 carton = [12] pieces": the number typed is how many base units one purchase
      // unit holds, the value sent as conversion_to_base.
      if (purchase_)
        dynamicLay_->addLayout(ui::row(
            {ui::form::label(QStringLiteral("1 ") + read::text(purchase_->value("symbol")) + QStringLiteral(" = "),
                             {13, QFont::Bold, ui::scale::kStone800}, dynamic_),
             ui::item(conversion_, 1),
             ui::form::label(read::text(base_.value("symbol")), {13, QFont::Bold, ui::scale::kStone800}, dynamic_)},
            8));
    }
  }
  // Saving waits for an upload so that the body carries the new address. Deleting needs no
  // address, so an upload does not block it.
  save_->setEnabled(!saving_ && !uploading_ && !deleting_);
  save_->setText(saving_      ? QStringLiteral("กำลังบันทึก...")
                 : uploading_ ? QStringLiteral("กำลังอัปโหลดรูป...")
                 : editing_   ? QStringLiteral("บันทึกการแก้ไข")
                              : QStringLiteral("บันทึกวัตถุดิบ"));
  if (delete_) delete_->setEnabled(!saving_ && !deleting_);
}

// Edit mode returns early with a plain list of units. Add mode offers chips for the quick units
// and opens the full list on request, or by itself when the chosen base unit is not a quick one.
// The list is built first in both modes and then either laid out or hidden.
QWidget* IngredientEditorDialog::buildUnitSection() {
  auto* box = new QWidget(dynamic_);
  auto* lay = new QVBoxLayout(box);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->setSpacing(8);
  const QList<QVariantMap> all = units();
  auto* combo = new QComboBox(box);
  combo->setObjectName("base_unit_combo");
  combo->setMinimumHeight(38);
  for (const QVariantMap& u : all) {
    combo->addItem(unitLabel(u), u);
    if (idOf(u) == idOf(base_)) combo->setCurrentIndex(combo->count() - 1);
  }
  // There is no entry for "none" here, so the index is the position in the list without a shift.
  connect(combo, &QComboBox::activated, this, [this, all](int i) { chooseBaseUnit(all.value(i)); });
  if (editing_) {
    lay->addWidget(caption(QStringLiteral("หน่วยนับพื้นฐาน (หน่วยตัดสต็อก)"), box));
    lay->addWidget(combo);
    return box;
  }
  const bool quick = isQuickUnit(base_);
  QHBoxLayout* head = ui::row({caption(QStringLiteral("หน่วยตัดสต็อก *"), box), ui::stretch()});
  if (allUnitsOpen_ || !quick) {
    auto* own = link(QStringLiteral("+ เพิ่มหน่วยเอง"), box);
    own->setObjectName("new_unit");
    connect(own, &QPushButton::clicked, this, [this] { startDetached(newUnit()); });
    head->addWidget(own);
  }
  lay->addLayout(head);
  auto* chips = new QWidget(box);
  chips->setObjectName("quick_unit_chips");
  // The chips wrap to the dialog's width (four to a row in the wide dialog,
  // fewer on a phone's sheet).
  auto* grid = new ui::FlowLayout(chips, 6, 6);
  grid->setContentsMargins(0, 0, 0, 0);
  for (const QuickUnit& q : quickUnits()) {
    const std::optional<QVariantMap> unit = quickUnitMatch(q, all);
    // A quick unit that the loaded units do not contain gets no chip, as there would be no unit to
    // choose.
    if (!unit) continue;
    auto* c = chip(q.label, idOf(*unit) == idOf(base_), chips);
    c->setObjectName("quick_unit");
    c->setProperty("unit_id", idOf(*unit));
    const QVariantMap u = *unit;
    connect(c, &QPushButton::clicked, this, [this, u] {
      // The flag is cleared first because chooseBaseUnit() rebuilds at once and reads it; the
      // other way round the list would be drawn open.
      allUnitsOpen_ = false;
      chooseBaseUnit(u);
    });
    grid->addWidget(c);
  }
  // This last chip doubles as the display of a less common choice: with a base unit that is not a
  // quick one it carries that unit's label and looks selected, otherwise it invites a choice from
  // the full list.
  auto* other = chip((quick ? QStringLiteral("+ หน่วยอื่น...") : unitLabel(base_)) +
                         (allUnitsOpen_ ? QStringLiteral(" ▲") : QStringLiteral(" ▼")),
                     !quick || allUnitsOpen_, chips);
  other->setObjectName("other_unit_chip");
  connect(other, &QPushButton::clicked, this, [this] {
    allUnitsOpen_ = !allUnitsOpen_;
    rebuild();
  });
  grid->addWidget(other);
  lay->addWidget(chips);
  if (allUnitsOpen_ || !quick) {
    lay->addWidget(
        ui::form::label(QStringLiteral("เลือกจากหน่วยทั้งหมดในระบบ"), {11, QFont::Normal, ui::colors::kSlate500}, box));
    lay->addWidget(combo);
  } else {
    // The combo is already a child of box but in no layout, so unless hidden it would appear over
    // the other rows at the box's corner.
    combo->hide();
  }
  return box;
}

// stockNumber() turns blank, unreadable and comma-grouped text into 0, so the one test also
// refuses "", "abc" and "1,000" as a factor. It applies only with a purchase unit chosen; the
// minimum stock is not checked, and a blank one is saved as 0.
std::optional<QString> IngredientEditorDialog::validate() const {
  if (name_->text().trimmed().isEmpty()) return kNameRequired;
  if (!editing_ && purchase_ && stockNumber(conversion_->text()) <= 0) return kConversionRequired;
  return std::nullopt;
}

// A chosen purchase unit goes out as the single entry of units, marked as the default; otherwise
// the array is empty. The SKU and the purchase unit are sent even when the extra settings are
// folded away, because folding hides the fields and keeps their values.
IngredientBody IngredientEditorDialog::createBody() const {
  QJsonArray unitList;
  if (purchase_) {
    unitList.append(QJsonDocument::fromJson(bodyJson({{"unit_id", QJsonValue::fromVariant(purchase_->value("id"))},
                                                      {"conversion_to_base", stockNumber(conversion_->text())},
                                                      {"is_default_purchase_unit", true}}))
                        .object());
  }
  return {{"name", name_->text().trimmed()},
          {"sku", sku_->text().trimmed()},
          {"category_id", category_ ? QJsonValue::fromVariant(category_->value("id")) : QJsonValue()},
          {"base_unit_id", QJsonValue::fromVariant(base_.value("id"))},
          {"minimum_stock", stockNumber(minimum_->text())},
          {"allow_negative", true},
          {"image_url", imageUrl_ ? QJsonValue(*imageUrl_) : QJsonValue()},
          {"units", unitList}};
}

// Unlike createBody() this sends names beside the ids for category and base unit, and neither
// units nor allow_negative. base_unit takes the symbol, then the name if the symbol is empty, then
// null; an unset category or picture is sent as null.
IngredientBody IngredientEditorDialog::updateBody() const {
  const QString symbol = read::text(base_.value("symbol"));
  return {{"id", QJsonValue::fromVariant(ingredient_.value_or(QVariantMap()).value("id"))},
          {"name", name_->text().trimmed()},
          {"sku", sku_->text().trimmed()},
          {"category_id", category_ ? QJsonValue::fromVariant(category_->value("id")) : QJsonValue()},
          {"category", category_ ? QJsonValue::fromVariant(category_->value("name")) : QJsonValue()},
          {"base_unit_id", base_.contains("id") ? QJsonValue::fromVariant(base_.value("id")) : QJsonValue()},
          {"base_unit", !symbol.isEmpty()        ? QJsonValue(symbol)
                        : base_.contains("name") ? QJsonValue::fromVariant(base_.value("name"))
                                                 : QJsonValue()},
          {"minimum_stock", stockNumber(minimum_->text())},
          {"image_url", imageUrl_ ? QJsonValue(*imageUrl_) : QJsonValue()}};
}

// Runs check, request and outcome in that order. saving_ is set before rebuild(), which disables
// both buttons, so a second click cannot send again while the answer is awaited; failure clears
// it, success leaves it set as the modal closes. If the dialog is gone when the answer comes,
// nothing of it is touched.
QCoro::Task<> IngredientEditorDialog::save() {
  QPointer<IngredientEditorDialog> self(this);
  if (const auto problem = validate()) {
    error_->setText(*problem);
    error_->show();
    co_return;
  }
  saving_ = true;
  error_->hide();
  rebuild();
  try {
    if (editing_) {
      auto job = IngredientApiService::update(updateBody());
      co_await std::move(job);
    } else {
      auto job = IngredientApiService::create(createBody());
      co_await std::move(job);
    }
    if (!self) co_return;
    if (editing_) AppToast::success(this, kSaved);
    ui::ResponsiveModal::finish(this, true);
  } catch (const std::exception& e) {
    if (!self) co_return;
    saving_ = false;
    // A create whose answer was lost may be made: the list behind shows it,
    // and save again goes under the same key.
    const auto* own = dynamic_cast<const IngredientApiError*>(&e);
    const bool unknown = !editing_ && own && own->mayHaveBeenTaken();
    error_->setText(unknown ? IngredientReceiptOutbox::kNoAnswer : withoutExceptionPrefix(failureText(e)));
    error_->show();
    rebuild();
    // co_await is not allowed inside a catch handler, so the reload is started detached; the
    // dialog does not wait for it.
    if (unknown && hooks_.state) startDetached(hooks_.state->load());
  }
}

// Asks first and sends nothing unless the answer is yes. deleting_ then disables both buttons
// until the reply comes; a failure clears it and leaves the dialog open with the reason in the
// error line.
QCoro::Task<> IngredientEditorDialog::remove() {
  QPointer<IngredientEditorDialog> self(this);
  // The kit's question lies on the window's overlay, so the editor (or its
  // window) may go while it is open: then nothing is deleted.
  auto asked = ui::form::confirm(
      this, ui::form::glyphMark(ui::Glyph::Delete, ui::colors::kError, ui::scale::kRed50, 40, 11, 20),
      QStringLiteral("ยืนยันการลบวัตถุดิบ"),
      QStringLiteral("คุณแน่ใจหรือไม่ว่าต้องการลบ \"") + name_->text() + QStringLiteral("\"?"), QStringLiteral("ยกเลิก"),
      QStringLiteral("ลบวัตถุดิบ"), QStringLiteral("ingredient_delete_question"));
  const bool yes = co_await std::move(asked);
  if (!self || !yes) co_return;
  deleting_ = true;
  rebuild();
  try {
    auto job = IngredientApiService::deleteIngredient(read::text(ingredient_->value("id")));
    co_await std::move(job);
    if (!self) co_return;
    AppToast::success(this, kDeleted);
    ui::ResponsiveModal::finish(this, true);
  } catch (const std::exception& e) {
    if (!self) co_return;
    deleting_ = false;
    error_->setText(withoutExceptionPrefix(failureText(e)));
    error_->show();
    rebuild();
  }
}

// Chains source, file, crop and upload. A step among the first three that yields no value ends the
// chain with the dialog as it was. The preview is shown before the upload, which needs
// hooks_.state, and uploading_ keeps Save off until the address is in imageUrl_ or the upload has
// failed.
QCoro::Task<> IngredientEditorDialog::pickPicture() {
  QPointer<IngredientEditorDialog> self(this);
  auto sourceJob = ui::ImageCropperHelper::showSourcePicker(
      this, QStringLiteral("เลือกรูปภาพวัตถุดิบ"), QStringLiteral("เลือกถ่ายภาพด้วยกล้อง หรือเลือกจากคลังรูปภาพในเครื่อง"));
  const std::optional<ui::ImageSource> source = co_await std::move(sourceJob);
  if (!self || !source) co_return;
  auto pickJob = ui::ImageCropperHelper::pickImage(this, *source);
  const std::optional<QString> file = co_await std::move(pickJob);
  if (!self || !file) co_return;
  auto cropJob = ui::ImageCropperHelper::cropAndProcessImage(this, *file, QStringLiteral("ครอปรูปวัตถุดิบ (1:1)"), 1.0);
  const std::optional<ui::ProcessedImage> processed = co_await std::move(cropJob);
  if (!self || !processed || !hooks_.state) co_return;
  preview_ = processed->bytes;
  uploading_ = true;
  rebuild();
  auto up = hooks_.state->uploadProcessedImage(processed->bytes, processed->fileName, processed->mediaType);
  const std::optional<QString> address = co_await std::move(up);
  if (!self) co_return;
  uploading_ = false;
  if (address) {
    imageUrl_ = *address;
    AppToast::success(this, QStringLiteral("อัปโหลดรูปภาพสำเร็จ!"));
  } else {
    AppToast::error(this, QStringLiteral("อัปโหลดรูปภาพไม่สำเร็จ กรุณาลองใหม่"));
  }
  rebuild();
}

// The category the hook returns is chosen at once; no value leaves the present choice alone.
// Failures come as a toast, not in the editor's error line, which save() and remove() use.
QCoro::Task<> IngredientEditorDialog::newCategory() {
  QPointer<IngredientEditorDialog> self(this);
  if (!hooks_.createCategory) co_return;
  try {
    auto job = hooks_.createCategory();
    const std::optional<QVariantMap> made = co_await std::move(job);
    if (self && made) chooseCategory(made);
  } catch (const std::exception& e) {
    if (self) AppToast::error(this, withoutExceptionPrefix(failureText(e)));
  }
}

// Works like newCategory(), but the choice goes through chooseBaseUnit(), so when adding, a
// purchase unit picked earlier is dropped with its factor.
QCoro::Task<> IngredientEditorDialog::newUnit() {
  QPointer<IngredientEditorDialog> self(this);
  if (!hooks_.createUnit) co_return;
  try {
    auto job = hooks_.createUnit();
    const std::optional<QVariantMap> made = co_await std::move(job);
    if (self && made) chooseBaseUnit(*made);
  } catch (const std::exception& e) {
    if (self) AppToast::error(this, withoutExceptionPrefix(failureText(e)));
  }
}

// --- the category and unit dialogs ----------------------------------------------

namespace {
// Builds a prompt with one line edit for each label and hint pair and finishes the modal with the
// trimmed texts in the same order. Closing or cancelling passes no texts, which the callers treat
// as no answer. The widget is made without a parent and handed to showResponsiveModal() by the
// callers.
QWidget* namesDialog(const QString& emoji, const QString& title, const QList<QPair<QString, QString>>& fields,
                     bool requireAll, bool withCancel = false) {
  auto* w = new QWidget;
  w->setObjectName("names_dialog");
  w->setAttribute(Qt::WA_StyledBackground);
  w->setStyleSheet(QStringLiteral("#names_dialog{background:white;}"));
  const ui::form::Header head = ui::form::header(w, ui::form::emojiMark(emoji, ui::scale::kEmerald50), title, {}, {},
                                                 QStringLiteral("dialog_close"));
  QObject::connect(head.close, &QPushButton::clicked, w, [w] { ui::ResponsiveModal::finish(w); });
  auto* lay = new QVBoxLayout(w);
  lay->setContentsMargins(20, 18, 20, 18);
  lay->setSpacing(8);
  lay->addLayout(head.layout);
  QList<QLineEdit*> edits;
  for (const auto& [label, hint] : fields) {
    lay->addWidget(caption(label, w));
    auto* e = field(hint, w);
    e->setObjectName(QStringLiteral("names_field_%1").arg(edits.size()));
    lay->addWidget(e);
    edits << e;
  }
  auto* create = ui::form::button(QStringLiteral("สร้าง"), ui::form::filled(ui::scale::kStone800), w);
  create->setObjectName("names_create");
  QObject::connect(create, &QPushButton::clicked, w, [w, edits, requireAll] {
    QStringList texts;
    for (QLineEdit* e : edits) texts << e->text().trimmed();
    // Does nothing while a field is blank, so the prompt stays open; QString() compares equal to
    // an empty text, which is what trimmed blanks become.
    if (requireAll && texts.contains(QString())) return;
    ui::ResponsiveModal::finish(w, texts);
  });
  if (withCancel) {
    auto* cancel =
        ui::form::button(QStringLiteral("ยกเลิก"), ui::form::outlined(ui::scale::kSlate600, ui::scale::kSlate200), w);
    cancel->setObjectName("names_cancel");
    QObject::connect(cancel, &QPushButton::clicked, w, [w] { ui::ResponsiveModal::finish(w); });
    lay->addLayout(ui::row({ui::item(cancel, 1), ui::item(create, 1)}, 10));
  } else {
    lay->addWidget(create);
  }
  if (!edits.isEmpty()) edits.first()->setFocus();
  return w;
}
}  // namespace

// Built without requireAll, so pressing create on a blank name closes the prompt; that and a
// cancelled prompt both come back as no value.
QCoro::Task<std::optional<QString>> askCategoryName(QWidget* context) {
  auto job = ui::showResponsiveModal(
      context,
      [] {
        return namesDialog(QStringLiteral("🗂"), QStringLiteral("สร้างหมวดหมู่วัตถุดิบ"),
                           {{QStringLiteral("ชื่อหมวดหมู่"), QStringLiteral("เช่น เนื้อสัตว์ ผัก เครื่องปรุง")}}, false);
      },
      400);
  const QVariant v = co_await std::move(job);
  const QStringList texts = v.toStringList();
  if (texts.isEmpty() || texts.first().isEmpty()) co_return std::nullopt;
  co_return texts.first();
}

// The first of the pair is the unit's name, the second its short form. The prompt requires both,
// so a blank one cannot arrive here.
QCoro::Task<std::optional<QPair<QString, QString>>> askReceiveUnitNames(QWidget* context) {
  auto job = ui::showResponsiveModal(
      context,
      [] {
        return namesDialog(QStringLiteral("📏"), QStringLiteral("สร้างหน่วยรับเข้าใหม่"),
                           {{QStringLiteral("ชื่อหน่วย"), QStringLiteral("เช่น ถุง ลัง กำ กระสอบ")},
                            {QStringLiteral("ชื่อย่อที่แสดง"), QString()}},
                           true, true);
      },
      400);
  const QVariant v = co_await std::move(job);
  const QStringList texts = v.toStringList();
  // Two fields give exactly two texts; a prompt closed without an answer gives none and is turned
  // into no value.
  if (texts.size() != 2) co_return std::nullopt;
  co_return QPair<QString, QString>(texts.at(0), texts.at(1));
}

// Differs from askReceiveUnitNames() in its wording, the hint for the short name and the absent
// cancel button; closing from the header has the same effect as cancelling there.
QCoro::Task<std::optional<QPair<QString, QString>>> askUnitNames(QWidget* context) {
  auto job = ui::showResponsiveModal(
      context,
      [] {
        return namesDialog(QStringLiteral("📏"), QStringLiteral("สร้างหน่วยใหม่"),
                           {{QStringLiteral("ชื่อหน่วย"), QStringLiteral("เช่น กำ ถุง ลัง กระสอบ")},
                            {QStringLiteral("ชื่อย่อที่แสดง"), QStringLiteral("เช่น กำ / ถุง / ลัง")}},
                           true);
      },
      400);
  const QVariant v = co_await std::move(job);
  const QStringList texts = v.toStringList();
  if (texts.size() != 2) co_return std::nullopt;
  co_return QPair<QString, QString>(texts.at(0), texts.at(1));
}

}  // namespace qv::ingredients
