#include "gui/monitoring/DevicesPage.h"

#include "core/app/SessionLibrary.h"
#include "core/app/TabsAndWindows.h"
#include "core/monitoring/MonitoringModel.h"
#include "core/monitoring/WatchedDevices.h"
#include "core/session/TerminalSession.h"
#include "gui/platform/ShownText.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

enum Column {
    device,
    address,
    status,
    since,
    actions
};

QColor toneColor(watcheddevices::Status::Tone tone)
{
    switch (tone) {
    case watcheddevices::Status::Tone::grey:
        return {0x8e, 0x8e, 0x93};
    case watcheddevices::Status::Tone::orange:
        return {0xff, 0x95, 0x00};
    case watcheddevices::Status::Tone::green:
        return {0x34, 0xc7, 0x59};
    case watcheddevices::Status::Tone::red:
        return {0xff, 0x3b, 0x30};
    }
    return {};
}

QLabel* plainLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// A filled circle of 8 points.
QLabel* dot(const QColor& color, QWidget* parent)
{
    QPixmap picture(QSize(8, 8) * parent->devicePixelRatioF());
    picture.setDevicePixelRatio(parent->devicePixelRatioF());
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(QRectF(0, 0, 8, 8));
    painter.end();
    auto* label = new QLabel(parent);
    label->setObjectName(QStringLiteral("statusDot"));
    label->setPixmap(picture);
    label->setProperty("tone", color.name());
    return label;
}

} // namespace

DevicesPage::DevicesPage(MonitoringModel& monitoring, SessionLibrary& sessions, TabsAndWindows& tabs,
                         QWidget* parent)
    : QWidget(parent)
    , m_monitoring(monitoring)
    , m_sessions(sessions)
    , m_tabs(tabs)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* header = new QHBoxLayout;
    m_watch = new QPushButton(tr("Watch a Session…"), this);
    m_watch->setObjectName(QStringLiteral("watchSession"));
    m_watch->setFixedWidth(200);
    m_menu = new QMenu(m_watch);
    m_watch->setMenu(m_menu);
    connect(m_menu, &QMenu::aboutToShow, this, &DevicesPage::fillWatchMenu);
    m_caption = new QLabel(this);
    m_caption->setObjectName(QStringLiteral("checkCaption"));
    m_caption->setForegroundRole(QPalette::PlaceholderText);
    header->addWidget(m_watch);
    header->addWidget(m_caption, 1);
    column->addLayout(header);

    m_empty = new QLabel(tr("No devices watched yet."), this);
    m_empty->setObjectName(QStringLiteral("noDevices"));
    m_empty->setForegroundRole(QPalette::PlaceholderText);
    column->addWidget(m_empty);

    m_table = new QTableWidget(0, 5, this);
    m_table->setObjectName(QStringLiteral("deviceTable"));
    m_table->setHorizontalHeaderLabels({tr("Device"), tr("Address"), tr("Status"), tr("Since"), QString()});
    m_table->verticalHeader()->hide();
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setShowGrid(false);
    QHeaderView* columns = m_table->horizontalHeader();
    columns->setSectionResizeMode(QHeaderView::Stretch);
    columns->setSectionResizeMode(Column::since, QHeaderView::Fixed);
    columns->setSectionResizeMode(Column::actions, QHeaderView::Fixed);
    m_table->setColumnWidth(Column::since, 80);
    m_table->setColumnWidth(Column::actions, 190);
    column->addWidget(m_table, 1);
    column->addStretch();

    connect(&m_monitoring, &MonitoringModel::configChanged, this, &DevicesPage::rebuild);
    connect(&m_monitoring, &MonitoringModel::statesChanged, this, &DevicesPage::rebuild);
    connect(&m_sessions, &SessionLibrary::sessionsChanged, this, &DevicesPage::rebuild);
    connect(&m_tabs, &TabsAndWindows::tabsChanged, this, &DevicesPage::watchTabs);
    watchTabs();
}

void DevicesPage::watchTabs()
{
    for (const auto& connection : std::as_const(m_tabWatch))
        disconnect(connection);
    m_tabWatch.clear();
    for (const auto& tab : m_tabs.tabs())
        m_tabWatch << connect(tab.get(), &TerminalSession::statusChanged, this, &DevicesPage::rebuild);
    rebuild();
}

void DevicesPage::fillWatchMenu()
{
    m_menu->clear();
    const auto offered = watcheddevices::candidates(m_monitoring.config().watched, m_sessions.sessions());
    for (const Session& session : offered) {
        const QUuid id = session.id;
        m_menu->addAction(menuText(watcheddevices::candidateTitle(session)), this,
                          [this, id] { m_monitoring.setWatched({id}, true); });
    }
}

void DevicesPage::rebuild()
{
    const auto& config = m_monitoring.config();
    m_caption->setText(
        tr("Checked every %1 s · down after %2 missed checks · tip: right-click a session or folder ▸ "
           "Watch Up/Down")
            .arg(config.interval)
            .arg(config.failAfter));
    const auto rows = watcheddevices::watchedSessions(config.watched, m_sessions.sessions());
    m_empty->setVisible(rows.isEmpty());
    m_table->setVisible(!rows.isEmpty());
    // A few rows, redrawn whole when anything they show changes.
    m_table->setRowCount(0);
    m_table->setRowCount(int(rows.size()));
    const auto tabs = m_tabs.tabs();
    for (int row = 0; row < rows.size(); ++row) {
        const Session& session = rows.at(row);
        const QUuid id = session.id;
        m_table->setItem(row, Column::device, new QTableWidgetItem(session.name));
        auto* where = new QTableWidgetItem(watcheddevices::address(session));
        where->setForeground(palette().color(QPalette::PlaceholderText));
        m_table->setItem(row, Column::address, where);

        const auto known = m_monitoring.states().constFind(id);
        const std::optional<DeviceState> state
            = known == m_monitoring.states().cend() ? std::nullopt : std::optional(*known);
        const auto shown = watcheddevices::status(session, state);
        auto* cell = new QWidget;
        cell->setObjectName(QStringLiteral("statusCell"));
        auto* line = new QHBoxLayout(cell);
        line->setContentsMargins(4, 0, 4, 0);
        line->setSpacing(6);
        line->addWidget(dot(toneColor(shown.tone), cell));
        QLabel* text = plainLabel(shown.text, cell);
        text->setObjectName(QStringLiteral("statusText"));
        if (shown.tone == watcheddevices::Status::Tone::grey)
            text->setForegroundRole(QPalette::PlaceholderText);
        line->addWidget(text);
        const bool tabOpen
            = !session.host.isEmpty() && std::any_of(tabs.begin(), tabs.end(), [&id](const auto& tab) {
                  return tab->session().id == id
                      && tab->status().kind == TerminalSession::Status::Kind::connected;
              });
        if (tabOpen) {
            QLabel* open = plainLabel(tr("· tab open"), cell);
            open->setObjectName(QStringLiteral("tabOpen"));
            QPalette green = open->palette();
            green.setColor(QPalette::WindowText, toneColor(watcheddevices::Status::Tone::green));
            open->setPalette(green);
            line->addWidget(open);
        }
        line->addStretch();
        m_table->setCellWidget(row, Column::status, cell);

        const QString sinceText = state && state->since
            ? QLocale().toString(state->since->toLocalTime().time(), QLocale::ShortFormat)
            : QString();
        m_table->setItem(row, Column::since, new QTableWidgetItem(sinceText));

        auto* buttons = new QWidget;
        auto* pair = new QHBoxLayout(buttons);
        pair->setContentsMargins(2, 0, 2, 0);
        pair->setSpacing(4);
        auto* connectButton = new QPushButton(tr("Connect"), buttons);
        connectButton->setObjectName(QStringLiteral("connectDevice"));
        auto* stop = new QPushButton(tr("Stop Watching"), buttons);
        stop->setObjectName(QStringLiteral("stopWatching"));
        for (QPushButton* button : {connectButton, stop}) {
            QFont small = button->font();
            small.setPointSizeF(small.pointSizeF() * 0.85);
            button->setFont(small);
            pair->addWidget(button);
        }
        connect(connectButton, &QPushButton::clicked, this, [this, id] {
            for (const Session& s : m_sessions.sessions())
                if (s.id == id)
                    return m_tabs.openSession(s, std::nullopt, false);
        });
        // Later: the row and this button go with the rebuild that the change sets off.
        connect(stop, &QPushButton::clicked, this, [this, id] {
            QMetaObject::invokeMethod(
                this, [this, id] { m_monitoring.setWatched({id}, false); }, Qt::QueuedConnection);
        });
        m_table->setCellWidget(row, Column::actions, buttons);
    }
}
