#pragma once

#include <QAbstractButton>

class MonitoringModel;
class SheetRequests;

// Monitoring at a glance in a main window's status bar: open alarms on a red capsule, else the
// sessions down (red), else how many are watched, else "Syslog on"; hidden when there is nothing
// to tell. A click opens the monitoring window or brings it forward. Main thread; the models
// outlive it.
class MonitorChip : public QAbstractButton
{
    Q_OBJECT
public:
    enum class Face {
        hidden,
        alarms,
        down,
        watched,
        syslogOn
    };

    MonitorChip(MonitoringModel& monitoring, SheetRequests& sheets, QWidget* parent = nullptr);

    Face face() const { return m_face; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void follow();
    QColor tone() const;

    MonitoringModel& m_monitoring;
    Face m_face = Face::hidden;
};
