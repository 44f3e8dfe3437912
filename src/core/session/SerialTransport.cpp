/*
 * Runs one serial line without making the main thread wait. start() opens the device, applies the
 * line settings and then the speed, and builds the notifiers and the stall timer. Incoming bytes
 * go from the read notifier to emitData(); outgoing ones go through send() into m_pending, which
 * flushPending() empties at once or when the write notifier fires. m_fd tells all of them whether
 * the line is open, and closeDevice() sets it back to -1. The port listing at the end is static
 * and needs no open line.
 */
#include "core/session/SerialTransport.h"

#include "core/platform/LoadableModule.h"
#include "core/session/SerialSpeed.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

constexpr int breakMs = 250;

QString errorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QChar parityLetter(Parity parity)
{
    switch (parity) {
    case Parity::odd:
        return u'O';
    case Parity::even:
        return u'E';
    case Parity::none:
        break;
    }
    return u'N';
}

QString trimmedSpacesAndTabs(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && (text[begin] == u' ' || text[begin] == u'\t'))
        ++begin;
    while (end > begin && (text[end - 1] == u' ' || text[end - 1] == u'\t'))
        --end;
    return text.mid(begin, end - begin);
}

// Serial device names as they appear in /dev: macOS callout devices, and on Linux USB adapters,
// modems, on-board UARTs of small boards and Bluetooth serial links. ttyS* is left out: those
// nodes exist whether or not a port is behind them.
bool looksLikeSerialDevice(const QString& name)
{
    // Compared as prefixes, so that numbered nodes such as ttyUSB0 and ttyUSB12 match.
    static const QStringList prefixes {"cu.", "ttyUSB", "ttyACM", "ttyAMA", "rfcomm"};
    return std::any_of(prefixes.begin(), prefixes.end(),
                       [&](const QString& p) { return name.startsWith(p); });
}

// Deletion is deferred because this can run inside the notifier's own signal: readAvailable()
// calls fail(), which calls closeDevice(). Disabling it first keeps it from firing on a descriptor
// that is about to be closed.
void dropNotifier(QSocketNotifier*& notifier)
{
    if (!notifier)
        return;
    notifier->setEnabled(false);
    notifier->deleteLater();
    notifier = nullptr;
}

} // namespace

const QStringList SerialTransport::ignoredPortNames {"cu.Bluetooth-Incoming-Port", "cu.debug-console",
                                                     "cu.wlan-debug"};

size_t qHash(const SerialTransport::PortInfo& info, size_t seed)
{
    return qHashMulti(seed, info.path, info.label);
}

SerialTransport::SerialTransport(SerialSettings settings, QObject* parent)
    : Transport(parent)
    , m_settings(std::move(settings))
{ }

SerialTransport::~SerialTransport()
{
    // Releases the device without a close report; fail() is the path that sends one.
    closeDevice();
}

QString SerialTransport::lineText(const SerialSettings& s)
{
    return QStringLiteral("%1 %2%3%4")
        .arg(s.baud)
        .arg(s.dataBits)
        .arg(parityLetter(s.parity))
        .arg(s.stopBits);
}

// Works on a copy and touches no device. Flags are cleared before they are set, since the base may
// carry anything the line's last user left there.
termios SerialTransport::lineSettings(termios t, const SerialSettings& s)
{
    ::cfmakeraw(&t);
    // CSIZE covers several bits, so the old size must go first: cfmakeraw() has set CS8, and
    // adding CS7 to that would still read as CS8.
    t.c_cflag &= ~tcflag_t(CSIZE | CREAD | CLOCAL);
    switch (s.dataBits) {
    case 5:
        t.c_cflag |= CS5;
        break;
    case 6:
        t.c_cflag |= CS6;
        break;
    case 7:
        t.c_cflag |= CS7;
        break;
    default:
        t.c_cflag |= CS8;
        break;
    }
    // CLOCAL ignores the modem's carrier line, so a cable without it works too; CREAD turns the
    // receiver on.
    t.c_cflag |= CREAD | CLOCAL;
    switch (s.parity) {
    case Parity::none:
        t.c_cflag &= ~tcflag_t(PARENB | PARODD);
        break;
    case Parity::odd:
        t.c_cflag |= PARENB | PARODD;
        break;
    case Parity::even:
        t.c_cflag |= PARENB;
        t.c_cflag &= ~tcflag_t(PARODD);
        break;
    }
    t.c_cflag &= ~tcflag_t(CSTOPB | CRTSCTS);
    // Any value other than 2 gives one stop bit.
    if (s.stopBits == 2)
        t.c_cflag |= CSTOPB;
    t.c_iflag &= ~tcflag_t(IXON | IXOFF | IXANY);
    if (s.flow == FlowControl::rtsCts)
        t.c_cflag |= CRTSCTS;
    else if (s.flow == FlowControl::xonXoff)
        t.c_iflag |= IXON | IXOFF;
    ::cfsetispeed(&t, B9600);
    ::cfsetospeed(&t, B9600);
    // With VMIN at 1, a non-blocking read that finds nothing fails with EAGAIN instead of
    // returning 0. readAvailable() depends on this, as it takes 0 for a vanished device.
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    return t;
}

void SerialTransport::start(int, int)
{
    if (m_fd >= 0)
        return;
    const QString device = m_settings.device;
    if (device.isEmpty()) {
        emitClose(QStringLiteral("No serial device selected"));
        return;
    }
    // O_NONBLOCK keeps open() from waiting for a carrier and makes full or empty buffers show up
    // as EAGAIN, which the read and write paths rely on. O_NOCTTY keeps the device from becoming
    // the controlling terminal, and O_CLOEXEC keeps it out of programs started later.
    const int fd = ::open(QFile::encodeName(device).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        emitClose(QStringLiteral("Cannot open %1: %2").arg(device, errorText(errno)));
        return;
    }
    // Nobody else may open the line while this session has it.
    ::ioctl(fd, TIOCEXCL);

    termios base {};
    ::tcgetattr(fd, &base);
    const termios t = lineSettings(base, m_settings);
    if (::tcsetattr(fd, TCSANOW, &t) != 0) {
        // Fetched before the descriptor is closed, because close() may overwrite errno.
        const QString error = errorText(errno);
        ::close(fd);
        emitClose(QStringLiteral("Cannot configure %1: %2").arg(device, error));
        return;
    }
    // Set once the device is configured: after the failures above it is still -1, so start() can
    // be called again.
    m_fd = fd;
    // Must follow tcsetattr(), which has just applied the placeholder 9600 and would undo a speed
    // set earlier.
    const int speedError = setSerialSpeed(m_fd, m_settings.baud);

    // Everything that send() uses exists before the first byte is delivered: the owner may answer
    // from inside onData (a logon step with an empty expect does).
    m_readNotifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
    connect(m_readNotifier, &QSocketNotifier::activated, this, &SerialTransport::readAvailable);
    m_writeNotifier = new QSocketNotifier(m_fd, QSocketNotifier::Write, this);
    // A line with room is writable nearly all the time, so an enabled notifier would fire without
    // pause. flushPending() enables it when the device refuses bytes.
    m_writeNotifier->setEnabled(false);
    connect(m_writeNotifier, &QSocketNotifier::activated, this, &SerialTransport::flushPending);
    m_stallTimer = new QTimer(this);
    m_stallTimer->setSingleShot(true);
    connect(m_stallTimer, &QTimer::timeout, this, [this] {
        dropOutput(QStringLiteral("the serial port accepted nothing for %1 s (flow control?)")
                       .arg(m_stalledWriteMs / 1000.0, 0, 'g', 3));
    });

    if (speedError) {
        const QString warning = QStringLiteral("\r\n[Warning: could not set baud %1: %2]\r\n")
                                    .arg(m_settings.baud)
                                    .arg(errorText(speedError));
        // The owner may have closed the line while handling the warning; the connected notice must
        // not follow then.
        if (!emitData(warning.toUtf8()) || m_fd < 0)
            return;
    }
    emitData(QStringLiteral("[Connected to %1 at %2]\r\n").arg(device, lineText(m_settings)).toUtf8());
}

void SerialTransport::readAvailable()
{
    if (m_fd < 0)
        return;
    // One read per activation: if more than 4096 bytes wait, the notifier fires again, and other
    // events get their turn in between.
    char buffer[4096];
    const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
    if (n > 0) {
        emitData(QByteArray(buffer, n));
        return;
    }
    if (n < 0 && (errno == EAGAIN || errno == EINTR))
        return;
    // Reached on end of file (0) or on an error other than "nothing there yet" and "interrupted".
    fail(QStringLiteral("Serial port closed (device unplugged?)"));
}

void SerialTransport::send(const QByteArray& bytes)
{
    if (m_fd < 0 || bytes.isEmpty())
        return;
    // Exactly the limit still fits. With 1,048,000 bytes waiting, 600 more make 1,048,600, over
    // 1,048,576: the queue is emptied and the new bytes are not queued either.
    if (queuedBytes() + bytes.size() > sendQueueLimit) {
        dropOutput(QStringLiteral("the serial port is not taking output fast enough"));
        return;
    }
    m_pending.append(bytes);
    // An enabled notifier means the device has refused bytes and flushPending() will be called
    // when it has room; the new bytes wait behind the older ones.
    if (!m_writeNotifier->isEnabled())
        flushPending();
}

// Writes until the queue is empty or the device refuses. Bytes already taken are skipped by moving
// m_pendingOffset, so a partial write does not shift the whole queue.
void SerialTransport::flushPending()
{
    bool progressed = false;
    while (m_fd >= 0 && m_pendingOffset < m_pending.size()) {
        const ssize_t n = ::write(m_fd, m_pending.constData() + m_pendingOffset,
                                  size_t(m_pending.size() - m_pendingOffset));
        if (n > 0) {
            m_pendingOffset += n;
            progressed = true;
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && errno == EAGAIN) {
            // Wait for the device; the stall timer runs from the last byte it took.
            m_writeNotifier->setEnabled(true);
            // A refusal without progress leaves a running timer alone; restarting it each time
            // would let a stuck device put off the timeout.
            if (progressed || !m_stallTimer->isActive())
                m_stallTimer->start(m_stalledWriteMs);
            // Keep the queue compact while it waits.
            if (m_pendingOffset > 64 * 1024) {
                // Removing the front moves all that remains, so it waits until more than 64 KiB
                // have been written. The offset must return to 0 with it, or unsent bytes would be
                // skipped.
                m_pending.remove(0, m_pendingOffset);
                m_pendingOffset = 0;
            }
            return;
        } else {
            break; // write errors are not reported; the read side sees a vanished device
        }
    }
    // Reached when everything is written, and also after a write error, when the rest is
    // discarded.
    m_pending.clear();
    m_pendingOffset = 0;
    if (m_writeNotifier)
        m_writeNotifier->setEnabled(false);
    if (m_stallTimer)
        m_stallTimer->stop();
}

void SerialTransport::dropOutput(const QString& reason)
{
    // Counted before the two fields it is computed from are reset.
    const qsizetype dropped = queuedBytes();
    m_pending.clear();
    m_pendingOffset = 0;
    if (m_writeNotifier)
        m_writeNotifier->setEnabled(false);
    if (m_stallTimer)
        m_stallTimer->stop();
    // Also discards what the driver has accepted but not yet transmitted; those bytes are not in
    // the count.
    if (m_fd >= 0)
        ::tcflush(m_fd, TCOFLUSH);
    // Comes last, with the queue already reset, because the owner may call send() or close() from
    // inside it.
    emitData(
        QStringLiteral("\r\n[Output not sent: %1; %2 bytes dropped]\r\n").arg(reason).arg(dropped).toUtf8());
}

void SerialTransport::sendBreak()
{
    if (m_fd < 0)
        return;
    // Set and clear the break condition from a timer, so that the main thread never waits for it.
    if (::ioctl(m_fd, TIOCSBRK) != 0) {
        ::tcsendbreak(m_fd, 0);
        // tcsendbreak() times and ends the break itself, so no timer is needed.
        return;
    }
    if (!m_breakTimer) {
        m_breakTimer = new QTimer(this);
        m_breakTimer->setSingleShot(true);
        connect(m_breakTimer, &QTimer::timeout, this, [this] {
            if (m_fd >= 0)
                ::ioctl(m_fd, TIOCCBRK);
        });
    }
    // A second call during a break restarts the time: called again after 100 ms, the break ends
    // 350 ms after it began.
    m_breakTimer->start(breakMs);
}

// Can be called repeatedly, also when nothing was opened. The notifiers stop and a running break
// is cleared while the descriptor is still valid; closing it comes last.
void SerialTransport::closeDevice()
{
    dropNotifier(m_readNotifier);
    dropNotifier(m_writeNotifier);
    if (m_stallTimer)
        m_stallTimer->stop();
    if (m_breakTimer && m_breakTimer->isActive()) {
        m_breakTimer->stop();
        if (m_fd >= 0)
            ::ioctl(m_fd, TIOCCBRK);
    }
    m_pending.clear();
    m_pendingOffset = 0;
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

// The check on m_fd limits this to one report per opened line. The device is released before
// emitClose(), so the owner finds the line already closed when it reacts.
void SerialTransport::fail(const QString& message)
{
    if (m_fd < 0)
        return;
    closeDevice();
    emitClose(message);
}

void SerialTransport::close()
{
    fail(QStringLiteral("Disconnected"));
}

// Builds the labels. Vendor "Acme", product "Acme UART" and serial number "A1" at /dev/ttyUSB0
// give "Acme UART (A1) — ttyUSB0"; a device with no details gets its bare name.
QList<SerialTransport::PortInfo> SerialTransport::portsFrom(const QList<DeviceDetails>& devices)
{
    QList<PortInfo> ports;
    for (const DeviceDetails& d : devices) {
        if (d.path.isEmpty())
            continue;
        const QString name = QFileInfo(d.path).fileName();
        if (ignoredPortNames.contains(name))
            continue;
        QString vendor = trimmedSpacesAndTabs(d.vendor);
        const QString product = trimmedSpacesAndTabs(d.product);
        // The vendor is left out when the product already names it, in whatever case.
        if (!vendor.isEmpty() && !product.isEmpty() && product.contains(vendor, Qt::CaseInsensitive))
            vendor.clear();
        QStringList parts;
        if (!vendor.isEmpty())
            parts.append(vendor);
        if (!product.isEmpty())
            parts.append(product);
        QString label = parts.join(u' ');
        if (label.isEmpty()
            && (name.contains(QStringLiteral("Bluetooth"), Qt::CaseInsensitive) || d.bluetooth))
            label = QStringLiteral("Bluetooth");
        // A serial number alone makes no label; it is added to one that exists.
        if (!d.serialNumber.isEmpty() && !label.isEmpty())
            label += QStringLiteral(" (%1)").arg(d.serialNumber);
        ports.append({d.path, label.isEmpty() ? name : label + QStringLiteral(" \u2014 ") + name});
    }
    // Plain text order: ttyUSB10 comes before ttyUSB2. Entries with equal paths keep the order
    // they were reported in.
    std::stable_sort(ports.begin(), ports.end(),
                     [](const PortInfo& a, const PortInfo& b) { return a.path < b.path; });
    return ports;
}

QList<SerialTransport::PortInfo> SerialTransport::availablePorts()
{
    // What the system reports comes from a module (Qt Serial Port and libudev load with the first
    // listing); without it, the /dev listing below.
    using ListDevices = void (*)(QList<DeviceDetails> * devices);
    // Looked up once, on the first call; a failed lookup is remembered too, and later calls go
    // straight to the fallback.
    static const auto listDevices = reinterpret_cast<ListDevices>(
        LoadableModule(QStringLiteral("vornhelm_serial.so")).resolve("vornhelmSerialDevices"));
    QList<DeviceDetails> devices;
    if (listDevices)
        listDevices(&devices);
    QList<PortInfo> ports = portsFrom(devices);
    // The fallback is also used when the module reported devices but portsFrom() left none of
    // them.
    return ports.isEmpty() ? devicePorts() : ports;
}

QStringList SerialTransport::availablePortPaths()
{
    QStringList paths;
    for (const PortInfo& p : availablePorts())
        paths.append(p.path);
    return paths;
}

QList<SerialTransport::PortInfo> SerialTransport::devicePorts(const QString& folder)
{
    // QDir::System is needed because Qt counts device nodes as system files and would leave them
    // out.
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    names.removeIf(
        [](const QString& n) { return !looksLikeSerialDevice(n) || ignoredPortNames.contains(n); });
    std::sort(names.begin(), names.end());
    QList<PortInfo> ports;
    for (const QString& n : names)
        ports.append({QDir(folder).filePath(n), n});
    return ports;
}
