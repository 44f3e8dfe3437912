/*
 * Turns a script name into a resource path, then reads and decodes that resource, giving nullopt
 * at the first check that fails.
 */
#include "core/platform/ScriptSource.h"

#include <QFile>
#include <QStringDecoder>

#include <algorithm>

std::optional<QString> CompiledInScripts::script(const QString& name) const
{
    // A plain name only: nothing like "../x" reaches the resource path.
    if (name.isEmpty()
        || std::any_of(name.begin(), name.end(), [](QChar c) { return !c.isLetterOrNumber() && c != u'-'; }))
        return std::nullopt;
    return read(QStringLiteral(":/") + name + QStringLiteral(".js"));
}

std::optional<QString> CompiledInScripts::read(const QString& resourcePath)
{
    if (!resourcePath.startsWith(QLatin1String(":/")))
        return std::nullopt;
    QFile file(resourcePath);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString source = decoder(file.readAll());
    // The flag is asked only after the whole text is decoded, since bad bytes don't stop the
    // decoder. An empty resource gives empty text, not nullopt.
    if (decoder.hasError())
        return std::nullopt;
    return source;
}
