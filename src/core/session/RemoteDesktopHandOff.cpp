/*
 * Opens RDP and VNC sessions in other desktop programs and puts a saved password on the clipboard
 * first. openRDP() finds a client and writes the connection file, openVNC() builds a URL and
 * checks for a viewer, and both then pass their start step to copySavedPasswordToClipboard(). That
 * step runs as a callback once the password lookup has answered, so the program starts with the
 * clipboard already filled. A counter of clipboard changes lets the later clearing spare whatever
 * was copied in the meantime.
 */
#include "core/session/RemoteDesktopHandOff.h"

#include "core/model/Session.h"
#include "core/model/SessionPasswords.h"
#include "core/platform/AtomicFile.h"
#include "core/platform/Folders.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

namespace {

// Control characters would end a line of the connection file early and start another setting.
QString withoutControlCharacters(const QString& text)
{
    QString clean;
    clean.reserve(text.size());
    for (const QChar c : text) {
        // The line and paragraph separators are not in the control category, so the test names
        // them one by one.
        if (c.category() != QChar::Other_Control && c != QChar::LineSeparator
            && c != QChar::ParagraphSeparator)
            clean.append(c);
    }
    return clean;
}

QClipboard* clipboard()
{
    // Without a GUI application the cast gives null, and so does this function; callers have to
    // test the result before use.
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::clipboard()
                                                                        : nullptr;
}

bool desktopHandlesVnc()
{
    // Asks xdg-mime for the default handler of the vnc scheme and blocks the caller for up to five
    // seconds for the answer.
    QProcess query;
    query.start(QStringLiteral("xdg-mime"),
                {QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("x-scheme-handler/vnc")});
    // The wait also fails when xdg-mime cannot be started, so a desktop without that tool counts
    // as one without a viewer.
    if (!query.waitForFinished(5000) || query.exitCode() != 0)
        return false;
    // Success with nothing printed means that no handler is registered, so the exit code alone
    // does not decide.
    return !query.readAllStandardOutput().trimmed().isEmpty();
}

} // namespace

QString rdpUserName(const Session& session)
{
    const QString& user = session.username;
    const QString& domain = session.rdp.domain;
    // A backslash or an @ marks a name that already carries its domain, and a second one must not
    // be put in front.
    if (!domain.isEmpty() && !user.isEmpty() && !user.contains(u'\\') && !user.contains(u'@'))
        return domain + u'\\' + user;
    return user;
}

QString rdpFileText(const Session& session)
{
    const RemoteDesktopSettings& rdp = session.rdp;
    const QString host = withoutControlCharacters(session.host);
    QStringList lines {
        QStringLiteral("full address:s:")
            + (session.port == 3389 ? host : host + u':' + QString::number(session.port)),
        QStringLiteral("screen mode id:i:%1").arg(rdp.fullScreen ? 2 : 1),
        QStringLiteral("desktopwidth:i:%1").arg(rdp.width),
        QStringLiteral("desktopheight:i:%1").arg(rdp.height),
        QStringLiteral("session bpp:i:32"),
        QStringLiteral("dynamic resolution:i:1"),
        QStringLiteral("use multimon:i:%1").arg(rdp.multiMonitor ? 1 : 0),
        QStringLiteral("redirectclipboard:i:%1").arg(rdp.redirectClipboard ? 1 : 0),
        QStringLiteral("audiomode:i:0"),
        QStringLiteral("connection type:i:7"),
        QStringLiteral("networkautodetect:i:1"),
        QStringLiteral("autoreconnection enabled:i:1"),
        QStringLiteral("authentication level:i:2"),
        QStringLiteral("prompt for credentials on client:i:0"),
    };
    // The name is cleaned after the domain has been joined to it; if nothing is left, the file
    // gets no username line.
    const QString user = withoutControlCharacters(rdpUserName(session));
    if (!user.isEmpty())
        lines.append(QStringLiteral("username:s:") + user);
    if (rdp.redirectDrives)
        lines.append(QStringLiteral("drivestoredirect:s:*"));
    // join() puts line ends only between the lines, so the last one gets its own.
    return lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

std::optional<QUrl> vncUrl(const Session& session)
{
    QUrl url;
    url.setScheme(QStringLiteral("vnc"));
    // Strict mode refuses a malformed host instead of repairing it, which the validity test below
    // then catches.
    url.setHost(session.host, QUrl::StrictMode);
    if (session.port != 5900)
        url.setPort(session.port);
    if (!session.username.isEmpty())
        url.setUserName(session.username);
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    return url;
}

RemoteDesktopHandOff& RemoteDesktopHandOff::shared()
{
    // Created at the first call and not deleted, so no destructor runs during the exit of the
    // program, when the application object may be gone.
    static RemoteDesktopHandOff* handOff
        = new RemoteDesktopHandOff(SessionPasswords::shared(), Folders::dataFolder());
    return *handOff;
}

RemoteDesktopHandOff::RemoteDesktopHandOff(SessionPasswords& passwords, QString dataFolder, QObject* parent)
    : QObject(parent)
    , m_passwords(passwords)
    , m_dataFolder(std::move(dataFolder))
    , m_vncHandlerProbe(desktopHandlesVnc)
{ }

QString RemoteDesktopHandOff::rdpFilePath(const Session& session) const
{
    // The name depends on the session's id alone, so opening a session again replaces its earlier
    // file and renaming it leaves no second one.
    return m_dataFolder + QStringLiteral("/rdp/") + session.id.toString(QUuid::WithoutBraces).toUpper()
        + QStringLiteral(".rdp");
}

std::optional<std::pair<QString, QStringList>> RemoteDesktopHandOff::rdpClientCommand(const QString& rdpFile)
{
    const QString freerdp = QStandardPaths::findExecutable(QStringLiteral("xfreerdp"));
    if (!freerdp.isEmpty())
        return std::pair {freerdp, QStringList {rdpFile}};
    const QString remmina = QStandardPaths::findExecutable(QStringLiteral("remmina"));
    if (!remmina.isEmpty())
        return std::pair {remmina, QStringList {QStringLiteral("-c"), rdpFile}};
    return std::nullopt;
}

std::expected<void, HandOffError> RemoteDesktopHandOff::openRDP(const Session& session)
{
    const QString path = rdpFilePath(session);
    // The client is looked up before anything is written, so a missing client leaves no file
    // behind; the path need not exist yet.
    const auto client = rdpClientCommand(path);
    if (!client) {
        return std::unexpected(HandOffError {tr("No RDP client is installed"),
                                             tr("Vornhelm opens RDP sessions with an RDP client: install "
                                                "FreeRDP (package \"freerdp2-x11\") or "
                                                "Remmina (package \"remmina\").")});
    }
    // The folder has to come first, since the file is created inside it.
    Folders::makePrivateFolder(QFileInfo(path).path());
    QString reason;
    if (!writeFileAtomically(path, rdpFileText(session).toUtf8(), &reason))
        return std::unexpected(HandOffError {tr("The connection file could not be saved."), reason});

    // Program and arguments are copied into the callback, which may run after this method has
    // returned and its locals are gone.
    const auto [program, arguments] = *client;
    copySavedPasswordToClipboard(session,
                                 [program, arguments] { QProcess::startDetached(program, arguments); });
    return {};
}

std::expected<void, HandOffError> RemoteDesktopHandOff::openVNC(const Session& session)
{
    const std::optional<QUrl> url = vncUrl(session);
    if (!url)
        return {};
    // An empty probe skips the check and leaves the URL to the desktop.
    if (m_vncHandlerProbe && !m_vncHandlerProbe()) {
        return std::unexpected(HandOffError {
            tr("No VNC viewer is installed"),
            tr("Vornhelm opens VNC sessions with the desktop's viewer for vnc:// addresses: install Remmina "
               "(packages \"remmina\" and \"remmina-plugin-vnc\").")});
    }
    copySavedPasswordToClipboard(session, [address = *url] { QDesktopServices::openUrl(address); });
    return {};
}

void RemoteDesktopHandOff::watchClipboard()
{
    // Connects at most once, since a second connection would count each change twice. Without a
    // clipboard m_watching stays false, so a later call can still connect.
    QClipboard* board = clipboard();
    if (m_watching || !board)
        return;
    m_watching = true;
    connect(board, &QClipboard::changed, this, [this](QClipboard::Mode mode) {
        // Other modes, such as the X11 mouse selection, do not count: selecting text elsewhere
        // must not keep the password from being cleared.
        if (mode == QClipboard::Clipboard)
            ++m_changeCount;
    });
}

void RemoteDesktopHandOff::copySavedPasswordToClipboard(const Session& session, std::function<void()> then)
{
    // Calling an empty std::function throws, so a function that does nothing takes its place.
    if (!then)
        then = [] {};
    // With no saved password to fetch, or no clipboard to hold it, the start step runs at once
    // within this call.
    if (!session.savePassword || !clipboard()) {
        then();
        return;
    }
    // The counter must be connected before the password is set, or later copies would go
    // unnoticed.
    watchClipboard();
    m_passwords.sessionPassword(session.id, this, [this, then](std::optional<QString> password) {
        // The clipboard is fetched again because the answer may arrive later than the test above.
        QClipboard* board = clipboard();
        if (password && board) {
            // Marked secret, so that clipboard managers do not keep it in their history.
            auto* data = new QMimeData;
            data->setText(*password);
            data->setData(QStringLiteral("x-kde-passwordManagerHint"), QByteArrayLiteral("secret"));
            // The clipboard takes ownership of the data object, so it is not deleted here.
            board->setMimeData(data, QClipboard::Clipboard);
            // The timer keeps the change number only, never the password.
            const int count = m_changeCount;
            QTimer::singleShot(m_clearDelay, this, [this, count] { clearClipboardIfUnchanged(count); });
        }
        // Runs with or without a password, so a failed lookup does not stop the session from
        // opening.
        then();
    });
}

void RemoteDesktopHandOff::clearClipboardIfUnchanged(int changeCount)
{
    QClipboard* board = clipboard();
    if (board && m_changeCount == changeCount)
        board->clear(QClipboard::Clipboard);
}
