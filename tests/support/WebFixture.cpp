#include "WebFixture.h"

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

WebFixture::WebFixture(const QStringList& arguments)
    : m_tls(arguments.contains(QStringLiteral("--cert")))
{
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The fixture dies with the test program, also when a sanitizer report or a crash ends the
    // program before this object's destructor: otherwise it keeps serving with the test's output
    // open, and ctest waits for it until the test's time is up. (The signal comes when the thread
    // that started it ends: fixtures are made on the main thread.)
    m_process.setChildProcessModifier([parent = ::getpid()] {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent)
            ::_exit(1);
    });
    m_process.start(QStringLiteral("python3"),
                    QStringList {QStringLiteral(VORNHELM_SOURCE_DIR "/tests/support/web-fixture.py")}
                        + arguments);
    if (!m_process.waitForStarted(10'000))
        return;
    while (m_process.state() == QProcess::Running && !m_process.canReadLine())
        m_process.waitForReadyRead(10'000);
    const QByteArray line = m_process.readLine().trimmed();
    if (line.startsWith("PORT "))
        m_port = quint16(line.mid(5).toUInt());
}

WebFixture::~WebFixture()
{
    m_process.kill();
    m_process.waitForFinished(5'000);
}

QUrl WebFixture::url(const QString& path) const
{
    return QUrl(QStringLiteral("%1://127.0.0.1:%2%3")
                    .arg(m_tls ? QStringLiteral("https") : QStringLiteral("http"))
                    .arg(m_port)
                    .arg(path));
}
