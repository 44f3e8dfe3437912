#pragma once

#include "core/files/browser/LocalEntry.h"
#include "core/files/browser/Transfer.h"
#include "core/files/clients/FTPCertificateTrust.h"
#include "core/files/clients/RemoteFileClient.h"
#include "core/model/Session.h"
#include "core/session/AskPassServer.h"
#include "core/session/TerminalSession.h"
#include "core/waitclock/WaitScheduler.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

class Defaults;

// What a file browser uses from the rest of the program; tests replace parts of it.
struct FileBrowserServices
{
    // What a new client is given: the FTP client's question callback (blocks its worker thread
    // until the user answered) and the askpass token that the SFTP client hands its ssh child.
    struct ClientHooks
    {
        FTPPrompt ask;
        QString askPassToken;
        // The environment of the SFTP client's ssh child: the askpass server's, leading its
        // questions to the handler of `askPassToken`; the process's own without an askpass server.
        QProcessEnvironment askPassEnvironment;
        // The saved password for the FTP client's worker threads (blocks until the keyring answered).
        std::function<std::optional<QString>(const QUuid&)> savedPassword;
        // The model's `algorithms`, for the SFTP client's command line.
        SSHAlgorithmSource algorithms;
    };
    // Makes the client of one connection attempt; an SFTPClient or FTPClient for the session's
    // protocol when empty.
    std::function<std::shared_ptr<RemoteFileClient>(const Session&, const ClientHooks&)> makeClient;
    // Where SFTP sessions register their question handler; none registers nothing.
    AskPassServer* askPass = nullptr;
    // The installed client's algorithms, for SFTP sessions that choose theirs; the client's own
    // defaults when empty.
    SSHAlgorithmSource algorithms;
    // Looks up the session's saved password and answers on the main thread while `context` lives;
    // no saved password when empty.
    std::function<void(const QUuid& sessionID, QObject* context,
                       std::function<void(std::optional<QString>)> done)>
        passwordLookup;
    // The settings (accepted FTPS certificates); when null, an FTPS certificate the system does not
    // trust is refused.
    Defaults* defaults = nullptr;
    // The time of transfers (start, progress, rate); the system clock when null.
    std::shared_ptr<WaitScheduler> clock;
};

// The model behind one file-transfer tab (SFTP or FTP): the connection and its client, the
// questions the client asks the user, and what the panes and the transfer queue show.
//
// Thread: main thread. Client callbacks and questions from the askpass server or the FTP client's
// threads reach it through postToMainThread and do nothing once the model is gone.
// Ownership: the tab owns the model; the model owns the current client (shared with operations in
// flight) and refers to its tab weakly.
// Failures: a failed connection turns `status` disconnected with the client's text; failed file
// operations set `errorMessage`.
class FileBrowserModel
    : public QObject
    , public TabFileBrowser
{
    Q_OBJECT
public:
    using Status = TerminalSession::Status;

    struct AuthPrompt
    {
        enum class Kind {
            secret,
            text,
            yesNo
        };
        QUuid id;
        QString text;
        Kind kind = Kind::secret;

        bool operator==(const AuthPrompt&) const = default;
    };

    FileBrowserModel(const Session& session, FileBrowserServices services, QObject* parent = nullptr);
    ~FileBrowserModel() override;

    // The maker that tabs are given through TabServices.
    static std::function<std::unique_ptr<TabFileBrowser>(TerminalSession&)>
    maker(FileBrowserServices services);

    // --- Connection
    // Starts a new attempt (the old client is detached and ended first) and returns at once.
    void connect() override;
    // Ends the client's connection; model and tab turn "Disconnected" at once.
    void disconnectClient() override;
    // The body of the client's end report; any thread.
    void clientDisconnected(const QString& reason);
    void markDisconnected(const QString& reason);

    const Session& session() const { return m_session; }
    Status status() const { return m_status; }
    TerminalSession* tab() const { return m_tab.data(); }
    void setTab(TerminalSession* tab) { m_tab = tab; }
    const std::shared_ptr<RemoteFileClient>& client() const { return m_client; }
    QString token() const { return m_token; }
    QString remoteHome() const { return m_remoteHome; }
    // The harness stages a listing by writing the status directly.
    void setStatus(const Status& status);

    // --- Questions
    std::optional<AuthPrompt> prompt() const { return m_prompt; }
    // Puts one question on screen; `done` gets the answer, or none (cancelled, replaced, lost).
    void ask(const QString& text, AuthPrompt::Kind kind, std::function<void(std::optional<QString>)> done);
    // The askpass handler's body: may give the saved password, classifies the question.
    void answer(const AskPassServer::Prompt& prompt, std::function<void(std::optional<QString>)> done);
    // The sheet's answer (none for Cancel).
    void resolvePrompt(const std::optional<QString>& answer);
    // For the FTP client's threads: asks on the main thread and blocks until answered. Answers none
    // at once when called on the main thread, which it would otherwise block for ever.
    std::optional<QString> askFromBackground(const QString& text, bool secret);
    bool usedSavedPassword() const { return m_usedSavedPassword; }
    // The question is one the session's saved password answers: its own user at its own host.
    bool isOwnPasswordQuestion(const QString& text) const;

    // --- Failures of file operations
    std::optional<QString> errorMessage() const { return m_errorMessage; }
    void setErrorMessage(const std::optional<QString>& message);

    // --- Remote side
    QString remotePath() const { return m_remotePath; }
    const QList<RemoteEntry>& remoteEntries() const { return m_remoteEntries; }
    // The harness stages a listing directly.
    void setRemoteListing(const QString& path, const QList<RemoteEntry>& entries);
    // Opens and lists a folder; `done` runs once when it ended, whatever the outcome. A listing
    // that a newer one superseded changes nothing and still runs its `done`.
    void openRemote(const QString& path, bool remember, std::function<void()> done = {});
    // The folder on show again, when connected.
    void refreshRemote(std::function<void()> done = {});
    // The pane's Up, Home and Back.
    void goUpRemote();
    void goHomeRemote();
    void goBackRemote();
    const QStringList& remoteBack() const { return m_remoteBack; }
    bool remoteLoading() const { return m_remoteLoading; }
    QList<RemoteEntry> visibleRemoteEntries() const;
    const QSet<QString>& remoteSelection() const { return m_remoteSelection; }
    void selectRemote(const QSet<QString>& paths);
    QList<RemoteEntry> selectedRemoteEntries() const;
    // Changes on the server; each ends with a refresh on success, or sets `errorMessage`. Entries
    // whose name is not a single file name are refused before anything reaches the server.
    void makeRemoteFolder(const QString& name, std::function<void()> done = {});
    void renameRemote(const RemoteEntry& entry, const QString& newName, std::function<void()> done = {});
    void deleteRemote(const QList<RemoteEntry>& entries, std::function<void()> done = {});
    void setRemotePermissions(const RemoteEntry& entry, quint32 mode, std::function<void()> done = {});
    // A double-click: a folder (or a link that lists) opens, anything else is downloaded into the
    // local folder on show.
    void openRemoteEntry(const RemoteEntry& entry, std::function<void()> done = {});

    bool showHidden() const { return m_showHidden; }
    // Both panes: names beginning "." are shown. Lists both sides again.
    void setShowHidden(bool show);

    // --- Transfers
    // The replace question of one copy request: the top-level names that exist at the destination.
    struct Conflict
    {
        QUuid id;
        QStringList names;
        QString destination;

        bool operator==(const Conflict&) const = default;
    };
    enum class ConflictChoice {
        replace,
        skip,
        cancel
    };

    const QList<std::shared_ptr<Transfer>>& transfers() const { return m_transfers; }
    // Most files an upload walk queues in one pass of the event loop.
    static constexpr int uploadSlice = 256;
    bool queueRunning() const { return m_queueRunning; }
    std::optional<Conflict> conflict() const { return m_conflict; }
    // Plans copies into the server's folder or this computer's; `done` runs once every transfer of
    // the request is queued (or the request ended). The queue starts by itself.
    void uploadItems(const QList<QUrl>& items, const QString& folder, std::function<void()> done = {});
    void downloadEntries(const QList<RemoteEntry>& entries, const QUrl& folder,
                         std::function<void()> done = {});
    // Puts the replace question on screen; a newer question answers the older one `cancel`.
    void askConflict(const QStringList& names, const QString& destination,
                     std::function<void(ConflictChoice)> done);
    void answerConflict(ConflictChoice choice);
    void cancelTransfer(const std::shared_ptr<Transfer>& transfer);
    // A fresh copy (replacing) in the old one's place, or at the end when it was cleared.
    void retryTransfer(const std::shared_ptr<Transfer>& transfer);
    void cancelAll();
    void clearFinished();
    // The harness stages a queue directly.
    void appendTransfer(std::shared_ptr<Transfer> transfer);
    // The whole queue replaced at once (the rows removed, then the new ones inserted); it does not
    // start the queue.
    void setTransfers(const QList<std::shared_ptr<Transfer>>& transfers);
    QDateTime now() const;

    // --- Local side (the operations finish before they return)
    QUrl localPath() const { return m_localPath; }
    const QList<LocalEntry>& localEntries() const { return m_localEntries; }
    const QSet<QString>& localSelection() const { return m_localSelection; }
    const QList<QUrl>& localBack() const { return m_localBack; }
    void reloadLocal();
    void openLocalFolder(const QUrl& url, bool remember);
    void goBackLocal();
    void goUpLocal();
    void goHomeLocal();
    void setLocalSelection(const QSet<QString>& selection);
    QList<LocalEntry> selectedLocalEntries() const;
    void makeLocalFolder(const QString& name);
    // Never replaces another item of that name.
    void renameLocal(const LocalEntry& entry, const QString& newName);
    // Into the freedesktop Trash; stops at the first failure.
    void trashLocal(const QList<LocalEntry>& entries);

Q_SIGNALS:
    void statusChanged();
    void promptChanged();
    void errorMessageChanged();
    void remotePathChanged();
    void remoteEntriesChanged();
    void remoteSelectionChanged();
    void remoteLoadingChanged();
    void showHiddenChanged();
    void localPathChanged();
    void localEntriesChanged();
    void localSelectionChanged();
    void conflictChanged();
    // Rows of `transfers`, as they are right after the change.
    void transfersInserted(int first, int count);
    void transfersRemoved(int first, int count);

private:
    static std::optional<QString> askOnMainThread(QPointer<FileBrowserModel> model, const QString& text,
                                                  bool secret);
    std::shared_ptr<RemoteFileClient> makeClient();
    bool isCurrent(const std::shared_ptr<RemoteFileClient>& client, quint64 attempt) const;
    void finishPrompt(const std::optional<QString>& answer);
    QString ownerName(uint uid);
    void startQueue();
    // Runs `work` on a later turn of the event loop, while this model lives.
    void later(std::function<void()> work);
    void runQueue(bool uploaded = false, bool downloaded = false);
    void runTransfer(std::shared_ptr<Transfer> transfer, std::shared_ptr<RemoteFileClient> client,
                     std::function<void()> done);
    // One local item of an upload walk, as a worker thread read it from the file system: a busy
    // disk could hold the main thread for a second on a stat.
    struct UploadItem
    {
        QString path;
        QString remote;
        bool present = false;
        bool folder = false;
        std::pair<quint64, quint64> node {0, 0};
        quint64 size = 0;
    };
    static UploadItem readUploadItem(const QString& path, const QString& remote);
    static QList<UploadItem> readUploadItems(const QList<std::pair<QString, QString>>& items);
    static QList<UploadItem> readUploadFolder(const QString& path, const QString& remote);
    void appendTransfers(QList<std::shared_ptr<Transfer>> transfers);
    // Puts what planning found in the queue and starts it: copying begins while planning walks on.
    void queuePlanned(QList<std::shared_ptr<Transfer>> transfers);
    void endPlanning();
    struct UploadWalk;
    struct UploadFolder;
    void stepUpload(const std::shared_ptr<UploadWalk>& walk);
    // Starts preparing the next folders of the walk's innermost level, when few are left prepared.
    void prepareUploadFolders(const std::shared_ptr<UploadWalk>& walk);
    void downloadNext(QList<RemoteEntry> entries, qsizetype index, QString folder, bool overwrite,
                      std::function<void()> done);
    void enqueueDownloadFolder(const RemoteEntry& entry, const QString& target, bool overwrite,
                               std::function<void()> done);
    // The second step of openRemote: lists the resolved folder.
    void listRemote(const std::shared_ptr<RemoteFileClient>& client, const QString& path,
                    const QString& target, bool remember, quint64 listing, std::function<void()> done);
    void setRemoteLoading(bool loading);
    void setRemoteSelection(const QSet<QString>& selection);
    void deleteRemoteFrom(std::shared_ptr<RemoteFileClient> client, QList<RemoteEntry> entries,
                          qsizetype index, std::function<void()> done);

    FileBrowserServices m_services;
    Session m_session;
    QPointer<TerminalSession> m_tab;
    Status m_status = Status::connecting();
    std::optional<AuthPrompt> m_prompt;
    std::function<void(std::optional<QString>)> m_promptContinuation;
    std::optional<QString> m_errorMessage;

    QString m_remotePath;
    QList<RemoteEntry> m_remoteEntries;
    QSet<QString> m_remoteSelection;
    bool m_remoteLoading = false;
    QStringList m_remoteBack;
    QString m_remoteHome = QStringLiteral("/");
    // Counts listings, so that only the newest one's result is applied.
    quint64 m_listing = 0;
    bool m_showHidden = false;

    QUrl m_localPath;
    QList<LocalEntry> m_localEntries;
    QSet<QString> m_localSelection;
    QList<QUrl> m_localBack;
    QHash<uint, QString> m_owners;

    QList<std::shared_ptr<Transfer>> m_transfers;
    // No row before this one is queued.
    qsizetype m_firstQueued = 0;
    bool m_queueRunning = false;
    // Copy requests still being planned; the listings refresh once these are done too.
    int m_planning = 0;
    bool m_refreshRemote = false;
    bool m_refreshLocal = false;
    std::optional<Conflict> m_conflict;
    std::function<void(ConflictChoice)> m_conflictContinuation;

    std::shared_ptr<RemoteFileClient> m_client;
    // Counts attempts (and explicit disconnects), so that a superseded attempt's results are dropped.
    quint64 m_attempt = 0;
    QString m_token = QUuid::createUuid().toString(QUuid::WithoutBraces);
    bool m_registeredAskPass = false;
    bool m_usedSavedPassword = false;
};
