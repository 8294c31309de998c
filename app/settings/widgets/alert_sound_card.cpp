/*
 * Builds the card of alert settings and the sound selector that opens from it. Neither keeps
 * settings of its own: clicks start coroutines on the shared PosOptionsSettingsScreenState, and
 * redraw() copies that state back into the switches, names and symbols, then rebuilds the selector
 * if one is open. The two test buttons are the exception and call AppNotificationService directly.
 * Nothing here connects to the state's signals, so after a change made elsewhere redraw() has to
 * be called from outside.
 */
#include "settings/widgets/alert_sound_card.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "alerts/app_notification_service.h"
#include "core/start_detached.h"
#include "settings/pos_options_settings_screen_state.h"
#include "settings/widgets/pos_options_parts.h"
#include "ui/colour_scale.h"
#include "ui/glyph_tile.h"
#include "ui/layout.h"
#include "ui/responsive_modal.h"
#include "ui/theme_tokens.h"
#include "ui/widgets/form_kit.h"

namespace qv {

using ui::Glyph;
using AlertState = PosOptionsSettingsScreenState;

// ------------------------------------------------------------ sound button

SoundButton::SoundButton(Symbol symbol, QWidget* parent) : QAbstractButton(parent), symbol_(symbol) {
  setCursor(Qt::PointingHandCursor);
  setFixedSize(36, 36);
}

void SoundButton::setSymbol(Symbol symbol) {
  // redraw() calls this each time, so an unchanged symbol must not cause a repaint.
  if (symbol == symbol_) return;
  symbol_ = symbol;
  update();
}

void SoundButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Only Pause has the warning colours; the other three symbols share the green ones.
  const bool pause = symbol_ == Symbol::Pause;
  const QColor ink = pause ? ui::color(ui::colors::kWarning) : ui::color(ui::colors::kBrandGreen);
  const QColor ground = pause ? QColor::fromRgba(ui::scale::kAmber50) : QColor::fromRgba(ui::scale::kGreen50);
  p.setPen(QPen(ink.lighter(150), 1));
  p.setBrush(isDown() ? ground.darker(105) : ground);
  // Drawn one pixel inside the widget, so the outline is not clipped at the edges.
  p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
  // Symbols are placed by fixed offsets from the centre. On a larger button, such as the 44 pixel
  // test button, the circle grows while the symbol keeps its size.
  const QPointF c = QRectF(rect()).center();
  p.setPen(Qt::NoPen);
  p.setBrush(ink);
  switch (symbol_) {
    case Symbol::Play: {
      QPainterPath tri;
      // The tip reaches 7 to the right but the base only 4 to the left, which puts the triangle's
      // centre of mass about at the middle: (-4 + 7 - 4) / 3 = -0.3.
      tri.moveTo(c + QPointF(-4, -6));
      tri.lineTo(c + QPointF(7, 0));
      tri.lineTo(c + QPointF(-4, 6));
      tri.closeSubpath();
      p.drawPath(tri);
      break;
    }
    case Symbol::Pause:
      // The bars cover -6 to -2 and 2 to 6, so the gap between them is as wide as a bar and the
      // pair is centred.
      p.drawRoundedRect(QRectF(c.x() - 6, c.y() - 6, 4, 12), 1, 1);
      p.drawRoundedRect(QRectF(c.x() + 2, c.y() - 6, 4, 12), 1, 1);
      break;
    case Symbol::Speaker:
    // Speaker and Test share one picture; the buttons differ only in size, tooltip and action.
    case Symbol::Test: {
      QPainterPath body;
      body.moveTo(c + QPointF(-8, -3));
      body.lineTo(c + QPointF(-4, -3));
      body.lineTo(c + QPointF(1, -7));
      body.lineTo(c + QPointF(1, 7));
      body.lineTo(c + QPointF(-4, 3));
      body.lineTo(c + QPointF(-8, 3));
      body.closeSubpath();
      p.drawPath(body);
      p.setBrush(Qt::NoBrush);
      // The pen was switched off for the filled shapes, and the arcs need it back to be seen at
      // all.
      p.setPen(QPen(ink, 1.6, Qt::SolidLine, Qt::RoundCap));
      // Qt counts arc angles in sixteenths of a degree, from three o'clock and anticlockwise.
      // Starting at -50 and spanning 100 degrees, each arc opens evenly to the right; the radii
      // are 5 and 8.
      p.drawArc(QRectF(c.x() - 4, c.y() - 5, 10, 10), -50 * 16, 100 * 16);
      p.drawArc(QRectF(c.x() - 6, c.y() - 8, 16, 16), -50 * 16, 100 * 16);
      break;
    }
  }
}

namespace {

// The sound list's small outlined button that shows only its glyph.
ui::form::ButtonLook iconButtonLook(QRgb ink, Glyph glyph) {
  ui::form::ButtonLook look = ui::form::outlined(ink, ui::scale::kSlate200);
  look.height = 32;
  look.padding = QStringLiteral("0 8px");
  look.icon = glyph;
  return look;
}

// A switch row of the card: an icon tile, the texts, an optional small
// button and the switch.
QWidget* alertSwitchRow(const char* id, Glyph glyph, const QString& title, const QString& subtitle,
                        QAbstractButton** toggle, ClampedText** subtitleOut = nullptr, QWidget* extra = nullptr) {
  // The row starts without a parent; adding it to the card's layout hands it over. The switch
  // comes back through toggle, which must not be null, and the caller connects it. The children's
  // names derive from the id: "alerts_voice" gives "alerts_voice_subtitle" and
  // "alerts_voice_switch".
  auto* row = new QWidget;
  row->setObjectName(QString::fromLatin1(id));
  auto* h = new QHBoxLayout(row);
  h->setContentsMargins(0, 4, 0, 4);
  h->setSpacing(12);
  h->addWidget(new ui::GlyphTile(glyph, 36, ui::color(ui::colors::kBrandGreenDark),
                                 ui::color(ui::colors::kBrandGreenPale), 10, 20),
               0, Qt::AlignVCenter);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  texts->addWidget(ui::form::label(title, {14, QFont::DemiBold, ui::colors::kSlate900}));
  auto* sub = new ClampedText(subtitle, 12, ui::colors::kSlate500, 2);
  sub->setObjectName(QString::fromLatin1(id) + QStringLiteral("_subtitle"));
  texts->addWidget(sub);
  if (subtitleOut) *subtitleOut = sub;
  h->addLayout(texts, 1);
  if (extra) h->addWidget(extra, 0, Qt::AlignVCenter);
  auto* sw = new ui::form::Switch;
  sw->setObjectName(QString::fromLatin1(id) + QStringLiteral("_switch"));
  *toggle = sw;
  h->addWidget(sw, 0, Qt::AlignVCenter);
  return row;
}

SoundButton::Symbol playSymbol(const AlertState& s, const QString& choice) {
  // Pause is shown for the one choice being previewed, so at most the buttons of that sound
  // change.
  return s.previewingSound && *s.previewingSound == choice ? SoundButton::Symbol::Pause : SoundButton::Symbol::Play;
}

}  // namespace

// --------------------------------------------------------------- the card

AlertSoundCard::AlertSoundCard(AlertState* state, QWidget* parent) : QFrame(parent), state_(state) {
  setObjectName("card_alerts");
  setAttribute(Qt::WA_StyledBackground);
  // Selected by name, so that the border and background do not spread to the frames and labels
  // inside the card.
  setStyleSheet(QStringLiteral("#card_alerts{background:white;border:1px solid %1;border-radius:16px;}")
                    .arg(ui::css(ui::scale::kSlate200)));
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(14, 14, 14, 14);
  col->setSpacing(8);

  auto* top = new QHBoxLayout;
  top->setSpacing(8);
  ui::form::ButtonLook enableLook = ui::form::filled(ui::colors::kSlate900);
  enableLook.icon = Glyph::ActiveBell;
  auto* enable = ui::form::button(QStringLiteral("เปิดแจ้งเตือนเครื่องนี้"), enableLook);
  enable->setObjectName("alerts_enable_device");
  // A click handler cannot wait, so the coroutine is started and left to run by itself.
  connect(enable, &QPushButton::clicked, this, [this] { startDetached(state_->enableDeviceNotifications()); });
  top->addWidget(enable, 1);
  auto* test = new SoundButton(SoundButton::Symbol::Test);
  test->setObjectName("alerts_test");
  test->setFixedSize(44, 44);
  test->setToolTip(QStringLiteral("ทดสอบการแจ้งเตือน"));
  connect(test, &QAbstractButton::clicked, this, [] { startDetached(AppNotificationService::previewNotification()); });
  top->addWidget(test);
  col->addLayout(top);

  auto* voiceTest = new SoundButton(SoundButton::Symbol::Speaker);
  voiceTest->setObjectName("alerts_voice_test");
  voiceTest->setToolTip(QStringLiteral("ทดสอบเสียงอ่าน"));
  connect(voiceTest, &QAbstractButton::clicked, this,
          [] { startDetached(AppNotificationService::previewThaiVoice()); });
  col->addWidget(alertSwitchRow("alerts_voice", Glyph::People, QStringLiteral("อ่านเสียงภาษาไทย"),
                                QStringLiteral("พูดแจ้งเตือนเมื่อมีออเดอร์เข้าใหม่"), &voice_, nullptr, voiceTest));
  col->addWidget(alertSwitchRow("alerts_sound", Glyph::ActiveBell, QStringLiteral("เปิดใช้เสียงแจ้งเตือน"), QString(),
                                &sound_, &soundSubtitle_));
  col->addWidget(alertSwitchRow("alerts_effects", Glyph::Barcode, QStringLiteral("เสียงกดอาหารและสแกนบาร์โค้ด"),
                                QStringLiteral("เสียงป๊อปตอนจิ้มอาหาร ตัวเลือกเสริม และเสียงติ๊ดสแกนบาร์โค้ด"), &effects_));
  // Connected to clicked and not to toggled: clicked comes from the user only, so the setChecked()
  // calls in redraw() do not start another save. The redraw() that follows sets the switch to what
  // the state holds at that moment, whatever the click made of it.
  connect(voice_, &QAbstractButton::clicked, this, [this](bool on) {
    startDetached(state_->setNotificationVoiceEnabled(on));
    redraw();
  });
  connect(sound_, &QAbstractButton::clicked, this, [this](bool on) {
    startDetached(state_->setNotificationSoundEnabled(on));
    redraw();
  });
  connect(effects_, &QAbstractButton::clicked, this, [this](bool on) {
    startDetached(state_->setPosSoundFeedbackEnabled(on));
    redraw();
  });

  col->addSpacing(4);
  col->addWidget(ui::form::label(QStringLiteral("เสียงแจ้งเตือนระบบ"), {13, QFont::DemiBold, ui::scale::kSlate700}));
  auto* box = new QFrame;
  box->setObjectName("alerts_current_sound");
  box->setStyleSheet(QStringLiteral("#alerts_current_sound{background:%1;border:1px solid %2;border-radius:12px;}")
                         .arg(ui::css(ui::scale::kSlate50), ui::css(ui::scale::kSlate200)));
  auto* h = new QHBoxLayout(box);
  h->setContentsMargins(10, 8, 10, 8);
  h->setSpacing(10);
  play_ = new SoundButton(SoundButton::Symbol::Play);
  play_->setObjectName("alerts_current_play");
  play_->setToolTip(QStringLiteral("ทดสอบเสียงปัจจุบัน"));
  connect(play_, &QAbstractButton::clicked, this, [this] {
    // The fallback to the default sound must match the one in redraw(), otherwise the button would
    // preview one sound and show the symbol of another.
    startDetached(state_->togglePreviewSound(state_->notificationSoundPath.value_or(AlertState::kDefaultSound)));
  });
  h->addWidget(play_);
  auto* names = new QVBoxLayout;
  names->setSpacing(0);
  currentName_ = ui::form::label(QString(), {14, QFont::Bold, ui::colors::kSlate900});
  currentName_->setObjectName("alerts_current_name");
  names->addWidget(currentName_);
  names->addWidget(
      ui::form::label(QStringLiteral("เสียงที่ใช้เตือนออเดอร์ใหม่เข้า"), {11.5, QFont::Normal, ui::colors::kSlate500}));
  h->addLayout(names, 1);
  ui::form::ButtonLook change = ui::form::outlined(ui::colors::kSlate900, ui::scale::kSlate300);
  change.height = 36;
  auto* changeButton = ui::form::button(QStringLiteral("เปลี่ยนเสียง"), change);
  changeButton->setObjectName("alerts_change_sound");
  connect(changeButton, &QPushButton::clicked, this, [this] { state_->showSoundSelectorDialog(); });
  h->addWidget(changeButton);
  col->addWidget(box);

  // The state keeps this callback and may outlive the card, hence the guarded pointer: after the
  // card is gone the opener does nothing.
  QPointer<AlertSoundCard> self(this);
  state_->soundSelectorOpener = [self] {
    if (self) startDetached(self->openSelector());
  };
  // Has to come last, as redraw() uses the switches, labels and play button created above.
  redraw();
}

void AlertSoundCard::redraw() {
  const AlertState& s = *state_;
  if (voice_->isChecked() != s.notificationVoiceEnabled) voice_->setChecked(s.notificationVoiceEnabled);
  if (sound_->isChecked() != s.notificationSoundEnabled) sound_->setChecked(s.notificationSoundEnabled);
  if (effects_->isChecked() != s.posSoundFeedbackEnabled) effects_->setChecked(s.posSoundFeedbackEnabled);
  // Without a chosen sound the switch's subtitle is a hint to pick one, while the name below still
  // comes from getReadableSoundName().
  soundSubtitle_->setText(s.notificationSoundPath ? s.getReadableSoundName(s.notificationSoundPath)
                                                  : QStringLiteral("เปิดเสียงและเลือกเสียงด้านล่าง"));
  currentName_->setText(s.getReadableSoundName(s.notificationSoundPath));
  play_->setSymbol(playSymbol(s, s.notificationSoundPath.value_or(AlertState::kDefaultSound)));
  // The rows take their mark and symbol when they are made, so an open selector shows a new choice
  // or a running preview only after this rebuild.
  if (selector_) selector_->rebuild();
}

QCoro::Task<> AlertSoundCard::openSelector() {
  // One selector at a time; asking again while it is open does nothing.
  if (selector_) co_return;
  QPointer<AlertSoundCard> self(this);
  QPointer<AlertState> state(state_);
  ui::ResponsiveModalOptions o;
  o.asDialog = true;
  // The builder keeps guarded pointers, since it is called by the modal's code and not here. It
  // records the selector so that redraw() can reach it; with the state gone, the selector gets
  // null and stays an empty list.
  auto builder = [self, state]() -> QWidget* {
    auto* selector = new SoundSelector(state.data());
    if (self) self->selector_ = selector;
    return selector;
  };
  auto modal = ui::showResponsiveModal(this, builder, 400, o);
  // The coroutine touches no member after this wait, so the card may be destroyed while the modal
  // is open.
  co_await std::move(modal);
}

// ------------------------------------------------------------ the selector

SoundSelector::SoundSelector(AlertState* state, QWidget* parent) : QFrame(parent), state_(state) {
  setObjectName("sound_selector");
  setAttribute(Qt::WA_StyledBackground);
  setStyleSheet(QStringLiteral("#sound_selector{background:white;border-radius:20px;}"));
  setMaximumHeight(500);
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(20, 18, 20, 16);
  col->setSpacing(12);
  auto* close = ui::form::button(QString(), iconButtonLook(ui::colors::kSlate500, Glyph::Close));
  close->setObjectName("sound_selector_close");
  connect(close, &QPushButton::clicked, this, [this] { ui::ResponsiveModal::finish(this); });
  ui::form::HeaderLook headLook;
  headLook.title = {16, QFont::Bold, ui::colors::kSlate900};
  headLook.subtitle = {12, QFont::Normal, ui::colors::kSlate500};
  headLook.titleFit = headLook.subtitleFit = ui::form::Fit::Natural;
  headLook.spacing = 10;
  headLook.textSpacing = 0;
  headLook.alignMarkTop = false;
  const ui::form::Header header = ui::form::header(
      this,
      ui::form::glyphMark(Glyph::ActiveBell, ui::colors::kBrandGreenDark, ui::colors::kBrandGreenPale, 40, 12, 22),
      kTitle, QStringLiteral("แตะเลือกเสียงและทดสอบฟังได้ทันที"), headLook, {}, close);
  QHBoxLayout* head = header.layout;
  col->addLayout(head);

  auto* scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  // The list gets at least 280 of the selector's maximum height of 500 and, by its stretch, the
  // height left over; longer lists scroll between the fixed header and buttons.
  scroll->setMinimumHeight(280);
  auto* listBox = new QWidget;
  // Only this layout is emptied and refilled by rebuild(); the header and the bottom buttons are
  // made once.
  list_ = new QVBoxLayout(listBox);
  list_->setContentsMargins(0, 0, 4, 0);
  list_->setSpacing(6);
  scroll->setWidget(listBox);
  col->addWidget(scroll, 1);

  auto* bottom = new QHBoxLayout;
  bottom->setSpacing(8);
  auto* upload =
      ui::form::button(QStringLiteral("อัปโหลด MP3"), ui::form::outlined(ui::colors::kSlate900, ui::scale::kSlate300));
  upload->setObjectName("sound_selector_upload");
  connect(upload, &QPushButton::clicked, this, [this] {
    if (state_) startDetached(state_->pickNotificationSound());
  });
  auto* ok = ui::form::button(QStringLiteral("ตกลง"), ui::form::filled(ui::colors::kBrandGreen));
  ok->setObjectName("sound_selector_ok");
  // Does the same as the close button. A tap on a row has already started the change of sound, so
  // there is nothing left to commit here, nor does closing undo it.
  connect(ok, &QPushButton::clicked, this, [this] { ui::ResponsiveModal::finish(this); });
  bottom->addWidget(upload, 1);
  bottom->addWidget(ok, 1);
  col->addLayout(bottom);
  rebuild();
}

// Makes one row of the list. The uploaded sound's row has a delete button and does not react to
// taps, being the current choice whenever it is shown; a built-in row is chosen by tapping it.
QWidget* SoundSelector::soundRow(const QString& choice, const QString& text, bool selected, bool uploaded) {
  auto* row = new QFrame;
  // A name a style sheet can select: the asset's dots and dashes become "_".
  QString id = choice;
  for (QChar& ch : id)
    if (!ch.isLetterOrNumber()) ch = QLatin1Char('_');
  // An asset "a/bell-1.mp3" gives "sound_row_a_bell_1_mp3". The uploaded file gets a fixed name,
  // whatever its path holds.
  row->setObjectName(uploaded ? QStringLiteral("sound_row_upload") : QStringLiteral("sound_row_") + id);
  row->setProperty("selected", selected);
  row->setAttribute(Qt::WA_StyledBackground);
  // The rule finds the row by its object name, so the name must be set before this line.
  row->setStyleSheet(QStringLiteral("QFrame#%1{background:%2;border:1px solid %3;border-radius:12px;}")
                         .arg(row->objectName(), ui::css(selected ? ui::scale::kGreen50 : ui::scale::kWhite),
                              ui::css(selected ? ui::scale::kGreen200 : ui::scale::kSlate200)));
  auto* h = new QHBoxLayout(row);
  h->setContentsMargins(10, 6, 8, 6);
  h->setSpacing(10);
  if (selected) {
    h->addWidget(new ui::GlyphTile(Glyph::Check, 22, ui::color(ui::colors::kBrandGreen), Qt::transparent, -1, 22));
  } else {
    auto* circle = new QLabel;
    // As large as the tick of a selected row, so the texts of all rows start at the same place.
    circle->setFixedSize(22, 22);
    circle->setStyleSheet(QStringLiteral("border:2px solid %1;border-radius:11px;background:transparent;")
                              .arg(ui::css(ui::scale::kSlate300)));
    h->addWidget(circle);
  }
  h->addWidget(ui::form::label(text, {14, selected ? QFont::Bold : QFont::Normal, ui::colors::kSlate900}, nullptr,
                               ui::form::Fit::OneLine),
               1);
  if (uploaded) {
    auto* clear = ui::form::button(QString(), iconButtonLook(ui::colors::kError, Glyph::Delete));
    clear->setObjectName("sound_row_clear");
    clear->setToolTip(QStringLiteral("ล้างไฟล์นี้"));
    connect(clear, &QPushButton::clicked, this, [this] {
      if (state_) startDetached(state_->clearNotificationSound());
    });
    h->addWidget(clear);
  }
  // The symbol is fixed here for the life of the row; a preview that starts or ends shows after
  // the next rebuild().
  auto* play = new SoundButton(state_ ? playSymbol(*state_, choice) : SoundButton::Symbol::Play);
  play->setObjectName(row->objectName() + QStringLiteral("_play"));
  // The button handles its own mouse events, so trying a sound does not also select its row.
  connect(play, &QAbstractButton::clicked, this, [this, choice] {
    if (state_) startDetached(state_->togglePreviewSound(choice));
  });
  h->addWidget(play);
  if (!uploaded) {
    row->setCursor(Qt::PointingHandCursor);
    row->installEventFilter(this);
    // The tag that eventFilter() and rowOf() read. The uploaded row has none, so rowOf() does not
    // find it by its path.
    row->setProperty("choice", choice);
  }
  return row;
}

bool SoundSelector::eventFilter(QObject* watched, QEvent* e) {
  // Acts on release, as a button does: pressing a row and letting go outside it chooses nothing.
  if (e->type() == QEvent::MouseButtonRelease && state_) {
    auto* w = qobject_cast<QWidget*>(watched);
    // The cast is valid only because the event type was checked above.
    auto* me = static_cast<QMouseEvent*>(e);
    const QString choice = watched->property("choice").toString();
    if (w && me->button() == Qt::LeftButton && w->rect().contains(me->pos()) && !choice.isEmpty()) {
      startDetached(state_->selectBuiltinSound(choice));
      // Ends the event here, so the row does not handle the release as well.
      return true;
    }
  }
  return QFrame::eventFilter(watched, e);
}

QWidget* SoundSelector::rowOf(const QString& choice) const {
  for (int i = 0; i < list_->count(); ++i) {
    QWidget* w = list_->itemAt(i)->widget();
    // The stretch at the end of the list has no widget, hence the null test.
    if (w && w->property("choice").toString() == choice) return w;
  }
  return nullptr;
}

// Throws all rows away and makes them anew from the state, so no row has to be updated in place.
// An uploaded sound comes first and is the selected row; the built-in sounds follow in their given
// order.
void SoundSelector::rebuild() {
  if (!state_) return;
  ui::clearLayout(list_, true);
  const AlertState& s = *state_;
  const bool uploaded = AlertState::isUploadedChoice(s.notificationSoundPath);
  // Reading the path below relies on isUploadedChoice() being true only when there is one.
  if (uploaded)
    list_->addWidget(soundRow(*s.notificationSoundPath, kUploadPrefix + s.getReadableSoundName(s.notificationSoundPath),
                              true, true));
  // With nothing chosen the default sound's row is marked, the same sound the card's play button
  // previews. With an uploaded sound no built-in row is marked.
  const QString current = s.notificationSoundPath.value_or(AlertState::kDefaultSound);
  for (const AlertState::BuiltinSound& b : AlertState::builtinSounds())
    list_->addWidget(soundRow(b.asset, AlertState::selectorSoundName(b.asset), !uploaded && current == b.asset, false));
  // Keeps a short list at the top; it is added each time because clearing the layout removes it
  // too.
  list_->addStretch(1);
}

}  // namespace qv
