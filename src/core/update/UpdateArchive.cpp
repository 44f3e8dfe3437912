/*
 * Forwards the unpacking of a release to a function in a module that is loaded on first use, and
 * turns its bool and error text into an expected.
 */
#include "core/update/UpdateArchive.h"

#include "core/platform/LoadableModule.h"

#include <QCoreApplication>

namespace {

using Unpack = bool (*)(const QString& archivePath, const QString& destination, QString* error);

} // namespace

std::expected<void, QString> unpackUpdateTarball(const QString& archivePath, const QString& destination)
{
    // Loaded once, by whichever thread unpacks first; the module stays for the life of the process.
    static QString failure;
    // The language runs this initialiser once, even when threads race. A failed load is kept too:
    // later calls return the same failure text without another try.
    static const Unpack unpack = [] {
        LoadableModule module(QStringLiteral("vornhelm_archive.so"));
        auto* function = reinterpret_cast<Unpack>(module.resolve("vornhelmUnpackUpdateTarball"));
        failure = module.failure();
        return function;
    }();
    if (!unpack)
        return std::unexpected(
            QCoreApplication::translate("UpdateArchive", "The download couldn’t be unpacked (%1).")
                .arg(failure));
    QString error;
    if (!unpack(archivePath, destination, &error))
        return std::unexpected(error);
    return {};
}
