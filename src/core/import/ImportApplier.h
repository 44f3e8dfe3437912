#pragma once

#include "core/model/CommandBar.h"
#include "core/model/CommandItem.h"
#include "core/model/Session.h"
#include "core/platform/SettingKeys.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include <expected>

class ButtonBars;
class CommandLibrary;
class DataStores;
class Defaults;
class SessionLibrary;
class WaitScheduler;

// Adds what an import found to the session library, command library and button bars, after a backup
// of their three store files, and undoes the last import.
//
// A main-thread object built by the application object over the three sub-models (tests build
// their own). Each apply and each undo assigns every one of the three lists once, so each store is
// written once. The last import is kept under the setting `lastImport`.
class ImportApplier : public QObject
{
    Q_OBJECT
public:
    struct Services
    {
        Defaults& defaults;
        // The data folder and its stores; pending writes are finished before the backup copies them.
        DataStores& stores;
        // The time of the import's record and of its backup's name.
        const WaitScheduler& clock;
    };

    static inline const QString& settingKey = settingKeys::lastImport.name;
    static inline const QString backupFolderName = QStringLiteral("Backups");
    static inline const QString backupPrefix = QStringLiteral("before-import-");
    // How many backups are kept, the newest.
    static constexpr int keptBackups = 10;

    ImportApplier(SessionLibrary& sessions, CommandLibrary& commands, ButtonBars& bars, Services services,
                  QObject* parent = nullptr);

    // Backs up the stores, then appends every given session and the bars and commands not saved yet,
    // records the import and gives its summary. When the backup fails nothing is added and the error
    // says so.
    std::expected<QString, QString> applyImport(const QList<Session>& sessions, const QList<CommandBar>& bars,
                                                const QList<CommandItem>& commands, const QString& source,
                                                int needPassword, int cheatSheetsPresent);
    // Removes what the last import added; "" when there is no readable record (which then stays).
    QString undoLastImport();
    bool hasLastImport() const;

    // Copies the three store files into a new "Backups/before-import-<UTC time>" folder (0700, the
    // copies 0600) and keeps the ten newest backups. A store that is missing, or already copied in
    // the same second, is left out; anything else that fails is an error with its reason.
    std::expected<void, QString> backupBeforeImport();

Q_SIGNALS:
    // hasLastImport may have changed.
    void lastImportChanged();

private:
    SessionLibrary& m_sessions;
    CommandLibrary& m_commands;
    ButtonBars& m_bars;
    Services m_services;
};
