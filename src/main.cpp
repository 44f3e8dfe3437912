#include "core/platform/CountText.h"
#include "core/session/AskPassClient.h"
#include "core/session/SSHAlgorithmCatalog.h"
#include "gui/app/VornhelmApp.h"

#include <QApplication>
#include <QTimer>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

// The heap keeps freed pages (the parsed stores are many megabytes for a large library) until
// asked to give them back.
void returnFreedMemory()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

} // namespace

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

    // Once the first window is up: the client's algorithm lists are read in the background (seven
    // runs of ssh that would otherwise compete with it), ready before the first SSH tab needs them;
    // and a second later, what reading the stores took and freed goes back to the system.
    VornhelmApp vornhelm;
    QObject::connect(
        &vornhelm, &VornhelmApp::mainWindowAppeared, &vornhelm,
        [&vornhelm] {
            QTimer::singleShot(0, &vornhelm, [] { SSHAlgorithmCatalog::preload(); });
            QTimer::singleShot(1000, &vornhelm, [] { returnFreedMemory(); });
        },
        Qt::SingleShotConnection);

    // Harness check, then the model with its stores, then the first main window.
    vornhelm.launch();
    return app.exec();
}
