// Where the connectivity plug-in learns the machine's connections. The
// system source follows QNetworkInformation and the network interfaces; tests
// put in a source of their own.
#pragma once

#include <QObject>
#include <QStringList>

namespace qvconnectivity {

class Source : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  // Texts from "wifi", "ethernet", "mobile", "vpn", "other"; ["none"] offline.
  virtual QStringList current() const = 0;

 signals:
  void changed();
};

// Replaces the source of the running plug-in and of later registrations;
// null returns to the system source. The caller keeps ownership.
__attribute__((visibility("default"))) void setSourceForTesting(Source* source);

}  // namespace qvconnectivity
