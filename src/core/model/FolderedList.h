#pragma once

#include "core/model/NameOrder.h"
#include "core/model/SessionPaths.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <algorithm>
#include <optional>
#include <utility>

// A folder tree as lists show it: the direct child folders of each folder ("" holds the top level),
// the records filed in each folder (indices into the record list, in its order), and the number of
// records in each folder and below it (absent reads as 0).
struct FolderTree
{
    QHash<QString, QStringList> childrenByParent;
    QHash<QString, QList<qsizetype>> itemsByFolder;
    QHash<QString, int> countByFolder;
};

// What differs between the folder trees of records; specialised in FolderRules.h.
template<typename T>
struct FolderRules;

// The folder tree of a list of records ("/"-separated paths) plus the folders saved empty: a pure
// value algebra. It reads the two lists it is given (which must outlive it) and returns the lists an
// operation assigns; the owner publishes and stores them through its setters.
template<typename T, typename Rules = FolderRules<T>>
class FolderedList
{
public:
    // The lists an operation assigns, items first; an operation assigns each of them once, even when
    // nothing changed, and none when it does nothing.
    struct Change
    {
        std::optional<QList<T>> items;
        std::optional<QStringList> folders;
    };

    FolderedList(const QList<T>& items, const QStringList& savedFolders)
        : m_items(items)
        , m_saved(savedFolders)
    { }

    // Every folder in use or saved, with all ancestors, sorted for people (the default folder when
    // there is none at all).
    QStringList allFolders() const
    {
        QStringList entries;
        entries.reserve(m_items.size() + m_saved.size());
        for (const T& item : m_items)
            entries.append(Rules::folder(item));
        entries += m_saved;
        if (entries.isEmpty() && Rules::defaultFolder())
            entries.append(*Rules::defaultFolder());
        // Many records share a folder: each distinct text is split once.
        QSet<QString> paths;
        QSet<QString> seen;
        for (const QString& entry : std::as_const(entries)) {
            if (seen.contains(entry))
                continue;
            seen.insert(entry);
            QString path;
            for (const QString& part : folderPathComponents(entry)) {
                path = path.isEmpty() ? part : path + QLatin1Char('/') + part;
                paths.insert(path);
            }
        }
        QStringList sorted(paths.begin(), paths.end());
        nameorder::sort(sorted);
        return sorted;
    }

    // The tree of `folders` (allFolders(), in its order) with the records filed by their normalised
    // folder. Records whose folder has no parts are filed under `home`, which is then listed too.
    static FolderTree tree(const QList<T>& items, QStringList folders, const QString& home)
    {
        FolderTree tree;
        // Libraries have many records in few folders: each folder text is looked up once per record
        // and normalised once; records and counts go to a slot per normalised folder.
        QHash<QString, int> slotOfText;
        QHash<QString, int> slotOfKey;
        QStringList slotKeys;
        QList<QList<qsizetype>> slotItems;
        for (qsizetype i = 0; i < items.size(); ++i) {
            const QString& folder = Rules::folder(items[i]);
            auto found = slotOfText.constFind(folder);
            if (found == slotOfText.cend()) {
                QString key = normalizedFolderPath(folder);
                if (key.isEmpty())
                    key = home;
                auto slot = slotOfKey.constFind(key);
                if (slot == slotOfKey.cend()) {
                    slot = slotOfKey.insert(key, int(slotKeys.size()));
                    slotKeys.append(key);
                    slotItems.append(QList<qsizetype>());
                }
                found = slotOfText.insert(folder, *slot);
            }
            slotItems[*found].append(i);
        }
        QHash<QString, int> direct;
        for (qsizetype slot = 0; slot < slotKeys.size(); ++slot) {
            direct.insert(slotKeys[slot], int(slotItems[slot].size()));
            tree.itemsByFolder.insert(slotKeys[slot], std::move(slotItems[slot]));
        }
        if (direct.contains(home) && !folders.contains(home)) {
            QCollator& c = nameorder::collator();
            auto at
                = std::lower_bound(folders.begin(), folders.end(), home,
                                   [&c](const QString& a, const QString& b) { return c.compare(a, b) < 0; });
            folders.insert(at, home);
        }
        for (const QString& path : std::as_const(folders)) {
            const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
            tree.childrenByParent[slash < 0 ? QString() : path.left(slash)].append(path);
        }
        // Every leading run of a folder's parts counts its records.
        for (auto it = direct.cbegin(); it != direct.cend(); ++it) {
            const QString& key = it.key();
            qsizetype from = 0;
            while (true) {
                const qsizetype slash = key.indexOf(QLatin1Char('/'), from);
                tree.countByFolder[slash < 0 ? key : key.left(slash)] += it.value();
                if (slash < 0)
                    break;
                from = slash + 1;
            }
        }
        return tree;
    }

    // The records in the folder and its subfolders.
    qsizetype countUnder(const QString& path) const
    {
        return std::count_if(m_items.begin(), m_items.end(),
                             [&path](const T& item) { return liesIn(ruleFolder(item), path); });
    }

    // Records a new, possibly empty, folder (normalised); nothing when it exists in any form.
    Change addFolder(const QString& path) const
    {
        const QString p = normalizedFolderPath(path);
        if (p.isEmpty() || allFolders().contains(p))
            return {};
        return {std::nullopt, m_saved + QStringList {p}};
    }

    // Renames or moves a folder with everything inside it; merges into an existing folder. Nothing
    // when the new path is empty, the same, or inside the old one.
    Change renameFolder(const QString& oldPath, const QString& newPath) const
    {
        const QString n = normalizedFolderPath(newPath);
        if (n.isEmpty() || n == oldPath || n.startsWith(oldPath + QLatin1Char('/')))
            return {};
        const qsizetype k = oldPath.size();
        QList<T> items = m_items;
        for (T& item : items) {
            const QString f = ruleFolder(item);
            if (liesIn(f, oldPath))
                Rules::folder(item) = n + f.mid(k);
            else if (!Rules::compareAsStored)
                Rules::folder(item) = f;
        }
        QStringList folders;
        for (const QString& entry : m_saved)
            folders.append(liesIn(entry, oldPath) ? n + entry.mid(k) : entry);
        folders.append(n);
        folders.removeDuplicates();
        return {std::move(items), std::move(folders)};
    }

    // Removes a folder and its subfolders, with their records or moving them to the parent (the
    // default folder at the top), as the rules say.
    Change deleteFolder(const QString& path) const
    {
        QList<T> items = m_items;
        if constexpr (Rules::deleteKeepsItems) {
            QStringList parts = folderPathComponents(path);
            QString parent = Rules::defaultFolder().value_or(QString());
            if (parts.size() >= 2) {
                parts.removeLast();
                parent = parts.join(QLatin1Char('/'));
            }
            for (T& item : items) {
                if (liesIn(ruleFolder(item), path))
                    Rules::folder(item) = parent;
            }
        } else {
            items.removeIf([&path](const T& item) { return liesIn(ruleFolder(item), path); });
        }
        QStringList folders = m_saved;
        folders.removeIf([&path](const QString& entry) { return liesIn(entry, path); });
        return {std::move(items), std::move(folders)};
    }

    // Puts the records into the folder (normalised), after its last record.
    Change moveToFolder(const QSet<QUuid>& ids, const QString& path) const
    {
        const QString t = normalizedFolderPath(path);
        if (t.isEmpty())
            return {};
        auto [moved, rest] = takeOut(ids, t);
        qsizetype at = rest.size();
        for (qsizetype i = rest.size() - 1; i >= 0; --i) {
            if (normalizedFolderPath(Rules::folder(rest[i])) == t) {
                at = i + 1;
                break;
            }
        }
        for (qsizetype i = 0; i < moved.size(); ++i)
            rest.insert(at + i, moved[i]);
        return {std::move(rest), std::nullopt};
    }

    // Drag and drop: puts the records just before or after the target, in its folder.
    Change moveBeside(const QSet<QUuid>& ids, const T& target, bool after) const
    {
        if (ids.contains(target.id))
            return {};
        auto [moved, rest] = takeOut(ids, Rules::folder(target));
        if (moved.isEmpty())
            return {};
        qsizetype at = rest.size();
        for (qsizetype i = 0; i < rest.size(); ++i) {
            if (rest[i].id == target.id) {
                at = i + (after ? 1 : 0);
                break;
            }
        }
        for (qsizetype i = 0; i < moved.size(); ++i)
            rest.insert(at + i, moved[i]);
        return {std::move(rest), std::nullopt};
    }

    // Sorts the records of exactly that folder by the rules' key, in place among the others.
    Change sortFolder(const QString& path) const
    {
        const QString t = normalizedFolderPath(path);
        QList<qsizetype> positions;
        QList<T> members;
        for (qsizetype i = 0; i < m_items.size(); ++i) {
            if (normalizedFolderPath(Rules::folder(m_items[i])) == t) {
                positions.append(i);
                members.append(m_items[i]);
            }
        }
        nameorder::stableSort(members, [](const T& item) { return Rules::sortKey(item); });
        QList<T> items = m_items;
        for (qsizetype i = 0; i < positions.size(); ++i)
            items[positions[i]] = std::move(members[i]);
        return {std::move(items), std::nullopt};
    }

    // `path` is `folder` or lies below it.
    static bool liesIn(const QString& path, const QString& folder)
    {
        return path == folder
            || (path.size() > folder.size() && path.startsWith(folder)
                && path[folder.size()] == QLatin1Char('/'));
    }

private:
    // The records named by `ids`, each given `folder`, and the others; both in list order.
    std::pair<QList<T>, QList<T>> takeOut(const QSet<QUuid>& ids, const QString& folder) const
    {
        QList<T> moved;
        QList<T> rest;
        for (const T& item : m_items) {
            if (ids.contains(item.id)) {
                moved.append(item);
                Rules::folder(moved.last()) = folder;
            } else {
                rest.append(item);
            }
        }
        return {std::move(moved), std::move(rest)};
    }

    // The folder as rename, delete and counting compare it.
    static QString ruleFolder(const T& item)
    {
        return Rules::compareAsStored ? Rules::folder(item) : normalizedFolderPath(Rules::folder(item));
    }

    const QList<T>& m_items;
    const QStringList& m_saved;
};
