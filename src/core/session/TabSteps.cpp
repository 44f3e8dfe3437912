#include "core/session/TabSteps.h"

#include "core/model/CommandItem.h"
#include "core/session/ScriptRunner.h"
#include "core/session/TerminalSession.h"

TabSteps::TabSteps(TerminalSession& tab)
    : QObject(&tab)
    , m_tab(tab)
{ }

TabSteps::~TabSteps() = default;

void TabSteps::runSteps(const CommandItem& command)
{
    startSteps(command.title(), command.steps);
}

void TabSteps::startSteps(const QString& name, const QList<CommandStep>& steps)
{
    if (m_script)
        m_script->stop();
    m_script = std::make_shared<ScriptRunner>(name, steps, &m_tab);
    Q_EMIT scriptChanged();
    // Held for the call: nothing the first step does may drop the runner under it.
    const std::shared_ptr<ScriptRunner> script = m_script;
    script->advance();
}

void TabSteps::clearScript()
{
    if (!m_script)
        return;
    m_script->stop();
    m_script.reset();
    Q_EMIT scriptChanged();
}

void TabSteps::receive(const QString& text)
{
    // Held for the call: a tap or the runner itself may replace the tab's run.
    if (const std::shared_ptr<ScriptRunner> script = m_script)
        script->receive(text);
}
