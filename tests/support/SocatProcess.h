#pragma once

// A socat peer for tests: started with the given arguments (with -d -d added), ready once its
// diagnostics show what the caller waits for, killed when the object goes.

#include <QProcess>
#include <QStringList>

class SocatProcess
{
public:
    SocatProcess() = default;
    ~SocatProcess();
    SocatProcess(const SocatProcess&) = delete;
    SocatProcess& operator=(const SocatProcess&) = delete;

    // Starts socat and waits until its diagnostics contain readyText ("listening on", or, for a
    // pseudo-terminal pair, "starting data transfer loop").
    bool start(const QStringList& args, const QString& readyText, int timeoutMs = 5000);
    void kill();
    bool isRunning() const { return m_process.state() == QProcess::Running; }
    // Everything socat has said so far.
    QString diagnostics();

    // A TCP port on 127.0.0.1 that nothing listens on right now.
    static quint16 freePort();

private:
    QProcess m_process;
    QByteArray m_diagnostics;
};
