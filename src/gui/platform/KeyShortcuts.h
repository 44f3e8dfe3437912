#pragma once

#include <QKeySequence>

class QKeyEvent;

// The one table of keyboard shortcuts. The design's Command shortcuts become Ctrl+Shift on Linux
// (plain Ctrl+letter belongs to the program in the terminal), Option becomes Alt, Control stays
// Ctrl. On macOS Qt maps Ctrl back to Command, so there the Command shortcuts are Ctrl in Qt terms.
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
};

// The shortcut that selects tab `number` (1...9) of a window.
KeyShortcut selectTabShortcut(int number);

QKeySequence keySequence(KeyShortcut shortcut);
// True when the key event is that shortcut.
bool matchesShortcut(const QKeyEvent* event, KeyShortcut shortcut);
