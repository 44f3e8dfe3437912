// The importer script's readers of outside files (CSV, the backup file, ssh config, Ansible INI and
// YAML, PLAY RECAPs, PuTTY, MobaXterm, mRemoteNG, SecureCRT and Termius files) and of NetBox's records: any
// text, under any of the names that choose a reader, gives an answer that is a JSON object (an array for a
// recap), or nothing, and never runs past its time limit.
#include "core/import/ImportEngine.h"
#include "core/platform/Defaults.h"
#include "core/platform/ScriptSource.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication application(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir folder;
    static Defaults defaults(folder.filePath(QStringLiteral("settings.json")));
    static CompiledInScripts scripts;
    static const ImportServices services = [] {
        ImportServices s(scripts, Session(defaults));
        s.timeLimit = std::chrono::seconds(5);
        return s;
    }();
    static const char* const names[] = {"devices.csv",       "config",       "hosts",
                                        "inventory.yml",     "b.vornhelm",   "hosts.ini",
                                        "export.txt",        "recap",        "netbox",
                                        "putty.reg",         "confCons.xml", "Config/Sessions/Lab/r1.ini",
                                        "export.mxtsessions"};
    if (size == 0)
        return 0;
    const QString name = QString::fromLatin1(names[data[0] % std::size(names)]);
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    if (name == QLatin1String("netbox")) {
        const auto outcome = runImporterScript(
            services, QStringLiteral("netboxJSON"),
            {text, QStringLiteral("{\"base\":\"https://nb\",\"username\":\"u\",\"activeOnly\":true}")});
        if (outcome.result && !QJsonDocument::fromJson(outcome.result->toUtf8()).isObject())
            std::abort();
        return 0;
    }
    if (name == QLatin1String("recap")) {
        const auto outcome = runImporterScript(services, QStringLiteral("recapJSON"), {text});
        if (outcome.result && !QJsonDocument::fromJson(outcome.result->toUtf8()).isArray())
            std::abort();
        return 0;
    }
    const QJsonArray files {QJsonObject {{QStringLiteral("name"), name}, {QStringLiteral("text"), text}}};
    const auto outcome
        = runImporterScript(services, QStringLiteral("parseJSON"),
                            {QString::fromUtf8(QJsonDocument(files).toJson(QJsonDocument::Compact))});
    if (outcome.result && !QJsonDocument::fromJson(outcome.result->toUtf8()).isObject())
        std::abort();
    return 0;
}
