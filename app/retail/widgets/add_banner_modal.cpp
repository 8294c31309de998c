/*
 * Lets the user edit one banner in a dialog: its picture, its visibility and, for a stored one,
 * its deletion. The widgets hold no data of their own; handlers change state_ and call refresh(),
 * which copies it back into the picture box, the switch row and the save button. A picture goes
 * from pickAndUploadBanner through the crop to uploadProcessed, which stores the uploaded name in
 * state_. Saving, confirmed leaving and a successful delete all end in exit_.finish(). The
 * coroutines hold a QPointer to the dialog, because it may be gone when an await returns.
 */
#include "retail/widgets/add_banner_modal.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "core/start_detached.h"
#include "retail/banner_management_screen_state.h"
#include "retail/retail_log.h"
#include "ui/colour_scale.h"
#include "retail/widgets/promotion_dialogs.h"
#include "ui/app_icons.h"
#include "ui/app_toast.h"
#include "ui/cors_safe_network_image.h"
#include "ui/progress_ring.h"
#include "ui/responsive_modal.h"
#include "ui/theme_tokens.h"
#include "ui/widgets/form_kit.h"

namespace qv::retail {

namespace {

// The 2:1 picture box: the picked picture, else the stored one, else the
// hint; the "เปลี่ยนรูป" label and the upload veil over it.
class PictureBox : public QWidget {
 public:
  explicit PictureBox(std::function<void()> onTap) : onTap_(std::move(onTap)) {
    setObjectName("banner_picture_box");
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(120);
    // The layout asks heightForWidth for the height: a box 300 wide gets 150. Below a width of 240
    // the minimum height of 120 wins, and the box is no longer exactly 2:1.
    QSizePolicy p(QSizePolicy::Expanding, QSizePolicy::Preferred);
    p.setHeightForWidth(true);
    setSizePolicy(p);
  }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int w) const override { return w / 2; }
  QSize sizeHint() const override { return {300, 150}; }

  // Brings the box in line with the dialog's state and may be called as often as wanted: it
  // compares the bytes and the address with the last ones, so an unchanged picture is neither
  // decoded nor loaded again. The name hides QWidget::show() for code that holds a PictureBox.
  void show(const QByteArray& picked, const QString& url, bool uploading) {
    if (picked != pickedBytes_) {
      pickedBytes_ = picked;
      // Bytes that cannot be decoded give a null image, and the box then behaves as if nothing had
      // been picked.
      picked_ = picked.isEmpty() ? QImage() : QImage::fromData(picked);
      // Dropping the scaled copy makes the next paintEvent scale the new picture even though the
      // size has not changed.
      shown_ = QImage();
    }
    uploading_ = uploading;
    if (url != url_) {
      url_ = url;
      // A new address gets a new image widget; an empty one leaves remote_ null, so that the hint
      // can be painted.
      delete remote_;
      remote_ = nullptr;
      if (!url.isEmpty()) {
        auto* broken = new QLabel;
        broken->setAlignment(Qt::AlignCenter);
        broken->setPixmap(ui::glyphIcon(ui::Glyph::BrokenImage, QColor::fromRgba(ui::scale::kSlate400)).pixmap(36, 36));
        remote_ = ui::corsSafeNetworkImage(broken, url, this);
        remote_->setFit(ui::CorsSafeNetworkImage::Fit::Cover);
        remote_->setCornerRadius(14);
        // Lets a tap on the stored picture reach the box's own mouseReleaseEvent.
        remote_->setAttribute(Qt::WA_TransparentForMouseEvents);
      }
    }
    if (remote_) {
      remote_->setGeometry(rect());
      // A child is drawn over what its parent paints, so the stored picture has to be hidden for
      // the picked one to be seen. Lowering it keeps it under the ring and the label.
      remote_->setVisible(picked_.isNull());
      remote_->lower();
    }
    // The ring and the label are made on the first call, so a resize before that finds them null;
    // resizeEvent checks for it.
    if (!ring_) {
      ring_ = new ui::ProgressRing(36, Qt::white, this);
      // A child of its own: a stored picture is a child widget too, drawn
      // over anything the box paints.
      change_ = ui::form::pill(QStringLiteral("📷 เปลี่ยนรูป"), ui::scale::kWhite, ui::colors::kSlate900, this,
                               {11, QFont::Bold}, 11);
      change_->setObjectName("banner_change_picture");
      change_->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    // The label needs a picture to change, and it gives way to the ring while an upload runs.
    change_->setVisible(!uploading && (!picked_.isNull() || !url_.isEmpty()));
    // The size must be settled before the move, which counts back from the right and bottom edges:
    // a label 90 by 24 in a 300 by 150 box lands at 202, 118.
    change_->adjustSize();
    change_->move(width() - change_->width() - 8, height() - change_->height() - 8);
    change_->raise();
    ring_->setVisible(uploading);
    // 18 is half of the ring's 36, which centres it; resizeEvent repeats the same sums.
    ring_->move(width() / 2 - 18, height() / 2 - 18);
    ring_->raise();
    update();
  }
  bool showsPicked() const { return !picked_.isNull(); }

 protected:
  void resizeEvent(QResizeEvent*) override {
    if (remote_) remote_->setGeometry(rect());
    if (ring_) ring_->move(width() / 2 - 18, height() / 2 - 18);
    if (change_) change_->move(width() - change_->width() - 8, height() - change_->height() - 8);
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    // A tap during an upload is dropped, so a second picture cannot be started from here.
    if (e->button() == Qt::LeftButton && !uploading_ && onTap_) onTap_();
  }
  // Paints the ground, then the picked picture or the hint, then the veil. With a stored picture
  // and no picked one it paints just the ground, since the child widget shows the picture.
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), 14, 14);
    // The clip rounds what is painted here; it does not reach child widgets, which is why the
    // stored picture is given the same radius of 14 itself.
    p.setClipPath(clip);
    p.fillRect(rect(), QColor::fromRgba(ui::scale::kSlate50));
    if (!picked_.isNull()) {
      // Scaled once from the picked picture to the device pixels it covers
      // (twice the widget's size on a 2x screen), then drawn unscaled.
      const qreal dpr = std::max<qreal>(1, p.deviceTransform().mapRect(QRectF(0, 0, 1, 1)).width());
      const QSize device = (QSizeF(size()) * dpr).toSize();
      // The scaled copy is kept until the device size or the picture changes, so repaints caused
      // by the ring or the label skip the smooth scaling.
      if (shown_.isNull() || shownFor_ != device) {
        // Expanding fills the box and lets one side run over: a 1000 by 400 picture for 600 by 300
        // device pixels becomes 750 by 300.
        shown_ = picked_.scaled(device, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        shown_.setDevicePixelRatio(dpr);
        shownFor_ = device;
      }
      const QSizeF logical = shown_.deviceIndependentSize();
      // Centres the overflow so that both sides lose the same: 750 device pixels at 2x are 375
      // logical ones, and in a box 300 wide the picture starts at -37.5.
      p.drawImage(QPointF((width() - logical.width()) / 2, (height() - logical.height()) / 2), shown_);
    } else if (url_.isEmpty()) {
      p.setPen(QPen(QColor::fromRgba(ui::scale::kSlate300), 1.5, Qt::DashLine));
      p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 14, 14);
      ui::paintGlyph(p, QRectF(width() / 2.0 - 16, height() / 2.0 - 28, 32, 32), ui::Glyph::Image,
                     QColor::fromRgba(ui::scale::kSlate400));
      p.setPen(QColor::fromRgba(ui::colors::kSlate500));
      p.setFont(ui::appFont(12.5));
      p.drawText(QRectF(0, height() / 2.0 + 8, width(), 24), Qt::AlignCenter, QStringLiteral("แตะเพื่อเลือกรูปภาพ (2:1)"));
    }
    // Comes last so that it darkens the picked picture, which uploadProcessed sets together with
    // the uploading flag; 102 of 255 is 40% black.
    if (uploading_) p.fillRect(rect(), QColor(0, 0, 0, 102));
  }

 private:
  std::function<void()> onTap_;
  // The undecoded bytes, kept so that show() can tell whether the picture changed.
  QByteArray pickedBytes_;
  QImage picked_;
  QImage shown_;  // picked_ at the device size it was last drawn
  QSize shownFor_;
  QString url_;
  bool uploading_ = false;
  // Becomes null by itself if the image widget is destroyed elsewhere.
  QPointer<ui::CorsSafeNetworkImage> remote_;
  ui::ProgressRing* ring_ = nullptr;
  QLabel* change_ = nullptr;
};

}  // namespace

// Builds the widgets once; later changes go through refresh(). Whether a banner was passed in
// decides the title, the text of the save button and the presence of the delete button.
AddBannerModal::AddBannerModal(PromotionSession session, std::optional<QVariantMap> initialBannerData,
                               SaveCallback onSave, DeleteCallback onDelete, QWidget* parent)
    : QWidget(parent),
      state_(std::move(initialBannerData)),
      session_(std::move(session)),
      onSave_(std::move(onSave)),
      onDelete_(std::move(onDelete)),
      exit_(this, AddBannerModalState::kDiscardTitle, QStringLiteral("แก้ไขต่อ")) {
  setObjectName("AddBannerModal");
  setAttribute(Qt::WA_StyledBackground);
  setStyleSheet(QStringLiteral("#AddBannerModal{background:white;}"));
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(20, 20, 20, 18);
  col->setSpacing(14);
  const ui::form::Header head = ui::form::header(
      this, ui::form::glyphMark(ui::Glyph::PhotoLibrary, ui::scale::kWhite, ui::colors::kSlate900, 42, 12, 20),
      state_.editing() ? QStringLiteral("แก้ไขแบนเนอร์") : QStringLiteral("เพิ่มแบนเนอร์ใหม่"),
      QStringLiteral("สัดส่วน 2:1 สำหรับแสดงผลหน้าร้าน"));
  col->addLayout(head.layout);
  QPointer<AddBannerModal> self(this);
  box_ = new PictureBox([self] {
    if (self) startDetached(self->pickAndUploadBanner());
  });
  col->addWidget(box_);

  auto* activeRow = new QFrame(this);
  activeRow->setObjectName("banner_active_row");
  activeRow->setStyleSheet(
      QStringLiteral("#banner_active_row{background:%1;border-radius:12px;}").arg(ui::css(ui::scale::kSlate50)));
  auto* ar = new QHBoxLayout(activeRow);
  ar->setContentsMargins(12, 8, 12, 8);
  activeIcon_ = new QLabel(activeRow);
  ar->addWidget(activeIcon_);
  activeText_ = ui::form::label({}, {13.5, QFont::DemiBold, ui::colors::kSlate900}, activeRow);
  activeText_->setObjectName("banner_active_text");
  ar->addWidget(activeText_, 1);
  auto* sw = new ui::form::Switch({}, activeRow);
  sw->setObjectName("banner_active_switch");
  sw->setCheckable(true);
  // The first value is set before the signal is connected; otherwise toggled could run refresh()
  // while save_ is still null.
  sw->setChecked(state_.active);
  activeSwitch_ = sw;
  connect(sw, &QAbstractButton::toggled, this, [this](bool on) {
    state_.active = on;
    refresh();
  });
  ar->addWidget(sw);
  col->addWidget(activeRow);

  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(8);
  // A new banner has nothing stored to delete, so the button is left out.
  if (state_.editing()) {
    auto* bin = new QPushButton(this);
    bin->setObjectName("banner_editor_delete");
    bin->setIcon(ui::glyphIcon(ui::Glyph::Delete, QColor::fromRgba(ui::colors::kError)));
    bin->setFixedSize(48, 48);
    bin->setStyleSheet(QStringLiteral("QPushButton{background:white;border:1.5px solid %1;border-radius:12px;}")
                           .arg(ui::css(ui::colors::kError)));
    connect(bin, &QPushButton::clicked, this, [this] { startDetached(confirmDelete()); });
    buttons->addWidget(bin);
  }
  auto* cancel =
      ui::form::button(QStringLiteral("ยกเลิก"), ui::form::outlined(ui::colors::kSlate900, ui::scale::kSlate300), this);
  cancel->setObjectName("banner_cancel");
  connect(cancel, &QPushButton::clicked, this, [this] { startDetached(requestClose()); });
  buttons->addWidget(cancel, 1);
  auto saveLook = ui::form::filled(ui::colors::kSlate900);
  // Gives the button a grey ground while refresh() keeps it disabled during an upload.
  saveLook.disabledGround = ui::scale::kSlate300;
  save_ = ui::form::button(state_.editing() ? QStringLiteral("บันทึก") : QStringLiteral("เพิ่มแบนเนอร์"), saveLook, this);
  save_->setObjectName("banner_save");
  connect(save_, &QPushButton::clicked, this, &AddBannerModal::save);
  buttons->addWidget(save_, 1);
  col->addLayout(buttons);
  // Has to be last, because it uses every widget pointer set above.
  refresh();
}

void AddBannerModal::refresh() {
  const QString url =
      state_.pictureName ? BannerManagementScreenState::getBannerImageUrl(*state_.pictureName) : QString();
  // The header declares box_ as a plain QWidget because PictureBox is local to this source file;
  // the cast holds as long as the constructor stores a PictureBox there.
  static_cast<PictureBox*>(box_)->show(state_.pickedPicture, url, state_.uploading);
  activeText_->setText(state_.active ? QStringLiteral("แสดงผลหน้าร้าน") : QStringLiteral("ซ่อนจากหน้าร้าน"));
  activeIcon_->setPixmap(ui::glyphIcon(state_.active ? ui::Glyph::Eye : ui::Glyph::EyeOff,
                                       QColor::fromRgba(state_.active ? ui::scale::kEmerald500 : ui::scale::kSlate400))
                             .pixmap(22, 22));
  // Setting the switch emits toggled, which calls refresh() again; the comparison ends that round
  // at once.
  if (activeSwitch_->isChecked() != state_.active) activeSwitch_->setChecked(state_.active);
  // No save while an upload runs: it would store the banner without the
  // picture being sent.
  save_->setEnabled(!state_.uploading);
}

// Runs gallery, crop and upload in turn. Cancelling the gallery or the crop ends it with state_
// untouched, since the first change is made in uploadProcessed.
QCoro::Task<> AddBannerModal::pickAndUploadBanner() {
  QPointer<AddBannerModal> self(this);
  if (state_.uploading) co_return;
  auto picking = ui::ImageCropperHelper::pickImage(this, ui::ImageSource::Gallery);
  const std::optional<QString> path = co_await std::move(picking);
  // self is tested before the dialog is used again, here and after the other awaits.
  if (!self || !path) co_return;
  std::optional<ui::ProcessedImage> image;
  try {
    // The ratio 2.0 is width to height and must match the w / 2 of the picture box, or the box
    // would cut off part of the cropped picture.
    auto cropping =
        ui::ImageCropperHelper::cropAndProcessImage(this, *path, QStringLiteral("ปรับแต่งขนาดแบนเนอร์ (2:1)"), 2.0,
                                                    QStringLiteral("จัดตำแหน่งภาพแบนเนอร์ให้อยู่ในกรอบ 2:1"));
    image = co_await std::move(cropping);
  } catch (const std::exception& e) {
    qCWarning(lcRetail) << "Upload banner error:" << e.what();
    if (self) AppToast::error(this, AddBannerModalState::kUploadFailed);
    co_return;
  }
  if (!self || !image) co_return;
  co_await uploadProcessed(*image);
}

// Takes the image by value so that the coroutine owns the bytes for as long as the upload lasts.
QCoro::Task<> AddBannerModal::uploadProcessed(ui::ProcessedImage image) {
  QPointer<AddBannerModal> self(this);
  state_.uploading = true;
  // The picture is shown before the answer arrives, under the veil and the ring.
  state_.pickedPicture = image.bytes;
  refresh();
  auto job = uploadPromotionPicture(session_, image.bytes, image.fileName, image.mediaType);
  const PromotionReply r = co_await std::move(job);
  if (!self) co_return;
  // The name decides between success and failure; a request without an answer arrives here as
  // status 0 with an empty body. pictureName changes only when a name came back.
  const std::optional<QString> name = AddBannerModalState::uploadedName(r.status, r.body);
  if (name) {
    state_.pictureName = *name;
    AppToast::success(this, AddBannerModalState::kUploaded);
  } else {
    qCWarning(lcRetail) << "Upload banner error: status" << r.status << "without a picture name";
    AppToast::error(this, AddBannerModalState::kUploadFailed);
  }
  // Cleared on both outcomes, because save() and requestClose() refuse to act while it is set. A
  // failed send gets here too, since uploadPromotionPicture returns a reply instead of throwing a
  // std::exception.
  state_.uploading = false;
  refresh();
}

// The callback receives the finished map and the dialog closes straight after, without waiting for
// a result. The upload check is repeated here because the method is public and can be called
// without the button.
void AddBannerModal::save() {
  if (state_.uploading) return;
  if (!state_.canSave()) {
    AppToast::warning(this, AddBannerModalState::kPickFirst);
    return;
  }
  const QVariantMap banner = state_.buildBanner();
  if (onSave_) onSave_(banner);
  exit_.finish();
}

// Does nothing during an upload, so a close request made then has to be made again afterwards.
// Otherwise mayLeave settles whether the dialog may go, given whether there are unsaved changes.
QCoro::Task<> AddBannerModal::requestClose() {
  if (state_.uploading) co_return;
  QPointer<AddBannerModal> self(this);
  auto leaving = exit_.mayLeave(state_.hasUnsavedChanges());
  const bool leave = co_await std::move(leaving);
  if (leave && self) self->exit_.finish();
}

// The way of dismissal makes no difference; each one takes the same path as the cancel button.
void AddBannerModal::dismissRequested(ui::DismissWay) { startDetached(requestClose()); }

QCoro::Task<> AddBannerModal::confirmDelete() {
  QPointer<AddBannerModal> self(this);
  const QString id = state_.bannerId();
  // A banner without an id, or a caller without a delete callback, ends here before any question
  // is asked.
  if (id.isEmpty() || !onDelete_) co_return;
  auto asked = askPromotionQuestion(this, deleteBannerQuestion());
  const bool yes = co_await std::move(asked);
  // Checked before onDelete_ is used, because the callback is a member of the dialog and goes with
  // it.
  if (!yes || !self) co_return;
  auto job = onDelete_(id);
  const bool deleted = co_await std::move(job);
  // When the delete reports false the dialog stays open with its contents, so the user can try
  // again.
  if (deleted && self) self->exit_.finish();
}

}  // namespace qv::retail
