// Named method channels between the application and native plug-ins.
//
// A call names a channel and a method and carries arguments; the handler
// answers once, now or later, with a value, an error, or "not implemented".
// A call on a channel that has no handler fails at its call site with the
// error code "no_handler".
#pragma once

#include <QObject>
#include <QHash>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

namespace quorvane {

struct MethodReply {
  enum class Kind { Success, Error, NotImplemented, NoHandler };
  Kind kind = Kind::NoHandler;
  QVariant value;
  QString errorCode;
  QString errorMessage;
  QVariant errorDetails;

  bool ok() const { return kind == Kind::Success; }
  static MethodReply success(QVariant v = {}) { return {Kind::Success, std::move(v), {}, {}, {}}; }
  static MethodReply error(QString code, QString message, QVariant details = {}) {
    return {Kind::Error, {}, std::move(code), std::move(message), std::move(details)};
  }
};

// Handed to a handler; answer exactly once. Answers after the first are ignored.
class MethodResult {
 public:
  using Sink = std::function<void(MethodReply)>;
  explicit MethodResult(Sink sink) : sink_(std::move(sink)) {}
  ~MethodResult();
  void success(QVariant value = {});
  void error(const QString& code, const QString& message, QVariant details = {});
  void notImplemented();

 private:
  void finish(MethodReply reply);
  Sink sink_;
  bool done_ = false;
};

using MethodHandler =
    std::function<void(const QString& method, const QVariant& arguments, std::shared_ptr<MethodResult> result)>;

// Event streams (connectivity changes and the like): a plug-in pushes events to
// every listener of its channel.
using EventSink = std::function<void(const QVariant& event)>;

class Messenger : public QObject {
  Q_OBJECT
 public:
  // The messenger of the running engine (one per process).
  static Messenger& instance();

  void setMethodHandler(const QString& channel, MethodHandler handler);
  bool hasMethodHandler(const QString& channel) const;

  // Delivers the call on the next turn of the event loop, like a call that
  // crosses to native code, and resolves when the handler answers.
  QCoro::Task<MethodReply> invokeMethod(QString channel, QString method, QVariant arguments = {});
  // Callback form for code that does not await.
  void invokeMethod(const QString& channel, const QString& method, const QVariant& arguments,
                    std::function<void(MethodReply)> onReply);

  // Streams: the plug-in side publishes, the app side listens.
  void publishEvent(const QString& channel, const QVariant& event);
  // Returns a token for stopListening.
  int listen(const QString& channel, EventSink sink);
  void stopListening(int token);
  int listenerCount(const QString& channel) const;

  // For tests: forget every handler and listener.
  void reset();

 private:
  Messenger() = default;
  QHash<QString, MethodHandler> handlers_;
  struct Listener {
    QString channel;
    EventSink sink;
  };
  QHash<int, Listener> listeners_;
  int nextToken_ = 1;
};

QString describe(const MethodReply& reply);

}  // namespace quorvane
