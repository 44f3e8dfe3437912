#include "gui/harness/TourRecorder.h"

#include "core/platform/AtomicFile.h"
#include "core/platform/LoadableModule.h"
#include "gui/harness/DemoTabs.h"
#include "gui/harness/HarnessClock.h"
#include "gui/harness/MovieEncoderSeam.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <cmath>

namespace {

OpenMovieEncoder openFunction(QString& failure)
{
    static LoadableModule module(QString::fromLatin1(movieEncoderModule));
    static const OpenMovieEncoder open
        = reinterpret_cast<OpenMovieEncoder>(module.resolve(openMovieEncoderSymbol));
    if (!open)
        failure = QStringLiteral("the video encoder module is missing (%1)").arg(module.failure());
    return open;
}

} // namespace

TourRecorder::TourRecorder(QString path, int fps, int width, int height, bool realTime, Clock clock)
    : m_path(std::move(path))
    , m_fps(fps)
    , m_width(width)
    , m_height(height)
    , m_realTime(realTime)
    , m_clock(clock ? std::move(clock) : Clock(&monotonicSeconds))
{ }

TourRecorder::~TourRecorder() = default;

QString TourRecorder::posterPath(const QString& moviePath)
{
    const QFileInfo movie(moviePath);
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
    if (m_canvas.isNull())
        m_canvas = QImage(m_width, m_height, QImage::Format_RGB32);
    m_canvas.fill(Qt::black);
    const double scale = std::min(double(m_width) / capture.width(), double(m_height) / capture.height());
    const QSizeF size(capture.width() * scale, capture.height() * scale);
    const QRectF target(QPointF((m_width - size.width()) / 2, (m_height - size.height()) / 2), size);
    QPainter painter(&m_canvas);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, capture);
    return m_canvas;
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
    settings.timeScale = m_realTime ? realTimeScale : m_fps;
    settings.frameRate = m_fps;
    settings.bitRate = m_realTime ? realTimeBitRate : frameCountBitRate;
    m_encoder.reset(open(settings, failure));
    if (!m_encoder) {
        m_failure = failure;
        return false;
    }
    m_failure.clear();
    // The poster: the first frame as it is in the movie. Its failures do not stop the movie.
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    if (buffer.open(QIODevice::WriteOnly) && first.save(&buffer, "JPG", 82))
        writeFileAtomically(posterPath(m_path), jpeg);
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
        timestamp = std::llround((now - *m_start) * realTimeScale);
        if (m_count >= 1 && timestamp <= m_lastPTS)
            timestamp = m_lastPTS + 1;
    }
    QString failure;
    if (!m_encoder->append(frame, timestamp, failure)) {
        m_failure = failure;
        return;
    }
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
    QString failure;
    const bool written = m_encoder->finish(failure);
    m_encoder.reset();
    if (!written)
        return std::unexpected(failure);
    if (m_count == 0)
        return std::unexpected(m_failure.isEmpty() ? QStringLiteral("no frame was recorded") : m_failure);
    return {};
}

int holdFrameCount(double seconds)
{
    // A little slack, so that 1.4 s is 21 frames although 1.4 × 15 is a hair under 21 in doubles.
    const double frames = std::floor(seconds * 15 + 1e-9);
    return frames > 0 ? int(frames) : 0;
}

HarnessTask holdFrames(double seconds, TourRecorder& recorder, QWidget* window, HarnessClock& clock)
{
    const int frames = holdFrameCount(seconds);
    const QPointer<QWidget> shown(window);
    for (int i = 0; i < frames; ++i) {
        recorder.appendFrame(shown);
        co_await clock.sleep(66);
    }
}
