// Named method channels between the application and native plug-ins.
//
// A call names a channel and a method and carries arguments; the handler
// answers once, now or later, with a value, an error, or "not implemented".
// A call on a channel that has no handler fails at its call site with the
// error code "no_handler", unless the channel is held for a plug-in that is
// loaded later: then the call waits and is answered once that plug-in has
// registered.
#pragma once

#include <QObject>
#include <QHash>
#include <QString>
#include <QStringList>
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

  // Setting a handler on a held channel delivers the calls it held, in the
  // order they were made.
  void setMethodHandler(const QString& channel, MethodHandler handler);
  bool hasMethodHandler(const QString& channel) const;

  // Holds the calls on `channels` until a handler is set on them: the first
  // such call runs `load` (once; it opens the plug-in, which sets the
  // handlers), as does loadHeld() at any time before. A channel that still
  // has no handler after its load answers its held calls with "no_handler".
  void holdUntilLoaded(const QStringList& channels, std::function<void()> load);
  bool isHeld(const QString& channel) const;
  // Runs the load of every held channel, first held first; false when there
  // was none left.
  bool loadNextHeld();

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

  // Forget every handler, listener and held channel (a held call is
  // answered "unavailable").
  void reset();

 private:
  Messenger() = default;
  struct HeldCall {
    QString method;
    QVariant arguments;
    std::function<void(MethodReply)> onReply;
  };
  // One plug-in still to load, shared by all of its channels.
  struct PendingLoad {
    QStringList channels;
    std::function<void()> load;
    bool started = false;
  };
  void deliver(const QString& channel, const QString& method, const QVariant& arguments,
               std::function<void(MethodReply)> onReply);
  void runLoad(const std::shared_ptr<PendingLoad>& pending);
  void releaseHeld(const QString& channel);
  QHash<QString, MethodHandler> handlers_;
  QHash<QString, std::shared_ptr<PendingLoad>> held_;
  QHash<QString, QList<HeldCall>> heldCalls_;
  QList<std::shared_ptr<PendingLoad>> loadOrder_;
  std::shared_ptr<PendingLoad> loading_;
  struct Listener {
    QString channel;
    EventSink sink;
  };
  QHash<int, Listener> listeners_;
  int nextToken_ = 1;
};

QString describe(const MethodReply& reply);

}  // namespace quorvane
