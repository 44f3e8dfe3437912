#pragma once

#include <QKeySequence>
#include <QList>

class QKeyEvent;

// The one table of keyboard shortcuts. The design's Command shortcuts become Ctrl+Shift on Linux
// (plain Ctrl+letter belongs to the program in the terminal), Option becomes Alt, Control stays
// Ctrl. On macOS Qt maps Ctrl back to Command, so there the Command shortcuts are Ctrl in Qt terms.
// Where two commands would meet on one key on Linux (⌘K and ⇧⌘K both become Ctrl+Shift+K), the
// Shift command gains Alt, or another letter when Alt is taken too.
enum class KeyShortcut {
    copy,
    paste,
    selectAll,
    find,
    closeTab,
    quickConnect,
    newSession,
    // Menu commands whose keys the toolbar's help texts quote.
    networkAdapters,
    sendToAllTabs,
    toggleCommandManager,
    toggleLogging,
    openCompose,
    // The tabs of a window by position; the ninth is always the last.
    selectTab1,
    selectTab2,
    selectTab3,
    selectTab4,
    selectTab5,
    selectTab6,
    selectTab7,
    selectTab8,
    selectTab9,
    // The File, Session and window commands.
    compareConfigs,
    monitoring,
    newLocalShellTab,
    newWindow,
    saveOutput,
    copyAllOutput,
    importData,
    settings,
    closeWindow,
    reconnect,
    disconnect,
    cloneSession,
    editSessionSettings,
    saveTabToSessionList,
    logSessionAs,
    sendBreak,
    biggerText,
    smallerText,
    defaultTextSize,
    clearScrollback,
    nextTab,
    previousTab,
    // The Compose, View and Commands menus.
    showCommandWindow,
    cheatSheets,
    runOnMany,
    // The first break-time preset.
    breakTime,
    fullScreen,
    // The button bars by position, shown or hidden.
    buttonBar1,
    buttonBar2,
    buttonBar3,
    buttonBar4,
    buttonBar5,
    buttonBar6,
    buttonBar7,
    buttonBar8,
    buttonBar9,
};

// Every entry, in the order above.
QList<KeyShortcut> allKeyShortcuts();

// The shortcut that selects tab `number` (1...9) of a window.
KeyShortcut selectTabShortcut(int number);
// The shortcut that shows or hides button bar `number` (1...9).
KeyShortcut buttonBarShortcut(int number);

QKeySequence keySequence(KeyShortcut shortcut);
// The shortcut and, for a shifted digit or symbol, the same keys as the shifted character (Shift+=
// reaches a program as "+" on a US keyboard where the platform does not report the unshifted key).
QList<QKeySequence> keySequences(KeyShortcut shortcut);
// True when the key event is that shortcut.
bool matchesShortcut(const QKeyEvent* event, KeyShortcut shortcut);
// True when the key event is any shortcut of the table (the terminal lets those through).
bool matchesAnyShortcut(const QKeyEvent* event);
