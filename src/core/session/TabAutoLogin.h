#pragma once

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

class QObject;
struct Session;
class TerminalSession;
struct TabServices;

// A tab's auto-login: within the first seconds of a connection, answers the username and password
// prompts and plays the session's logon steps, from the saved password and the hidden steps'
// texts that the keyring hands over.
//
// Main thread only; owned by its tab, which restarts it at every connect and hands it every decoded
// output chunk. It types through the tab's `send`.
class TabAutoLogin
{
public:
    static constexpr int recentOutputLimit = 512;
    static constexpr int windowSeconds = 45;

    TabAutoLogin(TerminalSession& tab, const TabServices& services, std::function<void(const QString&)> send);

    // A new connection started at `connectedAt`: forgets what the last one answered, asks the keyring.
    void restart(const QDateTime& connectedAt);
    // A decoded output chunk.
    void output(const QString& text);
    // Output still matters: a username, password or logon step may be due.
    bool listening() const;

    // Reads the session's saved password now (none when the session keeps none) and answers on the
    // main thread while `context` lives.
    void lookUpSavedPassword(QObject* context, std::function<void(std::optional<QString>)> done) const;

    std::optional<QString> password() const { return m_password; }
    int passwordSent() const { return m_passwordSent; }
    bool usernameSent() const { return m_usernameSent; }
    int nextStep() const { return m_nextStep; }
    // Output since the last answer, escape sequences removed, while auto-login still listens.
    QString recentOutput() const { return m_recentOutput; }

private:
    void lookUpPassword();
    // Hidden logon steps keep their text in the keyring; each is fetched at connect.
    void lookUpHiddenSteps();
    const Session& session() const;
    bool withinWindow() const;
    // Whether a password prompt is the session's own (SSH names the account and host it asks for).
    bool ownPasswordPrompt(const QString& tail) const;
    // The answer to what `m_recentOutput` holds now.
    void answerPrompts();

    TerminalSession& m_tab;
    const TabServices& m_services;
    std::function<void(const QString&)> m_send;
    QDateTime m_connectedAt;
    QString m_recentOutput;
    int m_passwordSent = 0;
    bool m_usernameSent = false;
    int m_nextStep = 0;
    std::optional<QString> m_password;
    quint64 m_passwordLookup = 0;
    bool m_passwordPending = false;
    QHash<QUuid, QString> m_stepTexts;
};
