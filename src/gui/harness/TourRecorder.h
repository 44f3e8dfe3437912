#pragma once

#include "gui/harness/HarnessTask.h"

#include <QImage>
#include <QString>

#include <expected>
#include <functional>
#include <memory>
#include <optional>

class HarnessClock;
class MovieEncoder;
class MovieEncoderThread;
class QWidget;

// Records captures of one window as an MP4 movie (H.264 High), one capture a frame, with a JPEG
// poster of the first frame beside it ("<movie name>.jpg", quality 82). Each capture is fitted into
// the movie's size, centred on black. Frame-count timing stamps frame n at n / fps, so the movie
// plays smoothly whatever a capture cost; real time stamps a frame with the monotonic seconds since
// the first recorded frame, at 1/600 s, always later than the frame before.
//
// The movie is made on the first frame that has a picture; until then frames are dropped and the
// next one tries again. A frame that is dropped (no picture, no movie, refused by the encoder) does
// not count. The encoder lives in a module loaded with the first movie (MovieEncoderSeam.h).
//
// Main thread. Captures are converted and encoded on a thread of the recorder's own, two frames
// behind at most (a capture waits while two are queued), so that capturing goes on while a frame
// is encoded; the thread ends with `finish`. Until then `count` is the frames handed on; a frame the
// encoder refuses stops the movie, and `finish` says why. Dropping the recorder without `finish`
// ends its thread and leaves an unplayable file.
class TourRecorder
{
public:
    // Monotonic seconds.
    using Clock = std::function<double()>;

    static constexpr qint64 frameCountBitRate = 2'200'000;
    static constexpr qint64 realTimeBitRate = 9'000'000;
    static constexpr int realTimeScale = 600;

    TourRecorder(QString path, int fps, int width, int height, bool realTime, Clock clock = {});
    ~TourRecorder();
    TourRecorder(const TourRecorder&) = delete;
    TourRecorder& operator=(const TourRecorder&) = delete;

    // A frame of the window's content without its frame; nothing when the window shows nothing.
    void appendFrame(QWidget* window);
    // A frame of a captured picture.
    void appendImage(const QImage& capture);
    // Ends the movie: drains the encoder and writes the file's trailer. The reason when no playable
    // movie was written (no frame was recorded, or the encoder or the file failed). Once.
    std::expected<void, QString> finish();

    const QString& path() const { return m_path; }
    static QString posterPath(const QString& moviePath);
    int count() const { return m_count; }
    int fps() const { return m_fps; }
    int width() const { return m_width; }
    int height() const { return m_height; }
    bool realTime() const { return m_realTime; }
    // The timestamp of the last frame in its time scale (fps, or 600 in real time).
    qint64 lastPTS() const { return m_lastPTS; }
    // Real time: the clock's reading at the first recorded frame.
    std::optional<double> start() const { return m_start; }
    // Real time: the movie lasts at most `seconds` from its first frame; a frame taken too late to
    // fit (with room for its own showing) is dropped. A slow capture then shortens the clip's
    // frames, never lengthens the clip.
    void setLength(double seconds) { m_length = seconds; }

private:
    // Makes the movie and the poster of the first frame; false (the reason kept) when it cannot.
    bool setUp(const QImage& first);
    // The capture fitted into the movie's size: the capture itself when it fits as it is, else the
    // canvas.
    const QImage& compose(const QImage& capture);

    const QString m_path;
    const int m_fps;
    const int m_width;
    const int m_height;
    const bool m_realTime;
    Clock m_clock;
    std::unique_ptr<MovieEncoderThread> m_encoder;
    // Frames in the movie's size, used in turn: one is drawn while the others wait to be encoded.
    QImage m_canvases[4];
    int m_nextCanvas = 0;
    int m_count = 0;
    std::optional<double> m_start;
    std::optional<double> m_length;
    qint64 m_lastPTS = 0;
    QString m_failure;
    bool m_finished = false;
};

// Records a still stretch of `seconds` of the window: 15 frames a second of it (rounded down), each
// followed by a wait of 66 ms on the clock, so that with frame-count timing at 15 fps the movie
// holds exactly that long. Under 1/15 s records nothing.
HarnessTask holdFrames(double seconds, TourRecorder& recorder, QWidget* window, HarnessClock& clock);
// The frames such a hold records.
int holdFrameCount(double seconds);
