#pragma once

#include "core/session/RemoteDesktopFiles.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <expected>
#include <functional>
#include <memory>

struct Session;
class SessionPasswords;
class WaitScheduler;

// Hands RDP and VNC sessions to the desktop's own programs: an RDP session becomes a connection file
// in the data folder's "rdp" folder, opened with the first RDP client found on PATH (xfreerdp, then
// remmina); a VNC session's address goes to the desktop's handler for "vnc" URLs. A saved password
// is put on the clipboard for 60 seconds, and taken off then only if nothing else was copied since.
//
// Lives on the main thread and times the clipboard on the clock it is given; the clipboard is used only when
// a QGuiApplication runs. Failures that stop a hand-off are returned (the caller shows them); the launch
// itself is not checked.
class RemoteDesktopHandOff : public QObject
{
    Q_OBJECT

public:
    // How long a password stays on the clipboard.
    static constexpr qint64 clipboardClearMs = 60'000;

    RemoteDesktopHandOff(SessionPasswords& passwords, QString dataFolder,
                         std::shared_ptr<WaitScheduler> clock, QObject* parent = nullptr);

    std::expected<void, HandOffError> openRDP(const Session& session);
    std::expected<void, HandOffError> openVNC(const Session& session);

    // When the session keeps a password: puts it on the clipboard and schedules its removal. `then`
    // runs afterwards in every case (on the main thread).
    void copySavedPasswordToClipboard(const Session& session, std::function<void()> then = {});
    // Clears the clipboard if nothing was put on it since the change numbered `changeCount`.
    void clearClipboardIfUnchanged(int changeCount);
    // Counts the clipboard's changes seen by this object.
    int clipboardChangeCount() const { return m_changeCount; }

    // The path of a session's connection file.
    QString rdpFilePath(const Session& session) const { return ::rdpFilePath(m_dataFolder, session); }

    // For tests: how the presence of a VNC handler is found out.
    void setVncHandlerProbe(std::function<bool()> probe) { m_vncHandlerProbe = std::move(probe); }

private:
    void watchClipboard();

    SessionPasswords& m_passwords;
    QString m_dataFolder;
    std::shared_ptr<WaitScheduler> m_clock;
    int m_changeCount = 0;
    bool m_watching = false;
    std::function<bool()> m_vncHandlerProbe;
};
