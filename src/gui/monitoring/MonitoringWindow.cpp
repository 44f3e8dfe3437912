/*
 * Joins four pages in a stack with a row of buttons that picks among them. A click, a page request
 * from the model and the start-up value all go through setPage(), which keeps the buttons, the
 * stack and the remembered page name in agreement. One index links the page names, button IDs,
 * stack positions and titles, so a new page has to take the same place in each. Alarm signals only
 * refresh the texts, and showing the window starts the model.
 */
#include "gui/monitoring/MonitoringWindow.h"

#include "core/monitoring/MonitoringModel.h"
#include "gui/monitoring/AlarmsPage.h"
#include "gui/monitoring/DevicesPage.h"
#include "gui/monitoring/MonitorSettingsPage.h"
#include "gui/monitoring/SyslogPage.h"
#include "gui/platform/FileManager.h"
#include "gui/platform/ShownText.h"
#include "gui/window/WindowRegistry.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// The pages in picker order.
const char* const pageIDs[] = {"alarms", "devices", "syslog", "settings"};

} // namespace

MonitoringWindow::MonitoringWindow(MonitoringModel& monitoring, SessionLibrary& sessions,
                                   TabsAndWindows& tabs, MonitoringWindowServices services, QWidget* parent)
    : QWidget(parent)
    , m_monitoring(monitoring)
    , m_services(std::move(services))
{
    // Has to come before the pages are built, because two of them are handed this function.
    if (!m_services.openFolder)
        m_services.openFolder = [](const QString& folder) { openFolderInFileManager(folder); };
    setMinimumSize(820, 480);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);

    auto* picker = new QWidget(this);
    picker->setObjectName(QStringLiteral("monitoringPages"));
    picker->setMaximumWidth(560);
    // The chosen segment stands out as in a segmented control.
    picker->setStyleSheet(QStringLiteral("QPushButton:checked { background: palette(highlight); "
                                         "color: palette(highlighted-text); }"));
    auto* segments = new QHBoxLayout(picker);
    segments->setContentsMargins(0, 0, 0, 0);
    segments->setSpacing(0);
    m_segments = new QButtonGroup(this);
    m_segments->setExclusive(true);
    for (int i = 0; i < int(std::size(pageIDs)); ++i) {
        auto* segment = new QPushButton(picker);
        segment->setObjectName(QStringLiteral("segment-") + QString::fromLatin1(pageIDs[i]));
        segment->setCheckable(true);
        segment->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        m_segments->addButton(segment, i);
        segments->addWidget(segment);
    }
    // idClicked comes from a user's click and not from setChecked(), so setPage() can check a
    // button without being called again.
    connect(m_segments, &QButtonGroup::idClicked, this,
            [this](int id) { setPage(QString::fromLatin1(pageIDs[id])); });
    column->addWidget(picker);

    m_pages = new QStackedWidget(this);
    m_alarms = new AlarmsPage(m_monitoring, m_services.openFolder, m_pages);
    m_devices = new DevicesPage(m_monitoring, sessions, tabs, m_pages);
    m_syslog = new SyslogPage(m_monitoring, m_services.openFolder, m_pages);
    m_settings = new MonitorSettingsPage(m_monitoring, m_pages);
    // The order must match pageIDs, since setPage() uses an index found there for both the button
    // and the stack.
    for (QWidget* page : std::initializer_list<QWidget*> {m_alarms, m_devices, m_syslog, m_settings})
        m_pages->addWidget(page);
    column->addWidget(m_pages, 1);

    connect(&m_monitoring, &MonitoringModel::alarmsChanged, this, &MonitoringWindow::followAlarmCount);
    connect(&m_monitoring, &MonitoringModel::badgeChanged, this, &MonitoringWindow::followAlarmCount);
    // At all times: a page asked for while the window is hidden is the one it shows next.
    connect(&m_monitoring, &MonitoringModel::pageRequested, this, &MonitoringWindow::setPage);
    // The buttons are created without text; this first call gives them their titles.
    followAlarmCount();
    setPage(m_page);
}

// The model arrives as a function that is called only when a window is made, so registering does
// not need the model yet. The sessions and tabs are held by reference and must live as long as the
// registration can be used.
void MonitoringWindow::registerWindow(WindowRegistry& windows, std::function<MonitoringModel&()> monitoring,
                                      SessionLibrary& sessions, TabsAndWindows& tabs,
                                      MonitoringWindowServices services)
{
    windows.registerToolWindow(windowID, [monitoring = std::move(monitoring), &sessions, &tabs, services] {
        return new MonitoringWindow(monitoring(), sessions, tabs, services);
    });
}

// Keeps the name as given even if it is unknown, so page() returns exactly what was asked for.
// "syslog" gives index 2 for both button and stack; an unknown name leaves -1, which the last line
// turns into page 0.
void MonitoringWindow::setPage(const QString& page)
{
    m_page = page;
    int index = -1;
    for (int i = 0; i < int(std::size(pageIDs)); ++i)
        if (page == QLatin1String(pageIDs[i]))
            index = i;
    if (index >= 0) {
        m_segments->button(index)->setChecked(true);
    } else {
        // An unknown page: the Alarms page, with no segment chosen.
        m_segments->setExclusive(false);
        for (QAbstractButton* segment : m_segments->buttons())
            segment->setChecked(false);
        m_segments->setExclusive(true);
    }
    m_pages->setCurrentIndex(std::max(index, 0));
}

// Reads the stored title instead of the button's text, which was altered by menuText() for the
// sake of "&", as in "Rules & Settings".
QStringList MonitoringWindow::segmentTitles() const
{
    QStringList titles;
    for (QAbstractButton* segment : m_segments->buttons())
        titles << segment->property("title").toString();
    return titles;
}

int MonitoringWindow::checkedSegment() const
{
    return m_segments->checkedId();
}

// Runs each time the window is shown, not just the first, so start() has to accept repeated calls.
void MonitoringWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_monitoring.start();
}

// With 3 open alarms the first button reads "Alarms (3)" and the window title ends in "(3)"; with
// none, both drop the number. The titles stand in the order of pageIDs, because the loop index is
// the button ID.
void MonitoringWindow::followAlarmCount()
{
    const int open = m_monitoring.openAlarmCount();
    const QString titles[] = {open > 0 ? tr("Alarms (%1)").arg(open) : tr("Alarms"), tr("Devices"),
                              tr("Syslog"), tr("Rules & Settings")};
    for (int i = 0; i < int(std::size(titles)); ++i) {
        // A button reads "&" as the mark of its key letter.
        m_segments->button(i)->setText(menuText(titles[i]));
        m_segments->button(i)->setProperty("title", titles[i]);
    }
    setWindowTitle(open > 0 ? tr("Monitoring & Alarms (%1)").arg(open) : tr("Monitoring & Alarms"));
}
