#include "gui/files/LocalPane.h"

#include "core/files/browser/FileBrowserModel.h"
#include "core/session/SSHArguments.h"
#include "gui/files/FileTexts.h"
#include "gui/files/PaneHeader.h"
#include "gui/platform/FileManager.h"
#include "gui/platform/Symbols.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDragEnterEvent>
#include <QFileIconProvider>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QFileIconProvider& icons()
{
    static QFileIconProvider provider;
    return provider;
}

// Local rows show no owner column; their group is never asked for.
const QString& noGroup()
{
    static const QString none;
    return none;
}

} // namespace

// ---- Rows -----------------------------------------------------------------------------------

LocalTableModel::LocalTableModel(FileBrowserModel& model, QObject* parent)
    : FileTableModel(permissionsColumn + 1, parent)
    , m_model(model)
{
    // A listing is rebuilt whole, so the rows are too.
    connect(&model, &FileBrowserModel::localEntriesChanged, this, [this] {
        beginResetModel();
        endResetModel();
    });
}

int LocalTableModel::entryCount() const
{
    return int(m_model.localEntries().size());
}

FileTableModel::Row LocalTableModel::row(int index) const
{
    const LocalEntry& entry = m_model.localEntries().at(index);
    return {entry.name,        entry.path,      entry.isDirectory,
            entry.size,        &entry.modified, entry.permissions | (entry.isDirectory ? 0x4000 : 0x8000),
            entry.permissions, entry.owner,     noGroup()};
}

QIcon LocalTableModel::icon(int index) const
{
    const LocalEntry& entry = m_model.localEntries().at(index);
    return entry.isDirectory ? icons().icon(QFileIconProvider::Folder) : icons().icon(QFileInfo(entry.path));
}

Qt::ItemFlags LocalTableModel::flags(const QModelIndex& index) const
{
    return FileTableModel::flags(index) | Qt::ItemIsDragEnabled;
}

QStringList LocalTableModel::mimeTypes() const
{
    return {QStringLiteral("text/uri-list")};
}

QMimeData* LocalTableModel::mimeData(const QModelIndexList& indexes) const
{
    QList<QUrl> urls;
    QSet<int> rows;
    for (const QModelIndex& index : indexes)
        if (!rows.contains(index.row())) {
            rows.insert(index.row());
            urls << m_model.localEntries().at(index.row()).url;
        }
    auto* data = new QMimeData;
    data->setUrls(urls);
    return data;
}

// ---- Pane -----------------------------------------------------------------------------------

LocalPane::LocalPane(FileBrowserModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
{
    setObjectName(QStringLiteral("localPane"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_header = new PaneHeader(QStringLiteral("laptopcomputer"), tr("This Computer"), this);
    layout->addWidget(m_header);

    m_hidden = new QToolButton(this);
    m_hidden->setObjectName(QStringLiteral("hiddenFilesSwitch"));
    m_hidden->setCheckable(true);
    m_hidden->setAutoRaise(true);
    m_upload = new QPushButton(symbolIcon(QStringLiteral("arrow.right.circle.fill")), tr("Upload"), this);
    m_upload->setObjectName(QStringLiteral("uploadButton"));
    m_upload->setToolTip(
        tr("Upload the selected items to the server folder on the right (or drag them across)"));
    m_header->extra()->addWidget(m_hidden);
    m_header->extra()->addWidget(m_upload);

    m_rows = new LocalTableModel(model, this);
    m_sorted = new FileSortProxy(this);
    m_sorted->setSourceModel(m_rows);
    m_table = filetable::make(QStringLiteral("localTable"), m_sorted, {240, 70, 130}, this);
    m_table->viewport()->installEventFilter(this);
    layout->addWidget(m_table, 1);
    m_dropFrame = new DropHighlight(tr("Download here"), m_table->viewport());
    m_footer = new PaneFooter(this);
    layout->addWidget(m_footer);

    connect(m_header, &PaneHeader::submitted, this, [this] {
        m_model.openLocalFolder(QUrl::fromLocalFile(expandTilde(m_header->pathField()->text())), true);
    });
    connect(m_header, &PaneHeader::back, &model, &FileBrowserModel::goBackLocal);
    connect(m_header, &PaneHeader::up, &model, &FileBrowserModel::goUpLocal);
    connect(m_header, &PaneHeader::home, &model, &FileBrowserModel::goHomeLocal);
    connect(m_header, &PaneHeader::refresh, &model, &FileBrowserModel::reloadLocal);
    connect(m_header, &PaneHeader::newFolder, this, [this] {
        askForName(this, tr("New Folder"), QString(),
                   [this](const QString& name) { m_model.makeLocalFolder(name); });
    });
    connect(m_hidden, &QToolButton::toggled, &model, &FileBrowserModel::setShowHidden);
    connect(m_upload, &QPushButton::clicked, this, [this] {
        QList<QUrl> urls;
        for (const LocalEntry& entry : m_model.selectedLocalEntries())
            urls << entry.url;
        m_model.uploadItems(urls, m_model.remotePath());
    });
    connect(m_table, &QTableView::doubleClicked, this,
            [this](const QModelIndex& index) { openRows({index.data(Qt::UserRole + 2).toString()}); });
    connect(m_table, &QWidget::customContextMenuRequested, this, [this](const QPoint& position) {
        QMenu* menu = contextMenu(pathsAt(position));
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(m_table->viewport()->mapToGlobal(position));
    });
    connect(m_table->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (m_syncing)
            return;
        m_model.setLocalSelection(filetable::selectedPaths(m_table));
    });
    for (auto signal : {&FileBrowserModel::localPathChanged, &FileBrowserModel::localEntriesChanged,
                        &FileBrowserModel::localSelectionChanged, &FileBrowserModel::statusChanged,
                        &FileBrowserModel::showHiddenChanged})
        connect(&model, signal, this, &LocalPane::syncFromModel);
    connect(&model, &FileBrowserModel::localPathChanged, this,
            [this] { m_header->pathField()->setText(displayPath()); });
    m_header->pathField()->setText(displayPath());
    syncFromModel();
}

QString LocalPane::displayPath() const
{
    return filetext::shownPath(m_model.localPath().toLocalFile());
}

void LocalPane::syncFromModel()
{
    const bool hidden = m_model.showHidden();
    {
        const QSignalBlocker quiet(m_hidden);
        m_hidden->setChecked(hidden);
    }
    m_hidden->setIcon(symbolIcon(hidden ? QStringLiteral("eye") : QStringLiteral("eye.slash")));
    m_hidden->setToolTip(hidden ? tr("Hide hidden files") : tr("Show hidden files"));
    m_header->setCanGoBack(!m_model.localBack().isEmpty());
    m_upload->setEnabled(!m_model.localSelection().isEmpty()
                         && m_model.status() == FileBrowserModel::Status::connected());
    m_footer->setText(QString::number(m_model.localEntries().size()) + tr(" items · ")
                      + QString::number(m_model.localSelection().size()) + tr(" selected"));
    syncSelectionFromModel();
}

void LocalPane::syncSelectionFromModel()
{
    m_syncing = true;
    filetable::select(m_table, m_model.localSelection());
    m_syncing = false;
}

QStringList LocalPane::pathsAt(const QPoint& position) const
{
    return filetable::pathsAt(m_table, position, m_model.localSelection());
}

void LocalPane::openRows(const QStringList& paths)
{
    for (const LocalEntry& entry : m_model.localEntries()) {
        if (!paths.contains(entry.path))
            continue;
        if (entry.isDirectory)
            m_model.openLocalFolder(entry.url, true);
        else if (m_desktop.open)
            m_desktop.open(entry.url);
        else
            QDesktopServices::openUrl(entry.url);
        return;
    }
}

QMenu* LocalPane::contextMenu(const QStringList& paths)
{
    auto* menu = new QMenu(this);
    QList<LocalEntry> items;
    for (const LocalEntry& entry : m_model.localEntries())
        if (paths.contains(entry.path))
            items << entry;
    if (items.isEmpty()) {
        connect(menu->addAction(tr("New Folder…")), &QAction::triggered, this, [this] {
            askForName(this, tr("New Folder"), QString(),
                       [this](const QString& name) { m_model.makeLocalFolder(name); });
        });
        connect(menu->addAction(tr("Refresh")), &QAction::triggered, &m_model,
                &FileBrowserModel::reloadLocal);
        return menu;
    }
    QList<QUrl> urls;
    QStringList itemPaths;
    for (const LocalEntry& entry : items) {
        urls << entry.url;
        itemPaths << entry.path;
    }
    QAction* upload = menu->addAction(tr("Upload"));
    upload->setEnabled(m_model.status() == FileBrowserModel::Status::connected());
    connect(upload, &QAction::triggered, this,
            [this, urls] { m_model.uploadItems(urls, m_model.remotePath()); });
    menu->addSeparator();
    if (items.size() == 1) {
        const LocalEntry item = items.first();
        connect(menu->addAction(item.isDirectory ? tr("Open Folder") : tr("Open")), &QAction::triggered, this,
                [this, path = item.path] { openRows({path}); });
        connect(menu->addAction(tr("Rename…")), &QAction::triggered, this, [this, item] {
            askForName(this, tr("Rename"), item.name, [this, path = item.path](const QString& name) {
                for (const LocalEntry& entry : m_model.localEntries())
                    if (entry.path == path)
                        return m_model.renameLocal(entry, name);
            });
        });
    }
    connect(menu->addAction(tr("Show in File Manager")), &QAction::triggered, this,
            [this, itemPaths] { revealInFileManager(itemPaths, m_desktop.fileManager); });
    connect(menu->addAction(tr("Copy Path")), &QAction::triggered, this, [itemPaths] {
        QClipboard* clipboard = QGuiApplication::clipboard();
        clipboard->clear();
        clipboard->setText(itemPaths.join(QLatin1Char('\n')));
    });
    menu->addSeparator();
    connect(menu->addAction(tr("Move to Trash")), &QAction::triggered, this,
            [this, items] { m_model.trashLocal(items); });
    return menu;
}

void LocalPane::drop(const QMimeData& data)
{
    const QStringList paths = remotedrag::paths(data.text());
    QList<RemoteEntry> entries;
    for (const RemoteEntry& entry : m_model.remoteEntries())
        if (paths.contains(entry.path))
            entries << entry;
    if (!entries.isEmpty())
        m_model.downloadEntries(entries, m_model.localPath());
}

bool LocalPane::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_table->viewport()
        && filetable::dragEvent(
            event, m_dropFrame, [](const QMimeData& data) { return data.hasText(); },
            [this](const QMimeData& data) { drop(data); }))
        return true;
    return QWidget::eventFilter(watched, event);
}
