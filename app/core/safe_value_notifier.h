// An observable value that turns inert once disposed: screens hand these to
// dialogs and panels that may outlive them, so a late write or listener call
// after the screen has gone must do nothing rather than touch freed state.
#pragma once

#include <map>
#include <functional>
#include <utility>

namespace qv {

template <typename T>
class SafeValueNotifier {
 public:
  using Listener = std::function<void()>;

  explicit SafeValueNotifier(T initial = T{}) : value_(std::move(initial)) {}
  SafeValueNotifier(const SafeValueNotifier&) = delete;
  SafeValueNotifier& operator=(const SafeValueNotifier&) = delete;

  const T& value() const { return value_; }

  // No notification when the value does not change; listener errors are
  // swallowed so one broken listener cannot break the writer.
  void setValue(T next) {
    if (disposed_) return;
    try {
      if (next == value_) return;
      value_ = std::move(next);
      const auto listeners = listeners_;  // a listener may remove itself
      for (auto it = listeners.cbegin(); it != listeners.cend(); ++it) {
        if (disposed_) return;
        try {
          it->second();
        } catch (...) {
          // One listener's fault must not keep the value from the others.
        }
      }
    } catch (...) {
      // Setting a value never throws into the code that sets it.
    }
  }

  // Returns a handle for removeListener (0 when disposed).
  int addListener(Listener listener) {
    if (disposed_) return 0;
    const int id = ++nextId_;
    listeners_.emplace(id, std::move(listener));
    return id;
  }

  void removeListener(int id) {
    if (disposed_) return;
    listeners_.erase(id);
  }

  void dispose() {
    disposed_ = true;
    listeners_.clear();
  }

  bool isDisposed() const { return disposed_; }
  int listenerCount() const { return static_cast<int>(listeners_.size()); }

 private:
  T value_;
  std::map<int, Listener> listeners_;
  int nextId_ = 0;
  bool disposed_ = false;
};

}  // namespace qv
