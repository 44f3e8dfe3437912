#pragma once

#include "core/app/ButtonBars.h"
#include "core/app/CommandLibrary.h"
#include "core/app/SessionLibrary.h"
#include "core/app/SheetRequests.h"
#include "core/app/TabsAndWindows.h"
#include "core/model/DataStores.h"
#include "core/waitclock/WaitHistoryStore.h"

#include <QObject>
#include <QString>

class Defaults;
class ThemeStore;

// The application's model: a front that builds the sub-models on one settings file and data folder,
// runs the start-up in order and wires what crosses between them and what comes from outside.
//
// A main-thread object. Construction runs the whole start-up (stores, migrations, seeds) and cannot
// fail; problems with the stores become store notices for the user (SheetRequests). The stored
// sub-models write their stores only once start-up has loaded them all.
class AppModel : public QObject
{
    Q_OBJECT
public:
    // Runs the start-up against the given settings and data folder; `formerSettingsPath` is the
    // settings file of the product Vornhelm replaces.
    AppModel(Defaults& defaults, const QString& dataFolder, const QString& formerSettingsPath,
             QObject* parent = nullptr);
    ~AppModel() override;

    // The notice of a store read before the model (a file set aside), and every later one (a failed
    // save), become store notices; each is told once.
    template<typename Store>
    static void takeStoreNotices(SheetRequests& requests, Store& store)
    {
        if (const std::optional<QString> notice = store.takeNotice())
            requests.addStoreNotice(*notice);
        QObject::connect(&store, &Store::noticeRaised, &requests, &SheetRequests::addStoreNotice);
    }

    Defaults& defaults() const { return m_defaults; }
    DataStores& stores() { return m_stores; }
    // True once start-up has loaded every store; gates all store writes.
    bool loaded() const { return m_loaded; }

    SheetRequests& sheetRequests() { return m_sheetRequests; }
    SessionLibrary& sessionLibrary() { return m_sessionLibrary; }
    CommandLibrary& commandLibrary() { return m_commandLibrary; }
    ButtonBars& buttonBars() { return m_buttonBars; }
    TabsAndWindows& tabsAndWindows() { return m_tabsAndWindows; }
    // The finished waits of every session, in the data folder; the default tab maker's tabs record
    // there.
    WaitHistoryStore& waitHistory() { return m_waitHistory; }

    // A colour scheme was renamed or removed: saved sessions, then open tabs using `oldName` take
    // `newName`. The application object connects it to the scheme store.
    void reassignTheme(const QString& oldName, const QString& newName);

private:
    void start(const QString& formerSettingsPath);
    void renameThemes(const QString& flag, const QList<std::pair<QString, QString>>& renames);
    // An existing user (saved sessions before the demo session was added) keeps the look they had.
    void keepDefaultTheme(bool existingUser);
    void seedTemplates();
    void seedDemoSet();

    Defaults& m_defaults;
    DataStores m_stores;
    WaitHistoryStore m_waitHistory;
    bool m_loaded = false;
    // Built in this order and destroyed in reverse: the tabs go first.
    SheetRequests m_sheetRequests;
    SessionLibrary m_sessionLibrary;
    CommandLibrary m_commandLibrary;
    ButtonBars m_buttonBars;
    TabsAndWindows m_tabsAndWindows;
};
