/*
 * Shows the alert service's notices as two overlay widgets, a card at the top and a bar at the
 * bottom. subscribe() has to run before the first alert, because signals sent earlier are not
 * repeated. From then on a shown signal replaces the widget of its kind and a hidden signal
 * removes it. The widgets do not time themselves out: a tap on the card asks the service to hide,
 * and the signal that follows removes it. Both follow size changes of their layer through an event
 * filter.
 */
#include "alerts/order_alert_banner.h"

#include <QDebug>
#include <QEasingCurve>
#include <QEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

#include "ui/colour_scale.h"
#include "ui/app_icons.h"
#include "ui/overlay_host.h"
#include "ui/soft_shadow.h"
#include "ui/text_lines.h"
#include "core/clock.h"
#include "alerts/alerts_log.h"

namespace qv {

namespace {
constexpr int kShadow = 14;  // room around the card for its soft shadow
constexpr int kPadding = 14;
constexpr int kTile = 34;
constexpr int kIconSize = 20;
constexpr int kRadius = 16;
constexpr int kFrameMs = 16;

// The overlay may delete its children first; a QPointer then turns null instead of dangling.
QPointer<OrderAlertBanner> g_banner;
QPointer<OrderAlertSnackBar> g_snack;

QWidget* widgetOf(const QPointer<QObject>& key) { return qobject_cast<QWidget*>(key.data()); }

// The shared overlay host: the main window's, else the host of the window
// holding the navigator's layer, else that of the root message area.
ui::OverlayHost* resolveOverlay() {
  if (ui::OverlayHost* host = ui::OverlayHost::global()) return host;
  if (QWidget* w = widgetOf(AppNotificationService::navigatorKey)) return ui::OverlayHost::install(w);
  if (QWidget* w = widgetOf(AppNotificationService::scaffoldMessengerKey)) return ui::OverlayHost::install(w);
  return nullptr;
}

// A tap gets here from inside the banner's own mouseReleaseEvent, through the service and its
// hidden signal. Deleting at once would destroy a widget whose handler is still running, hence
// deleteLater. The pointer is cleared first, so current() is null right away.
void removeBanner() {
  if (OrderAlertBanner* b = g_banner) {
    g_banner = nullptr;
    b->hide();
    b->deleteLater();
  }
}

void removeSnackBar() {
  if (OrderAlertSnackBar* s = g_snack) {
    g_snack = nullptr;
    s->hide();
    s->deleteLater();
  }
}

void showBanner(const OrderNotice& notice) {
  ui::OverlayHost* host = resolveOverlay();
  // Without a window the notice is not drawn, but the service still holds it until its time ends.
  if (!host) {
    qCWarning(qv::lcAlerts).noquote() << "❌ [FCM Global Overlay] Overlay state is null via all resolution attempts!";
    return;
  }
  qCDebug(qv::lcAlerts).noquote() << "✅ [FCM Global Overlay] Overlay resolved successfully. Showing overlay...";
  removeBanner();
  auto* banner = new OrderAlertBanner(host, notice);
  host->attach(banner, ui::OverlayHost::BannerLayer);
  // The tap goes to the service rather than to removeBanner(), so that its state and timer end
  // together with the widget.
  QObject::connect(banner, &OrderAlertBanner::tapped, banner, [] { AppNotificationService::hideTopNotification(); });
  g_banner = banner;
}

void showSnackBar(const OrderNotice& notice) {
  QWidget* messenger = widgetOf(AppNotificationService::scaffoldMessengerKey);
  // Prefers the message area's own window; the banner tries the main window's host first.
  ui::OverlayHost* host = messenger ? ui::OverlayHost::install(messenger) : resolveOverlay();
  if (!host) return;
  removeSnackBar();
  auto* snack = new OrderAlertSnackBar(host, notice);
  host->attach(snack, ui::OverlayHost::ToastLayer);
  g_snack = snack;
}

}  // namespace

void OrderAlertBanner::subscribe() {
  // A second round of connections would build each widget twice per notice.
  static bool done = false;
  if (done) return;
  done = true;
  OrderAlertEvents& events = AppNotificationService::events();
  QObject::connect(&events, &OrderAlertEvents::bannerShown, &events, &showBanner);
  QObject::connect(&events, &OrderAlertEvents::bannerHidden, &events, &removeBanner);
  QObject::connect(&events, &OrderAlertEvents::snackBarShown, &events, &showSnackBar);
  QObject::connect(&events, &OrderAlertEvents::snackBarHidden, &events, &removeSnackBar);
}

OrderAlertBanner* OrderAlertBanner::current() { return g_banner; }
OrderAlertSnackBar* OrderAlertSnackBar::current() { return g_snack; }

OrderAlertBanner::OrderAlertBanner(QWidget* layer, const OrderNotice& notice)
    : QWidget(layer), layer_(layer), notice_(notice) {
  setObjectName(QStringLiteral("orderAlertBanner"));
  setAttribute(Qt::WA_TranslucentBackground);
  setCursor(Qt::PointingHandCursor);
  // Has to be set before place(), which works out the slide from it.
  startedMs_ = monotonicMs();
  frames_ = new Timer(this);
  connect(frames_, &Timer::timeout, this, &OrderAlertBanner::tick);
  frames_->start(kFrameMs);
  // The layer does not lay this widget out, so its resizes are watched to keep the card centred.
  if (layer_) layer_->installEventFilter(this);
  place();
  raise();
  show();
}

OrderAlertBanner::~OrderAlertBanner() {
  if (layer_) layer_->removeEventFilter(this);
}

// Read from the clock, so that it is exact at any moment.
double OrderAlertBanner::entrance() const {
  // Halfway through, t = 0.5 eases to 1 - 0.5³ = 0.875, so most of the movement comes early. The
  // clamp holds the value at 1 once the time is over.
  const double t = std::clamp(double(monotonicMs() - startedMs_) / kEntranceMs, 0.0, 1.0);
  return QEasingCurve(QEasingCurve::OutCubic).valueForProgress(t);
}

void OrderAlertBanner::tick() {
  place();
  update();
  if (entrance() >= 1.0) frames_->stop();
}

// The card alone, without shadow margin and slide. Its text measures must match those in
// paintEvent, or the lines would not fit the height reserved here.
QRect OrderAlertBanner::restingGeometry() const {
  const int layerWidth = layer_ ? layer_->width() : 0;
  // A layer narrower than the two margins gives width 0, not a negative one.
  const int cardWidth = std::max(0, std::min(kMaxWidth, layerWidth - 2 * kSideMargin));
  // Card height: padding, the title line and up to two subtitle lines.
  QFont titleFont = font();
  titleFont.setBold(true);
  const QFont subFont = font();
  // A card 400 wide leaves 400 - 28 - 34 - 12 = 326 for text. The floor of 10 keeps the wrapping
  // from getting a zero or negative width.
  const int textWidth = std::max(10, cardWidth - 2 * kPadding - kTile - 12);
  const int subLines = subtitle().isEmpty() ? 0 : ui::wrapTextLines(subtitle(), subFont, textWidth, 2).size();
  const int textHeight =
      QFontMetrics(titleFont).height() + subLines * QFontMetrics(subFont).height() + (subLines ? 2 : 0);
  // With a title line of 20 and two subtitle lines of 18, the text is 20 + 36 + 2 = 58 and the
  // card 86 high. Without a subtitle the tile decides: 34 + 28 = 62.
  const int cardHeight = std::max(kTile, textHeight) + 2 * kPadding;
  const int x = (layerWidth - cardWidth) / 2;
  return QRect(x, kTopOffset, cardWidth, cardHeight);
}

void OrderAlertBanner::place() {
  const QRect card = restingGeometry();
  const int slide = static_cast<int>(std::lround((1.0 - entrance()) * kSlideDistance));
  // Top and bottom move by the same slide, so the size stays fixed while the card comes down. A
  // card of 400 by 86 gives a widget of 428 by 114.
  setGeometry(card.adjusted(-kShadow, -kShadow - slide, kShadow, kShadow - slide));
}

bool OrderAlertBanner::eventFilter(QObject* watched, QEvent* event) {
  if (watched == layer_ && event->type() == QEvent::Resize) place();
  return QWidget::eventFilter(watched, event);
}

void OrderAlertBanner::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) emit tapped();
}

void OrderAlertBanner::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setOpacity(entrance());
  // Takes the shadow margin added in place() off again to get back to the card.
  const QRectF card = QRectF(rect()).adjusted(kShadow, kShadow, -kShadow, -kShadow);

  // Soft shadow in the accent colour.
  QColor shadow = accent();
  shadow.setAlphaF(0.126f);
  ui::paintSoftShadow(p, card, kRadius, ui::SoftShadow{shadow, 7, 2, 4});
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  p.drawRoundedRect(card, kRadius, kRadius);

  const QRectF tile(card.left() + kPadding, card.center().y() - kTile / 2.0, kTile, kTile);
  QColor tint = accent();
  tint.setAlphaF(0.15f);
  p.setBrush(tint);
  p.drawRoundedRect(tile, 10, 10);
  ui::paintGlyph(p,
                 QRectF(tile.center().x() - kIconSize / 2.0, tile.center().y() - kIconSize / 2.0, kIconSize, kIconSize),
                 icon(), accent());

  QFont titleFont = font();
  titleFont.setBold(true);
  const QFont subFont = font();
  const int textX = static_cast<int>(tile.right()) + 12;
  // The same width as in restingGeometry(), reached from the tile's right edge, so the subtitle
  // wraps into the same lines.
  const int textWidth = static_cast<int>(card.right()) - kPadding - textX;
  const QStringList subLines =
      subtitle().isEmpty() ? QStringList() : ui::wrapTextLines(subtitle(), subFont, textWidth, 2);
  const QFontMetrics tfm(titleFont), sfm(subFont);
  const int textHeight = tfm.height() + subLines.size() * sfm.height() + (subLines.isEmpty() ? 0 : 2);
  // Centres the title and subtitle as one block, so a title alone sits level with the tile.
  int y = static_cast<int>(card.center().y() - textHeight / 2.0);
  p.setFont(titleFont);
  p.setPen(QColor::fromRgba(ui::scale::kGray900));
  p.drawText(QRect(textX, y, textWidth, tfm.height()), Qt::AlignLeft | Qt::AlignVCenter,
             tfm.elidedText(title(), Qt::ElideRight, textWidth));
  y += tfm.height() + 2;
  p.setFont(subFont);
  p.setPen(QColor::fromRgba(ui::scale::kGray600));
  for (const QString& line : subLines) {
    p.drawText(QRect(textX, y, textWidth, sfm.height()), Qt::AlignLeft | Qt::AlignVCenter, line);
    y += sfm.height();
  }
}

namespace {
constexpr int kSnackMaxWidth = 560;
constexpr int kSnackHeight = 76;
constexpr int kSnackBottom = 24;
}  // namespace

// Has no entrance and no tap: it appears in place and stays until the service's hidden signal.
OrderAlertSnackBar::OrderAlertSnackBar(QWidget* layer, const OrderNotice& notice)
    : QWidget(layer), layer_(layer), notice_(notice) {
  setObjectName(QStringLiteral("orderAlertSnackBar"));
  setAttribute(Qt::WA_TranslucentBackground);
  if (layer_) layer_->installEventFilter(this);
  place();
  raise();
  show();
}

void OrderAlertSnackBar::place() {
  if (!layer_) return;
  // A layer 1000 wide gives the full 560; one 400 wide gives 376, which leaves 12 on each side.
  const int w = std::min(kSnackMaxWidth, layer_->width() - 24);
  setGeometry((layer_->width() - w) / 2, layer_->height() - kSnackHeight - kSnackBottom, w, kSnackHeight);
}

bool OrderAlertSnackBar::eventFilter(QObject* watched, QEvent* event) {
  if (watched == layer_ && event->type() == QEvent::Resize) place();
  return QWidget::eventFilter(watched, event);
}

void OrderAlertSnackBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor::fromRgba(ui::scale::kGray800));
  p.drawRoundedRect(QRectF(rect()), 12, 12);
  const QRectF tile(14, (height() - 34) / 2.0, 34, 34);
  const QColor green = notice_.accent();
  QColor tint = green;
  tint.setAlphaF(0.2f);
  p.setBrush(tint);
  p.drawRoundedRect(tile, 10, 10);
  ui::paintGlyph(p, tile.adjusted(7, 7, -7, -7), notice_.icon(), green);
  QFont tf = font();
  tf.setBold(true);
  const int x = static_cast<int>(tile.right()) + 12;
  const int w = width() - x - 14;
  const QFontMetrics tfm(tf), sfm(font());
  // The bar's height is fixed, so the subtitle is held to two lines instead of the bar growing.
  const QStringList lines = ui::wrapTextLines(subtitle(), font(), w, 2);
  // With a title line of 20 and two lines of 18, the block starts at (76 - 20 - 36) / 2 = 10.
  int y = (height() - tfm.height() - int(lines.size()) * sfm.height()) / 2;
  p.setFont(tf);
  p.setPen(Qt::white);
  p.drawText(QRect(x, y, w, tfm.height()), Qt::AlignLeft | Qt::AlignVCenter,
             tfm.elidedText(title(), Qt::ElideRight, w));
  y += tfm.height();
  p.setFont(font());
  p.setPen(QColor::fromRgba(ui::scale::kGray300));
  for (const QString& l : lines) {
    p.drawText(QRect(x, y, w, sfm.height()), Qt::AlignLeft | Qt::AlignVCenter, l);
    y += sfm.height();
  }
}

}  // namespace qv
