/*
 * Gives a plain main window its title and starting size.
 */
#include "window/MainWindow.h"

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("Vornhelm"));
    resize(1280, 800);
}
