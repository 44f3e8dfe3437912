#include "model/AppModel.h"
#include "session/AskPassClient.h"
#include "session/SSHAlgorithmCatalog.h"
#include "window/WindowRegistry.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    // Started by an SSH client as its askpass program: answer one question and exit, before any
    // application object, window, store or setting exists.
    runAskPassClientIfRequested(argc, argv);

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vornhelm"));
    QApplication::setOrganizationName(QStringLiteral("Brakwel"));
    QApplication::setOrganizationDomain(QStringLiteral("brakwel.com"));

    // The client's algorithm lists are read in the background, ready before the first SSH tab needs them.
    SSHAlgorithmCatalog::preload();

    WindowRegistry windows(AppModel::shared());
    windows.open(AppModel::mainWindowID);
    return app.exec();
}
