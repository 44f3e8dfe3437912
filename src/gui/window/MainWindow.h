#pragma once

#include <QMainWindow>

// The main window of Vornhelm.
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
};
