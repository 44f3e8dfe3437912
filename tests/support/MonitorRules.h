/*
 * Builds monitor rules in one call and turns a list of them into compact JSON in list order; an
 * empty list gives "[]".
 */
#pragma once

#include "core/monitoring/MonitorRule.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <optional>

// Rules as the monitoring script takes them: one JSON array.
inline QString rulesJSON(const QList<MonitorRule>& rules)
{
    QJsonArray array;
    for (const MonitorRule& rule : rules)
        array.append(rule.toJson());
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

// An absent optional stays absent in the rule, so no pattern and an empty pattern remain different
// cases.
inline MonitorRule rule(const char* name, std::optional<QString> pattern, std::optional<int> maxSeverity,
                        const char* level, std::optional<QString> host = std::nullopt)
{
    MonitorRule r;
    r.name = QString::fromUtf8(name);
    r.pattern = pattern;
    r.maxSeverity = maxSeverity;
    r.level = QString::fromUtf8(level);
    r.host = host;
    return r;
}
