#include "core/platform/CountText.h"
#include "core/session/AskPassClient.h"
#include "core/session/SSHAlgorithmCatalog.h"
#include "gui/app/VornhelmApp.h"

#include <QApplication>
#include <QTimer>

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

    // The client's algorithm lists are read in the background once the first window is up (seven
    // runs of ssh that would otherwise compete with it), ready before the first SSH tab needs them.
    VornhelmApp vornhelm;
    QObject::connect(
        &vornhelm, &VornhelmApp::mainWindowAppeared, &vornhelm,
        [&vornhelm] { QTimer::singleShot(0, &vornhelm, [] { SSHAlgorithmCatalog::preload(); }); },
        Qt::SingleShotConnection);

    // Harness check, then the model with its stores, then the first main window.
    vornhelm.launch();
    return app.exec();
}
