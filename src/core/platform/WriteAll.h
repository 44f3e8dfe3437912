#pragma once

#include <QByteArrayView>

// Writes all of `bytes` to `fd`, again after a signal or a short write; false when the system
// refuses or takes nothing (errno tells why).
bool writeAll(int fd, QByteArrayView bytes);
