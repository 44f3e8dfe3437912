/*
 * Builds a file browser over a temporary folder and a made-up remote listing, then checks what its
 * two panes show: order, footers, buttons, menus, drags and typed paths. The Panes fixture owns
 * the model and the view built on it. Tests mostly change the model, through connectedWith,
 * selections or markDisconnected, and read the widgets, so a check covers the way from model to
 * screen. The remote side is just entries handed to the model, with no server behind them. The
 * local files are written before the model is made, so the first listing already holds them.
 */
#include "core/files/browser/FileBrowserModel.h"
#include "core/platform/Defaults.h"
#include "gui/files/FileBrowserView.h"
#include "gui/files/LocalPane.h"
#include "gui/files/PaneHeader.h"
#include "gui/files/RemotePane.h"

#include <QAbstractItemModel>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>

#include <gtest/gtest.h>

namespace {

// Reads through the table's own model, so the names come in the order and with the filtering seen
// on screen, not as the source holds them.
QStringList column(const QTableView* table, int column = 0)
{
    QStringList names;
    for (int row = 0; row < table->model()->rowCount(); ++row)
        names << table->model()->index(row, column).data().toString();
    return names;
}

// Takes over the menu and deletes it once the texts are copied, so a caller passes contextMenu's
// result straight in and must not use it afterwards. A separator becomes "-", which lets an
// expected list pin the grouping as well as the actions.
QStringList actions(QMenu* menu)
{
    QStringList texts;
    for (QAction* action : menu->actions())
        texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
    delete menu;
    return texts;
}

// The name is whatever follows the last slash: "/srv/b" gives "b". Without a slash, lastIndexOf
// returns -1 and the whole path is kept. The mode is octal and carries the file type too: 0100644
// is a regular file, 040755 a folder, 0120777 a symbolic link.
RemoteEntry entry(const QString& path, quint32 mode = 0100644)
{
    RemoteEntry e;
    e.path = path;
    e.name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    e.permissions = mode;
    return e;
}

// The member order matters: local and defaults are computed from dir, so dir comes first. The view
// is declared after the model it was built on and is therefore destroyed before it.
struct Panes
{
    QTemporaryDir dir;
    // Symlinks in the temporary path are resolved here, so the paths that tests build by appending
    // to this string are the real ones.
    QString local = QFileInfo(dir.path()).canonicalFilePath();
    Defaults defaults {dir.filePath(QStringLiteral("settings.json"))};
    std::unique_ptr<FileBrowserModel> model;
    std::unique_ptr<FileBrowserView> view;

    // An empty user gives a session without a user name, which the title check needs to see the
    // host alone.
    explicit Panes(const QString& user = QStringLiteral("me"))
    {
        // Names picked to tell sort rules apart: by character code they would come out as F2, a,
        // f10, while ignoring case and comparing numbers by value gives a, F2, f10. The folder
        // zdir would come last by name, so its first place must come from being a folder.
        for (const QString& name : {QStringLiteral("f10"), QStringLiteral("F2"), QStringLiteral("a")}) {
            QFile file(local + QLatin1Char('/') + name);
            file.open(QIODevice::WriteOnly);
        }
        QDir(local).mkdir(QStringLiteral("zdir"));
        Session session;
        session.proto = ConnProtocol::sftp;
        session.host = QStringLiteral("files.example.net");
        session.username = user;
        session.sftpLocalPath = local;
        model = std::make_unique<FileBrowserModel>(session, FileBrowserServices {});
        view = std::make_unique<FileBrowserView>(*model, defaults);
        view->resize(1000, 700);
        // isVisible() on a child widget is true only when its window is shown, so the status box
        // checks depend on this call.
        view->show();
    }
    // Puts the model in the state of a live connection without one. The listing is for /srv, so
    // the entries passed in have paths under that folder.
    void connectedWith(const QList<RemoteEntry>& entries)
    {
        model->setStatus(FileBrowserModel::Status::connected());
        model->setRemoteListing(QStringLiteral("/srv"), entries);
    }
    LocalPane& localPane() const { return *view->localPane(); }
    RemotePane& remotePane() const { return *view->remotePane(); }
};

} // namespace

TEST(FilePanes, SortingPutsFoldersFirstAndNumbersByValue)
{
    Panes panes;
    QTableView* table = panes.localPane().table();
    EXPECT_EQ(column(table), (QStringList {"zdir", "a", "F2", "f10"}));
    // Descending order turns the files around but not the groups: zdir stays on top.
    table->sortByColumn(0, Qt::DescendingOrder);
    EXPECT_EQ(column(table), (QStringList {"zdir", "f10", "F2", "a"}));
    // Only the first row is checked for this column, because the point is that the folder leads
    // whatever the files are compared by.
    table->sortByColumn(1, Qt::AscendingOrder);
    EXPECT_EQ(column(table).first(), QStringLiteral("zdir"));

    panes.connectedWith(
        {entry("/srv/b"), entry("/srv/link", 0120777), entry("/srv/dir", 040755), entry("/srv/.hidden")});
    QTableView* remote = panes.remotePane().table();
    // Two rules show here: the name starting with a dot is left out, and the link is placed among
    // the files after "b", not beside the folder.
    EXPECT_EQ(column(remote), (QStringList {"dir", "b", "link"}));
}

// The proxy reads each row's key once per sort: its order must be naturalLess's for awkward names
// too, and follow the rows when they change.
TEST(FilePanes, SortKeysGiveTheNaturalOrder)
{
    // Near ties and odd input: leading zeros (f1, f01), case, punctuation beside digits, an empty
    // name and characters outside ASCII. The run of 30 nines and the 1 followed by 25 zeros do not
    // fit in 64 bits, so a comparison that converted digits to an integer would overflow on them.
    const QStringList names {"f2",
                             "F10",
                             "f010",
                             "f10",
                             "f01",
                             "f1",
                             "a",
                             "A",
                             "",
                             "0",
                             "00",
                             "007",
                             "7",
                             "x9y",
                             "x09y",
                             "x9Y",
                             "x10",
                             "x1x",
                             "é",
                             "É",
                             "ß",
                             "ss",
                             "file-1.txt",
                             "file-1a",
                             "file 1",
                             "file/1",
                             "file:1",
                             "a1b2",
                             "a01b2",
                             "a1b02",
                             QString(30, u'9'),
                             "1" + QString(25, u'0'),
                             " ",
                             "-",
                             "/",
                             ":",
                             QString::fromUtf8("\xd9\xa3"),
                             QString::fromUtf8("a\xd9\xa3"),
                             QString::fromUtf8("a\xd9\xa3"
                                               "1"),
                             QString::fromUtf8("\xf0\x9f\x98\x80"),
                             QString::fromUtf8("\xef\xbf\xbd"),
                             "Z",
                             "z9",
                             "z10"};
    QStandardItemModel source;
    for (const QString& name : names) {
        auto* item = new QStandardItem(name);
        // The proxy sorts by this role, and the next one tells whether the row is a folder. The
        // order is read back through the same role, since changing it later leaves the item's
        // display text as it was.
        item->setData(name, Qt::UserRole);
        item->setData(false, Qt::UserRole + 1);
        source.appendRow(item);
    }
    FileSortProxy proxy;
    proxy.setSourceModel(&source);
    const auto sorted = [&proxy] {
        QStringList shown;
        for (int row = 0; row < proxy.rowCount(); ++row)
            shown << proxy.index(row, 0).data(Qt::UserRole).toString();
        return shown;
    };
    QStringList expected = names;
    // The expected order comes from naturalLess itself, so the test compares the proxy's stored
    // keys with the direct comparison and does not say which order is right.
    std::stable_sort(expected.begin(), expected.end(), &FileSortProxy::naturalLess);
    proxy.sort(0, Qt::AscendingOrder);
    EXPECT_EQ(sorted(), expected);
    proxy.sort(0, Qt::DescendingOrder);
    // Reversing the whole list matches a descending sort only while no two names compare equal,
    // since a stable sort keeps ties in source order. A name added to the list must therefore
    // differ from the others under naturalLess.
    std::reverse(expected.begin(), expected.end());
    EXPECT_EQ(sorted(), expected);

    // A renamed row and a new folder: the rows move at once, by their new keys.
    proxy.sort(0, Qt::AscendingOrder);
    // No sort call follows. The proxy has to react to the source's change and insert signals by
    // itself, and a key kept from before the rename would leave this row at its old place.
    source.item(0)->setData(QStringLiteral("zz"), Qt::UserRole);
    auto* folder = new QStandardItem(QStringLiteral("m"));
    folder->setData(QStringLiteral("m"), Qt::UserRole);
    // Set before appendRow, so the row is already a folder when the proxy first sees it.
    folder->setData(true, Qt::UserRole + 1);
    source.appendRow(folder);
    QStringList now = names;
    now[0] = QStringLiteral("zz");
    std::stable_sort(now.begin(), now.end(), &FileSortProxy::naturalLess);
    // Added by hand after the sort because naturalLess compares names alone and would place "m"
    // among the files.
    now.prepend(QStringLiteral("m"));
    EXPECT_EQ(sorted(), now);
}

TEST(FilePanes, FootersButtonsAndTitles)
{
    Panes panes;
    // The four items are the three files and zdir, so folders count.
    EXPECT_EQ(panes.localPane().footer()->text(), QStringLiteral("4 items \u00B7 0 selected"));
    EXPECT_EQ(panes.remotePane().footer()->text(), QStringLiteral("Connecting\u2026"));
    EXPECT_EQ(panes.remotePane().connectionButton()->text(), QStringLiteral("Disconnect"));
    EXPECT_TRUE(panes.remotePane().statusBox()->isVisible());
    EXPECT_EQ(panes.remotePane().header()->findChild<QLabel*>(QStringLiteral("paneTitle"))->text(),
              QStringLiteral("me@files.example.net"));
    // Selected through the model, not by a click: the footer and the table's own selection must
    // both follow.
    panes.model->setLocalSelection({panes.local + QStringLiteral("/a")});
    EXPECT_EQ(panes.localPane().footer()->text(), QStringLiteral("4 items \u00B7 1 selected"));
    EXPECT_EQ(panes.localPane().table()->selectionModel()->selectedRows().size(), 1);
    // A reload keeps the selection, in the model and on screen.
    panes.model->reloadLocal();
    EXPECT_EQ(panes.model->localSelection().size(), 1);
    EXPECT_EQ(panes.localPane().table()->selectionModel()->selectedRows().size(), 1);
    // Uploading takes a local selection and a connection. The selection is there but the
    // connection is not; below, connecting alone enables the button, which also shows that the
    // selection lasted.
    EXPECT_FALSE(panes.localPane().uploadButton()->isEnabled());

    panes.connectedWith({entry("/srv/b"), entry("/srv/.hidden")});
    EXPECT_TRUE(panes.localPane().uploadButton()->isEnabled());
    EXPECT_FALSE(panes.remotePane().statusBox()->isVisible());
    // One of the two entries is hidden, and the footer counts the rows shown.
    EXPECT_EQ(panes.remotePane().footer()->text(), QStringLiteral("1 items \u00B7 0 selected"));
    EXPECT_FALSE(panes.remotePane().downloadButton()->isEnabled());
    panes.model->selectRemote({QStringLiteral("/srv/b")});
    EXPECT_TRUE(panes.remotePane().downloadButton()->isEnabled());

    // The reason given here becomes the footer text. Download goes off although a remote row was
    // selected just before, so the button depends on the connection too.
    panes.model->markDisconnected(QStringLiteral("Connection refused"));
    EXPECT_EQ(panes.remotePane().footer()->text(), QStringLiteral("Connection refused"));
    EXPECT_EQ(panes.remotePane().connectionButton()->text(), QStringLiteral("Reconnect"));
    EXPECT_FALSE(panes.remotePane().downloadButton()->isEnabled());
    EXPECT_TRUE(panes.remotePane().statusBox()->isVisible());

    Panes hostOnly {QString()};
    EXPECT_EQ(hostOnly.remotePane().header()->findChild<QLabel*>(QStringLiteral("paneTitle"))->text(),
              QStringLiteral("files.example.net"));
}

TEST(FilePanes, ContextMenus)
{
    Panes panes;
    panes.connectedWith({entry("/srv/b"), entry("/srv/c"), entry("/srv/d", 040755)});
    const QString a = panes.local + QStringLiteral("/a");
    // An empty list of paths gives the menu of the folder itself.
    EXPECT_EQ(actions(panes.localPane().contextMenu({})), (QStringList {"New Folder\u2026", "Refresh"}));
    EXPECT_EQ(actions(panes.localPane().contextMenu({a})),
              (QStringList {"Upload", "-", "Open", "Rename\u2026", "Show in File Manager", "Copy Path", "-",
                            "Move to Trash"}));
    // With several paths the actions meant for one item, Open and Rename, drop out. Upload stays
    // even though one of the three is a folder.
    EXPECT_EQ(actions(panes.localPane().contextMenu(
                  {a, panes.local + QStringLiteral("/F2"), panes.local + QStringLiteral("/zdir")})),
              (QStringList {"Upload", "-", "Show in File Manager", "Copy Path", "-", "Move to Trash"}));
    EXPECT_EQ(actions(panes.remotePane().contextMenu({})), (QStringList {"New Folder\u2026", "Refresh"}));
    EXPECT_EQ(actions(panes.remotePane().contextMenu({"/srv/d"})),
              (QStringList {"Download", "-", "Open Folder", "Rename\u2026", "Permissions\u2026", "Copy Path",
                            "-", "Delete\u2026"}));
    // The same menu as for the folder above, less Open Folder.
    EXPECT_EQ(actions(panes.remotePane().contextMenu({"/srv/b"})),
              (QStringList {"Download", "-", "Rename\u2026", "Permissions\u2026", "Copy Path", "-",
                            "Delete\u2026"}));
    // For several entries the count moves into the delete label, and Rename and Permissions are
    // gone.
    EXPECT_EQ(actions(panes.remotePane().contextMenu({"/srv/b", "/srv/c", "/srv/d"})),
              (QStringList {"Download", "-", "Copy Path", "-", "Delete 3 Items\u2026"}));
    // A single entry is named in the question; more than one is only counted.
    EXPECT_EQ(RemotePane::deleteTitle({entry("/srv/b")}),
              QStringLiteral("Delete \u201Cb\u201D from the server?"));
    EXPECT_EQ(RemotePane::deleteTitle({entry("/srv/b"), entry("/srv/c"), entry("/srv/d")}),
              QStringLiteral("Delete 3 items from the server?"));
}

TEST(FilePanes, DragsAndDrops)
{
    Panes panes;
    // The path is ordinary and just the name holds a slash, so the refusal to drag must come from
    // looking at the name.
    RemoteEntry unsafe = entry("/srv/zz");
    unsafe.name = QStringLiteral("a/b");
    panes.connectedWith({entry("/srv/b"), entry("/srv/c"), unsafe});
    // Two remote rows drag as two lines; a row with an unsafe name does not drag.
    QAbstractItemModel* rows = panes.remotePane().table()->model();
    QModelIndexList both;
    for (int row = 0; row < rows->rowCount(); ++row)
        both << rows->index(row, 0);
    // The caller owns what mimeData returns, hence the unique_ptr. Three rows go in and two lines
    // come out.
    std::unique_ptr<QMimeData> dragged(rows->mimeData(both));
    EXPECT_EQ(dragged->text(), QStringLiteral("vornhelm-remote:/srv/b\nvornhelm-remote:/srv/c"));
    // Row 0 is the entry named "a/b", which sorts before "b" and "c".
    EXPECT_FALSE(rows->flags(rows->index(0, 0)) & Qt::ItemIsDragEnabled);
    // Lines are split at "\n" alone, so a carriage return stays part of the path: "/a\r". The line
    // without the prefix and the blank one are skipped.
    EXPECT_EQ(remotedrag::paths(QStringLiteral("x\nvornhelm-remote:/a\r\n\nvornhelm-remote:/b")),
              (QStringList {"/a\r", "/b"}));

    // Text without the prefix drops nothing (the drop would ask nothing and queue nothing).
    QMimeData plain;
    plain.setText(QStringLiteral("/srv/b"));
    panes.localPane().drop(plain);
    EXPECT_TRUE(panes.model->transfers().isEmpty());

    // Local rows drag as file URLs.
    QAbstractItemModel* localRows = panes.localPane().table()->model();
    // Row 1 is the file "a", because zdir takes row 0 in the sorted table.
    std::unique_ptr<QMimeData> files(localRows->mimeData({localRows->index(1, 0)}));
    EXPECT_EQ(files->urls(), QList<QUrl> {QUrl::fromLocalFile(panes.local + QStringLiteral("/a"))});
}

TEST(FilePanes, TypedLocalPaths)
{
    Panes panes;
    // The folder is made under the home folder because "~" is what is being tested. mkpath also
    // succeeds when it already exists.
    QDir(QDir::homePath()).mkpath(QStringLiteral("x"));
    QLineEdit* field = panes.localPane().header()->pathField();
    field->setText(QStringLiteral("~/x"));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(panes.model->localPath(), QUrl::fromLocalFile(QDir::homePath() + QStringLiteral("/x")));
    // The model holds the full path while the field goes on showing the short form.
    EXPECT_EQ(field->text(), QStringLiteral("~/x"));
    const QString file = panes.local + QStringLiteral("/a");
    field->setText(file);
    QTest::keyClick(field, Qt::Key_Return);
    // A file is refused as a folder: the error quotes the path, and the field keeps the typed text
    // so that it can be corrected.
    EXPECT_EQ(panes.model->errorMessage(),
              QStringLiteral("\u201C") + file + QStringLiteral("\u201D isn't a folder on this computer."));
    EXPECT_EQ(field->text(), file);
}
