// The transfers of FileBrowserModel: planning copies in both directions, the replace question, and
// the queue that runs them one at a time, beside the planning.
#include "core/files/browser/FileBrowserModel.h"

#include "core/platform/MainThread.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <cerrno>
#include <cstring>
#include <deque>
#include <sys/stat.h>
#include <vector>

namespace {

QString quoted(const QString& name)
{
    return QStringLiteral("\u201C") + name + QStringLiteral("\u201D");
}

// Whether anything is at a local path (links not followed): false only when nothing is there.
std::expected<bool, QString> localExists(const QString& path)
{
    // Zeroed storage for a call whose data is not used: only whether lstat succeeds matters. Being
    // lstat, it counts a broken link as something that is there.
    struct stat info
    { };
    if (::lstat(QFile::encodeName(path).constData(), &info) == 0)
        return true;
    // ENOTDIR means that a parent in the path is not a folder, so nothing can be there either. Any
    // other errno, such as a denied permission, comes back as an error, so that callers do not
    // take "could not look" for "free to write".
    if (errno == ENOENT || errno == ENOTDIR)
        return false;
    return std::unexpected(QString::fromLocal8Bit(std::strerror(errno)));
}

// The name after the last slash, with trailing slashes dropped first: "/home/a/docs//" gives
// "docs". A path without a slash comes back whole, since lastIndexOf gives -1 and mid then starts
// at 0. "/" gives an empty string.
QString lastComponent(const QString& path)
{
    QString trimmed = path;
    while (trimmed.size() > 1 && trimmed.endsWith(QLatin1Char('/')))
        trimmed.chop(1);
    return trimmed.mid(trimmed.lastIndexOf(QLatin1Char('/')) + 1);
}

} // namespace

// A folder of an upload walk, prepared before the walk reaches it: its items read from the disk,
// the server's copy checked and, when missing, made.
struct FileBrowserModel::UploadFolder
{
    // Unset until the worker has read the folder. An empty list is a folder with nothing in it,
    // and counts as read.
    std::optional<QList<UploadItem>> children;
    // Also set when the check or the creation failed, with `error` filled in; otherwise the walk
    // would wait for this folder for good.
    bool remoteDone = false;
    // Why nothing inside it is queued.
    std::optional<QString> error;

    // The disk half and the server half arrive in either order, and each is set on the main
    // thread.
    bool ready() const { return children && remoteDone; }
};

// One copy request's walk over the local items, depth first: the order of the queue.
struct FileBrowserModel::UploadWalk
{
    // One opened folder on the way down. The bottom level holds the picked items, the last one the
    // folder the walk is in now.
    struct Level
    {
        QList<UploadItem> items;
        // The next item to look at. It is moved past a folder before that folder is entered, so
        // that the walk goes on behind it when the inner level is popped.
        qsizetype index = 0;
        // Device and inode of each folder from the picked item down to this level's own folder.
        // Identity is compared by node because a link can reach the same folder under another
        // path.
        QList<std::pair<quint64, quint64>> ancestors;
        // The folders from `index` on whose preparation has started, in order; the next one to
        // prepare is looked for from `preparedUpTo`.
        std::deque<std::shared_ptr<UploadFolder>> prepared;
        qsizetype preparedUpTo = 0;
    };
    // Handed to each transfer of the walk. When false, every file is checked on the server just
    // before its own upload.
    bool overwrite = true;
    std::function<void()> done;
    // A stack in place of recursion, so that the walk can stop at any item and go on in a later
    // pass. Adding a level may move the others in memory, which ends references to them.
    std::vector<Level> levels;
    // The folder the walk stopped at until it is prepared.
    const UploadFolder* waiting = nullptr;
};

// ---- The queue ------------------------------------------------------------------------------

void FileBrowserModel::appendTransfer(std::shared_ptr<Transfer> transfer)
{
    // The new row is the size before the append, and the signal follows the change, so that
    // listeners find the row already in the list.
    const int row = int(m_transfers.size());
    m_transfers.append(std::move(transfer));
    Q_EMIT transfersInserted(row, 1);
}

void FileBrowserModel::appendTransfers(QList<std::shared_ptr<Transfer>> transfers)
{
    if (transfers.isEmpty())
        return;
    const int row = int(m_transfers.size());
    // Row and count are taken before the move, which leaves `transfers` without its contents.
    const int count = int(transfers.size());
    m_transfers.append(std::move(transfers));
    Q_EMIT transfersInserted(row, count);
}

void FileBrowserModel::queuePlanned(QList<std::shared_ptr<Transfer>> transfers)
{
    if (transfers.isEmpty())
        return;
    appendTransfers(std::move(transfers));
    startQueue();
}

// Pairs with the ++m_planning of an upload or download request. The queue is started even when
// nothing was queued, because runQueue is where a refresh held back during planning finally
// happens.
void FileBrowserModel::endPlanning()
{
    --m_planning;
    startQueue();
}

void FileBrowserModel::setTransfers(const QList<std::shared_ptr<Transfer>>& transfers)
{
    if (const int removed = int(m_transfers.size()); removed > 0) {
        m_transfers.clear();
        Q_EMIT transfersRemoved(0, removed);
    }
    m_transfers = transfers;
    if (!m_transfers.isEmpty())
        Q_EMIT transfersInserted(0, int(m_transfers.size()));
}

// m_queueRunning is true from here until runQueue finds nothing to start, so at most one chain of
// transfers exists however often this is called.
void FileBrowserModel::startQueue()
{
    if (m_queueRunning)
        return;
    m_queueRunning = true;
    QMetaObject::invokeMethod(
        this, [this] { runQueue(); }, Qt::QueuedConnection);
}

// Runs the work from the event loop on the model's thread. Qt drops the call if the model is
// destroyed before its turn.
void FileBrowserModel::later(std::function<void()> work)
{
    QMetaObject::invokeMethod(this, std::move(work), Qt::QueuedConnection);
}

// Starts the next waiting transfer, and its end calls this again. The two flags gather which sides
// have had a transfer in this chain: an upload followed by a download goes (false, false), (true,
// false), (true, true), and both listings refresh at the end.
void FileBrowserModel::runQueue(bool uploaded, bool downloaded)
{
    // Rows before the hint are past waiting: a transfer never turns queued again, and new ones come
    // in at the end or, retried, lower the hint. A queue of a big tree is not scanned from the top
    // for every file.
    std::shared_ptr<Transfer> next;
    for (; m_firstQueued < m_transfers.size(); ++m_firstQueued) {
        if (m_transfers.at(m_firstQueued)->state().kind == Transfer::State::Kind::queued) {
            next = m_transfers.at(m_firstQueued);
            break;
        }
    }
    // Without a connection the transfer stays queued and the hint stays on it, so the next
    // startQueue finds it again.
    if (next && m_client && m_status == Status::connected()) {
        const bool upload = next->direction == Transfer::Direction::upload;
        // A transfer that ends at once (skipped, refused, answered from a finished future) starts the
        // next one from the event loop: one call per file would nest, and a queue of thousands
        // overflows the stack. One that ended later starts it straight away.
        auto starting = std::make_shared<bool>(true);
        runTransfer(next, m_client, [this, uploaded, downloaded, upload, starting] {
            if (!*starting)
                return runQueue(uploaded || upload, downloaded || !upload);
            later([this, uploaded, downloaded, upload] {
                runQueue(uploaded || upload, downloaded || !upload);
            });
        });
        *starting = false;
        // m_queueRunning stays set while the transfer runs; the callback above carries the chain
        // on.
        return;
    }
    m_queueRunning = false;
    // The exchange stands before the `||` on purpose: the other way round, a true `uploaded` would
    // skip it and leave the held flag set for a later chain.
    uploaded = std::exchange(m_refreshRemote, false) || uploaded;
    downloaded = std::exchange(m_refreshLocal, false) || downloaded;
    // Planning still queues more: the listings refresh once, after the last of it.
    if (m_planning > 0) {
        // Held for the next run of the queue, which endPlanning starts at the latest.
        m_refreshRemote = uploaded;
        m_refreshLocal = downloaded;
        return;
    }
    // The server's side first, then this computer's.
    if (uploaded) {
        refreshRemote([this, downloaded] {
            if (downloaded)
                reloadLocal();
        });
    } else if (downloaded) {
        reloadLocal();
    }
}

QDateTime FileBrowserModel::now() const
{
    return m_services.clock ? m_services.clock->now() : QDateTime::currentDateTimeUtc();
}

// Takes one transfer from running to done, failed, cancelled or skipped, then calls `done`.
// runQueue depends on that call: an ending that left it out would keep m_queueRunning set and stop
// the queue.
void FileBrowserModel::runTransfer(std::shared_ptr<Transfer> transfer,
                                   std::shared_ptr<RemoteFileClient> client, std::function<void()> done)
{
    transfer->setStartedAt(now());
    transfer->setState(Transfer::State::of(Transfer::State::Kind::running));

    // Progress: the worker keeps the latest count; one main-thread job at most is on its way.
    std::shared_ptr<Transfer::ProgressRelay> relay = transfer->progressRelay;
    QPointer<FileBrowserModel> self(this);
    // Weak, so that a progress callback the client still holds does not keep the transfer alive.
    std::weak_ptr<Transfer> weak = transfer;
    auto progress = [self, relay, weak](quint64 bytes) {
        // The count is stored before `pending` is tested. If a job is already on its way, it has
        // yet to clear the flag, and it reads `latest` after that, so it sees this count. Reports
        // of 1, 2 and 3 MB before the main thread gets its turn make one job, which applies 3 MB.
        relay->latest.store(bytes);
        if (relay->pending.exchange(true))
            return;
        const int inFlight = ++relay->inFlight;
        // Raises the recorded maximum without a lock. A failed exchange loads the current value
        // into `most`; a successful one leaves `most` old, so one more round fails, loads the new
        // value and ends the loop.
        for (int most = relay->mostInFlight.load(); inFlight > most;)
            relay->mostInFlight.compare_exchange_weak(most, inFlight);
        // A job dropped unrun (the model went) drops the end it was given: that end holds the
        // transfer, which holds the relay.
        struct Unrun
        {
            // Its own hold on the relay keeps the lock alive while the destructor drops an end
            // that may be the relay's last other owner.
            std::shared_ptr<Transfer::ProgressRelay> relay;
            bool ran = false;
            ~Unrun()
            {
                if (ran)
                    return;
                std::lock_guard guard(relay->lock);
                relay->ending = nullptr;
            }
        };
        postToMainThread(self,
                         [relay, weak, unrun = std::make_shared<Unrun>(relay)](FileBrowserModel* model) {
                             // Marked first, so that the destructor leaves `ending` alone: from
                             // here on the job itself takes care of it.
                             unrun->ran = true;
                             --relay->inFlight;
                             std::function<void()> ending;
                             {
                                 // Clearing `pending` and taking `ending` are one step under the
                                 // lock. whenEnded tests and stores under the same lock, so it
                                 // either leaves its end where this job will pick it up, or sees
                                 // no job and posts the end itself. Apart, an end could be stored
                                 // just after the job had looked, and be lost.
                                 std::lock_guard guard(relay->lock);
                                 relay->pending.store(false);
                                 ending = std::exchange(relay->ending, nullptr);
                             }
                             // The last count is applied before the ending runs, so that progress
                             // does not arrive after the final state.
                             const quint64 latest = relay->latest.load();
                             if (std::shared_ptr<Transfer> alive = weak.lock())
                                 alive->applyProgress(latest, model->now());
                             if (ending)
                                 ending();
                         });
    };
    // The client's result on the main thread: with the progress job when one is on its way.
    auto whenEnded = [this, relay](RemoteFuture<void> future, auto work) {
        // With a Sync launch the continuation runs on whichever thread finishes the future, or at
        // once on the calling thread when it is already finished. Hence the thread test inside.
        future.then(
            QtFuture::Launch::Sync,
            [self = QPointer<FileBrowserModel>(this), relay, work](RemoteResult<void> result) mutable {
                QCoreApplication* app = QCoreApplication::instance();
                // Already on the main thread: the work runs directly, perhaps still inside
                // runTransfer. This is the case runQueue's `starting` flag exists for.
                if (app && QThread::currentThread() == app->thread()) {
                    if (self)
                        work(std::move(result));
                    return;
                }
                {
                    std::lock_guard guard(relay->lock);
                    if (relay->pending.load()) {
                        // Left for the progress job to run after it has applied its count, so that
                        // the two need a single trip to the main thread.
                        relay->ending = [work, result]() mutable { work(std::move(result)); };
                        return;
                    }
                }
                postToMainThread(self, [work, result]() mutable { work(std::move(result)); });
            });
    };
    // Holds the flag rather than the transfer, so the client can ask from its worker thread.
    // cancelTransfer raises the same flag.
    auto isCancelled = [flag = transfer->cancelFlag] { return flag->isCancelled(); };
    const QString localPath = transfer->localURL.toLocalFile();

    auto finished = [this, transfer, client, localPath, done](RemoteResult<void> result, bool keepLocal) {
        if (result) {
            // The last progress report may fall short of the end, and the size was read at
            // planning time. The larger one wins: 96 of 100 bytes reported becomes 100, while 120
            // reported for a file that grew stays 120.
            transfer->setTransferred(std::max(transfer->transferred(), transfer->size));
            transfer->setState(Transfer::State::of(Transfer::State::Kind::done));
        } else if (result.error().isCancelled()) {
            // A file that was there before is the clients' to keep; only a new one goes.
            if (transfer->direction == Transfer::Direction::download && !keepLocal)
                QFile::remove(localPath);
            transfer->setState(Transfer::State::of(Transfer::State::Kind::cancelled));
        } else {
            transfer->setState(Transfer::State::failed(result.error().text()));
        }
        done();
    };
    // For a check that could not be made: the transfer fails without copying, since what is at the
    // target is unknown.
    auto fail = [transfer, done](const QString& path, const QString& why) {
        transfer->setState(
            Transfer::State::failed(QStringLiteral("Couldn't check ") + path + QStringLiteral(": ") + why));
        done();
    };

    if (transfer->direction == Transfer::Direction::download) {
        // Looked up right before the copy, because planning compares the names at the top of the
        // request only. Under Skip Existing, a file deep inside an existing folder is recognised
        // and skipped here.
        const auto existed = localExists(localPath);
        if (!existed)
            return fail(localPath, existed.error());
        if (*existed && !transfer->overwrite) {
            transfer->setState(Transfer::State::of(Transfer::State::Kind::skipped));
            return done();
        }
        // `existed` is passed on as keepLocal, so that a cancelled download removes its file only
        // when there was none before.
        whenEnded(client->download(transfer->remotePath, localPath, transfer->size, progress, isCancelled),
                  [finished, keep = *existed](RemoteResult<void> result) { finished(result, keep); });
        return;
    }

    // Captures by value, because without `overwrite` it runs only after the server has answered,
    // when runTransfer has long returned.
    auto upload = [this, transfer, client, localPath, progress, isCancelled, finished, whenEnded] {
        whenEnded(client->upload(localPath, transfer->remotePath, progress, isCancelled),
                  [this, transfer, client, localPath, finished](RemoteResult<void> result) {
                      // A failed upload has no date to set, and some clients already keep it
                      // during the copy; both end here without a second request.
                      if (!result || client->uploadKeepsModificationDate())
                          return finished(result, false);
                      const QFileInfo info(localPath);
                      // The file may have gone while it was being copied. The upload itself
                      // succeeded, so it still counts as done, without the date.
                      if (!info.exists())
                          return finished(result, false);
                      // The server's copy keeps the file's date; a server that refuses is no failure.
                      onMainThread(client->setModificationDate(transfer->remotePath, info.lastModified()),
                                   this, [finished](RemoteResult<void>) { finished({}, false); });
                  });
    };
    // Replacing needs no question to the server, which saves a request per file.
    if (transfer->overwrite)
        return upload();
    onMainThread(client->checkedExists(transfer->remotePath), this,
                 [transfer, upload, fail, done](RemoteResult<bool> exists) {
                     if (!exists)
                         return fail(transfer->remotePath, exists.error().text());
                     if (*exists) {
                         transfer->setState(Transfer::State::of(Transfer::State::Kind::skipped));
                         return done();
                     }
                     upload();
                 });
}

// A queued transfer becomes cancelled at once, and runQueue passes over it. For a running one only
// the flag is raised: its state changes when the client gives up and reports a cancelled result,
// and the queue moves on from there.
void FileBrowserModel::cancelTransfer(const std::shared_ptr<Transfer>& transfer)
{
    if (transfer->state().kind == Transfer::State::Kind::queued)
        transfer->setState(Transfer::State::of(Transfer::State::Kind::cancelled));
    else
        transfer->cancelFlag->cancel();
}

void FileBrowserModel::retryTransfer(const std::shared_ptr<Transfer>& transfer)
{
    // A new object rather than a reset one, with its own state, cancel flag and progress. It
    // replaces what is at the target, as the first attempt may have left part of a file there.
    auto again = std::make_shared<Transfer>(transfer->direction, transfer->name, transfer->localURL,
                                            transfer->remotePath, transfer->size, true);
    const qsizetype row = m_transfers.indexOf(transfer);
    if (row >= 0) {
        m_transfers.removeAt(row);
        Q_EMIT transfersRemoved(int(row), 1);
        m_transfers.insert(row, again);
        // The scan does not look above the hint, so it has to come down to the retried row: with
        // the hint at 10 and a retry at row 3, it becomes 3.
        m_firstQueued = std::min(m_firstQueued, row);
        Q_EMIT transfersInserted(int(row), 1);
    } else {
        // The row may have been cleared in the meantime; the copy then joins the end of the list.
        appendTransfer(again);
    }
    startQueue();
}

void FileBrowserModel::cancelAll()
{
    for (const std::shared_ptr<Transfer>& transfer : std::as_const(m_transfers)) {
        const Transfer::State::Kind kind = transfer->state().kind;
        // Finished transfers are passed over, since cancelTransfer would raise the flag of
        // anything that is not queued.
        if (kind == Transfer::State::Kind::queued || kind == Transfer::State::Kind::running)
            cancelTransfer(transfer);
    }
}

// With rows done, queued, done, done, the first signal removes rows 2 and 3, the second row 0.
// Going from the end keeps the rows still to be looked at where they are.
void FileBrowserModel::clearFinished()
{
    // Removed in runs from the end, so that each signal names rows as they are at that moment.
    for (qsizetype end = m_transfers.size(); end > 0;) {
        if (!m_transfers.at(end - 1)->state().isFinal()) {
            --end;
            continue;
        }
        qsizetype first = end - 1;
        while (first > 0 && m_transfers.at(first - 1)->state().isFinal())
            --first;
        m_transfers.remove(first, end - first);
        // Rows behind the removed run have moved up, so the hint must not stay past them. A hint
        // that is too low only costs a longer scan; one that is too high would leave a queued
        // transfer unstarted.
        m_firstQueued = std::min(m_firstQueued, first);
        Q_EMIT transfersRemoved(int(first), int(end - first));
        end = first;
    }
}

// ---- The replace question -------------------------------------------------------------------

void FileBrowserModel::askConflict(const QStringList& names, const QString& destination,
                                   std::function<void(ConflictChoice)> done)
{
    // A newer question ends the older request.
    if (auto older = std::exchange(m_conflictContinuation, nullptr))
        older(ConflictChoice::cancel);
    m_conflictContinuation = std::move(done);
    // The fresh id tells this question from an earlier one with the same names and destination.
    m_conflict = Conflict {QUuid::createUuid(), names, destination};
    Q_EMIT conflictChanged();
}

// The question is cleared and the continuation taken out before it is called, so that it may ask a
// new question and cannot run twice. With nothing asked, an answer has no effect.
void FileBrowserModel::answerConflict(ConflictChoice choice)
{
    if (m_conflict) {
        m_conflict.reset();
        Q_EMIT conflictChanged();
    }
    if (auto waiting = std::exchange(m_conflictContinuation, nullptr))
        waiting(choice);
}

// ---- Uploads --------------------------------------------------------------------------------

void FileBrowserModel::uploadItems(const QList<QUrl>& items, const QString& folder,
                                   std::function<void()> done)
{
    // `done` may be empty. Each way out of the request, including cancel and a failed listing,
    // goes through here.
    auto finish = [done] {
        if (done)
            done();
    };
    const std::shared_ptr<RemoteFileClient> client = m_client;
    if (!client || m_status != Status::connected() || items.isEmpty())
        return finish();

    // Runs once the names in the target folder are known: finds the clashes, asks if there are
    // any, then starts the walk. Only the picked items are compared, not what is inside picked
    // folders.
    auto plan = [this, items, folder, finish](const QSet<QString>& existing) {
        QStringList conflicts;
        for (const QUrl& item : items)
            if (existing.contains(lastComponent(item.toLocalFile())))
                conflicts << lastComponent(item.toLocalFile());
        auto walk = [this, items, folder, existing, finish](bool overwrite) {
            QList<std::pair<QString, QString>> targets;
            for (const QUrl& item : items) {
                const QString path = item.toLocalFile();
                targets.append({path, remoteChildPath(folder, lastComponent(path))});
            }
            // The picked items are looked at on a worker thread, as a slow disk would otherwise
            // block the main thread.
            runThenOnMainThread(
                this, [targets] { return readUploadItems(targets); },
                [this, overwrite, existing, finish](QList<UploadItem> read) {
                    // Skip Existing leaves an existing file alone, but walks an existing folder.
                    if (!overwrite)
                        read.removeIf([&existing](const UploadItem& item) {
                            return existing.contains(lastComponent(item.path)) && !item.folder;
                        });
                    auto walk = std::make_shared<UploadWalk>();
                    walk->overwrite = overwrite;
                    walk->levels.emplace_back().items = std::move(read);
                    walk->done = [this, finish] {
                        endPlanning();
                        finish();
                    };
                    // Raised before the first step and lowered in the walk's `done`, so that a
                    // queue running dry between two slices does not refresh the listings early.
                    ++m_planning;
                    stepUpload(walk);
                });
        };
        if (conflicts.isEmpty())
            return walk(true);
        askConflict(conflicts, folder, [walk, finish](ConflictChoice choice) {
            if (choice == ConflictChoice::cancel)
                return finish();
            // Skip passes false on, which makes each file inside an existing folder ask the server
            // before it is copied.
            walk(choice == ConflictChoice::replace);
        });
    };

    // The shown folder's entries are already in memory; any other folder has to be listed first.
    if (folder == m_remotePath) {
        QSet<QString> existing;
        for (const RemoteEntry& entry : std::as_const(m_remoteEntries))
            existing.insert(entry.name);
        return plan(existing);
    }
    onMainThread(client->list(folder), this,
                 [this, folder, plan, finish](RemoteResult<QList<RemoteEntry>> listed) {
                     // Without knowing what is there, nothing is replaced unasked.
                     if (!listed) {
                         setErrorMessage(QStringLiteral("Couldn't check ") + folder + QStringLiteral(": ")
                                         + listed.error().text());
                         return finish();
                     }
                     QSet<QString> existing;
                     for (const RemoteEntry& entry : std::as_const(*listed))
                         existing.insert(entry.name);
                     plan(existing);
                 });
}

FileBrowserModel::UploadItem FileBrowserModel::readUploadItem(const QString& path, const QString& remote)
{
    UploadItem item {path, remote};
    struct stat info
    { };
    // stat follows a link, so a link to a folder is walked as a folder. lstat is tried only when
    // that fails, and then describes the broken link itself, which is queued as a file. `present`
    // is set only if one of the two succeeds.
    const QByteArray local = QFile::encodeName(path);
    // A link is followed; a broken one is still copied as what it is.
    if (::stat(local.constData(), &info) != 0 && ::lstat(local.constData(), &info) != 0)
        return item; // gone since it was picked
    item.present = true;
    item.folder = S_ISDIR(info.st_mode);
    item.node = {quint64(info.st_dev), quint64(info.st_ino)};
    item.size = quint64(info.st_size);
    return item;
}

QList<FileBrowserModel::UploadItem>
FileBrowserModel::readUploadItems(const QList<std::pair<QString, QString>>& items)
{
    QList<UploadItem> read;
    read.reserve(items.size());
    for (const auto& [path, remote] : items)
        read.append(readUploadItem(path, remote));
    return read;
}

QList<FileBrowserModel::UploadItem> FileBrowserModel::readUploadFolder(const QString& path,
                                                                       const QString& remote)
{
    // Hidden adds the dot files, and System what is neither a plain file nor a folder. Without
    // NoDotAndDotDot the folder would list itself and its parent.
    const QDir folder(path);
    const QStringList names
        = folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    QList<UploadItem> read;
    read.reserve(names.size());
    for (const QString& name : names)
        read.append(readUploadItem(folder.filePath(name), remoteChildPath(remote, name)));
    return read;
}

// One pass of the walk. It ends when a slice is full, when files precede a folder, when a folder
// is not ready yet, or when no level is left. The first two schedule the next pass, the third
// leaves that to prepareUploadFolders, the last calls `done`.
void FileBrowserModel::stepUpload(const std::shared_ptr<UploadWalk>& walk)
{
    QList<std::shared_ptr<Transfer>> slice;
    while (!walk->levels.empty()) {
        UploadWalk::Level& level = walk->levels.back();
        if (level.index == level.items.size()) {
            walk->levels.pop_back();
            continue;
        }
        const UploadItem& item = level.items.at(level.index);
        // A folder already on this walk's path is a link cycle.
        if (!item.present || (item.folder && level.ancestors.contains(item.node))) {
            ++level.index;
            continue;
        }
        if (!item.folder) {
            slice.append(std::make_shared<Transfer>(Transfer::Direction::upload, lastComponent(item.path),
                                                    QUrl::fromLocalFile(item.path), item.remote, item.size,
                                                    walk->overwrite));
            ++level.index;
            // Files are queued in slices, one slice per pass of the event loop.
            if (slice.size() == uploadSlice)
                break;
            continue;
        }
        // The files before a folder go in on a pass of their own.
        if (!slice.isEmpty())
            break;
        prepareUploadFolders(walk);
        // The front entry belongs to this very item, because prepareUploadFolders goes through the
        // same items in order with the same tests. The two conditions must change together, or
        // folders would get each other's contents.
        const std::shared_ptr<UploadFolder> folder = level.prepared.front();
        // `slice` is empty at this point and `index` has not moved, so returning loses nothing:
        // the next pass meets the same folder again.
        if (!folder->ready()) {
            walk->waiting = folder.get();
            return;
        }
        level.prepared.pop_front();
        ++level.index;
        // Only this folder is left out; its siblings still go on.
        if (folder->error) {
            setErrorMessage(*folder->error);
            continue;
        }
        // Built before the new level is added: emplace_back may move the levels, after which
        // `level` must not be used.
        QList<std::pair<quint64, quint64>> ancestors = level.ancestors + QList {item.node};
        UploadWalk::Level& inside = walk->levels.emplace_back();
        inside.items = std::move(*folder->children);
        inside.ancestors = std::move(ancestors);
    }
    const bool walked = walk->levels.empty();
    // The last slice is queued before `done` lowers m_planning, so the refresh comes after these
    // files.
    queuePlanned(std::move(slice));
    if (walked)
        return walk->done();
    later([this, walk] { stepUpload(walk); });
}

void FileBrowserModel::prepareUploadFolders(const std::shared_ptr<UploadWalk>& walk)
{
    // Prepared well ahead, so that the server is asked about many folders in one go and the walk
    // seldom waits for it.
    constexpr std::size_t ahead = 64;
    UploadWalk::Level& level = walk->levels.back();
    // Topped up in halves: the first call takes up to 64 folders, and nothing more is asked until
    // 32 are left, when up to 32 more go out as one batch.
    if (level.prepared.size() > ahead / 2)
        return;
    QList<std::shared_ptr<UploadFolder>> batch;
    QList<std::pair<QString, QString>> paths;
    QStringList remotes;
    // Starts no earlier than the walk itself. `preparedUpTo` keeps its place between calls, so no
    // folder is prepared twice.
    for (level.preparedUpTo = std::max(level.preparedUpTo, level.index);
         level.preparedUpTo < level.items.size() && level.prepared.size() < ahead; ++level.preparedUpTo) {
        const UploadItem& item = level.items.at(level.preparedUpTo);
        if (!item.present || !item.folder || level.ancestors.contains(item.node))
            continue;
        batch.append(std::make_shared<UploadFolder>());
        level.prepared.push_back(batch.last());
        paths.append({item.path, item.remote});
        remotes.append(item.remote);
    }
    if (batch.isEmpty())
        return;
    // Called when either half of a batch arrives. It acts only if the walk stands at a folder that
    // is now complete, and clears `waiting` first, so that a later call does not start a second
    // pass beside the one already scheduled.
    const auto resume = [this, walk] {
        if (walk->waiting && walk->waiting->ready()) {
            walk->waiting = nullptr;
            stepUpload(walk);
        }
    };
    // Listed and looked at on a worker thread while the server is asked about the folders.
    runThenOnMainThread(
        this,
        [paths] {
            QList<QList<UploadItem>> read;
            read.reserve(paths.size());
            for (const auto& [path, remote] : paths)
                read.append(readUploadFolder(path, remote));
            return read;
        },
        [batch, resume](QList<QList<UploadItem>> read) {
            // `batch` and `paths` were filled together, so the same index means the same folder.
            for (qsizetype i = 0; i < batch.size(); ++i)
                batch.at(i)->children = std::move(read[i]);
            resume();
        });
    const std::shared_ptr<RemoteFileClient> client = m_client;
    if (!client) {
        // With no client there is no server half to wait for. The disk half is still on its way,
        // and its arrival resumes the walk.
        for (const std::shared_ptr<UploadFolder>& folder : std::as_const(batch))
            folder->remoteDone = true;
        return;
    }
    // Each folder is checked, then made when missing; the checks go together, then the makes.
    onMainThread(client->checkedExistsAll(remotes), this,
                 [this, client, batch, remotes, resume](QList<RemoteResult<bool>> exists) {
                     QList<std::shared_ptr<UploadFolder>> making;
                     QStringList missing;
                     for (qsizetype i = 0; i < batch.size(); ++i) {
                         UploadFolder& folder = *batch.at(i);
                         // Three outcomes: missing folders stay open until they are made, existing
                         // ones are complete, and those that could not be checked are complete
                         // with an error.
                         if (exists.at(i) && !*exists.at(i)) {
                             making.append(batch.at(i));
                             missing.append(remotes.at(i));
                             continue;
                         }
                         if (!exists.at(i))
                             folder.error = QStringLiteral("Couldn't check ") + remotes.at(i)
                                 + QStringLiteral(": ") + exists.at(i).error().text();
                         folder.remoteDone = true;
                     }
                     if (!missing.isEmpty())
                         onMainThread(client->makeDirectories(missing), this,
                                      [making, missing, resume](QList<RemoteResult<void>> made) {
                                          for (qsizetype i = 0; i < making.size(); ++i) {
                                              if (!made.at(i))
                                                  making.at(i)->error
                                                      = QStringLiteral("Couldn't create folder ")
                                                      + missing.at(i) + QStringLiteral(": ")
                                                      + made.at(i).error().text();
                                              making.at(i)->remoteDone = true;
                                          }
                                          resume();
                                      });
                     // Not held back until the missing folders are made: the folder the walk waits
                     // for may be one that was already there.
                     resume();
                 });
}

// ---- Downloads ------------------------------------------------------------------------------

void FileBrowserModel::downloadEntries(const QList<RemoteEntry>& entries, const QUrl& folder,
                                       std::function<void()> done)
{
    auto finish = [done] {
        if (done)
            done();
    };
    if (m_status != Status::connected() || entries.isEmpty() || !m_client)
        return finish();
    // Cleaned of trailing slashes and "..", because downloadNext compares each cleaned target with
    // this folder plus a slash plus the name.
    const QString base = QDir::cleanPath(folder.toLocalFile());

    QStringList conflicts;
    QSet<QString> existing;
    for (const RemoteEntry& entry : entries) {
        // Not looked up on the disk; downloadNext refuses the name with a message.
        if (!entry.hasSafeName())
            continue;
        const auto there = localExists(QDir(base).filePath(entry.name));
        // One failed check ends the whole request before anything is made or queued, since a clash
        // could otherwise go unasked.
        if (!there) {
            setErrorMessage(QStringLiteral("Couldn't check ") + QDir(base).filePath(entry.name)
                            + QStringLiteral(": ") + there.error());
            return finish();
        }
        if (*there) {
            conflicts << entry.name;
            existing.insert(entry.name);
        }
    }
    auto walk = [this, entries, base, existing, finish](bool overwrite) {
        QList<RemoteEntry> chosen;
        // Under Skip Existing a file that is there is dropped now, while a folder stays in, so
        // that what is missing inside it still gets copied.
        for (const RemoteEntry& entry : entries)
            if (overwrite || entry.isDirectory() || !existing.contains(entry.name))
                chosen.append(entry);
        ++m_planning;
        downloadNext(chosen, 0, base, overwrite, [this, finish] {
            endPlanning();
            finish();
        });
    };
    if (conflicts.isEmpty())
        return walk(true);
    askConflict(conflicts, base, [walk, finish](ConflictChoice choice) {
        if (choice == ConflictChoice::cancel)
            return finish();
        walk(choice == ConflictChoice::replace);
    });
}

void FileBrowserModel::downloadNext(QList<RemoteEntry> entries, qsizetype index, QString folder,
                                    bool overwrite, std::function<void()> done)
{
    // Queues files directly and stops at each folder, handing the rest of the list to a
    // continuation. Together with enqueueDownloadFolder this walks depth first, one listing at a
    // time, while files already queued may be downloading.
    for (; index < entries.size(); ++index) {
        const RemoteEntry& entry = entries.at(index);
        // A name that is not one component could write outside the folder: refused, nothing made.
        const QString target = QDir(folder).filePath(entry.name);
        // For the folder /home/u/dl and the name "../x", the target cleans to /home/u/x, which
        // differs from /home/u/dl/../x, so the entry is refused.
        if (!entry.hasSafeName() || QDir::cleanPath(target) != folder + QLatin1Char('/') + entry.name) {
            setErrorMessage(QStringLiteral("Couldn't download ") + quoted(entry.name) + QStringLiteral(": ")
                            + refusedNameError().text());
            continue;
        }
        if (entry.isDirectory()) {
            // The next sibling from the event loop, so that thousands of folders do not nest.
            enqueueDownloadFolder(entry, target, overwrite, [this, entries, index, folder, overwrite, done] {
                later([this, entries, index, folder, overwrite, done] {
                    downloadNext(entries, index + 1, folder, overwrite, done);
                });
            });
            return;
        }
        // Files, links and anything else: copied as a file, never walked into.
        queuePlanned(
            {std::make_shared<Transfer>(Transfer::Direction::download, entry.name,
                                        QUrl::fromLocalFile(target), entry.path, entry.size, overwrite)});
    }
    done();
}

// Makes the local folder, lists the remote one and walks into it. `done` is called on failure too,
// so that the siblings after it still get their turn.
void FileBrowserModel::enqueueDownloadFolder(const RemoteEntry& entry, const QString& target, bool overwrite,
                                             std::function<void()> done)
{
    const std::shared_ptr<RemoteFileClient> client = m_client;
    if (!client)
        return done();
    // mkpath also succeeds for a folder that exists, which is how a download merges into it. Made
    // before the listing, so an empty remote folder is copied as well.
    if (!QDir().mkpath(target) || !QFileInfo(target).isDir()) {
        setErrorMessage(QStringLiteral("Couldn't create folder ") + target);
        return done();
    }
    onMainThread(client->list(entry.path), this,
                 [this, entry, target, overwrite, done](RemoteResult<QList<RemoteEntry>> listed) {
                     if (!listed) {
                         setErrorMessage(QStringLiteral("Can't open ") + entry.path + QStringLiteral(": ")
                                         + listed.error().text());
                         return done();
                     }
                     downloadNext(*listed, 0, target, overwrite, done);
                 });
}
