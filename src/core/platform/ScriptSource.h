#pragma once

#include <QString>

#include <optional>

// Where resource scripts come from, by name ("importers" is the script ":/importers.js").
//
// Callable from any thread. The program's own source reads only the compiled-in resources, so nothing
// beside the program can change what runs; tests hand in fixture scripts instead.
class ScriptSource
{
public:
    virtual ~ScriptSource() = default;
    // The script's text; nullopt when it is missing or not UTF-8.
    virtual std::optional<QString> script(const QString& name) const = 0;
};

// The scripts compiled into the program.
class CompiledInScripts : public ScriptSource
{
public:
    std::optional<QString> script(const QString& name) const override;

    // Reads one compiled-in resource (a path beginning with ":/") as UTF-8; nullopt for any other
    // path, a missing resource or bytes that are not UTF-8.
    static std::optional<QString> read(const QString& resourcePath);
};
