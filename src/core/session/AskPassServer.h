#pragma once

#include <QProcessEnvironment>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

// Answers the questions that SSH clients started without a terminal ask through the executable's
// askpass-helper mode. One listening Unix-domain socket in a private folder (0700, socket 0600, peers
// of another user refused); each connection carries one question for the handler registered under
// the question's token.
//
// Threads: the server is created and used on the main thread. One thread named "askpass" accepts
// connections, reads the requests (each with a read time-out) and refuses bad ones at once; handlers
// are called on the main thread, and their replies are written there. The handler table is guarded
// by a lock, so owners may register and remove handlers at any time from the main thread.
// Failures: a server that cannot listen stays silent (isListening() is false); helpers then fail to
// connect, which the SSH client takes as no answer.
class AskPassServer
{
public:
    struct Prompt
    {
        // The question as the SSH client gave it.
        QString text;
        // A yes/no question rather than a request for text.
        bool confirm = false;

        bool operator==(const Prompt&) const = default;
    };
    // Gives the answer, or none to refuse. Call it once, on the main thread, now or later; a reply
    // that is dropped without being called refuses.
    using Reply = std::function<void(std::optional<QString>)>;
    // Runs on the main thread.
    using Handler = std::function<void(const Prompt&, Reply)>;

    // Listens at the path (a stale file there is removed first).
    explicit AskPassServer(const QString& socketPath,
                           std::chrono::milliseconds readTimeout = std::chrono::seconds(5));
    // Stops the thread and removes the socket file (and the private folder that it made).
    ~AskPassServer();
    AskPassServer(const AskPassServer&) = delete;
    AskPassServer& operator=(const AskPassServer&) = delete;

    // A socket path in a private folder: $XDG_RUNTIME_DIR/vornhelm when that is safe and short
    // enough, else a fresh folder from mkdtemp. Empty when no private folder can be made.
    static QString privateSocketPath();

    const QString& socketPath() const { return m_socketPath; }
    bool isListening() const { return m_listenFd >= 0; }

    // A second registration under the same token replaces the first.
    void registerHandler(const QString& token, Handler handler);
    void removeHandler(const QString& token);

    // The environment for an SSH client process whose questions go to the handler of `token`: this
    // process's environment plus SSH_ASKPASS (the executable), SSH_ASKPASS_REQUIRE=force, DISPLAY (":0"
    // when unset) and the two variables that lead the helper here.
    QProcessEnvironment clientEnvironment(const QString& token, const QString& executable = {}) const;

    struct Table;

private:
    void acceptLoop();
    void handleConnection(int fd);

    QString m_socketPath;
    QString m_ownFolder;
    std::chrono::milliseconds m_readTimeout;
    std::shared_ptr<Table> m_table;
    int m_listenFd = -1;
    int m_wakeRead = -1;
    int m_wakeWrite = -1;
    std::thread m_thread;
};
