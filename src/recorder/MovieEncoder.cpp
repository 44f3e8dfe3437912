// The video encoder of the harness's movies over FFmpeg's libraries, built as a module of its own
// and loaded by TourRecorder (gui/harness/MovieEncoderSeam.h) the first time a movie is made.
#include "gui/harness/MovieEncoderSeam.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <QFile>
#include <QtEndian>

#include <memory>

namespace {

// For a code FFmpeg has no text for, av_strerror still writes a generic one, so its result needs
// no check.
QString avText(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString::fromUtf8(text);
}

// QImage::Format_RGB32 (and premultiplied ARGB32, its alpha ignored) in memory: B, G, R, X on little-endian
// machines.
constexpr AVPixelFormat rgb32Format = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? AV_PIX_FMT_BGRA : AV_PIX_FMT_ARGB;

// Turns RGB images into an H.264 MP4 file. open() sets up the writer, encoder, reused frame and
// scaler and writes the header; each append() converts one image, sends it to the encoder and
// writes the packets that are ready; finish() drains the rest and completes the file. The order is
// open, append, finish, and a failed step returns false with its text in failure.
class FFmpegMovieEncoder final : public MovieEncoder
{
public:
    // Also runs after an open() that stopped halfway, when some pointers are still null; the
    // FFmpeg free functions accept that. avformat_free_context frees m_stream too but not pb,
    // which is therefore closed first.
    ~FFmpegMovieEncoder() override
    {
        const bool unused = m_created && !m_headerWritten;
        sws_freeContext(m_scaler);
        av_frame_free(&m_frame);
        av_packet_free(&m_packet);
        avcodec_free_context(&m_codec);
        if (m_format) {
            if (m_format->pb)
                avio_closep(&m_format->pb);
            avformat_free_context(m_format);
        }
        // A file that never got its header holds nothing.
        if (unused)
            QFile::remove(m_settings.path);
    }

    bool open(const MovieSettings& settings, QString& failure)
    {
        // Kept because append() checks frames against the size, and later error texts and the
        // destructor need the path.
        m_settings = settings;
        const QByteArray path = settings.path.toLocal8Bit();
        // Naming "mp4" fixes the container whatever the path's extension.
        int result = avformat_alloc_output_context2(&m_format, nullptr, "mp4", path.constData());
        if (result < 0 || !m_format)
            return fail(failure, QStringLiteral("no MP4 writer"), result);
        // The file first: a folder that cannot take it fails before the encoder starts its threads.
        result = avio_open(&m_format->pb, path.constData(), AVIO_FLAG_WRITE);
        if (result < 0)
            return fail(failure, QStringLiteral("%1 could not be created").arg(settings.path), result);
        // Set only once avio_open has succeeded, so that the destructor never removes a path this
        // encoder could not open.
        m_created = true;
        const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
        if (!codec) {
            failure = QStringLiteral("no H.264 encoder (libx264)");
            return false;
        }
        m_stream = avformat_new_stream(m_format, nullptr);
        m_codec = avcodec_alloc_context3(codec);
        m_frame = av_frame_alloc();
        m_packet = av_packet_alloc();
        if (!m_stream || !m_codec || !m_frame || !m_packet) {
            failure = QStringLiteral("out of memory");
            return false;
        }
        // With 4:2:0 each chroma sample covers 2×2 pixels, so libx264 refuses an odd width or
        // height and avcodec_open2 fails.
        m_codec->width = settings.width;
        m_codec->height = settings.height;
        m_codec->pix_fmt = AV_PIX_FMT_YUV420P;
        // The unit of append()'s timestamps: with a timeScale of 600 and 30 frames a second,
        // successive frames lie 20 apart.
        m_codec->time_base = AVRational {1, settings.timeScale};
        m_codec->framerate = AVRational {settings.frameRate, 1};
        m_codec->bit_rate = settings.bitRate;
        m_codec->thread_count = settings.threads;
        // Computer pictures: BT.709 colours in the video range, as players expect of HD sizes.
        m_codec->color_range = AVCOL_RANGE_MPEG;
        m_codec->colorspace = AVCOL_SPC_BT709;
        m_codec->color_primaries = AVCOL_PRI_BT709;
        m_codec->color_trc = AVCOL_TRC_BT709;
        // MP4 keeps the H.264 parameter sets in the file's header instead of in the stream. The
        // flag has to be set before avcodec_open2, which produces them.
        if (m_format->oformat->flags & AVFMT_GLOBALHEADER)
            m_codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        AVDictionary* options = nullptr;
        av_dict_set(&options, "profile", "high", 0);
        av_dict_set(&options, "preset", "veryfast", 0);
        result = avcodec_open2(m_codec, codec, &options);
        av_dict_free(&options);
        if (result < 0)
            return fail(failure, QStringLiteral("the H.264 encoder did not start"), result);
        // Only after avcodec_open2, as it also copies the parameter sets that the encoder made
        // there.
        result = avcodec_parameters_from_context(m_stream->codecpar, m_codec);
        if (result < 0)
            return fail(failure, QStringLiteral("the H.264 encoder did not start"), result);
        // Only a wish: avformat_write_header may choose another time base, which is why
        // writePackets() rescales.
        m_stream->time_base = m_codec->time_base;
        m_stream->avg_frame_rate = m_codec->framerate;

        // av_frame_get_buffer sizes the planes from format, width and height, so these come first.
        m_frame->format = m_codec->pix_fmt;
        m_frame->width = settings.width;
        m_frame->height = settings.height;
        result = av_frame_get_buffer(m_frame, 0);
        if (result < 0)
            return fail(failure, QStringLiteral("out of memory"), result);
        m_scaler
            = sws_getContext(settings.width, settings.height, rgb32Format, settings.width, settings.height,
                             AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (!m_scaler) {
            failure = QStringLiteral("no colour conversion to YUV 4:2:0");
            return false;
        }
        const int* rgb = sws_getCoefficients(SWS_CS_DEFAULT);
        const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
        // Full-range RGB in (1), video-range BT.709 out (0), matching the tags set on the codec:
        // white 255 becomes luma 235 and black 0 becomes 16. Brightness 0 and 1 << 16, which is
        // 1.0 in 16.16 fixed point, leave contrast and saturation unchanged.
        sws_setColorspaceDetails(m_scaler, rgb, 1, bt709, 0, 0, 1 << 16, 1 << 16);

        result = avformat_write_header(m_format, nullptr);
        if (result < 0)
            return fail(failure, QStringLiteral("%1 could not be written").arg(settings.path), result);
        m_headerWritten = true;
        return true;
    }

    bool append(const QImage& frame, qint64 timestamp, QString& failure) override
    {
        const bool rgb32
            = frame.format() == QImage::Format_RGB32 || frame.format() == QImage::Format_ARGB32_Premultiplied;
        // The scaler was made for exactly this size and pixel layout; a smaller image would be
        // read past its end.
        if (!rgb32 || frame.width() != m_settings.width || frame.height() != m_settings.height) {
            failure = QStringLiteral("a frame of the wrong size or format");
            return false;
        }
        // The frame's planes are reused: the encoder copies what it keeps.
        int result = av_frame_make_writable(m_frame);
        if (result < 0)
            return fail(failure, QStringLiteral("out of memory"), result);
        const uint8_t* source[1] = {frame.constBits()};
        const int sourceStride[1] = {int(frame.bytesPerLine())};
        sws_scale(m_scaler, source, sourceStride, 0, frame.height(), m_frame->data, m_frame->linesize);
        // In units of 1/timeScale second, and rising from frame to frame, since the packets'
        // decoding times follow from it.
        m_frame->pts = timestamp;
        // Never has to wait for output to be taken, because writePackets() empties the encoder
        // after each frame.
        result = avcodec_send_frame(m_codec, m_frame);
        if (result < 0)
            return fail(failure, QStringLiteral("the H.264 encoder refused a frame"), result);
        return writePackets(failure);
    }

    bool finish(QString& failure) override
    {
        // A null frame starts draining: the encoder gives out the frames it held back and accepts
        // no more. AVERROR_EOF means draining had already begun.
        int result = avcodec_send_frame(m_codec, nullptr);
        if (result < 0 && result != AVERROR_EOF)
            return fail(failure, QStringLiteral("the H.264 encoder did not finish"), result);
        if (!writePackets(failure))
            return false;
        // Writes the MP4 index, without which players cannot read the file, so every packet must
        // be written before it.
        result = av_write_trailer(m_format);
        if (result < 0)
            return fail(failure, QStringLiteral("%1 could not be written").arg(m_settings.path), result);
        // Closing flushes what the writer still holds.
        result = avio_closep(&m_format->pb);
        if (result < 0)
            return fail(failure, QStringLiteral("%1 could not be written").arg(m_settings.path), result);
        return true;
    }

private:
    static bool fail(QString& failure, const QString& what, int code)
    {
        // A code of 0 or more carries no FFmpeg error, as when open() gets a null context without
        // one; the text then stands alone.
        failure = code < 0 ? what + QStringLiteral(" (") + avText(code) + u')' : what;
        return false;
    }

    // Everything the encoder has ready goes into the file.
    bool writePackets(QString& failure)
    {
        for (;;) {
            int result = avcodec_receive_packet(m_codec, m_packet);
            // EAGAIN means the encoder wants another frame first, the usual end after append();
            // AVERROR_EOF means it is fully drained, the end after finish().
            if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
                return true;
            if (result < 0)
                return fail(failure, QStringLiteral("the H.264 encoder failed"), result);
            // From the encoder's units to the stream's: with 1/600 and 1/19200, a timestamp of 20
            // becomes 640.
            av_packet_rescale_ts(m_packet, m_codec->time_base, m_stream->time_base);
            m_packet->stream_index = m_stream->index;
            // Takes over the packet's data and leaves m_packet blank, ready for the next round.
            result = av_interleaved_write_frame(m_format, m_packet);
            if (result < 0)
                return fail(failure, QStringLiteral("%1 could not be written").arg(m_settings.path), result);
        }
    }

    MovieSettings m_settings;
    AVFormatContext* m_format = nullptr;
    AVStream* m_stream = nullptr;
    AVCodecContext* m_codec = nullptr;
    AVFrame* m_frame = nullptr;
    AVPacket* m_packet = nullptr;
    SwsContext* m_scaler = nullptr;
    bool m_created = false;
    bool m_headerWritten = false;
};

} // namespace

extern "C" Q_DECL_EXPORT MovieEncoder* vornhelmOpenMovieEncoder(const MovieSettings& settings,
                                                                QString& failure)
{
    // The harness's standard error carries its progress lines alone; failures come back as texts.
    av_log_set_level(AV_LOG_QUIET);
    // A failed open() destroys the encoder on return, which also removes a file left without its
    // header. On success the caller owns it.
    auto encoder = std::make_unique<FFmpegMovieEncoder>();
    if (!encoder->open(settings, failure))
        return nullptr;
    return encoder.release();
}
