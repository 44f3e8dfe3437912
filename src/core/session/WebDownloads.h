#pragma once
// What a web tab saves and how it words a failed load: pure helpers of the web-page model.

#include <QSet>
#include <QString>
#include <QUrl>

#include <expected>

// A Java Web Start launch file: the suggested name ends in ".jnlp", or else the MIME type names jnlp
// (both ignoring case).
bool isJavaLaunch(const QString& suggestedName, const QString& mimeType);
// An address whose path ends in ".jnlp" (any case): loading it saves the launch file.
bool isJavaLaunchAddress(const QUrl& address);

// A file name that is safe to create in a folder: the last part of what a server suggested, without
// NUL or other control characters and without leading dots or blanks, at most 200 characters (the
// extension kept); "download" when nothing is left.
QString safeDownloadName(const QString& suggested);
// `name` (already safe), or the first of "base 2.ext", "base 3.ext", … (no extension: "base 2") that
// neither exists in `folder` nor is among the `reserved` paths (downloads still running).
QString uniqueDownloadName(const QString& folder, const QString& name, const QSet<QString>& reserved);
// The name a launch file is saved under: the safe name, ending in ".jnlp".
QString javaLaunchFileName(const QString& suggested);
// The private folder for launch files (in the user's cache folder), made 0700 when missing; refused
// when it is a link or another user's.
std::expected<QString, QString> javaLaunchFolder();

// Creates the file for a download, refusing an existing one, so that two downloads never share a
// name and none writes through a planted link.
std::expected<void, QString> reserveDownloadFile(const QString& path);

// The user's text for an engine error: a readable sentence for the common network errors, else the
// engine's own text.
QString webErrorDescription(int code, const QString& engineText);
// The text under the address bar for a failed load: the description, and for the TLS errors of old
// devices (-107, -113, -218) or a rejected certificate a hint on what to try.
QString failureMessage(int code, bool certificateRejected, const QString& description);
