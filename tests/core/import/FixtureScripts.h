#pragma once

#include "core/import/ImportEngine.h"
#include "core/platform/Defaults.h"
#include "core/platform/ScriptSource.h"

#include <QHash>
#include <QTemporaryDir>

#include <chrono>

// Importer scripts given as text by a test, in place of the compiled-in ones.
class FixtureScripts : public ScriptSource
{
public:
    std::optional<QString> script(const QString& name) const override
    {
        const auto found = m_scripts.constFind(name);
        if (found == m_scripts.constEnd())
            return std::nullopt;
        return *found;
    }
    void setImporter(const QString& source) { m_scripts.insert(QStringLiteral("importers"), source); }

private:
    QHash<QString, QString> m_scripts;
};

// An importer whose parseJSON answers `answer` (a JavaScript expression).
inline QString importerAnswering(const QString& answer)
{
    return QStringLiteral("var VornhelmImport = { parseJSON: function (files) { return %1; } };").arg(answer);
}

// Settings of its own, so that a new session here does not read the process-wide ones.
struct ImportWorld
{
    QTemporaryDir dir;
    Defaults defaults {dir.filePath(QStringLiteral("settings.json"))};
    FixtureScripts scripts;
    ImportServices services {scripts, Session(defaults)};

    ImportWorld()
    {
        defaults.set(QStringLiteral("defaultTheme"), QStringLiteral("Fixture Theme"));
        services.newSession = Session(defaults);
        services.timeLimit = std::chrono::seconds(20);
    }
};
