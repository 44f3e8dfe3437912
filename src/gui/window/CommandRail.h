#pragma once

#include <QWidget>

class CommandLibrary;
class DrawerState;

// The 32-point strip at the window's right edge that stands for the collapsed Commands panel: the
// "command" badge, the word COMMANDS turned a quarter, the number of saved commands and a chevron.
// Resting the pointer on it opens the drawer, a click toggles it (DrawerState).
//
// Main thread. The library and the drawer state outlive it.
class CommandRail : public QWidget
{
    Q_OBJECT
public:
    static constexpr int railWidth = 32;

    CommandRail(CommandLibrary& library, DrawerState& drawer, QWidget* parent = nullptr);

    QString countText() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    CommandLibrary& m_library;
    DrawerState& m_drawer;
};
