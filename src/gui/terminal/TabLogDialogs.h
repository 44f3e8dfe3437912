#pragma once
// The file dialogs of a terminal tab's menu: "Log Session As" and "Save Session Output".
//
// Main thread. Each opens a window-modal save dialog over `parent`'s window with open() and
// returns it; the dialog deletes itself when it closes. The tab is held through a QPointer, so a
// tab closed while its dialog is up makes the answer do nothing. Cancelling does nothing. Log
// failures become notice lines in the tab's terminal; a failed save is shown in an alert.
class QFileDialog;
class QWidget;
class TerminalSession;

// Proposes the session's log name in its log folder; the chosen file is logged to, and appended
// to when it exists.
QFileDialog* logSessionAs(TerminalSession& tab, QWidget* parent);

// Proposes a ".txt" name in the log folder; the tab's terminal text replaces the chosen file.
QFileDialog* saveOutputAs(TerminalSession& tab, QWidget* parent);
