#include "window/MainWindow.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vornhelm"));
    QApplication::setOrganizationName(QStringLiteral("Brakwel"));
    QApplication::setOrganizationDomain(QStringLiteral("brakwel.com"));

    MainWindow window;
    window.show();
    return app.exec();
}
