/*
 * Builds the widgets the group editors share, from scroll areas and group cards to the dialog that
 * edits one choice. runChoiceDialog opens a ChoiceDialog, whose picker supplies a picture value
 * for its ChoicePictureBox and whose save() or askDelete() closes the modal with a QVariantMap,
 * which is then read back into a ChoiceDialogResult. pickAndUploadSquare chains source, crop and
 * upload into one such picture value. The widgets can be destroyed while a coroutine waits, so the
 * waiting code holds a QPointer and tests it before it touches the widget again.
 */
#include "menu/widgets/group_editor_parts.h"

#include <QCheckBox>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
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
#include "net/api_service.h"
#include "ui/app_toast.h"
#include "ui/cors_safe_network_image.h"
#include "ui/glyph_tile.h"
#include "ui/progress_ring.h"
#include "ui/responsive_modal.h"
#include "ui/theme_tokens.h"
#include "ui/widgets/form_kit.h"
#include "ui/widgets/image_cropper_helper.h"
#include "ui/widgets/question_dialog.h"

namespace qv::menu {

namespace {

using ui::form::TextLook;

QWidget* placeholderSquare(int side, ui::Glyph glyph, QWidget* parent) {
  auto* tile = new ui::GlyphTile(glyph, side, QColor::fromRgba(ui::scale::kStone400),
                                 QColor::fromRgba(ui::scale::kStone100), side / 4.0, side / 2.0, parent);
  return tile;
}

}  // namespace

QScrollArea* editorScroll(QWidget* parent, const QString& name, QRgb ground) {
  auto* scroll = new QScrollArea(parent);
  scroll->setObjectName(name);
  // The content is resized with the viewport. As the horizontal bar is off, content with a minimum
  // width above the viewport's would be cut off with no way to scroll to it.
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
  // The ground colour comes from the viewport's palette, which is painted because of the auto-fill
  // below; the style sheet leaves the area itself transparent.
  QPalette palette = scroll->viewport()->palette();
  palette.setColor(QPalette::Window, QColor::fromRgba(ground));
  scroll->viewport()->setPalette(palette);
  scroll->viewport()->setAutoFillBackground(true);
  return scroll;
}

QCoro::Task<QVariant> showFixedDialog(QWidget* context, std::function<QWidget*()> builder, double maxWidth) {
  ui::ResponsiveModalOptions o;
  o.asDialog = true;
  // A tap beside the dialog must not close it, or typed input would be lost; its own buttons do
  // the closing.
  o.barrierDismissible = false;
  auto job = ui::showResponsiveModal(context, std::move(builder), maxWidth, o);
  co_return co_await std::move(job);
}

// To be called from the widget's paintEvent. The widget needs WA_TranslucentBackground, as
// ChoiceDialog sets it, or the corners outside the 20 px rounding would show its background.
void paintDialogCard(QWidget* widget) {
  QPainter p(widget);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor::fromRgba(ui::scale::kWhite));
  p.drawRoundedRect(QRectF(widget->rect()), 20, 20);
}

// True for Answer::Yes alone; any other end of the question counts as a no. The danger flag
// changes the mark and the confirm button together, and an empty note adds no line.
QCoro::Task<bool> askConfirm(QWidget* context, ConfirmText t) {
  ui::form::Question q;
  q.mark = ui::form::glyphMark(t.danger ? ui::Glyph::Delete : ui::Glyph::Exclamation,
                               t.danger ? ui::colors::kError : ui::colors::kWarning, ui::scale::kStone100, 40, 12, 20);
  q.title = t.title;
  const TextLook message(14, QFont::Normal, ui::scale::kStone700, QStringLiteral("Sarabun"));
  q.lines << ui::form::QuestionLine{t.message, message};
  if (!t.note.isEmpty())
    q.lines << ui::form::QuestionLine{t.note, TextLook(13, QFont::Normal, ui::scale::kStone500, message.family)};
  q.no = t.cancel;
  q.yes = t.confirm;
  ui::form::QuestionLook look;
  look.name = QStringLiteral("group_confirm");
  look.noName = QStringLiteral("confirm_no");
  look.yesName = QStringLiteral("confirm_yes");
  look.radius = 20;
  look.padding = {22, 20, 22, 18};
  look.spacing = 10;
  look.head.title = TextLook(17, QFont::DemiBold, ui::scale::kStone800, message.family);
  look.head.titleFit = ui::form::Fit::Natural;
  look.head.alignMarkTop = false;
  look.noLook = ui::form::outlined(ui::scale::kStone700, ui::scale::kStone300);
  look.yesLook = ui::form::filled(t.danger ? ui::colors::kError : ui::scale::kStone800);
  look.equalButtons = false;
  look.maxWidth = 400;
  look.modal = ui::form::questionModal(0x80000000);
  auto asked = ui::form::ask(context, q, look);
  co_return co_await std::move(asked) == ui::form::Answer::Yes;
}

// ------------------------------------------------------------- picture box

ChoicePictureBox::ChoicePictureBox(int side, ui::Glyph failedGlyph, QWidget* parent)
    : QWidget(parent), side_(side), failedGlyph_(failedGlyph) {
  setObjectName(QStringLiteral("choice_picture_box"));
  setFixedSize(side, side);
  setCursor(Qt::PointingHandCursor);
  // The button is a sibling of body_, not part of it: its click runs setPicture and so rebuild(),
  // which deletes body_, and the button must outlive its own signal.
  remove_ = new QPushButton(this);
  remove_->setObjectName(QStringLiteral("choice_picture_remove"));
  remove_->setIcon(ui::glyphIcon(ui::Glyph::Close, Qt::white));
  remove_->setFixedSize(22, 22);
  remove_->setStyleSheet(
      QStringLiteral("QPushButton{background:%1;border:none;border-radius:11px;}").arg(ui::css(ui::colors::kError)));
  // The button is 22 px wide, so this leaves 4 px to the right edge: for a side of 100 it spans 74
  // to 96.
  remove_->move(side - 26, 4);
  connect(remove_, &QPushButton::clicked, this, [this] {
    // The value is cleared before the signal goes out, so a slot on removed() already reads an
    // empty picture.
    setPicture({}, std::nullopt);
    emit removed();
  });
  rebuild();
}

// The value is what value() hands back for saving, the address is what the image is loaded from.
// Without an address rebuild() loads from the value itself.
void ChoicePictureBox::setPicture(const QString& value, const std::optional<QString>& address) {
  value_ = value;
  address_ = address;
  rebuild();
}

void ChoicePictureBox::setUploading(bool uploading) {
  uploading_ = uploading;
  // Disabling the box also disables the remove button inside it, so the picture cannot be cleared
  // while an upload is running.
  setEnabled(!uploading);
  rebuild();
}

// Replaces the whole content for the current state. Uploading comes before a picture, and a
// picture before the empty prompt, so a replaced picture gives way to the ring while the new one
// uploads. Every setter that changes the state has to end here.
void ChoicePictureBox::rebuild() {
  delete body_;
  body_ = new QWidget(this);
  // Mouse events pass through the content to the box, so a tap on the picture or on its text
  // reaches mouseReleaseEvent below.
  body_->setAttribute(Qt::WA_TransparentForMouseEvents);
  body_->setGeometry(0, 0, side_, side_);
  auto* lay = new QVBoxLayout(body_);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->setSpacing(2);
  // A value of blanks alone counts as no picture. paintEvent makes the same test for the border,
  // and the two must agree.
  const bool hasPicture = !value_.trimmed().isEmpty();
  if (uploading_) {
    lay->addWidget(new ui::ProgressRing(28, QColor::fromRgba(ui::scale::kStone800), body_), 0, Qt::AlignCenter);
  } else if (hasPicture) {
    auto* picture =
        ui::corsSafeNetworkImage(placeholderSquare(side_ / 2, failedGlyph_, nullptr), address_.value_or(value_), body_);
    picture->setFit(ui::CorsSafeNetworkImage::Fit::Cover);
    picture->setCornerRadius(14);
    lay->addWidget(picture, 1);
    auto* change = editorText(QStringLiteral("เปลี่ยนรูป"), 11, QFont::DemiBold, ui::scale::kStone700, body_);
    change->setAlignment(Qt::AlignCenter);
    lay->addWidget(change);
  } else {
    lay->addStretch(1);
    auto* icon =
        new ui::GlyphTile(ui::Glyph::Image, 30, QColor::fromRgba(ui::scale::kStone400), Qt::transparent, 0, 26, body_);
    lay->addWidget(icon, 0, Qt::AlignCenter);
    auto* pick = editorText(QStringLiteral("เลือกรูปภาพ"), 12, QFont::DemiBold, ui::scale::kStone700, body_);
    pick->setAlignment(Qt::AlignCenter);
    lay->addWidget(pick);
    auto* optional = editorText(QStringLiteral("(ไม่บังคับ)"), 11, QFont::Normal, ui::scale::kStone500, body_);
    optional->setAlignment(Qt::AlignCenter);
    lay->addWidget(optional);
    lay->addStretch(1);
  }
  // A child added to a parent that is already visible stays hidden until it is shown explicitly.
  body_->show();
  remove_->setVisible(hasPicture && !uploading_);
  // The new body was created after the button and so lies above it; without the raise it would
  // cover the button.
  remove_->raise();
  // The border is drawn by paintEvent from the same value and must be redrawn when that value
  // changes.
  update();
}

void ChoicePictureBox::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && !uploading_) emit tapped();
}

void ChoicePictureBox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const bool hasPicture = !value_.trimmed().isEmpty();
  p.setPen(QPen(QColor::fromRgba(hasPicture ? ui::scale::kStone500 : ui::scale::kStone300), hasPicture ? 2 : 1));
  p.setBrush(QColor::fromRgba(ui::scale::kStone50));
  // The 1 px inset leaves room for the outer half of the 2 px border; with no inset the widget's
  // edge would clip it.
  p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 16, 16);
}

// -------------------------------------------------------------- rows, cards

QWidget* choiceRow(const QVariantMap& choice, int pictureSide, ui::Glyph placeholder, QWidget* trailing,
                   QWidget* parent) {
  // A row of picture, name and optional trailing widget. The name takes the spare width, so the
  // trailing widget stays at the right edge.
  auto* row = new QWidget(parent);
  row->setObjectName(QStringLiteral("choice_row"));
  auto* lay = new QHBoxLayout(row);
  lay->setContentsMargins(8, 6, 8, 6);
  lay->setSpacing(10);
  // A choice whose picture gives no address gets a tile of the same side, which keeps the names of
  // neighbouring rows in line.
  const std::optional<QString> address = resolveImageUrl(choicePictureValue(choice));
  if (address) {
    auto* picture = ui::corsSafeNetworkImage(placeholderSquare(pictureSide, placeholder, nullptr), *address, row);
    picture->setFixedSize(pictureSide, pictureSide);
    picture->setFit(ui::CorsSafeNetworkImage::Fit::Cover);
    picture->setCornerRadius(8);
    lay->addWidget(picture);
  } else {
    lay->addWidget(placeholderSquare(pictureSide, placeholder, row));
  }
  lay->addWidget(editorText(read::text(choice.value("name")), 14, QFont::Normal, ui::scale::kStone800, row,
                            ui::form::Fit::OneLine),
                 1);
  if (trailing) {
    // The row takes ownership: the trailing widget is deleted with it, so the caller must not
    // delete it as well.
    trailing->setParent(row);
    lay->addWidget(trailing);
  }
  return row;
}

namespace {
// A bare widget that calls back on a left release within its bounds. An empty callback is accepted
// and does nothing. It takes a std::function instead of a signal, so it needs no Q_OBJECT in this
// source file.
class ClickArea : public QWidget {
 public:
  ClickArea(std::function<void()> onClick, QWidget* parent) : QWidget(parent), onClick_(std::move(onClick)) {
    setCursor(Qt::PointingHandCursor);
  }

 protected:
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onClick_) onClick_();
  }

 private:
  std::function<void()> onClick_;
};

// The selection is fixed at construction and has no setter, so a card whose state changes has to
// be built anew.
class GroupCardFrame : public QFrame {
 public:
  GroupCardFrame(bool selected, QWidget* parent) : QFrame(parent), selected_(selected) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor::fromRgba(selected_ ? ui::scale::kStone800 : ui::scale::kStone200), selected_ ? 2 : 1));
    p.setBrush(QColor::fromRgba(ui::scale::kWhite));
    p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 16, 16);
  }

 private:
  bool selected_;
};
}  // namespace

QWidget* groupCard(const GroupCardText& t, std::function<void()> onToggle, std::function<void()> onEdit,
                   QWidget* parent) {
  // The card is a snapshot of t and does not follow later changes. Both callbacks must be set,
  // since the lambdas for the checkbox and the edit button call them without a test.
  auto* card = new GroupCardFrame(t.selected, parent);
  card->setObjectName(QStringLiteral("group_card"));
  auto* lay = new QVBoxLayout(card);
  lay->setContentsMargins(14, 12, 14, 12);
  lay->setSpacing(8);
  auto* head = new QHBoxLayout;
  auto* box = new QCheckBox(card);
  box->setObjectName(QStringLiteral("group_card_check"));
  box->setChecked(t.selected);
  // clicked fires for the user's action and not for setChecked, so building a selected card does
  // not toggle it. The box has flipped itself by then, while the border and pill still show the
  // old state until the caller builds a new card.
  QObject::connect(box, &QCheckBox::clicked, card, [onToggle] { onToggle(); });
  head->addWidget(box, 0, Qt::AlignTop);
  // The whole title area toggles like the checkbox, which gives a touch screen a far larger
  // target.
  auto* title = new ClickArea(onToggle, card);
  title->setObjectName(QStringLiteral("group_card_title"));
  auto* titleLay = new QVBoxLayout(title);
  titleLay->setContentsMargins(0, 0, 0, 0);
  titleLay->setSpacing(3);
  auto* nameRow = new QHBoxLayout;
  nameRow->setSpacing(6);
  nameRow->addWidget(editorText(t.name, 15, QFont::DemiBold, ui::scale::kStone800, title), 0);
  nameRow->addWidget(ui::form::pill(QStringLiteral("%1 รายการ").arg(t.choices.size()), ui::scale::kStone700,
                                    ui::scale::kStone100, title));
  nameRow->addWidget(
      t.selected ? ui::form::pill(QStringLiteral("✓ เปิดใช้งาน"), ui::scale::kEmerald600, ui::scale::kEmerald50, title)
                 : ui::form::pill(QStringLiteral("แตะเพื่อเลือก"), ui::scale::kStone500, ui::scale::kStone100, title));
  nameRow->addStretch(1);
  titleLay->addLayout(nameRow);
  auto* typeRow = new QHBoxLayout;
  typeRow->setSpacing(6);
  typeRow->addWidget(editorText(t.typeLine, 12.5, QFont::Normal, ui::scale::kStone500, title));
  if (t.required)
    typeRow->addWidget(ui::form::pill(QStringLiteral("จำเป็น"), ui::colors::kError, ui::scale::kRed50, title));
  typeRow->addStretch(1);
  titleLay->addLayout(typeRow);
  head->addWidget(title, 1);
  auto* edit = new QToolButton(card);
  edit->setObjectName(QStringLiteral("group_card_edit"));
  edit->setToolTip(QStringLiteral("แก้ไขกลุ่มนี้"));
  edit->setIcon(ui::glyphIcon(ui::Glyph::EditCalendar, QColor::fromRgba(ui::scale::kStone700)));
  edit->setText(QStringLiteral("✎"));
  edit->setToolButtonStyle(Qt::ToolButtonTextOnly);
  edit->setCursor(Qt::PointingHandCursor);
  edit->setStyleSheet(
      QStringLiteral("QToolButton{border:none;font-size:18px;color:%1;}").arg(ui::css(ui::scale::kStone700)));
  QObject::connect(edit, &QToolButton::clicked, card, [onEdit] { onEdit(); });
  head->addWidget(edit, 0, Qt::AlignTop);
  lay->addLayout(head);
  if (t.choices.isEmpty()) {
    lay->addWidget(editorText(QStringLiteral("ยังไม่มีตัวเลือกในกลุ่มนี้ แตะไอคอนดินสอเพื่อแก้ไข"), 12.5, QFont::Normal,
                              ui::scale::kStone500, card, ui::form::Fit::Wrap));
  } else {
    for (qsizetype i = 0; i < t.choices.size(); ++i) {
      // Lines go between choices and not above the first: three choices get two lines.
      if (i > 0) {
        auto* line = new QFrame(card);
        line->setFixedHeight(1);
        line->setStyleSheet(QStringLiteral("background:%1;").arg(ui::css(ui::scale::kStone100)));
        lay->addWidget(line);
      }
      lay->addWidget(choiceRow(t.choices[i], 38, t.placeholder, nullptr, card));
    }
  }
  return card;
}

// ------------------------------------------------------------ choice dialog

ChoiceDialog::ChoiceDialog(ChoiceDialogLook look, const QVariantMap& choice, Picker picker, ConfirmDelete confirmDelete,
                           QWidget* parent)
    : QWidget(parent), look_(std::move(look)), picker_(std::move(picker)), confirmDelete_(std::move(confirmDelete)) {
  setObjectName(QStringLiteral("choice_dialog"));
  // Leaves the corners around the painted card see-through.
  setAttribute(Qt::WA_TranslucentBackground);
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(20, 18, 20, 18);
  lay->setSpacing(14);
  ui::form::HeaderLook headLook;
  headLook.title = ui::form::TextLook(16, QFont::DemiBold, ui::scale::kStone800, QStringLiteral("Sarabun"));
  headLook.titleFit = ui::form::Fit::Natural;
  headLook.alignMarkTop = false;
  headLook.alignEndTop = false;
  headLook.toolClose = true;
  headLook.closeInk = ui::scale::kStone500;
  const ui::form::Header head = ui::form::header(
      this, ui::form::glyphMark(ui::Glyph::Tune, ui::scale::kStone800, ui::scale::kStone100, 36, 10, 18), look_.title,
      {}, headLook, QStringLiteral("choice_close"));
  head.toolClose->setToolTip(QStringLiteral("ปิด"));
  connect(head.toolClose, &QToolButton::clicked, this, [this] { ui::ResponsiveModal::finish(this); });
  lay->addLayout(head.layout);

  auto* body = new QHBoxLayout;
  body->setSpacing(14);
  box_ = new ChoicePictureBox(look_.pictureSide, look_.failedGlyph, this);
  const QString picture = choicePictureValue(choice);
  // The box gets both forms: the stored value, which save() hands back unchanged, and the address
  // resolved from it for display.
  box_->setPicture(picture, resolveImageUrl(picture));
  // Nobody waits for a detached task, so pickPicture has to catch the picker's exceptions itself.
  connect(box_, &ChoicePictureBox::tapped, this, [this] { startDetached(pickPicture()); });
  body->addWidget(box_, 0, Qt::AlignTop);
  auto* fields = new QVBoxLayout;
  fields->setSpacing(6);
  fields->addWidget(editorText(QStringLiteral("ชื่อตัวเลือก *"), 13, QFont::DemiBold, ui::scale::kStone700, this));
  name_ = editorLineField(QStringLiteral("choice_name"), look_.nameHint, this);
  name_->setText(read::text(choice.value("name")));
  fields->addWidget(name_);
  // Without withPrice no price field is made, and save() then hands back an empty price text.
  if (look_.withPrice) {
    fields->addWidget(editorText(QStringLiteral("ราคาเพิ่มเติม (+฿)"), 13, QFont::DemiBold, ui::scale::kStone700, this));
    auto* priceRow = new QHBoxLayout;
    priceRow->addWidget(editorText(QStringLiteral("+฿ "), 14, QFont::DemiBold, ui::scale::kStone700, this));
    price_ = editorLineField(QStringLiteral("choice_price"), QStringLiteral("0"), this);
    // This is merely a hint for on-screen keyboards and validates nothing: a hardware keyboard can
    // still enter other characters, and save() passes the text on as typed.
    price_->setInputMethodHints(Qt::ImhDigitsOnly);
    price_->setText(toppingPriceFieldText(choicePriceOf(choice)));
    // Lets eventFilter see the taps on the field without a QLineEdit subclass.
    price_->installEventFilter(this);
    priceRow->addWidget(price_, 1);
    fields->addLayout(priceRow);
  }
  if (!look_.note.isEmpty())
    fields->addWidget(editorText(QStringLiteral("✓ ") + look_.note, 12.5, QFont::Normal, ui::scale::kEmerald600, this));
  fields->addStretch(1);
  body->addLayout(fields, 1);
  lay->addLayout(body);

  auto* buttons = new QHBoxLayout;
  const EditorFoot foot = fillEditorFoot(buttons, this, QStringLiteral("choice"), look_.editing,
                                         QStringLiteral("ลบตัวเลือกนี้"), look_.saveText);
  // The delete button exists only when an existing choice is edited, so it has to be tested before
  // the connect.
  if (foot.remove) connect(foot.remove, &QToolButton::clicked, this, [this] { startDetached(askDelete()); });
  connect(foot.cancel, &QPushButton::clicked, this, [this] { ui::ResponsiveModal::finish(this); });
  save_ = foot.save;
  connect(save_, &QPushButton::clicked, this, [this] { save(); });
  lay->addLayout(buttons);
  // The dialog is not on screen while its constructor runs. The queued call sets the focus once
  // control is back in the event loop.
  if (look_.focusName) QMetaObject::invokeMethod(name_, qOverload<>(&QWidget::setFocus), Qt::QueuedConnection);
}

void ChoiceDialog::save() {
  // The name is trimmed before the test, so blanks alone get the warning and the dialog stays open
  // with its input intact.
  const QString name = name_->text().trimmed();
  if (name.isEmpty()) {
    ::AppToast::warning(this, QStringLiteral("กรุณาระบุชื่อตัวเลือก"));
    return;
  }
  // The price stays text here; turning it into a number is left to whoever receives the result.
  // The map below carries the same fields, and its keys must match those runChoiceDialog reads.
  result_ =
      ChoiceDialogResult{ChoiceDialogResult::Action::Save, name, price_ ? price_->text() : QString(), box_->value()};
  ui::ResponsiveModal::finish(this, QVariantMap{{"action", QStringLiteral("save")},
                                                {"name", name},
                                                {"price", result_->priceText},
                                                {"picture", result_->picture}});
}

QCoro::Task<> ChoiceDialog::askDelete() {
  // The dialog can be destroyed while the question is open. After the wait, self has to be tested
  // before any member is touched.
  QPointer<ChoiceDialog> self(this);
  // With no confirm callback the delete goes ahead at once, without a question.
  if (confirmDelete_) {
    // The question names the choice as the field reads now, including edits that were not saved.
    auto ask = confirmDelete_(QPointer<QWidget>(this), name_->text().trimmed());
    const bool yes = co_await std::move(ask);
    if (!self || !yes) co_return;
  }
  result_ = ChoiceDialogResult{ChoiceDialogResult::Action::Delete, {}, {}, {}};
  ui::ResponsiveModal::finish(this, QVariantMap{{"action", QStringLiteral("delete")}});
}

QCoro::Task<> ChoiceDialog::pickPicture() {
  // A second tap during an upload is dropped here, so two pickers cannot run for one box.
  if (box_->isUploading() || !picker_) co_return;
  QPointer<ChoiceDialog> self(this);
  // Set before the wait, as this flag is what the test above relies on.
  box_->setUploading(true);
  std::optional<QString> value;
  // A failed pick is logged and leaves value empty. The code then goes on below, which ends the
  // uploading state, so the box can be used again.
  try {
    auto job = picker_(QPointer<QWidget>(this));
    value = co_await std::move(job);
  } catch (const std::exception& e) {
    qCWarning(lcMenu).noquote() << "[Menu] Picking a choice picture failed:" << e.what();
  }
  // This must come before box_ is used: if the dialog closed during the pick, its box went with it
  // and the result is dropped.
  if (!self) co_return;
  box_->setUploading(false);
  // No value means cancelled or failed, and the earlier picture stays as it was.
  if (value) box_->setPicture(*value, resolveImageUrl(*value));
}

bool ChoiceDialog::eventFilter(QObject* o, QEvent* e) {
  // Acts on the release because the press places the cursor, which would undo a selection made
  // before it. With "15" in the field, a tap and then "2" leave "2", not "152".
  if (o == price_ && e->type() == QEvent::MouseButtonRelease) {
    // "0" gives way to typing; another price is selected whole.
    if (price_->text() == QLatin1String("0"))
      price_->clear();
    else if (!price_->text().isEmpty())
      price_->selectAll();
  }
  // The base returns false, so the field still handles the release itself.
  return QWidget::eventFilter(o, e);
}

void ChoiceDialog::paintEvent(QPaintEvent*) { paintDialogCard(this); }

QCoro::Task<std::optional<ChoiceDialogResult>> runChoiceDialog(QWidget* context, ChoiceDialogLook look,
                                                               QVariantMap choice, ChoiceDialog::Picker picker,
                                                               ChoiceDialog::ConfirmDelete confirmDelete) {
  // The builder captures by value and so owns copies of the look, the choice and both callbacks,
  // whenever it is called.
  auto job = showFixedDialog(
      context, [=] { return new ChoiceDialog(look, choice, picker, confirmDelete); }, 420);
  // The close and cancel buttons finish without a value, so anything that is not a map means the
  // dialog was dismissed and gives nullopt.
  const QVariant closed = co_await std::move(job);
  // The dialog is gone by now: its answer travels in the close value.
  if (closed.typeId() != QMetaType::QVariantMap) co_return std::nullopt;
  const QVariantMap m = closed.toMap();
  ChoiceDialogResult r;
  // Any action other than "delete" reads as a save. The delete map has no further keys, so the
  // three texts below are then empty.
  r.action = m.value("action").toString() == QLatin1String("delete") ? ChoiceDialogResult::Action::Delete
                                                                     : ChoiceDialogResult::Action::Save;
  r.name = m.value("name").toString();
  r.priceText = m.value("price").toString();
  r.picture = m.value("picture").toString();
  co_return r;
}

EditorFoot fillEditorFoot(QHBoxLayout* row, QWidget* parent, const QString& part, bool editing,
                          const QString& removeTip, const QString& saveText) {
  // Delete stands at the left, and the stretch pushes cancel and save to the right. When not
  // editing, remove stays unset and callers must test it. The part prefixes the object names:
  // "choice" gives "choice_delete", "choice_cancel" and "choice_save".
  EditorFoot foot;
  if (editing) {
    foot.remove = new QToolButton(parent);
    foot.remove->setObjectName(part + QStringLiteral("_delete"));
    foot.remove->setToolTip(removeTip);
    foot.remove->setIcon(ui::glyphIcon(ui::Glyph::Delete, QColor::fromRgba(ui::colors::kError)));
    foot.remove->setIconSize(QSize(22, 22));
    foot.remove->setAutoRaise(true);
    row->addWidget(foot.remove);
  }
  row->addStretch(1);
  foot.cancel =
      ui::form::button(QStringLiteral("ยกเลิก"), ui::form::outlined(ui::scale::kStone700, ui::scale::kStone300), parent);
  foot.cancel->setObjectName(part + QStringLiteral("_cancel"));
  row->addWidget(foot.cancel);
  foot.save = ui::form::button(saveText, ui::form::filled(ui::scale::kStone800), parent);
  foot.save->setObjectName(part + QStringLiteral("_save"));
  row->addWidget(foot.save);
  return foot;
}

// ------------------------------------------------------------ pick, upload

QCoro::Task<std::optional<QString>> pickAndUploadSquare(QPointer<QWidget> context, QString brandId, PickLook look) {
  // Returns the uploaded picture's value, or nullopt when the user backs out, the context goes
  // away before the upload, or the upload fails. Since nullopt covers all of these, failures are
  // reported to the user here, not by the caller.
  if (!context) co_return std::nullopt;
  ui::ImageSource source = ui::ImageSource::Gallery;
  // Without the camera offer there is nothing to choose, so the source sheet is skipped and the
  // gallery opens directly.
  if (look.offerCamera) {
    auto sheet = ui::ImageCropperHelper::showSourcePicker(context, look.sourceTitle, look.sourceSubtitle);
    const std::optional<ui::ImageSource> chosen = co_await std::move(sheet);
    if (!chosen || !context) co_return std::nullopt;
    source = *chosen;
  }
  auto picking = pickAndCropSquare(context, source, look.cropTitle, QStringLiteral("a picture"));
  const std::optional<ui::ProcessedImage> image = co_await std::move(picking);
  // Stops before anything is uploaded if the crop was cancelled or the screen closed during it.
  if (!image || !context) co_return std::nullopt;
  QString failure;
  try {
    auto upload = ProductEditorApi::uploadPicture(brandId, image->bytes, image->fileName, image->mediaType);
    const UploadAnswer answer = co_await std::move(upload);
    // The value is returned even when the context has gone meanwhile, so the caller must check its
    // own widget, as ChoiceDialog::pickPicture does.
    if (answer.kind == UploadAnswer::Kind::Picture) co_return answer.value;
    // This answer ends quietly, without a toast.
    if (answer.kind == UploadAnswer::Kind::NoFileName) co_return std::nullopt;
    // A refusal carries its status into the text, so a 413 ends in "(Status: 413)"; the remaining
    // kind counts as an unusable answer. Together with the caught exceptions, these failures meet
    // in the one toast below.
    failure = answer.kind == UploadAnswer::Kind::Refused
                  ? QStringLiteral("เซิร์ฟเวอร์ปฏิเสธการอัปโหลด (Status: %1)").arg(answer.status)
                  : QStringLiteral("คำตอบจากเซิร์ฟเวอร์ไม่ถูกต้อง");
  } catch (const std::exception& e) {
    failure = QString::fromStdString(e.what());
  }
  // The upload was another wait, so the context is tested again before a toast is put on it. The
  // reason is appended only if the look asks for it.
  if (context) ::AppToast::error(context, look.withReason ? look.failure + withoutException(failure) : look.failure);
  co_return std::nullopt;
}

}  // namespace qv::menu
