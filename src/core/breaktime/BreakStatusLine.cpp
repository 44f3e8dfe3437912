/*
 * Builds the line that sums up the terminal tabs during a break: how many are connected, whether
 * logging is on and since when the user is away.
 */
#include "core/breaktime/BreakStatusLine.h"

#include "core/platform/CountText.h"
#include "core/session/TabLogs.h"
#include "core/session/TerminalSession.h"

#include <QLocale>

QString breakStatusLine(const QList<std::shared_ptr<TerminalSession>>& tabs, const QDateTime& startedAt)
{
    qsizetype connected = 0;
    bool logging = false;
    for (const auto& tab : tabs) {
        if (!tab || !tab->isTerminalTab())
            continue;
        if (tab->status().kind == TerminalSession::Status::Kind::connected)
            ++connected;
        // One logging terminal tab is enough to say "logging on", and it need not be connected.
        logging = logging || tab->logs().isLogging();
    }
    return countText("%n session(s)", connected) + QStringLiteral(" connected · ")
        + (logging ? QStringLiteral("logging on") : QStringLiteral("logging off"))
        + QStringLiteral(" · away since ")
        + QLocale().toString(startedAt.toLocalTime().time(), QLocale::ShortFormat);
}
