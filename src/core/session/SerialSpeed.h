#pragma once

// Sets any line speed on an open serial device, also one without a standard rate constant.
// Returns 0, or the error number. Kept apart: the kernel's termios2 header cannot share a file
// with <termios.h>.
int setSerialSpeed(int fd, long long baud);
