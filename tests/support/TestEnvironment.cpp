/*
 * Creates a fresh temporary folder and points HOME and the XDG variables into it, so code that
 * looks these up afterwards lands there. If the folder cannot be made the process aborts rather
 * than run on the real home.
 */
#include "TestEnvironment.h"

#include <QByteArray>
#include <QDir>

#include <cstdlib>
#include <string>

#include <unistd.h>

namespace TestEnvironment {

namespace {
QString g_home;
}

void isolate()
{
    std::string pattern = (QDir::tempPath() + QStringLiteral("/vornhelm-test-XXXXXX")).toStdString();
    // mkdtemp writes the final name into `pattern` itself and returns a pointer into it, hence the
    // copy into g_home.
    const char* made = mkdtemp(pattern.data());
    if (!made)
        std::abort();
    g_home = QString::fromLocal8Bit(made);
    const QByteArray home = g_home.toLocal8Bit();
    qputenv("HOME", home);
    qputenv("XDG_CONFIG_HOME", home + "/.config");
    qputenv("XDG_DATA_HOME", home + "/.local/share");
    qputenv("XDG_CACHE_HOME", home + "/.cache");
    qputenv("XDG_STATE_HOME", home + "/.local/state");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Managed settings come from a file of the test's own, never from /etc.
    qputenv("VORNHELM_MANAGED_SETTINGS", home + "/managed.conf");
    QDir().mkpath(g_home + QStringLiteral("/Documents"));
}

QString home()
{
    return g_home;
}

} // namespace TestEnvironment
