#pragma once

#include "core/model/CommandStep.h"

#include <QList>
#include <QObject>
#include <QString>

#include <memory>

struct CommandItem;
class ScriptRunner;
class TerminalSession;

// A tab's steps runs: the latest run (running or ended) stays until dismissed or replaced.
//
// Main thread only; owned by its tab (a child of it), which hands it every decoded output chunk.
class TabSteps : public QObject
{
    Q_OBJECT
public:
    explicit TabSteps(TerminalSession& tab);
    ~TabSteps() override;

    // The latest run, or none.
    std::shared_ptr<ScriptRunner> script() const { return m_script; }
    // Stops a run that is still going, then starts the command's steps as the tab's new run.
    void runSteps(const CommandItem& command);
    // Starts a run of `steps` named `name` the same way (callers that hold a copy of the steps).
    void startSteps(const QString& name, const QList<CommandStep>& steps);
    // The status chip's Dismiss: forgets the run (a running one is stopped first).
    void clearScript();

    // From the tab: a decoded output chunk.
    void receive(const QString& text);

Q_SIGNALS:
    void scriptChanged();

private:
    TerminalSession& m_tab;
    std::shared_ptr<ScriptRunner> m_script;
};
