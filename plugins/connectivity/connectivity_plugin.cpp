// Network connectivity on "quorvane/connectivity" ("check") and its change
// stream "quorvane/connectivity/changes".
#include <QNetworkInformation>
#include <QNetworkInterface>
#include <QPointer>
#include <QTimer>

#include "connectivity/connectivity_source.h"
#include "quorvane/engine.h"

// Reports which kinds of connection the machine has, on request and as a stream of changes. A
// Source supplies the current list and signals that it may have changed; Connectivity then reads
// the list again and publishes it only if it differs from the last one it kept. The system source
// merges the interface list with what QNetworkInformation says. A source set for testing takes
// precedence, and attach switches between the two.
#define QV_PLUGIN_EXPORT __attribute__((visibility("default")))
#include "connectivity/connectivity_plugin.h"

namespace qvconnectivity {
namespace {

const QString kChannel = QStringLiteral("quorvane/connectivity");
const QString kChanges = QStringLiteral("quorvane/connectivity/changes");

// A case-sensitive prefix test: "wg0" and "tun1" match, "docker0" and "veth1" do not.
bool isVpnName(const QString& name) {
  static const char* prefixes[] = {"tun", "tap", "wg", "ppp", "ipsec", "vpn", "utun"};
  for (const char* p : prefixes)
    if (name.startsWith(QLatin1String(p))) return true;
  return false;
}

// The kinds of the interfaces that are up, running and have an address.
QStringList interfaceKinds() {
  QStringList kinds;
  // Keeps each kind once, in the order first met, so two wired cards give a single "ethernet".
  auto add = [&](const QString& k) {
    if (!kinds.contains(k)) kinds << k;
  };
  for (const QNetworkInterface& i : QNetworkInterface::allInterfaces()) {
    const auto f = i.flags();
    if (!(f & QNetworkInterface::IsUp) || !(f & QNetworkInterface::IsRunning) || (f & QNetworkInterface::IsLoopBack) ||
        i.addressEntries().isEmpty())
      continue;
    switch (i.type()) {
      case QNetworkInterface::Wifi: add(QStringLiteral("wifi")); break;
      case QNetworkInterface::Ethernet: add(QStringLiteral("ethernet")); break;
      case QNetworkInterface::Ieee80216:
      case QNetworkInterface::Phonet: add(QStringLiteral("mobile")); break;
      case QNetworkInterface::Virtual:
      case QNetworkInterface::Ppp:
        // Bridges of containers and the like are no way out.
        if (isVpnName(i.name())) add(QStringLiteral("vpn"));
        break;
      default: add(QStringLiteral("other")); break;
    }
  }
  return kinds;
}

class SystemSource final : public Source {
 public:
  SystemSource() {
    // The backend is shared by the process, so it is loaded only if nobody has done so. instance()
    // can still be null afterwards; the interfaces and the timer then do the work alone.
    if (!QNetworkInformation::instance()) QNetworkInformation::loadDefaultBackend();
    if (auto* info = QNetworkInformation::instance()) {
      connect(info, &QNetworkInformation::reachabilityChanged, this, &Source::changed);
      connect(info, &QNetworkInformation::transportMediumChanged, this, &Source::changed);
    }
    // Interfaces come and go without telling; look again now and then.
    poll_.setInterval(5000);
    // Fires whether or not anything changed; the receiver compares lists and drops the repeats.
    connect(&poll_, &QTimer::timeout, this, &Source::changed);
    poll_.start();
  }

  QStringList current() const override {
    QStringList kinds = interfaceKinds();
    if (auto* info = QNetworkInformation::instance()) {
      // A definite Disconnected outweighs interfaces that are still up. Other states, including an
      // unknown one, go on to the merged list.
      if (info->reachability() == QNetworkInformation::Reachability::Disconnected) return {QStringLiteral("none")};
      QString medium;
      switch (info->transportMedium()) {
        case QNetworkInformation::TransportMedium::WiFi: medium = QStringLiteral("wifi"); break;
        case QNetworkInformation::TransportMedium::Ethernet: medium = QStringLiteral("ethernet"); break;
        case QNetworkInformation::TransportMedium::Cellular: medium = QStringLiteral("mobile"); break;
        case QNetworkInformation::TransportMedium::Bluetooth: medium = QStringLiteral("other"); break;
        default: break;
      }
      // Added in front only when the interfaces did not show it: ["vpn"] over Wi-Fi becomes
      // ["wifi", "vpn"], while a medium already listed keeps its place.
      if (!medium.isEmpty() && !kinds.contains(medium)) kinds.prepend(medium);
    }
    if (kinds.isEmpty()) return {QStringLiteral("none")};
    return kinds;
  }

 private:
  QTimer poll_;
};

// Not owned: when its owner deletes the source this turns null, and the next attach takes the
// system source.
QPointer<Source> g_testSource;

class Connectivity : public QObject {
 public:
  explicit Connectivity(QObject* parent) : QObject(parent) { attach(); }

  void attach() {
    // Drops the connection of an earlier attach; without this, returning to the same source would
    // run the handler twice for each signal.
    if (source_) disconnect(source_, nullptr, this, nullptr);
    if (g_testSource) {
      source_ = g_testSource;
    } else {
      // Made on first need and kept while a test source is in use, so switching back does not
      // build another. Its parent deletes it.
      if (!system_) system_ = new SystemSource;
      system_->setParent(this);
      source_ = system_;
    }
    // The new source's list becomes the baseline, so switching sources publishes nothing by
    // itself.
    last_ = source_->current();
    connect(source_, &Source::changed, this, [this] {
      const QStringList now = source_->current();
      // The comparison includes the order, so the same kinds in another order count as a change.
      if (now == last_) return;
      last_ = now;
      quorvane::Messenger::instance().publishEvent(kChanges, now);
    });
  }

  QStringList check() {
    // The answer also becomes the baseline for the next comparison. A source deleted by its owner
    // reads as null here and counts as offline.
    last_ = source_ ? source_->current() : QStringList{QStringLiteral("none")};
    return last_;
  }

 private:
  QPointer<Source> source_;
  QPointer<SystemSource> system_;
  QStringList last_;
};

// The most recently registered plug-in, the one that setSourceForTesting switches at once.
QPointer<Connectivity> g_plugin;

}  // namespace

void setSourceForTesting(Source* source) {
  g_testSource = source;
  if (g_plugin) g_plugin->attach();
}

}  // namespace qvconnectivity

void ConnectivityPluginRegisterWithRegistrar(QvPluginRegistrarRef ref) {
  using namespace qvconnectivity;
  auto* registrar = quorvane::PluginRegistrar::fromRef(ref);
  if (!registrar) return;
  // The view deletes the object, and both QPointers to it then turn null.
  QPointer<Connectivity> plugin = new Connectivity(registrar->view());
  g_plugin = plugin;
  registrar->messenger().setMethodHandler(
      kChannel, [plugin](const QString& method, const QVariant&, std::shared_ptr<quorvane::MethodResult> result) {
        if (!plugin) {
          result->error(QStringLiteral("unavailable"), QStringLiteral("The engine has stopped"));
        } else if (method == QLatin1String("check")) {
          result->success(plugin->check());
        } else {
          result->notImplemented();
        }
      });
}
