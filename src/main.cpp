#include "core/platform/CountText.h"
#include "core/session/AskPassClient.h"
#include "core/session/SSHAlgorithmCatalog.h"
#include "gui/app/VornhelmApp.h"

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
    installCountTexts();

    // Harness check, then the model with its stores, then the first main window.
    VornhelmApp vornhelm;
    vornhelm.launch();

    // The client's algorithm lists are read in the background, ready before the first SSH tab needs them.
    SSHAlgorithmCatalog::preload();
    return app.exec();
}
