/*
 * Routes calls and events by channel name, using tables that the single Messenger object keeps.
 * Both invokeMethod() forms end in deliver(), which queues a call while its channel is in held_,
 * answers "no_handler" when handlers_ has no entry, and otherwise runs the handler with a fresh
 * MethodResult. A channel must leave held_ before releaseHeld() runs, because the queued calls go
 * through deliver() again and would otherwise be queued anew.
 */
#include "quorvane/channel.h"

#include <QDebug>
#include <QFuture>
#include <QPromise>
#include <QTimer>
#include <utility>

#include <qcoro/qcorofuture.h>

namespace quorvane {

MethodResult::~MethodResult() {
  // A handler that drops its result without answering would leave the caller
  // waiting forever.
  if (!done_) finish(MethodReply::error("no_reply", "handler dropped the call without a reply"));
}

void MethodResult::success(QVariant value) { finish(MethodReply::success(std::move(value))); }

void MethodResult::error(const QString& code, const QString& message, QVariant details) {
  finish(MethodReply::error(code, message, std::move(details)));
}

void MethodResult::notImplemented() {
  MethodReply r;
  r.kind = MethodReply::Kind::NotImplemented;
  r.errorCode = "not_implemented";
  r.errorMessage = "method not implemented";
  finish(std::move(r));
}

// done_ is set before the sink runs, so a second answer given from inside the sink is dropped too.
void MethodResult::finish(MethodReply reply) {
  if (done_) return;
  done_ = true;
  if (sink_) sink_(std::move(reply));
}

Messenger& Messenger::instance() {
  // Never deleted, so it can still be reached while static objects are destroyed at exit.
  static Messenger* m = new Messenger();
  return *m;
}

void Messenger::setMethodHandler(const QString& channel, MethodHandler handler) {
  // An empty handler only unregisters; a held channel stays held and keeps its queued calls.
  if (!handler) {
    handlers_.remove(channel);
    return;
  }
  handlers_.insert(channel, std::move(handler));
  // A plug-in that is loading gets its held calls once its registration has
  // returned, not in the middle of it.
  const auto pending = held_.value(channel);
  if (!pending || pending == loading_) return;
  // Only this channel is released; the others of the same plug-in wait for its load, and runLoad()
  // later skips this one.
  held_.remove(channel);
  releaseHeld(channel);
}

bool Messenger::hasMethodHandler(const QString& channel) const { return handlers_.contains(channel); }

void Messenger::holdUntilLoaded(const QStringList& channels, std::function<void()> load) {
  auto pending = std::make_shared<PendingLoad>();
  pending->load = std::move(load);
  for (const QString& channel : channels) {
    // The first claim wins: for channels a and b where a already has a handler, the load covers
    // only b. With no channel left, the load is dropped without running.
    if (handlers_.contains(channel) || held_.contains(channel)) continue;
    pending->channels << channel;
    held_.insert(channel, pending);
  }
  if (!pending->channels.isEmpty()) loadOrder_.append(pending);
}

bool Messenger::isHeld(const QString& channel) const { return held_.contains(channel); }

bool Messenger::loadNextHeld() {
  while (!loadOrder_.isEmpty()) {
    const auto pending = loadOrder_.takeFirst();
    if (pending->started) continue;
    runLoad(pending);
    return true;
  }
  return false;
}

void Messenger::runLoad(const std::shared_ptr<PendingLoad>& pending) {
  // Set before the load runs, so a call arriving meanwhile is queued and does not start the load
  // again.
  pending->started = true;
  loadOrder_.removeOne(pending);
  const auto load = std::move(pending->load);
  // Loads can nest, for instance when one runs the event loop; restoring the outer one keeps its
  // later handlers recognised as its own.
  const auto outer = loading_;
  loading_ = pending;
  if (load) load();
  loading_ = outer;
  // Each channel of the plug-in answers what it held: its handler now, or
  // "no_handler" when the load set none.
  for (const QString& channel : std::as_const(pending->channels)) {
    if (held_.value(channel) != pending) continue;  // reset while loading
    held_.remove(channel);
    releaseHeld(channel);
  }
}

void Messenger::releaseHeld(const QString& channel) {
  const QList<HeldCall> calls = heldCalls_.take(channel);
  for (const HeldCall& call : calls) deliver(channel, call.method, call.arguments, call.onReply);
}

void Messenger::deliver(const QString& channel, const QString& method, const QVariant& arguments,
                        std::function<void(MethodReply)> onReply) {
  if (const auto pending = held_.value(channel)) {
    // Queued before the load starts, so the call that triggers the load is released with the rest,
    // ahead of calls that arrive during it.
    heldCalls_[channel].append({method, arguments, std::move(onReply)});
    if (!pending->started) runLoad(pending);
    return;
  }
  auto it = handlers_.constFind(channel);
  if (it == handlers_.constEnd()) {
    MethodReply r;
    r.kind = MethodReply::Kind::NoHandler;
    r.errorCode = "no_handler";
    r.errorMessage = QStringLiteral("No handler for method %1 on channel %2").arg(method, channel);
    if (onReply) onReply(std::move(r));
    return;
  }
  // A copy, because the handler may replace or remove itself while it runs.
  const MethodHandler handler = it.value();
  handler(method, arguments, std::make_shared<MethodResult>(std::move(onReply)));
}

void Messenger::invokeMethod(const QString& channel, const QString& method, const QVariant& arguments,
                             std::function<void(MethodReply)> onReply) {
  QTimer::singleShot(0, this, [this, channel, method, arguments, onReply = std::move(onReply)]() mutable {
    deliver(channel, method, arguments, std::move(onReply));
  });
}

QCoro::Task<MethodReply> Messenger::invokeMethod(QString channel, QString method, QVariant arguments) {
  // Shared because std::function needs a copyable callable and QPromise can only be moved.
  auto promise = std::make_shared<QPromise<MethodReply>>();
  QFuture<MethodReply> future = promise->future();
  promise->start();
  invokeMethod(channel, method, arguments, [promise](MethodReply reply) {
    promise->addResult(std::move(reply));
    promise->finish();
  });
  co_return co_await future;
}

void Messenger::publishEvent(const QString& channel, const QVariant& event) {
  // Copy first: a listener may stop listening while it is called.
  QList<EventSink> sinks;
  for (const auto& l : std::as_const(listeners_))
    if (l.channel == channel) sinks.append(l.sink);
  // A listener removed during this round may still get this event; the hash gives listeners no
  // fixed order.
  for (const auto& s : sinks) s(event);
}

int Messenger::listen(const QString& channel, EventSink sink) {
  // Tokens are not reused, even after reset(), so an old token cannot remove a newer listener.
  const int token = nextToken_++;
  listeners_.insert(token, {channel, std::move(sink)});
  return token;
}

void Messenger::stopListening(int token) { listeners_.remove(token); }

int Messenger::listenerCount(const QString& channel) const {
  int n = 0;
  for (const auto& l : listeners_) n += (l.channel == channel);
  return n;
}

void Messenger::reset() {
  handlers_.clear();
  listeners_.clear();
  // Emptied before the held calls are answered, so a load still running finds its channels gone
  // and releases nothing.
  held_.clear();
  loadOrder_.clear();
  // A held call still gets its one answer.
  const auto held = std::exchange(heldCalls_, {});
  for (const QList<HeldCall>& calls : held)
    for (const HeldCall& call : calls)
      if (call.onReply) call.onReply(MethodReply::error("unavailable", "The engine has stopped"));
}

QString describe(const MethodReply& reply) {
  switch (reply.kind) {
    case MethodReply::Kind::Success: return QStringLiteral("success");
    case MethodReply::Kind::NotImplemented: return QStringLiteral("not implemented");
    // Covers Error and NoHandler, giving for example "no_reply: handler dropped the call without a
    // reply".
    default: return reply.errorCode + QStringLiteral(": ") + reply.errorMessage;
  }
}

}  // namespace quorvane
