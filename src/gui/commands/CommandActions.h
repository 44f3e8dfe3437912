#pragma once

#include "core/model/CommandItem.h"
#include "gui/platform/MenuRows.h"

#include <QList>
#include <QSet>
#include <QString>

#include <functional>

class ButtonBars;
class CommandLibrary;
class CommandPanelState;
class Defaults;
class SheetRequests;
class TabsAndWindows;

// What the user does to saved commands and groups from the Commands panel besides dragging: the
// lists' context menu, double-click, the Delete key, the action bar, the Add and More menus, and
// the commits of the group dialog and the delete confirmation. Menus are described as rows that
// capture the values of the moment they were built.
//
// Main thread. Everything passed in must outlive it. Items that open the command editor are
// disabled until some window can show that sheet.
class CommandActions
{
public:
    CommandActions(CommandPanelState& state, Defaults& defaults, CommandLibrary& library, ButtonBars& bars,
                   TabsAndWindows& tabs, SheetRequests& sheets);

    QList<MenuRow> menuRows(const QSet<QString>& ids);
    QList<MenuRow> addMenuRows();
    QList<MenuRow> moreMenuRows();

    // Double-click: a lone group opens or closes; otherwise the commands among the rows run in
    // library order, to the tabs the all-tabs switch picks.
    void activate(const QSet<QString>& ids);
    // The Delete key: selected commands go at once; else a selected group asks first.
    void deleteSelection();
    void duplicate(const CommandItem& command);
    void deleteCommands(const QList<CommandItem>& commands);
    void moveToGroup(const QList<CommandItem>& commands, const QString& path);

    // The action bar.
    bool canSend() const;
    bool canEdit() const;
    void sendSelection();
    void editSelection();
    bool canOpenEditor() const;
    void newCommand();

    // What "Import Commands…" and "Export Commands…" do; the items are off until the panel sets them.
    std::function<void()> importCommands;
    std::function<void()> exportCommands;

    // The dialogs' confirming buttons.
    void commitGroupDialog();
    void confirmDeleteGroup();
    int deletingGroupCount() const;

private:
    QList<MenuRow> groupMenu(const QString& path);
    QList<MenuRow> commandMenu(const CommandItem& command);
    QList<MenuRow> commandsMenu(const QList<CommandItem>& commands);
    MenuRow moveToGroupMenu(const QList<CommandItem>& commands);
    MenuRow addToBarMenu(const CommandItem& command);
    void edit(const CommandItem& command);

    CommandPanelState& m_state;
    Defaults& m_defaults;
    CommandLibrary& m_library;
    ButtonBars& m_bars;
    TabsAndWindows& m_tabs;
    SheetRequests& m_sheets;
};
