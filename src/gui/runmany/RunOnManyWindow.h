#pragma once

#include "core/model/CommandItem.h"
#include "core/model/Session.h"
#include "core/runmany/RunOnManyModel.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>

class CommandLibrary;
class QCheckBox;
class QLabel;
class QMessageBox;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QStackedWidget;
class QTableView;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class SessionLibrary;

// The Run on Many window: saved devices ticked by folder in a picker, the commands and the run's
// options beside it; then, while a run goes on and after it, the engine's rows with Stop, the
// results folder and New Run. The run itself is the engine's (`RunOnManyModel`); the window keeps
// only its view state (ticks, commands, options), which a new window starts afresh.
//
// Main thread. Another feature ticks devices in advance through the engine's `preselect`: the
// window takes it over (replacing its ticks) when shown and whenever it changes while open. The
// engine's `pendingRunCommands`, when set, become the commands each time the window shows.
class RunOnManyWindow : public QWidget
{
    Q_OBJECT
public:
    static inline const QString windowID = QStringLiteral("run-on-many");

    struct Services
    {
        RunOnManyModel& run;
        SessionLibrary& sessions;
        CommandLibrary& commands;
        // Shows this file selected in the file manager (revealInFileManager when empty).
        std::function<void(const QString& path)> reveal;
    };

    explicit RunOnManyWindow(Services services, QWidget* parent = nullptr);

    // The sessions the picker offers: ssh, telnet, raw and serial, in the library's order.
    static QList<Session> eligibleSessions(const QList<Session>& sessions);
    struct Group
    {
        QString path;
        QList<Session> sessions;
    };
    // Eligible sessions by normalised folder path ("" for the top level), paths in code-point order.
    static QList<Group> sessionGroups(const QList<Session>& sessions);
    // The commands text as lines: split at every line break, trimmed of spaces and tabs, blanks dropped.
    static QStringList commandLines(const QString& text);
    // The commands text with one library command appended on a line of its own.
    static QString withLibraryCommand(const QString& text, const CommandItem& command);
    // "Running… 3 of 5 done" while running, else "2 of 5 OK".
    static QString headline(const QList<RunOnManyRow>& rows, bool running);
    // Library commands the menu offers (those that run steps are left out), with their titles.
    static QList<std::pair<QString, CommandItem>> libraryChoices(const QList<CommandItem>& commands);

    QSet<QUuid> picked() const { return m_picked; }
    void setPicked(const QSet<QUuid>& ids);
    QString commands() const;
    void setCommands(const QString& text);
    void addFromLibrary(const CommandItem& command);
    // Run: at once when every command only shows state, else after the confirmation.
    void runPressed();
    bool showsRunView() const;

    QTreeWidget* deviceTree() const { return m_tree; }
    QLabel* selectedLabel() const { return m_selected; }
    QPlainTextEdit* commandEditor() const { return m_editor; }
    QToolButton* libraryButton() const { return m_library; }
    QCheckBox* pagingOffBox() const { return m_pagingOff; }
    QSpinBox* atOnceBox() const { return m_atOnce; }
    QSpinBox* timeoutBox() const { return m_timeout; }
    QCheckBox* closeTabsBox() const { return m_closeTabs; }
    QPushButton* runButton() const { return m_run; }
    // The open confirmation, or null.
    QMessageBox* confirmation() const { return m_confirm; }
    QLabel* headlineLabel() const { return m_headline; }
    QPushButton* stopButton() const { return m_stop; }
    QPushButton* openResultsButton() const { return m_openResults; }
    QPushButton* newRunButton() const { return m_newRun; }
    QTableView* rowsTable() const { return m_table; }
    QLabel* writeErrorLabel() const { return m_writeError; }

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QWidget* buildSetup();
    QWidget* buildRunView();
    void rebuildTree();
    void syncTicks();
    void itemChanged(QTreeWidgetItem* item);
    void fillLibraryMenu();
    void takePreselect();
    void updateRunEnabled();
    void updateFace();
    void updateRunView();
    void startRun();

    Services m_services;
    QSet<QUuid> m_picked;
    bool m_syncing = false;

    QStackedWidget* m_faces = nullptr;
    QTreeWidget* m_tree = nullptr;
    QLabel* m_selected = nullptr;
    QPlainTextEdit* m_editor = nullptr;
    QToolButton* m_library = nullptr;
    QCheckBox* m_pagingOff = nullptr;
    QSpinBox* m_atOnce = nullptr;
    QSpinBox* m_timeout = nullptr;
    QCheckBox* m_closeTabs = nullptr;
    QPushButton* m_run = nullptr;
    QMessageBox* m_confirm = nullptr;
    QLabel* m_headline = nullptr;
    QPushButton* m_stop = nullptr;
    QPushButton* m_openResults = nullptr;
    QPushButton* m_newRun = nullptr;
    QTableView* m_table = nullptr;
    QLabel* m_writeError = nullptr;
};
