#include "core/session/SessionLog.h"

#include "core/model/Session.h"
#include "core/model/SessionPaths.h"
#include "core/platform/AtomicFile.h"
#include "core/platform/Defaults.h"
#include "core/platform/SettingKeys.h"
#include "core/session/LogFiles.h"
#include "core/waitclock/WaitScheduler.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStringEncoder>
#include <QTimer>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

void widenAscii(const char* from, qsizetype size, char16_t* to)
{
    qsizetype i = 0;
#if defined(__SSE2__)
    for (; i + 16 <= size; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), _mm_unpacklo_epi8(v, _mm_setzero_si128()));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i + 8), _mm_unpackhi_epi8(v, _mm_setzero_si128()));
    }
#endif
    for (; i < size; ++i)
        to[i] = uint8_t(from[i]);
}

} // namespace

// The open log's file, its cleaner and the thread that runs them. The main thread queues parts;
// the thread takes them in order.
class SessionLog::Writer
{
public:
    // Output is written in rounds: at least this often, or once this much is queued. Waking the
    // writer is a system call on the main thread, which costs a fast flood more than the wait.
    static constexpr std::chrono::milliseconds writePause {20};
    static constexpr qsizetype wakeCharacters = 1 << 20;
    // What the writer takes from the queue under one lock.
    static constexpr qsizetype batchCharacters = 64 << 10;

    enum class Kind {
        output,
        text,
        trailer
    };
    // Text that shares one stamp. Output chunks are joined: the cleaner gives the same lines
    // however its text is cut. ASCII output comes as its bytes, in a part of its own.
    struct Part
    {
        Kind kind = Kind::output;
        std::optional<QString> stamp;
        QString text;
        QByteArray ascii;
        qsizetype size() const { return text.size() + ascii.size(); }
    };

    explicit Writer(std::unique_ptr<QFile> file)
        : m_file(std::move(file))
        , m_thread([this] { run(); })
    { }

    ~Writer()
    {
        handOver();
        {
            std::lock_guard lock(m_lock);
            m_closing = true;
        }
        m_wake.notify_all();
        m_thread.join();
        m_file->close();
    }

    void add(Kind kind, const std::optional<QString>& stamp, QStringView text)
    {
        if (kind == Kind::output && text.size() < stageCharacters) {
            stageFor(stamp, false);
            char16_t* to = m_stage + m_stagedSize;
            // Plain storage: a string's append costs more than a slow link's byte.
            if (text.size() == 1)
                *to = text.front().unicode();
            else
                std::memcpy(to, text.utf16(), size_t(text.size()) * sizeof(char16_t));
            staged(text.size());
            return;
        }
        handOver();
        queue(kind, stamp, text);
    }

    [[gnu::always_inline]] void addAscii(const std::optional<QString>& stamp, const QByteArray& ascii)
    {
        if (ascii.size() < stageCharacters) {
            stageFor(stamp, true);
            if (!m_stagedAscii)
                widenAscii(ascii.constData(), ascii.size(), m_stage + m_stagedSize);
            else if (ascii.size() == 1)
                m_stageBytes[m_stagedSize] = ascii.front();
            else
                std::memcpy(m_stageBytes + m_stagedSize, ascii.constData(), size_t(ascii.size()));
            staged(ascii.size());
            return;
        }
        handOver();
        Part part {Kind::output, stamp, QString(), ascii};
        // Bytes that only borrow their storage are copied: the caller may reuse it.
        if (!part.ascii.data_ptr().d_ptr())
            part.ascii = QByteArray(ascii.constData(), ascii.size());
        push(std::move(part));
    }

    // Small output is gathered here first and handed over in pieces: one lock per byte of a slow
    // link costs more than the byte. It waits at most one writer round. Makes room for output of
    // less than stageCharacters under `stamp`. ASCII is staged as bytes, which the writer's thread
    // widens, until text comes: the stage is widened then and takes the rest as text, so that
    // mixed output is not handed over at every change.
    void stageFor(const std::optional<QString>& stamp, bool ascii)
    {
        // Most output comes onto a stage of its own kind, under the same stamp.
        if (m_stagedSize > 0 && m_stagedAscii == ascii && m_staged.stamp == stamp) [[likely]]
            return;
        if (m_stagedSize > 0 && m_staged.stamp != stamp)
            handOver();
        if (m_stagedSize == 0) {
            m_staged.stamp = stamp;
            m_stagedAscii = ascii;
            if (!m_handOverPending) {
                m_handOverPending = true;
                QTimer::singleShot(writePause, &m_stageTimer, [this] {
                    m_handOverPending = false;
                    handOver();
                });
            }
        }
        if (m_stagedAscii && !m_stageBytes) {
            m_stageAscii.resize(2 * stageCharacters);
            m_stageBytes = m_stageAscii.data();
        }
        if (!(ascii && m_stagedAscii) && !m_stage) {
            m_stageText.resize(2 * stageCharacters);
            m_stage = reinterpret_cast<char16_t*>(m_stageText.data());
        }
        if (!ascii && m_stagedAscii) {
            widenAscii(m_stageBytes, m_stagedSize, m_stage);
            m_stagedAscii = false;
        }
    }

    void staged(qsizetype characters)
    {
        m_stagedSize += characters;
        if (m_stagedSize >= stageCharacters)
            handOver();
    }

    void waitUntilWritten()
    {
        handOver();
        std::unique_lock lock(m_lock);
        m_urgent = true;
        m_wake.notify_one();
        m_caughtUp.wait(lock, [this] { return m_parts.empty() && !m_busy; });
    }

private:
    // Gathered output goes to the writer's queue. Out of line: the per-byte path stays short.
    [[gnu::noinline]] void handOver()
    {
        if (m_stagedSize == 0)
            return;
        // A full stage goes as it is, and the next one gets new room; a little output is copied.
        const bool full = m_stagedSize >= stageCharacters;
        if (m_stagedAscii && full) {
            m_stageAscii.resize(m_stagedSize);
            m_staged.ascii = std::exchange(m_stageAscii, QByteArray());
            m_stageBytes = nullptr;
        } else if (m_stagedAscii) {
            m_staged.ascii = QByteArray(m_stageBytes, m_stagedSize);
        } else if (full) {
            m_stageText.resize(m_stagedSize);
            m_staged.text = std::exchange(m_stageText, QString());
            m_stage = nullptr;
        } else {
            m_staged.text = QString(reinterpret_cast<const QChar*>(m_stage), m_stagedSize);
        }
        m_stagedSize = 0;
        push(std::exchange(m_staged, Part()));
    }

    // Output to the writer's queue as it is: its text is not copied again.
    void push(Part part)
    {
        std::unique_lock lock(m_lock);
        m_caughtUp.wait(lock, [this] { return m_queued < maxQueuedCharacters; });
        const qsizetype size = part.size();
        m_parts.push_back(std::move(part));
        const bool wake = m_queued < wakeCharacters && m_queued + size >= wakeCharacters;
        m_queued += size;
        lock.unlock();
        if (wake)
            m_wake.notify_one();
    }

    void queue(Kind kind, const std::optional<QString>& stamp, QStringView text)
    {
        std::unique_lock lock(m_lock);
        // A full queue holds the main thread back rather than dropping text or growing without end.
        m_caughtUp.wait(lock, [this] { return m_queued < maxQueuedCharacters; });
        if (kind != Kind::output || m_parts.empty() || m_parts.back().kind != Kind::output
            || !m_parts.back().ascii.isEmpty() || m_parts.back().stamp != stamp)
            m_parts.push_back({kind, stamp, QString(), QByteArray()});
        m_parts.back().text.append(text);
        const bool wake = m_queued < wakeCharacters && m_queued + text.size() >= wakeCharacters;
        m_queued += text.size();
        lock.unlock();
        // Small output waits for the writer's next round: waking it for every byte costs more than
        // the byte.
        if (kind != Kind::output || wake)
            m_wake.notify_one();
    }

    void run()
    {
        std::unique_lock lock(m_lock);
        for (;;) {
            m_wake.wait_for(lock, writePause,
                            [this] { return m_closing || m_urgent || m_queued >= wakeCharacters; });
            if (!m_parts.empty()) {
                m_busy = true;
                while (!m_parts.empty()) {
                    // A batch's worth of parts under one lock: taken part by part, the main thread
                    // found the lock held at every other hand-over.
                    qsizetype taken = 0;
                    while (!m_parts.empty() && taken < batchCharacters) {
                        taken += m_parts.front().size();
                        m_taken.push_back(std::move(m_parts.front()));
                        m_parts.pop_front();
                    }
                    lock.unlock();
                    for (const Part& part : m_taken)
                        write(part);
                    m_taken.clear();
                    lock.lock();
                    m_queued -= taken;
                    m_caughtUp.notify_all();
                }
                lock.unlock();
                m_file->flush();
                lock.lock();
                m_busy = false;
            }
            m_urgent = false;
            m_caughtUp.notify_all();
            if (m_closing && m_parts.empty())
                return;
        }
    }

    void write(const Part& part)
    {
        switch (part.kind) {
        case Kind::text:
            writeLines(part.text, part.stamp);
            break;
        case Kind::trailer: {
            QString text = m_renderer.takeLine();
            if (!text.isEmpty() && !text.endsWith(QLatin1Char('\n')))
                text += QLatin1Char('\n');
            writeLines(text + part.text, part.stamp);
            m_renderer.reset();
            break;
        }
        case Kind::output: {
            // In slices that stay in the cache. ASCII goes to the cleaner as its bytes, and its
            // lines come back in UTF-8.
            for (qsizetype from = 0; from < part.ascii.size(); from += sliceCharacters) {
                m_utf8Lines.truncate(0);
                m_renderer.feedAscii(QByteArrayView(part.ascii)
                                         .sliced(from, std::min(sliceCharacters, part.ascii.size() - from)),
                                     m_utf8Lines);
                writeLines(QByteArrayView(m_utf8Lines), part.stamp);
            }
            // Text never cut inside a surrogate pair.
            const QStringView all(part.text);
            for (qsizetype from = 0; from < all.size();) {
                qsizetype to = std::min(all.size(), from + sliceCharacters);
                if (to < all.size() && all[to - 1].isHighSurrogate())
                    ++to;
                m_lines.truncate(0);
                m_renderer.feed(all.sliced(from, to - from), m_lines);
                writeLines(m_lines, part.stamp);
                from = to;
            }
            break;
        }
        }
    }

    void writeLines(QStringView text, const std::optional<QString>& stamp)
    {
        if (text.isEmpty())
            return;
        m_utf8.resize(m_encoder.requiredSpace(text.size()));
        const char* end = m_encoder.appendToBuffer(m_utf8.data(), text);
        writeLines(QByteArrayView(m_utf8.constData(), end), stamp);
    }

    // Completed lines in UTF-8, with the stamp before every line that begins in them.
    void writeLines(QByteArrayView text, const std::optional<QString>& stamp)
    {
        if (text.isEmpty())
            return;
        if (!stamp) {
            m_file->write(text.data(), text.size());
            return;
        }
        const QByteArray prefix = (QLatin1Char('[') + *stamp + QStringLiteral("] ")).toUtf8();
        m_stamped.truncate(0);
        qsizetype from = 0;
        while (from < text.size()) {
            if (m_atLineStart)
                m_stamped += prefix;
            const void* lf = std::memchr(text.data() + from, '\n', size_t(text.size() - from));
            const qsizetype to = lf ? static_cast<const char*>(lf) - text.data() + 1 : text.size();
            m_stamped += text.sliced(from, to - from);
            m_atLineStart = lf != nullptr;
            from = to;
        }
        m_file->write(m_stamped);
    }

    // Output gathered on the main thread, and what hands it over after a pause.
    static constexpr qsizetype stageCharacters = 4 << 10;
    Part m_staged; // its stamp; the text is in m_stage until handed over
    // Under stageCharacters before an append of less than that, as text or as ASCII bytes.
    QString m_stageText;
    char16_t* m_stage = nullptr; // m_stageText's characters
    QByteArray m_stageAscii;
    char* m_stageBytes = nullptr; // m_stageAscii's bytes
    bool m_stagedAscii = false;
    qsizetype m_stagedSize = 0;
    QObject m_stageTimer;
    bool m_handOverPending = false;

    std::unique_ptr<QFile> m_file;
    LogRenderer m_renderer;
    // Room reused from slice to slice.
    static constexpr qsizetype sliceCharacters = 32 << 10;
    QString m_lines;
    QByteArray m_utf8Lines;
    QStringEncoder m_encoder {QStringEncoder::Utf8, QStringEncoder::Flag::Stateless};
    QByteArray m_utf8;
    QByteArray m_stamped;
    bool m_atLineStart = true;

    std::mutex m_lock;
    std::condition_variable m_wake;
    std::condition_variable m_caughtUp;
    std::deque<Part> m_parts;
    std::vector<Part> m_taken; // the writer's, out of the lock
    qsizetype m_queued = 0;
    bool m_busy = false;
    bool m_urgent = false; // someone waits for the file
    bool m_closing = false;
    // Last: it starts running in the constructor, once everything above is made.
    std::thread m_thread;
};

SessionLog::SessionLog(const Defaults& defaults, const WaitScheduler& clock)
    : m_defaults(defaults)
    , m_clock(clock)
{
    // The application's model is not destroyed at the end: what a log has queued reaches the file.
    if (QCoreApplication* app = QCoreApplication::instance())
        QObject::connect(app, &QCoreApplication::aboutToQuit, &m_quitWatch, [this] { waitUntilWritten(); });
    QObject::connect(&m_defaults, &Defaults::changed, &m_quitWatch, [this](const QString& key) {
        if (key == settingKeys::logTimestampsAll.name)
            m_stampAll.reset();
    });
}

SessionLog::~SessionLog()
{
    stop();
}

QString SessionLog::folderFor(const Session& session, const Defaults& defaults)
{
    const QString folder = logFolderURL(defaults);
    if (defaults.boolean(settingKeys::logPerSessionFolder.name))
        return QDir(folder).filePath(LogFiles::fileNamePart(session.name));
    return folder;
}

QString SessionLog::proposedFileName(const Session& session, const QDateTime& time, const QString& extension)
{
    return LogFiles::fileNamePart(session.name) + QLatin1Char(' ') + LogFiles::fileNameTime(time) + extension;
}

QByteArray SessionLog::noticeLine(const QString& text)
{
    return "\x1b[2m" + text.toUtf8() + "\x1b[0m\r\n";
}

QString SessionLog::start(const Session& session)
{
    const QString folder = folderFor(session, m_defaults);
    if (const auto made = LogFiles::makeFolder(folder); !made)
        return QStringLiteral("Could not create log folder %1: %2").arg(folder, made.error());
    stop();
    // Never a file that another log uses: two tabs of one session started in the same second get
    // " (2)" and so on.
    const QString stem
        = LogFiles::fileNamePart(session.name) + QLatin1Char(' ') + LogFiles::fileNameTime(m_clock.now());
    auto file = LogFiles::createExclusive(folder, stem, QStringLiteral(".log"));
    if (!file)
        return QStringLiteral("Could not open log file %1")
            .arg(QDir(folder).filePath(stem + QStringLiteral(".log")));
    return open(std::move(*file), session);
}

QString SessionLog::startTo(const QString& path, bool explicit_, const Session& session)
{
    stop();
    std::unique_ptr<QFile> file;
    if (explicit_ && QFileInfo::exists(path)) {
        file = std::make_unique<QFile>(path);
        if (!file->open(QIODevice::WriteOnly | QIODevice::Append))
            return QStringLiteral("Could not open log file %1").arg(path);
    } else {
        const QFileInfo info(path);
        const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
        const QString stem = suffix.isEmpty() ? info.fileName() : info.fileName().chopped(suffix.size());
        auto created = LogFiles::createExclusive(info.path(), stem, suffix);
        if (!created)
            return QStringLiteral("Could not open log file %1").arg(path);
        file = std::move(*created);
    }
    return open(std::move(file), session);
}

QString SessionLog::open(std::unique_ptr<QFile> file, const Session& session)
{
    m_path = file->fileName();
    m_writer = std::make_unique<Writer>(std::move(file));
    m_sessionTimestamps = session.logTimestamps;
    const QDateTime now = m_clock.now();
    m_writer->add(Writer::Kind::text, stampNow(),
                  QStringLiteral("==== %1 (%2) — log started %3 ====\n")
                      .arg(session.name, addressLine(session), LogFiles::stampTime(now)));
    return QStringLiteral("Logging to %1").arg(m_path);
}

std::optional<QString> SessionLog::stop()
{
    if (!m_writer)
        return std::nullopt;
    m_writer->add(Writer::Kind::trailer, stampNow(),
                  QStringLiteral("\n==== log stopped %1 ====\n").arg(LogFiles::stampTime(m_clock.now())));
    // Everything is written and the file closed before this returns.
    m_writer.reset();
    return QStringLiteral("Logging stopped");
}

void SessionLog::logOutput(QStringView text)
{
    if (m_writer && !text.isEmpty())
        m_writer->add(Writer::Kind::output, stampNow(), text);
}

void SessionLog::logOutput(const QByteArray& ascii)
{
    if (m_writer && !ascii.isEmpty())
        m_writer->addAscii(stampNow(), ascii);
}

void SessionLog::waitUntilWritten()
{
    if (m_writer)
        m_writer->waitUntilWritten();
}

std::optional<QString> SessionLog::stampNow()
{
    if (!m_sessionTimestamps) {
        if (!m_stampAll)
            m_stampAll = m_defaults.boolean(settingKeys::logTimestampsAll.name);
        if (!*m_stampAll)
            return std::nullopt;
    }
    const QDateTime now = m_clock.now();
    const qint64 second = now.toSecsSinceEpoch();
    if (second != m_stampSecond) {
        m_stampSecond = second;
        m_stamp = LogFiles::stampTime(now);
    }
    return m_stamp;
}

std::expected<void, QString> SessionLog::saveOutput(const QString& path, const QString& text)
{
    // The atomic writer also notices a short write on a full disk.
    QString error;
    if (!writeFileAtomically(path, text.toUtf8(), &error))
        return std::unexpected(error);
    return {};
}
