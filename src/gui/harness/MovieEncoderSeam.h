#pragma once
// The boundary between TourRecorder and the video encoder, which lives in the module
// vornhelm_recorder.so beside the executable (libavformat, libavcodec with libx264, libswscale) and is
// loaded by the first movie: the codec libraries are never mapped by a start that records nothing.
// Only Qt value types and the interface below cross it.
//
// One thread at a time. The recorder owns its encoder and deletes it through the interface; deleting
// an encoder that was not finished closes the file without its trailer (not playable). Failures are
// texts for a progress line.

#include <QImage>
#include <QString>

struct MovieSettings
{
    QString path;
    int width = 0;
    int height = 0;
    // Timestamps count 1/timeScale s.
    int timeScale = 15;
    // The frame rate the stream announces.
    int frameRate = 15;
    qint64 bitRate = 2'200'000;
    // Encoder threads.
    int threads = 2;
};

class MovieEncoder
{
public:
    virtual ~MovieEncoder() = default;
    // `frame`: width × height in QImage::Format_RGB32 or Format_ARGB32_Premultiplied (its alpha
    // ignored: the colours over black). Timestamps must increase. False, with the
    // reason in `failure`, when the encoder or the file refused the frame.
    virtual bool append(const QImage& frame, qint64 timestamp, QString& failure) = 0;
    // Drains the encoder, writes the trailer and closes the file; false with the reason when any of
    // it failed. Called once.
    virtual bool finish(QString& failure) = 0;
};

// Makes the file and its H.264 (High) stream; null with the reason when it cannot.
using OpenMovieEncoder = MovieEncoder* (*)(const MovieSettings& settings, QString& failure);
inline constexpr auto openMovieEncoderSymbol = "vornhelmOpenMovieEncoder";
inline constexpr auto movieEncoderModule = "vornhelm_recorder.so";
