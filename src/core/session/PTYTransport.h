#pragma once

// A local child (the SSH client or the user's login shell) in a pseudo-terminal of its own.
//
// Thread: main thread only; the master side is read and written through socket notifiers of the
// main event loop, writes never block (what the terminal does not take yet waits in a queue).
// The end of the child is reported once: "Disconnected" after close(), "Session ended" for exit
// status 0, "Exited with code N" for any other status, and "Session terminated" when the child was
// ended by a signal. A program that cannot be run ends with status 127. The child is always
// reaped; close() and destruction end it together with its process group.

#include "core/session/Transport.h"

#include <QByteArrayList>
#include <QStringList>

#include <optional>

#include <sys/ioctl.h>
#include <sys/types.h>

class QSocketNotifier;
class QTimer;

class PTYTransport : public Transport
{
    Q_OBJECT
public:
    // execName is argument zero for the child ("-zsh" makes a login shell); none means executable.
    PTYTransport(QString executable, QStringList args, std::optional<QString> execName = std::nullopt,
                 QObject* parent = nullptr);
    ~PTYTransport() override;

    void start(int cols, int rows) override;
    void send(const QByteArray& bytes) override;
    void resize(int cols, int rows) override;
    void close() override;
    // The child reads whole lines with echo off, as password questions do (sudo, the SSH client's
    // own prompts). Line editors and the SSH client's session turn echo off without line mode.
    bool isEchoHidden() const override;

    const QString& executable() const { return m_executable; }
    const QStringList& args() const { return m_args; }
    const std::optional<QString>& execName() const { return m_execName; }
    // The window size given to the child (24 x 80 until start or resize).
    winsize size() const { return m_size; }
    bool closedByUser() const { return m_closedByUser; }
    bool isRunning() const { return m_pid > 0; }
    // The child's process id (also its process group and session), or -1.
    pid_t pid() const { return m_pid; }

    // The child's environment made from an inherited one ("NAME=value" entries): the terminal
    // variables replaced, LANG added only when there is no LANG entry at all.
    static QByteArrayList childEnvironment(const QByteArrayList& inherited);

private:
    void readAvailable();
    void flushPending();
    void checkChild();
    void drainOutput();
    void finish(std::optional<int> exitCode);
    void stopIO();
    void killGroup(int signal);

    QString m_executable;
    QStringList m_args;
    std::optional<QString> m_execName;
    winsize m_size {};
    bool m_closedByUser = false;
    bool m_started = false;
    bool m_reported = false;

    pid_t m_pid = -1;
    int m_master = -1;
    int m_pidfd = -1;
    QSocketNotifier* m_readNotifier = nullptr;
    QSocketNotifier* m_writeNotifier = nullptr;
    QSocketNotifier* m_exitNotifier = nullptr;
    QTimer* m_exitPoll = nullptr;
    QTimer* m_killTimer = nullptr;
    QByteArray m_pending;
    qsizetype m_pendingOffset = 0;
};
