#pragma once

#include "core/import/ImportResult.h"
#include "core/model/Session.h"
#include "core/platform/ResourceScript.h"

#include <QFuture>
#include <QString>
#include <QStringList>

#include <chrono>

class ScriptSource;

// What the import engine needs, handed in by its caller (the application object, or a test).
struct ImportServices
{
    ImportServices(const ScriptSource& scripts, Session newSession)
        : scripts(&scripts)
        , newSession(std::move(newSession))
    { }

    // Where the importer script comes from; must outlive every import that uses it.
    const ScriptSource* scripts;
    // A new session as the settings make it now (read on the main thread): found sessions start
    // from it.
    Session newSession;
    // How long one call of the importer script may run, so that a runaway script cannot hang an
    // import.
    std::chrono::milliseconds timeLimit = std::chrono::seconds(60);
    // Every walk stops once the file list's text passes this many characters: a big folder must
    // not build a text of gigabytes.
    qsizetype maxListCharacters = qsizetype(256) * 1024 * 1024;
};

// The import engine: hands what the user chose to the importer script ("importers", global
// `VornhelmImport`) and reads its answer into an ImportResult. Nothing here touches a model or
// shows anything; failures reach the user only as notes of the result.
//
// Every script call gets an engine of its own on the calling thread, so calls on different threads
// share nothing.
namespace importer {
inline constexpr const char* scriptName = "importers";
inline constexpr const char* globalName = "VornhelmImport";
// A walk stops once the list holds more than this many files.
inline constexpr qsizetype maxFiles = 20'000;
} // namespace importer

// Calls one method of the importer script with text arguments: its result's text or none, and the
// exception's text or none ("The importer couldn’t start. Please reinstall Vornhelm." without the
// script).
ResourceScript::Outcome runImporterScript(const ImportServices& services, const QString& method,
                                          const QStringList& args);

// Calls one method and reads its answer, a JSON object, into a result; any other answer gives the
// empty result with the note "These files couldn’t be read." (and the exception in parentheses).
ImportResult decodeImportResult(const ImportServices& services, const QString& method,
                                const QStringList& args);

// Gathers the chosen files and folders (in order) as texts and has the script's `parseJSON` read
// them. Runs on the global thread pool, where it makes its script engine; the caller takes the
// result back on its own thread. `services` is copied; its script source must outlive the future.
QFuture<ImportResult> importFiles(const ImportServices& services, const QStringList& locations);

// The devices read from NetBox through the script's `netboxJSON`, on the calling thread.
ImportResult importNetBoxDevices(const ImportServices& services, const QString& devices, const QString& base,
                                 const QString& username, bool activeOnly);
