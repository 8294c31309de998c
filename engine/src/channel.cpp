#include "quorvane/channel.h"

#include <QDebug>
#include <QFuture>
#include <QPromise>
#include <QTimer>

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

void MethodResult::finish(MethodReply reply) {
  if (done_) return;
  done_ = true;
  if (sink_) sink_(std::move(reply));
}

Messenger& Messenger::instance() {
  static Messenger* m = new Messenger();
  return *m;
}

void Messenger::setMethodHandler(const QString& channel, MethodHandler handler) {
  if (handler)
    handlers_.insert(channel, std::move(handler));
  else
    handlers_.remove(channel);
}

bool Messenger::hasMethodHandler(const QString& channel) const { return handlers_.contains(channel); }

void Messenger::invokeMethod(const QString& channel, const QString& method, const QVariant& arguments,
                             std::function<void(MethodReply)> onReply) {
  QTimer::singleShot(0, this, [this, channel, method, arguments, onReply = std::move(onReply)] {
    auto it = handlers_.constFind(channel);
    if (it == handlers_.constEnd()) {
      MethodReply r;
      r.kind = MethodReply::Kind::NoHandler;
      r.errorCode = "no_handler";
      r.errorMessage = QStringLiteral("No handler for method %1 on channel %2").arg(method, channel);
      if (onReply) onReply(std::move(r));
      return;
    }
    const MethodHandler handler = it.value();
    handler(method, arguments, std::make_shared<MethodResult>(onReply));
  });
}

QCoro::Task<MethodReply> Messenger::invokeMethod(QString channel, QString method, QVariant arguments) {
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
  for (const auto& s : sinks) s(event);
}

int Messenger::listen(const QString& channel, EventSink sink) {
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
}

QString describe(const MethodReply& reply) {
  switch (reply.kind) {
    case MethodReply::Kind::Success: return QStringLiteral("success");
    case MethodReply::Kind::NotImplemented: return QStringLiteral("not implemented");
    default: return reply.errorCode + QStringLiteral(": ") + reply.errorMessage;
  }
}

}  // namespace quorvane
