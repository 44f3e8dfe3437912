#pragma once

#include <array>

// The line speeds that serial pickers offer, slowest first. Any other whole speed can still be typed
// where a field allows it; the serial transport sets rates without a constant of its own.
inline constexpr std::array<int, 13> serialBaudRates {1200,  2400,  4800,   9600,   12800,  14400, 19200,
                                                      38400, 57600, 115200, 230400, 460800, 921600};
