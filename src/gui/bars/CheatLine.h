#pragma once

#include "core/waitclock/WaitScheduler.h"

#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QMenu;

// One command line of a cheat sheet: a click puts it into Compose once the double-click interval
// has passed without a second click, a double click sends it (only), and a right-click menu offers
// both and Copy. Its text is shown exactly as written, blanks included, as plain text. Main thread.
class CheatLine : public QWidget
{
    Q_OBJECT
public:
    struct Actions
    {
        std::function<void(const QString&)> compose;
        // A double click: the Send to All Tabs switch decides.
        std::function<void(const QString&)> send;
        // The menu's "Send to Current Tab".
        std::function<void(const QString&)> sendToCurrent;
    };

    // A click waits on `clock`, which outlives the line, for a second one.
    CheatLine(const QString& text, Actions actions, WaitScheduler& clock, QWidget* parent = nullptr);

    QString text() const { return m_text; }
    bool hovering() const { return m_hovering; }
    bool clickPending() const { return m_click.isActive(); }
    QMenu* makeMenu(QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    QString m_text;
    Actions m_actions;
    QLabel* m_label = nullptr;
    ClockTimer m_click;
    bool m_hovering = false;
    // The release that ends a double click is not a click of its own.
    bool m_swallowRelease = false;
};
