#pragma once

#include "core/model/CommandBar.h"
#include "core/model/CommandItem.h"
#include "core/model/Session.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

// What one import found: made by the import engine from the importer script's answer, shown for
// review by the import sheet and applied to the stores from there.
struct ImportResult
{
    struct Skipped
    {
        QString name;
        QString reason;
        bool operator==(const Skipped&) const = default;
    };
    struct CheatSheet
    {
        QString name;
        QString text;
        bool operator==(const CheatSheet&) const = default;
    };

    // The source the script recognised.
    QString source;
    // Each with a new id and savePassword false.
    QList<Session> sessions;
    QList<CommandBar> bars;
    QList<CommandItem> commands;
    QList<Skipped> skipped;
    // How many of the sessions kept a saved password in the source.
    int needPassword = 0;
    QStringList notes;
    QList<CheatSheet> cheatSheets;

    bool operator==(const ImportResult&) const = default;

    // The script's answer read key by key: a missing or ill-typed key keeps its default, a bad
    // element drops itself or its list, and nothing of the answer is taken on trust. Sessions start
    // from `newSession` (a new session as the settings make it); every session, command, bar and
    // button gets a new id.
    static ImportResult fromScriptAnswer(const QJsonObject& answer, const Session& newSession);
};
