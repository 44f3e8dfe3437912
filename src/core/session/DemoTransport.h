#pragma once

// The offline demo switch: a pretend network switch named "demo-sw1" that serves every session
// whose host is "demo". Nothing goes over any network: the bytes the tab sends are read by a small
// line editor and command interpreter here, and every reply comes back through onData a moment
// later, as if from a device.
//
// Thread: main thread only. Replies and the slow "write memory" are timed events in one queue of
// this object, driven by one timer on the clock given (the tab's; tests move a manual one).
// close() drops every pending event and reports "Disconnected" at once; "exit" reports it 0.2 s
// later. Nothing is delivered after that report, and input that comes later is ignored.

#include "core/session/Transport.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class ClockTimer;
class WaitScheduler;

class DemoTransport : public Transport
{
    Q_OBJECT
public:
    struct Port
    {
        QString desc;
        bool up = false;
        QString vlan = QStringLiteral("1");
        bool operator==(const Port&) const = default;
    };

    static constexpr int replyDelayMs = 50;
    static constexpr int writeDelayMs = 7000;
    static constexpr int exitDelayMs = 200;

    // A system clock of its own when `clock` is null.
    explicit DemoTransport(std::shared_ptr<WaitScheduler> clock = {}, QObject* parent = nullptr);
    ~DemoTransport() override;

    void start(int cols, int rows) override;
    void send(const QByteArray& bytes) override;
    void close() override;

    // The line editor.
    QString promptText() const;
    const QString& line() const { return m_line; }
    int cursor() const { return m_cursor; }
    const QStringList& history() const { return m_history; }
    bool enabled() const { return m_enabled; }
    const QString& mode() const { return m_mode; }
    const QString& hostname() const { return m_hostname; }

    // The device.
    const QStringList& portOrder() const { return m_portOrder; }
    const QMap<QString, Port>& ports() const { return m_ports; }
    const QMap<int, QString>& vlans() const { return m_vlans; }
    Port& portNamed(const QString& name);
    static std::optional<QString> normalizeInterface(const QString& typed);
    QString interfacesStatusText() const;
    QString vlanBriefText() const;
    QString runningConfigText() const;
    QString interfaceDetailText(const QString& name);
    static QString bannerText();
    static QString ipInterfaceBriefText();
    static QString versionText();
    static QString logText();

    // The command interpreter: the reply to one completed line, without the leading line break
    // and the prompt.
    QString runExec(const QString& command, bool forceExec);
    QString runConfig(const QString& command);

private:
    struct Event
    {
        qint64 due;
        std::function<void()> action;
    };

    void schedule(int delayMs, std::function<void()> action);
    void runDueEvents();
    void armTimer();
    qint64 now() const;
    void end();

    void sendReply(const QString& text);
    void emitBytes(const QByteArray& bytes);
    void handleInput(const QByteArray& bytes);
    void handleKey(char byte);
    void redrawLine();
    void cursorLeft();
    void cursorRight();
    void historyMove(int step);
    void completeWord();
    QString helpText() const;
    void enter();
    void finishWrite();

    bool m_ended = false;
    QList<Event> m_events;
    std::shared_ptr<WaitScheduler> m_clock;
    std::unique_ptr<ClockTimer> m_timer;
    bool m_running = false;

    QString m_line;
    int m_cursor = 0;
    QStringList m_history;
    int m_histPos = 0;
    int m_escState = 0;
    bool m_enabled = false;
    QString m_mode = QStringLiteral("exec");
    QString m_hostname = QStringLiteral("demo-sw1");
    QString m_ifName;
    QString m_vlanID;
    QStringList m_portOrder;
    QMap<QString, Port> m_ports;
    QMap<int, QString> m_vlans;
};
