#pragma once

#include "core/model/CommandStep.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

// A saved command of the command library: a named text in a "/"-path group, typed into terminal
// tabs as text with delays, or played as prompt-waiting steps.
struct CommandItem
{
    QUuid id = QUuid::createUuid();
    QString name;
    QString group = QStringLiteral("General");
    QString text;
    bool appendEnter = true;
    int lineDelayMs = 0;
    int charDelayMs = 0;
    // Gets a button on the default bar built when no bar store exists.
    bool inButtonBar = false;
    // Run `steps` instead of typing `text`.
    bool useSteps = false;
    QList<CommandStep> steps;

    bool operator==(const CommandItem&) const = default;

    // The name when it is not blank, else the first non-blank line of what the command types, else
    // "(empty command)".
    QString title() const;

    // All ten keys.
    QJsonObject toJson() const;
    // Tolerant: a missing, null or ill-typed field takes its fallback. nullopt only when the value
    // is not a JSON object.
    static std::optional<CommandItem> fromJson(const QJsonValue& value);
};

size_t qHash(const CommandItem& command, size_t seed = 0);
