/*
 * Finds a function in a shared library beside the executable and records how the latest lookup
 * went.
 */
#include "core/platform/LoadableModule.h"

#include <QCoreApplication>
#include <QLibrary>

LoadableModule::LoadableModule(QString fileName)
    : m_fileName(std::move(fileName))
{ }

QString LoadableModule::path() const
{
    return QCoreApplication::applicationDirPath() + QLatin1Char('/') + m_fileName;
}

void* LoadableModule::resolve(const char* symbol)
{
    // QLibrary's destructor does not unload, so the module outlives this local object.
    QLibrary library(path());
    void* function = reinterpret_cast<void*>(library.resolve(symbol));
    m_loaded = library.isLoaded();
    m_failure = function ? QString() : library.errorString();
    return function;
}
