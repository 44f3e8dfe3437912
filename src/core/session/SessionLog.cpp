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
#include <memory>
#include <mutex>
#include <new>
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

constexpr qsizetype cacheLine = 64;

// Room for staged ASCII output, in whole cache lines.
struct StageDelete
{
    void operator()(char* bytes) const { ::operator delete(bytes, std::align_val_t(cacheLine)); }
};
using StageBuffer = std::unique_ptr<char[], StageDelete>;

StageBuffer newStageBuffer(qsizetype size)
{
    return StageBuffer(static_cast<char*>(::operator new(size_t(size), std::align_val_t(cacheLine))));
}

// One line of the stage written past the main thread's caches: the writer reads it on another
// core, and the main thread's caches keep the screen's state instead. A whole line at once, so the
// processor never reads it back for a part.
inline void streamLine(char* to, const char* from)
{
#if defined(__SSE2__)
    for (int i = 0; i < cacheLine; i += 16)
        _mm_stream_si128(reinterpret_cast<__m128i*>(to + i),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i)));
#else
    std::memcpy(to, from, cacheLine);
#endif
}

// Less than a line's worth of bytes, copied without a call: it runs on every read.
inline void copyShort(char* to, const char* from, qsizetype size)
{
#if defined(__SSE2__)
    if (size >= 16) {
        for (qsizetype i = 0; i + 16 < size; i += 16)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i),
                             _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + size - 16),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + size - 16)));
        return;
    }
#endif
    // The last piece overlaps the one before.
    if (size >= 8) {
        uint64_t piece;
        for (qsizetype i = 0; i + 8 < size; i += 8) {
            std::memcpy(&piece, from + i, 8);
            std::memcpy(to + i, &piece, 8);
        }
        std::memcpy(&piece, from + size - 8, 8);
        std::memcpy(to + size - 8, &piece, 8);
    } else if (size >= 4) {
        uint32_t head, tail;
        std::memcpy(&head, from, 4);
        std::memcpy(&tail, from + size - 4, 4);
        std::memcpy(to, &head, 4);
        std::memcpy(to + size - 4, &tail, 4);
    } else if (size > 0) {
        to[0] = from[0];
        to[size / 2] = from[size / 2];
        to[size - 1] = from[size - 1];
    }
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
        // A stage of ASCII output, and its size: in place of `ascii`, and back to the main thread
        // once written.
        StageBuffer staged;
        qsizetype stagedSize = 0;
        qsizetype size() const { return text.size() + ascii.size() + stagedSize; }
        QByteArrayView asciiView() const
        {
            return staged ? QByteArrayView(staged.get(), stagedSize) : QByteArrayView(ascii);
        }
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
            stageFor(stamp, false, text.size());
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

    // The usual read, kept short: unstamped ASCII onto the open stage of it, which has room. False
    // when addAscii() has to take it.
    bool addUnstamped(const QByteArray& ascii)
    {
        const qsizetype size = ascii.size();
        if (size > m_unstampedRoom)
            return false;
        m_unstampedRoom -= size;
        stageAscii(ascii.constData(), size);
        return true;
    }

    [[gnu::noinline]] void addAscii(const std::optional<QString>& stamp, const QByteArray& ascii)
    {
        addAsciiStaged(stamp, ascii);
        m_unstampedRoom
            = m_stagedSize > 0 && m_stagedAscii && !m_staged.stamp ? stageBytes - m_stagedSize : 0;
    }

    void addAsciiStaged(const std::optional<QString>& stamp, const QByteArray& ascii)
    {
        const char* from = ascii.constData();
        qsizetype size = ascii.size();
        // A large read with storage of its own goes as it is; one that borrows its storage is
        // copied, as the caller may reuse it.
        if (size >= stageBytes) [[unlikely]] {
            QByteArray shared = ascii;
            if (shared.data_ptr().d_ptr()) {
                handOver();
                push({Kind::output, stamp, QString(), std::move(shared), {}, 0});
                return;
            }
        }
        stageFor(stamp, true, size);
        if (!m_stagedAscii) {
            widenAscii(from, size, m_stage + m_stagedSize);
            staged(size);
            return;
        }
        for (;;) {
            const qsizetype n = std::min(size, stageBytes - m_stagedSize);
            stageAscii(from, n);
            from += n;
            size -= n;
            if (size == 0)
                return;
            stageFor(stamp, true, size);
        }
    }

    // Small output is gathered here first and handed over in pieces: one lock per byte of a slow
    // link costs more than the byte. It waits at most one writer round. Makes room for `size`
    // characters of output under `stamp`: text of less than stageCharacters, ASCII of any size,
    // some of which may have to go onto the next stage. ASCII is staged as bytes, which the
    // writer's thread widens, until text comes: a little is widened then and the stage takes the
    // rest as text, so that mixed output is not handed over at every change; a little ASCII after
    // text is widened onto the text.
    void stageFor(const std::optional<QString>& stamp, bool ascii, qsizetype size)
    {
        m_unstampedRoom = 0;
        // Most output comes onto a stage of its own kind, under the same stamp.
        if (m_stagedSize > 0 && m_stagedAscii == ascii && m_staged.stamp == stamp) [[likely]]
            return;
        if (m_stagedSize > 0
            && (m_staged.stamp != stamp
                || (ascii ? size >= stageCharacters : m_stagedSize >= stageCharacters)))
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
            if (!m_stageAscii)
                m_stageAscii = newStageBuffer(stageBytes);
            m_stageBytes = m_stageAscii.get();
        }
        if (!(ascii && m_stagedAscii) && !m_stage) {
            m_stageText.resize(2 * stageCharacters);
            m_stage = reinterpret_cast<char16_t*>(m_stageText.data());
        }
        if (!ascii && m_stagedAscii) {
            closeStageLine();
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

    // Bytes onto the ASCII stage, which has room for them. The line being filled is gathered in
    // m_openLine and goes to the stage once whole.
    void stageAscii(const char* from, qsizetype size)
    {
        qsizetype at = m_stagedSize;
        m_stagedSize += size;
        Q_ASSERT(m_stagedSize <= stageBytes);
        if (const qsizetype open = at & (cacheLine - 1)) {
            const qsizetype n = std::min(size, cacheLine - open);
            copyShort(m_openLine + open, from, n);
            if (n < cacheLine - open)
                return;
            streamLine(m_stageBytes + at - open, m_openLine);
            at += n;
            from += n;
            size -= n;
        }
        // Here `at` begins a line.
        for (; size >= cacheLine; at += cacheLine, from += cacheLine, size -= cacheLine)
            streamLine(m_stageBytes + at, from);
        copyShort(m_openLine, from, size);
        if (m_stagedSize == stageBytes) [[unlikely]]
            handOver();
    }

    // The ASCII stage's last line, if only part of it is filled, onto the stage; and every line
    // written past the caches in memory before the stage is read.
    void closeStageLine()
    {
        if (const qsizetype open = m_stagedSize & (cacheLine - 1))
            streamLine(m_stageBytes + m_stagedSize - open, m_openLine);
#if defined(__SSE2__)
        _mm_sfence();
#endif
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
        m_unstampedRoom = 0;
        if (m_stagedSize == 0)
            return;
        // A stage of ASCII goes as it is, and the next one gets room the writer is done with. A full
        // stage of text goes as it is and the next one gets new room; a little text is copied.
        const bool full = m_stagedSize >= stageCharacters;
        if (m_stagedAscii) {
            closeStageLine();
            m_staged.staged = std::move(m_stageAscii);
            m_staged.stagedSize = m_stagedSize;
            m_stageBytes = nullptr;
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
        if (!m_stageAscii && !m_spareStages.empty()) {
            m_stageAscii = std::move(m_spareStages.back());
            m_spareStages.pop_back();
        }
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
            || !m_parts.back().ascii.isEmpty() || m_parts.back().staged || m_parts.back().stamp != stamp)
            m_parts.push_back({kind, stamp, QString(), QByteArray(), {}, 0});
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
                    m_written.clear();
                    for (Part& part : m_taken) {
                        write(part);
                        if (part.staged)
                            m_written.push_back(std::move(part.staged));
                    }
                    m_taken.clear();
                    lock.lock();
                    m_queued -= taken;
                    // Stages go back for the main thread to fill again; more than it uses are
                    // freed out of the lock.
                    while (!m_written.empty() && m_spareStages.size() < maxSpareStages) {
                        m_spareStages.push_back(std::move(m_written.back()));
                        m_written.pop_back();
                    }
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
            const QByteArrayView ascii = part.asciiView();
            for (qsizetype from = 0; from < ascii.size(); from += sliceCharacters) {
                m_utf8Lines.truncate(0);
                m_renderer.feedAscii(ascii.sliced(from, std::min(sliceCharacters, ascii.size() - from)),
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
    // ASCII is staged in larger pieces: fewer hand-overs and locks. Written stages come back to be
    // filled again, up to a round's worth of them.
    static constexpr qsizetype stageBytes = 64 << 10;
    static constexpr size_t maxSpareStages = size_t(wakeCharacters / stageBytes);
    Part m_staged; // its stamp; the text is in m_stage until handed over
    // Text: under stageCharacters before an append of less than that.
    QString m_stageText;
    char16_t* m_stage = nullptr; // m_stageText's characters
    // ASCII: under stageBytes; the last line, while only part of it is filled, in m_openLine.
    // What the usual read uses is in two lines of the cache.
    StageBuffer m_stageAscii;
    alignas(cacheLine) char m_openLine[cacheLine] = {};
    char* m_stageBytes = nullptr; // m_stageAscii's bytes while ASCII is staged
    qsizetype m_stagedSize = 0;
    // Room left on the ASCII stage while it is open without a stamp, else 0.
    qsizetype m_unstampedRoom = 0;
    bool m_stagedAscii = false;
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
    std::vector<StageBuffer> m_written; // the writer's: stages of the last batch
    std::vector<StageBuffer> m_spareStages;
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
    // The usual read first, apart from the rest: it runs between the screen's work on every read,
    // and code it does not need would push the screen's out of the processor's cache.
    if (m_writer && !m_sessionTimestamps && m_stampAll == false && m_writer->addUnstamped(ascii)) [[likely]]
        return;
    logOutputStaged(ascii);
}

void SessionLog::logOutputStaged(const QByteArray& ascii)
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
