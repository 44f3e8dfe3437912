#pragma once

#include <QNetworkProxy>
#include <QString>

#include <chrono>
#include <optional>

class Defaults;
class QNetworkAccessManager;
class QObject;

// What an administrator forces for the updater, and the network access every update request goes
// through. Main thread.

// The key's value as trimmed text, only when the administrator forces it and it is not blank.
std::optional<QString> managedPreference(const Defaults& defaults, const QString& key);

// The forced `ProxyServer` as an HTTP proxy for plain and TLS traffic alike: "host", "host:port" or
// any address with a scheme (only its host and port count; no port gives 8080). None when it is not
// forced, blank, unparsable or without a host: the requests then go out directly.
std::optional<QNetworkProxy> forcedUpdateProxy(const Defaults& defaults);

inline constexpr std::chrono::milliseconds updateTransferTimeout {15'000};

// A new access manager per check or download: nothing cached, cookies in memory only, the forced
// proxy (or none at all, whatever the environment says), and a transfer that stalls for `timeout`
// ends with a time-out error. The caller owns it (parented to `parent`).
QNetworkAccessManager* makeUpdateNetworkAccess(const Defaults& defaults, QObject* parent,
                                               std::chrono::milliseconds timeout = updateTransferTimeout);
