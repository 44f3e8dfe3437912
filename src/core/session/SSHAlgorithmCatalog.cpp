/*
 * Asks the installed ssh program for its algorithms, defaults and version, and keeps one answer
 * for the whole process. preload() starts a worker thread that runs load() and fulfils a shared
 * future. shared() blocks on that future, while whenLoaded() queues its callback until the worker
 * has finished. effectiveAlgorithms() later combines the supported and default lists with a
 * session's own choice.
 */
#include "core/session/SSHAlgorithmCatalog.h"

#include "core/platform/MainThread.h"

#include <QCoreApplication>
#include <QPointer>
#include <QProcess>

#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// The lock guards ready and waiting. The future needs none: it is assigned once inside call_once
// and read only after preload() has returned.
struct SharedState
{
    std::once_flag started;
    std::shared_future<SSHAlgorithmCatalog> future;
    std::mutex lock;
    bool ready = false;
    std::vector<std::pair<QPointer<QObject>, std::function<void(const SSHAlgorithmCatalog&)>>> waiting;
};

SharedState& state()
{
    static SharedState s;
    return s;
}

// Called on the worker thread, or on the main thread once loaded; the context is tested only there.
void deliver(QPointer<QObject> context, std::function<void(const SSHAlgorithmCatalog&)> done)
{
    // shared() does not wait here, because both callers reach this point only after the future has
    // its value.
    postToMainThread(std::move(context), [done = std::move(done)] { done(SSHAlgorithmCatalog::shared()); });
}

} // namespace

QString SSHAlgorithmCatalog::sshProgram()
{
    // An absolute path, so the search path has no say in which client is asked.
    return QStringLiteral("/usr/bin/ssh");
}

QStringList splitLinesAnyBreak(const QString& text)
{
    QStringList lines;
    QString current;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const char16_t u = c.unicode();
        const bool lineBreak
            = u == u'\n' || u == u'\r' || u == 0x0B || u == 0x0C || u == 0x85 || u == 0x2028 || u == 0x2029;
        if (!lineBreak) {
            current.append(c);
            continue;
        }
        // CR LF needs no case of its own: CR ends the line and LF then finds nothing collected.
        // "a", CR, LF, LF, "b" gives just a and b.
        if (!current.isEmpty())
            lines.append(current);
        current.clear();
    }
    // The last line may come without a line break.
    if (!current.isEmpty())
        lines.append(current);
    return lines;
}

std::optional<QString> runSSHTool(const QString& program, const QStringList& arguments)
{
    QProcess process;
    // The channels are merged because "ssh -V" writes the version to standard error.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments, QIODevice::ReadOnly);
    // -1 sets no time limit, so false means that the program could not be started.
    if (!process.waitForStarted(-1))
        return std::nullopt;
    process.waitForFinished(-1);
    const QByteArray output = process.readAll();
    // After a crash the exit code means nothing, so the exit status is tested as well.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(output);
}

QString SSHAlgorithmCatalog::queryWord(AlgorithmKind kind)
{
    switch (kind) {
    case AlgorithmKind::cipher:
        return QStringLiteral("cipher");
    case AlgorithmKind::kex:
        return QStringLiteral("kex");
    case AlgorithmKind::mac:
        return QStringLiteral("mac");
    case AlgorithmKind::hostKey:
        return QStringLiteral("HostKeyAlgorithms");
    case AlgorithmKind::pubkey:
        return QStringLiteral("PubkeyAcceptedAlgorithms");
    }
    return {};
}

// Spelled as in an ssh configuration file, because the names also go into "-o" options;
// parseDefaults() lowers them to compare.
QString SSHAlgorithmCatalog::configKeyword(AlgorithmKind kind)
{
    switch (kind) {
    case AlgorithmKind::cipher:
        return QStringLiteral("Ciphers");
    case AlgorithmKind::kex:
        return QStringLiteral("KexAlgorithms");
    case AlgorithmKind::mac:
        return QStringLiteral("MACs");
    case AlgorithmKind::hostKey:
        return QStringLiteral("HostKeyAlgorithms");
    case AlgorithmKind::pubkey:
        return QStringLiteral("PubkeyAcceptedAlgorithms");
    }
    return {};
}

QMap<AlgorithmKind, QStringList> SSHAlgorithmCatalog::parseDefaults(const QString& configOutput)
{
    QMap<AlgorithmKind, QStringList> result;
    for (const QString& line : splitLinesAnyBreak(configOutput)) {
        qsizetype start = 0;
        // For " ciphers x,y" start becomes 1 and the next space is found at 8, so the key is
        // "ciphers" and the value "x,y".
        while (start < line.size() && line.at(start) == u' ')
            ++start;
        const qsizetype space = line.indexOf(u' ', start);
        if (space < 0)
            continue;
        const QString key = line.mid(start, space - start);
        const QString value = line.mid(space + 1);
        if (key.isEmpty() || value.isEmpty())
            continue;
        for (const AlgorithmKind kind : allCases<AlgorithmKind>()) {
            // "ssh -G" prints its keys in lower case.
            if (key == configKeyword(kind).toLower()) {
                result.insert(kind, value.split(u',', Qt::SkipEmptyParts));
                break;
            }
        }
    }
    return result;
}

SSHAlgorithmCatalog SSHAlgorithmCatalog::load(const QString& program)
{
    SSHAlgorithmCatalog catalog;
    for (const AlgorithmKind kind : allCases<AlgorithmKind>()) {
        const auto output = runSSHTool(program, {QStringLiteral("-Q"), queryWord(kind)});
        // A failed query stores an empty list and the loop goes on, so one kind the client does
        // not know costs only its own names.
        catalog.m_supported.insert(kind, output ? splitLinesAnyBreak(*output) : QStringList());
    }
    // "-F /dev/null" keeps every configuration file out; the host is never resolved by "-G".
    const auto config = runSSHTool(program,
                                   {QStringLiteral("-G"), QStringLiteral("-F"), QStringLiteral("/dev/null"),
                                    QStringLiteral("catalog.vornhelm.invalid")});
    // Without defaults effectiveAlgorithms() still works, but follows the order of the supported
    // list.
    if (config)
        catalog.m_defaults = parseDefaults(*config);
    if (const auto version = runSSHTool(program, {QStringLiteral("-V")}))
        catalog.m_version = version->trimmed();
    return catalog;
}

SSHAlgorithmCatalog SSHAlgorithmCatalog::fromLists(QMap<AlgorithmKind, QStringList> supported,
                                                   QMap<AlgorithmKind, QStringList> defaults, QString version)
{
    SSHAlgorithmCatalog catalog;
    catalog.m_supported = std::move(supported);
    catalog.m_defaults = std::move(defaults);
    catalog.m_version = std::move(version);
    return catalog;
}

void SSHAlgorithmCatalog::preload()
{
    SharedState& s = state();
    // Callers arriving at the same time wait until this block has ended, so the future is set
    // whenever preload() returns.
    std::call_once(s.started, [&s] {
        std::packaged_task<SSHAlgorithmCatalog()> task([&s] {
            SSHAlgorithmCatalog catalog = load();
            return catalog;
        });
        // The future must be taken before the task is moved into the thread.
        s.future = task.get_future().share();
        std::thread([task = std::move(task), &s]() mutable {
            // The future gets its value before ready is set, so whoever sees ready true can read
            // the catalogue without waiting.
            task();
            decltype(s.waiting) waiting;
            {
                std::lock_guard guard(s.lock);
                s.ready = true;
                // Setting ready and taking the queue under one lock means that a callback is
                // either in this list or finds ready true; none falls between. They are handed on
                // after the lock is released.
                waiting.swap(s.waiting);
            }
            for (auto& [context, done] : waiting)
                deliver(context, std::move(done));
        }).detach();
    });
}

const SSHAlgorithmCatalog& SSHAlgorithmCatalog::shared()
{
    preload();
    // The reference stays valid because the static state keeps the future, and with it the
    // catalogue.
    return state().future.get();
}

void SSHAlgorithmCatalog::whenLoaded(QObject* context, std::function<void(const SSHAlgorithmCatalog&)> done)
{
    preload();
    SharedState& s = state();
    {
        std::lock_guard guard(s.lock);
        if (!s.ready) {
            s.waiting.emplace_back(QPointer<QObject>(context), std::move(done));
            return;
        }
    }
    deliver(QPointer<QObject>(context), std::move(done));
}

QStringList SSHAlgorithmCatalog::supported(AlgorithmKind kind) const
{
    // A kind without an entry gives an empty list, the same as a failed query.
    return m_supported.value(kind);
}

QStringList SSHAlgorithmCatalog::defaults(AlgorithmKind kind) const
{
    return m_defaults.value(kind);
}

QStringList SSHAlgorithmCatalog::effectiveAlgorithms(AlgorithmKind kind,
                                                     const std::optional<QStringList>& selection) const
{
    const QStringList supportedNames = supported(kind);
    const QStringList& chosen = selection ? *selection : supportedNames;
    QStringList result;
    // With defaults a,b, supported b,c,a,d and a selection d,b,x, this loop adds b and the next
    // adds d, while x is dropped as unknown. Without a selection the result is a,b,c,d. The second
    // contains() test keeps duplicates out.
    for (const QString& name : defaults(kind)) {
        if (chosen.contains(name) && !result.contains(name))
            result.append(name);
    }
    for (const QString& name : supportedNames) {
        if (chosen.contains(name) && !result.contains(name))
            result.append(name);
    }
    return result;
}
