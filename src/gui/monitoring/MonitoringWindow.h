#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class AlarmsPage;
class DevicesPage;
class MonitorSettingsPage;
class SyslogPage;
class MonitoringModel;
class QButtonGroup;
class QStackedWidget;
class SessionLibrary;
class TabsAndWindows;
class WindowRegistry;

// What the monitoring window reaches outside the models; tests replace it.
struct MonitoringWindowServices
{
    // Shows a folder in the file manager; null: the desktop's file manager.
    std::function<void(const QString& folder)> openFolder;
};

// The one "Monitoring & Alarms" window: a picker of pages above the page shown (Alarms, Devices,
// Syslog, Rules & Settings).
// Starts monitoring when it shows; the model's page requests switch the page while it is open. Its
// title carries the number of open alarms. Main thread; the models outlive it.
class MonitoringWindow : public QWidget
{
    Q_OBJECT
public:
    static inline const QString windowID = QStringLiteral("monitoring");

    MonitoringWindow(MonitoringModel& monitoring, SessionLibrary& sessions, TabsAndWindows& tabs,
                     MonitoringWindowServices services = {}, QWidget* parent = nullptr);

    // Makes the registry's "monitoring" window on these models.
    static void registerWindow(WindowRegistry& windows, std::function<MonitoringModel&()> monitoring,
                               SessionLibrary& sessions, TabsAndWindows& tabs,
                               MonitoringWindowServices services = {});

    MonitoringModel& monitoring() const { return m_monitoring; }
    // "alarms", "devices", "syslog", "settings"; any other text shows the Alarms page with no segment chosen.
    QString page() const { return m_page; }
    void setPage(const QString& page);
    // The picker's texts, in order.
    QStringList segmentTitles() const;
    // The chosen segment's index, -1 for none.
    int checkedSegment() const;
    SyslogPage* syslogPage() const { return m_syslog; }
    MonitorSettingsPage* settingsPage() const { return m_settings; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void followAlarmCount();

    MonitoringModel& m_monitoring;
    MonitoringWindowServices m_services;
    QString m_page = QStringLiteral("alarms");
    QButtonGroup* m_segments = nullptr;
    QStackedWidget* m_pages = nullptr;
    AlarmsPage* m_alarms = nullptr;
    DevicesPage* m_devices = nullptr;
    SyslogPage* m_syslog = nullptr;
    MonitorSettingsPage* m_settings = nullptr;
};
