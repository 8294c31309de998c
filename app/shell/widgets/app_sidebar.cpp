/*
 * Shows a navigation drawer over the application's window, fills it with the user's profile and
 * turns its clicks into page changes or a sign-out. open() puts the drawer inside a scrim, and the
 * constructor builds the fixed frame, draws the initial state and then starts loadProfile(). That
 * coroutine shows the cached profile first and the server's answer later, both through
 * showProfile(), which sets the fields and redraws. The header and menu are drawn from those
 * fields, and role and permissions decide which entries appear. The drawer can be deleted while a
 * coroutine waits, so each wait is followed by a check of a QPointer to it.
 */
#include "shell/widgets/app_sidebar.h"

#include <QBuffer>
#include <QDebug>
#include <QPainterPath>
#include <qcoro/qcorosignal.h>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "shell/main.h"
#include "shell/quorvane_app.h"
#include "account/login.h"
#include "shell/shell_palette.h"
#include "ui/overlay_host.h"
#include "ui/responsive_modal.h"
#include "ui/screen_registry.h"
#include "net/quorvane_app_http.h"
#include "session/shell_services.h"
#include "shell/widgets/shell_visuals.h"
#include "ui/widgets/form_kit.h"
#include "shell/startup_gate.h"
#include "account/permission_route_helper.h"
#include "ui/app_icons.h"
#include "account/profile_cache_service.h"
#include "account/session_lifecycle.h"
#include "core/clock.h"
#include "core/value_reader.h"
#include "ui/avatar_tile.h"
#include "ui/image_loader.h"
#include "shell/shell_log.h"
#include "ui/layout.h"
#include "ui/theme_tokens.h"

namespace qv {

namespace {

constexpr QRgb kCurrentBg = shell_palette::kPaleGreen;
constexpr QRgb kCurrentBorder = shell_palette::kSoftGreen;
constexpr QRgb kGrey = ui::colors::kSlate500;

// The keys that mark a place inside the product group, which then opens.
QStringList productKeys() {
  QStringList keys;
  for (const DrawerEntry& e : drawerEntries())
    if (e.place == DrawerPlace::products) keys << e.key << e.aliases;
  return keys;
}

// Darkens what lies behind the drawer and reports a press or the back key through onTap. It is
// also the drawer's parent, so deleting the scrim deletes the drawer.
class Scrim : public QWidget {
 public:
  explicit Scrim(QWidget* parent) : QWidget(parent) {
    setObjectName("drawer_scrim");
    // Escape closes the drawer before it goes back a page.
    setProperty("qv_back_closes", true);
  }
  std::function<void()> onTap;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), QColor(0, 0, 0, 80));
  }
  void mousePressEvent(QMouseEvent*) override {
    if (onTap) onTap();
  }
  void keyPressEvent(QKeyEvent* e) override {
    if ((e->key() == Qt::Key_Escape || e->key() == Qt::Key_Back) && onTap) {
      e->accept();
      onTap();
      return;
    }
    // Other keys go to the base class, which lets them travel on to the parent widget.
    QWidget::keyPressEvent(e);
  }
};

// The tap fires on press, not on release. The base handler is not called and the event stays
// accepted, so a press here does not travel up to the scrim, whose own tap closes the drawer.
class ClickLabel : public QLabel {
 public:
  using QLabel::QLabel;
  std::function<void()> onTap;

 protected:
  void mousePressEvent(QMouseEvent* e) override {
    if (onTap && e->button() == Qt::LeftButton) onTap();
  }
};

// The header's avatar, which opens the profile when tapped.
class AvatarButton : public ui::AvatarTile {
 public:
  explicit AvatarButton(QWidget* parent)
      : ui::AvatarTile(42, 10, QColor::fromRgba(ui::colors::kBrandGreenPale), QColor::fromRgba(kAccentGreen), parent) {
    setCursor(Qt::PointingHandCursor);
  }
  std::function<void()> onTap;

 protected:
  void mousePressEvent(QMouseEvent* e) override {
    if (onTap && e->button() == Qt::LeftButton) onTap();
  }
};

// A picture from stored base64 text, decoded within the image limits; null
// when the text does not decode.
QImage pictureFromBase64(const QString& text) {
  // Aborting on errors makes a foreign character fail the whole decode instead of being skipped,
  // which would yield damaged picture bytes. A text starting with "data:" fails at its colon and
  // gives a null image.
  const auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
  return decoded ? ui::ImageLoader::decode(*decoded) : QImage();
}

// The order of the keys is their priority. The first value that is not null wins even when its
// text is empty, and found tells such an empty text apart from no value at all.
QString firstNonNullText(const QVariantMap& m, std::initializer_list<const char*> keys, bool* found) {
  for (const char* k : keys) {
    if (m.contains(k) && m.value(k).isValid() && !m.value(k).isNull()) {
      *found = true;
      return read::text(m.value(k));
    }
  }
  *found = false;
  return {};
}

}  // namespace

AppSidebar::AppSidebar(const QString& currentKey, const QString& brandId, QWidget* parent)
    : QWidget(parent), currentKey_(currentKey), brandId_(brandId) {
  setObjectName("AppSidebar");
  fillGround(this, Qt::white);
  // Set before the first rebuildMenu(), so the group is already open when the current page belongs
  // to it.
  productsOpen_ = productKeys().contains(currentKey_);

  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);

  auto* header = new QWidget(this);
  header->setObjectName("drawer_header");
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(14, 16, 10, 12);
  row->setSpacing(10);
  auto* avatar = new AvatarButton(header);
  avatar->setObjectName("avatar");
  avatar->onTap = [this] { replaceFromDrawer("/profile"); };
  avatar_ = avatar;
  row->addWidget(avatar, 0, Qt::AlignTop);
  auto* info = new QVBoxLayout;
  info->setSpacing(2);
  auto* name = new ClickLabel(header);
  name->setObjectName("display_name");
  name->setTextFormat(Qt::PlainText);
  QFont nf = name->font();
  nf.setBold(true);
  nf.setPixelSize(15);
  name->setFont(nf);
  name->setStyleSheet(QStringLiteral("color:%1;").arg(ui::css(ui::colors::kSuccess)));
  name->onTap = [this] { replaceFromDrawer("/profile"); };
  nameLabel_ = name;
  info->addWidget(name);
  emailLabel_ = ui::form::label({}, {11, QFont::Normal, kGrey}, header, ui::form::Fit::Wrap);
  emailLabel_->setObjectName("email");
  emailLabel_->setWordWrap(false);
  info->addWidget(emailLabel_);
  // The power sign is in none of the bundled fonts: the line icon instead.
  signOut_ = new QPushButton(QString::fromUtf8("ออกจากระบบ"), header);
  signOut_->setIcon(ui::glyphIcon(ui::Glyph::Logout, QColor::fromRgba(ui::colors::kError)));
  signOut_->setIconSize(QSize(14, 14));
  signOut_->setObjectName("sign_out");
  signOut_->setFlat(true);
  signOut_->setCursor(Qt::PointingHandCursor);
  signOut_->setStyleSheet(
      QStringLiteral("QPushButton{color:%1;border:none;text-align:left;padding:2px 0;font-size:12px;}"
                     "QPushButton:disabled{color:%2;}")
          .arg(ui::css(ui::colors::kError), ui::css(ui::scale::kSlate300)));
  // A click handler cannot wait for the coroutine, so it runs detached. A second call during a
  // running sign-out returns at once because of signingOut_.
  connect(signOut_, &QPushButton::clicked, this, [this] { startDetached(logout()); });
  info->addWidget(signOut_, 0, Qt::AlignLeft);
  row->addLayout(info, 1);
  auto* close = new QToolButton(header);
  close->setObjectName("close");
  close->setText(QString::fromUtf8("✕"));
  close->setToolTip(QString::fromUtf8("ปิดเมนู"));
  close->setFixedSize(28, 28);
  close->setStyleSheet(
      QStringLiteral("QToolButton{border:none;color:%1;font-size:15px;}").arg(ui::css(ui::colors::kSlate500)));
  connect(close, &QToolButton::clicked, this, [this] { closeDrawer(); });
  row->addWidget(close, 0, Qt::AlignTop);
  col->addWidget(header);

  auto* line = new QWidget(this);
  line->setFixedHeight(1);
  line->setStyleSheet(QStringLiteral("background:%1;").arg(ui::css(ui::scale::kSlate200)));
  col->addWidget(line);

  auto* scroll = new QScrollArea(this);
  scroll->setFrameShape(QFrame::NoFrame);
  // Lets the menu follow the viewport's width and grow or shrink as rebuildMenu() changes its
  // entries.
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->verticalScrollBar()->setStyleSheet(ui::thinScrollBarSheet());
  menu_ = new QWidget(scroll);
  menu_->setObjectName("drawer_menu");
  menuLayout_ = new QVBoxLayout(menu_);
  menuLayout_->setContentsMargins(10, 8, 10, 12);
  menuLayout_->setSpacing(4);
  scroll->setWidget(menu_);
  col->addWidget(scroll, 1);

  // These calls need the labels and the menu layout built above. They draw the default name and
  // the entries open to the initial role "unknown" without permissions, so the drawer is usable
  // before any profile arrives. The load starts last because it writes into the same widgets.
  rebuildHeader();
  rebuildMenu();
  startDetached(loadProfile());
}

AppSidebar::~AppSidebar() = default;

// Returns null when no overlay host can be found. The drawer is deleted some time after it closes,
// so a caller that keeps the pointer needs a QPointer.
AppSidebar* AppSidebar::open(const QString& currentKey, const QString& brandId) {
  // Over the application's window; without one (a screen shown on its own),
  // over the window that holds the global navigator.
  QuorvaneApp* app = QuorvaneApp::instance();
  ui::OverlayHost* host = app ? app->overlayHost() : nullptr;
  if (!host) host = ui::OverlayHost::resolve(app ? static_cast<QWidget*>(app) : Navigator::global());
  if (!host) return nullptr;
  auto* scrim = new Scrim(nullptr);
  host->attach(scrim, ui::OverlayHost::DrawerLayer);
  scrim->setGeometry(host->rect());
  auto* drawer = new AppSidebar(currentKey, brandId, scrim);
  // closeDrawer() depends on this link: without it only the drawer would go, and the scrim would
  // stay over the window.
  drawer->scrim_ = scrim;
  // The scrim fills the host while the drawer takes its full height at the left edge. A host 320
  // pixels wide gets a drawer of 270, one of 319 gets 250.
  const auto place = [scrim, drawer](const QSize& size) {
    scrim->setGeometry(QRect(QPoint(), size));
    drawer->setGeometry(0, 0, size.width() >= 320 ? 270 : 250, size.height());
  };
  place(host->size());
  // With the scrim as context the connection ends when the scrim is deleted, so place() is not
  // called with dead pointers.
  QObject::connect(host, &ui::OverlayHost::resized, scrim, place);
  scrim->onTap = [d = QPointer<AppSidebar>(drawer)] {
    if (d) d->closeDrawer();
  };
  scrim->show();
  drawer->show();
  drawer->raise();
  return drawer;
}

// closed() goes out first, while the drawer is still visible and whole. Deletion is deferred
// because this is often reached from the click of a button inside the drawer. With a scrim,
// deleting the scrim takes the drawer along; a drawer created without one deletes itself.
void AppSidebar::closeDrawer() {
  emit closed();
  hide();
  if (scrim_) {
    // Gone at once: it is deleted only when the event loop next gets round to it.
    scrim_->hide();
    scrim_->deleteLater();
  } else {
    deleteLater();
  }
}

// The rule is built afresh from the current fields on each call, so a changed role or permission
// list counts at once, without a copy to keep in step.
bool AppSidebar::isStaffAccount() const { return AccessRule{email_, role_, permissions_}.isStaffAccount(); }
bool AppSidebar::canManageStore() const { return AccessRule{email_, role_, permissions_}.canManageStore(); }
bool AppSidebar::hasPermission(const QString& key) const {
  return AccessRule{email_, role_, permissions_}.hasPermission(key);
}

// Looks in the profile itself, then in its "user_metadata", then in "user_metadata" inside "user";
// a later place is tried only when the earlier ones hold no value. Returns empty text when there
// is no picture.
QString AppSidebar::resolveAvatarUrl(const QVariantMap& m, const QString& apiBaseUrl) {
  bool found = false;
  QString v = firstNonNullText(
      m, {"avatar_url", "avatarUrl", "avatar", "picture", "photo_url", "photoUrl", "photo", "image_url", "image"},
      &found);
  if (!found && m.value("user_metadata").typeId() == QMetaType::QVariantMap)
    v = firstNonNullText(m.value("user_metadata").toMap(), {"avatar_url", "picture", "avatar", "photo_url"}, &found);
  if (!found && m.value("user").typeId() == QMetaType::QVariantMap) {
    const QVariant meta = m.value("user").toMap().value("user_metadata");
    if (meta.typeId() == QMetaType::QVariantMap)
      v = firstNonNullText(meta.toMap(), {"avatar_url", "picture", "avatar", "photo_url"}, &found);
  }
  if (!found) return {};
  v = v.trimmed();
  // The word "null" sent as text counts as no picture; otherwise it would be joined to the base as
  // if it were a path.
  if (v.isEmpty() || v.compare(QLatin1String("null"), Qt::CaseInsensitive) == 0) return {};
  if (v.startsWith("http://") || v.startsWith("https://")) return v;
  QString base = apiBaseUrl;
  static const QRegularExpression api(QString::fromUtf8("/api$"));
  // Relative paths hang off the server's root, not off its API. With a base of HOST/api,
  // "uploads/a.png" becomes HOST/uploads/a.png.
  base.replace(api, QString());
  return v.startsWith('/') ? base + v : base + "/" + v;
}

bool AppSidebar::productsExpanded() const { return productsOpen_; }

// Draws from the fields alone, so whoever changes one of them calls this afterwards. Besides
// showProfile(), logout() uses it to disable and re-enable the sign-out button.
void AppSidebar::rebuildHeader() {
  nameLabel_->setText(displayName_);
  emailLabel_->setText(email_);
  emailLabel_->setVisible(!email_.isEmpty());
  signOut_->setEnabled(!signingOut_);
  // The picture in memory, else the cached file (one that cannot be drawn
  // shows the person), else the picture at the URL, else the person.
  QImage picture = avatarPicture_;
  QString url;
  // A cached file that exists settles the choice: the URL then stays empty even if the file fails
  // to decode.
  if (picture.isNull() && !localAvatarPath_.isEmpty() && QFileInfo(localAvatarPath_).isFile()) {
    QFile file(localAvatarPath_);
    if (file.open(QIODevice::ReadOnly)) picture = ui::ImageLoader::decode(&file);
  } else if (picture.isNull()) {
    url = avatarUrl_;
  }
  avatar_->showAvatar(picture, url);
  avatar_->setCornerDot(invited_ ? QColor::fromRgba(ui::scale::kRed500) : QColor());
}

QWidget* AppSidebar::buildSectionDivider(const QString& label) {
  auto* w = new QWidget(menu_);
  w->setObjectName("heading");
  auto* row = new QHBoxLayout(w);
  row->setContentsMargins(4, 10, 4, 4);
  // Makes a new widget per call, since the row needs one line on each side of the text.
  auto line = [w] {
    auto* l = new QWidget(w);
    l->setFixedHeight(1);
    l->setStyleSheet(QStringLiteral("background:%1;").arg(ui::css(ui::scale::kSlate200)));
    return l;
  };
  row->addWidget(line(), 1);
  auto* text = ui::form::label(label, {10, QFont::Bold, ui::scale::kSlate400}, w, ui::form::Fit::Wrap);
  text->setWordWrap(false);
  row->addWidget(text);
  row->addWidget(line(), 1);
  // Building a heading also records it, for visibleHeadings(). rebuildMenu() empties the list
  // first, so the method belongs inside a rebuild.
  headings_ << label;
  return w;
}

// Besides making the button, this records the entry for visibleEntryKeys() and, when a tour key is
// given, for the tutorial. Both records are emptied at the start of rebuildMenu().
QWidget* AppSidebar::buildMenuItem(const QString& entryKey, const QString& label, const QStringList& aliases,
                                   bool isSubItem, const QString& routeName, const QString& tourKey,
                                   const QString& icon) {
  // A page may be known under several keys, so an alias marks the entry as current too.
  const bool current = currentKey_ == entryKey || aliases.contains(currentKey_);
  auto* b = new QPushButton(icon + "  " + label, menu_);
  b->setObjectName("entry_" + entryKey);
  b->setProperty("current", current);
  b->setFixedHeight(isSubItem ? 35 : 42);
  b->setCursor(Qt::PointingHandCursor);
  const QString colour = current ? ui::css(ui::colors::kSuccess) : ui::css(ui::colors::kSlate500);
  const QString bg = current ? QStringLiteral("background:%1;border:1px solid %2;")
                                   .arg(ui::css(shell_palette::kPaleGreen), ui::css(shell_palette::kSoftGreen))
                             : "background:transparent;border:none;";
  // The first arg() fills %1 and %2 together; each later one takes the lowest number still left,
  // so their order must match %3, %4 and %5. A current sub-item ends up with 28px padding, 12px
  // text and weight 700.
  b->setStyleSheet(QString::fromUtf8("QPushButton{%1color:%2;border-radius:10px;text-align:left;padding-left:%3px;"
                                     "font-size:%4px;font-weight:%5;}")
                       .arg(bg, colour)
                       .arg(isSubItem ? 28 : 12)
                       .arg(isSubItem ? 12 : 13.5)
                       .arg(isSubItem ? (current ? 700 : 500) : 700));
  Q_UNUSED(kCurrentBg);
  Q_UNUSED(kCurrentBorder);
  if (!tourKey.isEmpty()) tourKeys_[tourKey] = b;
  entries_ << entryKey;
  connect(b, &QPushButton::clicked, this, [this, current, routeName] {
    // The page is already showing, so a click on its entry just closes the drawer instead of
    // loading it again.
    if (current)
      closeDrawer();
    else if (!routeName.isEmpty())
      replaceFromDrawer(routeName);
  });
  return b;
}

// Rebuilds the whole menu from the screen list and the fields. The three records are cleared along
// with the layout because the build steps below append to them; otherwise each rebuild would list
// the entries again.
void AppSidebar::rebuildMenu() {
  ui::clearLayout(menuLayout_);
  entries_.clear();
  headings_.clear();
  tourKeys_.clear();
  auto add = [this](QWidget* w) { menuLayout_->addWidget(w); };
  // The screen list's entries this user may open, in their order.
  QList<DrawerEntry> shown;
  for (const DrawerEntry& e : drawerEntries())
    if (e.permission.isEmpty() || hasPermission(e.permission)) shown << e;
  const auto placed = [&](DrawerPlace place) {
    QList<DrawerEntry> out;
    for (const DrawerEntry& e : shown)
      if (e.place == place) out << e;
    return out;
  };
  const auto entryButton = [this](const DrawerEntry& e, bool isSubItem) {
    return buildMenuItem(e.key, e.text, e.aliases, isSubItem, e.route, e.tourKey, e.icon);
  };
  for (const DrawerEntry& e : placed(DrawerPlace::top)) add(entryButton(e, false));
  const QList<DrawerEntry> products = placed(DrawerPlace::products);
  bool groupPlaced = false;
  bool headed = false;
  // Walks both kinds in list order, and the heading appears with the first of them, so a user with
  // neither sees no empty section. Given manage A, product B, manage C and product D, the menu
  // shows A, then the group holding B and D, then C.
  for (const DrawerEntry& e : shown) {
    if (e.place != DrawerPlace::manage && e.place != DrawerPlace::products) continue;
    if (!headed) {
      add(buildSectionDivider("จัดการร้าน & คลัง"));
      headed = true;
    }
    if (e.place == DrawerPlace::manage) {
      add(entryButton(e, false));
      continue;
    }
    // The product group stands where its first entry would.
    if (groupPlaced) continue;
    groupPlaced = true;
    auto* group = new QWidget(menu_);
    group->setObjectName("products_menu");
    auto* gl = new QVBoxLayout(group);
    gl->setContentsMargins(0, 0, 0, 0);
    gl->setSpacing(2);
    auto* title = new QPushButton(
        QString::fromUtf8("🍽  เมนูและสินค้า") + (productsOpen_ ? "  ▾" : "  ▸"), group);
    title->setObjectName("products_toggle");
    title->setFixedHeight(42);
    title->setStyleSheet(
        QString::fromUtf8("QPushButton{border:none;text-align:left;padding-left:12px;font-weight:700;"
                          "font-size:13.5px;color:%1;}")
            .arg(productKeys().contains(currentKey_) ? ui::css(ui::colors::kSuccess) : ui::css(ui::colors::kSlate500)));
    gl->addWidget(title);
    // The tour step points at the group as a whole, title and entries together.
    tourKeys_["products"] = group;
    auto* subs = new QWidget(group);
    subs->setObjectName("products_entries");
    auto* sl = new QVBoxLayout(subs);
    sl->setContentsMargins(0, 0, 0, 0);
    sl->setSpacing(2);
    // The entries are built even when the group is closed and are then merely hidden.
    // visibleEntryKeys() therefore lists them in either state.
    for (const DrawerEntry& sub : products) sl->addWidget(entryButton(sub, true));
    subs->setVisible(productsOpen_);
    gl->addWidget(subs);
    connect(title, &QPushButton::clicked, this, [this] {
      // The arrow and the entries' visibility are both drawn from this field, so flipping it and
      // rebuilding keeps them in step. Because it is a field, the open state also survives the
      // rebuild after a profile load.
      productsOpen_ = !productsOpen_;
      rebuildMenu();
    });
    add(group);
  }
  const QList<DrawerEntry> extras = placed(DrawerPlace::extras);
  // Without extras the heading is left out as well.
  if (!extras.isEmpty()) add(buildSectionDivider("ธีม & ส่วนเสริม"));
  for (const DrawerEntry& e : extras) {
    // The extras stand out as filled buttons.
    auto* b = new QPushButton(e.icon + "  " + e.text, menu_);
    b->setObjectName("entry_" + e.key);
    b->setFixedHeight(42);
    b->setStyleSheet(QStringLiteral("QPushButton{border:none;border-radius:10px;color:white;font-weight:700;"
                                    "background:qlineargradient(x1:0,y1:0,x2:1,y2:0,stop:0 %1,stop:1 %2);}")
                         .arg(ui::css(ui::colors::kBrandGreen), ui::css(ui::scale::kGreen500)));
    // These buttons do not pass through buildMenuItem(), so their keys have to be recorded here.
    entries_ << e.key;
    const bool current = currentKey_ == e.key || e.aliases.contains(currentKey_);
    connect(b, &QPushButton::clicked, this, [this, current, route = e.route] {
      if (current)
        closeDrawer();
      else
        replaceFromDrawer(route);
    });
    add(b);
  }
  // Takes up the spare height, so a short menu stays at the top instead of spreading out.
  menuLayout_->addStretch(1);
}

QStringList AppSidebar::visibleEntryKeys() const { return entries_; }
QStringList AppSidebar::visibleHeadings() const { return headings_; }

// The flag stops a second navigation from starting while closeDrawer() and the navigator run their
// listeners. closeDrawer() only schedules the deletion, which is why the flag can still be reset
// at the end.
void AppSidebar::replaceFromDrawer(const QString& routeName) {
  if (navigating_) return;
  navigating_ = true;
  Navigator* nav = Navigator::global();
  closeDrawer();
  if (nav) nav->replaceAllNamed(routeName);
  navigating_ = false;
}

// Fields differ in how they treat missing values. Email, avatar URL, local path and invitation are
// replaced each time, so a missing key clears them. Role and permissions keep their earlier value,
// so a partial profile does not take entries away.
void AppSidebar::showProfile(const QVariantMap& p) {
  const QString name = read::trimmed(p.value("full_name"));
  // The name is trimmed only to test for blankness; the text shown is the untrimmed one.
  displayName_ = name.isEmpty() ? QString::fromUtf8("โปรไฟล์ของฉัน") : read::text(p.value("full_name"));
  email_ = read::trimmed(p.value("email"));
  if (p.contains("role") && !p.value("role").isNull()) role_ = read::text(p.value("role"));
  bool isList = false;
  const QStringList perms = CurrentAccess::permissionsOf(p.value("permissions"), &isList);
  // Replaced whenever isList comes back true, even if the list is empty, so withdrawn permissions
  // do disappear.
  if (isList) permissions_ = perms;
  avatarUrl_ = resolveAvatarUrl(p, shellServices().apiBaseUrl());
  localAvatarPath_ = read::text(p.value("local_avatar_path"));
  invited_ = p.contains("invited_brand") && p.value("invited_brand").isValid() && !p.value("invited_brand").isNull();
  rebuildHeader();
  // The entries depend on the role and permissions set above, so the menu has to follow every
  // profile.
  rebuildMenu();
  emit profileShown();
}

QCoro::Task<> AppSidebar::loadProfile() {
  QPointer<AppSidebar> self(this);
  // An answer that comes after a sign-out (from here or from elsewhere) is
  // dropped: it would put the profile back after the sign-out removed it.
  const quint64 session = SessionLifecycle::generation();
  // The lambda reads a member through this, so after a wait self must be tested before ended() is
  // called. The conditions below keep that order.
  const auto ended = [this, session] { return signingOut_ || SessionLifecycle::generation() != session; };
  // The services are looked up at each use, never held across a wait: they
  // may be replaced meanwhile.
  try {
    QString shop = brandId_.trimmed();
    if (shop.isEmpty()) {
      auto brandTask = shellServices().getBrandId();
      const QString stored = co_await std::move(brandTask);
      shop = stored.trimmed();
    }
    if (!self) co_return;
    auto userTask = shellServices().getUserId();
    const QString storedUser = co_await std::move(userTask);
    const QString user = storedUser.trimmed();
    if (!self) co_return;
    // For shop 7 and user 42 the key is "user_avatar_base64_7_42"; without a user it ends after
    // the shop. The same key is used for the removal further down.
    QString picKey = "user_avatar_base64_" + shop;
    if (!user.isEmpty()) picKey += "_" + user;
    auto pictureTask = shellServices().preference(picKey);
    const QVariant storedPicture = co_await std::move(pictureTask);
    const QString b64 = read::text(storedPicture);
    if (!self) co_return;
    // Text that does not decode leaves the picture null, which lets the cached profile's own
    // picture step in below.
    if (!b64.isEmpty()) avatarPicture_ = pictureFromBase64(b64);
    auto cacheTask = ProfileCacheService::load(shop, user);
    const std::optional<QVariantMap> cached = co_await std::move(cacheTask);
    if (!self) co_return;
    if (cached) {
      const QString cachedId = read::trimmed(cached->value("id"));
      // A cached profile that names another user is skipped: cached id 42 is not shown to user 43.
      // When either id is blank there is nothing to compare, and the profile is accepted.
      if (user.isEmpty() || cachedId.isEmpty() || cachedId == user) {
        if (avatarPicture_.isNull() && !read::isEmpty(cached->value("avatar_base64")))
          avatarPicture_ = pictureFromBase64(read::text(cached->value("avatar_base64")));
        QVariantMap shown = *cached;
        showProfile(shown);
      }
    }
    auto tokenTask = shellServices().getToken();
    const QString token = co_await std::move(tokenTask);
    // Without a token there is nothing to ask the server, and the drawer stays with what the cache
    // provided.
    if (!self || token.isEmpty()) co_return;
    auto fetchTask = fetchProfile(shellServices().apiBaseUrl(), token, kProfileTimeoutMs);
    std::optional<QVariantMap> answer = co_await std::move(fetchTask);
    if (!self || ended() || !answer) co_return;
    QVariantMap profile = *answer;
    QString url = resolveAvatarUrl(profile, shellServices().apiBaseUrl());
    // Neither the server nor this device has a picture, so the remembered locations and the stored
    // preference go too. The nulls are set explicitly so that save() receives these keys instead
    // of finding them missing.
    if (url.isEmpty() && avatarPicture_.isNull()) {
      avatarUrl_.clear();
      localAvatarPath_.clear();
      profile["avatar_url"] = QVariant::fromValue(nullptr);
      profile["avatar_base64"] = QVariant::fromValue(nullptr);
      profile["local_avatar_path"] = QVariant::fromValue(nullptr);
      auto removeTask = shellServices().removePreferences(QStringList(picKey));
      co_await std::move(removeTask);
      if (!self) co_return;
    } else if (!url.isEmpty() && !avatarPicture_.isNull() && !profile.contains("avatar_base64")) {
      // The server names a picture and one is already in memory, but the answer carries no picture
      // data. The one in memory is encoded as PNG and saved with the profile, so a later load can
      // draw it from the cache when the preference holds none.
      QByteArray png;
      QBuffer buf(&png);
      avatarPicture_.save(&buf, "PNG");
      profile["avatar_base64"] = QString::fromLatin1(png.toBase64());
    }
    // Tested again because the removal above may have waited. self needs no test here, as it was
    // checked right after that wait.
    if (ended()) co_return;
    auto saveTask = ProfileCacheService::save(shop, profile, user);
    const QVariantMap saved = co_await std::move(saveTask);
    if (!self || ended()) co_return;
    // The saved profile is the base, and only fresh values that are not empty replace it: a saved
    // phone number survives an answer whose phone field is blank.
    QVariantMap shown = saved;
    for (auto it = profile.cbegin(); it != profile.cend(); ++it)
      if (!read::isEmpty(it.value())) shown.insert(it.key(), it.value());
    if (!profile.contains("permissions") && saved.contains("permissions"))
      shown["permissions"] = saved.value("permissions");
    // Taken from the answer even when empty. The merge above would otherwise keep an invitation
    // from the cache, and the avatar's dot would stay after the invitation had ended.
    shown["invited_brand"] = profile.value("invited_brand");
    showProfile(shown);
    // Reached only with a server answer; the cached profile shown earlier updates the drawer but
    // not the application's access rights.
    CurrentAccess::setFromProfile(shop, shown);
  } catch (const std::exception& e) {
    // The task runs detached from the constructor, so a standard exception ends here as a log
    // line. Whatever was already shown stays.
    qCWarning(qv::lcShell).noquote() << "[AppSidebar] profile load ended:" << e.what();
  }
}

QCoro::Task<> AppSidebar::logout() {
  if (signingOut_) co_return;
  // Set before the wait. It blocks a second sign-out, disables the button through rebuildHeader(),
  // and makes ended() true in a running loadProfile(), whose late answer is then dropped.
  signingOut_ = true;
  rebuildHeader();
  QPointer<AppSidebar> self(this);
  // The sign-in page comes through the application's navigator, even when the
  // drawer went away meanwhile.
  auto out = SessionLifecycle::signOut(kLogoutCallMs);
  const bool signedOut = co_await std::move(out);
  if (!self) co_return;
  // On success signingOut_ stays set, so a profile answer arriving before the deferred deletion is
  // still dropped.
  if (signedOut) {
    self->closeDrawer();
    co_return;
  }
  // Still signed in on this device: the link can be used again.
  self->signingOut_ = false;
  self->rebuildHeader();
}

}  // namespace qv
