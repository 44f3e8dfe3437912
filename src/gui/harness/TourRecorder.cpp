/*
 * Turns window captures into a movie file, with a poster image beside it. `appendFrame` grabs a
 * window and `appendImage` fits the picture to the movie's size, gives it a timestamp and queues
 * it; a second thread encodes the queue in order. The encoder is opened by the first usable frame,
 * so a recorder that got none writes nothing. The two threads share the queue and its flags under
 * one mutex, and a full queue holds up the capturing side. `finish` must come last: it drains the
 * queue, closes the movie and reports the first reason it failed.
 */
#include "gui/harness/TourRecorder.h"

#include "core/platform/LoadableModule.h"
#include "gui/harness/DemoTabs.h"
#include "gui/harness/HarnessClock.h"
#include "gui/harness/MovieEncoderSeam.h"

#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QSaveFile>
#include <QWidget>

#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace {

OpenMovieEncoder openFunction(QString& failure)
{
    // Both statics are set on the first call, so the module is looked up once per process. If that
    // fails, later calls fail too and fill in `failure` again.
    static LoadableModule module(QString::fromLatin1(movieEncoderModule));
    static const OpenMovieEncoder open
        = reinterpret_cast<OpenMovieEncoder>(module.resolve(openMovieEncoderSymbol));
    if (!open)
        failure = QStringLiteral("the video encoder module is missing (%1)").arg(module.failure());
    return open;
}

} // namespace

// The recorder's encoding thread: frames queue here and are encoded in order.
class MovieEncoderThread
{
public:
    // Counts the frame being encoded, so at most one more waits behind it.
    static constexpr int queued = 2;

    explicit MovieEncoderThread(std::unique_ptr<MovieEncoder> encoder)
        : m_encoder(std::move(encoder))
        , m_thread([this] { work(); })
    { }

    // Without `finish`: the queued frames are dropped.
    ~MovieEncoderThread()
    {
        {
            // The front frame must stay: the worker may be encoding it and pops it afterwards,
            // which on an emptied queue would be undefined.
            const std::lock_guard lock(m_mutex);
            if (m_frames.size() > 1)
                m_frames.erase(m_frames.begin() + 1, m_frames.end());
        }
        close();
        if (m_thread.joinable())
            m_thread.join();
    }

    // Waits while the queue is full. False once the encoder has failed.
    bool append(QImage frame, qint64 timestamp)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_frames.size() < queued || m_failed; });
        if (m_failed)
            return false;
        m_frames.push_back({std::move(frame), timestamp});
        m_changed.notify_all();
        return true;
    }

    // Encodes what is queued, finishes the file and ends the thread; the frames encoded, or the
    // reason the movie was not written.
    std::expected<int, QString> finish()
    {
        close();
        if (m_thread.joinable())
            m_thread.join();
        // Read without the lock, as the worker has ended by now.
        if (m_failed)
            return std::unexpected(m_failure);
        QString failure;
        if (!m_encoder->finish(failure))
            return std::unexpected(failure);
        return m_encoded;
    }

private:
    struct Frame
    {
        QImage image;
        qint64 timestamp = 0;
    };

    void close()
    {
        // Closing drops nothing: the worker returns only when the queue is empty as well.
        const std::lock_guard lock(m_mutex);
        m_closing = true;
        m_changed.notify_all();
    }

    void work()
    {
        for (;;) {
            Frame frame;
            {
                std::unique_lock lock(m_mutex);
                m_changed.wait(lock, [this] { return !m_frames.empty() || m_closing; });
                if (m_frames.empty())
                    return;
                // Only the image moves out; the emptied entry keeps its place and still counts
                // towards `queued`. Encoding then runs without the lock, so `append` can add a
                // frame meanwhile.
                frame = std::move(m_frames.front());
            }
            QString failure;
            const bool encoded = m_encoder->append(frame.image, frame.timestamp, failure);
            // Let the image go before the capture that waits can reuse its canvas.
            frame.image = QImage();
            const std::lock_guard lock(m_mutex);
            m_frames.pop_front();
            if (encoded) {
                ++m_encoded;
            } else {
                m_failed = true;
                m_failure = failure;
                m_frames.clear();
            }
            m_changed.notify_all();
            if (!encoded)
                return;
        }
    }

    std::unique_ptr<MovieEncoder> m_encoder;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    // The front frame stays queued while it is encoded.
    std::deque<Frame> m_frames;
    bool m_closing = false;
    bool m_failed = false;
    QString m_failure;
    int m_encoded = 0;
    // Declared last, because members are built in this order and `work` uses the ones above as
    // soon as the thread starts.
    std::thread m_thread;
};

TourRecorder::TourRecorder(QString path, int fps, int width, int height, bool realTime, Clock clock)
    : m_path(std::move(path))
    , m_fps(fps)
    , m_width(width)
    , m_height(height)
    , m_realTime(realTime)
    , m_clock(clock ? std::move(clock) : Clock(&monotonicSeconds))
{ }

// Defined here, where `MovieEncoderThread` is a complete type. Without `finish`, its destructor
// drops the waiting frames.
TourRecorder::~TourRecorder() = default;

QString TourRecorder::posterPath(const QString& moviePath)
{
    const QFileInfo movie(moviePath);
    // Only the last suffix is replaced: "tour.v2.mp4" gives "tour.v2.jpg" in the same folder.
    return movie.dir().filePath(movie.completeBaseName() + QStringLiteral(".jpg"));
}

void TourRecorder::appendFrame(QWidget* window)
{
    if (!window || !window->isVisible())
        return;
    const QPixmap capture = window->grab();
    if (capture.isNull())
        return;
    appendImage(capture.toImage());
}

const QImage& TourRecorder::compose(const QImage& capture)
{
    // A capture of the movie's size needs no fitting: premultiplied pixels over black are the
    // pixels themselves.
    if (capture.size() == QSize(m_width, m_height)
        && (capture.format() == QImage::Format_RGB32
            || capture.format() == QImage::Format_ARGB32_Premultiplied))
        return capture;
    // The canvases take turns, so that a queued frame can keep its pixels while the next is drawn.
    // If the queue still shares this one, `fill` detaches it, which costs a new buffer but leaves
    // the queued frame unchanged.
    QImage& canvas = m_canvases[m_nextCanvas];
    m_nextCanvas = (m_nextCanvas + 1) % std::size(m_canvases);
    if (canvas.isNull())
        canvas = QImage(m_width, m_height, QImage::Format_RGB32);
    canvas.fill(Qt::black);
    // The smaller ratio fits the whole capture, and black fills the rest. A 1000 × 1000 capture in
    // a 1280 × 720 movie is scaled by 0.72 to 720 × 720 and starts at x = 280, y = 0.
    const double scale = std::min(double(m_width) / capture.width(), double(m_height) / capture.height());
    const QSizeF size(capture.width() * scale, capture.height() * scale);
    const QRectF target(QPointF((m_width - size.width()) / 2, (m_height - size.height()) / 2), size);
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, capture);
    return canvas;
}

bool TourRecorder::setUp(const QImage& first)
{
    QString failure;
    const OpenMovieEncoder open = openFunction(failure);
    if (!open) {
        m_failure = failure;
        return false;
    }
    MovieSettings settings;
    settings.path = m_path;
    settings.width = m_width;
    settings.height = m_height;
    // Timestamps count in these units per second. By frame count the unit is one frame: at 15 fps,
    // timestamp 30 is 2 s.
    settings.timeScale = m_realTime ? realTimeScale : m_fps;
    settings.frameRate = m_fps;
    settings.bitRate = m_realTime ? realTimeBitRate : frameCountBitRate;
    std::unique_ptr<MovieEncoder> encoder(open(settings, failure));
    if (!encoder) {
        // `m_encoder` stays null, so the next frame tries again; `finish` reports this reason if
        // no try succeeds.
        m_failure = failure;
        return false;
    }
    m_encoder = std::make_unique<MovieEncoderThread>(std::move(encoder));
    m_failure.clear();
    // The poster: the first frame as it is in the movie, readable like the movie. Its failures do
    // not stop the movie.
    QSaveFile poster(posterPath(m_path));
    // Without `commit` the file is discarded, so a failed save leaves no partial poster.
    if (poster.open(QIODevice::WriteOnly) && first.save(&poster, "JPG", 82))
        poster.commit();
    return true;
}

void TourRecorder::appendImage(const QImage& capture)
{
    if (m_finished || capture.isNull() || m_width <= 0 || m_height <= 0)
        return;
    const QImage& frame = compose(capture);
    if (!m_encoder && !setUp(frame))
        return;

    qint64 timestamp = m_count;
    if (m_realTime) {
        const double now = m_clock();
        if (!m_start)
            m_start = now;
        // Two frame times of room: the muxer gives the last frame a duration of its own.
        if (m_length && now - *m_start + 2.0 / m_fps > *m_length)
            return;
        timestamp = std::llround((now - *m_start) * realTimeScale);
        // Timestamps must keep rising: a second frame that also rounds to 100 gets 101.
        if (m_count >= 1 && timestamp <= m_lastPTS)
            timestamp = m_lastPTS + 1;
    }
    // A refused frame does not advance the count; the encoder's reason comes out in `finish`.
    if (!m_encoder->append(frame, timestamp))
        return;
    m_lastPTS = timestamp;
    ++m_count;
}

std::expected<void, QString> TourRecorder::finish()
{
    if (m_finished)
        return std::unexpected(QStringLiteral("the movie was already finished"));
    m_finished = true;
    if (!m_encoder)
        return std::unexpected(m_failure.isEmpty() ? QStringLiteral("no frame was captured") : m_failure);
    const std::expected<int, QString> encoded = m_encoder->finish();
    m_encoder.reset();
    if (!encoded)
        return std::unexpected(encoded.error());
    // From here on the count is that of frames encoded, not queued.
    m_count = *encoded;
    if (m_count == 0)
        return std::unexpected(QStringLiteral("no frame was recorded"));
    return {};
}

int holdFrameCount(double seconds)
{
    // A little slack, so that 1.4 s is 21 frames although 1.4 × 15 is a hair under 21 in doubles.
    const double frames = std::floor(seconds * 15 + 1e-9);
    // Zero, negative and too short times give no frame: 0.05 s is 0.75 of one.
    return frames > 0 ? int(frames) : 0;
}

HarnessTask holdFrames(double seconds, TourRecorder& recorder, QWidget* window, HarnessClock& clock)
{
    const int frames = holdFrameCount(seconds);
    // Becomes null if the window is deleted during a sleep, and `appendFrame` skips a null window.
    const QPointer<QWidget> shown(window);
    for (int i = 0; i < frames; ++i) {
        recorder.appendFrame(shown);
        // About one fifteenth of a second, matching the 15 frames per second of `holdFrameCount`.
        co_await clock.sleep(66);
    }
}
