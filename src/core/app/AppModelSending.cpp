// AppModel: sending text to tabs and running saved commands.
#include "core/app/AppModel.h"

#include "core/commands/Templates.h"
#include "core/platform/Defaults.h"
#include "core/session/TerminalSession.h"

namespace {

// Text only goes to terminal tabs.
bool isTerminalTab(const TerminalSession& tab)
{
    return !tab.fileBrowser() && !tab.webPage() && !tab.isFileTransfer() && !tab.isWeb();
}

} // namespace

QList<std::shared_ptr<TerminalSession>> AppModel::sendTargets(const std::optional<bool>& toAll) const
{
    QList<std::shared_ptr<TerminalSession>> targets;
    if (toAll.value_or(m_sendToAllTabs)) {
        // Connected tabs only; nothing falls back to the selected tab.
        for (const auto& tab : m_tabs) {
            if (tab && tab->status() == TerminalSession::Status::connected())
                targets.append(tab);
        }
    } else if (auto selected = selectedTab(m_activeWindowID)) {
        targets.append(std::move(selected));
    }
    targets.removeIf([](const auto& tab) { return !isTerminalTab(*tab); });
    return targets;
}

void AppModel::sendText(const QString& text, bool appendEnter, int lineDelayMs, int charDelayMs,
                        const std::optional<bool>& toAll, bool focus)
{
    // Each tab schedules its own pieces from now, so the targets are served side by side.
    for (const auto& tab : sendTargets(toAll))
        tab->sendText(text, appendEnter, lineDelayMs, charDelayMs);
    if (focus) {
        if (const auto selected = selectedTab(m_activeWindowID))
            selected->focusTerminal(0);
    }
}

void AppModel::runCommand(const CommandItem& command, const std::optional<bool>& toAll)
{
    if (command.useSteps && !command.steps.isEmpty()) {
        for (const auto& tab : sendTargets(toAll))
            tab->runSteps(command);
        if (const auto selected = selectedTab(m_activeWindowID))
            selected->focusTerminal(0);
        return;
    }

    if (!templateBlankNames(command.text).isEmpty()) {
        // The form needs a terminal to fill in for, even when the text will go to every tab.
        const auto selected = selectedTab(m_activeWindowID);
        if (!selected || !isTerminalTab(*selected))
            return;
        TemplateRequest request;
        request.command = command;
        request.toAll = toAll;
        setFillingTemplate(std::move(request));
        return;
    }

    const int lineDelay = command.lineDelayMs >= 1
        ? command.lineDelayMs
        : int(m_defaults.integer(QStringLiteral("composeLineDelay")));
    const int charDelay = command.charDelayMs >= 1 ? command.charDelayMs
                                                   : int(m_defaults.integer(QStringLiteral("charDelayMs")));
    sendText(command.text, command.appendEnter, lineDelay, charDelay, toAll, true);
}
