#pragma once

#include "core/import/ImportEngine.h"
#include "core/platform/Defaults.h"
#include "core/platform/ScriptSource.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <utility>

// The compiled-in importer, with settings of its own.
struct CompiledImporter
{
    QTemporaryDir dir;
    Defaults defaults {dir.filePath(QStringLiteral("settings.json"))};
    CompiledInScripts scripts;
    ImportServices services {scripts, Session(defaults)};

    // Files as parseJSON takes them: a JSON list of {name, text}.
    static QString fileList(const QList<std::pair<QString, QString>>& files)
    {
        QJsonArray list;
        for (const auto& [name, text] : files)
            list.append(QJsonObject {{QStringLiteral("name"), name}, {QStringLiteral("text"), text}});
        return QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact));
    }
    ImportResult parse(const QList<std::pair<QString, QString>>& files) const
    {
        return decodeImportResult(services, QStringLiteral("parseJSON"), {fileList(files)});
    }
    // The script's answer as it stands, for what must never appear in it.
    QString answerText(const QList<std::pair<QString, QString>>& files) const
    {
        return runImporterScript(services, QStringLiteral("parseJSON"), {fileList(files)})
            .result.value_or(QString());
    }
    ImportResult readFiles(const QStringList& paths) const { return importFiles(services, paths).result(); }
    QString call(const QString& method, const QString& argument) const
    {
        return runImporterScript(services, method, {argument}).result.value_or(QStringLiteral("<none>"));
    }
};

inline QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The session of that name in the result, or null.
inline const Session* named(const ImportResult& result, const QString& name)
{
    for (const Session& s : result.sessions)
        if (s.name == name)
            return &s;
    return nullptr;
}
