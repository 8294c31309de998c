/*
 * Shows which bills still wait for upload and lets the user send them at once. The presenter holds
 * the state (bills, loading, syncing, progress text) and emits changed() whenever it moves; the
 * modal answers each such signal with a queued rebuild of its header, body and buttons from that
 * state. State comes from SyncManager: loads read the pending rows, notifiers report runs started
 * elsewhere, and triggerSync() runs the worker itself. initState() must come before any load,
 * since results are dropped unless open_ is set, and dispose() ends the updates.
 */
#include "data/sync/sync_status_modal.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "data/database_helper.h"
#include "core/clock.h"
#include "ui/colour_scale.h"
#include "ui/app_icons.h"
#include "ui/app_toast.h"
#include "ui/glyph_tile.h"
#include "ui/progress_ring.h"
#include "ui/responsive_modal.h"
#include "ui/theme_tokens.h"
#include "ui/widgets/form_kit.h"

namespace qv {

// ---- Presenter -----------------------------------------------------------------

SyncStatusPresenter::SyncStatusPresenter(std::function<void()> onSuccess, QObject* parent)
    : QObject(parent), onSuccess_(std::move(onSuccess)) {}

// dispose() usually ran already through SyncStatusModal::close(). A second call does no harm:
// disconnecting a dead connection is a no-op and debounce_ is null by then.
SyncStatusPresenter::~SyncStatusPresenter() { dispose(); }

// open_ is set before the load because loadData() throws its result away when it finds open_ false
// after the wait. A run that was already going on when the dialog opened emits no change, so it is
// loadData() that picks it up by reading the notifier.
void SyncStatusPresenter::initState() {
  open_ = true;
  auto load = loadData();
  syncingConnection_ =
      connect(&SyncManager::isSyncingNotifier(), &SyncNotifier::changed, this, [this](int) { onSyncingChanged(); });
  successConnection_ = connect(&SyncManager::syncSuccessEventNotifier(), &SyncNotifier::changed, this,
                               [this](int) { onGlobalSyncSuccess(); });
}

// Coroutines still waiting are not cancelled here. They resume later, see open_ false and leave
// without touching the state or showing a toast.
void SyncStatusPresenter::dispose() {
  open_ = false;
  disconnect(syncingConnection_);
  disconnect(successConnection_);
  if (debounce_) {
    debounce_->stop();
    delete debounce_;
    debounce_ = nullptr;
  }
}

// Callers let the returned task go, but the coroutine runs on to its end. The presenter may be
// destroyed during the wait, so after the co_await no member may be used before self has been
// tested.
QCoro::Task<> SyncStatusPresenter::loadData() {
  QPointer<SyncStatusPresenter> self(this);
  loading_ = true;
  ++loads_;
  emit changed();
  auto details = SyncManager::getPendingSyncDetails();
  QList<PendingSyncInfo> fresh = co_await std::move(details);
  if (!self || !self->open_) co_return;
  items_ = std::move(fresh);
  loading_ = false;
  // Read after the wait, not before it, so that a run which started or ended meanwhile is shown as
  // it stands now.
  syncing_ = SyncManager::isSyncingNotifier().isSet();
  emit changed();
}

void SyncStatusPresenter::onSyncingChanged() {
  if (!open_) return;
  syncing_ = SyncManager::isSyncingNotifier().isSet();
  emit changed();
}

// Reloads once per burst of uploads: each event restarts the single-shot timer. Events at 0 and at
// half of kDebounceMs give one reload, at one and a half times kDebounceMs. The timer is created
// on the first event and reused until dispose() deletes it.
void SyncStatusPresenter::onGlobalSyncSuccess() {
  if (!open_) return;
  if (!debounce_) {
    debounce_ = new Timer(this);
    debounce_->setSingleShot(true);
    connect(debounce_, &Timer::timeout, this, [this] {
      // The caller is told as soon as the reload has started; it does not wait for the new list.
      if (!open_) return;
      auto load = loadData();
      if (onSuccess_) onSuccess_();
    });
  }
  debounce_->stop();
  debounce_->start(kDebounceMs);
}

// Sends the queue now and reports the outcome in a toast. Everything up to the first wait runs
// inside the click that called it, so the syncing state is set before the event loop can deliver a
// second click.
QCoro::Task<> SyncStatusPresenter::triggerSync() {
  // syncing_ also mirrors the notifier, so this turns the call away during a background run as
  // well as during one started here.
  if (syncing_) co_return;
  QPointer<SyncStatusPresenter> self(this);
  syncing_ = true;
  progressText_ = QStringLiteral("กำลังเชื่อมต่อและส่งข้อมูลขึ้น Cloud...");
  emit changed();

  bool failed = false;
  QList<PendingSyncInfo> left;
  try {
    // The manager is a local of the coroutine, so it stays alive across the wait for its run. The
    // try block is left only once that run has ended or thrown.
    SyncManager manager(DatabaseHelper::instance());
    // Passing a callback makes this a manual run, which also sends rows that wait out a back-off.
    // If the call joins a run already going on, the callback stays silent and the connecting text
    // remains.
    auto run = manager.runSyncWorker([self](int done, int total) {
      // The run can outlive the dialog, hence the test of self on each call. A total of 0 is
      // skipped so that no "0/0" appears; 3 of 7 gives "(3/7 …)".
      if (!self || !self->open_ || total <= 0) return;
      self->progressText_ = QStringLiteral("กำลังส่งข้อมูล (%1/%2 รายการ)...").arg(done).arg(total);
      emit self->changed();
    });
    co_await std::move(run);
    auto details = SyncManager::getPendingSyncDetails();
    left = co_await std::move(details);
  } catch (...) {
    // Rows that failed to upload also end up here, because runSyncWorker() throws for them. The
    // flag carries the failure out of the handler, so one test of self and open_ serves both
    // outcomes.
    failed = true;
  }
  if (!self || !self->open_) co_return;
  if (failed) {
    self->syncing_ = false;
    emit self->changed();
    self->toast(ToastKind::Error, QStringLiteral("ซิงค์ข้อมูลไม่สำเร็จ กรุณาตรวจสอบอินเทอร์เน็ตแล้วลองใหม่"));
    co_return;
  }
  self->items_ = left;
  self->syncing_ = false;
  self->progressText_.clear();
  emit self->changed();
  // Rows can be left although nothing was thrown, for example bills queued during the run, or rows
  // a joined background run passed over because of their back-off.
  if (left.isEmpty())
    self->toast(ToastKind::Success, QStringLiteral("ซิงค์ข้อมูลขึ้น Cloud สำเร็จครบถ้วนแล้ว!"));
  else
    self->toast(ToastKind::Warning, QStringLiteral("ซิงค์สำเร็จบางส่วน เหลือค้าง %1 รายการ").arg(left.size()));
  // The toast is the caller's code: the dialog may have been closed by it.
  if (!self) co_return;
  // Called for a partial upload too. Only self is tested, so a dialog that was closed by the toast
  // but is not yet destroyed still notifies its caller.
  if (self->onSuccess_) self->onSuccess_();
}

void SyncStatusPresenter::toast(ToastKind kind, const QString& text) {
  if (toaster_) toaster_(kind, text);
}

double SyncStatusPresenter::total() const {
  double sum = 0;
  for (const PendingSyncInfo& i : items_) sum += i.amount;
  return sum;
}

// The order of the tests is the precedence: with loading_ and syncing_ both set the body is
// Loading, and the bill list decides only when neither is set.
SyncStatusPresenter::Body SyncStatusPresenter::body() const {
  if (loading_) return Body::Loading;
  if (syncing_) return Body::Syncing;
  return items_.isEmpty() ? Body::Empty : Body::Pending;
}

QString SyncStatusPresenter::statusText() const {
  if (syncing_) return QStringLiteral("กำลังส่งข้อมูลขึ้นเซิร์ฟเวอร์...");
  if (!items_.isEmpty()) return QStringLiteral("มี %1 รายการที่ยังไม่ได้ซิงค์").arg(items_.size());
  return QStringLiteral("ข้อมูลทั้งหมดตรงกับ Cloud แล้ว");
}

// Only triggerSync() fills progressText_. A background run seen before any manual sync therefore
// gets the general wording.
QString SyncStatusPresenter::progressLine() const {
  return progressText_.isEmpty() ? QStringLiteral("กำลังส่งข้อมูลขึ้นระบบ Cloud...") : progressText_;
}

QString SyncStatusPresenter::summaryCountText() const { return QStringLiteral("รอซิงค์ %1 บิล").arg(items_.size()); }

QString SyncStatusPresenter::totalText() const { return QStringLiteral("ยอดรวม ") + amountText(total()); }

// The wording has to match what rebuild() binds to the button: with bills a click syncs, without
// them it only reloads the list.
QString SyncStatusPresenter::mainButtonText() const {
  if (syncing_) return QStringLiteral("กำลังซิงค์...");
  if (!items_.isEmpty()) return QStringLiteral("ซิงค์ทันที (%1 บิล)").arg(items_.size());
  return QStringLiteral("ตรวจสอบอีกครั้ง");
}

// Order "ab12cd34ef" with 3 items, made at 14:05, gives "#ab12cd34 • 14:05 น. (3 รายการ)"; an id
// shorter than 8 characters is kept whole. arg() works on the last piece alone, so a "%1" inside
// an id would stay untouched. createdAt is already local time and needs no conversion.
QString SyncStatusPresenter::idLine(const PendingSyncInfo& info) {
  return QStringLiteral("#") + info.orderId.left(8) + QStringLiteral(" • ") + info.createdAt.toString("HH:mm") +
         QStringLiteral(" น. (%1 รายการ)").arg(info.itemCount);
}

// QString::number ignores the system locale, so 1234.5 is "฿1234.50" everywhere, with a point and
// no thousands separator.
QString SyncStatusPresenter::amountText(double amount) { return QStringLiteral("฿") + QString::number(amount, 'f', 2); }

// ---- Dialog ----------------------------------------------------------------------

namespace {

using ui::GlyphTile;

// The header tile: a cloud, crossed out (amber) or with a check (green).
GlyphTile* statusTile(bool pending, QWidget* parent) {
  auto* tile =
      new GlyphTile(pending ? ui::Glyph::CloudOff : ui::Glyph::CloudDone, 44,
                    QColor::fromRgba(pending ? ui::colors::kWarning : ui::colors::kBrandGreen),
                    QColor::fromRgba(pending ? ui::scale::kAmber100 : ui::colors::kBrandGreenPale), 12, 26, parent);
  tile->setObjectName(QStringLiteral("statusTile"));
  return tile;
}

// Plain text is forced because table labels and payment methods come from stored data; QLabel
// would otherwise guess the format and could render such a value as markup.
QLabel* label(const QString& text, const QString& style, QWidget* parent) {
  auto* l = new QLabel(parent);
  l->setTextFormat(Qt::PlainText);
  l->setText(text);
  l->setStyleSheet(style);
  l->setWordWrap(true);
  return l;
}

// Empties a section for refilling. Widgets placed through nested layouts are still direct children
// of w, so one level of search finds them all.
void clearLayout(QWidget* w) {
  // Rebuilds run from the event loop (scheduleRebuild), never inside a
  // signal of one of these children, so they can go at once.
  const QList<QWidget*> children = w->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
  qDeleteAll(children);
  // A widget accepts no new layout while it still has one, so the old one must go. On the first
  // call there is none, and deleting null does nothing.
  delete w->layout();
}

}  // namespace

SyncStatusModal::SyncStatusModal(std::function<void()> onSuccess, QWidget* parent)
    : QWidget(parent), presenter_(new SyncStatusPresenter(std::move(onSuccess), this)) {
  setObjectName(QStringLiteral("SyncStatusModal"));
  // Lets a QWidget subclass draw its style sheet background without a paintEvent of its own. The
  // rule is bound to the object name so that it does not spread to the children.
  setAttribute(Qt::WA_StyledBackground);
  setStyleSheet(QStringLiteral("#SyncStatusModal { background: white; border-radius: 20px; }"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 24, 24, 24);
  column->setSpacing(18);
  header_ = new QWidget(this);
  body_ = new QWidget(this);
  buttons_ = new QWidget(this);
  column->addWidget(header_);
  column->addWidget(body_);
  column->addWidget(buttons_);
  QPointer<SyncStatusModal> guard(this);
  presenter_->setToaster([guard](SyncStatusPresenter::ToastKind kind, const QString& text) {
    AppToast::feedback(guard ? guard->window() : nullptr, kind, text);
  });
  // Connected before initState(), whose load emits changed() straight away.
  connect(presenter_, &SyncStatusPresenter::changed, this, &SyncStatusModal::scheduleRebuild);
  presenter_->initState();
  // Called directly so that the dialog has its content as soon as it is constructed. The rebuild
  // queued by initState() still follows.
  rebuild();
}

// The presenter is shut down first, so no late load or timer updates a closing dialog. When
// finish() returns false the modal removes itself, deferred because this slot runs inside the
// click of one of its own buttons.
void SyncStatusModal::close() {
  presenter_->dispose();
  if (!ui::ResponsiveModal::finish(this)) deleteLater();
}

// Merges all changes made before the event loop turns into one rebuild. It has to be queued: a
// click on the main button emits changed() while still inside that button's signal, and rebuild()
// deletes the button. With this as context, the call is dropped if the modal is destroyed first.
void SyncStatusModal::scheduleRebuild() {
  if (rebuildPending_) return;
  rebuildPending_ = true;
  QMetaObject::invokeMethod(
      this, [this] { rebuild(); }, Qt::QueuedConnection);
}

void SyncStatusModal::rebuild() {
  // Cleared first, so a change arriving during the rebuild schedules another one.
  rebuildPending_ = false;
  const SyncStatusPresenter& s = *presenter_;
  // Header.
  clearLayout(header_);
  ui::form::HeaderLook look;
  look.title = ui::form::TextLook(17, 700, ui::colors::kSlate900);
  look.subtitle = s.syncing()            ? ui::form::TextLook(13, 0, ui::colors::kInfo)
                  : !s.items().isEmpty() ? ui::form::TextLook(13, 600, ui::colors::kWarning)
                                         : ui::form::TextLook(13, 0, ui::colors::kSlate500);
  look.titleFit = look.subtitleFit = ui::form::Fit::Wrap;
  look.spacing = 12;
  look.textSpacing = 2;
  // The connect to head.toolClose further down relies on this being set.
  look.toolClose = true;
  look.closeInk = ui::scale::kBlack;
  const ui::form::Header head = ui::form::header(header_, {}, QStringLiteral("สถานะการซิงค์ข้อมูล Cloud"), s.statusText(),
                                                 look, QStringLiteral("closeIcon"));
  header_->setLayout(head.layout);
  if (s.syncing()) {
    // The tile's place, holding a small blue spinner.
    auto* tile = new QWidget(header_);
    tile->setObjectName(QStringLiteral("statusTile"));
    tile->setFixedSize(44, 44);
    auto* ring = new ui::ProgressRing(24, QColor::fromRgba(ui::colors::kInfo), tile);
    ring->setObjectName(QStringLiteral("headerSpinner"));
    // The tile has no layout, so the ring is centred by hand: (44 - 24) / 2 = 10.
    ring->move(10, 10);
    head.layout->insertWidget(0, tile);
  } else {
    head.layout->insertWidget(0, statusTile(!s.items().isEmpty(), header_));
  }
  if (head.subtitle) head.subtitle->setObjectName(QStringLiteral("statusLine"));
  connect(head.toolClose, &QToolButton::clicked, this, &SyncStatusModal::close);

  // Body.
  clearLayout(body_);
  auto* body = new QVBoxLayout(body_);
  body->setContentsMargins(0, 0, 0, 0);
  body->setSpacing(12);
  switch (s.body()) {
    case SyncStatusPresenter::Body::Loading:
      body->addWidget(new ui::ProgressRing(32, QColor::fromRgba(ui::colors::kInfo), body_), 0, Qt::AlignCenter);
      break;
    case SyncStatusPresenter::Body::Syncing: {
      auto* panel = new QWidget(body_);
      panel->setObjectName(QStringLiteral("syncPanel"));
      panel->setAttribute(Qt::WA_StyledBackground);
      panel->setStyleSheet(
          QStringLiteral("#syncPanel { background: %1; border-radius: 14px; }").arg(ui::css(ui::scale::kBlue50)));
      auto* col = new QVBoxLayout(panel);
      col->setContentsMargins(16, 16, 16, 16);
      auto* bar = new QProgressBar(panel);
      // An empty range makes the bar a moving busy indicator; the actual count is in the text line
      // below it.
      bar->setRange(0, 0);
      bar->setTextVisible(false);
      bar->setFixedHeight(6);
      col->addWidget(bar);
      auto* line = label(s.progressLine(),
                         QStringLiteral("font-weight: 700; color: %1;").arg(ui::css(ui::scale::kBlue700)), panel);
      line->setObjectName(QStringLiteral("progressLine"));
      col->addWidget(line);
      col->addWidget(label(QStringLiteral("กรุณาอย่าเพิ่งปิดแอป ระบบกำลังปรับปรุงยอดขายให้ทันที"),
                           QStringLiteral("font-size: 12px; color: %1;").arg(ui::css(ui::scale::kSlate600)), panel));
      body->addWidget(panel);
      break;
    }
    case SyncStatusPresenter::Body::Pending: {
      auto* note = new QWidget(body_);
      note->setObjectName(QStringLiteral("pendingNote"));
      note->setAttribute(Qt::WA_StyledBackground);
      note->setStyleSheet(
          QStringLiteral("#pendingNote { background: %1; border-radius: 12px; }").arg(ui::css(ui::scale::kAmber50)));
      auto* noteRow = new QHBoxLayout(note);
      noteRow->setContentsMargins(10, 10, 10, 10);
      noteRow->addWidget(
          new GlyphTile(ui::Glyph::Info, 18, QColor::fromRgba(ui::colors::kWarning), Qt::transparent, 0, 18, note), 0,
          Qt::AlignTop);
      noteRow->addWidget(label(QStringLiteral("ออเดอร์เหล่านี้ถูกบันทึกในเครื่องปลอดภัยแล้ว แต่ยังไม่ได้ส่งขึ้น Cloud "
                                              "เมื่อกดซิงค์ ยอดขายในประวัติและแดชบอร์ดจะอัปเดตตรงกันทันที"),
                               QStringLiteral("color: %1; font-size: 12px;").arg(ui::css(ui::scale::kAmber800)), note),
                         1);
      body->addWidget(note);
      auto* summary = new QHBoxLayout;
      auto* count = label(s.summaryCountText(),
                          QStringLiteral("font-weight: 700; color: %1;").arg(ui::css(ui::colors::kSlate900)), body_);
      count->setObjectName(QStringLiteral("summaryCount"));
      auto* total = label(s.totalText(),
                          QStringLiteral("font-weight: 700; color: %1;").arg(ui::css(ui::colors::kSlate900)), body_);
      total->setObjectName(QStringLiteral("summaryTotal"));
      total->setAlignment(Qt::AlignRight);
      summary->addWidget(count);
      summary->addWidget(total);
      body->addLayout(summary);
      auto* scroll = new QScrollArea(body_);
      scroll->setFrameShape(QFrame::NoFrame);
      // The list follows the width of the scroll area, so long labels wrap. Only the height is
      // capped, and more bills than fit are scrolled.
      scroll->setWidgetResizable(true);
      scroll->setMaximumHeight(200);
      auto* list = new QWidget(scroll);
      auto* rows = new QVBoxLayout(list);
      rows->setContentsMargins(0, 0, 0, 0);
      rows->setSpacing(6);
      for (const PendingSyncInfo& info : s.items()) {
        auto* row = new QWidget(list);
        row->setObjectName(QStringLiteral("billRow"));
        row->setAttribute(Qt::WA_StyledBackground);
        row->setStyleSheet(
            QStringLiteral("#billRow { background: %1; border-radius: 10px; }").arg(ui::css(ui::scale::kSlate50)));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(10, 8, 10, 8);
        line->addWidget(new GlyphTile(ui::Glyph::Receipt, 20, QColor::fromRgba(ui::colors::kSlate500), Qt::transparent,
                                      0, 20, row));
        auto* texts = new QVBoxLayout;
        auto* top = new QHBoxLayout;
        top->addWidget(label(info.tableLabel, QStringLiteral("font-weight: 700;"), row));
        auto* chip = label(info.paymentMethod,
                           QStringLiteral("background: %1; color: %2; border-radius: 6px; padding: 1px 6px;"
                                          " font-size: 10px;")
                               .arg(ui::css(ui::colors::kBrandGreenPale), ui::css(ui::colors::kSuccess)),
                           row);
        chip->setWordWrap(false);
        top->addWidget(chip);
        top->addStretch();
        texts->addLayout(top);
        auto* idLine = label(SyncStatusPresenter::idLine(info),
                             QStringLiteral("font-size: 11px; color: %1;").arg(ui::css(ui::colors::kSlate500)), row);
        idLine->setObjectName(QStringLiteral("idLine"));
        texts->addWidget(idLine);
        line->addLayout(texts, 1);
        line->addWidget(label(SyncStatusPresenter::amountText(info.amount), QStringLiteral("font-weight: 700;"), row));
        rows->addWidget(row);
      }
      // Takes up the spare height, so that one or two bills stay at the top instead of spreading
      // out.
      rows->addStretch();
      // Done last because a scroll area needs the widget's layout to be in place when the widget
      // is handed over.
      scroll->setWidget(list);
      body->addWidget(scroll);
      break;
    }
    case SyncStatusPresenter::Body::Empty: {
      body->addWidget(new GlyphTile(ui::Glyph::CheckCircle, 56, QColor::fromRgba(ui::colors::kBrandGreen),
                                    QColor::fromRgba(ui::colors::kBrandGreenPale), 28, 30, body_),
                      0, Qt::AlignCenter);
      auto* done = label(QStringLiteral("ข้อมูลตรงกับ Cloud 100% แล้ว"), QStringLiteral("font-weight: 700;"), body_);
      done->setAlignment(Qt::AlignCenter);
      body->addWidget(done);
      auto* sub = label(QStringLiteral("ไม่มีออเดอร์ค้างส่งในเครื่อง ยอดขายทุกบิลอัปเดตขึ้นระบบเรียบร้อยแล้วครับ"),
                        QStringLiteral("font-size: 12px; color: %1;").arg(ui::css(ui::colors::kSlate500)), body_);
      sub->setAlignment(Qt::AlignCenter);
      body->addWidget(sub);
      break;
    }
  }

  // Buttons.
  clearLayout(buttons_);
  auto* row = new QHBoxLayout(buttons_);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(10);
  auto* closeButton = new QPushButton(QStringLiteral("ปิด"), buttons_);
  closeButton->setObjectName(QStringLiteral("closeButton"));
  closeButton->setEnabled(s.closeButtonEnabled());
  closeButton->setStyleSheet(
      QStringLiteral("QPushButton { border: 1px solid %1; border-radius: 12px; padding: 10px; background: white; }")
          .arg(ui::css(ui::scale::kSlate300)));
  connect(closeButton, &QPushButton::clicked, this, &SyncStatusModal::close);
  auto* main = new QPushButton(s.mainButtonText(), buttons_);
  main->setObjectName(QStringLiteral("mainButton"));
  main->setEnabled(s.mainButtonEnabled());
  // With pending bills a sync icon, without them a refresh icon; none while syncing.
  if (!s.syncing()) {
    // 36 device pixels at ratio 2 make an icon of 18 by 18 logical pixels, the units the painter
    // uses below.
    QPixmap icon(36, 36);
    icon.setDevicePixelRatio(2);
    icon.fill(Qt::transparent);
    QPainter ip(&icon);
    ui::paintGlyph(ip, QRectF(0, 0, 18, 18), s.items().isEmpty() ? ui::Glyph::Refresh : ui::Glyph::Sync, Qt::white);
    // Painting must be finished before the pixmap is copied into the icon.
    ip.end();
    main->setIcon(QIcon(icon));
    main->setIconSize(QSize(18, 18));
    // Records which glyph was drawn, as the finished icon cannot tell.
    main->setProperty("glyph", int(s.items().isEmpty() ? ui::Glyph::Refresh : ui::Glyph::Sync));
  }
  main->setStyleSheet(QStringLiteral("QPushButton { border-radius: 12px; padding: 10px; background: %1; color: white;"
                                     " font-weight: 700; } QPushButton:disabled { background: %2; }")
                          .arg(ui::css(ui::colors::kSlate900), ui::css(ui::colors::kSlate500)));
  // The click handler captures this value, so the button keeps doing what its text says until the
  // next rebuild replaces both. If a sync begins in between, the test in triggerSync() turns the
  // click away.
  const bool hasItems = !s.items().isEmpty() && !s.syncing();
  QPointer<SyncStatusPresenter> presenter(presenter_);
  connect(main, &QPushButton::clicked, this, [presenter, hasItems] {
    if (!presenter) return;
    if (hasItems) {
      auto job = presenter->triggerSync();
    } else {
      auto job = presenter->loadData();
    }
  });
  row->addWidget(closeButton, 1);
  // With bills waiting, the main button gets twice the share: of 310 pixels, 10 are spacing and
  // the rest splits into 100 and 200, as far as the buttons' minimum sizes allow.
  row->addWidget(main, hasItems ? 2 : 1);
}

// Completes when the modal's task does, so a caller can await the closing. onSuccess is copied
// into the builder and from there into the modal, so it does not depend on the caller's variables.
QCoro::Task<> SyncStatusModal::show(QWidget* context, std::function<void()> onSuccess) {
  ui::ResponsiveModalOptions options;
  // Alpha 0x80 is 128 of 255, a black barrier at about half opacity.
  options.barrierColor = QColor::fromRgba(0x80000000);
  auto shown = ui::showResponsiveModal(
      context, [onSuccess]() -> QWidget* { return new SyncStatusModal(onSuccess); }, kMaxWidth, options);
  co_await std::move(shown);
}

}  // namespace qv
