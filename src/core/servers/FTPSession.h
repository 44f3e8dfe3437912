#pragma once

// One connected FTP client: its control connection, login, current folder and shared folders,
// TLS state and pending data connection, and the command interpreter that serves it.
//
// Lives on the thread of its session (run()) and is used by that thread alone; the only outside
// touch is abort() from the stopping thread, which sets an atomic flag and shuts the control
// socket down. Resolution never fails loudly: a path that leaves its shared folder is reported
// like a missing one. Everything the client sees goes through reply(), everything logged through log().

#include "core/servers/Beneath.h"
#include "core/servers/FTPSettings.h"

#include <QByteArray>

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTimeZone>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>

#include <netinet/in.h>

class FTPChannel;
class FTPServer;

class FTPSession
{
public:
    // One listed item.
    struct Entry
    {
        QString name;
        bool isDir = false;
        quint64 size = 0;
        QDateTime date;
        bool writable = false;

        bool operator==(const Entry&) const = default;

        // "type=file;size=5;modify=20240107090503;perm=r; name"
        QString factsLine() const;
        // "-r--r--r-- 1 ftp ftp            5 Jan 07 09:05 name", dates in the given zone.
        QString lsLine(const QDateTime& now, const QTimeZone& zone) const;
        QString lsLine() const;
    };

    // A client path mapped to the real file system. path, root and mount are set together.
    struct Resolved
    {
        QString virtualPath;
        std::optional<QString> path;
        std::optional<FTPSettings::Mount> mount;
        // The mount's real folder: file operations are made below it (see Beneath).
        QString root;
    };

    // A session without a connection: the folder view alone.
    FTPSession();
    // A connected client on an accepted socket; the session owns the socket from here on.
    FTPSession(int fd, const sockaddr_in& peer, FTPServer* server);
    ~FTPSession();
    FTPSession(const FTPSession&) = delete;
    FTPSession& operator=(const FTPSession&) = delete;

    // The body of the session's thread: greeting, command loop, teardown.
    void run();
    // From another thread: ends the command loop and any transfer at the next chunk.
    void abort();
    QString clientIP() const { return m_clientIP; }
    // The client's IPv4 address in network order.
    in_addr_t peerAddress() const { return m_peerAddress; }

    // One reply; a text with LF characters becomes a multi-line reply.
    void reply(int code, const QString& text);
    void log(const QString& message) const;
    // One command; false ends the session.
    bool handle(const QString& verb, const QString& argument);

    QString cwd() const { return m_cwd; }
    void setCwd(const QString& normalPath) { m_cwd = normalPath; }
    const QList<FTPSettings::Mount>& mounts() const { return m_mounts; }
    // Keeps the account's usable mounts with normal virtual paths, longest first. False when none
    // is usable (the login is then refused).
    bool prepareMounts(const QList<FTPSettings::Mount>& accountMounts);

    static void sortMountsLongestFirst(QList<FTPSettings::Mount>& mounts);
    static QString normalizePath(const QString& path, const QString& cwd);

    Resolved resolve(const QString& path) const;
    QStringList virtualChildren(const QString& virtualPath) const;
    bool isVirtualFolder(const QString& virtualPath) const;

    // Nothing when the path names neither a real item inside a mount nor a virtual folder.
    std::optional<QList<Entry>> listEntries(const QString& path) const;
    // The entry of an open item (links already followed by opening it).
    static std::optional<Entry> makeEntry(int fd, const QString& name, bool writable);

private:
    // The mount that takes a virtual path in normal form: the longest match.
    const FTPSettings::Mount* mountFor(const QString& virtualPath) const;
    std::optional<QString> readLine();
    bool login(const QString& password);
    bool startTLS(const QString& argument);
    void changeDirectory(const QString& path);
    // The resolved item opened below its shared folder; invalid when it is gone or leads out.
    FileDescriptor openResolved(const Resolved& resolved, int flags) const;
    // The folder that holds the resolved item, opened below its shared folder, and its name.
    std::optional<Beneath::Parent> heldParentOf(const Resolved& resolved) const;
    std::optional<Resolved> writableItem(const QString& path);
    std::optional<Beneath::Parent> changeableItem(const QString& path, QString* virtualPath);
    void fileCommand(const QString& verb, const QString& argument);
    void rename(const QString& verb, const QString& argument);

    // Data connections and transfers.
    void closePassive();
    void enterPassive(bool extended);
    void handlePORT(const QString& argument);
    void handleEPRT(const QString& argument);
    void setActive(const QString& host, qint64 port);
    std::unique_ptr<FTPChannel> openData(const QString& name);
    // The passive port's connection, once it is there (waiting at most `milliseconds`); -1 when
    // none came or one came from another address. The port is closed either way.
    int acceptPassive(int milliseconds);
    // A data channel on a connected socket, with the data time limits.
    std::unique_ptr<FTPChannel> dataChannel(int fd);
    // Waits for the next command; meanwhile takes a protected passive connection and answers its
    // TLS handshake. False when the control connection's receive time-out ran out.
    bool waitForCommand();
    void acceptEarlyData();
    void stepEarlyHandshake();
    void dropEarlyData();
    void list(const QString& verb, const QString& argument);
    void handleMLST(const QString& argument);
    void retrieve(const QString& argument);
    void store(const QString& argument, bool append);

    QString m_cwd = QStringLiteral("/");
    QList<FTPSettings::Mount> m_mounts;

    std::unique_ptr<FTPChannel> m_control;
    QString m_clientIP;
    in_addr_t m_peerAddress = 0;
    FTPServer* m_server = nullptr;
    // Until the first login the session has a fixed time in all; after it, each wait for a
    // command has the idle limit.
    std::chrono::steady_clock::time_point m_loginDeadline;
    bool m_loggedInOnce = false;
    FTPSettings::Security m_proto = FTPSettings::Security::plain;
    std::optional<QString> m_userName;
    std::optional<FTPSettings::User> m_user;
    qint64 m_failures = 0;
    bool m_protectData = false;
    int m_passive = -1;
    // A protected passive connection taken before its transfer command. Some clients (curl) start
    // the TLS handshake as soon as they connect and read no further reply until it is done, others
    // only after the transfer command's 150: the handshake is answered in steps while commands go
    // on, and finished, if need be, when the transfer starts. No channel: what went wrong.
    struct EarlyData
    {
        std::unique_ptr<FTPChannel> channel;
        bool handshaking = false;
        QString failure;
    };
    std::optional<EarlyData> m_early;
    std::optional<sockaddr_in> m_active;
    quint64 m_restart = 0;
    // The source of a pending rename: its folder is held open, so that the folder cannot be
    // swapped for a link elsewhere before RNTO.
    std::optional<Beneath::Parent> m_renameFrom;
    QByteArray m_lineBuffer;
    std::atomic<bool> m_aborted {false};

    // Guards the descriptors that abort() shuts down, so that it never touches a number the
    // session has already closed (and the system may have handed out again).
    mutable std::mutex m_socketLock;
    bool m_controlClosed = false;
    int m_dataFd = -1;
    void setDataSocket(int fd);
};

// Receive and send time limits of a socket.
void setSocketTimeouts(int fd, std::chrono::milliseconds limit);

// The 14-digit UTC time of the modify fact and of MDTM.
QString mlsxTime(const QDateTime& date);
