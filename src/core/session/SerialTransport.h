#pragma once

// Serial sessions: one serial device set up from the session's line settings.
//
// Thread: main thread only. Input is read through a socket notifier on the device; output goes
// out through a write notifier, never a loop that waits on the main thread. What the device does
// not take yet (the peer holds CTS low or has sent XOFF) waits in a queue of at most
// sendQueueLimit bytes; when the queue is full, or the device has taken nothing for
// stalledWriteMs, the waiting output is dropped and a notice line says so. The line stays open.
// Reports: "No serial device selected", "Cannot open <device>: <error>", "Cannot configure
// <device>: <error>" from start(); "Serial port closed (device unplugged?)" when the device goes
// away; "Disconnected" after close(). A speed the driver refuses is a warning line, not an end.

#include "core/model/SessionOptions.h"
#include "core/session/Transport.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <termios.h>

class QSocketNotifier;
class QTimer;

class SerialTransport : public Transport
{
    Q_OBJECT
public:
    struct PortInfo
    {
        QString path;
        QString label;
        bool operator==(const PortInfo&) const = default;
    };

    // What the system says of one device, before it becomes a PortInfo.
    struct DeviceDetails
    {
        QString path;
        QString vendor;
        QString product;
        QString serialNumber;
        bool bluetooth = false;
    };

    // Device names never listed.
    static const QStringList ignoredPortNames;
    static constexpr qsizetype sendQueueLimit = 1024 * 1024;
    static constexpr int defaultStalledWriteMs = 10000;

    explicit SerialTransport(SerialSettings settings, QObject* parent = nullptr);
    ~SerialTransport() override;

    void start(int cols, int rows) override;
    void send(const QByteArray& bytes) override;
    void close() override;
    void sendBreak() override;

    const SerialSettings& settings() const { return m_settings; }
    // The open device, or -1.
    int fd() const { return m_fd; }
    qsizetype queuedBytes() const { return m_pending.size() - m_pendingOffset; }
    void setStalledWriteMs(int ms) { m_stalledWriteMs = ms; }

    // "9600 8N1": speed, data bits, parity letter, stop bits.
    static QString lineText(const SerialSettings& settings);
    // The line settings applied on top of what the device had (made raw, speed 9600 for now).
    static termios lineSettings(termios base, const SerialSettings& settings);

    // The serial devices of this computer, sorted by path; the /dev listing when none is found.
    static QList<PortInfo> availablePorts();
    static QStringList availablePortPaths();
    // The fallback: serial device names found in a folder.
    static QList<PortInfo> devicePorts(const QString& folder = QStringLiteral("/dev"));
    // The listing rules over what the system reported (empty when nothing is left).
    static QList<PortInfo> portsFrom(const QList<DeviceDetails>& devices);

private:
    void readAvailable();
    void flushPending();
    void fail(const QString& message);
    void dropOutput(const QString& reason);
    void closeDevice();

    SerialSettings m_settings;
    int m_fd = -1;
    QSocketNotifier* m_readNotifier = nullptr;
    QSocketNotifier* m_writeNotifier = nullptr;
    QTimer* m_stallTimer = nullptr;
    QTimer* m_breakTimer = nullptr;
    QByteArray m_pending;
    qsizetype m_pendingOffset = 0;
    int m_stalledWriteMs = defaultStalledWriteMs;
};

size_t qHash(const SerialTransport::PortInfo& info, size_t seed = 0);
