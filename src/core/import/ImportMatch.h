#pragma once

#include "core/import/ImportResult.h"
#include "core/model/CommandBar.h"
#include "core/model/CommandItem.h"
#include "core/model/Session.h"

#include <QList>
#include <QSet>
#include <QString>

class CheatStore;

// How an import tells what is already saved. Texts compare exactly.

// The bar's name, then per button U+0001, label, "=" and text: visibility, colours, delays and
// appendEnter play no part.
QString barMatchKey(const CommandBar& bar);
// Group, U+0001, name, U+0001, text.
QString commandMatchKey(const CommandItem& command);
// The session identity: "serial|" and the device lower-cased; else protocol ("ssh" for sftp too),
// host, user (both trimmed, lower-cased) and port joined by "|".
QString importMatchKey(const Session& session);
QSet<QString> existingSessionKeys(const QList<Session>& saved);

// Adds the imported cheat sheets to the store: a pair whose name and text equal a stored sheet's is
// left out and counted; every other one becomes a new sheet of the user's. Gives the count.
int addImportedCheatSheets(const QList<ImportResult::CheatSheet>& pairs, CheatStore& store);
