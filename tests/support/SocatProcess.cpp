/*
 * Runs one socat at a time and gathers its log from standard error. start() ends a previous
 * process, launches the new one and watches the log until it shows the wanted text.
 */
#include "SocatProcess.h"

#include <QTcpServer>
#include <QTest>

SocatProcess::~SocatProcess()
{
    kill();
}

bool SocatProcess::start(const QStringList& args, const QString& readyText, int timeoutMs)
{
    kill();
    m_diagnostics.clear();
    m_process.setProgram("socat");
    m_process.setArguments(QStringList {"-d", "-d"} + args);
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    m_process.start();
    if (!m_process.waitForStarted(timeoutMs))
        return false;
    // An early exit also ends the wait; the second isRunning() then turns it into a failure.
    return QTest::qWaitFor([&] { return diagnostics().contains(readyText) || !isRunning(); }, timeoutMs)
        && isRunning();
}

QString SocatProcess::diagnostics()
{
    // Reading empties the pipe, so the text is collected for later calls.
    m_diagnostics += m_process.readAllStandardError();
    return QString::fromUtf8(m_diagnostics);
}

void SocatProcess::kill()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

quint16 SocatProcess::freePort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}
