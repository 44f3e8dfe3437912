#pragma once

#include <QString>
#include <QUrl>

#include <optional>

// Two written forms of the same page compare equal by this key: lower-cased, the default port of
// the scheme (https 443, http 80) and trailing "/" removed.
QString webAddressKey(const QUrl& address);

// The short form for tab names and sidebar rows: without the scheme and trailing "/"; the full text
// when nothing else is left.
QString webAddressDisplayText(const QUrl& address);

// Where a new address of the same device starts: the scheme ("https" when there is none), "://"
// and the host as written (an IPv6 address in brackets); port, path, query and fragment dropped.
QString webAddressOrigin(const QUrl& address);

// The origin of a page: lower-cased scheme ("https" when there is none), "://", the lower-cased host,
// ":" and the port (the written one, else 80 for http and 443 otherwise). None when there is no host.
std::optional<QString> webOriginKey(const std::optional<QUrl>& address);
