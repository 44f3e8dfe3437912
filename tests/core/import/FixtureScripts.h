#pragma once

#include "FixtureScriptSource.h"
#include "core/import/ImportEngine.h"
#include "core/platform/Defaults.h"

#include <QTemporaryDir>

#include <chrono>

// Importer scripts given as text by a test, in place of the compiled-in ones.
class FixtureScripts : public FixtureScriptSource
{
public:
    void setImporter(const QString& source) { set(QStringLiteral("importers"), source); }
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
