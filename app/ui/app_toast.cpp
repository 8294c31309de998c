#include "ui/app_toast.h"

#include "ui/text_lines.h"

#include <QDebug>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTextLayout>
#include <QWidget>
#include <cmath>
#include <execinfo.h>

#include "core/clock.h"
#include "ui/app_icons.h"
#include "ui/overlay_host.h"
#include "ui/theme_tokens.h"
#include "ui/tween.h"

using namespace qv::ui;

namespace {

constexpr int kShadow = 14;       // room around the card for its shadow and entrance
constexpr double kTop = 64;       // below the window's top edge
constexpr double kSideRoom = 36;  // the card is at most the window width minus this
constexpr double kPadH = 14, kPadV = 10, kBadge = 26, kGap = 10, kIcon = 16;

// A toast card on the overlay: a white pill with a tinted badge and up to two
// lines of bold text, entering with a short fade, slide and grow.
class ToastCard final : public QWidget {
 public:
  ToastCard(const QString& text, const QColor& color, const QIcon& icon, OverlayHost* host)
      : QWidget(nullptr),
        text_(text),
        color_(color),
        icon_(icon),
        entrance_(new Tween(220, QEasingCurve::OutCubic, this)) {
    setObjectName(QStringLiteral("app_toast"));
    setAttribute(Qt::WA_TranslucentBackground);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(text);
    connect(entrance_, &Tween::valueChanged, this, qOverload<>(&QWidget::update));
    host->attach(this, OverlayHost::ToastLayer);
    connect(host, &OverlayHost::resized, this, [this](const QSize& s) { place(s); });
    place(host->size());
    entrance_->start();
  }

  QString text() const { return text_; }
  Tween* entrance() const { return entrance_; }

  void place(const QSize& area) {
    const double maxCard = std::max(80.0, area.width() - kSideRoom);
    layoutText(maxCard - 2 * kPadH - kBadge - kGap);
    const double textW = std::ceil(textWidth_);
    const double cardW = std::min(maxCard, 2 * kPadH + kBadge + (textW > 0 ? kGap + textW : 0));
    const double cardH = std::max(kBadge, std::ceil(textHeight_)) + 2 * kPadV;
    card_ = QRectF(kShadow, kShadow, cardW, cardH);
    setGeometry(int(std::round((area.width() - cardW) / 2.0)) - kShadow, int(kTop) - kShadow,
                int(std::ceil(cardW)) + 2 * kShadow, int(std::ceil(cardH)) + 2 * kShadow);
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const double v = entrance_->value();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(std::clamp(v, 0.0, 1.0));
    const QPointF c = card_.center();
    p.translate(c.x(), c.y() - 10.0 * (1.0 - v));
    const double s = 0.92 + 0.08 * v;
    p.scale(s, s);
    p.translate(-c.x(), -c.y());

    const double r = card_.height() / 2.0;
    // Soft shadow: a few widening, fading outlines below the card.
    for (int i = 6; i >= 1; --i) {
      QColor sh(15, 23, 42, int(7 * (7 - i) / 2.0));
      p.setPen(Qt::NoPen);
      p.setBrush(sh);
      p.drawRoundedRect(card_.adjusted(-i, -i + 3, i, i + 3), r + i, r + i);
    }
    p.setBrush(Qt::white);
    p.drawRoundedRect(card_, r, r);

    const QRectF badge(card_.left() + kPadH, card_.center().y() - kBadge / 2, kBadge, kBadge);
    QColor tint = color_;
    tint.setAlphaF(0.12f);
    p.setBrush(tint);
    p.drawEllipse(badge);
    const QRectF iconBox(badge.center().x() - kIcon / 2, badge.center().y() - kIcon / 2, kIcon, kIcon);
    paintTintedIcon(p, iconBox, icon_, color_);

    p.setPen(color(colors::kSlate800));
    const QPointF origin(badge.right() + kGap, card_.center().y() - textHeight_ / 2);
    for (const Line& l : lines_) p.drawText(QPointF(origin.x(), origin.y() + l.baseline), l.text);
  }

  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) AppToast::hide();
  }
  void mousePressEvent(QMouseEvent* e) override { e->accept(); }

 private:
  struct Line {
    QString text;
    double baseline;
  };

  void layoutText(double maxWidth) {
    lines_.clear();
    textWidth_ = textHeight_ = 0;
    if (text_.isEmpty() || maxWidth <= 0) return;
    const QFont f = appFont(13.5, QFont::Bold);
    setFont(f);
    const QFontMetricsF fm(f);
    const double lineH = fm.height();
    const QStringList lines = wrapTextLines(text_, f, maxWidth, 2);
    for (int i = 0; i < lines.size(); ++i) {
      textWidth_ = std::max(textWidth_, fm.horizontalAdvance(lines[i]));
      lines_.push_back({lines[i], i * lineH + fm.ascent()});
    }
    textHeight_ = lineH * lines_.size();
  }

  QString text_;
  QColor color_;
  QIcon icon_;
  Tween* entrance_;
  QRectF card_;
  QList<Line> lines_;
  double textWidth_ = 0, textHeight_ = 0;
};

// The two process-wide values: the card showing and its hide timer (a child
// of the card, so that neither outlives the other).
QPointer<ToastCard> g_card;
QPointer<qv::Timer> g_timer;
AppToast::ErrorReporter g_reporter;

QString stackTrace() {
  void* frames[32];
  const int n = backtrace(frames, 32);
  char** symbols = backtrace_symbols(frames, n);
  QString out;
  for (int i = 1; symbols && i < n; ++i) out += QString::fromLocal8Bit(symbols[i]) + u'\n';
  free(symbols);
  return out;
}

bool isWordChar(QChar c) { return c.isLetterOrNumber(); }

// True when the text holds the keyword; the short keywords only count as
// whole words, so a product "Burger2" or a code like "sql3x" is not technical.
bool holds(const QString& lower, const QString& keyword) {
  static const QStringList wholeWords = {QStringLiteral("r2"), QStringLiteral("sql"), QStringLiteral("uuid")};
  if (!wholeWords.contains(keyword)) return lower.contains(keyword);
  for (qsizetype at = lower.indexOf(keyword); at >= 0; at = lower.indexOf(keyword, at + 1)) {
    const qsizetype end = at + keyword.size();
    const bool startOk = at == 0 || !isWordChar(lower[at - 1]);
    const bool endOk = end >= lower.size() || !isWordChar(lower[end]);
    if (startOk && endOk) return true;
  }
  return false;
}

const QStringList& technicalKeywords() {
  static const QStringList k = {"postgrest",
                                "sqlite",
                                "socketexception",
                                "formatexception",
                                "timeoutexception",
                                "httpexception",
                                "platformexception",
                                "clientexception",
                                "relation ",
                                "table ",
                                "column ",
                                "schema",
                                "foreign key",
                                "duplicate key",
                                "syntax error",
                                "null value",
                                "violates",
                                "status code 500",
                                "status code 502",
                                "status code 503",
                                "r2",
                                "cloudflare",
                                "uuid",
                                "sql",
                                "stack trace",
                                "database error"};
  return k;
}

struct FriendlyRow {
  QStringList keywords;
  QString message;
};

const QList<FriendlyRow>& friendlyRows() {
  static const QList<FriendlyRow> rows = {
      {{"socket", "network", "failed host lookup", "connection refused", "connect"},
       QStringLiteral("การเชื่อมต่อขัดข้อง กรุณาตรวจสอบอินเทอร์เน็ต")},
      {{"timeout"}, QStringLiteral("การเชื่อมต่อใช้เวลานานเกินไป กรุณาลองใหม่อีกครั้ง")},
      {{"upload", "r2", "image", QStringLiteral("รูป")}, QStringLiteral("อัปโหลดรูปภาพไม่สำเร็จ กรุณาลองใหม่อีกครั้ง")},
      {{"delete", QStringLiteral("ลบ")}, QStringLiteral("ลบข้อมูลไม่สำเร็จ กรุณาลองใหม่อีกครั้ง")},
      {{"save", "insert", "update", QStringLiteral("บันทึก")}, QStringLiteral("บันทึกข้อมูลไม่สำเร็จ กรุณาลองใหม่อีกครั้ง")},
      {{"cancel", QStringLiteral("ยกเลิก")}, QStringLiteral("ยกเลิกรายการไม่สำเร็จ กรุณาลองใหม่อีกครั้ง")},
  };
  return rows;
}

}  // namespace

void AppToast::setErrorReporter(ErrorReporter reporter) { g_reporter = std::move(reporter); }

QWidget* AppToast::current() { return g_card.data(); }

QString AppToast::sanitizeMessage(const QString& message, bool replaceTechnical) {
  if (message.isEmpty()) return message;
  QString text = message.trimmed();
  for (const QString& phrase : {QStringLiteral("ครับนาย!"), QStringLiteral("ครับนาย"), QStringLiteral("ขอรับกระผม")})
    text.remove(phrase);
  text = text.trimmed();
  static const QString prefix = QStringLiteral("Exception: ");
  while (text.startsWith(prefix)) text = text.mid(prefix.size()).trimmed();
  if (!replaceTechnical) return text;

  const QString lower = text.toLower();
  const auto& keys = technicalKeywords();
  const bool technical = std::any_of(keys.begin(), keys.end(), [&](const QString& k) { return holds(lower, k); });
  if (!technical) return text;

  if (g_reporter) {
    try {
      g_reporter(message, stackTrace(), QStringLiteral("AppToast_AutoCapture"),
                 QVariantMap{{QStringLiteral("raw_toast_message"), message}});
    } catch (...) {
      // A failing report never stops the toast.
    }
  }
  for (const FriendlyRow& row : friendlyRows())
    for (const QString& k : row.keywords)
      if (holds(lower, k)) return row.message;
  return QStringLiteral("เกิดข้อผิดพลาดในการทำรายการ กรุณาลองใหม่อีกครั้ง");
}

void AppToast::show(QWidget* context, const QString& message, bool isSuccess, const QColor& color, const QIcon& icon) {
  // Only error and warning toasts (isSuccess false) have their technical
  // texts replaced, so a success naming a product is never turned red-worded.
  const QString text = sanitizeMessage(message, !isSuccess);
  OverlayHost* host = OverlayHost::resolve(context);
  if (!host) {
    qDebug().noquote() << QStringLiteral("[AppToast] Unable to resolve OverlayState to show toast: ") + message;
    return;
  }
  hide();
  const QColor c = color.isValid() ? color : qv::ui::color(isSuccess ? colors::kSuccess : colors::kError);
  const QIcon i = !icon.isNull() ? icon : glyphIcon(isSuccess ? Glyph::Check : Glyph::Exclamation);
  auto* card = new ToastCard(text, c, i, host);
  auto* timer = new qv::Timer(card);
  timer->setSingleShot(true);
  QObject::connect(timer, &qv::Timer::timeout, card, [] { AppToast::hide(); });
  g_card = card;
  g_timer = timer;
  timer->start(kDurationMs);
}

void AppToast::hide() {
  if (g_timer) g_timer->stop();
  g_timer = nullptr;
  if (ToastCard* card = g_card.data()) {
    g_card = nullptr;
    card->entrance()->stop();
    card->hide();
    card->deleteLater();
  }
}

void AppToast::success(QWidget* context, const QString& message) { show(context, message, true); }
void AppToast::error(QWidget* context, const QString& message) { show(context, message, false); }
void AppToast::warning(QWidget* context, const QString& message) {
  show(context, message, false, qv::ui::color(colors::kWarning), glyphIcon(Glyph::Info));
}
void AppToast::info(QWidget* context, const QString& message) {
  show(context, message, true, qv::ui::color(colors::kInfo), glyphIcon(Glyph::Info));
}
