#pragma once

#include <QObject>
#include <QPointer>

class BreakTime;

// Keeps every key away from the application while a break plays: an event filter on the
// application for key presses, releases and shortcut overrides, installed when a break starts
// (once, however many starts follow) and removed when it ends. No terminal, field, menu or
// shortcut sees a key or a modifier meanwhile. An Escape press ends the break and is the last key
// dropped: its release already passes.
//
// Main thread. Built by the application object over its BreakTime; removes its filter when it goes.
class BreakKeyGuard : public QObject
{
    Q_OBJECT
public:
    explicit BreakKeyGuard(BreakTime& breakTime, QObject* parent = nullptr);
    ~BreakKeyGuard() override;

    bool isInstalled() const { return m_installed; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void follow();
    void install();
    void remove();

    QPointer<BreakTime> m_breakTime;
    bool m_installed = false;
};
