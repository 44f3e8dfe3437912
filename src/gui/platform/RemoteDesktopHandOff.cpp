/*
 * Opens remote desktop sessions in other programs and lends them the saved password through the
 * clipboard. openRDP and openVNC first check that something can open the session, then pass the
 * launch as a callback to copySavedPasswordToClipboard, which runs it once the password is in
 * place or turns out not to be needed. A counter of clipboard changes, started before the password
 * is put there, later tells clearClipboardIfUnchanged whether the content is still the password.
 */
#include "gui/platform/RemoteDesktopHandOff.h"

#include "core/model/Session.h"
#include "core/model/SessionPasswords.h"
#include "core/platform/AtomicFile.h"
#include "core/platform/Folders.h"
#include "core/waitclock/WaitScheduler.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>
#include <QProcess>

namespace {

QClipboard* clipboard()
{
    // The cast gives null for a plain QCoreApplication and when there is no application, where the
    // clipboard must not be asked for.
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::clipboard()
                                                                        : nullptr;
}

bool desktopHandlesVnc()
{
    QProcess query;
    query.start(QStringLiteral("xdg-mime"),
                {QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("x-scheme-handler/vnc")});
    // Blocks the caller for up to 5 seconds. A query that does not start or finish counts as no
    // handler.
    if (!query.waitForFinished(5000) || query.exitCode() != 0)
        return false;
    // Exit code 0 is not enough: a handler's name must be printed, and a lone line break counts as
    // none.
    return !query.readAllStandardOutput().trimmed().isEmpty();
}

} // namespace

RemoteDesktopHandOff::RemoteDesktopHandOff(SessionPasswords& passwords, QString dataFolder,
                                           std::shared_ptr<WaitScheduler> clock, QObject* parent)
    : QObject(parent)
    , m_passwords(passwords)
    , m_dataFolder(std::move(dataFolder))
    , m_clock(std::move(clock))
    , m_vncHandlerProbe(desktopHandlesVnc)
{ }

std::expected<void, HandOffError> RemoteDesktopHandOff::openRDP(const Session& session)
{
    const QString path = rdpFilePath(session);
    // Looked up before anything is written, so that without a client no connection file is left
    // behind.
    const auto client = rdpClientCommand(path);
    if (!client) {
        return std::unexpected(HandOffError {tr("No RDP client is installed"),
                                             tr("Vornhelm opens RDP sessions with an RDP client: install "
                                                "FreeRDP (package \"freerdp2-x11\") or "
                                                "Remmina (package \"remmina\").")});
    }
    Folders::makePrivateFolder(QFileInfo(path).path());
    QString reason;
    if (!writeFileAtomically(path, rdpFileText(session).toUtf8(), &reason))
        return std::unexpected(HandOffError {tr("The connection file could not be saved."), reason});

    // Copied, not referenced: the launch may run after this function has returned, when the
    // password arrives.
    const auto [program, arguments] = *client;
    copySavedPasswordToClipboard(session,
                                 [program, arguments] { QProcess::startDetached(program, arguments); });
    return {};
}

std::expected<void, HandOffError> RemoteDesktopHandOff::openVNC(const Session& session)
{
    const std::optional<QUrl> url = vncUrl(session);
    // A session that yields no address opens nothing and is reported as no error.
    if (!url)
        return {};
    // An empty probe skips the check.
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
    QClipboard* board = clipboard();
    // Connects once, however often it is called. Without a clipboard the flag stays unset, so a
    // later call tries again.
    if (m_watching || !board)
        return;
    m_watching = true;
    connect(board, &QClipboard::changed, this, [this](QClipboard::Mode mode) {
        // The mouse selection changes whenever text is selected; counting it would keep the
        // password from being cleared.
        if (mode == QClipboard::Clipboard)
            ++m_changeCount;
    });
}

void RemoteDesktopHandOff::copySavedPasswordToClipboard(const Session& session, std::function<void()> then)
{
    if (!then)
        then = [] {};
    if (!session.savePassword || !clipboard()) {
        then();
        return;
    }
    watchClipboard();
    m_passwords.sessionPassword(session.id, this, [this, then](std::optional<QString> password) {
        QClipboard* board = clipboard();
        if (password && board) {
            // Marked secret, so that clipboard managers do not keep it in their history.
            auto* data = new QMimeData;
            data->setText(*password);
            data->setData(QStringLiteral("x-kde-passwordManagerHint"), QByteArrayLiteral("secret"));
            // Must come before the counter is read below, so that the password's own change is
            // part of the number. If it is change 5, the clipboard is cleared while the counter
            // still says 5; another copy makes it 6, and that content stays.
            board->setMimeData(data, QClipboard::Clipboard);
            // The timer keeps the change number only, never the password.
            const int count = m_changeCount;
            // The clock is shared and may call back after this object is gone, hence the guarded
            // pointer.
            m_clock->schedule(clipboardClearMs, [self = QPointer(this), count] {
                if (self)
                    self->clearClipboardIfUnchanged(count);
            });
        }
        // Runs last, so that the password can be pasted as soon as the program asks, and also when
        // no password was found.
        then();
    });
}

void RemoteDesktopHandOff::clearClipboardIfUnchanged(int changeCount)
{
    QClipboard* board = clipboard();
    if (board && m_changeCount == changeCount)
        board->clear(QClipboard::Clipboard);
}
