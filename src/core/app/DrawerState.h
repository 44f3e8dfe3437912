#pragma once

#include <QObject>

#include <memory>
#include <optional>

class WaitScheduler;

// Whether a main window's Commands drawer is open, with the hover delays of its rail: it opens a
// quarter of a second after the pointer rests on the rail, stays while the pointer moves from the
// rail onto the drawer, and closes 0.6 s after the pointer has left both. A click on the rail
// toggles it at once. At most one delayed change is pending; a newer one replaces it.
//
// One per main window, on the main thread. The clock comes from the services (the event loop's
// timers when none is given); a pending change ends with the state.
class DrawerState : public QObject
{
    Q_OBJECT
public:
    struct Services
    {
        // Not owned; must outlive the state.
        WaitScheduler* clock = nullptr;
        qint64 openDelayMs = 250;
        qint64 closeDelayMs = 600;
    };

    // On the event loop's timers.
    explicit DrawerState(QObject* parent = nullptr);
    explicit DrawerState(Services services, QObject* parent = nullptr);
    ~DrawerState() override;

    bool expanded() const { return m_expanded; }
    void setExpanded(bool expanded);
    bool overRail() const { return m_overRail; }
    bool overPanel() const { return m_overPanel; }
    bool hasPending() const { return m_pending.has_value(); }

    // Replaces the pending change by one due after `delayMs`: opening always, closing only when the
    // pointer is then over neither the rail nor the drawer.
    void schedule(bool open, qint64 delayMs);
    void cancelPending();

    // The pointer's moves and clicks.
    void railEntered();
    void railLeft();
    void railClicked();
    void panelEntered();
    void panelLeft();

Q_SIGNALS:
    void expandedChanged(bool expanded);

private:
    Services m_services;
    std::unique_ptr<WaitScheduler> m_ownClock;
    bool m_expanded = false;
    bool m_overRail = false;
    bool m_overPanel = false;
    std::optional<quint64> m_pending;
};
