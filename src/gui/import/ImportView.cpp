#include "gui/import/ImportView.h"

#include "core/model/SessionPaths.h"
#include "core/platform/AtomicFile.h"
#include "gui/import/FilePicker.h"
#include "gui/import/NetBoxView.h"
#include "gui/platform/Symbols.h"
#include "gui/window/SheetContents.h"

#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

constexpr int kSessionRole = Qt::UserRole;
constexpr int kKindRole = Qt::UserRole + 1;
enum RowKind {
    sessionRow = 1,
    barsRow,
    commandsRow
};

const QColor kOrange(255, 149, 0);

QLabel* titleLabel(const QString& text)
{
    auto* label = new QLabel(text);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * 1.4);
    font.setBold(true);
    label->setFont(font);
    label->setTextFormat(Qt::PlainText);
    return label;
}

QLabel* secondary(const QString& text, double scale = 1.0)
{
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setForegroundRole(QPalette::PlaceholderText);
    if (scale != 1.0) {
        QFont font = label->font();
        font.setPointSizeF(font.pointSizeF() * scale);
        label->setFont(font);
    }
    return label;
}

QPushButton* button(const QString& text, const char* name)
{
    auto* b = new QPushButton(text);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    return b;
}

} // namespace

ImportView::ImportView(ImportSheetState::Services services, FilePicker& picker, QWidget* parent)
    : QDialog(parent)
    , m_state(new ImportSheetState(std::move(services), this))
    , m_picker(picker)
{
    setObjectName(QStringLiteral("importView"));
    setWindowTitle(QStringLiteral("Import Sessions & Commands"));
    setFixedSize(sheetWidth, sheetHeight);
    m_pages = new QStackedWidget(this);
    m_startPage = buildStartPage();
    m_previewPage = buildPreviewPage();
    m_netBoxPage = new NetBoxView(m_state->netBox());
    m_pages->addWidget(m_startPage);
    m_pages->addWidget(m_previewPage);
    m_pages->addWidget(m_netBoxPage);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_pages);
    connect(m_state, &ImportSheetState::changed, this, &ImportView::refresh);
    refresh();
}

QWidget* ImportView::buildStartPage()
{
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(16);
    column->addWidget(titleLabel(QStringLiteral("Import Sessions & Commands")));
    column->addWidget(
        secondary(QStringLiteral("Bring your sessions, folders and button bars from another terminal. "
                                 "You’ll see everything before it’s added. Passwords and keys are "
                                 "never imported.")));

    auto* box = new QGroupBox;
    auto* inside = new QVBoxLayout(box);
    inside->setContentsMargins(10, 10, 10, 10);
    inside->setSpacing(12);
    auto* terminalRow = new QHBoxLayout;
    auto* fromLabel = secondary(QStringLiteral("From another terminal"));
    fromLabel->setWordWrap(false);
    terminalRow->addWidget(fromLabel);
    m_terminal = new QComboBox;
    m_terminal->setObjectName(QStringLiteral("importTerminal"));
    m_terminal->addItems(ImportSheetState::terminals());
    m_terminal->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    connect(m_terminal, &QComboBox::currentTextChanged, m_state, &ImportSheetState::setSource);
    terminalRow->addWidget(m_terminal);
    terminalRow->addStretch();
    m_chooseFile = button(QStringLiteral("Choose File…"), "importChooseFile");
    connect(m_chooseFile, &QPushButton::clicked, this, &ImportView::chooseFromTerminal);
    terminalRow->addWidget(m_chooseFile);
    inside->addLayout(terminalRow);
    m_terminalHint = secondary(QString(), 0.92);
    m_terminalHint->setObjectName(QStringLiteral("importTerminalHint"));
    inside->addWidget(m_terminalHint);
    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    inside->addSpacing(2);
    inside->addWidget(divider);
    inside->addSpacing(2);

    struct Row
    {
        QString title;
        QString hint;
        QString button;
        const char* name;
        std::function<void()> action;
    };
    const QList<Row> rows {
        {QStringLiteral("Restore a Vornhelm backup"),
         QStringLiteral(
             "A .vornhelm file you exported (from any computer) — restores your sessions, commands, "
             "button bars, themes and settings."),
         QStringLiteral("Choose…"), "importRestoreBackup", [this] { chooseFiles(); }},
        {QStringLiteral("SSH config"), QStringLiteral("Hosts from ~/.ssh/config."), QStringLiteral("Read"),
         "importReadSSHConfig", [this] { m_state->readSSHConfig(); }},
        {QStringLiteral("NetBox"),
         QStringLiteral(
             "Devices (and virtual machines) from your NetBox, with a read-only API token. Folders by "
             "site and role."),
         QStringLiteral("Connect…"), "importNetBox", [this] { m_state->setShowNetBox(true); }},
        {QStringLiteral("Ansible inventory"),
         QStringLiteral(
             "Choose an inventory file (INI or YAML, e.g. hosts or inventory.yml). Folders by group."),
         QStringLiteral("Choose…"), "importAnsible", [this] { chooseFiles(); }},
        {QStringLiteral("CSV or other file"),
         QStringLiteral(
             "Any CSV with name, host, port, user, protocol and folder columns, or a Vornhelm backup "
             "(.vornhelm) from any computer."),
         QStringLiteral("Choose…"), "importCSV", [this] { chooseFiles(); }},
    };
    for (const Row& row : rows) {
        auto* line = new QHBoxLayout;
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto* title = new QLabel(row.title);
        QFont bold = title->font();
        bold.setBold(true);
        title->setFont(bold);
        texts->addWidget(title);
        texts->addWidget(secondary(row.hint, 0.92));
        line->addLayout(texts, 1);
        QPushButton* b = button(row.button, row.name);
        connect(b, &QPushButton::clicked, this, row.action);
        line->addWidget(b, 0, Qt::AlignVCenter);
        inside->addLayout(line);
    }
    column->addWidget(box);
    column->addStretch();

    auto* buttons = new QHBoxLayout;
    QPushButton* csv = button(QStringLiteral("Download CSV Template…"), "importDownloadTemplate");
    connect(csv, &QPushButton::clicked, this, &ImportView::downloadCSVTemplate);
    buttons->addWidget(csv);
    buttons->addStretch();
    m_undo = button(QStringLiteral("Undo Last Import"), "importUndo");
    connect(m_undo, &QPushButton::clicked, m_state, &ImportSheetState::undoImport);
    buttons->addWidget(m_undo);
    QPushButton* cancel = button(QStringLiteral("Cancel"), "importCancel");
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancel);
    column->addLayout(buttons);
    m_busy = new QProgressBar;
    m_busy->setObjectName(QStringLiteral("importBusy"));
    m_busy->setRange(0, 0);
    m_busy->setTextVisible(false);
    column->addWidget(m_busy);
    return page;
}

QWidget* ImportView::buildPreviewPage()
{
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(10);
    m_title = titleLabel(QString());
    m_title->setObjectName(QStringLiteral("importPreviewTitle"));
    column->addWidget(m_title);
    m_tickLine = secondary(QString());
    m_tickLine->setObjectName(QStringLiteral("importTickLine"));
    column->addWidget(m_tickLine);
    m_tree = new QTreeWidget;
    m_tree->setObjectName(QStringLiteral("importPreviewList"));
    m_tree->setColumnCount(3);
    m_tree->setHeaderHidden(true);
    m_tree->setRootIsDecorated(false);
    m_tree->setSelectionMode(QAbstractItemView::NoSelection);
    m_tree->header()->setStretchLastSection(true);
    m_tree->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    connect(m_tree, &QTreeWidget::itemChanged, this, &ImportView::itemChanged);
    column->addWidget(m_tree, 1);

    auto* buttons = new QHBoxLayout;
    QPushButton* all = button(QStringLiteral("Tick All"), "importTickAll");
    connect(all, &QPushButton::clicked, m_state, &ImportSheetState::tickAll);
    buttons->addWidget(all);
    QPushButton* none = button(QStringLiteral("Untick All"), "importUntickAll");
    connect(none, &QPushButton::clicked, m_state, &ImportSheetState::untickAll);
    buttons->addWidget(none);
    buttons->addStretch();
    QLabel* backupNote = secondary(QStringLiteral("A backup is saved first."), 0.85);
    backupNote->setWordWrap(false);
    buttons->addWidget(backupNote);
    QPushButton* back = button(QStringLiteral("Back"), "importBack");
    connect(back, &QPushButton::clicked, m_state, &ImportSheetState::back);
    buttons->addWidget(back);
    m_import = button(QStringLiteral("Import"), "importImport");
    m_import->setAutoDefault(true);
    m_import->setDefault(true);
    connect(m_import, &QPushButton::clicked, m_state, &ImportSheetState::importTicked);
    buttons->addWidget(m_import);
    column->addLayout(buttons);
    return page;
}

void ImportView::refresh()
{
    const bool preview = m_state->result().has_value();
    m_pages->setCurrentWidget(preview ? m_previewPage : m_state->showNetBox() ? m_netBoxPage : m_startPage);
    m_terminalHint->setText(m_state->terminalHint());
    m_undo->setVisible(m_state->hasLastImport());
    m_busy->setVisible(m_state->busy());
    if (preview) {
        m_title->setText(m_state->title());
        m_tickLine->setText(m_state->tickLine());
        m_import->setEnabled(m_state->canImport());
        QList<QUuid> ids;
        for (const Session& s : m_state->result()->sessions)
            ids << s.id;
        if (ids != m_treeSessions || m_tree->topLevelItemCount() == 0)
            buildTree();
        else
            updateTree();
    }
    if (m_state->done() && !m_alert)
        showAlert();
}

void ImportView::buildTree()
{
    const QSignalBlocker blocker(m_tree);
    m_tree->clear();
    const ImportResult& result = *m_state->result();
    m_treeSessions.clear();
    for (const Session& s : result.sessions)
        m_treeSessions << s.id;
    const auto header = [this](const QString& text) {
        auto* item = new QTreeWidgetItem(m_tree, {text});
        QFont font = item->font(0);
        font.setBold(true);
        item->setFont(0, font);
        item->setFirstColumnSpanned(true);
        item->setFlags(Qt::ItemIsEnabled);
        return item;
    };
    for (const auto& [folder, indices] : m_state->sections()) {
        QTreeWidgetItem* section = header(folder);
        for (const qsizetype i : indices) {
            const Session& s = result.sessions[i];
            auto* item = new QTreeWidgetItem(section, {s.name, addressLine(s)});
            item->setIcon(0, symbolIcon(symbolName(s.proto)));
            item->setData(0, kSessionRole, s.id);
            item->setData(0, kKindRole, sessionRow);
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
            item->setForeground(1, m_tree->palette().brush(QPalette::PlaceholderText));
            QStringList marks;
            if (m_state->isSaved(s))
                marks << QStringLiteral("already in Vornhelm");
            const QStringList local = ImportSheetState::localCommands(s);
            if (!local.isEmpty())
                marks << QStringLiteral("Runs commands on this computer: ")
                        + local.join(QStringLiteral(", "));
            item->setText(2, marks.join(QStringLiteral(" · ")));
            item->setForeground(2, kOrange);
        }
    }
    if (!result.bars.isEmpty()) {
        auto* item = new QTreeWidgetItem(header(QStringLiteral("Button bars")), {m_state->barsLabel()});
        item->setFirstColumnSpanned(true);
        item->setData(0, kKindRole, barsRow);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    }
    if (!result.commands.isEmpty()) {
        auto* item = new QTreeWidgetItem(header(QStringLiteral("Commands")), {m_state->commandsLabel()});
        item->setFirstColumnSpanned(true);
        item->setData(0, kKindRole, commandsRow);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    }
    const QStringList lines = m_state->notImportedLines();
    if (!lines.isEmpty()) {
        QTreeWidgetItem* section = header(QStringLiteral("Not imported"));
        for (const QString& line : lines) {
            auto* item = new QTreeWidgetItem(section, {line});
            item->setFirstColumnSpanned(true);
            item->setFlags(Qt::ItemIsEnabled);
            item->setForeground(0, m_tree->palette().brush(QPalette::PlaceholderText));
        }
    }
    m_tree->expandAll();
    updateTree();
}

void ImportView::updateTree()
{
    const QSignalBlocker blocker(m_tree);
    for (QTreeWidgetItemIterator it(m_tree); *it; ++it) {
        QTreeWidgetItem* item = *it;
        bool ticked = false;
        switch (item->data(0, kKindRole).toInt()) {
        case sessionRow:
            ticked = m_state->picked().contains(item->data(0, kSessionRole).toUuid());
            break;
        case barsRow:
            ticked = m_state->takeBars();
            break;
        case commandsRow:
            ticked = m_state->takeCommands();
            break;
        default:
            continue;
        }
        item->setCheckState(0, ticked ? Qt::Checked : Qt::Unchecked);
    }
}

void ImportView::itemChanged(QTreeWidgetItem* item)
{
    const bool ticked = item->checkState(0) == Qt::Checked;
    switch (item->data(0, kKindRole).toInt()) {
    case sessionRow:
        m_state->setTicked(item->data(0, kSessionRole).toUuid(), ticked);
        break;
    case barsRow:
        m_state->setTakeBars(ticked);
        break;
    case commandsRow:
        m_state->setTakeCommands(ticked);
        break;
    default:
        break;
    }
}

void ImportView::showAlert()
{
    auto* alert = new QMessageBox(QMessageBox::NoIcon, QStringLiteral("Import"), *m_state->done(),
                                  QMessageBox::Ok, this);
    alert->setObjectName(QStringLiteral("importAlert"));
    alert->setTextFormat(Qt::PlainText);
    alert->setWindowModality(Qt::WindowModal);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    connect(alert, &QMessageBox::finished, this, [this] {
        if (m_state->dismissAlert())
            accept();
    });
    m_alert = alert;
    alert->open();
}

void ImportView::chooseFromTerminal()
{
    if (const auto folder = m_state->terminalShortcut()) {
        m_state->readFiles({*folder});
        return;
    }
    chooseFiles();
}

void ImportView::chooseFiles()
{
    const QStringList chosen
        = m_picker.openFilesOrFolders(this, QStringLiteral("Choose files or a folder to import"));
    if (!chosen.isEmpty())
        m_state->readFiles(chosen);
}

void ImportView::downloadCSVTemplate()
{
    const QString path = m_picker.saveFile(this, QStringLiteral("Download CSV Template"),
                                           QStringLiteral("Vornhelm sessions.csv"),
                                           QStringLiteral("Comma-separated text (*.csv)"));
    // As the sheet promises nothing about it, a failed write is not reported.
    if (!path.isEmpty())
        (void)writeFileAtomically(path, ImportSheetState::csvTemplate());
}

void ImportView::registerSheet(SheetRequests& requests, std::function<ImportSheetState::Services()> services,
                               FilePicker& picker)
{
    SheetContents::of(requests).add(SheetKind::import,
                                    [services = std::move(services), &picker](QWidget* window) {
                                        return new ImportView(services(), picker, window);
                                    });
}
