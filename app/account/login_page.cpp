// The sign-in page's layout: the light-green frame with its two orbs, the
// centred card with header, message box, the step's fields, the primary
// button, the Google button and the footer, and the shared loading scene.
#include <algorithm>

#include <QAction>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QToolButton>
#include <QVBoxLayout>

#include "account/account_palette.h"
#include "account/login.h"
#include "ui/app_icons.h"
#include "ui/avatar_tile.h"
#include "ui/cross_fade.h"
#include "ui/glyph_tile.h"
#include "ui/image_loader.h"
#include "ui/progress_ring.h"
#include "ui/responsive_modal.h"
#include "ui/soft_shadow.h"
#include "ui/text_lines.h"
#include "ui/theme_tokens.h"
#include "ui/widgets/form_kit.h"
#include "ui/widgets/question_dialog.h"
#include "ui/zarvopos_loading.h"

namespace qv {

namespace {

// Plain text format is set before the text, so an account name or message holding markup shows as
// typed instead of being read as rich text. The colour goes into the style sheet as #AARRGGBB,
// which keeps its alpha. A caller that sets its own style sheet replaces this one whole and has to
// name the colour again, as the logo and the role badge do.
QLabel* plain(const QString& text, double px, int weight, QRgb color, QWidget* parent) {
  auto* l = new QLabel(parent);
  l->setTextFormat(Qt::PlainText);
  l->setText(text);
  l->setWordWrap(true);
  l->setFont(ui::appFont(px, weight));
  l->setStyleSheet(QStringLiteral("color:%1;background:transparent").arg(ui::color(color).name(QColor::HexArgb)));
  return l;
}

// One line cut at the edge, its ink in a style sheet as the page's other
// labels have it (inside a card drawn by a style sheet a palette's is lost).
ui::form::ElidingLabel* cutLine(const QString& text, double px, int weight, QRgb color, QWidget* parent) {
  auto* l = ui::form::elided(text, {px, weight, 0, QStringLiteral("Sarabun")}, parent);
  l->setStyleSheet(QStringLiteral("color:%1;background:transparent").arg(ui::color(color).name(QColor::HexArgb)));
  return l;
}

// The disabled ink is spelled out in the sheet because a plain color rule would hold for the
// disabled state too, and a link switched off while busy would look live.
QPushButton* textButton(const QString& text, QRgb color, QWidget* parent) {
  auto* b = new QPushButton(ui::buttonText(text), parent);
  b->setFlat(true);
  b->setCursor(Qt::PointingHandCursor);
  b->setFont(ui::appFont(14, QFont::DemiBold));
  b->setStyleSheet(QStringLiteral("QPushButton{color:%1;border:none;background:transparent;padding:4px}"
                                  "QPushButton:disabled{color:%2}")
                       .arg(ui::color(color).name(), ui::css(ui::scale::kSlate400)));
  return b;
}

// The Google "G" mark, drawn as four arcs in the brand colours.
class GoogleMark : public QWidget {
 public:
  explicit GoogleMark(QWidget* parent) : QWidget(parent) { setFixedSize(22, 22); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The ring is 16 wide with its centre at (11, 11). The 3.6 pen reaches 1.8 to either side of
    // the line, so the mark spans 1.2 to 20.8 and stays inside the 22 px widget.
    const QRectF r(3, 3, 16, 16);
    const struct {
      int start, span;
      // Angles are in degrees, counter-clockwise from three o'clock: red covers the top from 45 to
      // 135, yellow the left, green the bottom, and blue runs from 315 to 375, which is 15 past
      // the start. The 30 degrees left open between 15 and 45 are the mouth of the letter.
      QRgb c;
    } arcs[] = {{45, 90, account_palette::kGoogleRed},
                {135, 90, account_palette::kGoogleYellow},
                {225, 90, account_palette::kGoogleGreen},
                {315, 60, account_palette::kGoogleBlue}};
    for (const auto& a : arcs) {
      p.setPen(QPen(QColor::fromRgba(a.c), 3.6, Qt::SolidLine, Qt::FlatCap));
      // Qt takes arc angles in sixteenths of a degree, so 90 becomes 1440.
      p.drawArc(r, a.start * 16, a.span * 16);
    }
    // The crossbar runs from the centre to the ring's right edge at x 19, where it meets the blue
    // arc. The flat caps keep its ends from sticking out past those points.
    p.setPen(QPen(QColor::fromRgba(account_palette::kGoogleBlue), 3.6, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(QPointF(11, 11), QPointF(19, 11));
  }
};

// Paints its own rounded white shape in place of the frame's. The shape sits 4 px inside the
// widget at the left, top and right and 8 px at the bottom, which leaves room for the shadow. A
// card widget 430 wide thus shows 422 px of white, and the content margins set in the page's
// constructor are counted from the widget's edge, not from the white.
class Card : public QFrame {
 public:
  using QFrame::QFrame;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(rect()).adjusted(4, 4, -4, -8);
    ui::paintSoftShadow(p, card, 28, ui::SoftShadow{QColor(0, 0, 0, 20), 4, 1, 3});
    p.setPen(Qt::NoPen);
    // An alpha of 245 out of 255 lets a trace of the page's green show through.
    p.setBrush(QColor(255, 255, 255, 245));
    p.drawRoundedRect(card, 28, 28);
  }
};

// A bare glyph.
ui::GlyphTile* glyphLabel(ui::Glyph glyph, QRgb color, int size, QWidget* parent) {
  return new ui::GlyphTile(glyph, size, ui::color(color), Qt::transparent, 0, size, parent);
}

// The icon of each field, at its start.
ui::Glyph fieldGlyph(const QString& name) {
  if (name == QLatin1String("email")) return ui::Glyph::Mail;
  if (name == QLatin1String("password") || name == QLatin1String("confirmPassword")) return ui::Glyph::Lock;
  if (name == QLatin1String("fullName")) return ui::Glyph::Person;
  if (name == QLatin1String("shopName")) return ui::Glyph::Store;
  if (name == QLatin1String("otp")) return ui::Glyph::Lock;
  return ui::Glyph::Phone;  // phone, shopPhone
}

// A small green icon badge followed by the bold title.
QWidget* sectionTitle(ui::Glyph glyph, const QString& text, QWidget* parent) {
  auto* w = new QWidget(parent);
  w->setObjectName(QStringLiteral("login_section_title"));
  ui::form::HeaderLook look;
  look.title = {15, QFont::Bold, ui::colors::kSlate900, QStringLiteral("Sarabun")};
  look.titleFit = ui::form::Fit::Wrap;
  look.spacing = 8;
  look.alignMarkTop = false;
  const ui::form::Header h = ui::form::header(
      w, ui::form::glyphMark(glyph, ui::colors::kSuccess, ui::colors::kBrandGreenPale, 28, 9, 16), text, {}, look);
  h.layout->setContentsMargins(0, 4, 0, 0);
  w->setLayout(h.layout);
  return w;
}

}  // namespace

// Builds what lasts for the page's whole life: scroll area, card, line edits, fade and loading
// cover. The rest of the card's content is made anew by build(). The order matters: content_ has
// to exist before makeField() gives it children, and the fields, fade_ and loading_ have to exist
// before the first rebuildNow(), which uses them all.
LoginPage::LoginPage(AuthStep initialStep, QWidget* parent)
    : QWidget(parent), state_(new LoginPageState(initialStep, this)) {
  setObjectName("LoginPage");
  auto* area = new QScrollArea(this);
  area->setObjectName("login_scroll");
  area->setWidgetResizable(true);
  area->setFrameShape(QFrame::NoFrame);
  area->setStyleSheet("QScrollArea{background:transparent}");
  area->verticalScrollBar()->setStyleSheet(ui::thinScrollBarSheet());
  area->viewport()->setAutoFillBackground(false);
  scroll_ = area;
  // Made without a parent because setWidget() below hands it to the scroll area, which then owns
  // it.
  auto* holder = new QWidget;
  holder->setAttribute(Qt::WA_TranslucentBackground);
  auto* hl = new QVBoxLayout(holder);
  card_ = new Card(holder);
  card_->setObjectName("login_card");
  hl->addWidget(card_, 0, Qt::AlignHCenter | Qt::AlignTop);
  hl->addStretch(1);
  area->setWidget(holder);
  // setWidget turns background filling on; a filled holder counts as opaque,
  // so scrolling would copy pixels and leave ghosts of this see-through page.
  holder->setAutoFillBackground(false);
  // The content has a widget of its own inside the card, so build() can throw away the layout of
  // content_ while the card's layout and margins stay.
  content_ = new QWidget(card_);
  auto* cl = new QVBoxLayout(card_);
  cl->setContentsMargins(28, 26, 28, 30);
  cl->addWidget(content_);

  // Ties a name to the state's string behind it. The name is the key in fields_ and eyes_, part of
  // the object name, and what fieldGlyph() and addFields() compare. Add a new field in those two
  // places as well: addFields() treats a name it does not know as the otp field and would show
  // that value.
  const auto field = [this](const QString& name, QString LoginPageState::*member, bool pw) {
    fields_.insert(name, makeField(name, member, pw));
  };
  field("email", &LoginPageState::email, false);
  field("password", &LoginPageState::password, true);
  field("confirmPassword", &LoginPageState::confirmPassword, true);
  field("fullName", &LoginPageState::fullName, false);
  field("phone", &LoginPageState::phone, false);
  field("shopName", &LoginPageState::shopName, false);
  field("shopPhone", &LoginPageState::shopPhone, false);
  field("otp", &LoginPageState::otp, false);
  // The only field with a length limit, and it gets a larger centred font. The limit also cuts
  // text set from code, not just what is typed.
  fields_["otp"]->setMaxLength(8);
  fields_["otp"]->setAlignment(Qt::AlignCenter);
  fields_["otp"]->setFont(ui::appFont(22, QFont::Bold));
  fields_["otp"]->setPlaceholderText(QStringLiteral("กรอกรหัสยืนยัน"));
  fields_["email"]->setPlaceholderText(QStringLiteral("name@example.com"));
  fields_["phone"]->setPlaceholderText(QStringLiteral("เช่น 081-234-5678"));
  fields_["fullName"]->setPlaceholderText(QStringLiteral("เช่น นายสมชาย ใจดี"));
  fields_["shopName"]->setPlaceholderText(QStringLiteral("เช่น ร้านข้าวมันไก่เจ๊หมวย สาขา 1"));

  fade_ = new ui::CrossFade(kStepFadeMs, this);
  loading_ = new ui::ZarvoPosLoading(QStringLiteral("กำลังเตรียม POS Quorvane"), true, this);
  // Mouse events pass through the cover to the page beneath, so showing it does not block clicks
  // by itself. Buttons that must not be pressed during a request, such as the primary one, are
  // disabled where build() makes them.
  loading_->setAttribute(Qt::WA_TransparentForMouseEvents);
  loading_->hide();

  // Connected before initState(), so a change made in there already queues a rebuild. The direct
  // rebuildNow() below still gives the page its content before the constructor returns.
  connect(state_, &LoginPageState::changed, this, &LoginPage::scheduleRebuild);
  state_->initState();
  rebuildNow();
}

// The state is a child object of the page. Children are deleted only after this body has run, so
// state_ is still alive for the call.
LoginPage::~LoginPage() { state_->dispose(); }

// Makes one line edit that lives as long as the page; build() shows, hides and places it but never
// deletes it. Data runs both ways: typing is written to the state through member, and addFields()
// copies the state's value back into the edit. It starts hidden because the current step may not
// use it.
QLineEdit* LoginPage::makeField(const QString& name, QString LoginPageState::*member, bool password) {
  auto* e = new QLineEdit(content_);
  e->setObjectName("field_" + name);
  e->setFont(ui::appFont(15));
  e->setMinimumHeight(46);
  e->setStyleSheet(
      QStringLiteral("QLineEdit{background:%1;border:1px solid %2;border-radius:14px;padding:0 14px}"
                     "QLineEdit:focus{border:2px solid %3}")
          .arg(ui::css(ui::scale::kSlate50), ui::css(ui::scale::kSlate200), ui::css(ui::colors::kBrandGreen)));
  e->addAction(ui::glyphIcon(fieldGlyph(name), ui::color(ui::colors::kSlate500)), QLineEdit::LeadingPosition);
  if (password) {
    e->setEchoMode(QLineEdit::Password);
    // One eye shows or hides every password field at once.
    QAction* eye =
        e->addAction(ui::glyphIcon(ui::Glyph::Eye, ui::color(ui::colors::kSlate500)), QLineEdit::TrailingPosition);
    eye->setObjectName("login_eye_" + name);
    eye->setToolTip(QStringLiteral("แสดงรหัสผ่าน"));
    // The eye changes only the shared flag. The rebuild that follows sets the echo mode, icon and
    // tooltip of each password field in the step, so the password and its confirmation stay in
    // line.
    connect(eye, &QAction::triggered, state_,
            [this] { state_->setState([&] { state_->showPasswords = !state_->showPasswords; }); });
    eyes_.insert(name, eye);
  }
  e->hide();
  // textEdited fires for typing but not for setText(), so the text addFields() puts in does not
  // come back here. The value is written without setState(), which spares a rebuild at each key.
  // The two phone fields ask for one because the profile step's placeholder, clear button and
  // own-number suggestion depend on what they hold.
  connect(e, &QLineEdit::textEdited, this, [this, member, name](const QString& t) {
    state_->*member = t;
    if (name == QLatin1String("phone") || name == QLatin1String("shopPhone")) scheduleRebuild();
  });
  // Return submits from the password, confirmPassword, otp and shopPhone fields. In the others it
  // moves the focus on, as Tab would.
  connect(e, &QLineEdit::returnPressed, this, [this, name] {
    if (name == QLatin1String("shopPhone") || name == QLatin1String("password") || name == QLatin1String("otp") ||
        name == QLatin1String("confirmPassword"))
      run(state_->submit());
    else
      focusNextChild();
  });
  return e;
}

// Lets ordinary click handlers start a coroutine without waiting for it. The handler returns at
// once, and results reach the page through the state's changed signal.
void LoginPage::run(QCoro::Task<> task) { LoginPageState::startDetachedTask(std::move(task)); }

// Folds a burst of changes into one rebuild: three changes in one click handler queue a single
// call. The rebuild is queued and not run on the spot because the change often comes from a button
// that build() is about to hide and delete. With the page as context object, a call still waiting
// is dropped when the page is destroyed.
void LoginPage::scheduleRebuild() {
  if (rebuildPending_) return;
  rebuildPending_ = true;
  QMetaObject::invokeMethod(
      this, [this] { rebuildNow(); }, Qt::QueuedConnection);
}

void LoginPage::rebuildNow() {
  // Cleared before build(), so a change made while building can queue another rebuild instead of
  // being swallowed.
  rebuildPending_ = false;
  build();
}

// Also called by build() with a null event, because a change of step can change the card's width
// without the page being resized. Keep it free of any use of the event.
void LoginPage::resizeEvent(QResizeEvent*) {
  scroll_->setGeometry(rect());
  loading_->setGeometry(rect());
  const int v = height() >= 650 ? 28 : 12;
  if (auto* lay = scroll_->findChild<QScrollArea*>() ? nullptr : static_cast<QScrollArea*>(scroll_)->widget()->layout())
    lay->setContentsMargins(16, v, 16, v);
  // The account list gets a wider card. On a page 1000 wide the card is 490 for the list and 430
  // for other steps; on a page 400 wide it is 368 for both, which leaves 16 at each side.
  const int maxW = state_->step == AuthStep::savedAccounts ? 490 : 430;
  card_->setFixedWidth(qMin(maxW, width() - 32));
}

// Draws the backdrop that shows through the transparent scroll area and holder. Each orb is a
// gradient that reaches zero alpha exactly at its radius of 140, so the circle has no visible rim.
// Gradient centre and ellipse centre must stay equal, or one side would end in a hard edge. The
// centres lie 40 px in from the top right and bottom left corners, so the page cuts part of each
// orb off.
void LoginPage::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.fillRect(rect(), QColor::fromRgba(ui::scale::kGreen50));
  QRadialGradient g1(QPointF(width() - 40, 40), 140);
  g1.setColorAt(0, ui::withAlpha(ui::scale::kGreen500, 0.22));
  g1.setColorAt(1, ui::withAlpha(ui::scale::kGreen500, 0.0));
  p.setPen(Qt::NoPen);
  p.setBrush(g1);
  p.drawEllipse(QPointF(width() - 40, 40), 140, 140);
  QRadialGradient g2(QPointF(40, height() - 40), 140);
  g2.setColorAt(0, ui::withAlpha(ui::colors::kBrandGreen, 0.18));
  g2.setColorAt(1, ui::withAlpha(ui::colors::kBrandGreen, 0.0));
  p.setBrush(g2);
  p.drawEllipse(QPointF(40, height() - 40), 140, 140);
}

// Made afresh at each build, so title and subtitle are simply read from the state and need no
// updating later.
QWidget* LoginPage::header() {
  auto* w = new QWidget(content_);
  auto* l = new QVBoxLayout(w);
  l->setContentsMargins(0, 0, 0, 0);
  l->setSpacing(4);
  auto* logo = plain(QStringLiteral("Q"), 40, QFont::Black, ui::colors::kSuccess, w);
  logo->setAlignment(Qt::AlignCenter);
  logo->setFixedSize(82, 82);
  // This replaces the sheet that plain() set, which is why the text colour is given a second time.
  logo->setStyleSheet(
      QStringLiteral("background:qlineargradient(x1:0,y1:0,x2:1,y2:1,stop:0 %1,stop:1 %2);"
                     "border-radius:22px;color:%3")
          .arg(ui::css(ui::colors::kBrandGreenPale), ui::css(ui::scale::kGreen200), ui::css(ui::colors::kSuccess)));
  l->addWidget(logo, 0, Qt::AlignHCenter);
  auto* product = plain(QStringLiteral("POS Quorvane"), 13, QFont::DemiBold, ui::colors::kBrandGreen, w);
  product->setAlignment(Qt::AlignCenter);
  l->addWidget(product);
  auto* title = plain(state_->title(), 26, QFont::Black, ui::colors::kSlate900, w);
  title->setObjectName("login_title");
  title->setAlignment(Qt::AlignCenter);
  l->addWidget(title);
  auto* sub = plain(state_->subtitle(), 14, QFont::Normal, ui::colors::kSlate500, w);
  sub->setAlignment(Qt::AlignCenter);
  l->addWidget(sub);
  return w;
}

// Requires state_->message to hold a value, since it is dereferenced without a check; build()
// calls this only when there is one. Icon, text, background and border all come from the one
// colour picked first, the last two at 8 and 18 percent opacity.
QWidget* LoginPage::messageBox() {
  const QRgb c = state_->messageIsError ? ui::colors::kError : ui::scale::kEmerald600;
  auto* box = new QFrame(content_);
  box->setObjectName("login_message");
  // The rule names the box by its object name. A label is a QFrame too, so a bare QFrame rule
  // would draw the border and background around the icon and text as well.
  box->setStyleSheet(
      QStringLiteral("QFrame#login_message{background:%1;border:1px solid %2;border-radius:14px}")
          .arg(ui::withAlpha(c, 0.08).name(QColor::HexArgb), ui::withAlpha(c, 0.18).name(QColor::HexArgb)));
  auto* l = new QVBoxLayout(box);
  auto* line = new QHBoxLayout;
  line->setSpacing(8);
  auto* icon = glyphLabel(state_->messageIsError ? ui::Glyph::Exclamation : ui::Glyph::CheckCircle, c, 20, box);
  icon->setObjectName("login_message_icon");
  line->addWidget(icon, 0, Qt::AlignTop);
  auto* text = plain(*state_->message, 14, QFont::DemiBold, c, box);
  text->setObjectName("login_message_text");
  line->addWidget(text, 1);
  l->addLayout(line);
  // The case of an address that already has an account is recognised by this phrase inside the
  // message. If the wording changes where the message is written, it has to change here too, or
  // the two shortcuts to sign-in and password reset no longer appear.
  if (state_->message->contains(QStringLiteral("อีเมลนี้มีบัญชีในระบบแล้ว"))) {
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto* toLogin = textButton(QStringLiteral("เข้าสู่ระบบ"), ui::colors::kSuccess, box);
    auto* reset = textButton(QStringLiteral("รีเซ็ตรหัสผ่าน"), ui::colors::kError, box);
    reset->setObjectName("login_reset_button");
    connect(toLogin, &QPushButton::clicked, state_, [this] { state_->setStep(AuthStep::login); });
    connect(reset, &QPushButton::clicked, state_, [this] { state_->setStep(AuthStep::recovery); });
    row->addWidget(toLogin);
    row->addWidget(reset);
    l->addLayout(row);
  }
  return box;
}

QWidget* LoginPage::accountAvatar(const SavedAccount& a, QWidget* parent) {
  auto* tile = new ui::AvatarTile(42, 12, QColor::fromRgba(ui::colors::kBrandGreenPale),
                                  QColor::fromRgba(ui::colors::kSuccess), parent);
  tile->setObjectName("saved_account_avatar");
  tile->setInitialFont(ui::appFont(18, QFont::Bold));
  // The stored picture when it decodes, else the picture at the URL, else
  // the first letter of the name as the reader sees it.
  QImage picture;
  // One character outside the base64 alphabet makes the whole decoding fail instead of being
  // skipped. A value starting with "data:image/png;base64," fails at the colon, for example, so
  // picture stays null and the URL or the initial takes over.
  if (a.avatarBase64 && !a.avatarBase64->trimmed().isEmpty()) {
    const auto decoded =
        QByteArray::fromBase64Encoding(a.avatarBase64->trimmed().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (decoded) picture = ui::ImageLoader::decode(*decoded);
  }
  // A name that is empty or only spaces gives "U", so the tile has a letter in that case too.
  const QString initial =
      a.fullName.trimmed().isEmpty() ? QStringLiteral("U") : ui::firstGrapheme(a.fullName.trimmed()).toUpper();
  tile->showAvatar(picture, a.avatarUrl.value_or(QString()).trimmed(), initial);
  return tile;
}

// One saved account as a large button with its own layout inside. It takes one of three looks:
// signing in, removing, or plain. Signing in is tested first and wins over removing, both for the
// border and for what stands at the right end.
QWidget* LoginPage::accountCard(const SavedAccount& a) {
  // The key may hold either the user id or the e-mail, so both are compared. Without the busy test
  // a key left from an earlier attempt would still mark its card.
  const bool signing = state_->busy && state_->quickLoginAccountKey &&
                       (*state_->quickLoginAccountKey == a.userId || *state_->quickLoginAccountKey == a.email);
  const bool removing = state_->manageSavedAccounts;
  auto* b = new QPushButton(content_);
  b->setObjectName("saved_account_" + a.email);
  b->setEnabled(!state_->busy);
  b->setMinimumHeight(70);
  const QString border = signing    ? QStringLiteral("2px solid %1").arg(ui::css(ui::colors::kBrandGreen))
                         : removing ? QStringLiteral("1px solid %1").arg(ui::css(ui::scale::kRed300))
                                    : QStringLiteral("1px solid %1").arg(ui::css(ui::scale::kSlate200));
  b->setStyleSheet(QStringLiteral("QPushButton{background:%1;border:%2;border-radius:16px;text-align:left}")
                       .arg(removing ? ui::css(ui::scale::kRed50) : ui::css(ui::scale::kWhite), border));
  auto* l = new QHBoxLayout(b);
  l->setContentsMargins(12, 10, 12, 10);
  l->setSpacing(12);
  l->addWidget(accountAvatar(a, b));
  auto* mid = new QVBoxLayout;
  mid->setSpacing(3);
  auto* top = new QHBoxLayout;
  top->setSpacing(6);
  auto* name = cutLine(a.fullName, 15, QFont::Bold, ui::colors::kSlate900, b);
  name->setObjectName("saved_account_name");
  // One line of its font high, as the name has stood over the e-mail.
  name->setFixedHeight(name->fontMetrics().height());
  // A click on the name goes to the card's button underneath, so the whole card acts as one
  // target. The e-mail line below has the same setting.
  name->setAttribute(Qt::WA_TransparentForMouseEvents);
  name->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);  // its own width, less when short of room
  top->addWidget(name);
  auto* badge = plain(a.formattedRole(), 11, QFont::DemiBold, ui::colors::kSuccess, b);
  // The badge's colours follow the raw role in lower case, in English or Thai, while its text
  // comes from formattedRole(). "Owner" becomes "owner" and gets amber; a role not listed keeps
  // the green set as the default.
  const QString r = a.role.toLower();
  QString bg = ui::css(ui::scale::kGreen50), bd = ui::css(ui::scale::kGreen200), fg = ui::css(ui::colors::kSuccess);
  if (r == "owner" || r == QStringLiteral("เจ้าของร้าน"))
    bg = ui::css(ui::scale::kAmber100), bd = ui::css(ui::scale::kAmber200), fg = ui::css(ui::scale::kAmber700);
  else if (r == "manager" || r == QStringLiteral("ผู้จัดการ"))
    bg = ui::css(ui::scale::kPurple100), bd = ui::css(ui::scale::kPurple200), fg = ui::css(ui::scale::kPurple700);
  else if (r == "cashier" || r == QStringLiteral("แคชเชียร์"))
    bg = ui::css(ui::scale::kBlue100), bd = ui::css(ui::scale::kBlue200), fg = ui::css(ui::scale::kBlue700);
  badge->setObjectName("saved_account_role");
  badge->setStyleSheet(
      QStringLiteral("background:%1;border:1px solid %2;color:%3;border-radius:8px;padding:1px 6px").arg(bg, bd, fg));
  badge->setWordWrap(false);
  top->addWidget(badge);
  top->addStretch(1);
  mid->addLayout(top);
  auto* second = new QHBoxLayout;
  second->setSpacing(4);
  // The bullet is part of the branch label, so an account without a branch shows the e-mail alone
  // with no separator before it.
  if (!a.branchName.isEmpty()) {
    second->addWidget(glyphLabel(ui::Glyph::Store, ui::colors::kSlate500, 14, b));
    auto* branch = plain(a.branchName + QStringLiteral(" • "), 12, QFont::Normal, ui::colors::kSlate500, b);
    branch->setWordWrap(false);
    second->addWidget(branch);
  }
  auto* mail = cutLine(a.email, 12, QFont::Normal, ui::colors::kSlate500, b);
  mail->setAttribute(Qt::WA_TransparentForMouseEvents);
  // Ignored means the width of the address does not count towards the card's size. The line takes
  // what the branch leaves free, and a long address is cut instead of pushing the card wider.
  mail->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  second->addWidget(mail, 1);
  mid->addLayout(second);
  l->addLayout(mid, 1);
  if (signing) {
    auto* ring = new ui::ProgressRing(22, QColor::fromRgba(ui::colors::kBrandGreen), b);
    ring->setObjectName("saved_account_progress");
    l->addWidget(ring);
  } else if (removing) {
    // A button inside the card's button. It takes the press itself, so the card's own click does
    // not fire along with it.
    auto* remove = new QToolButton(b);
    remove->setObjectName("saved_account_remove");
    remove->setFixedSize(30, 30);
    remove->setIcon(ui::glyphIcon(ui::Glyph::Close, Qt::white));
    remove->setIconSize(QSize(14, 14));
    remove->setCursor(Qt::PointingHandCursor);
    remove->setStyleSheet(
        QStringLiteral("QToolButton{background:%1;border:none;border-radius:15px}").arg(ui::css(ui::scale::kRed500)));
    connect(remove, &QToolButton::clicked, this, [this, a] { confirmRemoveAccount(a); });
    l->addWidget(remove);
  } else {
    // A chip that is part of the card, not a button of its own.
    auto* chip = new QWidget(b);
    chip->setObjectName("saved_account_enter");
    chip->setAttribute(Qt::WA_TransparentForMouseEvents);
    chip->setStyleSheet(QStringLiteral("background:%1;border-radius:11px").arg(ui::css(ui::colors::kBrandGreenPale)));
    auto* cl = new QHBoxLayout(chip);
    cl->setContentsMargins(10, 4, 8, 4);
    cl->setSpacing(4);
    auto* enter = plain(QStringLiteral("เข้าใช้งาน"), 12, QFont::Bold, ui::colors::kSuccess, chip);
    enter->setWordWrap(false);
    cl->addWidget(enter);
    cl->addWidget(glyphLabel(ui::Glyph::ArrowForward, ui::colors::kSuccess, 14, chip));
    l->addWidget(chip);
  }
  // The account is copied into the handler because the loop's reference into savedAccounts may not
  // outlive a change of that list. Whether the click removes or signs in is read from the state at
  // the moment of the click.
  connect(b, &QPushButton::clicked, this, [this, a] {
    if (state_->manageSavedAccounts) return run(confirmRemoveAccount(a));
    run(state_->quickLogin(a));
  });
  return b;
}

// The account is taken by value: the coroutine is suspended while the question is open, and by
// then a reference could point to an entry or handler that no longer exists.
QCoro::Task<> LoginPage::confirmRemoveAccount(SavedAccount a) {
  QPointer<LoginPage> self(this);
  auto asked = ui::form::confirm(
      this, {}, QStringLiteral("ลบบัญชีออกจากเครื่อง?"),
      QStringLiteral("คุณต้องการลบบัญชี \"") + a.fullName + QStringLiteral("\" ออกจากเครื่องนี้ใช่หรือไม่? (ข้อมูลร้านจะไม่สูญหาย)"),
      QStringLiteral("ยกเลิก"), QStringLiteral("ลบออก"), QStringLiteral("remove_account_question"));
  const bool yes = co_await std::move(asked);
  // The page can be destroyed while the question is open. self has to be tested before state_ is
  // touched, because state_ is a member of the page.
  if (!self || !yes) co_return;
  auto removing = state_->removeSavedAccount(a);
  co_await std::move(removing);
}

// Shows the saved accounts in one of two modes switched by manageSavedAccounts: a tap signs in, or
// a tap asks to remove. The button at the top flips the flag through setState(), and the rebuild
// that follows redraws heading and cards for the new mode.
QWidget* LoginPage::savedAccountsView() {
  auto* w = new QWidget(content_);
  auto* l = new QVBoxLayout(w);
  l->setContentsMargins(0, 0, 0, 0);
  l->setSpacing(9);
  auto* head = new QHBoxLayout;
  const bool removing = state_->manageSavedAccounts;
  head->addWidget(removing
                      ? plain(QStringLiteral("แตะที่บัญชีเพื่อลบออกจากเครื่อง"), 13, QFont::DemiBold, ui::colors::kError, w)
                      : plain(QStringLiteral("บัญชีที่บันทึกไว้ (%1)").arg(state_->savedAccounts.size()), 13, QFont::DemiBold,
                              ui::scale::kSlate700, w));
  auto* manage = textButton(removing ? QStringLiteral("เสร็จสิ้น") : QStringLiteral("จัดการ"),
                            removing ? ui::colors::kBrandGreen : ui::colors::kSuccess, w);
  manage->setObjectName("login_manage_accounts");
  manage->setIcon(ui::glyphIcon(removing ? ui::Glyph::CheckCircle : ui::Glyph::ManageAccounts,
                                ui::color(removing ? ui::colors::kBrandGreen : ui::colors::kSuccess)));
  manage->setIconSize(QSize(16, 16));
  manage->setEnabled(!state_->busy);
  connect(manage, &QPushButton::clicked, state_,
          [this] { state_->setState([&] { state_->manageSavedAccounts = !state_->manageSavedAccounts; }); });
  head->addWidget(manage, 0, Qt::AlignRight);
  l->addLayout(head);
  // The cards, 9 apart, in a list at most 330 high that scrolls beyond.
  auto* scroll = new QScrollArea(w);
  scroll->setObjectName("login_saved_accounts_list");
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent}"));
  scroll->verticalScrollBar()->setStyleSheet(ui::thinScrollBarSheet());
  scroll->viewport()->setAutoFillBackground(false);
  auto* list = new QWidget(scroll);
  list->setAttribute(Qt::WA_TranslucentBackground);
  auto* cards = new QVBoxLayout(list);
  cards->setContentsMargins(0, 0, 0, 0);
  cards->setSpacing(9);
  for (const SavedAccount& a : state_->savedAccounts) {
    QWidget* card = accountCard(a);
    // accountCard() makes the card as a child of content_. Moved into the list, it is deleted
    // together with this view, the only widget of the list that build() keeps track of.
    card->setParent(list);
    cards->addWidget(card);
  }
  scroll->setWidget(list);
  // setWidget() switched background filling on here as well, as with the page's holder.
  list->setAutoFillBackground(false);
  list->adjustSize();
  // The list is as high as its cards until it reaches the limit. With cards 70 high, three need 3
  // * 70 + 2 * 9 = 228 and all show; five need 386, so the list stops at the limit and scrolls.
  scroll->setFixedHeight(std::min(kSavedListMaxHeight, list->sizeHint().height()));
  l->addWidget(scroll);
  auto* other = new QPushButton(QStringLiteral("เข้าสู่ระบบด้วยบัญชีอื่น"), w);
  other->setObjectName("login_other_account");
  other->setIcon(ui::glyphIcon(ui::Glyph::PersonAdd, ui::color(ui::colors::kSuccess)));
  other->setIconSize(QSize(18, 18));
  other->setFixedHeight(48);
  other->setEnabled(!state_->busy);
  other->setStyleSheet(QStringLiteral("QPushButton{background:white;border:1px solid %1;border-radius:14px;color:%2}")
                           .arg(ui::css(ui::scale::kSlate300), ui::css(ui::colors::kSuccess)));
  connect(other, &QPushButton::clicked, state_, [this] {
    // Ends the removing mode before leaving, so the list does not open with taps set to remove the
    // next time.
    state_->manageSavedAccounts = false;
    state_->setStep(AuthStep::login);
  });
  l->addWidget(other);
  return w;
}

// Places the fields and extras of the current step into lay. Whatever is added must be a direct
// item of lay or of a row directly inside it, because that is how far build() looks when it
// collects widgets to delete.
void LoginPage::addFields(QVBoxLayout* lay) {
  // Only fields the step does not show are hidden, after the step has placed
  // its own: hiding the field being typed in takes the keyboard focus away,
  // and the phone fields rebuild the page at every key.
  QSet<QLineEdit*> shown;
  const auto add = [&](const QString& name, const QString& label) {
    lay->addWidget(plain(label, 13, QFont::DemiBold, ui::scale::kSlate700, content_));
    QLineEdit* e = fields_.value(name);
    const QString value = state_->*([&]() -> QString LoginPageState::* {
      if (name == "email") return &LoginPageState::email;
      if (name == "password") return &LoginPageState::password;
      if (name == "confirmPassword") return &LoginPageState::confirmPassword;
      if (name == "fullName") return &LoginPageState::fullName;
      if (name == "phone") return &LoginPageState::phone;
      if (name == "shopName") return &LoginPageState::shopName;
      if (name == "shopPhone") return &LoginPageState::shopPhone;
      return &LoginPageState::otp;
    }());
    // setText() moves the cursor to the end and clears the undo history. The phone fields rebuild
    // the page at each key, so without this test, typing in the middle of a number would throw the
    // cursor to the end every time.
    if (e->text() != value) e->setText(value);
    // Only password fields have an entry in eyes_; for the others value() gives null and the echo
    // mode is left alone.
    if (QAction* eye = eyes_.value(name)) {
      e->setEchoMode(state_->showPasswords ? QLineEdit::Normal : QLineEdit::Password);
      eye->setIcon(
          ui::glyphIcon(state_->showPasswords ? ui::Glyph::EyeOff : ui::Glyph::Eye, ui::color(ui::colors::kSlate500)));
      eye->setToolTip(state_->showPasswords ? QStringLiteral("ซ่อนรหัสผ่าน") : QStringLiteral("แสดงรหัสผ่าน"));
    }
    e->show();
    shown.insert(e);
    lay->addWidget(e);
  };
  switch (state_->step) {
    case AuthStep::login: {
      add("email", QStringLiteral("อีเมล"));
      add("password", QStringLiteral("รหัสผ่าน"));
      auto* forgot = textButton(QStringLiteral("ลืมรหัสผ่าน?"), ui::colors::kSuccess, content_);
      forgot->setObjectName("login_forgot");
      connect(forgot, &QPushButton::clicked, state_, [this] { state_->setStep(AuthStep::recovery); });
      lay->addWidget(forgot, 0, Qt::AlignRight);
      break;
    }
    case AuthStep::reg:
      add("email", QStringLiteral("อีเมล"));
      add("password", QStringLiteral("รหัสผ่าน"));
      add("confirmPassword", QStringLiteral("ยืนยันรหัสผ่าน"));
      break;
    case AuthStep::recovery: add("email", QStringLiteral("อีเมลที่ใช้สมัคร")); break;
    case AuthStep::resetPassword:
      add("password", QStringLiteral("รหัสผ่านใหม่"));
      add("confirmPassword", QStringLiteral("ยืนยันรหัสผ่านใหม่"));
      break;
    case AuthStep::checkEmail: {
      auto* box = new QFrame(content_);
      box->setStyleSheet(
          QStringLiteral("QFrame{background:%1;border-radius:12px}").arg(ui::css(ui::colors::kSlate100)));
      auto* bl = new QHBoxLayout(box);
      bl->addWidget(glyphLabel(ui::Glyph::Mail, ui::colors::kSlate500, 18, box));
      auto* address = cutLine(state_->email.trimmed(), 14, QFont::DemiBold, ui::scale::kSlate700, box);
      address->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
      bl->addWidget(address, 1);
      // The same step serves sign-up and password recovery. otpType decides which form the edit
      // link goes back to, and which hint stands under the code field.
      const bool recovery = state_->otpType == QLatin1String("recovery");
      auto* edit = textButton(QStringLiteral("แก้ไขอีเมล"), ui::colors::kSuccess, box);
      connect(edit, &QPushButton::clicked, state_,
              [this, recovery] { state_->setStep(recovery ? AuthStep::recovery : AuthStep::reg); });
      bl->addWidget(edit);
      lay->addWidget(box);
      lay->addWidget(
          plain(QStringLiteral("กรอกรหัสยืนยัน OTP จากอีเมล"), 13, QFont::DemiBold, ui::scale::kSlate700, content_));
      // The code field is placed by hand, without add(), so it has to be entered in shown here;
      // otherwise the loop at the end would hide it again.
      QLineEdit* e = fields_.value("otp");
      if (e->text() != state_->otp) e->setText(state_->otp);
      e->show();
      shown.insert(e);
      lay->addWidget(e);
      auto* row = new QHBoxLayout;
      row->addWidget(plain(recovery ? QStringLiteral("รหัสมีอายุ 10 นาที") : QStringLiteral("เช็คกล่องจดหมาย/สแปม"), 12,
                           QFont::Normal, ui::colors::kSlate500, content_));
      auto* resend = textButton(QStringLiteral("ส่งรหัสใหม่อีกครั้ง"), ui::colors::kSuccess, content_);
      resend->setIcon(ui::glyphIcon(ui::Glyph::Refresh, ui::color(ui::colors::kSuccess)));
      resend->setIconSize(QSize(16, 16));
      resend->setObjectName("login_resend");
      resend->setEnabled(!state_->busy);
      connect(resend, &QPushButton::clicked, this, [this] { run(state_->resendOtp()); });
      row->addStretch(1);
      row->addWidget(resend);
      lay->addLayout(row);
      break;
    }
    case AuthStep::profile: {
      lay->addWidget(sectionTitle(ui::Glyph::Person, QStringLiteral("ข้อมูลผู้ดูแลระบบ"), content_));
      add("fullName", QStringLiteral("ชื่อ-นามสกุล"));
      add("phone", QStringLiteral("เบอร์โทรศัพท์ส่วนตัว"));
      lay->addWidget(sectionTitle(ui::Glyph::Store, QStringLiteral("ข้อมูลร้านของคุณ (สำหรับหัวใบเสร็จ)"), content_));
      add("shopName", QStringLiteral("ชื่อร้าน"));
      // Set at each build and not in the constructor, because the hint offers the user's own
      // number only once the phone field holds more than spaces.
      fields_["shopPhone"]->setPlaceholderText(state_->phone.trimmed().isEmpty()
                                                   ? QStringLiteral("กรอกเบอร์โทรร้าน")
                                                   : QStringLiteral("กรอกเบอร์ร้าน หรือแตะเลือกเบอร์ตัวเอง"));
      add("shopPhone", QStringLiteral("เบอร์โทรร้าน (แสดงบนใบเสร็จ)"));
      if (!state_->shopPhone.trimmed().isEmpty()) {
        auto* clear = textButton(QStringLiteral("ล้าง"), ui::colors::kSlate500, content_);
        clear->setObjectName("login_clear_shop_phone");
        // Only the state is cleared. The rebuild then finds that the edit's text differs, empties
        // it through add(), and leaves this button out.
        connect(clear, &QPushButton::clicked, state_, [this] { state_->setState([&] { state_->shopPhone.clear(); }); });
        lay->addWidget(clear, 0, Qt::AlignRight);
      }
      if (state_->showOwnPhoneSuggestion()) {
        auto* s = new QPushButton(
            ui::buttonText(QStringLiteral("▾ ") + state_->phone.trimmed() + QStringLiteral("   เบอร์ตัวเอง (แตะเพื่อใส่)")),
            content_);
        s->setObjectName("login_own_phone");
        s->setStyleSheet(
            QStringLiteral("QPushButton{background:%1;border:1px solid %2;border-radius:12px;padding:8px;"
                           "color:%3;text-align:left}")
                .arg(ui::css(ui::scale::kGreen50), ui::css(ui::scale::kGreen200), ui::css(ui::colors::kSuccess)));
        connect(s, &QPushButton::clicked, state_,
                [this] { state_->setState([&] { state_->shopPhone = state_->phone.trimmed(); }); });
        lay->addWidget(s);
      }
      break;
    }
    // build() does not call addFields() for this step, since the list stands in place of the
    // fields.
    case AuthStep::savedAccounts: break;
  }
  for (QLineEdit* e : fields_)
    if (!shown.contains(e)) e->hide();
}

// The sign-in step gets the link to register; the register, recovery and code steps get the link
// back. The reset and profile steps fall through to the tag line alone, and the account list has
// no footer at all.
QWidget* LoginPage::footer() {
  auto* w = new QWidget(content_);
  auto* l = new QVBoxLayout(w);
  l->setContentsMargins(0, 6, 0, 0);
  const AuthStep s = state_->step;
  if (s == AuthStep::login) {
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto* q = plain(QStringLiteral("ยังไม่มีบัญชีผู้ใช้งาน?"), 13, QFont::Normal, ui::colors::kSlate500, w);
    q->setWordWrap(false);
    row->addWidget(q);
    auto* reg = textButton(QStringLiteral("สมัครสมาชิกใหม่"), ui::colors::kSuccess, w);
    reg->setObjectName("login_to_register");
    connect(reg, &QPushButton::clicked, state_, [this] { state_->setStep(AuthStep::reg); });
    row->addWidget(reg);
    row->addStretch(1);
    l->addLayout(row);
  } else if (s == AuthStep::reg || s == AuthStep::recovery || s == AuthStep::checkEmail) {
    auto* back = textButton(QStringLiteral("กลับหน้าเข้าสู่ระบบ"), ui::colors::kSuccess, w);
    back->setIcon(ui::glyphIcon(ui::Glyph::Back, ui::color(ui::colors::kSuccess)));
    back->setIconSize(QSize(16, 16));
    back->setObjectName("login_back");
    connect(back, &QPushButton::clicked, state_, [this] { state_->setStep(AuthStep::login); });
    l->addWidget(back, 0, Qt::AlignHCenter);
  }
  auto* tag = plain(QStringLiteral("บัญชีเดียว ใช้งานได้สะดวกทุกอุปกรณ์ของคุณ"), 12, QFont::Normal, ui::scale::kSlate400, w);
  tag->setAlignment(Qt::AlignCenter);
  l->addWidget(tag);
  return w;
}

// Makes the card's content from the state alone, in a fixed order: picture of the old content,
// removal, new widgets, loading cover, sizes, fade. What it creates is listed in built_ for
// removal at the next build; only the line edits are carried over, which keeps their focus and
// cursor.
void LoginPage::build() {
  // A change of step cross-fades the card's content.
  const bool stepChanged = builtStep_ && *builtStep_ != state_->step;
  builtStep_ = state_->step;
  // The old content has to be captured before the loop below hides it.
  if (stepChanged) fade_->capture(content_);
  for (const QPointer<QWidget>& w : built_)
    if (w) {
      // deleteLater() waits for the event loop, so without hide() the old widgets would still be
      // drawn along with the new ones until then.
      w->hide();
      w->deleteLater();
    }
  built_.clear();
  // A widget that still has a layout does not accept a second one, so the old layout has to go
  // first. Deleting a layout leaves its widgets alive, and so the line edits survive.
  delete content_->layout();
  auto* lay = new QVBoxLayout(content_);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->setSpacing(10);
  const auto put = [&](QWidget* w) {
    built_.append(w);
    lay->addWidget(w);
  };
  if (state_->step == AuthStep::login && !state_->savedAccounts.isEmpty()) {
    auto* chip = new QPushButton(QStringLiteral("เลือกบัญชี (%1)").arg(state_->savedAccounts.size()), content_);
    chip->setObjectName("login_saved_badge");
    chip->setIcon(ui::glyphIcon(ui::Glyph::People, ui::color(ui::colors::kSuccess)));
    chip->setIconSize(QSize(16, 16));
    auto* arrow = glyphLabel(ui::Glyph::ArrowForward, ui::colors::kSuccess, 12, chip);
    auto* chipRow = new QHBoxLayout(chip);
    chipRow->setContentsMargins(0, 0, 8, 0);
    chipRow->addStretch(1);
    chipRow->addWidget(arrow);
    chip->setEnabled(!state_->busy);
    chip->setStyleSheet(
        QStringLiteral("QPushButton{background:%1;color:%2;border-radius:14px;padding:6px 26px 6px 12px}")
            .arg(ui::css(ui::colors::kBrandGreenPale), ui::css(ui::colors::kSuccess)));
    connect(chip, &QPushButton::clicked, state_, [this] { state_->setStep(AuthStep::savedAccounts); });
    // Does what put() does, but by hand, because put() has no way to pass an alignment.
    built_.append(chip);
    lay->addWidget(chip, 0, Qt::AlignRight);
  }
  put(header());
  if (state_->message) put(messageBox());
  if (state_->step == AuthStep::savedAccounts) {
    // addFields() is skipped for this step, and with it the loop that hides unused fields, so they
    // are hidden here.
    for (QLineEdit* e : fields_) e->hide();
    put(savedAccountsView());
  } else {
    // Items before this index are already in built_. With chip, header and message it is 3; the
    // sign-in step then adds five items, 3 to 7, of which the two labels and the forgot link are
    // listed and the two line edits are passed over.
    const int before = lay->count();
    addFields(lay);
    // Everything the fields step made goes at the next rebuild, also the
    // buttons of a nested row; the line edits are kept. Compared as widgets:
    // a label or row among them is no line edit.
    const auto keep = [this](QWidget* w) {
      if (w && std::none_of(fields_.cbegin(), fields_.cend(), [w](const QLineEdit* e) { return e == w; }))
        built_.append(w);
    };
    for (int i = before; i < lay->count(); ++i) {
      QLayoutItem* item = lay->itemAt(i);
      keep(item->widget());
      // Goes one level deep only. A stretch in the row gives a null widget, which keep() ignores.
      // Widgets inside a box need no entry, since they are deleted with it.
      if (QLayout* row = item->layout())
        for (int j = 0; j < row->count(); ++j) keep(row->itemAt(j)->widget());
    }
    // While busy: a small white progress ring instead of the label.
    auto* primary = new QPushButton(state_->busy ? QString() : ui::buttonText(state_->buttonLabel()), content_);
    primary->setObjectName("login_primary");
    primary->setEnabled(!state_->busy);
    primary->setFixedHeight(52);
    if (state_->busy) {
      auto* ringRow = new QHBoxLayout(primary);
      ringRow->setContentsMargins(0, 0, 0, 0);
      auto* ring = new ui::ProgressRing(24, Qt::white, primary);
      ring->setObjectName("login_primary_progress");
      ringRow->addWidget(ring, 0, Qt::AlignCenter);
    }
    primary->setFont(ui::appFont(16, QFont::Bold));
    primary->setStyleSheet(QStringLiteral("QPushButton{background:%1;color:white;border-radius:16px}"
                                          "QPushButton:disabled{background:%2}")
                               .arg(ui::css(ui::colors::kBrandGreenDark), ui::css(account_palette::kMutedGreen)));
    connect(primary, &QPushButton::clicked, this, [this] {
      if (QWidget* f = focusWidget()) f->clearFocus();
      run(state_->submit());
    });
    put(primary);
    if (state_->showSocialLogins()) {
      put(plain(QStringLiteral("──────  หรือเข้าสู่ระบบด้วย  ──────"), 12, QFont::Normal, ui::scale::kSlate400, content_));
      built_.last()->setProperty("align", 1);
      // The cast relies on the separator label being the last widget put. Nothing may be put
      // between that line and this one.
      static_cast<QLabel*>(built_.last().data())->setAlignment(Qt::AlignCenter);
      auto* g = new QPushButton(content_);
      g->setObjectName("login_google");
      g->setEnabled(!state_->busy);
      g->setMinimumHeight(48);
      g->setStyleSheet(QStringLiteral("QPushButton{background:white;border:1px solid %1;border-radius:14px}")
                           .arg(ui::css(ui::scale::kSlate200)));
      // The button has no text of its own; mark and label are laid out inside it, between two
      // stretches that keep the pair centred.
      auto* gl = new QHBoxLayout(g);
      gl->addStretch(1);
      gl->addWidget(new GoogleMark(g));
      gl->addWidget(plain(
          state_->step == AuthStep::reg ? QStringLiteral("สมัครสมาชิกด้วย Google") : QStringLiteral("เข้าสู่ระบบด้วย Google"),
          15, QFont::DemiBold, ui::colors::kSlate900, g));
      gl->addStretch(1);
      connect(g, &QPushButton::clicked, this, [this] { run(state_->googleAuth()); });
      put(g);
    }
    put(footer());
  }
  const bool cover = state_->busy || state_->routing;
  loading_->setVisible(cover);
  if (cover) loading_->raise();
  // The step may have changed the card's width limit. The width has to be fixed before
  // adjustSize(), because the height of wrapped labels depends on it.
  resizeEvent(nullptr);
  card_->adjustSize();
  // Comes last, when the new content is in place and has its size.
  if (stepChanged) fade_->start(content_);
}

// The page has no parent here, so the caller has to take ownership of it.
QWidget* buildLoginPage(const QString& step) { return new LoginPage(authStepFromName(step)); }

}  // namespace qv
