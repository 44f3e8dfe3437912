#pragma once

#include "core/import/ImportApplier.h"
#include "gui/platform/MenuRows.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class AppModel;
class QMainWindow;
class QMenu;
class QMenuBar;
class TerminalSession;

// The menu bar of every main window: File, Edit, View, Session, Compose, Commands, Window and Help,
// from one description of each menu. Titles and enabled states are worked out from the model when a menu is
// about to show and whenever the active window's selected tab (or what it depends on) changes, so that keys
// of disabled items fall through to the terminal. Items act on the active window's selected tab as it is when
// chosen, and do nothing when it is gone.
//
// Main thread. Made once by the application object; each main window gets its own QMenuBar
// (owned by the window). Items whose window, sheet or feature (MenuFeatures) nobody has registered
// yet are disabled. A menu whose rows change in number (tabs, bars) is drawn again; otherwise its
// items are brought up to date in place, so that their keys keep working while it is closed.
class AppCommands : public QObject
{
    Q_OBJECT
public:
    struct Hooks
    {
        // Quits the application.
        std::function<void()> quit;
        // Checks for updates on the user's request; "Check for Updates…" is disabled without it.
        std::function<void()> checkForUpdates;
        // Shows an application alert; a message box over the active window when empty.
        std::function<void(const QString& title, const QString& text)> alert;
        // Applies and undoes imports; "Undo Last Import" is disabled without it.
        QPointer<ImportApplier> imports;
        // File ▸ FTP / TFTP Server…: shows the servers' window; the item is disabled without it.
        std::function<void()> showServers;
        // Help ▸ Share Vornhelm…: offers a recommendation of the application over the window;
        // the item is disabled without it.
        std::function<void(QWidget* window)> shareApp;
    };

    explicit AppCommands(AppModel& model, Hooks hooks = {}, QObject* parent = nullptr);
    ~AppCommands() override;

    // Gives the window its menu bar; the window's own actions give up keys that a menu item holds.
    QMenuBar* install(QMainWindow& window);

    // The menus' rows as they are now; `window` is the window whose bar shows them.
    QList<MenuRow> fileRows(QWidget* window);
    QList<MenuRow> editRows();
    QList<MenuRow> viewRows(QWidget* window);
    QList<MenuRow> sessionRows();
    QList<MenuRow> composeRows();
    QList<MenuRow> commandsRows();
    QList<MenuRow> windowRows();
    QList<MenuRow> helpRows();

    // Recomputes every bar's titles and enabled states.
    void refresh();

private:
    std::shared_ptr<TerminalSession> selectedTab() const;
    // The active main window, what dialogs open over.
    QWidget* activeWindowWidget() const;
    void importHostsFromSSHConfig();
    void followSelectedTab();

    AppModel& m_model;
    Hooks m_hooks;
    struct Bar;
    QList<std::shared_ptr<Bar>> m_bars;
    QPointer<TerminalSession> m_watched;
    QList<QMetaObject::Connection> m_tabWatch;
};
