#pragma once

#include "core/model/CommandItem.h"
#include "core/model/FolderedList.h"
#include "core/model/Session.h"

// Sessions: folders compare normalised, a deleted folder's sessions go to its parent, and there is
// always at least the folder "Sessions".
template<>
struct FolderRules<Session>
{
    static QString& folder(Session& s) { return s.folder; }
    static const QString& folder(const Session& s) { return s.folder; }
    static QString sortKey(const Session& s) { return s.name; }
    static constexpr bool compareAsStored = false;
    static constexpr bool deleteKeepsItems = true;
    static std::optional<QString> defaultFolder() { return QStringLiteral("Sessions"); }
};

// Command groups: renaming, deleting and counting compare the group exactly as stored, a deleted
// group takes its commands with it, and there is no default group.
template<>
struct FolderRules<CommandItem>
{
    static QString& folder(CommandItem& c) { return c.group; }
    static const QString& folder(const CommandItem& c) { return c.group; }
    static QString sortKey(const CommandItem& c) { return c.title(); }
    static constexpr bool compareAsStored = true;
    static constexpr bool deleteKeepsItems = false;
    static std::optional<QString> defaultFolder() { return std::nullopt; }
};

using SessionFolders = FolderedList<Session>;
using CommandGroups = FolderedList<CommandItem>;
