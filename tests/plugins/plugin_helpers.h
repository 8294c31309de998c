/*
 * Gives the plug-in tests the two steps they share: a registrar to register a plug-in with, and a
 * channel call that waits for its reply.
 */
#pragma once

#include <QVariant>

#include "quorvane/channel.h"
#include "quorvane/engine.h"
#include "support/test_support.h"

namespace plugintest {

// A registrar as the engine hands one out.
inline QvPluginRegistrarRef registrar(const char* name) {
  // The handle given out is a bare pointer, so the registrars are kept until the program ends;
  // unique_ptr keeps their addresses fixed while the vector grows.
  static std::vector<std::unique_ptr<quorvane::PluginRegistrar>> keep;
  keep.push_back(std::make_unique<quorvane::PluginRegistrar>(QString::fromUtf8(name)));
  return reinterpret_cast<QvPluginRegistrarRef>(keep.back().get());
}

inline quorvane::MethodReply call(const QString& channel, const QString& method, QVariant args = {}) {
  return qvtest::await(quorvane::Messenger::instance().invokeMethod(channel, method, std::move(args)));
}

}  // namespace plugintest
