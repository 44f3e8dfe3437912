/*
 * Sets a line's speed from a plain number, through the kernel's termios2 on Linux and cfsetspeed
 * elsewhere. Either way the current settings are read first and written back, so the rest of them
 * stays.
 */
#include "core/session/SerialSpeed.h"

#include <cerrno>

#ifdef __linux__
#include <asm/ioctls.h>
#include <asm/termbits.h>

extern "C" int ioctl(int fd, unsigned long request, ...);

int setSerialSpeed(int fd, long long baud)
{
    if (baud <= 0 || baud > 0xffffffffLL)
        return EINVAL;
    termios2 tio {};
    if (ioctl(fd, TCGETS2, &tio) != 0)
        return errno;
    tio.c_cflag &= ~CBAUD;
    tio.c_cflag |= BOTHER;
    // The input speed has its own bits, IBSHIFT higher; cleared, they would mean "same as output".
    tio.c_cflag &= ~(CBAUD << IBSHIFT);
    tio.c_cflag |= BOTHER << IBSHIFT;
    tio.c_ispeed = speed_t(baud);
    tio.c_ospeed = speed_t(baud);
    if (ioctl(fd, TCSETS2, &tio) != 0)
        return errno;
    return 0;
}
#else
#include <termios.h>

int setSerialSpeed(int fd, long long baud)
{
    if (baud <= 0)
        return EINVAL;
    termios tio {};
    if (tcgetattr(fd, &tio) != 0 || cfsetspeed(&tio, speed_t(baud)) != 0 || tcsetattr(fd, TCSANOW, &tio) != 0)
        return errno;
    return 0;
}
#endif
