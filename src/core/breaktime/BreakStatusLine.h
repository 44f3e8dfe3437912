#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <memory>

class TerminalSession;

// The away sign's line of facts: how many terminal tabs are connected (file-transfer and web tabs
// do not count), whether any of them is writing a session log, and since when the user is away, as
// the locale's short time of day: "2 sessions connected · logging off · away since 14:05".
QString breakStatusLine(const QList<std::shared_ptr<TerminalSession>>& tabs, const QDateTime& startedAt);
