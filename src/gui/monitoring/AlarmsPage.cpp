#include "gui/monitoring/AlarmsPage.h"

#include "core/monitoring/AlarmTableModel.h"
#include "core/monitoring/MonitoringModel.h"

#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// The level in bold caption type in its colour; a message that needs no attention any more in the
// secondary colour.
class AlarmRowDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        if (index.column() == AlarmTableModel::levelColumn) {
            option->font.setBold(true);
            option->font.setPointSizeF(option->font.pointSizeF() * 0.85);
            option->palette.setColor(
                QPalette::Text, AlarmsPage::levelColor(index.data(AlarmTableModel::LevelRole).toString()));
        } else if (index.column() == AlarmTableModel::messageColumn
                   && !index.data(AlarmTableModel::AttentionRole).toBool()) {
            option->palette.setColor(QPalette::Text, option->palette.color(QPalette::PlaceholderText));
        }
    }
};

} // namespace

AlarmsPage::AlarmsPage(MonitoringModel& monitoring, std::function<void(const QString& folder)> openFolder,
                       QWidget* parent)
    : QWidget(parent)
    , m_monitoring(monitoring)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* buttons = new QHBoxLayout;
    auto* ackAll = new QPushButton(tr("Acknowledge All"), this);
    ackAll->setObjectName(QStringLiteral("acknowledgeAll"));
    connect(ackAll, &QPushButton::clicked, this, [this] { m_monitoring.acknowledge(); });
    auto* clearAll = new QPushButton(tr("Clear Syslog Alarms"), this);
    clearAll->setObjectName(QStringLiteral("clearSyslogAlarms"));
    connect(clearAll, &QPushButton::clicked, this, [this] { m_monitoring.clearAll(); });
    auto* files = new QPushButton(tr("Show Alarm Logs in File Manager"), this);
    files->setObjectName(QStringLiteral("showAlarmLogs"));
    connect(files, &QPushButton::clicked, this, [this, openFolder = std::move(openFolder)] {
        openFolder(QDir(m_monitoring.logFolder()).filePath(QStringLiteral("Alarms")));
    });
    buttons->addWidget(ackAll);
    buttons->addWidget(clearAll);
    buttons->addWidget(files);
    buttons->addStretch();
    column->addLayout(buttons);

    m_empty = new QLabel(tr("No alarms. Watch devices on the Devices page, or turn on the syslog receiver in "
                            "Rules & Settings."),
                         this);
    m_empty->setObjectName(QStringLiteral("noAlarms"));
    m_empty->setForegroundRole(QPalette::PlaceholderText);
    m_empty->setWordWrap(true);
    column->addWidget(m_empty);

    m_rows = new AlarmTableModel(m_monitoring, this);
    m_table = makeMessageTable(QStringLiteral("alarmTable"), m_rows, new AlarmRowDelegate(this),
                               AlarmTableModel::messageColumn,
                               {{AlarmTableModel::timeColumn, 80},
                                {AlarmTableModel::levelColumn, 70},
                                {AlarmTableModel::deviceColumn, 140},
                                {AlarmTableModel::actionsColumn, 110}},
                               this);
    column->addWidget(m_table, 1);
    column->addStretch();

    connect(m_rows, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex&, int first, int last) { placeButtons(first, last); });
    connect(m_rows, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& from, const QModelIndex& to) { placeButtons(from.row(), to.row()); });
    connect(m_rows, &QAbstractItemModel::modelReset, this,
            [this] { placeButtons(0, m_rows->rowCount() - 1); });
    connect(m_rows, &QAbstractItemModel::rowsInserted, this, &AlarmsPage::followCount);
    connect(m_rows, &QAbstractItemModel::rowsRemoved, this, &AlarmsPage::followCount);
    connect(m_rows, &QAbstractItemModel::modelReset, this, &AlarmsPage::followCount);
    placeButtons(0, m_rows->rowCount() - 1);
    followCount();
}

QTableView* AlarmsPage::makeMessageTable(const QString& name, QAbstractItemModel* rows,
                                         QStyledItemDelegate* delegate, int messageColumn,
                                         std::initializer_list<std::pair<int, int>> widths, QWidget* parent)
{
    auto* table = new QTableView(parent);
    table->setObjectName(name);
    table->setModel(rows);
    delegate->setParent(table);
    table->setItemDelegate(delegate);
    table->setSelectionMode(QAbstractItemView::NoSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->verticalHeader()->hide();
    table->setShowGrid(false);
    table->setWordWrap(false);
    QHeaderView* header = table->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Fixed);
    header->setSectionResizeMode(messageColumn, QHeaderView::Stretch);
    for (const auto& [column, width] : widths)
        table->setColumnWidth(column, width);
    return table;
}

QColor AlarmsPage::levelColor(const QString& level)
{
    if (level == QLatin1String("critical"))
        return {0xff, 0x3b, 0x30};
    if (level == QLatin1String("major"))
        return {0xff, 0x95, 0x00};
    return {0xff, 0xcc, 0x00};
}

void AlarmsPage::followCount()
{
    const bool none = m_rows->rowCount() == 0;
    m_empty->setVisible(none);
    m_table->setVisible(!none);
}

void AlarmsPage::placeButtons(int first, int last)
{
    for (int row = first; row <= last && row < m_rows->rowCount(); ++row) {
        const QModelIndex cell = m_rows->index(row, AlarmTableModel::actionsColumn);
        const QStringList actions = cell.data(AlarmTableModel::ActionsRole).toStringList();
        auto* holder = qobject_cast<QWidget*>(m_table->indexWidget(cell));
        if (holder && holder->property("actions").toStringList() == actions)
            continue;
        holder = new QWidget;
        holder->setProperty("actions", actions);
        auto* line = new QHBoxLayout(holder);
        line->setContentsMargins(2, 0, 2, 0);
        line->setSpacing(4);
        const QUuid id = cell.data(AlarmTableModel::IdRole).toUuid();
        for (const QString& action : actions) {
            auto* button = new QPushButton(action == QLatin1String("Ack") ? tr("Ack") : tr("Clear"), holder);
            button->setObjectName(QStringLiteral("alarm") + action);
            button->setAttribute(Qt::WA_MacSmallSize);
            QFont small = button->font();
            small.setPointSizeF(small.pointSizeF() * 0.85);
            button->setFont(small);
            if (action == QLatin1String("Ack"))
                connect(button, &QPushButton::clicked, this, [this, id] { m_monitoring.acknowledge(id); });
            else
                connect(button, &QPushButton::clicked, this, [this, id] { m_monitoring.clearAlarm(id); });
            line->addWidget(button);
        }
        line->addStretch();
        m_table->setIndexWidget(cell, holder);
    }
}
