/*
 * Two dialogs in which a menu editor creates or changes a group of choices: one for free options,
 * one for priced toppings. Their shared base reads the starting group into a name field and
 * choices_, draws a row per choice and runs the choice dialog, whose result changes choices_ and
 * redraws the rows. The derived constructors make the title, name block and foot, then call
 * build(), which must come last. The option editor only closes with a result map for its opener,
 * while the topping editor sends its save or delete to the server first and closes on success. The
 * waiting steps are coroutines that hold a QPointer to the editor and check it before touching
 * members again.
 */
#include "menu/widgets/group_editors.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/start_detached.h"
#include "core/value_reader.h"
#include "menu/editor_parts.h"
#include "menu/group_editor_rules.h"
#include "menu/menu_log.h"
#include "ui/colour_scale.h"
#include "menu/product_editor_api.h"
#include "ui/app_toast.h"
#include "ui/glyph_tile.h"
#include "ui/progress_ring.h"
#include "ui/responsive_modal.h"
#include "ui/layout.h"
#include "ui/theme_tokens.h"
#include "ui/widgets/form_kit.h"
#include "ui/widgets/notice_card.h"

namespace qv::menu {

namespace {

using ui::form::TextLook;

// Turns the list into compact JSON so that two lists can be compared as text. QVariantMap keeps
// its keys sorted, so the order in which a choice's fields were set makes no difference, but the
// order of the choices does.
QString choicesJson(const QVariantList& choices) {
  return QString::fromUtf8(QJsonDocument::fromVariant(choices).toJson(QJsonDocument::Compact));
}

// Pass `close` to receive the header's close button and connect it. With null the header gets an
// empty button name and nothing is handed back, as in the topping editor, whose way out is its
// cancel button.
QWidget* titleRow(ui::Glyph glyph, const QString& title, QToolButton** close, QWidget* parent) {
  auto* row = new QWidget(parent);
  ui::form::HeaderLook look;
  look.title = TextLook(17, QFont::DemiBold, ui::scale::kStone800, QStringLiteral("Sarabun"));
  look.titleFit = ui::form::Fit::Natural;
  look.alignMarkTop = false;
  look.alignEndTop = false;
  look.toolClose = true;
  look.closeInk = ui::scale::kStone500;
  const ui::form::Header head =
      ui::form::header(row, ui::form::glyphMark(glyph, ui::scale::kStone800, ui::scale::kStone100, 40, 12, 20), title,
                       {}, look, close ? QStringLiteral("group_editor_close") : QString());
  row->setLayout(head.layout);
  head.title->setObjectName(QStringLiteral("group_editor_title"));
  if (close) *close = head.toolClose;
  return row;
}

}  // namespace

// ------------------------------------------------------------------- base

GroupEditorBase::GroupEditorBase(QString brandId, std::optional<QVariantMap> initialGroup, QWidget* parent)
    : QWidget(parent), brandId_(std::move(brandId)), initialGroup_(std::move(initialGroup)) {
  // The card is painted by paintEvent with round corners; without this attribute the widget's own
  // ground could fill the corners outside the card.
  setAttribute(Qt::WA_TranslucentBackground);
  // Only a real variant list is taken over. A missing key or a value of another type leaves
  // choices_ empty, and the editor starts as if the group had no choices.
  if (initialGroup_ && initialGroup_->value("choices").typeId() == QMetaType::QVariantList)
    choices_ = initialGroup_->value("choices").toList();
  // Made here and not in build(), because the derived constructors set its placeholder and place
  // it in their name block before build() runs.
  name_ = editorLineField(QStringLiteral("group_name"), QString(), this);
  if (initialGroup_ && !read::absent(initialGroup_->value("name")))
    name_->setText(read::text(initialGroup_->value("name")));
  count_ = ui::form::pill(QString(), ui::scale::kStone700, ui::scale::kStone100, this);
  count_->setObjectName(QStringLiteral("group_choice_count"));
  addChoice_ = ui::form::button(
      QStringLiteral("เพิ่มตัวเลือก"),
      [] {
        ui::form::ButtonLook look = ui::form::outlined(ui::scale::kStone800, ui::scale::kStone300);
        look.height = 34;
        look.icon = ui::Glyph::Plus;
        return look;
      }(),
      this);
  addChoice_->setObjectName(QStringLiteral("group_add_choice"));
  connect(addChoice_, &QPushButton::clicked, this, [this] { startDetached(openChoiceDialog()); });
}

// Stacks the title, the scrolling body and the foot. It must be called from the derived
// constructor: the rows it draws need the derived placeholder, hint and trailing widgets, and a
// call from the base constructor would not reach those overrides. Since it also creates list_ and
// scroll_, neither refreshChoices() nor the choice dialog may run before it.
void GroupEditorBase::build(QWidget* title, QWidget* nameBlock, QWidget* buttonRow) {
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(20, 18, 20, 16);
  lay->setSpacing(12);
  lay->addWidget(title);
  scroll_ = editorScroll(this, QStringLiteral("group_editor_scroll"), ui::scale::kWhite);
  // Made without a parent because the scroll area takes ownership in setWidget() below.
  auto* body = new QWidget;
  body->setAutoFillBackground(false);
  auto* bodyLay = new QVBoxLayout(body);
  bodyLay->setContentsMargins(0, 0, 4, 0);
  bodyLay->setSpacing(10);
  bodyLay->addWidget(nameBlock);
  auto* line = new QFrame(body);
  line->setFixedHeight(1);
  line->setStyleSheet(QStringLiteral("background:%1;").arg(ui::css(ui::scale::kStone200)));
  bodyLay->addWidget(line);
  auto* head = new QHBoxLayout;
  head->addWidget(editorText(QStringLiteral("รายการย่อยในกลุ่ม"), 14, QFont::DemiBold, ui::scale::kStone800, body));
  head->addWidget(count_);
  head->addStretch(1);
  head->addWidget(addChoice_);
  bodyLay->addLayout(head);
  auto* listBox = new QFrame(body);
  listBox->setObjectName(QStringLiteral("group_choice_list"));
  listBox->setStyleSheet(QStringLiteral("#group_choice_list{background:%1;border:1px solid %2;border-radius:14px;}")
                             .arg(ui::css(ui::scale::kStone50), ui::css(ui::scale::kStone200)));
  list_ = new QVBoxLayout(listBox);
  list_->setContentsMargins(6, 6, 6, 6);
  list_->setSpacing(0);
  bodyLay->addWidget(listBox);
  bodyLay->addStretch(1);
  scroll_->setWidget(body);
  // The stretch gives all spare height to the scroll area, so the title and foot stay in view
  // however long the list grows.
  lay->addWidget(scroll_, 1);
  lay->addWidget(buttonRow);
  refreshChoices();
  setMinimumHeight(460);
}

// Rebuilds the count and all rows from choices_. Call it after every change to the list: the rows
// carry their index, and old rows would open the wrong choice once something before them is
// removed.
void GroupEditorBase::refreshChoices() {
  ui::clearLayout(list_);
  count_->setText(QStringLiteral("%1 รายการ").arg(choices_.size()));
  QWidget* box = list_->parentWidget();
  // An empty list shows a hint in place of rows, in the same box, and ends here.
  if (choices_.isEmpty()) {
    ui::form::NoticeLook look;
    look.title = {14, QFont::DemiBold, ui::scale::kStone700, QStringLiteral("Sarabun")};
    look.message = {12.5, QFont::Normal, ui::scale::kStone500, QStringLiteral("Sarabun")};
    look.titleFit = ui::form::Fit::OneLine;
    look.messageFit = ui::form::Fit::Wrap;
    look.padding = QMargins(10, 16, 10, 16);
    look.centred = false;
    auto* empty = ui::form::notice(QStringLiteral("group_choices_empty"),
                                   {ui::form::glyphMark(placeholderGlyph(), ui::scale::kStone400, 0, 36, 0, 28),
                                    QStringLiteral("ยังไม่มีรายการย่อยในกลุ่มนี้"), emptyHint()},
                                   look, box);
    list_->addWidget(empty);
    return;
  }
  for (qsizetype i = 0; i < choices_.size(); ++i) {
    // The divider goes before each row but the first, so three choices get two lines and none
    // hangs at the bottom.
    if (i > 0) {
      auto* line = new QFrame(box);
      line->setFixedHeight(1);
      line->setStyleSheet(QStringLiteral("background:%1;").arg(ui::css(ui::scale::kStone200)));
      list_->addWidget(line);
    }
    const QVariantMap choice = read::map(choices_[i]);
    // The whole row is one flat button with the drawn row laid inside it, so a tap anywhere on it
    // opens the choice.
    auto* button = new QPushButton(box);
    button->setObjectName(QStringLiteral("group_choice_%1").arg(i));
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton{border:none;text-align:left;}"));
    auto* h = new QVBoxLayout(button);
    h->setContentsMargins(0, 0, 0, 0);
    QWidget* row = choiceRow(choice, rowPictureSide(), placeholderGlyph(), choiceTrailing(choice), button);
    // Without this the picture and labels lying over the button would take the mouse events and
    // the button would not be clicked.
    row->setAttribute(Qt::WA_TransparentForMouseEvents);
    h->addWidget(row);
    // A push button works out its size from its own text and icon, not from a layout inside it, so
    // the height must be set by hand: a picture of 40 would give 54.
    button->setMinimumHeight(rowPictureSide() + 14);
    // The index is captured by value and stays right only until the list changes, which is why
    // refreshChoices() makes new buttons each time.
    connect(button, &QPushButton::clicked, this, [this, i] { startDetached(openChoiceDialog(i)); });
    list_->addWidget(button);
  }
}

// Runs the choice dialog and applies its answer to choices_. With a valid index it edits that
// choice; with none, or one out of range, it starts from an empty map and works as an add. The
// change stays in the editor until the group itself is submitted.
QCoro::Task<> GroupEditorBase::openChoiceDialog(std::optional<qsizetype> editIndex) {
  QPointer<GroupEditorBase> self(this);
  std::optional<QVariantMap> edited;
  if (editIndex && *editIndex >= 0 && *editIndex < choices_.size()) edited = read::map(choices_[*editIndex]);
  const bool editing = edited.has_value();
  // The looks, the picture picker and the delete question come from the derived editor, so one
  // flow serves both kinds of group.
  auto job =
      runChoiceDialog(this, choiceLook(editing), edited.value_or(QVariantMap()), picker(), choiceDeleteQuestion());
  const std::optional<ChoiceDialogResult> r = co_await std::move(job);
  // The editor may have been destroyed while the dialog was open, and then no member may be
  // touched. No result means the dialog was left without saving or deleting, so the list stays as
  // it is.
  if (!self || !r) co_return;
  // Deleting needs an existing choice; in add mode a delete answer changes nothing.
  if (r->action == ChoiceDialogResult::Action::Delete) {
    if (editing) choices_.removeAt(*editIndex);
  } else if (editing) {
    // The index was checked before the wait, so the list must not be changed by anything else
    // while the dialog is open.
    choices_[*editIndex] = choiceFrom(edited, *r);
  } else {
    choices_.append(choiceFrom(std::nullopt, *r));
  }
  refreshChoices();
  // A new choice is appended and may lie below the visible part, so the view moves to it. Edits
  // and deletions do not ask for this move.
  if (!editing && r->action == ChoiceDialogResult::Action::Save) glideToEnd(scroll_);
}

void GroupEditorBase::paintEvent(QPaintEvent*) { paintDialogCard(this); }

// ------------------------------------------------------------ option group

AddOptionGroupModal::AddOptionGroupModal(QString brandId, std::optional<QVariantMap> initialGroup, QWidget* parent)
    : GroupEditorBase(std::move(brandId), std::move(initialGroup), parent) {
  setObjectName(QStringLiteral("add_option_group_modal"));
  // Only the exact string "multiple" selects that type. A missing value, another spelling such as
  // "Multiple" or a value that is not a string gives "single".
  groupType_ = initialGroup_ && initialGroup_->value("type").typeId() == QMetaType::QString &&
                       initialGroup_->value("type").toString() == QLatin1String("multiple")
                   ? QStringLiteral("multiple")
                   : QStringLiteral("single");
  // Only a real boolean true counts. The text "true" or the number 1 leaves the group optional.
  required_ = initialGroup_ && initialGroup_->value("required").typeId() == QMetaType::Bool &&
              initialGroup_->value("required").toBool();
  QToolButton* close = nullptr;
  QWidget* title =
      titleRow(ui::Glyph::Tune, isEditMode() ? QStringLiteral("แก้ไขกลุ่มตัวเลือกเสริม") : QStringLiteral("เพิ่มกลุ่มตัวเลือกเสริม"),
               &close, this);
  // The close button and the cancel button below both close without a result and without asking,
  // so edits made here are dropped.
  connect(close, &QToolButton::clicked, this, [this] { ui::ResponsiveModal::finish(this); });

  auto* nameBlock = new QWidget(this);
  auto* nb = new QVBoxLayout(nameBlock);
  nb->setContentsMargins(0, 0, 0, 0);
  nb->setSpacing(8);
  nb->addWidget(editorText(QStringLiteral("ชื่อกลุ่มตัวเลือก *"), 13, QFont::DemiBold, ui::scale::kStone700, nameBlock));
  name_->setPlaceholderText(QStringLiteral("เช่น ระดับความหวาน, ประเภทเส้น, ขนาด"));
  nb->addWidget(name_);
  auto* selector = new QHBoxLayout;
  selector->setSpacing(6);
  single_ = new QPushButton(QStringLiteral("เลือกได้ 1 อย่าง"), nameBlock);
  single_->setObjectName(QStringLiteral("group_type_single"));
  multiple_ = new QPushButton(QStringLiteral("เลือกได้หลายอย่าง"), nameBlock);
  multiple_->setObjectName(QStringLiteral("group_type_multiple"));
  requiredToggle_ = new QPushButton(QStringLiteral("จำเป็นต้องเลือก"), nameBlock);
  requiredToggle_->setObjectName(QStringLiteral("group_required"));
  for (QPushButton* b : {single_, multiple_, requiredToggle_}) {
    b->setCursor(Qt::PointingHandCursor);
    b->setMinimumHeight(34);
  }
  connect(single_, &QPushButton::clicked, this, [this] { setGroupType(QStringLiteral("single")); });
  connect(multiple_, &QPushButton::clicked, this, [this] { setGroupType(QStringLiteral("multiple")); });
  connect(requiredToggle_, &QPushButton::clicked, this, [this] { toggleRequired(); });
  selector->addWidget(single_);
  selector->addWidget(multiple_);
  selector->addStretch(1);
  selector->addWidget(requiredToggle_);
  nb->addLayout(selector);
  // Needs all three buttons to exist and the two state fields to be read, so it comes after both.
  restyleSelector();

  auto* buttons = new QWidget(this);
  auto* bl = new QHBoxLayout(buttons);
  bl->setContentsMargins(0, 0, 0, 0);
  const EditorFoot foot =
      fillEditorFoot(bl, buttons, QStringLiteral("group"), isEditMode(), QStringLiteral("ลบกลุ่มนี้"),
                     isEditMode() ? QStringLiteral("บันทึกกลุ่มตัวเลือก") : QStringLiteral("เพิ่มกลุ่มตัวเลือก"));
  // The bin is made only when an existing group is edited; in add mode the pointer is null.
  if (foot.remove) connect(foot.remove, &QToolButton::clicked, this, [this] { startDetached(confirmDeleteGroup()); });
  connect(foot.cancel, &QPushButton::clicked, this, [this] { ui::ResponsiveModal::finish(this); });
  connect(foot.save, &QPushButton::clicked, this, [this] { submitGroup(); });
  build(title, nameBlock, buttons);
}

// Draws the selector from groupType_ and required_. The buttons are not checkable and hold no
// state of their own, so each change to those fields must be followed by this call.
void AddOptionGroupModal::restyleSelector() {
  const auto part = [](QPushButton* b, bool on) {
    b->setStyleSheet(QStringLiteral("QPushButton{background:%1;color:%2;border:1px solid %3;border-radius:10px;"
                                    "padding:0 12px;font-family:Sarabun;font-size:13px;font-weight:%4;}")
                         .arg(ui::css(on ? ui::scale::kWhite : ui::scale::kStone100),
                              ui::css(on ? ui::scale::kStone800 : ui::scale::kStone500),
                              ui::css(on ? ui::scale::kStone300 : ui::scale::kStone100), on ? "700" : "400"));
  };
  // Tested as "not multiple" so that exactly one of the two type buttons is lit whatever the field
  // holds.
  part(single_, groupType_ != QLatin1String("multiple"));
  part(multiple_, groupType_ == QLatin1String("multiple"));
  requiredToggle_->setText((required_ ? QStringLiteral("☑ ") : QStringLiteral("☐ ")) + QStringLiteral("จำเป็นต้องเลือก"));
  requiredToggle_->setStyleSheet(
      QStringLiteral("QPushButton{background:%1;color:%2;border:1px solid %3;border-radius:10px;padding:0 12px;"
                     "font-family:Sarabun;font-size:13px;}")
          .arg(ui::css(required_ ? ui::scale::kRed50 : ui::scale::kWhite),
               ui::css(required_ ? ui::colors::kError : ui::scale::kStone500),
               ui::css(required_ ? ui::colors::kError : ui::scale::kStone300)));
}

// Reduces any unknown type to "single", the same rule the constructor applies, so groupType_ only
// ever holds one of the two words.
void AddOptionGroupModal::setGroupType(const QString& type) {
  groupType_ = type == QLatin1String("multiple") ? QStringLiteral("multiple") : QStringLiteral("single");
  restyleSelector();
}

void AddOptionGroupModal::toggleRequired() {
  required_ = !required_;
  restyleSelector();
}

// Checks the name and the list, then closes with the finished group. No request is sent from here;
// the opener receives the map and has to store it. A name of spaces only is trimmed to nothing and
// refused.
void AddOptionGroupModal::submitGroup() {
  const QString name = name_->text().trimmed();
  if (name.isEmpty()) {
    ::AppToast::warning(this, QStringLiteral("กรุณาระบุชื่อกลุ่มตัวเลือก"));
    return;
  }
  if (choices_.isEmpty()) {
    ::AppToast::warning(this, QStringLiteral("กรุณาเพิ่มรายการย่อยอย่างน้อย 1 รายการ"));
    return;
  }
  ui::ResponsiveModal::finish(this, optionGroupResult(initialGroup_, name, groupType_, required_, choices_));
}

// Asks first, then closes with a map holding only "deleted". Nothing is removed here, so the
// opener must recognise that key and drop the group.
QCoro::Task<> AddOptionGroupModal::confirmDeleteGroup() {
  QPointer<AddOptionGroupModal> self(this);
  auto ask = askConfirm(this, {QStringLiteral("ยืนยันการลบกลุ่ม?"),
                               QStringLiteral("กลุ่มตัวเลือกนี้และรายการย่อยทั้งหมดจะถูกลบออกจากเมนูนี้"),
                               {},
                               QStringLiteral("ยกเลิก"),
                               QStringLiteral("ลบกลุ่มนี้")});
  const bool yes = co_await std::move(ask);
  if (!self || !yes) co_return;
  ui::ResponsiveModal::finish(this, QVariantMap{{"deleted", true}});
}

// Offers the gallery only, since offerCamera keeps its default of false. The messages belong over
// the choice dialog that asked; the editor stands in when that context is null.
QCoro::Task<std::optional<QString>> AddOptionGroupModal::pickAndUploadImage(QPointer<QWidget> context) {
  PickLook look;
  look.cropTitle = QStringLiteral("ครอปรูปตัวเลือก (1:1)");
  // A complete sentence, because withReason stays false and no failure text is added after it.
  look.failure = QStringLiteral("อัปโหลดรูปภาพไม่สำเร็จ กรุณาลองใหม่อีกครั้ง");
  auto job = pickAndUploadSquare(context ? context : QPointer<QWidget>(this), brandId_, look);
  co_return co_await std::move(job);
}

// Leaves withPrice at false, so the dialog has no surcharge field and shows the note that options
// are free.
ChoiceDialogLook AddOptionGroupModal::choiceLook(bool editing) const {
  ChoiceDialogLook look;
  look.title = editing ? QStringLiteral("แก้ไขรายการตัวเลือก") : QStringLiteral("เพิ่มรายการตัวเลือก");
  look.nameHint = QStringLiteral("เช่น หวาน 100%, เส้นเล็ก, ไม่ใส่ผัก");
  look.pictureSide = 96;
  look.failedGlyph = ui::Glyph::BrokenImage;
  look.note = QStringLiteral("ตัวเลือกเสริมฟรี (ไม่มีราคาบวกเพิ่ม)");
  look.saveText = editing ? QStringLiteral("บันทึกตัวเลือก") : QStringLiteral("เพิ่มตัวเลือก");
  look.editing = editing;
  return look;
}

// The choice is built from the name and picture alone. The edited map is ignored, so other fields
// it held are not passed on.
QVariantMap AddOptionGroupModal::choiceFrom(const std::optional<QVariantMap>&, const ChoiceDialogResult& r) const {
  return optionChoice(r.name, r.picture);
}

// Only a drawn sign, not a button: the row lets mouse events through, and the tap is handled by
// the button around it. It is made without a parent, so the row receiving it must adopt it.
QWidget* AddOptionGroupModal::choiceTrailing(const QVariantMap&) const {
  auto* edit = new QLabel(QStringLiteral("✎"));
  edit->setStyleSheet(QStringLiteral("color:%1;font-size:16px;").arg(ui::css(ui::scale::kStone500)));
  return edit;
}

// The dialog keeps this function and may call it late, so it holds a guarded pointer and answers
// with no picture once the editor is gone.
ChoiceDialog::Picker AddOptionGroupModal::picker() {
  QPointer<AddOptionGroupModal> self(this);
  return [self](QPointer<QWidget> context) -> QCoro::Task<std::optional<QString>> {
    // Captures of a coroutine lambda live in the lambda object, not in the coroutine's frame. Here
    // self is read only before the wait, so the lambda need not outlive it.
    if (!self) co_return std::nullopt;
    auto job = self->pickAndUploadImage(context);
    co_return co_await std::move(job);
  };
}

QString AddOptionGroupModal::emptyHint() const {
  return QStringLiteral("กดปุ่ม “+ เพิ่มตัวเลือก” เพื่อเพิ่ม เช่น หวาน 100%, หวาน 50%");
}

// ----------------------------------------------------------- topping group

AddToppingGroupModal::AddToppingGroupModal(QString brandId, std::optional<QVariantMap> initialGroup, QWidget* parent)
    : GroupEditorBase(std::move(brandId), std::move(initialGroup), parent), keys_(std::make_shared<SaveKeys>()) {
  setObjectName(QStringLiteral("add_topping_group_modal"));
  // The base constructor has already filled the name and choices, so these are the starting values
  // that hasUnsavedChanges() compares with. They must be taken before the user can edit anything.
  initialGroupName_ = name_->text();
  initialChoicesJson_ = choicesJson(choices_);
  QWidget* title = titleRow(
      ui::Glyph::Grid, isEditMode() ? QStringLiteral("แก้ไขท็อปปิ้งกลาง") : QStringLiteral("เพิ่มท็อปปิ้งกลาง"), nullptr, this);
  auto* nameBlock = new QWidget(this);
  auto* nb = new QVBoxLayout(nameBlock);
  nb->setContentsMargins(0, 0, 0, 0);
  nb->setSpacing(8);
  nb->addWidget(editorText(QStringLiteral("ข้อมูลกลุ่มท็อปปิ้ง"), 13, QFont::DemiBold, ui::scale::kStone700, nameBlock));
  name_->setPlaceholderText(QStringLiteral("ชื่อกลุ่ม เช่น ท็อปปิ้ง, ระดับความหวาน, ไข่"));
  nb->addWidget(name_);

  auto* buttons = new QWidget(this);
  auto* bl = new QHBoxLayout(buttons);
  bl->setContentsMargins(0, 0, 0, 0);
  const EditorFoot foot = fillEditorFoot(bl, buttons, QStringLiteral("group"), isEditMode(), QStringLiteral("ลบกลุ่มนี้"),
                                         QStringLiteral("บันทึกท็อปปิ้ง"));
  delete_ = foot.remove;
  cancel_ = foot.cancel;
  save_ = foot.save;
  if (delete_) connect(delete_, &QToolButton::clicked, this, [this] { startDetached(confirmDeleteGroup()); });
  // Cancel goes through requestClose() and not straight to finish(), so that unsaved changes are
  // asked about.
  connect(cancel_, &QPushButton::clicked, this, [this] { startDetached(requestClose()); });
  connect(save_, &QPushButton::clicked, this, [this] { startDetached(submitGroup()); });
  build(title, nameBlock, buttons);
  setFixedWidth(int(kWidth));
}

// Compares content, not whether something was touched. Adding a choice and deleting it again gives
// the same JSON and counts as unchanged, and so does a space typed after the name, since both
// names are trimmed.
bool AddToppingGroupModal::hasUnsavedChanges() const {
  return name_->text().trimmed() != initialGroupName_.trimmed() || choicesJson(choices_) != initialChoicesJson_;
}

// True means throw the changes away; Escape or a tap outside counts as no and keeps the editor
// open. The confirming button is not marked as dangerous.
QCoro::Task<bool> AddToppingGroupModal::showDiscardConfirmDialog() {
  ConfirmText t{QStringLiteral("ละทิ้งการแก้ไข?"),
                QStringLiteral("คุณมีการเปลี่ยนแปลงข้อมูลที่ยังไม่ได้บันทึก ต้องการออกจากหน้านี้โดยไม่บันทึกหรือไม่?"),
                {},
                QStringLiteral("แก้ไขต่อ"),
                QStringLiteral("ละทิ้งและปิด")};
  t.danger = false;
  auto ask = askConfirm(this, t);
  co_return co_await std::move(ask);
}

// Closes at once when nothing changed, otherwise only after the user agrees to discard. Both ways
// close without a result.
QCoro::Task<> AddToppingGroupModal::requestClose() {
  if (!hasUnsavedChanges()) {
    ui::ResponsiveModal::finish(this);
    co_return;
  }
  QPointer<AddToppingGroupModal> self(this);
  auto ask = showDiscardConfirmDialog();
  const bool discard = co_await std::move(ask);
  if (self && discard) ui::ResponsiveModal::finish(this);
}

// Only the Back way leads to closing, with the same question as cancel. Any other way is ignored
// here.
void AddToppingGroupModal::dismissRequested(ui::DismissWay way) {
  if (way == ui::DismissWay::Back) startDetached(requestClose());
}

// Sets the two flags that submitGroup() and confirmDeleteGroup() test before starting, and locks
// the foot buttons to match. Call it with both false once the request has ended, or the editor
// stays locked. The bin is null in add mode.
void AddToppingGroupModal::setBusy(bool saving, bool deleting) {
  saving_ = saving;
  deleting_ = deleting;
  const bool busy = saving || deleting;
  save_->setEnabled(!busy);
  cancel_->setEnabled(!busy);
  if (delete_) delete_->setEnabled(!busy);
  save_->setText(saving ? QStringLiteral("กำลังบันทึก...") : QStringLiteral("บันทึกท็อปปิ้ง"));
}

// Saves the group on the server and closes with the record of the answer. On failure the editor
// stays open with its contents, so the user can try again.
QCoro::Task<> AddToppingGroupModal::submitGroup() {
  if (saving_ || deleting_) co_return;
  const QString name = name_->text().trimmed();
  if (name.isEmpty()) co_return;
  if (choices_.isEmpty()) {
    ::AppToast::warning(this, QStringLiteral("กรุณาเพิ่มรายการย่อยอย่างน้อย 1 รายการ"));
    co_return;
  }
  QPointer<AddToppingGroupModal> self(this);
  setBusy(true, false);
  // Built before the wait, so the request carries the group as it stood when save was pressed.
  const QVariantMap group = toppingGroupPayload(initialGroup_, name, choices_);
  // Shared between this coroutine and the send function, which writes the failure text that the
  // toast at the end shows.
  auto failure = std::make_shared<QString>();
  const QString brand = brandId_;
  // SaveKeys supplies the key and runs this function. The captured failure is written after the
  // wait, so the function object must live until the request has ended.
  SaveKeys::Send send = [brand, failure](QVariantMap body, QString key) -> QCoro::Task<SaveKeys::Answer> {
    // Failures are turned into answers here, so a failed request reaches SaveKeys as an outcome
    // and not as an exception.
    try {
      auto job = ProductEditorApi::upsertToppingGroup(brand, body, key);
      const QVariantMap saved = co_await std::move(job);
      co_return SaveKeys::Answer{SaveKeys::Outcome::Saved, saved};
    } catch (const EditorRequestError& e) {
      *failure = e.text();
      // This error carries a status, from which the outcome is worked out; other exceptions have
      // none and give a default answer.
      co_return SaveKeys::Answer{SaveKeys::outcomeOf(e.status(), false), {}};
    } catch (const std::exception& e) {
      *failure = QString::fromStdString(e.what());
      co_return SaveKeys::Answer{};
    }
  };
  // The keys outlive a closed editor while a save runs on.
  std::shared_ptr<SaveKeys> keys = keys_;
  auto saving = keys->save(group, send);
  const SaveKeys::Answer answer = co_await std::move(saving);
  // The save may finish after the editor was closed. Nothing below may run then, since it all uses
  // members or the widget.
  if (!self) co_return;
  setBusy(false, false);
  if (answer.outcome == SaveKeys::Outcome::Saved) {
    // Hands on the record from the server's answer, not the payload that was sent.
    ui::ResponsiveModal::finish(this, answer.record);
    co_return;
  }
  ::AppToast::error(this, QStringLiteral("บันทึกท็อปปิ้งไม่สำเร็จ: ") + withoutException(*failure));
}

// Deletes the group on the server after a question and closes only if that worked. A group that
// was never stored has no id, so there is nothing to delete and the method ends early.
QCoro::Task<> AddToppingGroupModal::confirmDeleteGroup() {
  if (!initialGroup_ || saving_ || deleting_) co_return;
  const QString id = read::text(initialGroup_->value("id"));
  if (id.isEmpty()) co_return;
  // The question names the group as typed now, else by its starting name, else by a general word.
  // With the field cleared and a starting name of "Eggs", it asks about "Eggs".
  QString shown = name_->text().trimmed();
  if (shown.isEmpty()) shown = read::text(initialGroup_->value("name"));
  if (shown.isEmpty()) shown = QStringLiteral("กลุ่มนี้");
  QPointer<AddToppingGroupModal> self(this);
  auto ask = askConfirm(this, {QStringLiteral("ยืนยันการลบกลุ่มท็อปปิ้ง?"),
                               QStringLiteral("คุณต้องการลบกลุ่มท็อปปิ้ง \"%1\" ใช่หรือไม่?\n"
                                              "รายการตัวเลือกทั้งหมดในกลุ่มนี้จะถูกลบไปด้วย")
                                   .arg(shown),
                               {},
                               QStringLiteral("ยกเลิก"),
                               QStringLiteral("ลบกลุ่มท็อปปิ้ง")});
  const bool yes = co_await std::move(ask);
  if (!self || !yes) co_return;
  // Set only after the user agreed, so answering no leaves the buttons as they were.
  setBusy(false, true);
  // The outcome is carried out of the try block so that the check for a destroyed editor comes
  // before any member is used, after success and failure alike.
  bool ok = false;
  QString failure;
  try {
    auto job = ProductEditorApi::deleteToppingGroup(brandId_, id);
    co_await std::move(job);
    ok = true;
  } catch (const std::exception& e) {
    failure = QString::fromStdString(e.what());
  }
  if (!self) co_return;
  setBusy(false, false);
  if (ok) {
    // The id tells the opener which group is gone from the server; the option editor's result has
    // no such field.
    ui::ResponsiveModal::finish(this, QVariantMap{{"deleted", true}, {"id", id}});
    co_return;
  }
  ::AppToast::error(this, QStringLiteral("ลบกลุ่มท็อปปิ้งไม่สำเร็จ: ") + withoutException(failure));
}

// Unlike the option editor, this one lets the user choose between camera and gallery, hence the
// two texts for the source question.
QCoro::Task<std::optional<QString>> AddToppingGroupModal::pickAndUploadToppingImage(QPointer<QWidget> context) {
  PickLook look;
  look.offerCamera = true;
  look.sourceTitle = QStringLiteral("เลือกรูปภาพท็อปปิ้ง");
  look.sourceSubtitle = QStringLiteral("เลือกถ่ายภาพด้วยกล้อง หรือเลือกจากคลังรูปภาพในเครื่อง");
  look.cropTitle = QStringLiteral("ครอปรูปท็อปปิ้ง (1:1)");
  // Ends in a colon because withReason adds the failure's own text behind it.
  look.failure = QStringLiteral("อัปโหลดรูปภาพไม่สำเร็จ: ");
  look.withReason = true;
  auto job = pickAndUploadSquare(context ? context : QPointer<QWidget>(this), brandId_, look);
  co_return co_await std::move(job);
}

// The last two measures follow the side, and dividing by 4.0 and 2.0 keeps fractions: a side of 50
// gives 12.5 and 25.
QWidget* AddToppingGroupModal::buildPlaceholderIcon(int side, QWidget* parent) {
  return new ui::GlyphTile(ui::Glyph::Restaurant, side, QColor::fromRgba(ui::scale::kStone400),
                           QColor::fromRgba(ui::scale::kStone100), side / 4.0, side / 2.0, parent);
}

// Turns on the surcharge field, and leaves the name field without focus when the dialog opens.
ChoiceDialogLook AddToppingGroupModal::choiceLook(bool editing) const {
  ChoiceDialogLook look;
  look.title = editing ? QStringLiteral("แก้ไขตัวเลือกย่อย") : QStringLiteral("เพิ่มตัวเลือกย่อย");
  look.nameHint = QStringLiteral("เช่น ไข่ดาว, ไข่เจียว");
  look.pictureSide = 104;
  look.failedGlyph = ui::Glyph::Restaurant;
  look.withPrice = true;
  look.focusName = false;
  look.saveText = editing ? QStringLiteral("บันทึกตัวเลือก") : QStringLiteral("เพิ่มตัวเลือก");
  look.editing = editing;
  return look;
}

// The price arrives as typed text and is converted here. The edited choice is passed along too,
// unlike in the option editor, and is empty for a new one.
QVariantMap AddToppingGroupModal::choiceFrom(const std::optional<QVariantMap>& edited,
                                             const ChoiceDialogResult& r) const {
  return toppingChoice(edited, r.name, toppingPriceOf(r.priceText), r.picture);
}

// Only a price above zero gets the green badge: 10 is green, while 0 is grey.
QWidget* AddToppingGroupModal::choiceTrailing(const QVariantMap& choice) const {
  const double price = choicePriceOf(choice);
  return ui::form::pill(toppingBadge(price), price > 0 ? ui::scale::kEmerald600 : ui::scale::kStone500,
                        price > 0 ? ui::scale::kEmerald50 : ui::scale::kStone100);
}

ChoiceDialog::Picker AddToppingGroupModal::picker() {
  QPointer<AddToppingGroupModal> self(this);
  return [self](QPointer<QWidget> context) -> QCoro::Task<std::optional<QString>> {
    if (!self) co_return std::nullopt;
    auto job = self->pickAndUploadToppingImage(context);
    co_return co_await std::move(job);
  };
}

// Captures nothing of the editor, so it depends only on the dialog that asks. If that is gone, the
// answer is no and the choice is kept.
ChoiceDialog::ConfirmDelete AddToppingGroupModal::choiceDeleteQuestion() const {
  return [](QPointer<QWidget> context, QString name) -> QCoro::Task<bool> {
    if (!context) co_return false;
    // A choice without a name is called "this" in the question, so the sentence does not show
    // empty quotes.
    auto ask = askConfirm(
        context, {QStringLiteral("ลบตัวเลือก?"),
                  QStringLiteral("ต้องการลบตัวเลือก \"%1\" หรือไม่?").arg(name.isEmpty() ? QStringLiteral("นี้") : name),
                  {},
                  QStringLiteral("ยกเลิก"),
                  QStringLiteral("ลบตัวเลือก")});
    co_return co_await std::move(ask);
  };
}

QString AddToppingGroupModal::emptyHint() const {
  return QStringLiteral("กดปุ่ม “+ เพิ่มตัวเลือก” ด้านบนเพื่อเพิ่ม เช่น ไข่ดาว +10");
}

}  // namespace qv::menu
