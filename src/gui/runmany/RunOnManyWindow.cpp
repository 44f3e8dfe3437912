/*
 * Lets the user tick saved devices, type commands and start one run over all of them, then shows
 * how that run goes. Two pages share a stacked widget: the setup page at index 0 and the run page
 * at index 1. Ticks live in m_picked, and the tree's boxes are redrawn from it after a change.
 * Pressing Run hands ticks, commands and options to the engine, and no button switches the page
 * itself: the engine's signals lead to updateFace, which picks the page from the engine's state.
 * Both pages must be built before the signals are connected, because the slots use their widgets.
 */
#include "gui/runmany/RunOnManyWindow.h"

#include "core/app/CommandLibrary.h"
#include "core/app/SessionLibrary.h"
#include "core/model/SessionPaths.h"
#include "gui/platform/FileManager.h"
#include "gui/platform/TextLook.h"

#include <QCheckBox>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QSplitter>
#include <QStackedWidget>
#include <QTableView>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Holds the session id in column 0 of a device item. Group items carry none, so code must tell the
// two apart by the item's parent before reading it.
constexpr int idRole = Qt::UserRole + 1;

const QColor okGreen(52, 199, 89);
const QColor failedRed(255, 59, 48);
const QColor otherOrange(255, 149, 0);

// Statuses that count towards "done" in the running headline. A stopped or failed device is done
// too; any status not listed here counts as still under way.
bool finished(const QString& status)
{
    return status == QLatin1String("ok") || status == QLatin1String("failed")
        || status == QLatin1String("timeout") || status == QLatin1String("stopped");
}

// The engine's rows as the window shows them: Time and Lines only once there is something to count,
// the status in its colour.
class RunRowsView : public QIdentityProxyModel
{
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    // Rows and columns match the source one to one, so the index can address the engine's list
    // directly without mapToSource. The cast holds as long as the source model is a RunOnManyRows,
    // which is what buildRunView sets.
    QVariant data(const QModelIndex& index, int role) const override
    {
        const auto* rows = static_cast<const RunOnManyRows*>(sourceModel());
        // Guards the direct list access below: an invalid index, a view without a source or a row
        // past the end gives an empty value instead of an out-of-range read.
        if (!index.isValid() || !rows || index.row() >= rows->rows().size())
            return {};
        const RunOnManyRow& row = rows->rows().at(index.row());
        // Below 1 the cell stays blank rather than showing "0 s"; 12 shows as "12 s".
        if (role == Qt::DisplayRole && index.column() == RunOnManyRows::timeColumn)
            return row.seconds < 1 ? QString() : QStringLiteral("%1 s").arg(row.seconds);
        if (role == Qt::DisplayRole && index.column() == RunOnManyRows::linesColumn)
            return row.lines < 1 ? QString() : QString::number(row.lines);
        // Orange is the fallback: "stopped" and all statuses other than ok, failed and timeout get
        // it, so a status added to the engine appears orange until it is named here.
        if (role == Qt::ForegroundRole && index.column() == RunOnManyRows::statusColumn) {
            if (row.status == QLatin1String("ok"))
                return okGreen;
            if (row.status == QLatin1String("failed") || row.status == QLatin1String("timeout"))
                return failedRed;
            return otherOrange;
        }
        // The alignment goes out as a plain int, a form that item views can read back from a
        // QVariant.
        if ((index.column() == RunOnManyRows::timeColumn || index.column() == RunOnManyRows::linesColumn)
            && role == Qt::TextAlignmentRole)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return QIdentityProxyModel::data(index, role);
    }
};

QLabel* headlineText(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(sizedFont(label->font(), 13, QFont::DemiBold));
    return label;
}

} // namespace

// The services hold references to the engine and both libraries, so those objects must outlive the
// window.
RunOnManyWindow::RunOnManyWindow(Services services, QWidget* parent)
    : QWidget(parent)
    , m_services(std::move(services))
{
    // A tool window: it floats above the main windows.
    setWindowFlag(Qt::Tool);
    setWindowTitle(tr("Run on Many"));
    setMinimumSize(820, 520);

    m_faces = new QStackedWidget(this);
    // The order of these two calls fixes the page numbers: 0 for setup and 1 for the run.
    // updateFace and showsRunView rely on them.
    m_faces->addWidget(buildSetup());
    m_faces->addWidget(buildRunView());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_faces);

    RunOnManyModel& run = m_services.run;
    connect(&m_services.sessions, &SessionLibrary::sessionsChanged, this, &RunOnManyWindow::rebuildTree);
    connect(&m_services.commands, &CommandLibrary::commandsChanged, this, &RunOnManyWindow::fillLibraryMenu);
    // While the window is hidden the preselection stays with the engine, and showEvent collects it
    // when the window appears.
    connect(&run, &RunOnManyModel::preselectChanged, this, [this] {
        if (isVisible())
            takePreselect();
    });
    connect(&run, &RunOnManyModel::runningChanged, this, &RunOnManyWindow::updateFace);
    connect(&run, &RunOnManyModel::folderChanged, this, &RunOnManyWindow::updateFace);
    connect(&run, &RunOnManyModel::writeErrorChanged, this, &RunOnManyWindow::updateRunView);
    RunOnManyRows* rows = &run.rows();
    // The number of rows helps decide which page shows, so adding or removing rows has to go
    // through updateFace. Both signals have the same type, which lets one loop connect them.
    for (auto signal : {&RunOnManyRows::rowsInserted, &RunOnManyRows::rowsRemoved})
        connect(rows, signal, this, &RunOnManyWindow::updateFace);
    // Changed cells can alter the headline's counts but not the choice of page, so refreshing the
    // run page is enough.
    connect(rows, &RunOnManyRows::dataChanged, this, &RunOnManyWindow::updateRunView);

    // The signals above report later changes only, so the first fill is done by hand here.
    rebuildTree();
    fillLibraryMenu();
    updateRunEnabled();
    updateFace();
}

// The page is created without a parent; adding it to the stacked widget gives it one, and with it
// an owner.
QWidget* RunOnManyWindow::buildSetup()
{
    auto* splitter = new QSplitter(Qt::Horizontal);
    splitter->setChildrenCollapsible(false);

    // Devices.
    auto* left = new QWidget(splitter);
    left->setMinimumWidth(320);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(12, 12, 12, 12);
    leftLayout->setSpacing(6);
    auto* header = new QHBoxLayout;
    header->addWidget(headlineText(tr("Devices"), left));
    header->addStretch(1);
    m_selected = new QLabel(left);
    m_selected->setObjectName(QStringLiteral("selectedCount"));
    QPalette secondary = m_selected->palette();
    // Draws the count in the palette's placeholder colour, so it reads as secondary text beside
    // the headline.
    secondary.setColor(QPalette::WindowText, secondary.color(QPalette::PlaceholderText));
    m_selected->setPalette(secondary);
    header->addWidget(m_selected);
    leftLayout->addLayout(header);
    m_tree = new QTreeWidget(left);
    m_tree->setObjectName(QStringLiteral("deviceTree"));
    m_tree->setColumnCount(2);
    m_tree->setHeaderHidden(true);
    m_tree->setRootIsDecorated(true);
    // Devices are chosen by their boxes alone; a row selection beside the ticks would suggest a
    // second kind of choice.
    m_tree->setSelectionMode(QAbstractItemView::NoSelection);
    m_tree->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    m_tree->header()->setStretchLastSection(true);
    // This signal also fires when code sets a box or a text, which is why m_syncing is raised
    // around such changes.
    connect(m_tree, &QTreeWidget::itemChanged, this, &RunOnManyWindow::itemChanged);
    leftLayout->addWidget(m_tree, 1);

    // Commands and options.
    auto* right = new QWidget(splitter);
    right->setMinimumWidth(380);
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(12, 12, 12, 12);
    rightLayout->setSpacing(8);
    rightLayout->addWidget(headlineText(tr("Commands"), right));
    m_editor = new QPlainTextEdit(right);
    m_editor->setObjectName(QStringLiteral("commandEditor"));
    m_editor->setFont(monospacedFont(m_editor->font(), 13));
    m_editor->setMinimumHeight(140);
    m_editor->setPlaceholderText(tr("One command per line, e.g.\nshow version\nshow interfaces status"));
    // Run depends on the text holding at least one non-blank line, so it is checked again after
    // each edit.
    connect(m_editor, &QPlainTextEdit::textChanged, this, &RunOnManyWindow::updateRunEnabled);
    rightLayout->addWidget(m_editor, 1);

    m_library = new QToolButton(right);
    m_library->setObjectName(QStringLiteral("libraryButton"));
    m_library->setText(tr("Add from Command Library"));
    m_library->setPopupMode(QToolButton::InstantPopup);
    // The menu is made once and stays; fillLibraryMenu empties and refills this same object, so it
    // must exist before the first call.
    m_library->setMenu(new QMenu(m_library));
    rightLayout->addWidget(m_library, 0, Qt::AlignLeft);

    m_pagingOff = new QCheckBox(tr("Turn off paging first (terminal length 0)"), right);
    m_pagingOff->setObjectName(QStringLiteral("pagingOffBox"));
    m_pagingOff->setChecked(true);
    rightLayout->addWidget(m_pagingOff);

    auto* steppers = new QHBoxLayout;
    m_atOnce = new QSpinBox(right);
    m_atOnce->setObjectName(QStringLiteral("atOnceBox"));
    m_atOnce->setPrefix(tr("At once: "));
    // The spin box keeps the value within 1 to 10, so startRun can pass it on without a check of
    // its own.
    m_atOnce->setRange(1, 10);
    m_atOnce->setValue(4);
    m_timeout = new QSpinBox(right);
    m_timeout->setObjectName(QStringLiteral("timeoutBox"));
    m_timeout->setPrefix(tr("Timeout: "));
    m_timeout->setSuffix(tr(" s"));
    m_timeout->setRange(5, 600);
    // The arrows move by 5, from 30 to 35 for instance, but a typed value in between such as 42 is
    // accepted too.
    m_timeout->setSingleStep(5);
    m_timeout->setValue(30);
    steppers->addWidget(m_atOnce);
    steppers->addWidget(m_timeout);
    steppers->addStretch(1);
    rightLayout->addLayout(steppers);

    m_closeTabs = new QCheckBox(tr("Close the tabs when done"), right);
    m_closeTabs->setObjectName(QStringLiteral("closeTabsBox"));
    m_closeTabs->setChecked(true);
    rightLayout->addWidget(m_closeTabs);

    auto* note = new QLabel(
        tr("Uses each session’s saved login (password in the keyring, or an SSH key). Results: one "
           "text file per device and summary.csv in your log folder ▸ Runs."),
        right);
    note->setWordWrap(true);
    note->setFont(sizedFont(note->font(), 10));
    QPalette notePalette = note->palette();
    notePalette.setColor(QPalette::WindowText, notePalette.color(QPalette::PlaceholderText));
    note->setPalette(notePalette);
    rightLayout->addWidget(note);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_run = new QPushButton(tr("Run"), right);
    m_run->setObjectName(QStringLiteral("runButton"));
    // Qt gives a default button its Return key inside a QDialog. This window is a plain QWidget,
    // so keyPressEvent supplies that behaviour.
    m_run->setDefault(true);
    connect(m_run, &QPushButton::clicked, this, &RunOnManyWindow::runPressed);
    buttons->addWidget(m_run);
    rightLayout->addLayout(buttons);

    // Puts the devices at index 0 and the commands at index 1, the numbers the stretch factors
    // below refer to. Equal factors share extra width evenly.
    splitter->addWidget(left);
    splitter->addWidget(right);
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 1);
    return splitter;
}

QWidget* RunOnManyWindow::buildRunView()
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(8);
    auto* line = new QHBoxLayout;
    m_headline = headlineText(QString(), page);
    m_headline->setObjectName(QStringLiteral("headline"));
    line->addWidget(m_headline);
    line->addStretch(1);
    m_stop = new QPushButton(tr("Stop"), page);
    m_stop->setObjectName(QStringLiteral("stopButton"));
    // Only asks the engine to stop. The button stays until the engine reports that it is no longer
    // running and updateRunView hides it.
    connect(m_stop, &QPushButton::clicked, this, [this] { m_services.run.requestStop(); });
    m_openResults = new QPushButton(tr("Open Results Folder"), page);
    m_openResults->setObjectName(QStringLiteral("openResultsButton"));
    connect(m_openResults, &QPushButton::clicked, this, [this] {
        const QString folder = m_services.run.folder();
        // Without a results folder there is no summary to point at, so the click does nothing.
        if (folder.isEmpty())
            return;
        const QString summary = QDir(folder).filePath(QStringLiteral("summary.csv"));
        // A reveal function given by the caller takes precedence; the platform's file manager is
        // the fallback.
        if (m_services.reveal)
            m_services.reveal(summary);
        else
            revealInFileManager({summary});
    });
    m_newRun = new QPushButton(tr("New Run"), page);
    m_newRun->setObjectName(QStringLiteral("newRunButton"));
    // Clears the engine and leaves the page alone. The way back to setup goes through updateFace,
    // once the engine signals that its rows or folder have changed.
    connect(m_newRun, &QPushButton::clicked, this, [this] { m_services.run.clear(); });
    line->addWidget(m_stop);
    line->addWidget(m_openResults);
    line->addWidget(m_newRun);
    layout->addLayout(line);

    m_writeError = new QLabel(page);
    m_writeError->setObjectName(QStringLiteral("writeError"));
    m_writeError->setWordWrap(true);
    // Left to detect the format itself, a label could read an error text containing angle brackets
    // as markup.
    m_writeError->setTextFormat(Qt::PlainText);
    QPalette errorPalette = m_writeError->palette();
    errorPalette.setColor(QPalette::WindowText, failedRed);
    m_writeError->setPalette(errorPalette);
    layout->addWidget(m_writeError);

    m_table = new QTableView(page);
    m_table->setObjectName(QStringLiteral("rowsTable"));
    // The table owns this proxy, while the rows behind it stay the engine's.
    auto* view = new RunRowsView(m_table);
    view->setSourceModel(&m_services.run.rows());
    m_table->setModel(view);
    // Has to follow setModel, because the header has no columns to hide before that. The source's
    // column numbers are valid here since the proxy keeps them.
    m_table->setColumnHidden(RunOnManyRows::hostColumn, true);
    m_table->verticalHeader()->hide();
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->setFocusPolicy(Qt::NoFocus);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setWordWrap(false);
    QHeaderView* columns = m_table->horizontalHeader();
    // Sets the mode for all columns, so it must come before the loop; afterwards it would
    // overwrite the fixed width of Time and Lines.
    columns->setSectionResizeMode(QHeaderView::Stretch);
    for (const int fixed : {int(RunOnManyRows::timeColumn), int(RunOnManyRows::linesColumn)}) {
        columns->setSectionResizeMode(fixed, QHeaderView::Fixed);
        m_table->setColumnWidth(fixed, 60);
    }
    layout->addWidget(m_table, 1);
    return page;
}

// --- Pure parts

QList<Session> RunOnManyWindow::eligibleSessions(const QList<Session>& sessions)
{
    QList<Session> list;
    for (const Session& s : sessions) {
        switch (s.proto) {
        case ConnProtocol::ssh:
        case ConnProtocol::telnet:
        case ConnProtocol::raw:
        case ConnProtocol::serial:
            list.append(s);
            break;
        // Any other protocol is left out, and a protocol added later stays out of the picker until
        // it is listed above.
        default:
            break;
        }
    }
    return list;
}

QList<RunOnManyWindow::Group> RunOnManyWindow::sessionGroups(const QList<Session>& sessions)
{
    QList<Group> groups;
    for (const Session& s : eligibleSessions(sessions)) {
        // Comparing the joined components rather than the raw folder text puts differently written
        // folders into one group when they have the same components. No components gives "", the
        // top level.
        const QString path = folderPathComponents(s.folder).join(QLatin1Char('/'));
        auto found = std::find_if(groups.begin(), groups.end(),
                                  [&path](const Group& group) { return group.path == path; });
        // A path seen for the first time opens a group and later sessions join it, so sessions
        // keep the library's order inside their group.
        if (found == groups.end())
            groups.append({path, {s}});
        else
            found->sessions.append(s);
    }
    // Code-point order: the top level first, capitals before small letters.
    std::stable_sort(groups.begin(), groups.end(), [](const Group& a, const Group& b) {
        // Compares character codes without regard to language: "Lab" comes before "core" because L
        // is 76 and c is 99. An empty path sorts before all others.
        return QString::compare(a.path, b.path, Qt::CaseSensitive) < 0;
    });
    return groups;
}

QStringList RunOnManyWindow::commandLines(const QString& text)
{
    // The pair \r\n stands first so that it matches as one break instead of two. The expression is
    // static and so is built once.
    static const QRegularExpression breaks(QStringLiteral("\r\n|[\n\r\v\f\u0085\u2028\u2029]"));
    QStringList lines;
    for (QString line : text.split(breaks)) {
        qsizetype begin = 0;
        qsizetype end = line.size();
        // Only spaces and tabs are cut. QString::trimmed would also take other white space, such
        // as a no-break space, off the ends of a command.
        const auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
        while (begin < end && blank(line.at(begin)))
            ++begin;
        while (end > begin && blank(line.at(end - 1)))
            --end;
        // For a line of three spaces, begin runs up to 3 and meets end, so nothing is added. "
        // show version \r\n\r\n\tshow clock" gives two lines, "show version" and "show clock".
        if (end > begin)
            lines.append(line.mid(begin, end - begin));
    }
    return lines;
}

QString RunOnManyWindow::withLibraryCommand(const QString& text, const CommandItem& command)
{
    // Trimming first avoids a blank line in between: "show version\n\n" with "show clock" added
    // becomes "show version\nshow clock". If only white space was there, the command stands alone
    // with no line break before it.
    QString result = text.trimmed();
    if (!result.isEmpty())
        result += QLatin1Char('\n');
    return result + command.text;
}

// For rows ok, ok and failed this gives 3 of 3 done while the run is on, and 2 of 3 OK after it.
QString RunOnManyWindow::headline(const QList<RunOnManyRow>& rows, bool running)
{
    if (running) {
        const auto done = std::count_if(rows.begin(), rows.end(),
                                        [](const RunOnManyRow& r) { return finished(r.status); });
        return tr("Running… %1 of %2 done").arg(done).arg(rows.size());
    }
    const auto ok = std::count_if(rows.begin(), rows.end(),
                                  [](const RunOnManyRow& r) { return r.status == QLatin1String("ok"); });
    return tr("%1 of %2 OK").arg(ok).arg(rows.size());
}

QList<std::pair<QString, CommandItem>> RunOnManyWindow::libraryChoices(const QList<CommandItem>& commands)
{
    QList<std::pair<QString, CommandItem>> choices;
    for (const CommandItem& command : commands) {
        // Both conditions are needed to leave a command out: one marked to use steps but having
        // none is still offered, with its text.
        if (command.useSteps && !command.steps.isEmpty())
            continue;
        // A command without a name is listed by its text, so its entry is not left blank after the
        // group.
        choices.append(
            {command.group + QStringLiteral(" ▸ ") + (command.name.isEmpty() ? command.text : command.name),
             command});
    }
    return choices;
}

// --- State

void RunOnManyWindow::setPicked(const QSet<QUuid>& ids)
{
    // Replaces all earlier ticks. syncTicks keeps itemChanged quiet, so the Run button has to be
    // updated separately.
    m_picked = ids;
    syncTicks();
    updateRunEnabled();
}

QString RunOnManyWindow::commands() const
{
    return m_editor->toPlainText();
}

void RunOnManyWindow::setCommands(const QString& text)
{
    // Replacing the text emits textChanged, which brings the Run button up to date with no further
    // call.
    m_editor->setPlainText(text);
}

void RunOnManyWindow::addFromLibrary(const CommandItem& command)
{
    setCommands(withLibraryCommand(commands(), command));
}

bool RunOnManyWindow::showsRunView() const
{
    return m_faces->currentIndex() == 1;
}

void RunOnManyWindow::rebuildTree()
{
    // Setting texts, fonts and data on items already in the tree emits itemChanged. Without the
    // flag, those signals would be taken for ticks by the user.
    m_syncing = true;
    m_tree->clear();
    for (const Group& group : sessionGroups(m_services.sessions.sessions())) {
        auto* header = new QTreeWidgetItem(m_tree);
        // The top level has an empty path and needs a title of its own.
        header->setText(0, group.path.isEmpty() ? tr("Sessions") : group.path);
        // The box has two states and no automatic link to its children; syncTicks and itemChanged
        // keep the group and its devices in step.
        header->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        header->setFont(0, sizedFont(header->font(0), 11, QFont::DemiBold));
        header->setFirstColumnSpanned(true);
        for (const Session& s : group.sessions) {
            auto* item = new QTreeWidgetItem(header);
            item->setText(0, s.name);
            item->setText(1, addressLine(s));
            item->setForeground(1, m_tree->palette().color(QPalette::PlaceholderText));
            item->setData(0, idRole, s.id);
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        }
        header->setExpanded(true);
    }
    // The flag is a plain bool and syncTicks lowers it when it ends, so that call belongs after
    // this block. It restores the ticks from m_picked, which is how they outlast a rebuild.
    m_syncing = false;
    syncTicks();
}

void RunOnManyWindow::syncTicks()
{
    m_syncing = true;
    for (int g = 0; g < m_tree->topLevelItemCount(); ++g) {
        QTreeWidgetItem* header = m_tree->topLevelItem(g);
        // Starts false for a group without children, so an empty group is not shown as ticked.
        // With two of three devices ticked, the group's box stays off.
        bool all = header->childCount() > 0;
        for (int i = 0; i < header->childCount(); ++i) {
            QTreeWidgetItem* item = header->child(i);
            const bool on = m_picked.contains(item->data(0, idRole).toUuid());
            item->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
            all = all && on;
        }
        header->setCheckState(0, all ? Qt::Checked : Qt::Unchecked);
    }
    m_syncing = false;
    // Counts the picked ids, not the boxes on screen.
    m_selected->setText(tr("%1 selected").arg(m_picked.size()));
}

void RunOnManyWindow::itemChanged(QTreeWidgetItem* item)
{
    // syncTicks below sets boxes and so emits this signal again. Returning here stops the
    // recursion and leaves m_picked untouched.
    if (m_syncing)
        return;
    const bool on = item->checkState(0) == Qt::Checked;
    // An item without a parent is a group; its devices are reached through its children.
    if (!item->parent()) {
        // A group's box ticks or unticks every session of the group.
        for (int i = 0; i < item->childCount(); ++i) {
            const QUuid id = item->child(i)->data(0, idRole).toUuid();
            if (on)
                m_picked.insert(id);
            else
                m_picked.remove(id);
        }
    } else if (on) {
        m_picked.insert(item->data(0, idRole).toUuid());
    } else {
        m_picked.remove(item->data(0, idRole).toUuid());
    }
    // Redraws all boxes from m_picked, so unticking one device also unticks its group, and ticking
    // the last open one ticks the group.
    syncTicks();
    updateRunEnabled();
}

void RunOnManyWindow::fillLibraryMenu()
{
    QMenu* menu = m_library->menu();
    // Also deletes the old actions, which the menu owns, and their connections go with them.
    menu->clear();
    for (const auto& [title, command] : libraryChoices(m_services.commands.commands())) {
        QAction* action = menu->addAction(title);
        // The command is captured by value because the list of choices is gone by the time an
        // entry is clicked.
        connect(action, &QAction::triggered, this, [this, command] { addFromLibrary(command); });
    }
    m_library->setEnabled(!menu->isEmpty());
}

void RunOnManyWindow::takePreselect()
{
    const QSet<QUuid> preselect = m_services.run.preselect();
    // An empty set means nothing is waiting, so the present ticks stay. It also ends a second pass
    // through here if clearing the preselection below signals a change.
    if (preselect.isEmpty())
        return;
    // Cleared once taken, so the next showing of the window does not put the same ticks back over
    // the user's own.
    m_services.run.setPreselect({});
    setPicked(preselect);
}

void RunOnManyWindow::updateRunEnabled()
{
    // Uses the same splitting as the run itself, so text made up of blank lines leaves the button
    // off.
    m_run->setEnabled(!m_picked.isEmpty() && !commandLines(commands()).isEmpty());
}

void RunOnManyWindow::updateFace()
{
    const RunOnManyModel& run = m_services.run;
    // Rows alone are not enough: a run must be going on or have left a folder. A finished run
    // therefore stays on view until its rows or folder are gone.
    const bool runView = run.rows().rowCount() > 0 && (run.running() || !run.folder().isEmpty());
    m_faces->setCurrentIndex(runView ? 1 : 0);
    updateRunView();
}

void RunOnManyWindow::updateRunView()
{
    const RunOnManyModel& run = m_services.run;
    m_headline->setText(headline(run.rows().rows(), run.running()));
    m_stop->setVisible(run.running());
    // Depends on the folder and not on the run's end, so the results can be opened while devices
    // are still working.
    m_openResults->setVisible(!run.folder().isEmpty());
    m_newRun->setVisible(!run.running());
    m_writeError->setText(run.writeError());
    m_writeError->setVisible(!run.writeError().isEmpty());
}

// --- Running

void RunOnManyWindow::runPressed()
{
    // This method is public and also reached from the keyboard, so it checks the button's state
    // instead of relying on a click.
    if (!m_run->isEnabled())
        return;
    const QStringList lines = commandLines(commands());
    // The engine judges whether the commands only show state; if they do, no question is asked.
    if (m_services.run.isShowOnly(lines)) {
        startRun();
        return;
    }
    // One confirmation at a time: a further press while it is open has no effect.
    if (m_confirm)
        return;
    const qsizetype count = m_picked.size();
    m_confirm = new QMessageBox(QMessageBox::Warning, tr("Run on Many"), tr("Run on Many"),
                                QMessageBox::NoButton, this);
    m_confirm->setObjectName(QStringLiteral("confirmRun"));
    m_confirm->setInformativeText(
        tr("Some of these aren’t show commands — they may change the devices. Run them on %1 device%2?")
            .arg(count)
            .arg(count == 1 ? QString() : QStringLiteral("s")));
    QPushButton* run = m_confirm->addButton(tr("Run"), QMessageBox::DestructiveRole);
    run->setObjectName(QStringLiteral("confirmRunButton"));
    QPushButton* cancel = m_confirm->addButton(QMessageBox::Cancel);
    // Return in the dialog cancels, so running commands that may change devices takes a deliberate
    // choice.
    m_confirm->setDefaultButton(cancel);
    m_confirm->setAttribute(Qt::WA_DeleteOnClose);
    // open() returns at once, so the decision is handled here. The clicked button is read before
    // m_confirm is reset, and the reset comes before the start so that no pointer to the closing
    // dialog is kept.
    connect(m_confirm, &QMessageBox::finished, this, [this, run] {
        const bool go = m_confirm && m_confirm->clickedButton() == run;
        m_confirm = nullptr;
        if (go)
            startRun();
    });
    m_confirm->open();
}

void RunOnManyWindow::startRun()
{
    // Reads ticks, text and options at the moment of the call. Nothing in the window changes here;
    // the engine's signals bring the run page forward.
    m_services.run.startRun(m_picked, commandLines(commands()), m_pagingOff->isChecked(), m_atOnce->value(),
                            m_timeout->value(), m_closeTabs->isChecked());
}

void RunOnManyWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    takePreselect();
    // A value that is set but empty still counts and clears the editor; without a value the user's
    // text stays.
    if (const std::optional<QString> pending = m_services.run.pendingRunCommands())
        setCommands(*pending);
}

void RunOnManyWindow::keyPressEvent(QKeyEvent* event)
{
    // Return runs, as a default button does, when the control with the focus does not take it.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !showsRunView()
        && m_run->isEnabled()) {
        // Goes through runPressed and not startRun, so Return cannot skip the confirmation.
        runPressed();
        return;
    }
    QWidget::keyPressEvent(event);
}
