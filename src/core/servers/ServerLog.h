#pragma once

#include <QString>

#include <functional>

// Hands one line to the servers log. Callable from any thread; returns at once.
using ServerLog = std::function<void(const QString& line)>;
