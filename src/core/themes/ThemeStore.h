#pragma once

#include "core/themes/Theme.h"

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

class Defaults;

// The user's own terminal colour schemes, kept in "color-schemes.json" in the data folder.
//
// Main thread only. The file is read once, at construction; `save` rewrites it whole (atomically,
// 0600). Write errors are not reported: the list in memory stays as it is. A file that cannot be
// read is moved aside first, so a later save never overwrites it, and `takeNotice` gives the user's
// message about it once.
class ThemeStore : public QObject
{
    Q_OBJECT
public:
    // Name of the change announcement that every save posts (see `themesChanged`).
    static constexpr const char* themesChangedNotification = "Vornhelm.themesChanged";
    static constexpr const char* fileName = "color-schemes.json";

    ThemeStore(const QString& folder, Defaults& defaults, QObject* parent = nullptr);
    ~ThemeStore() override;

    // The user's schemes in display order.
    const QList<Theme>& custom() const { return m_custom; }
    // Replaces the list without saving; callers `save` when the change should last.
    void setCustom(const QList<Theme>& custom);

    static bool isBuiltIn(const QString& name);
    // Stores a user scheme: replaces the entry named `oldName` (renaming every reference when the
    // name changed), else the one with the theme's own name, else appends; then saves. A theme
    // named like a built-in is refused without a change.
    void update(const Theme& theme, const std::optional<QString>& oldName = std::nullopt);
    // The base name, or the base name with " 2", " 3"... when a scheme has it already.
    QString uniqueName(const QString& base) const;
    // Writes the file and announces the change, also when the write failed.
    void save();
    // The two halves of `save`, for edits that re-colour the tabs at once and write the file later.
    void writeFile();
    void announce();
    // Moves every reference from one scheme name to another: `themeReassigned` lets the saved
    // sessions and the open tabs follow, then the `defaultTheme` setting follows here.
    void reassignTheme(const QString& oldName, const QString& newName);

    QString filePath() const { return m_filePath; }
    // The message about an unreadable file that was moved aside; given once, then empty.
    std::optional<QString> takeNotice();

Q_SIGNALS:
    void customChanged();
    // After every save: every open tab re-applies its scheme.
    void themesChanged();
    // Saved sessions and open tabs whose scheme is `oldName` switch to `newName`; connected
    // receivers run before `defaultTheme` changes.
    void themeReassigned(const QString& oldName, const QString& newName);
    // The first failed save of a run, as a text for the user.
    void noticeRaised(const QString& message);

private:
    void load();

    QString m_folder;
    QString m_filePath;
    Defaults& m_defaults;
    QList<Theme> m_custom;
    std::optional<QString> m_notice;
    bool m_saveFailed = false;
};
