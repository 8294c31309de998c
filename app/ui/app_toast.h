// The short feedback message at the top of the window: one at a time, shown
// for 2,300 ms, gone at a tap. Texts pass through sanitizeMessage first.
#pragma once

#include <QColor>
#include <QIcon>
#include <QString>
#include <QVariantMap>
#include <functional>

class QWidget;

// What a screen's state asks its screen to say, without knowing widgets:
// AppToast::feedback shows it.
enum class Feedback { Success, Error, Warning };

class AppToast {
 public:
  AppToast() = delete;

  static constexpr qint64 kDurationMs = 2300;

  // context may be null or gone: the global overlay host is used then.
  // An invalid colour and a null icon take the defaults of isSuccess.
  static void show(QWidget* context, const QString& message, bool isSuccess = true, const QColor& color = {},
                   const QIcon& icon = {});
  static void hide();

  static void success(QWidget* context, const QString& message);
  static void error(QWidget* context, const QString& message);
  static void warning(QWidget* context, const QString& message);
  static void info(QWidget* context, const QString& message);
  static void feedback(QWidget* context, Feedback kind, const QString& message);

  // Removes honorifics and repeated "Exception: " prefixes. With
  // replaceTechnical (error and warning toasts), a technical text is reported
  // to the error log and replaced by a short Thai message.
  static QString sanitizeMessage(const QString& message, bool replaceTechnical = true);

  // Receives the technical texts that sanitizeMessage replaces; the error
  // logger plugs in here. Called with the raw message, a stack trace, the
  // screen name "AppToast_AutoCapture" and {"raw_toast_message": raw}.
  using ErrorReporter = std::function<void(const QString& error, const QString& stackTrace, const QString& screenName,
                                           const QVariantMap& extra)>;
  static void setErrorReporter(ErrorReporter reporter);

  // Cleans a raw message before it goes into the debug line written when no
  // window can show the toast (the error logger's redaction plugs in here,
  // so a token inside a message is not written out); unchanged without one.
  using LogFilter = std::function<QString(const QString&)>;
  static void setLogFilter(LogFilter filter);
  static QString logText(const QString& message);

  // The card that is showing, or null.
  static QWidget* current();
};
