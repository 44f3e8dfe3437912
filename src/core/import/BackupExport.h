#pragma once

#include "core/bars/CheatSheet.h"
#include "core/model/CommandBar.h"
#include "core/model/CommandItem.h"
#include "core/model/Session.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <expected>

class ScriptSource;

// The backup file: what goes into it, its proposed name and its text (made by the importer script's
// `backupJSON`, so that the import reads it back).

// Which kinds of data go into a backup; all of them unless the user unticks some.
struct BackupKinds
{
    bool sessions = true;
    bool commands = true;
    bool bars = true;
    bool cheats = true;
};

// The backup object: `app` always; each ticked kind as an array (absent when unticked). Commands
// carry name, group, text and appendEnter; bars name, visible and buttons (label, text, appendEnter),
// a linked button the current text of its command while that exists; only the user's own cheat
// sheets. No ids, delays, colours, links, folders of their own or passwords.
QJsonObject backupObject(const BackupKinds& kinds, const QList<Session>& sessions,
                         const QList<CommandItem>& commands, const QList<CommandBar>& bars,
                         const QList<CheatSheet>& cheatSheets);
// "Vornhelm for Linux " and the version.
QString backupAppText();
// "Vornhelm backup YYYY-MM-DD.vornhelm", by the UTC date.
QString backupFileName(const QDateTime& now);
// The file's text; the reason for the user when the script is missing or gives nothing.
std::expected<QString, QString> backupText(const ScriptSource& scripts, const QJsonObject& backup);
