/*
 * Shows a server folder as a sortable table and turns clicks, menu choices and drops into calls on
 * FileBrowserModel. State flows one way: the pane asks the model for a change, the model signals,
 * and syncFromModel redraws the controls, footer, status box and selection from what the model
 * then says. RemoteTableModel keeps its own copy of the visible entries and must refresh it before
 * the pane redraws, which the order of the connections ensures. Both classes hold the model by
 * reference, so it has to outlive them. Entries are matched by path, because sorting makes the
 * table's row numbers differ from the list's.
 */
#include "gui/files/RemotePane.h"

#include "core/files/browser/FileBrowserModel.h"
#include "core/files/clients/FTPClient.h"
#include "gui/files/FileTexts.h"
#include "gui/files/PaneHeader.h"
#include "gui/files/PermissionsSheet.h"
#include "gui/platform/Symbols.h"

#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace {

using Status = FileBrowserModel::Status;

} // namespace

// ---- Rows -----------------------------------------------------------------------------------

RemoteTableModel::RemoteTableModel(FileBrowserModel& model, QObject* parent)
    : FileTableModel(ownerColumn + 1, parent)
    , m_model(model)
    , m_entries(model.visibleRemoteEntries())
{
    // The copy is swapped between the begin and end calls so that views and the sort proxy drop
    // their old indexes. A reset also clears the table's selection, which RemotePane puts back in
    // syncFromModel.
    auto relist = [this] {
        beginResetModel();
        m_entries = m_model.visibleRemoteEntries();
        endResetModel();
    };
    connect(&model, &FileBrowserModel::remoteEntriesChanged, this, relist);
    connect(&model, &FileBrowserModel::showHiddenChanged, this, relist);
}

int RemoteTableModel::entryCount() const
{
    return int(m_entries.size());
}

// The modified time is handed over as a pointer into m_entries, null when the entry has none. It
// is good only until the next relist replaces the list, so a Row must not be kept.
FileTableModel::Row RemoteTableModel::row(int index) const
{
    const RemoteEntry& entry = m_entries.at(index);
    return {entry.name,
            entry.path,
            entry.isDirectory(),
            entry.size,
            entry.modified ? &*entry.modified : nullptr,
            entry.permissions,
            entry.permissions,
            entry.owner,
            entry.group};
}

QIcon RemoteTableModel::icon(int index) const
{
    // The directory test comes first, so an entry that counts as both directory and symlink gets
    // the folder icon.
    const RemoteEntry& entry = m_entries.at(index);
    if (entry.isDirectory())
        return symbolIcon(QStringLiteral("folder.fill"), QApplication::palette().color(QPalette::Highlight));
    return symbolIcon(entry.isSymlink() ? QStringLiteral("arrow.turn.up.right") : QStringLiteral("doc"));
}

Qt::ItemFlags RemoteTableModel::flags(const QModelIndex& index) const
{
    // The validity test has to come first: an invalid index has row -1, which at() must not be
    // given. mimeData repeats the name test, so an unsafe row adds no path to a drag even if its
    // index is passed in.
    Qt::ItemFlags flags = FileTableModel::flags(index);
    // A name that is not one path component is shown, never carried anywhere.
    if (index.isValid() && m_entries.at(index.row()).hasSafeName())
        flags |= Qt::ItemIsDragEnabled;
    return flags;
}

QStringList RemoteTableModel::mimeTypes() const
{
    return {QStringLiteral("text/plain")};
}

// A selection of whole rows arrives as one index per cell, so `rows` makes sure each path is
// written once: two rows of five cells give ten indexes and two paths. The caller takes ownership
// of the returned object.
QMimeData* RemoteTableModel::mimeData(const QModelIndexList& indexes) const
{
    QStringList paths;
    QSet<int> rows;
    for (const QModelIndex& index : indexes)
        if (!rows.contains(index.row()) && m_entries.at(index.row()).hasSafeName()) {
            rows.insert(index.row());
            paths << m_entries.at(index.row()).path;
        }
    auto* data = new QMimeData;
    data->setText(remotedrag::text(paths));
    return data;
}

// ---- Pane -----------------------------------------------------------------------------------

RemotePane::RemotePane(FileBrowserModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
{
    setObjectName(QStringLiteral("remotePane"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    const Session& session = model.session();
    // The title is user@host, or the host alone when the session has no user name.
    m_header = new PaneHeader(
        QStringLiteral("server.rack"),
        session.username.isEmpty() ? session.host : session.username + QLatin1Char('@') + session.host, this);
    layout->addWidget(m_header);

    m_loading = new QProgressBar(this);
    // An empty range makes the bar a busy indicator with no percentage.
    m_loading->setRange(0, 0);
    m_loading->setFixedWidth(40);
    m_loading->setMaximumHeight(10);
    m_loading->setTextVisible(false);
    m_connection = new QPushButton(this);
    m_connection->setObjectName(QStringLiteral("connectionButton"));
    m_download = new QPushButton(symbolIcon(QStringLiteral("arrow.left.circle.fill")), tr("Download"), this);
    m_download->setObjectName(QStringLiteral("downloadButton"));
    m_download->setToolTip(
        tr("Download the selected items to the local folder on the left (or drag them across)"));
    auto* notEncrypted = new QLabel(tr("Not encrypted"), this);
    notEncrypted->setObjectName(QStringLiteral("notEncrypted"));
    notEncrypted->setStyleSheet(QStringLiteral("color: #ff9500; font-weight: 600;"));
    notEncrypted->setToolTip(tr("The server refused TLS: names and files travel unencrypted"));
    // Stays hidden until a statusChanged signal finds an unencrypted FTP connection; see the
    // handler at the end of this constructor.
    notEncrypted->hide();
    m_header->extra()->addWidget(notEncrypted);
    m_header->extra()->addWidget(m_loading);
    m_header->extra()->addWidget(m_connection);
    m_header->extra()->addWidget(m_download);

    // Must be created before the pane connects syncFromModel below. Qt calls slots in the order
    // they were connected, so the rows are listed again before the footer counts them and the
    // selection is restored.
    m_rows = new RemoteTableModel(model, this);
    m_sorted = new FileSortProxy(this);
    m_sorted->setSourceModel(m_rows);
    m_table = filetable::make(QStringLiteral("remoteTable"), m_sorted, {240, 70, 130, 85}, this);
    // The viewport is watched for drags and drops, since a scroll area receives them there.
    m_table->viewport()->installEventFilter(this);
    layout->addWidget(m_table, 1);
    m_dropFrame = new DropHighlight(tr("Upload here"), m_table->viewport());

    // The connection's state, over the table.
    m_statusBox = new QWidget(m_table);
    m_statusBox->setObjectName(QStringLiteral("remoteStatusBox"));
    // Without a filled background the rows underneath would show through.
    m_statusBox->setAutoFillBackground(true);
    m_statusBox->setBackgroundRole(QPalette::Window);
    auto* box = new QVBoxLayout(m_statusBox);
    box->setContentsMargins(20, 20, 20, 20);
    box->setSpacing(10);
    m_connecting = new QProgressBar(m_statusBox);
    m_connecting->setRange(0, 0);
    m_connecting->setTextVisible(false);
    m_connecting->setMaximumHeight(8);
    m_statusTitle = new QLabel(m_statusBox);
    m_statusTitle->setObjectName(QStringLiteral("statusTitle"));
    m_statusTitle->setAlignment(Qt::AlignCenter);
    // The host name and the status message are put in these labels, so both are set to plain text
    // to keep any markup in them from being rendered.
    m_statusTitle->setTextFormat(Qt::PlainText);
    m_statusText = new QLabel(m_statusBox);
    m_statusText->setObjectName(QStringLiteral("statusReason"));
    m_statusText->setAlignment(Qt::AlignCenter);
    m_statusText->setTextFormat(Qt::PlainText);
    m_statusText->setWordWrap(true);
    m_statusText->setMaximumWidth(320);
    m_statusText->setForegroundRole(QPalette::PlaceholderText);
    m_reconnect = new QPushButton(tr("Reconnect"), m_statusBox);
    m_reconnect->setObjectName(QStringLiteral("statusReconnect"));
    m_reconnect->setDefault(true);
    box->addWidget(m_connecting);
    box->addWidget(m_statusTitle);
    box->addWidget(m_statusText);
    box->addWidget(m_reconnect, 0, Qt::AlignHCenter);
    // Installed only now because eventFilter reads m_statusBox for events of the table itself. The
    // earlier filter on the viewport does not reach that test.
    m_table->installEventFilter(this);

    m_footer = new PaneFooter(this);
    layout->addWidget(m_footer);

    connect(m_header, &PaneHeader::submitted, this,
            [this] { m_model.openRemote(m_header->pathField()->text(), true); });
    connect(m_header, &PaneHeader::back, &model, &FileBrowserModel::goBackRemote);
    connect(m_header, &PaneHeader::up, &model, &FileBrowserModel::goUpRemote);
    connect(m_header, &PaneHeader::home, &model, &FileBrowserModel::goHomeRemote);
    connect(m_header, &PaneHeader::refresh, this, [this] { m_model.refreshRemote(); });
    connect(m_header, &PaneHeader::newFolder, this, [this] {
        askForName(this, tr("New Folder"), QString(),
                   [this](const QString& name) { m_model.makeRemoteFolder(name); });
    });
    // Tests the same condition that syncFromModel uses for the button's label, and the two must
    // stay in step. While a connection is still being made the button reads Disconnect and ends
    // the attempt.
    connect(m_connection, &QPushButton::clicked, this, [this] {
        if (m_model.status().kind == Status::Kind::disconnected)
            m_model.connect();
        else
            m_model.disconnectClient();
    });
    connect(m_reconnect, &QPushButton::clicked, &model, &FileBrowserModel::connect);
    // The selection and the local folder are read at the click, so the download goes to the folder
    // shown at that moment.
    connect(m_download, &QPushButton::clicked, this,
            [this] { m_model.downloadEntries(m_model.selectedRemoteEntries(), m_model.localPath()); });
    // Turning selection off does not stop the table from emitting doubleClicked, so the status is
    // checked here too.
    connect(m_table, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        if (m_model.status() == Status::connected())
            openRows({index.data(Qt::UserRole + 2).toString()});
    });
    // The position is in viewport coordinates, hence the mapping through the viewport. popup
    // returns at once, and the menu deletes itself on closing; otherwise each right-click would
    // leave one more child on the pane.
    connect(m_table, &QWidget::customContextMenuRequested, this, [this](const QPoint& position) {
        QMenu* menu = contextMenu(pathsAt(position));
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(m_table->viewport()->mapToGlobal(position));
    });
    // Passes on only what the user selects. While syncSelectionFromModel is changing the table,
    // the change came from the model and must not be sent back to it.
    connect(m_table->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (m_syncing)
            return;
        m_model.selectRemote(filetable::selectedPaths(m_table));
    });
    // One slot serves all six signals, since it rebuilds everything from the model's current state
    // and does not care which of them fired. The list compiles only while the signals share one
    // signature.
    for (auto signal : {&FileBrowserModel::statusChanged, &FileBrowserModel::remoteEntriesChanged,
                        &FileBrowserModel::remoteSelectionChanged, &FileBrowserModel::remoteLoadingChanged,
                        &FileBrowserModel::remotePathChanged, &FileBrowserModel::showHiddenChanged})
        connect(&model, signal, this, &RemotePane::syncFromModel);
    // Kept out of syncFromModel on purpose: that also runs on selection and loading changes, and
    // would overwrite a path the user is still typing.
    connect(&model, &FileBrowserModel::remotePathChanged, this,
            [this] { m_header->pathField()->setText(m_model.remotePath()); });
    // The cast gives null for a missing client and for one that is not an FTPClient, so the label
    // is then hidden.
    connect(&model, &FileBrowserModel::statusChanged, this, [this, notEncrypted] {
        auto* ftp = dynamic_cast<FTPClient*>(m_model.client().get());
        notEncrypted->setVisible(ftp && m_model.status() == Status::connected() && !ftp->isEncrypted());
    });
    // Nothing has been signalled to the pane yet, so the first state is filled in by hand.
    m_header->pathField()->setText(m_model.remotePath());
    syncFromModel();
}

// Redraws the pane from the model and can be called at any time once the constructor has built the
// widgets. A status that is neither connected nor disconnected is treated as connecting.
void RemotePane::syncFromModel()
{
    const Status status = m_model.status();
    const bool connected = status == Status::connected();
    const bool disconnected = status.kind == Status::Kind::disconnected;
    m_header->setCanGoBack(!m_model.remoteBack().isEmpty());
    m_loading->setVisible(m_model.remoteLoading());
    m_connection->setText(disconnected ? tr("Reconnect") : tr("Disconnect"));
    m_connection->setIcon(symbolIcon(disconnected ? QStringLiteral("arrow.clockwise.circle.fill")
                                                  : QStringLiteral("bolt.horizontal.circle")));
    m_connection->setToolTip(disconnected ? tr("Connect to the server again")
                                          : tr("Disconnect from the server"));
    m_download->setEnabled(connected && !m_model.remoteSelection().isEmpty());
    // Not connected: the table takes no clicks, but drops still arrive.
    m_table->setSelectionMode(connected ? QAbstractItemView::ExtendedSelection
                                        : QAbstractItemView::NoSelection);
    m_table->setContextMenuPolicy(connected ? Qt::CustomContextMenu : Qt::NoContextMenu);
    m_table->setDragEnabled(connected);

    if (connected) {
        // The table's rows are the visible entries, already listed again: no second copy of them.
        m_footer->setText(QString::number(m_rows->rowCount()) + tr(" items · ")
                          + QString::number(m_model.remoteSelection().size()) + tr(" selected"));
        m_statusBox->hide();
    } else {
        // While connecting, the progress bar shows and the reason and Reconnect are hidden; when
        // disconnected it is the other way round.
        m_footer->setText(disconnected ? status.message : tr("Connecting…"));
        m_connecting->setVisible(!disconnected);
        m_statusTitle->setText(disconnected
                                   ? tr("Not connected")
                                   : tr("Connecting to ") + m_model.session().host + QStringLiteral("…"));
        m_statusText->setText(status.message);
        m_statusText->setVisible(disconnected);
        m_reconnect->setVisible(disconnected);
        // The size has to be settled first, after the texts and visibility are set, because
        // centring depends on it. In a 600 by 400 table, a 300 by 120 box moves to (299 - 149, 199
        // - 59) = (150, 140).
        m_statusBox->adjustSize();
        m_statusBox->move(QRect(QPoint(), m_table->size()).center() - m_statusBox->rect().center());
        m_statusBox->show();
        m_statusBox->raise();
    }
    // Runs on every path, since a relist has just cleared the table's selection when the entries
    // changed.
    syncSelectionFromModel();
}

// The flag is up only during the call, because the table reports selection changes synchronously.
// Without it, a half-updated selection could be written to the model.
void RemotePane::syncSelectionFromModel()
{
    m_syncing = true;
    filetable::select(m_table, m_model.remoteSelection());
    m_syncing = false;
}

QStringList RemotePane::pathsAt(const QPoint& position) const
{
    return filetable::pathsAt(m_table, position, m_model.remoteSelection());
}

// Opens a single entry: the first in listing order whose path matches, not the first in `paths`.
// Leaving the loop right after the call also means the list is not walked further once opening may
// have changed it. Paths that are not listed do nothing.
void RemotePane::openRows(const QStringList& paths)
{
    for (const RemoteEntry& entry : m_model.remoteEntries()) {
        if (paths.contains(entry.path)) {
            m_model.openRemoteEntry(entry);
            return;
        }
    }
}

QString RemotePane::deleteTitle(const QList<RemoteEntry>& entries)
{
    if (entries.size() == 1)
        return tr("Delete \u201C") + entries.first().name + tr("\u201D from the server?");
    return tr("Delete ") + QString::number(entries.size()) + tr(" items from the server?");
}

// Returns before the user has answered. The entries are captured by value, so a refresh or a new
// selection while the question is open does not change what gets deleted.
void RemotePane::confirmDelete(const QList<RemoteEntry>& entries)
{
    auto* alert = new QMessageBox(QMessageBox::Warning, deleteTitle(entries), deleteTitle(entries),
                                  QMessageBox::NoButton, this);
    alert->setObjectName(QStringLiteral("deleteConfirmation"));
    // The text can contain a file name, which must not be read as markup.
    alert->setTextFormat(Qt::PlainText);
    alert->setInformativeText(tr("Folders are deleted with everything inside them. This can't be undone."));
    QPushButton* remove = alert->addButton(tr("Delete"), QMessageBox::DestructiveRole);
    QPushButton* cancel = alert->addButton(tr("Cancel"), QMessageBox::RejectRole);
    alert->setEscapeButton(cancel);
    // Return never deletes.
    alert->setDefaultButton(cancel);
    alert->setWindowModality(Qt::WindowModal);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    // Deletes only if the Delete button itself was clicked; Escape counts as Cancel.
    connect(alert, &QMessageBox::finished, this, [this, alert, remove, entries] {
        if (alert->clickedButton() == remove)
            m_model.deleteRemote(entries);
    });
    alert->open();
}

// Builds the menu from the entries currently listed, in listing order; paths that match none are
// ignored. The pane is the menu's parent, and the caller decides when to show it and whether it
// deletes itself. The actions hold copies of the entries, so they still work if the listing
// changes while the menu is open.
QMenu* RemotePane::contextMenu(const QStringList& paths)
{
    auto* menu = new QMenu(this);
    QList<RemoteEntry> items;
    for (const RemoteEntry& entry : m_model.remoteEntries())
        if (paths.contains(entry.path))
            items << entry;
    // With no entry to act on, the menu offers actions for the folder itself.
    if (items.isEmpty()) {
        connect(menu->addAction(tr("New Folder…")), &QAction::triggered, this, [this] {
            askForName(this, tr("New Folder"), QString(),
                       [this](const QString& name) { m_model.makeRemoteFolder(name); });
        });
        connect(menu->addAction(tr("Refresh")), &QAction::triggered, this,
                [this] { m_model.refreshRemote(); });
        return menu;
    }
    QStringList itemPaths;
    for (const RemoteEntry& entry : items)
        itemPaths << entry.path;
    connect(menu->addAction(tr("Download")), &QAction::triggered, this,
            [this, items] { m_model.downloadEntries(items, m_model.localPath()); });
    menu->addSeparator();
    // Open, Rename and Permissions work on one entry, so they are left out for several.
    if (items.size() == 1) {
        const RemoteEntry item = items.first();
        if (item.isDirectory())
            connect(menu->addAction(tr("Open Folder")), &QAction::triggered, this,
                    [this, item] { m_model.openRemoteEntry(item); });
        // Only the path is kept while the name is being asked for. The entry is then looked up in
        // the current listing, so if it has gone in the meantime nothing is renamed.
        connect(menu->addAction(tr("Rename…")), &QAction::triggered, this, [this, item] {
            askForName(this, tr("Rename"), item.name, [this, path = item.path](const QString& name) {
                for (const RemoteEntry& entry : m_model.remoteEntries())
                    if (entry.path == path)
                        return m_model.renameRemote(entry, name);
            });
        });
        connect(menu->addAction(tr("Permissions…")), &QAction::triggered, this, [this, item] {
            auto* sheet = new PermissionsSheet(
                item, [this, item](quint32 mode) { m_model.setRemotePermissions(item, mode); }, this);
            // open() returns at once, so the sheet has to free itself on closing.
            sheet->setAttribute(Qt::WA_DeleteOnClose);
            sheet->open();
        });
    }
    connect(menu->addAction(tr("Copy Path")), &QAction::triggered, this, [itemPaths] {
        QClipboard* clipboard = QGuiApplication::clipboard();
        clipboard->clear();
        // One path per line, with no line break after the last.
        clipboard->setText(itemPaths.join(QLatin1Char('\n')));
    });
    menu->addSeparator();
    const QString remove
        = items.size() == 1 ? tr("Delete…") : tr("Delete ") + QString::number(items.size()) + tr(" Items…");
    connect(menu->addAction(remove), &QAction::triggered, this, [this, items] { confirmDelete(items); });
    return menu;
}

// The drag filter accepts data with any kind of URL, so those that are not local files are sorted
// out here. A mixed drop uploads its local files, and one without any does nothing. The target is
// the folder shown at the time of the drop.
void RemotePane::drop(const QMimeData& data)
{
    QList<QUrl> urls;
    for (const QUrl& url : data.urls())
        if (url.isLocalFile())
            urls << url;
    if (!urls.isEmpty())
        m_model.uploadItems(urls, m_model.remotePath());
}

// Handles two watched objects: the table, whose resizes recentre the status box, and its viewport,
// whose drags go to filetable::dragEvent. A resize is not consumed, so the table still lays itself
// out; a handled drag event stops here.
bool RemotePane::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_table && event->type() == QEvent::Resize && m_statusBox->isVisible())
        m_statusBox->move(QRect(QPoint(), m_table->size()).center() - m_statusBox->rect().center());
    if (watched == m_table->viewport()
        && filetable::dragEvent(
            event, m_dropFrame, [](const QMimeData& data) { return data.hasUrls(); },
            [this](const QMimeData& data) { drop(data); }))
        return true;
    return QWidget::eventFilter(watched, event);
}
