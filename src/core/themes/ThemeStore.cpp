/*
 * Keeps the user's colour schemes in memory and mirrors them in one JSON file, read once at
 * construction. `update` changes the list first, then writes the file and announces the change; a
 * rename is also passed on to whatever refers to the old name. Built-in names are reserved. A
 * problem while loading waits for `takeNotice`, because nobody can be connected to a signal during
 * construction, while a failed save is signalled.
 */
#include "core/themes/ThemeStore.h"

#include "core/model/JsonRead.h"
#include "core/platform/AtomicFile.h"
#include "core/platform/Defaults.h"
#include "core/platform/SettingKeys.h"
#include "core/platform/StoreFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

ThemeStore::ThemeStore(const QString& folder, Defaults& defaults, QObject* parent)
    : QObject(parent)
    , m_folder(folder)
    , m_filePath(QDir(folder).filePath(QString::fromLatin1(fileName)))
    , m_defaults(defaults)
{
    load();
}

ThemeStore::~ThemeStore() = default;

void ThemeStore::load()
{
    const auto bytes = readStoreFile(m_filePath);
    // A read that succeeds without yielding bytes is no error: the list stays empty and no notice
    // is made.
    if (bytes && !*bytes)
        return;
    QString reason = bytes ? QString() : bytes.error();
    if (bytes) {
        const QJsonDocument doc = QJsonDocument::fromJson(**bytes);
        const auto themes = json::list<Theme>(doc.array(), Theme::fromJson);
        // The array of a document that is not one is simply empty, so without isArray() a file
        // holding {} would pass for an empty list.
        if (doc.isArray() && themes) {
            m_custom = *themes;
            return;
        }
        reason = QStringLiteral("it does not hold a list of colour schemes");
    }
    // One bad entry makes the whole file unreadable; keep it aside so the next save loses nothing.
    m_notice = setAsideWithNotice(m_filePath, reason);
}

// Changes memory only; writing the file is left to the caller.
void ThemeStore::setCustom(const QList<Theme>& custom)
{
    if (custom == m_custom)
        return;
    m_custom = custom;
    Q_EMIT customChanged();
}

bool ThemeStore::isBuiltIn(const QString& name)
{
    for (const Theme& t : Theme::builtIns())
        if (t.name == name)
            return true;
    return false;
}

void ThemeStore::update(const Theme& theme, const std::optional<QString>& oldName)
{
    if (isBuiltIn(theme.name))
        return;
    QList<Theme> list = m_custom;
    auto indexOf = [&list](const QString& name) -> qsizetype {
        for (qsizetype i = 0; i < list.size(); ++i)
            if (list[i].name == name)
                return i;
        return -1;
    };
    if (oldName) {
        if (const qsizetype i = indexOf(*oldName); i >= 0) {
            // Replaced in place, so a renamed scheme keeps its position in the list.
            list[i] = theme;
            setCustom(list);
            // Comes after the list has changed, so that a listener looking up the new name finds
            // it.
            if (theme.name != *oldName)
                reassignTheme(*oldName, theme.name);
            save();
            return;
        }
    }
    if (const qsizetype i = indexOf(theme.name); i >= 0)
        list[i] = theme;
    else
        list.append(theme);
    setCustom(list);
    save();
}

QString ThemeStore::uniqueName(const QString& base) const
{
    auto taken = [this](const QString& name) {
        if (isBuiltIn(name))
            return true;
        for (const Theme& t : m_custom)
            if (t.name == name)
                return true;
        return false;
    };
    QString candidate = base;
    // Counting starts at 2: "Forest" is built in, so it gives "Forest 2", or "Forest 3" if that is
    // taken too.
    for (int counter = 2; taken(candidate); ++counter)
        candidate = base + QLatin1Char(' ') + QString::number(counter);
    return candidate;
}

void ThemeStore::save()
{
    writeFile();
    announce();
}

void ThemeStore::writeFile()
{
    const QByteArray data = QJsonDocument(json::array(m_custom, [](const Theme& t) {
                                return t.toJson();
                            })).toJson(QJsonDocument::Compact);
    QString error;
    // The exchange runs only when saving fails. It sets the flag the first time, so later failures
    // raise no further notice.
    if (!saveStoreFile(m_filePath, data, &error) && !std::exchange(m_saveFailed, true))
        Q_EMIT noticeRaised(saveFailedNotice(m_filePath, error));
}

void ThemeStore::announce()
{
    Q_EMIT themesChanged();
}

void ThemeStore::reassignTheme(const QString& oldName, const QString& newName)
{
    Q_EMIT themeReassigned(oldName, newName);
    const QString& key = settingKeys::defaultTheme.name;
    // The default for new sessions follows the rename only if it named this scheme.
    if (setting(m_defaults, settingKeys::defaultTheme) == oldName)
        m_defaults.set(key, newName);
}

std::optional<QString> ThemeStore::takeNotice()
{
    // Hands the notice over once; the next call returns none.
    return std::exchange(m_notice, std::nullopt);
}
