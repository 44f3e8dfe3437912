#pragma once

#include <QWidget>

class MonitoringModel;
class QLabel;
class QMenu;
class QPushButton;
class QTableWidget;
class SessionLibrary;
class TabsAndWindows;

// The Devices page of the monitoring window: "Watch a Session…" with the sessions that can be
// watched, how often they are checked, and the table of watched sessions with their state, the
// time of its last change, Connect and Stop Watching. Main thread; the models outlive it.
class DevicesPage : public QWidget
{
    Q_OBJECT
public:
    DevicesPage(MonitoringModel& monitoring, SessionLibrary& sessions, TabsAndWindows& tabs,
                QWidget* parent = nullptr);

    QTableWidget* table() const { return m_table; }
    // The menu of "Watch a Session…", filled as it opens.
    QMenu* watchMenu() const { return m_menu; }
    void fillWatchMenu();

private:
    void rebuild();
    // Redraws when a tab of a watched session connects or disconnects.
    void watchTabs();

    MonitoringModel& m_monitoring;
    SessionLibrary& m_sessions;
    TabsAndWindows& m_tabs;
    QPushButton* m_watch = nullptr;
    QMenu* m_menu = nullptr;
    QLabel* m_caption = nullptr;
    QLabel* m_empty = nullptr;
    QTableWidget* m_table = nullptr;
    QList<QMetaObject::Connection> m_tabWatch;
};
