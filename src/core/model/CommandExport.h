#pragma once

#include "core/model/CommandItem.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QStringList>

#include <expected>
#include <optional>

// The command export document: every group path of the library (empty groups included) and the
// commands.
struct CommandExport
{
    QStringList groups;
    QList<CommandItem> commands;

    bool operator==(const CommandExport&) const = default;

    // Exactly the keys "groups" and "commands".
    QJsonObject toJson() const;
    // Strict: both keys present, `groups` all texts, every command an object.
    static std::optional<CommandExport> fromJson(const QJsonValue& value);
};

// The rows of a command CSV file (columns name, group, text; an optional header row whose first
// cell is "name"), in row order. Never fails: unbalanced quotes run to the end of the text and
// rows that are too short or lack a text are skipped.
QList<CommandItem> parseCommandCSV(const QString& text);

// What a command file holds, before it is merged into the library.
struct CommandFileContents
{
    QStringList groups;
    QList<CommandItem> commands;
};

struct CommandFileError
{
    QString message;
};

// Reads a command file by its name: "csv" (any letter case) as CSV with invalid UTF-8 repaired;
// anything else as an export document, else as a plain JSON list of commands. The error of the
// list attempt is the one reported.
std::expected<CommandFileContents, CommandFileError> readCommandFile(const QByteArray& bytes,
                                                                     const QString& fileName);
