#pragma once

#include "core/platform/ScriptSource.h"

#include <QHash>
#include <QString>

// Resource scripts given as text by a test, by name, in place of the compiled-in ones.
class FixtureScriptSource : public ScriptSource
{
public:
    std::optional<QString> script(const QString& name) const override
    {
        const auto found = m_scripts.constFind(name);
        if (found == m_scripts.constEnd())
            return std::nullopt;
        return *found;
    }
    void set(const QString& name, const QString& source) { m_scripts.insert(name, source); }

private:
    QHash<QString, QString> m_scripts;
};
