#pragma once

#include "core/import/ImportResult.h"
#include "core/import/NetBoxForm.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

class CheatStore;
class Defaults;
class ImportApplier;
class ScriptSource;
class SessionLibrary;

// The state of the import sheet and what its buttons do, free of widgets: the chosen files read in
// the background, the result under review with its ticks, the message of the "Import" alert.
//
// A main-thread object made for each opening of the sheet. Reading runs on the global thread pool;
// its result comes back to this object on the main thread (dropped when the sheet has gone).
class ImportSheetState : public QObject
{
    Q_OBJECT
public:
    struct Services
    {
        const ScriptSource& scripts;
        // New sessions start from the settings as they are when reading starts; the NetBox form
        // keeps its own settings there.
        Defaults& defaults;
        SessionLibrary& sessions;
        ImportApplier& applier;
        CheatStore& cheats;
        // Where ~/.ssh/config and the SecureCRT folder are looked for.
        QString homeFolder;
        // The NetBox token in the keyring, and how the NetBox client connects.
        NetBoxForm::TokenStore netboxTokens {};
        NetBoxClient::Settings netboxClient {};
    };

    // The terminals of the "From another terminal" menu, in order.
    static const QStringList& terminals();

    explicit ImportSheetState(Services services, QObject* parent = nullptr);

    // --- View state.
    const std::optional<ImportResult>& result() const { return m_result; }
    const QSet<QUuid>& picked() const { return m_picked; }
    bool takeBars() const { return m_takeBars; }
    bool takeCommands() const { return m_takeCommands; }
    const std::optional<QString>& done() const { return m_done; }
    bool finished() const { return m_finished; }
    bool busy() const { return m_busy; }
    bool showNetBox() const { return m_showNetBox; }
    const QString& source() const { return m_source; }

    void setTicked(const QUuid& id, bool ticked);
    void tickAll();
    void untickAll();
    void setTakeBars(bool on);
    void setTakeCommands(bool on);
    void setSource(const QString& terminal);
    void setShowNetBox(bool on);
    // The NetBox page's form, made with the sheet; "Back" and its result come back here.
    NetBoxForm& netBox() { return *m_netBox; }
    // Back to the start page; the ticks and flags stay.
    void back();
    // The alert was closed: true when the sheet closes with it.
    bool dismissAlert();

    // --- Reading.
    void readFiles(const QStringList& locations);
    // ~/.ssh/config, whether it exists or not; its sessions stay ticked even when they run local
    // commands (the user wrote them).
    void readSSHConfig();
    void takeFileResult(const ImportResult& result);
    void takeNetBoxResult(const ImportResult& result);
    // "~/.vandyke/SecureCRT/Config", then "~/.vandyke/Config", when it holds "Sessions".
    std::optional<QString> findSecureCRTFolder() const;
    // The folder "Choose File…" reads without a panel, when there is one.
    std::optional<QString> terminalShortcut() const;
    QString terminalHint() const;

    // --- Importing.
    // Import is enabled: sessions ticked, or bars or commands taken.
    bool canImport() const;
    void importTicked();
    void undoImport();
    bool hasLastImport() const;

    // --- The preview.
    QString title() const;
    QString tickLine() const;
    bool isSaved(const Session& session) const;
    // Commands this session would run on this computer (ProxyCommand…); empty for most.
    static QStringList localCommands(const Session& session);
    // The result's sessions by folder, folders in name order; indices into the result's sessions.
    QList<std::pair<QString, QList<qsizetype>>> sections() const;
    QString barsLabel() const;
    QString commandsLabel() const;
    QStringList notImportedLines() const;

    // The CSV template of "Download CSV Template…".
    static QByteArray csvTemplate();

Q_SIGNALS:
    void changed();

private:
    void setDone(const QString& text);

    Services m_services;
    NetBoxForm* m_netBox;
    std::optional<ImportResult> m_result;
    QSet<QUuid> m_picked;
    bool m_takeBars = true;
    bool m_takeCommands = true;
    std::optional<QString> m_done;
    bool m_finished = false;
    bool m_busy = false;
    bool m_showNetBox = false;
    QString m_source = QStringLiteral("SecureCRT");
    // The result being read or held comes from the user's own ~/.ssh/config.
    bool m_ownConfig = false;
    bool m_readingOwnConfig = false;
    // Sessions of the result that run commands on this computer and started unticked.
    int m_localUnticked = 0;
};
