#include "core/model/DataStores.h"

#include "core/model/JsonRead.h"
#include "core/platform/AtomicFile.h"
#include "core/platform/Defaults.h"
#include "core/platform/HugePages.h"
#include "core/platform/StoreArray.h"
#include "core/platform/StoreFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <deque>
#include <memory>
#include <vector>

DataStores::DataStores(const QString& folder, QObject* parent)
    : QObject(parent)
    , m_folder(folder)
{
    // The shared model is never destroyed: the last change reaches its file before the application
    // ends.
    if (QCoreApplication* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &DataStores::waitForWrites);
}

DataStores::~DataStores()
{
    {
        std::lock_guard lock(m_writerLock);
        m_stopWriter = true;
    }
    m_writerWake.notify_all();
    // The writer finishes what is queued before it stops: the last change of a run is kept.
    if (m_writer.joinable())
        m_writer.join();
}

QString DataStores::filePath(const QString& fileName) const
{
    return QDir(m_folder).filePath(fileName);
}

bool DataStores::exists(const QString& fileName) const
{
    return QFileInfo::exists(filePath(fileName));
}

std::optional<QJsonArray> DataStores::readArray(const QString& fileName, bool setAsideWhenBad)
{
    waitForWrites();
    const auto bytes = readStoreFile(filePath(fileName));
    if (bytes && !*bytes)
        return std::nullopt;
    if (!bytes) {
        if (setAsideWhenBad)
            setAside(fileName, bytes.error());
        return std::nullopt;
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(**bytes, &error);
    if (error.error != QJsonParseError::NoError) {
        if (setAsideWhenBad)
            setAside(fileName, error.errorString());
        return std::nullopt;
    }
    if (!document.isArray()) {
        if (setAsideWhenBad)
            setAside(fileName, QStringLiteral("it does not hold a list"));
        return std::nullopt;
    }
    return document.array();
}

namespace {

// Parsing and decoding the elements of a large store is most of reading it: the elements are
// handed out in runs to worker threads while the file is still being scanned, and taken back in
// order. A store smaller than one run is decoded on the calling thread, without starting any.
template<typename T>
class RunDecoder
{
public:
    using Decode = std::function<std::optional<T>(const QJsonValue&)>;

    explicit RunDecoder(const Decode& decode)
        : m_decode(decode)
    { }

    ~RunDecoder()
    {
        m_failed = true;
        if (m_pool)
            m_pool->waitForDone();
    }

    // False once an element could not be parsed or decoded.
    bool add(QByteArrayView text)
    {
        if (m_runs.empty() || m_runs.back().text.size() >= kRunBytes) {
            if (!m_runs.empty())
                dispatch(m_runs.back());
            m_runs.emplace_back();
            m_runs.back().text.reserve(kRunBytes + text.size());
        }
        Run& run = m_runs.back();
        run.text.append(text.data(), text.size());
        run.ends.append(run.text.size());
        return !m_failed;
    }

    // Every element in order, or nullopt when one failed.
    std::optional<QList<T>> finish()
    {
        if (!m_runs.empty())
            decode(m_runs.back());
        if (m_pool)
            m_pool->waitForDone();
        if (m_failed)
            return std::nullopt;
        qsizetype count = 0;
        for (const Run& run : m_runs)
            count += run.decoded.size();
        QList<T> elements;
        elements.reserve(count);
        preferHugePages(elements.constData(), size_t(elements.capacity()) * sizeof(T));
        for (Run& run : m_runs)
            for (T& element : run.decoded)
                elements.append(std::move(element));
        return elements;
    }

private:
    // About a hundred sessions: enough work for a thread to be worth waking.
    static constexpr qsizetype kRunBytes = qsizetype(128) << 10;

    struct Run
    {
        QByteArray text;
        QList<qsizetype> ends;
        std::vector<T> decoded;
    };

    void dispatch(Run& run)
    {
        if (!m_pool) {
            m_pool = std::make_unique<QThreadPool>();
            m_pool->setMaxThreadCount(std::clamp(QThread::idealThreadCount() - 1, 1, 4));
        }
        // The caller decodes too rather than scanning far ahead of the workers: what waits to be
        // decoded stays a few runs of text.
        if (m_inFlight.load() >= 2 * m_pool->maxThreadCount()) {
            decode(run);
            return;
        }
        ++m_inFlight;
        m_pool->start([this, &run] {
            decode(run);
            --m_inFlight;
        });
    }

    void decode(Run& run)
    {
        run.decoded.reserve(size_t(run.ends.size()));
        qsizetype start = 0;
        for (const qsizetype end : run.ends) {
            if (m_failed)
                return;
            const std::optional<QJsonObject> element
                = parseStoreElement(QByteArrayView(run.text.constData() + start, end - start));
            std::optional<T> value = element ? m_decode(*element) : std::nullopt;
            if (!value) {
                m_failed = true;
                return;
            }
            run.decoded.push_back(std::move(*value));
            start = end;
        }
        // The text is not needed any more.
        run.text = QByteArray();
        run.ends = QList<qsizetype>();
    }

    const Decode& m_decode;
    // A deque: a run does not move while a worker decodes it.
    std::deque<Run> m_runs;
    std::unique_ptr<QThreadPool> m_pool;
    std::atomic<int> m_inFlight {0};
    std::atomic<bool> m_failed {false};
};

} // namespace

template<typename T>
std::optional<QList<T>> DataStores::readList(const QString& fileName,
                                             const std::function<std::optional<T>(const QJsonValue&)>& decode)
{
    // Element by element first: a large library is read without building the whole document.
    // Anything that way declines is read again as a whole, which reports what is wrong.
    waitForWrites();
    std::optional<QList<T>> elements;
    {
        RunDecoder<T> decoder(decode);
        const StoreArrayRead quick
            = readStoreArrayText(filePath(fileName), maxStoreBytes,
                                 [&decoder](QByteArrayView text, qsizetype) { return decoder.add(text); });
        if (quick == StoreArrayRead::missing)
            return std::nullopt;
        if (quick == StoreArrayRead::complete)
            elements = decoder.finish();
    }
    if (elements)
        return elements;

    const std::optional<QJsonArray> array = readArray(fileName, true);
    if (!array)
        return std::nullopt;
    auto list = json::list<T>(*array, decode);
    if (!list)
        setAside(fileName, QStringLiteral("an entry could not be read"));
    return list;
}

std::optional<QList<Session>> DataStores::readSessions(const Defaults& defaults)
{
    // One new session for all: what the settings make of it is the same for every element.
    const Session newSession(defaults);
    return readList<Session>(sessionsFile,
                             [&newSession](const QJsonValue& v) { return Session::fromJson(v, newSession); });
}

std::optional<QList<CommandItem>> DataStores::readCommands()
{
    return readList<CommandItem>(commandsFile, &CommandItem::fromJson);
}

std::optional<QList<CommandBar>> DataStores::readBars()
{
    return readList<CommandBar>(barsFile, &CommandBar::fromJson);
}

std::optional<QStringList> DataStores::readStringList(const QString& fileName)
{
    const std::optional<QJsonArray> array = readArray(fileName, true);
    if (!array)
        return std::nullopt;
    auto list = json::textList(*array);
    if (!list)
        setAside(fileName, QStringLiteral("an entry is not a text"));
    return list;
}

bool DataStores::decodesAsCommands() const
{
    const std::optional<QJsonArray> array = const_cast<DataStores*>(this)->readArray(commandsFile, false);
    return array && json::list<CommandItem>(*array, &CommandItem::fromJson).has_value();
}

void DataStores::setAside(const QString& fileName, const QString& reason)
{
    Q_EMIT noticeRaised(setAsideWithNotice(filePath(fileName), reason));
}

bool DataStores::saveSessionsFile(const QList<Session>& sessions)
{
    return writeJSONStore(json::array(sessions, [](const Session& s) { return s.toJson(); }), sessionsFile);
}

bool DataStores::saveCommandsFile(const QList<CommandItem>& commands)
{
    return writeJSONStore(json::array(commands, [](const CommandItem& c) { return c.toJson(); }),
                          commandsFile);
}

void DataStores::saveSessionsFileInBackground(const QList<Session>& sessions)
{
    // The copy shares the list with the caller; later edits on the main thread detach from it.
    writeInBackground(sessionsFile, [sessions] {
        const QJsonArray array = json::array(sessions, [](const Session& s) { return s.toJson(); });
        return QJsonDocument(array).toJson(QJsonDocument::Indented);
    });
}

void DataStores::saveCommandsFileInBackground(const QList<CommandItem>& commands)
{
    // The copy shares the list with the caller; later edits on the main thread detach from it.
    writeInBackground(commandsFile, [commands] {
        const QJsonArray array = json::array(commands, [](const CommandItem& c) { return c.toJson(); });
        return QJsonDocument(array).toJson(QJsonDocument::Indented);
    });
}

void DataStores::writeInBackground(const QString& fileName, std::function<QByteArray()> encode)
{
    {
        std::lock_guard lock(m_writerLock);
        m_pendingWrites[fileName] = std::move(encode);
        if (!m_writer.joinable())
            m_writer = std::thread([this] { writerLoop(); });
    }
    m_writerWake.notify_all();
}

void DataStores::writerLoop()
{
    std::unique_lock lock(m_writerLock);
    for (;;) {
        m_writerWake.wait(lock, [this] { return m_stopWriter || !m_pendingWrites.empty(); });
        if (m_pendingWrites.empty())
            return;
        auto next = m_pendingWrites.begin();
        const QString fileName = next->first;
        const std::function<QByteArray()> encode = std::move(next->second);
        m_pendingWrites.erase(next);
        m_writing = fileName;
        lock.unlock();

        QString error;
        const bool ok = writeFileAtomically(filePath(fileName), encode(), &error);
        // Reported on the main thread; dropped if this object is gone by then.
        QMetaObject::invokeMethod(
            this, [this, ok, fileName, error] { noteWrite(ok, fileName, error); }, Qt::QueuedConnection);

        lock.lock();
        m_writing.clear();
        m_writerWake.notify_all();
    }
}

void DataStores::waitForWrites()
{
    std::unique_lock lock(m_writerLock);
    m_writerWake.wait(lock, [this] { return m_pendingWrites.empty() && m_writing.isEmpty(); });
}

void DataStores::waitForWrite(const QString& fileName)
{
    std::unique_lock lock(m_writerLock);
    m_writerWake.wait(lock, [&] { return !m_pendingWrites.contains(fileName) && m_writing != fileName; });
}

bool DataStores::saveBarsFile(const QList<CommandBar>& bars)
{
    return writeJSONStore(json::array(bars, [](const CommandBar& b) { return b.toJson(); }), barsFile);
}

bool DataStores::writeStringListStore(const QStringList& list, const QString& fileName)
{
    return writeJSONStore(QJsonArray::fromStringList(list), fileName);
}

bool DataStores::writeJSONStore(const QJsonArray& array, const QString& fileName)
{
    // A write still queued for this file must not land after this one; others may go on.
    waitForWrite(fileName);
    // QJsonObject keeps its members sorted by key, so the indented text is stable.
    const QByteArray bytes = QJsonDocument(array).toJson(QJsonDocument::Indented);
    QString error;
    const bool ok = writeFileAtomically(filePath(fileName), bytes, &error);
    noteWrite(ok, fileName, error);
    return ok;
}

void DataStores::noteWrite(bool ok, const QString& fileName, const QString& error)
{
    if (!ok && !m_writeFailed)
        Q_EMIT noticeRaised(saveFailedNotice(filePath(fileName), error));
    m_writeFailed = m_writeFailed || !ok;
}
