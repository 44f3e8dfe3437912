#pragma once

#include <QSet>
#include <QString>
#include <QUuid>

#include <optional>

// The request that opens the Share Log sheet; the sheet is shown while the application model holds
// one and dismissed by clearing it.
struct ShareLogRequest
{
    QUuid id = QUuid::createUuid();
    QString sessionName;
    // A log file to preselect.
    std::optional<QString> preselect;
    // Standardized paths of session logs that are still being written.
    QSet<QString> recording;

    bool operator==(const ShareLogRequest&) const = default;
};
