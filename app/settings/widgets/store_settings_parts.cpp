/*
 * Supplies the parts from which the store settings pages are put together: builders for cards,
 * form rows, menu buttons, the leave dialog and the scroller, and two controls that paint
 * themselves. The logo picker works out what to show from the shared page state at every paint,
 * keeps the decoded picture under a key and loads network pictures in the background. The branch
 * selector holds its own copy of the choice, given through setState, and slides a raised box
 * between its halves. Neither control changes the settings on a click; it emits a signal, and the
 * receiver has to pass the new state back.
 */
#include "settings/widgets/store_settings_parts.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "settings/store_settings_screen_state.h"
#include "ui/colour_scale.h"
#include "ui/glyph_tile.h"
#include "ui/image_loader.h"
#include "ui/layout.h"
#include "ui/progress_ring.h"
#include "ui/responsive_modal.h"
#include "ui/theme_tokens.h"
#include "ui/widgets/form_kit.h"

// Kept outside the namespace because Q_INIT_RESOURCE cannot be used inside one. It registers the
// compiled-in files, which a linker may otherwise drop when they come from a static library.
static void initStoreSettingsAssets() { Q_INIT_RESOURCE(store_settings_assets); }

namespace qv {

using ui::Glyph;

namespace store_settings_ui {

namespace {

QLabel* wrappedLabel(const QString& text, const ui::form::TextLook& look) {
  return ui::form::label(text, look, nullptr, ui::form::Fit::Wrap);
}

}  // namespace

ui::form::Card* card(const char* id, Glyph glyph, const QString& title) {
  return new ui::form::Card(
      QString::fromLatin1(id),
      ui::form::glyphMark(glyph, ui::colors::kBrandGreenDark, ui::colors::kBrandGreenPale, 34, 10, 18), title);
}

// The caller creates the edit and can go on using its pointer; only the hint and the height are
// set here, not the text.
QWidget* textField(const char* id, const QString& caption, QLineEdit* edit, const QString& hint, Glyph glyph) {
  edit->setPlaceholderText(hint);
  edit->setMinimumHeight(36);
  return ui::form::formRow(caption, ui::form::fieldFrame(QString::fromLatin1(id), glyph, edit), captionLook());
}

QWidget* textArea(const char* id, const QString& caption, QPlainTextEdit* edit, const QString& hint, Glyph glyph) {
  edit->setPlaceholderText(hint);
  // Tab moves on to the next field instead of typing a tab character into the text.
  edit->setTabChangesFocus(true);
  // Two lines of text.
  const int line = edit->fontMetrics().lineSpacing();
  // Two lines plus 16 pixels for the margins: a line spacing of 20 gives 56. The height is fixed,
  // so longer text scrolls inside the field.
  edit->setFixedHeight(line * 2 + 16);
  return ui::form::formRow(caption, ui::form::fieldFrame(QString::fromLatin1(id), glyph, edit, {}, true),
                           captionLook());
}

// The glyph and the caption are child widgets laid out on the button, so the button's own text
// stays empty.
QPushButton* menuButton(const QString& text, Glyph glyph) {
  auto* button = new QPushButton;
  button->setCursor(Qt::PointingHandCursor);
  // QPushButton's size hint ignores a layout placed on it, so the height is set here. Margins,
  // glyph and gap take 12 + 44 + 8 + 10 = 74 pixels, which leaves 22 for the caption.
  button->setMinimumHeight(96);
  button->setStyleSheet(
      QStringLiteral("QPushButton{background:white;border:1px solid %1;border-radius:16px;}"
                     "QPushButton:hover{background:%2;}QPushButton:pressed{background:%3;}")
          .arg(ui::css(ui::scale::kSlate200), ui::css(ui::scale::kSlate50), ui::css(ui::colors::kSlate100)));
  auto* col = new QVBoxLayout(button);
  col->setContentsMargins(8, 12, 8, 10);
  col->setSpacing(8);
  auto* tile = new ui::GlyphTile(glyph, 44, ui::color(ui::colors::kBrandGreenDark),
                                 ui::color(ui::colors::kBrandGreenPale), 12, 24);
  // Lets clicks and hovering on the glyph reach the button below; the caption needs the same.
  tile->setAttribute(Qt::WA_TransparentForMouseEvents);
  col->addWidget(tile, 0, Qt::AlignHCenter);
  auto* l = ui::form::label(text, {14, QFont::DemiBold, ui::colors::kSlate900});
  l->setAlignment(Qt::AlignCenter);
  l->setAttribute(Qt::WA_TransparentForMouseEvents);
  col->addWidget(l);
  return button;
}

// Asks what to do with unsaved changes. It saves and discards nothing itself: the modal is
// finished with the string "discard" or "save", and the code that opened it must act on that.
QWidget* leaveDialog() {
  auto* w = new QWidget;
  w->setObjectName("store_settings_leave_dialog");
  w->setStyleSheet("#store_settings_leave_dialog{background:white;border-radius:20px;}");
  const auto centred = [](QLabel* l) {
    l->setAlignment(Qt::AlignCenter);
    return l;
  };
  // Filled buttons without padding, in semi-bold.
  ui::form::ButtonLook look;
  look.padding.clear();
  look.font = ui::form::TextLook{0, QFont::DemiBold};
  look.ground = ui::colors::kSlate100;
  look.ink = ui::scale::kSlate700;
  auto* discard = ui::form::button(QStringLiteral("ทิ้งการเปลี่ยนแปลง"), look);
  discard->setObjectName("leave_discard");
  // The same look is used for both buttons; only the ground and the ink change between the two
  // calls.
  look.ground = ui::colors::kBrandGreen;
  look.ink = ui::scale::kWhite;
  auto* save = ui::form::button(QStringLiteral("บันทึก"), look);
  save->setObjectName("leave_save");
  QObject::connect(discard, &QPushButton::clicked, w,
                   [w] { ui::ResponsiveModal::finish(w, QStringLiteral("discard")); });
  QObject::connect(save, &QPushButton::clicked, w, [w] { ui::ResponsiveModal::finish(w, QStringLiteral("save")); });
  return ui::hold(w, ui::column({ui::item(new ui::GlyphTile(Glyph::Exclamation, 56, ui::color(ui::colors::kWarning),
                                                            QColor::fromRgba(ui::scale::kAmber100), -1, 30),
                                          0, Qt::AlignHCenter),
                                 centred(wrappedLabel(QStringLiteral("ยังไม่ได้บันทึกข้อมูล"), {18, QFont::Bold})),
                                 centred(wrappedLabel(QStringLiteral("มีการเปลี่ยนแปลงที่ยังไม่ได้บันทึก"),
                                                      {14, QFont::Normal, ui::scale::kSlate700})),
                                 centred(wrappedLabel(QStringLiteral("ต้องการบันทึกก่อนออกจากหน้านี้หรือไม่?"),
                                                      {13, QFont::Normal, ui::colors::kSlate500})),
                                 ui::space(8), ui::row({ui::item(discard, 1), ui::item(save, 1)}, 10)},
                                10, QMargins(24, 24, 24, 20)));
}

// Wraps a page's content in a frameless scroller, which takes ownership of the content.
QScrollArea* pageScroll(QWidget* content, const char* id) {
  auto* scroll = new QScrollArea;
  scroll->setObjectName(QString::fromLatin1(id));
  // Makes the content follow the width of the viewport, so wrapped labels break again when the
  // window is resized.
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  scroll->viewport()->setAutoFillBackground(false);
  if (content) scroll->setWidget(content);
  return scroll;
}

}  // namespace store_settings_ui

// ----------------------------------------------------------- logo picker

StoreLogoPicker::StoreLogoPicker(StoreSettingsScreenState* state, QWidget* parent) : QWidget(parent), state_(state) {
  setFixedSize(72, 72);
  spinner_ = new ui::ProgressRing(22, ui::color(ui::colors::kBrandGreen), this);
  // Centres the ring of 22 pixels in the box of 72: (72 - 22) / 2 = 25.
  spinner_->move(25, 25);
  spinner_->hide();
}

// Decides the source by rank: a running upload, then a picked picture, a local file, the link and
// last the app logo. The path counts only while the file exists, so a stale path with a valid link
// gives the network picture.
StoreLogoPicker::Shown StoreLogoPicker::shown() const {
  const StoreSettingsScreenState& s = *state_;
  if (s.uploadingLogo) return Shown::Spinner;
  if (s.pickedLogo) return Shown::Picked;
  const bool file = s.localLogoPath && QFileInfo(*s.localLogoPath).isFile();
  const bool link = s.logoUrl && !s.logoUrl->trimmed().isEmpty();
  if (!file && !link) return Shown::AppLogo;
  if (file) return Shown::LocalFile;
  return Shown::Network;
}

// Names the picture to be drawn, so that paintEvent decodes again only when the name changes. A
// picked picture has no name and is identified by a hash of its bytes. The local key includes the
// link because a file replaced in place keeps its path.
QString StoreLogoPicker::imageKey() const {
  const StoreSettingsScreenState& s = *state_;
  switch (shown()) {
    case Shown::Spinner: return {};
    case Shown::Picked:
      return QStringLiteral("pending-") +
             QString::fromLatin1(QCryptographicHash::hash(*s.pickedLogo, QCryptographicHash::Sha1).toHex());
    case Shown::AppLogo: return QStringLiteral("app-logo");
    case Shown::LocalFile:
      return QStringLiteral("local-") + *s.localLogoPath + QLatin1Char('-') + s.logoUrl.value_or(QString());
    case Shown::Network: return QStringLiteral("net-") + *s.logoUrl;
  }
  return {};
}

// Returns the best picture available at once and never waits for the network. The size of 144 is
// twice the side of the box, which leaves detail for dense screens.
QImage StoreLogoPicker::pictureFor(const QString& key) {
  const StoreSettingsScreenState& s = *state_;
  const auto appLogo = [] {
    initStoreSettingsAssets();
    return QImage(QStringLiteral(":/settings/assets/app_logo.png"));
  };
  switch (shown()) {
    case Shown::Spinner: return {};
    case Shown::Picked: return ui::ImageLoader::decode(*s.pickedLogo, 144);
    case Shown::AppLogo: return appLogo();
    case Shown::LocalFile: {
      // Read afresh: the file is replaced in place when the logo changes.
      QFile f(*s.localLogoPath);
      // A file that cannot be opened or decoded falls back to the app logo.
      const QImage img = f.open(QIODevice::ReadOnly) ? ui::ImageLoader::decode(f.readAll(), 144) : QImage();
      return img.isNull() ? appLogo() : img;
    }
    case Shown::Network: {
      const QString url = s.logoUrl->trimmed();
      // A link that failed is not fetched again while it is remembered; otherwise every repaint
      // would start a new attempt.
      if (url == failedUrl_) return appLogo();
      const QImage cached = ui::ImageLoader::cached(url, 144);
      if (!cached.isNull()) return cached;
      // Paints that happen while this link is loading must not start a second fetch; they go on
      // showing the app logo.
      if (fetchingUrl_ != url) {
        // Set before the fetch starts, so a callback that ran immediately would still clear it.
        fetchingUrl_ = url;
        // The answer can arrive after the picker has been deleted, so the callback checks this
        // pointer first.
        QPointer<StoreLogoPicker> self(this);
        ui::ImageLoader::fetch(url, 144, 15000, this, [self, url, key](const QImage& img) {
          if (!self) return;
          self->fetchingUrl_.clear();
          if (img.isNull()) self->failedUrl_ = url;
          // Forgetting the drawn key makes the next paint call pictureFor again, which then looks
          // for the loaded picture in the cache or finds the link marked as failed.
          self->drawnKey_.clear();
          self->update();
        });
      }
      return appLogo();
    }
  }
  return {};
}

void StoreLogoPicker::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  QPainterPath clip;
  clip.addRoundedRect(r, 16, 16);
  p.fillPath(clip, ui::color(ui::colors::kSlate100));
  const Shown now = shown();
  // The ring follows the state only here, so a change of the upload flag shows at the next
  // repaint.
  spinner_->setVisible(now == Shown::Spinner);
  if (now != Shown::Spinner) {
    const QString key = imageKey();
    if (key != drawnKey_) {
      drawn_ = pictureFor(key);
      // The key is stored only when no fetch is running. On the first paint of a link the app logo
      // is drawn and the key stays empty; once the picture has arrived, the next paint takes it
      // from the cache and keeps its key.
      drawnKey_ = fetchingUrl_.isEmpty() ? key : QString();
    }
    if (!drawn_.isNull()) {
      p.save();
      p.setClipPath(clip);
      // Covering the box.
      const QSizeF size = QSizeF(drawn_.size()).scaled(r.size(), Qt::KeepAspectRatioByExpanding);
      const QRectF target(r.center() - QPointF(size.width() / 2, size.height() / 2), size);
      p.drawImage(target, drawn_);
      p.restore();
    }
  }
  // Drawn after the picture and without its clip, so the border lies over the picture's edge.
  p.setPen(QPen(QColor::fromRgba(ui::scale::kSlate200), 1));
  p.drawPath(clip);
  // The badge appears under the same conditions as those under which mouseReleaseEvent accepts a
  // tap; keep the two in step.
  if (state_->isOwner && now != Shown::Spinner) {
    // The edit badge at the lower left corner.
    const QRectF badge(2, height() - 24, 22, 22);
    p.setPen(QPen(Qt::white, 2));
    p.setBrush(ui::color(ui::colors::kSlate900));
    p.drawEllipse(badge);
    // A pencil, drawn across the badge.
    p.save();
    // Puts the origin at the badge's centre, and the turn makes the pencil point to the upper
    // right. All coordinates up to the restore are relative to that.
    p.translate(badge.center());
    p.rotate(-45);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(-4.5, -1.8, 7.5, 3.6), 1, 1);
    // The body ends at 3.0 (-4.5 + 7.5) and the tip starts at 3.8, so a narrow gap separates them.
    QPainterPath tip;
    tip.moveTo(3.8, -1.8);
    tip.lineTo(6.5, 0);
    tip.lineTo(3.8, 1.8);
    tip.closeSubpath();
    p.drawPath(tip);
    p.restore();
  }
}

// Only reports the tap, and only for an owner while no upload is running; choosing a picture is
// left to the receiver.
void StoreLogoPicker::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton && rect().contains(e->pos()) && state_->isOwner && !state_->uploadingLogo)
    emit tapped();
}

// -------------------------------------------------------- branch selector

BranchSelector::BranchSelector(QWidget* parent) : QWidget(parent), motion_(new QVariantAnimation(this)) {
  setMinimumHeight(48);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  motion_->setDuration(150);
  motion_->setEasingCurve(QEasingCurve::OutCubic);
  // The position runs from 0 at the head office to 1 at the branch; each step of the animation
  // stores it and repaints.
  connect(motion_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    position_ = v.toDouble();
    update();
  });
}

// Takes over the choice from outside and does not emit chosen, so the receiver of that signal can
// call it without causing a loop.
void BranchSelector::setState(bool headOffice, bool enabled) {
  enabled_ = enabled;
  setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
  // Setting the same choice again leaves a running slide undisturbed.
  if (headOffice != headOffice_) {
    headOffice_ = headOffice;
    motion_->stop();
    // Starts from wherever the box is now: a reversal at 0.4 slides back from 0.4 instead of
    // jumping to the end first.
    motion_->setStartValue(position_);
    motion_->setEndValue(headOffice ? 0.0 : 1.0);
    // A hidden selector takes its final position directly, so it does not slide when it is first
    // shown.
    if (isVisible())
      motion_->start();
    else
      position_ = headOffice ? 0.0 : 1.0;
  }
  update();
}

// Gives one half of the control inside a rim of 4 pixels. At a width of 208 the halves run from 4
// to 104 and from 104 to 204. Painting and clicking both use it, so they always agree.
QRectF BranchSelector::segment(bool headOffice) const {
  const QRectF inner = QRectF(rect()).adjusted(4, 4, -4, -4);
  const double half = inner.width() / 2;
  return headOffice ? QRectF(inner.left(), inner.top(), half, inner.height())
                    : QRectF(inner.left() + half, inner.top(), half, inner.height());
}

void BranchSelector::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(ui::color(ui::colors::kSlate100));
  p.drawRoundedRect(QRectF(rect()), 14, 14);
  const QRectF a = segment(true), b = segment(false);
  // Both halves are equally wide, so only the left edge moves: with the halves at 4 and 104, a
  // position of 0.5 puts the box at 54.
  const QRectF raised(a.left() + (b.left() - a.left()) * position_, a.top(), a.width(), a.height());
  // The shadow is painted before the box and 1.5 pixels lower, so only its lower rim remains
  // visible.
  p.setBrush(QColor(0, 0, 0, 18));
  p.drawRoundedRect(raised.translated(0, 1.5), 11, 11);
  p.setBrush(Qt::white);
  p.drawRoundedRect(raised, 11, 11);
  // The emphasis follows the choice and not the position, so the captions switch at once while the
  // box is still sliding.
  const struct {
    QRectF box;
    Glyph glyph;
    QString text;
    bool selected;
  } parts[] = {
      {a, Glyph::Store, QStringLiteral("สำนักงานใหญ่ (00000)"), headOffice_},
      {b, Glyph::Cart, QStringLiteral("สาขา (ระบุรหัส)"), !headOffice_},
  };
  for (const auto& part : parts) {
    const QColor ink = part.selected ? ui::color(ui::colors::kSlate900) : ui::color(ui::colors::kSlate500);
    QFont f = font();
    f.setPixelSize(14);
    f.setWeight(part.selected ? QFont::DemiBold : QFont::Normal);
    // Takes off 24 pixels for the glyph and its gap, and 16 as a margin of 8 on each side. The
    // shrinking stops at 8 pixels even if the caption is still too wide.
    const double room = part.box.width() - 16 - 24;
    // The caption shrinks until it fits one line.
    while (f.pixelSize() > 8 && QFontMetricsF(f).horizontalAdvance(part.text) > room) f.setPixelSize(f.pixelSize() - 1);
    const double textW = QFontMetricsF(f).horizontalAdvance(part.text);
    // Glyph, gap and caption are centred as one group: a caption of 100 pixels makes 124, so the
    // glyph starts 62 left of the centre and the text 24 after it.
    const double total = 18 + 6 + textW;
    const double x = part.box.center().x() - total / 2;
    ui::paintGlyph(p, QRectF(x, part.box.center().y() - 9, 18, 18), part.glyph, ink);
    p.setFont(f);
    p.setPen(ink);
    // The 2 extra pixels keep rounding of the measured width from cutting off the last letter.
    p.drawText(QRectF(x + 24, part.box.top(), textW + 2, part.box.height()), Qt::AlignVCenter | Qt::AlignLeft,
               part.text);
  }
}

// A click on the rim belongs to neither half and is ignored. The signal is also sent for the half
// already chosen, and the box stays where it is until setState is called.
void BranchSelector::mouseReleaseEvent(QMouseEvent* e) {
  if (!enabled_ || e->button() != Qt::LeftButton) return;
  if (segment(true).contains(e->position()))
    emit chosen(true);
  else if (segment(false).contains(e->position()))
    emit chosen(false);
}

}  // namespace qv
