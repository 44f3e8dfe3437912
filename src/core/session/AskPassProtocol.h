#pragma once

#include <QString>

#include <chrono>
#include <optional>

// The askpass exchange on a Unix-domain socket: one request line from the helper process, one reply
// line from the application, each a compact JSON object ended by LF. Request: `token`, `prompt`,
// `confirm`; reply: `ok` and, when ok, `answer`. Blocking calls, usable without a Qt application.

// The longest line either side accepts, LF not counted.
inline constexpr qsizetype askPassMaxLine = 65536;

// Reads one line, one byte per read: the bytes up to LF, or up to the end of the stream (or a read
// time-out) when no LF comes. None for an empty line, a first read that fails or gives nothing, or more
// than askPassMaxLine bytes. Ill-formed UTF-8 becomes U+FFFD.
std::optional<QString> readAskPassLine(int fd);
// The same, ending at `deadline` as at the end of the stream: one limit for the whole line, so a
// peer that sends a byte now and then cannot hold the reader longer.
std::optional<QString> readAskPassLine(int fd, std::chrono::steady_clock::time_point deadline);

// Writes the reply line (ok with the answer, or not ok without one) and closes the socket. A peer
// that has gone away is no error.
void writeAskPassReply(int fd, const std::optional<QString>& answer);

// Writes all bytes, retrying after interruptions; false when the peer is gone or another error occurs.
bool writeAllToSocket(int fd, const QByteArray& bytes);

// Whether the process at the other end of a connected Unix-domain socket runs as this user.
bool peerIsSameUser(int fd);
