#pragma once

#include "core/compare/CompareState.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <utility>

class Defaults;
class QCheckBox;
class QLabel;
class QMessageBox;
class QPushButton;
class QStackedWidget;
class QTableView;
class QToolButton;
class ScriptSource;
class TabsAndWindows;
class TerminalSession;

// The Compare Configs window: a Before and an After, each from a file (a saved config or log) or
// the last "show running-config" listing in an open terminal tab; Compare shows the counts and both
// sides line by line, changed pieces marked, with Only changes, Next Change, Save Report… and Clear.
// The state is a CompareState of its own; nothing is stored.
//
// Main thread.
class CompareConfigsWindow : public QWidget
{
    Q_OBJECT
public:
    static inline const QString windowID = QStringLiteral("compare-configs");

    struct Services
    {
        TabsAndWindows& tabs;
        const Defaults& defaults;
        const ScriptSource& scripts;
        // A file to open, starting in this folder; empty when cancelled. A file dialog when empty.
        std::function<QString(QWidget* parent, const QString& folder)> chooseFile;
        // Where to save the report; empty when cancelled. A save dialog when empty.
        std::function<QString(QWidget* parent, const QString& proposed)> chooseSaveFile;
        // Runs a comparison; the diff script when empty (benchmarks hand in their own rows).
        CompareState::Runner runner;
    };

    explicit CompareConfigsWindow(Services services, QWidget* parent = nullptr);

    CompareState& state() { return m_state; }
    QToolButton* sideButton(CompareState::Which which) const;
    QLabel* lineCountLabel(CompareState::Which which) const;
    QPushButton* compareButton() const { return m_compare; }
    QLabel* placeholderLabel() const { return m_placeholder; }
    QLabel* countsLabel() const { return m_counts; }
    QCheckBox* ignoreNoiseBox() const { return m_ignoreNoise; }
    QCheckBox* onlyChangesBox() const { return m_onlyChanges; }
    QPushButton* nextChangeButton() const { return m_next; }
    QPushButton* saveReportButton() const { return m_save; }
    QPushButton* clearButton() const { return m_clear; }
    QTableView* rowsView() const { return m_table; }
    bool showsResult() const;
    // The tabs offered in the side menus: terminal tabs, in order.
    QList<std::shared_ptr<TerminalSession>> offeredTabs() const;

private:
    void refresh();
    void fillMenu(CompareState::Which which);
    void pickFile(CompareState::Which which);
    void saveReport();
    void centreRow(qint64 rowID);

    Services m_services;
    CompareState m_state;
    QToolButton* m_side[2] {};
    QLabel* m_lines[2] {};
    QPushButton* m_compare = nullptr;
    QStackedWidget* m_body = nullptr;
    QLabel* m_placeholder = nullptr;
    QLabel* m_counts = nullptr;
    QCheckBox* m_ignoreNoise = nullptr;
    QCheckBox* m_onlyChanges = nullptr;
    QPushButton* m_next = nullptr;
    QPushButton* m_save = nullptr;
    QPushButton* m_clear = nullptr;
    QTableView* m_table = nullptr;
    class RowsModel* m_rows = nullptr;
    QMessageBox* m_alert = nullptr;
};
