/*
 * Fills a file browser model with a local folder, a remote listing and a transfer queue, all made
 * up. The local side is real files on disk, while the remote side and the queue are values handed
 * straight to the model. Sizes tie the parts together: a transfer's total repeats the size of the
 * placeholder or listed file it stands for, so a change to one needs the other.
 */
#include "gui/harness/DemoFileBrowser.h"

#include "core/files/browser/FileBrowserModel.h"
#include "core/files/browser/Transfer.h"
#include "core/files/clients/RemoteEntry.h"

#include <QDir>
#include <QFile>
#include <QUrl>

void seedDemoFileBrowser(FileBrowserModel& files, const QString& dataFolder, const QDateTime& now)
{
    const QDir project(QDir(dataFolder).filePath(QStringLiteral("Projects/web-01")));
    // mkpath also creates the project folder above these two, which the placeholder files below
    // need before they can be opened.
    for (const QString& folder : {QStringLiteral("backups"), QStringLiteral("certs")})
        QDir().mkpath(project.filePath(folder));
    struct Placeholder
    {
        const char* name;
        qint64 kib;
    };
    const Placeholder placeholders[] = {
        {"nginx.conf", 4}, {"site.conf", 3}, {"deploy.sh", 2}, {"release-2026-10.tar.gz", 18400},
        {"README.md", 6},
    };
    // Truncating first drops what an earlier call left, and resize then grows the file to its full
    // length: 18400 KiB becomes 18841600 bytes, the total of the running upload below. A file that
    // cannot be opened is skipped.
    for (const Placeholder& placeholder : placeholders) {
        // Zero bytes only: the size is what the pane shows.
        QFile file(project.filePath(QString::fromLatin1(placeholder.name)));
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.resize(placeholder.kib * 1024);
    }
    files.openLocalFolder(QUrl::fromLocalFile(project.path()), false);
    files.setStatus(FileBrowserModel::Status::connected());

    struct Listed
    {
        const char* name;
        quint64 size;
        qint64 ageSeconds;
        quint32 mode;
    };
    // Modes are octal and carry the file type as well as the permissions: 040755 is a folder with
    // rwxr-xr-x, 0100600 a regular file only its owner can read and write.
    const Listed listed[] = {
        {"html", 0, 86400, 040755},
        {"logs", 0, 8640, 040755},
        {"releases", 0, 259200, 040755},
        {"shared", 0, 3456000, 040755},
        {".env", 1204, 1036800, 0100600},
        {"composer.json", 2311, 2592000, 0100644},
        {"deploy.log", 88420, 17280, 0100644},
        {"maintenance.html", 3902, 5529600, 0100644},
        {"robots.txt", 211, 10368000, 0100644},
    };
    const QString root = QStringLiteral("/var/www");
    QList<RemoteEntry> entries;
    for (const Listed& each : listed) {
        RemoteEntry entry;
        entry.name = QString::fromLatin1(each.name);
        entry.path = root + u'/' + entry.name;
        entry.size = each.size;
        // Ages count back from now: with now at 12:00, the 8640 seconds of logs give 09:36. A
        // caller that passes a fixed now gets the same times on each run.
        entry.modified = now.addSecs(-each.ageSeconds);
        entry.permissions = each.mode;
        entry.owner = QStringLiteral("www-data");
        entry.group = QStringLiteral("www-data");
        entries << entry;
    }
    files.setRemoteListing(root, entries);

    const auto local
        = [&project](const QString& name) { return QUrl::fromLocalFile(project.filePath(name)); };
    auto finished = std::make_shared<Transfer>(Transfer::Direction::download, QStringLiteral("deploy.log"),
                                               local(QStringLiteral("deploy.log")),
                                               QStringLiteral("/var/www/deploy.log"), 88420, true);
    finished->setTransferred(88420);
    finished->setState(Transfer::State::of(Transfer::State::Kind::done));
    auto running = std::make_shared<Transfer>(
        Transfer::Direction::upload, QStringLiteral("release-2026-10.tar.gz"),
        local(QStringLiteral("release-2026-10.tar.gz")),
        QStringLiteral("/var/www/releases/release-2026-10.tar.gz"), 18841600, true);
    // About 66 percent of the total, with some 0.66 seconds left at the speed set next.
    running->setTransferred(12400000);
    running->setBytesPerSecond(9800000);
    running->setState(Transfer::State::of(Transfer::State::Kind::running));
    // No state is set here, so this one keeps the state a new Transfer starts with.
    auto waiting = std::make_shared<Transfer>(Transfer::Direction::upload, QStringLiteral("nginx.conf"),
                                              local(QStringLiteral("nginx.conf")),
                                              QStringLiteral("/var/www/shared/nginx.conf"), 4096, true);
    files.setTransfers({finished, running, waiting});
}
