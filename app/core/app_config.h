// Deployment settings of this installation: the addresses of the maker API,
// the presence service, the image host and the hosted backend, and the CA
// certificate the program trusts. Each comes from the build (cmake cache
// values) and can be overridden at launch by an environment variable of the
// same name; overrides are read at every call.
#pragma once

#include <QString>

namespace qv::AppConfig {

// The maker API base override as given at launch (QV_API_BASE), untrimmed;
// "" when unset. ApiService::baseUrl applies its scheme rule to it.
QString apiBaseOverride();
// The built-in maker API base ("https://…/api").
QString defaultApiBase();

// The presence service override (QV_PULSE_BASE), untrimmed; "" when unset.
QString pulseBaseOverride();
// The built-in presence service base (a host with no path).
QString defaultPulseBase();

// Image host and hosted backend bases: the override trimmed when given, else
// the built-in value.
QString imageHostBase();
QString backendBase();
// The hosted backend's public (anonymous) key; "" when none is configured.
QString backendAnonKey();

// The CA certificate file trusted besides the system's ("" for none).
QString caFile();

// Adds the configured CA certificate to the default TLS configuration, once
// per file. Peer verification stays on. Returns false when a configured file
// could not be read or holds no certificate.
bool installTlsTrust();

}  // namespace qv::AppConfig
