/*
 * Shows received syslog messages in a filtered table, with the receiver's state above it. The
 * page's table model feeds the rows and takes the filter text, while a delegate sets the fonts,
 * colours and tooltips of the cells. Two refresh paths stay separate: changes of the receiver or
 * configuration update the status line, and changes of rows or messages decide between the table
 * and an explanatory text. Both run once at the end of construction, as the signals report only
 * later changes.
 */
#include "gui/monitoring/SyslogPage.h"

#include "core/monitoring/MonitoringModel.h"
#include "core/monitoring/SyslogTableModel.h"
#include "gui/monitoring/AlarmsPage.h"
#include "gui/platform/ShownText.h"

#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolTip>
#include <QVBoxLayout>

namespace {

// Severity in bold caption type in its colour; the message in the fixed-pitch font; the raw text
// as the message's tooltip, never read as markup.
class SyslogRowDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Handles tooltips of valid cells only and leaves all other help events to the base class. The
    // base would pass the text straight to QToolTip, which may take it for rich text; here it goes
    // through plainToolTip() first.
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override
    {
        if (!event || !view || event->type() != QEvent::ToolTip || !index.isValid())
            return QStyledItemDelegate::helpEvent(event, view, option, index);
        const QString raw = index.data(Qt::ToolTipRole).toString();
        if (raw.isEmpty()) {
            // Closes a tooltip left over from another cell, and the event counts as handled.
            QToolTip::hideText();
            return true;
        }
        // The cell's rectangle limits the tooltip: it disappears once the pointer leaves that
        // cell.
        QToolTip::showText(event->globalPos(), plainToolTip(raw), view->viewport(), option.rect);
        return true;
    }

protected:
    // The base class fills in the option first, as it would otherwise overwrite the font and
    // colours chosen here. Columns other than severity and message keep its result.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        if (index.column() == SyslogTableModel::severityColumn) {
            option->font.setBold(true);
            option->font.setPointSizeF(option->font.pointSizeF() * 0.85);
            // Severities without a colour of their own fall back to the muted placeholder colour.
            const auto color = SyslogPage::severityColor(index.data(SyslogTableModel::SeverityRole).toInt());
            option->palette.setColor(QPalette::Text,
                                     color.value_or(option->palette.color(QPalette::PlaceholderText)));
        } else if (index.column() == SyslogTableModel::messageColumn) {
            QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
            // Takes over the row's point size, since the system's fixed font may come with a
            // different one.
            fixed.setPointSizeF(option->font.pointSizeF());
            option->font = fixed;
        }
    }
};

} // namespace

SyslogPage::SyslogPage(MonitoringModel& monitoring, std::function<void(const QString& folder)> openFolder,
                       QWidget* parent)
    : QWidget(parent)
    , m_monitoring(monitoring)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    auto* header = new QHBoxLayout;
    m_filter = new QLineEdit(this);
    m_filter->setObjectName(QStringLiteral("syslogFilter"));
    m_filter->setPlaceholderText(tr("Filter (device, text)…"));
    m_filter->setFixedWidth(260);
    m_filter->setClearButtonEnabled(true);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("syslogStatus"));
    m_status->setTextFormat(Qt::PlainText);
    QFont caption = m_status->font();
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    m_status->setFont(caption);
    auto* files = new QPushButton(tr("Show Syslog Files in File Manager"), this);
    files->setObjectName(QStringLiteral("showSyslogFiles"));
    // The function is called without a null check, so the caller has to supply one; an empty
    // std::function would throw at the click. MonitoringWindow fills in a default for this reason.
    connect(files, &QPushButton::clicked, this, [this, openFolder = std::move(openFolder)] {
        // The page never makes the folder: before the first daily file there is nothing to show.
        const QString folder = QDir(m_monitoring.logFolder()).filePath(QStringLiteral("Syslog"));
        if (QFileInfo(folder).isDir())
            openFolder(folder);
    });
    header->addWidget(m_filter);
    header->addWidget(m_status);
    header->addStretch();
    header->addWidget(files);
    column->addLayout(header);

    m_empty = new QLabel(this);
    m_empty->setObjectName(QStringLiteral("syslogEmpty"));
    // The text shown here contains "<this computer’s IP>", which a label guessing the format could
    // treat as a tag and swallow.
    m_empty->setTextFormat(Qt::PlainText);
    m_empty->setForegroundRole(QPalette::PlaceholderText);
    m_empty->setWordWrap(true);
    column->addWidget(m_empty);

    m_rows = new SyslogTableModel(m_monitoring, this);
    m_table = AlarmsPage::makeMessageTable(QStringLiteral("syslogTable"), m_rows, new SyslogRowDelegate(this),
                                           SyslogTableModel::messageColumn,
                                           {{SyslogTableModel::timeColumn, 80},
                                            {SyslogTableModel::severityColumn, 80},
                                            {SyslogTableModel::deviceColumn, 140}},
                                           this);
    column->addWidget(m_table, 1);
    // While the table is visible, its stretch factor claims the free height. When it is hidden,
    // this stretch takes over and keeps the empty text at the top.
    column->addStretch();

    connect(m_filter, &QLineEdit::textChanged, m_rows, &SyslogTableModel::setFilter);
    for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(m_rows, signal, this, &SyslogPage::followRows);
    connect(m_rows, &QAbstractItemModel::modelReset, this, &SyslogPage::followRows);
    // A message the filter hides still changes which empty text applies.
    connect(&m_monitoring, &MonitoringModel::syslogChanged, this, &SyslogPage::followRows);
    connect(&m_monitoring, &MonitoringModel::syslogListeningChanged, this, &SyslogPage::followStatus);
    connect(&m_monitoring, &MonitoringModel::syslogErrorChanged, this, &SyslogPage::followStatus);
    // The status line names UDP or UDP + TCP from the configuration, so it has to follow that as
    // well.
    connect(&m_monitoring, &MonitoringModel::configChanged, this, &SyslogPage::followStatus);
    followStatus();
    followRows();
}

// A listening port comes first, then an error, then the hint that the receiver is off. Port 5514
// with TCP enabled gives "Listening on UDP + TCP 5514". An error kept while a port is open does
// not appear in this text.
QString SyslogPage::statusText(const MonitoringModel& monitoring)
{
    const auto port = monitoring.syslogListening();
    if (!port) {
        const QString error = monitoring.syslogError();
        return error.isEmpty() ? tr("The syslog receiver is off (Rules & Settings).") : error;
    }
    return tr("Listening on %1 %2")
        .arg(monitoring.config().syslogTCP ? QStringLiteral("UDP + TCP") : QStringLiteral("UDP"))
        .arg(*port);
}

// Lower numbers are more severe: 0 to 2 are critical, 3 is major and 4 is minor. From 5 up there
// is no value, and the caller picks its own neutral colour.
std::optional<QColor> SyslogPage::severityColor(int severity)
{
    // The alarm levels' colours: red, orange, yellow.
    if (severity <= 2)
        return AlarmsPage::levelColor(QStringLiteral("critical"));
    if (severity == 3)
        return AlarmsPage::levelColor(QStringLiteral("major"));
    if (severity == 4)
        return AlarmsPage::levelColor(QStringLiteral("minor"));
    return std::nullopt;
}

// The colour depends on the error alone, not on which text was chosen, so a listening text turns
// red if an error is set at the same time.
void SyslogPage::followStatus()
{
    m_status->setText(statusText(m_monitoring));
    QPalette palette = m_status->palette();
    // Only WindowText is replaced. The placeholder colour in the same palette stays intact, so the
    // normal look can be restored after an error.
    palette.setColor(QPalette::WindowText,
                     m_monitoring.syslogError().isEmpty()
                         ? palette.color(QPalette::PlaceholderText)
                         : AlarmsPage::levelColor(QStringLiteral("critical")));
    m_status->setPalette(palette);
}

// Without rows, the cause decides the text: if the model holds no messages at all, it explains how
// to send some; if it holds 20 and the filter hides all 20, it blames the filter. The text is set
// even while the label is hidden, and the table and label are never shown together.
void SyslogPage::followRows()
{
    const bool none = m_rows->rowCount() == 0;
    m_empty->setText(m_monitoring.syslog().isEmpty()
                         ? tr("No messages yet. Point your devices at this computer (e.g. logging host "
                              "<this computer’s IP>).")
                         : tr("Nothing matches the filter."));
    m_empty->setVisible(none);
    m_table->setVisible(!none);
}
