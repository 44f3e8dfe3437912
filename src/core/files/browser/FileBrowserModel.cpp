/*
 * Runs the connection of a file browser tab and the questions that come up while logging in.
 * connect() builds a client, waits for it, resolves the remote home and opens the first remote
 * folder; each step checks that its client and attempt number are still the current ones.
 * Questions arrive from client threads through blocking hooks or from the askpass handler, and end
 * in one pending prompt with one continuation. Model state is touched on the main thread only,
 * while a worker sleeps on a BackgroundAnswer until a reply or the loss of the last Holder wakes
 * it. Losing the connection or destroying the model also ends the pending question.
 */
#include "core/files/browser/FileBrowserModel.h"

#include "core/files/clients/FTPClient.h"
#include "core/files/clients/SFTPClient.h"
#include "core/platform/MainThread.h"
#include "core/session/SSHArguments.h"

#include <QCoreApplication>
#include <QDir>
#include <QThread>

#include <condition_variable>
#include <mutex>

#include <pwd.h>
#include <unistd.h>

namespace {

// One answer handed from the main thread to a waiting worker thread. A holder that is dropped
// without answering (its model went, or the application is ending) answers none, so no worker
// waits for ever.
class BackgroundAnswer
{
public:
    // The first answer counts and later ones are ignored, so the Holder's closing "none" can't
    // replace a real reply.
    void give(std::optional<QString> value)
    {
        std::lock_guard guard(m_lock);
        if (m_done)
            return;
        m_done = true;
        m_value = std::move(value);
        m_ready.notify_all();
    }
    std::optional<QString> wait()
    {
        std::unique_lock guard(m_lock);
        // The condition covers an answer given before the wait began as well as a wake-up without
        // cause.
        m_ready.wait(guard, [this] { return m_done; });
        return m_value;
    }

    // Answers none when the last copy goes unanswered.
    class Holder
    {
    public:
        // The shared pointer deletes nothing: its deleter gives the empty answer once the last
        // copy is gone. The deleter's own captured pointer keeps the answer alive until then.
        explicit Holder(const std::shared_ptr<BackgroundAnswer>& answer)
            : m_guard(answer.get(), [answer](BackgroundAnswer* a) { a->give(std::nullopt); })
        { }
        void give(std::optional<QString> value) const { m_guard->give(std::move(value)); }

    private:
        std::shared_ptr<BackgroundAnswer> m_guard;
    };

private:
    std::mutex m_lock;
    std::condition_variable m_ready;
    bool m_done = false;
    std::optional<QString> m_value;
};

// Without an application object there is no main thread to speak of, and the result is false.
bool onMainThread()
{
    QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// Reads the name from the user database and falls back to USER. It stands in for the login name of
// a session that has none.
QString localAccountName()
{
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    QByteArray buffer(size > 0 ? size : 16384, Qt::Uninitialized);
    passwd entry {};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found)
        return QString::fromLocal8Bit(found->pw_name);
    return qEnvironmentVariable("USER");
}

} // namespace

// Asks on the main thread and blocks the calling (worker) thread until the answer is in; none when
// the model is gone.
std::optional<QString> FileBrowserModel::askOnMainThread(QPointer<FileBrowserModel> model,
                                                         const QString& text, bool secret)
{
    // The main thread has to deliver the answer, so waiting for it here would never end.
    if (onMainThread())
        return std::nullopt;
    auto answer = std::make_shared<BackgroundAnswer>();
    {
        // This holder must go before the wait below. Were it still alive, a dropped request would
        // leave one copy on the sleeping thread, and the empty answer would never come.
        BackgroundAnswer::Holder holder(answer);
        postToMainThread(std::move(model), [holder, text, secret](FileBrowserModel* alive) {
            alive->ask(text, secret ? AuthPrompt::Kind::secret : AuthPrompt::Kind::yesNo,
                       [holder](std::optional<QString> value) { holder.give(std::move(value)); });
        });
    }
    return answer->wait();
}

FileBrowserModel::FileBrowserModel(const Session& session, FileBrowserServices services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_session(session)
{
    // The start folder is set directly, without openLocalFolder: nothing enters the back history,
    // and a folder that doesn't exist shows an empty listing instead of an error.
    const QString start
        = m_session.sftpLocalPath.isEmpty() ? QDir::homePath() : expandTilde(m_session.sftpLocalPath);
    m_localPath = QUrl::fromLocalFile(QDir::cleanPath(start));
    reloadLocal();
}

FileBrowserModel::~FileBrowserModel()
{
    // Only a handler this model registered is removed: FTP tabs never start the askpass server.
    if (m_registeredAskPass && m_services.askPass)
        m_services.askPass->removeHandler(m_token);
    // The member is emptied before the call, so a continuation that comes back to the model finds
    // nothing left to run twice.
    if (auto waiting = std::exchange(m_conflictContinuation, nullptr))
        waiting(ConflictChoice::cancel);
    // A question still waiting gets no answer.
    if (auto waiting = std::exchange(m_promptContinuation, nullptr))
        waiting(std::nullopt);
}

// The returned function keeps its own copy of the services, so it can serve one tab after another.
// The tab is set before the model is handed over, so that later status changes reach it.
std::function<std::unique_ptr<TabFileBrowser>(TerminalSession&)>
FileBrowserModel::maker(FileBrowserServices services)
{
    return [services](TerminalSession& tab) -> std::unique_ptr<TabFileBrowser> {
        auto model = std::make_unique<FileBrowserModel>(tab.session(), services);
        model->setTab(&tab);
        return model;
    };
}

// ---- Connection ----------------------------------------------------------------------------

std::shared_ptr<RemoteFileClient> FileBrowserModel::makeClient()
{
    // The hooks are called from other threads and may outlive the model, so they hold a pointer
    // that turns null and not this.
    QPointer<FileBrowserModel> self(this);
    FileBrowserServices::ClientHooks hooks;
    hooks.askPassToken = m_token;
    hooks.algorithms = m_services.algorithms;
    hooks.askPassEnvironment = m_services.askPass ? m_services.askPass->clientEnvironment(m_token)
                                                  : QProcessEnvironment::systemEnvironment();
    // The client's threads block here; the model is looked at on the main thread only.
    hooks.ask = [self](const QString& text, bool secret) { return askOnMainThread(self, text, secret); };
    hooks.savedPassword = [self](const QUuid& sessionID) -> std::optional<QString> {
        if (onMainThread())
            return std::nullopt;
        auto answer = std::make_shared<BackgroundAnswer>();
        {
            BackgroundAnswer::Holder holder(answer);
            postToMainThread(self, [holder, sessionID](FileBrowserModel* model) {
                // Returning drops the last holder, which answers none and frees the waiting
                // worker.
                if (!model->m_services.passwordLookup)
                    return;
                model->m_services.passwordLookup(sessionID, model, [holder](std::optional<QString> password) {
                    holder.give(std::move(password));
                });
            });
        }
        return answer->wait();
    };

    // A factory in the services replaces both built-in clients and gets the same hooks.
    if (m_services.makeClient)
        return m_services.makeClient(m_session, hooks);
    // The FTP client asks through the blocking hooks. The SFTP client gets the askpass environment
    // instead, and its questions come back through the handler that connect() registers.
    if (m_session.proto == ConnProtocol::ftp) {
        FTPClient::Options options;
        options.savedPassword = hooks.savedPassword;
        options.settings = m_services.defaults;
        return std::make_shared<FTPClient>(m_session, hooks.ask, std::move(options));
    }
    return std::make_shared<SFTPClient>(m_session, hooks.askPassEnvironment, hooks.algorithms);
}

// True only for the client in use and the latest attempt. A null client, as from an expired weak
// pointer, is never current.
bool FileBrowserModel::isCurrent(const std::shared_ptr<RemoteFileClient>& client, quint64 attempt) const
{
    return client && m_client == client && m_attempt == attempt;
}

// Starts a new attempt and drops the previous client, if there is one. The work goes on in
// callbacks, so the method returns while the status is still connecting.
void FileBrowserModel::connect()
{
    if (m_client) {
        // The old client never reports its own end to the model.
        m_client->setOnDisconnect({});
        m_client->disconnect();
    }
    setStatus(Status::connecting());
    // Each attempt may try the saved password once more.
    m_usedSavedPassword = false;

    if (m_session.proto != ConnProtocol::ftp && m_services.askPass) {
        QPointer<FileBrowserModel> self(this);
        // Registered before the client is made and started, so that its first question already
        // finds the handler.
        m_services.askPass->registerHandler(
            m_token, [self](const AskPassServer::Prompt& prompt, AskPassServer::Reply reply) {
                if (!self) {
                    reply(std::nullopt);
                    return;
                }
                self->answer(prompt, std::move(reply));
            });
        m_registeredAskPass = true;
    }

    std::shared_ptr<RemoteFileClient> client = makeClient();
    // From here on, callbacks that carry a lower number fail isCurrent().
    const quint64 attempt = ++m_attempt;
    QPointer<FileBrowserModel> self(this);
    // The client keeps this callback, so a shared pointer to itself inside would keep it alive for
    // ever; hence the weak one.
    client->setOnDisconnect(
        [self, weak = std::weak_ptr<RemoteFileClient>(client), attempt](const QString& reason) {
            postToMainThread(self, [weak, attempt, reason](FileBrowserModel* model) {
                // An end reported by a client that is no longer this attempt's is old news.
                if (model->isCurrent(weak.lock(), attempt))
                    model->markDisconnected(reason);
            });
        });
    // Stored before connecting, because isCurrent() compares results with this member.
    m_client = client;

    onMainThread(client->connect(), this, [this, client, attempt](RemoteResult<void> connected) {
        // A reconnect or a disconnect may have happened while this result was under way; it must
        // not change the newer state.
        if (!isCurrent(client, attempt))
            return;
        if (!connected) {
            markDisconnected(connected.error().text());
            return;
        }
        onMainThread(
            client->realPath(QStringLiteral(".")), this, [this, client, attempt](RemoteResult<QString> home) {
                if (!isCurrent(client, attempt))
                    return;
                // A server that can't name its home folder still counts as connected; browsing
                // then starts at the root.
                m_remoteHome = home ? *home : QStringLiteral("/");
                setStatus(Status::connected());
                openRemote(m_session.sftpRemotePath.isEmpty() ? m_remoteHome : m_session.sftpRemotePath,
                           false);
            });
    });
}

void FileBrowserModel::disconnectClient()
{
    if (!m_client)
        return;
    // Without its callback the client can't add a reason of its own after "Disconnected".
    m_client->setOnDisconnect({});
    m_client->disconnect();
    // Results of the attempt under way no longer count.
    ++m_attempt;
    markDisconnected(QStringLiteral("Disconnected"));
}

// Hands the change to the main thread, since the status, the prompt and their signals belong
// there.
void FileBrowserModel::clientDisconnected(const QString& reason)
{
    postToMainThread(QPointer<FileBrowserModel>(this),
                     [reason](FileBrowserModel* model) { model->markDisconnected(reason); });
}

void FileBrowserModel::markDisconnected(const QString& reason)
{
    const Status lost = Status::disconnected(reason);
    // The same loss may be reported more than once; a repeat with the same reason stops here.
    if (m_status == lost)
        return;
    setStatus(lost);
    setRemoteLoading(false);
    // Nobody can use the reply any more, and a worker may be blocked on it; none lets it go on.
    finishPrompt(std::nullopt);
}

void FileBrowserModel::setStatus(const Status& status)
{
    // The tab is told on every call, even when the model's own status is unchanged and no signal
    // follows.
    if (m_tab)
        m_tab->setStatus(status);
    if (m_status == status)
        return;
    m_status = status;
    Q_EMIT statusChanged();
}

// ---- Questions ------------------------------------------------------------------------------

void FileBrowserModel::ask(const QString& text, AuthPrompt::Kind kind,
                           std::function<void(std::optional<QString>)> done)
{
    // One question at a time: the newer one wins.
    if (auto older = std::exchange(m_promptContinuation, nullptr))
        older(std::nullopt);
    // Stored only after the older question has had its empty answer, so that the older callback
    // can't take the new continuation with it.
    m_promptContinuation = std::move(done);
    m_prompt = AuthPrompt {QUuid::createUuid(), text, kind};
    Q_EMIT promptChanged();
}

void FileBrowserModel::resolvePrompt(const std::optional<QString>& answer)
{
    finishPrompt(answer);
}

void FileBrowserModel::finishPrompt(const std::optional<QString>& answer)
{
    // The prompt is cleared and announced before the continuation runs. A continuation that asks
    // the next question at once therefore doesn't have it wiped.
    if (m_prompt) {
        m_prompt.reset();
        Q_EMIT promptChanged();
    }
    if (auto waiting = std::exchange(m_promptContinuation, nullptr))
        waiting(answer);
}

// Whether the text is the password question for this session's own login. With user "ann" and host
// "Box", "ann@box's password:" and "(ann@box) Password:" match. "Ann@box's password:" fails on the
// case of the user name, and a question that names another host doesn't match.
bool FileBrowserModel::isOwnPasswordQuestion(const QString& text) const
{
    const QString user = m_session.username.isEmpty() ? localAccountName() : m_session.username;
    const QString own = user + QLatin1Char('@') + m_session.host;
    const QString question = text.trimmed();
    // ssh writes the host in lower case; the user name is taken as it stands.
    auto matches = [&](const QString& form) {
        return question.size() == form.size() && question.compare(form, Qt::CaseInsensitive) == 0
            && question.contains(user);
    };
    return matches(own + QStringLiteral("'s password:"))
        || matches(QLatin1Char('(') + own + QStringLiteral(") Password:"));
}

// Sorts an askpass question by its wording and sends it to the saved password or to the user. Each
// path passes done on, because the asking side waits for exactly that reply.
void FileBrowserModel::answer(const AskPassServer::Prompt& prompt,
                              std::function<void(std::optional<QString>)> done)
{
    const QString lower = prompt.text.toLower();
    const bool secret = lower.contains(QLatin1String("password"))
        || lower.contains(QLatin1String("passphrase")) || lower.contains(QLatin1String("passcode"))
        || lower.contains(QLatin1String("pin"));
    const QString text = prompt.text.trimmed();

    if (prompt.confirm) {
        ask(text, AuthPrompt::Kind::yesNo, [done = std::move(done)](std::optional<QString> answer) {
            // Only "yes" is passed on; "no" and a dismissed prompt both become none.
            done(answer == QStringLiteral("yes") ? answer : std::nullopt);
        });
        return;
    }

    // The yes/no form is tested first, so such a question keeps its buttons even when it mentions
    // a password. The open bracket without its partner also matches "(yes/no/[fingerprint])".
    const AuthPrompt::Kind kind = lower.contains(QLatin1String("(yes/no")) ? AuthPrompt::Kind::yesNo
        : secret                                                           ? AuthPrompt::Kind::secret
                                                                           : AuthPrompt::Kind::text;
    // The saved password answers its own login once per attempt; jump hosts, passphrases and PINs
    // go to the user.
    if (secret && !m_usedSavedPassword && m_session.savePassword && m_services.passwordLookup
        && isOwnPasswordQuestion(prompt.text)) {
        // Set before the lookup starts, so a second question goes to the user, whether it comes
        // during the lookup or after the server refused the saved password.
        m_usedSavedPassword = true;
        const quint64 attempt = m_attempt;
        QPointer<FileBrowserModel> self(this);
        m_services.passwordLookup(
            m_session.id, this,
            [self, attempt, text, kind, done = std::move(done)](std::optional<QString> password) {
                // With nothing stored, the user is asked only while the same attempt is running;
                // otherwise the question ends with none and no prompt appears for a connection
                // already given up.
                if (password) {
                    done(password);
                } else if (self && self->m_attempt == attempt) {
                    self->ask(text, kind, done);
                } else {
                    done(std::nullopt);
                }
            });
        return;
    }
    ask(text, kind, std::move(done));
}

// Blocks the calling worker until the user replies. On the main thread it returns none at once.
std::optional<QString> FileBrowserModel::askFromBackground(const QString& text, bool secret)
{
    if (onMainThread())
        return std::nullopt;
    return askOnMainThread(QPointer<FileBrowserModel>(this), text, secret);
}

// None clears the message. Setting the same text again emits nothing.
void FileBrowserModel::setErrorMessage(const std::optional<QString>& message)
{
    if (m_errorMessage == message)
        return;
    m_errorMessage = message;
    Q_EMIT errorMessageChanged();
}
