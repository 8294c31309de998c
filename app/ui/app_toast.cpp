/*
 * Turns a message into a single toast card on the overlay host and takes it down again. show()
 * passes the text through sanitizeMessage, which strips decoration and, for toasts that are not
 * successes, swaps a text holding a technical keyword for a friendly sentence after reporting the
 * raw one. It then finds a host, hides the previous card and starts the new card's life. A tap,
 * the card's expiry and the next toast all lead to hide(). The card pointer and the two hooks are
 * shared by the whole program.
 */
#include "ui/app_toast.h"

#include <QDebug>
#include <QPointer>
#include <QWidget>
#include <execinfo.h>

#include "ui/app_icons.h"
#include "ui/overlay_card.h"
#include "ui/overlay_host.h"
#include "ui/theme_tokens.h"
#include "ui/tween.h"
#include "ui/ui_log.h"

using namespace qv::ui;

namespace {

// The toast showing; its hide timer is the card's life, so neither outlives
// the other.
QPointer<OverlayCard> g_card;
AppToast::ErrorReporter g_reporter;
AppToast::LogFilter g_logFilter;

// Gives one line per calling frame, at most 31: up to 32 are captured and index 0, normally this
// function itself, is skipped.
QString stackTrace() {
  void* frames[32];
  const int n = backtrace(frames, 32);
  char** symbols = backtrace_symbols(frames, n);
  QString out;
  for (int i = 1; symbols && i < n; ++i) out += QString::fromLocal8Bit(symbols[i]) + u'\n';
  // backtrace_symbols allocates the array and its strings as one block, so this one call releases
  // both; the strings must not be freed singly. A null result leaves the trace empty.
  free(symbols);
  return out;
}

bool isWordChar(QChar c) { return c.isLetterOrNumber(); }

// True when the text holds the keyword; the short keywords only count as
// whole words, so a product "Burger2" or a code like "sql3x" is not technical.
bool holds(const QString& lower, const QString& keyword) {
  static const QStringList wholeWords = {QStringLiteral("r2"), QStringLiteral("sql"), QStringLiteral("uuid")};
  if (!wholeWords.contains(keyword)) return lower.contains(keyword);
  // Tries each occurrence until one has no letter or digit on either side. In "burger2" the match
  // for "r2" starts at 5 after an "e", so it fails; in "r2: denied" it starts the text and a colon
  // follows, so it counts.
  for (qsizetype at = lower.indexOf(keyword); at >= 0; at = lower.indexOf(keyword, at + 1)) {
    const qsizetype end = at + keyword.size();
    const bool startOk = at == 0 || !isWordChar(lower[at - 1]);
    const bool endOk = end >= lower.size() || !isWordChar(lower[end]);
    if (startOk && endOk) return true;
  }
  return false;
}

const QStringList& technicalKeywords() {
  // Entries must be lower case, because they are compared with lowered text. The space ending
  // "table " keeps "tablet" from matching.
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
  // Order decides, as the first row with a matching keyword wins: "upload timeout" gets the
  // timeout message, not the upload one. Keywords here must be lower case too.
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

void AppToast::setLogFilter(LogFilter filter) { g_logFilter = std::move(filter); }

QString AppToast::logText(const QString& message) { return g_logFilter ? g_logFilter(message) : message; }

QWidget* AppToast::current() { return g_card.data(); }

QString AppToast::sanitizeMessage(const QString& message, bool replaceTechnical) {
  if (message.isEmpty()) return message;
  QString text = message.trimmed();
  // The form with "!" comes before the one without it; the other way round, a stray "!" would stay
  // in the text.
  for (const QString& phrase : {QStringLiteral("ครับนาย!"), QStringLiteral("ครับนาย"), QStringLiteral("ขอรับกระผม")})
    text.remove(phrase);
  // Removing a phrase can leave a space in front, which would hide the prefix from the startsWith
  // test below.
  text = text.trimmed();
  static const QString prefix = QStringLiteral("Exception: ");
  while (text.startsWith(prefix)) text = text.mid(prefix.size()).trimmed();
  if (!replaceTechnical) return text;

  // The lowered copy serves matching only; a text that is not technical is returned with its own
  // capitals.
  const QString lower = text.toLower();
  const auto& keys = technicalKeywords();
  const bool technical = std::any_of(keys.begin(), keys.end(), [&](const QString& k) { return holds(lower, k); });
  if (!technical) return text;

  // Reporting happens before the replacement is chosen and receives the untouched message, so the
  // detail the user no longer sees is kept.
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
  // Reached when a text is technical but names no known action, such as "syntax error".
  return QStringLiteral("เกิดข้อผิดพลาดในการทำรายการ กรุณาลองใหม่อีกครั้ง");
}

void AppToast::show(QWidget* context, const QString& message, bool isSuccess, const QColor& color, const QIcon& icon) {
  // Only error and warning toasts (isSuccess false) have their technical
  // texts replaced, so a success naming a product is never turned red-worded.
  const QString text = sanitizeMessage(message, !isSuccess);
  OverlayHost* host = OverlayHost::resolve(context);
  if (!host) {
    // Logs the raw message through the filter, not the cleaned text, which may already be a
    // friendly sentence without the cause.
    qCWarning(qv::lcUi).noquote() << QStringLiteral("[AppToast] Unable to resolve OverlayState to show toast: ") +
                                         logText(message);
    return;
  }
  // Only done once a host is found, so a toast that cannot be shown leaves the current one in
  // place.
  hide();
  const QColor c = color.isValid() ? color : qv::ui::color(isSuccess ? colors::kSuccess : colors::kError);
  const QIcon i = !icon.isNull() ? icon : glyphIcon(isSuccess ? Glyph::Check : Glyph::Exclamation);
  auto* card = new OverlayCard(
      OverlayCard::toastStyle(), text, c, i, [] { AppToast::hide(); }, host, QStringLiteral("app_toast"));
  // With the card as context object, the connection ends together with the card.
  QObject::connect(card, &OverlayCard::expired, card, [] { AppToast::hide(); });
  // hide() works on g_card alone, so the card is recorded before its life starts and can expire.
  g_card = card;
  card->startLife(kDurationMs);
}

void AppToast::hide() {
  if (OverlayCard* card = g_card.data()) {
    // Cleared first, so current() gives null at once and a second hide() during the teardown does
    // nothing.
    g_card = nullptr;
    card->stopLife();
    card->entrance()->stop();
    card->hide();
    // hide() can run inside the card's own tap callback or expired signal, so deletion waits for
    // the event loop.
    card->deleteLater();
  }
}

void AppToast::success(QWidget* context, const QString& message) { show(context, message, true); }
void AppToast::error(QWidget* context, const QString& message) { show(context, message, false); }
// Passes isSuccess as false, so technical texts are replaced as for errors; only the colour and
// glyph differ.
void AppToast::warning(QWidget* context, const QString& message) {
  show(context, message, false, qv::ui::color(colors::kWarning), glyphIcon(Glyph::Info));
}
void AppToast::feedback(QWidget* context, Feedback kind, const QString& message) {
  switch (kind) {
    case Feedback::Success: return success(context, message);
    case Feedback::Error: return error(context, message);
    case Feedback::Warning: return warning(context, message);
  }
}
// Passes isSuccess as true, so the text is shown without a technical check.
void AppToast::info(QWidget* context, const QString& message) {
  show(context, message, true, qv::ui::color(colors::kInfo), glyphIcon(Glyph::Info));
}
