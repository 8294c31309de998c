#include "menu/add_product_modal.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QStandardItemModel>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/start_detached.h"
#include "core/value_reader.h"
#include "menu/editor_parts.h"
#include "menu/menu_log.h"
#include "menu/menu_palette.h"
#include "ui/app_icons.h"
#include "ui/app_toast.h"
#include "ui/responsive_modal.h"
#include "ui/theme_tokens.h"

namespace qv::menu {

namespace {

QLabel* fieldLabel(const QString& text, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  l->setFont(ui::appFont(13, QFont::DemiBold));
  l->setStyleSheet(QStringLiteral("color:%1;").arg(ui::css(menu_palette::kStone700)));
  return l;
}

}  // namespace

AddProductModal::AddProductModal(Params params, QWidget* parent)
    : QWidget(parent), params_(std::move(params)), choices_(categoryChoices(params_.categories)) {
  setObjectName(QStringLiteral("add_product_modal"));
  setAttribute(Qt::WA_TranslucentBackground);
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(24, 20, 24, 20);
  lay->setSpacing(12);

  const EditorHeader header = editorHeader(
      this, ui::Glyph::Restaurant, QColor::fromRgba(ui::colors::kInfo), QColor::fromRgba(menu_palette::kBlue50),
      QStringLiteral("สร้างเมนูอาหาร"), QStringLiteral("จัดการรายละเอียดสินค้าและราคา"), QStringLiteral("add_product_close"));
  connect(header.close, &QAbstractButton::clicked, this, [this] {
    if (!saving_) ui::ResponsiveModal::finish(this);
  });
  lay->addLayout(header.layout);

  lay->addWidget(fieldLabel(QStringLiteral("ชื่อเมนูอาหาร *"), this));
  name_ = editorLineField(QStringLiteral("food_name"), QStringLiteral("เช่น ข้าวกะเพราหมูสับ, ชาเขียวนมสด"), this);
  lay->addWidget(name_);

  lay->addWidget(fieldLabel(QStringLiteral("หมวดหมู่สินค้า *"), this));
  category_ = new QComboBox(this);
  category_->setObjectName(QStringLiteral("food_category"));
  category_->setEditable(true);
  category_->setInsertPolicy(QComboBox::NoInsert);
  category_->setFont(ui::appFont(14));
  category_->setStyleSheet(editorFieldStyle());
  category_->lineEdit()->setPlaceholderText(QStringLiteral("พิมพ์ชื่อหมวดหมู่ เช่น เครื่องดื่ม, ข้าว, ของทานเล่น"));
  category_->setToolTip(QStringLiteral("เลือกจากหมวดหมู่ที่มี"));
  fillCategoryBox(category_, choices_);
  category_->setCurrentIndex(-1);
  category_->lineEdit()->clear();
  // Typing selects the category of that name, or none for a new name.
  connect(category_->lineEdit(), &QLineEdit::textEdited, this,
          [this](const QString& text) { selectedCategoryId_ = categoryIdForName(choices_, text); });
  connect(category_, qOverload<int>(&QComboBox::activated), this, [this](int index) {
    const QString id = category_->itemData(index).toString();
    if (id.isEmpty()) return;
    selectedCategoryId_ = id;
  });
  if (params_.preselectedCategoryId) {
    for (int i = 0; i < category_->count(); ++i)
      if (category_->itemData(i).toString() == *params_.preselectedCategoryId) {
        category_->setCurrentIndex(i);
        selectedCategoryId_ = *params_.preselectedCategoryId;
      }
  }
  lay->addWidget(category_);

  auto* priceHead = new QHBoxLayout;
  priceHead->addWidget(fieldLabel(QStringLiteral("กำหนดราคาอาหาร"), this), 1);
  auto* unit = new QLabel(QStringLiteral("บาท (THB)"), this);
  unit->setStyleSheet(QStringLiteral("color:%1;").arg(ui::css(menu_palette::kStone500)));
  priceHead->addWidget(unit);
  lay->addLayout(priceHead);
  auto* prices = new QGridLayout;
  prices->setHorizontalSpacing(10);
  price_ = editorLineField(QStringLiteral("food_price"), QStringLiteral("0"), this, true);
  special_ = editorLineField(QStringLiteral("food_price_special"), QStringLiteral("0"), this, true);
  jumbo_ = editorLineField(QStringLiteral("food_price_jumbo"), QStringLiteral("0"), this, true);
  const QList<std::pair<QString, QLineEdit*>> priceFields{
      {QStringLiteral("ปกติ *"), price_}, {QStringLiteral("พิเศษ (+)"), special_}, {QStringLiteral("จัมโบ้ (+)"), jumbo_}};
  for (int i = 0; i < priceFields.size(); ++i) {
    prices->addWidget(fieldLabel(priceFields[i].first, this), 0, i);
    prices->addWidget(priceFields[i].second, 1, i);
  }
  lay->addLayout(prices);

  auto* flags = new QHBoxLayout;
  recommended_ = new QCheckBox(QStringLiteral("เมนูแนะนำ"), this);
  recommended_->setObjectName(QStringLiteral("food_recommended"));
  available_ = new QCheckBox(QStringLiteral("เปิดขาย"), this);
  available_->setObjectName(QStringLiteral("food_available"));
  available_->setChecked(true);
  connect(available_, &QCheckBox::toggled, this,
          [this](bool on) { available_->setText(on ? QStringLiteral("เปิดขาย") : QStringLiteral("ปิดการขาย")); });
  flags->addWidget(recommended_);
  flags->addWidget(available_);
  flags->addStretch(1);
  lay->addLayout(flags);
  lay->addStretch(1);

  saveButton_ = new QPushButton(QStringLiteral("บันทึกและอัปเดต"), this);
  saveButton_->setObjectName(QStringLiteral("food_save"));
  saveButton_->setCursor(Qt::PointingHandCursor);
  saveButton_->setFont(ui::appFont(15, QFont::DemiBold, "Kanit"));
  saveButton_->setMinimumHeight(46);
  saveButton_->setStyleSheet(QStringLiteral("QPushButton{background:%1;color:white;border:none;border-radius:14px;}"
                                            "QPushButton:disabled{background:%2;}")
                                 .arg(ui::css(menu_palette::kStone800), ui::css(menu_palette::kStone400)));
  connect(saveButton_, &QPushButton::clicked, this, [this] { startDetached(save()); });
  lay->addWidget(saveButton_);
}

FoodFields AddProductModal::fields() const {
  FoodFields f;
  f.name = name_->text();
  f.categoryText = category_->currentText();
  f.selectedCategoryId = selectedCategoryId_;
  f.price = price_->text();
  f.priceSpecial = special_->text();
  f.priceJumbo = jumbo_->text();
  f.isRecommended = recommended_->isChecked();
  f.isAvailable = available_->isChecked();
  return f;
}

void AddProductModal::setSaving(bool saving) {
  saving_ = saving;
  saveButton_->setEnabled(!saving);
  saveButton_->setText(saving ? QStringLiteral("กำลังบันทึก...") : QStringLiteral("บันทึกและอัปเดต"));
}

QCoro::Task<> AddProductModal::save() {
  if (saving_) co_return;
  const FoodFields f = fields();
  if (!foodFieldsComplete(f)) {
    ::AppToast::warning(this, QStringLiteral("กรุณากรอกชื่อ หมวดหมู่ และราคาให้ครบ"));
    co_return;
  }
  QPointer<AddProductModal> guard(this);
  setSaving(true);
  auto onSave = params_.onSave;
  bool saved = false;
  bool failed = false;
  try {
    if (onSave) {
      auto job = onSave(buildFoodProduct(f));
      saved = co_await std::move(job);
    }
  } catch (const std::exception& e) {
    qCWarning(lcMenu).noquote() << "[Menu] Saving the product failed:" << e.what();
    failed = true;
  }
  if (!guard) co_return;
  if (failed) ::AppToast::error(this, QStringLiteral("บันทึกสินค้าไม่สำเร็จ กรุณาลองใหม่อีกครั้ง"));
  if (failed || !saved) {
    setSaving(false);
    co_return;
  }
  ui::ResponsiveModal::finish(this);
}

void AddProductModal::paintEvent(QPaintEvent*) { paintEditorCard(this); }

}  // namespace qv::menu
