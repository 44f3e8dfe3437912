#pragma once

#include "core/runmany/WarmBlocks.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringEncoder>
#include <QtGlobal>

#include <algorithm>
#include <memory>
#include <vector>

// The text one device of a run keeps for its transcript, as UTF-8 outside the script's heap: the
// run's script adds each finished piece of command output and keeps only byte marks into it, so a
// flood of output costs the script's heap nothing and is encoded and its lines counted once, as it
// arrives. The script reads back only short stretches (an echoed command line). The bytes are kept
// in blocks that never move: growing never copies what is already kept. A run hands out its warm
// blocks (WarmBlocks), so that a flood is copied into memory made ready beforehand.
//
// Main thread only; the engine owns it and hands it to the script (which does not own it).
class RunTranscript : public QObject
{
    Q_OBJECT
public:
    static constexpr qsizetype defaultBlockBytes = qsizetype(1) << 20;
    // With warm blocks: the size of the first block, the transcript's own.
    static constexpr qsizetype firstBlockBytes = qsizetype(256) << 10;
    explicit RunTranscript(qsizetype blockBytes = defaultBlockBytes)
        : m_blockBytes(blockBytes)
    { }
    // Blocks from `memory` (a text too long for one gets its own).
    explicit RunTranscript(std::shared_ptr<WarmBlocks> memory)
        : m_blockBytes(WarmBlocks::blockBytes)
        , m_memory(std::move(memory))
    { }

    // Appends text; a character split over two calls is joined.
    Q_INVOKABLE void add(const QString& text) { append(text); }
    // Appends carry + text[0, end) with each run of CR before a LF left out, when that is all it
    // takes to make the text plain: it holds no other control character (tab and LF aside), no
    // C1 CSI, no backspace and no CR that is not followed by a LF. Otherwise adds nothing and
    // answers false (the script cleans such text itself). The script's whole lines of a flood thus
    // go from the tab's text to UTF-8 without a copy made in the script's heap.
    Q_INVOKABLE bool addLines(const QString& carry, const QString& text, double end);
    // The engine holds a chunk's text up to `end` here for the script's feedAfterLines, which reads
    // it back only when addHeld refuses it; an empty text lets go of it.
    void hold(const QString& text, qsizetype end)
    {
        m_held = text;
        m_heldEnd = end;
    }
    Q_INVOKABLE bool addHeld(const QString& carry) { return addLines(carry, m_held, double(m_heldEnd)); }
    Q_INVOKABLE QString held() const
    {
        return m_held.first(std::clamp<qsizetype>(m_heldEnd, 0, m_held.size()));
    }
    // The bytes kept so far: where the next text begins.
    Q_INVOKABLE double size() const { return double(m_size); }
    // Just past the first "\n" in [from, to), or -1 when there is none.
    Q_INVOKABLE double lineEnd(double from, double to) const;
    // The text of [from, to): for short stretches.
    Q_INVOKABLE QString text(double from, double to) const;

    // Byte marks [from, to), within what is kept and from <= to.
    struct Stretch
    {
        qint64 from = 0;
        qint64 to = 0;
        bool operator==(const Stretch&) const = default;
    };
    // The script's marks as a stretch: clamped to what is kept (NaN counts 0).
    Stretch stretch(double from, double to) const;
    // The stretch's bytes where they are kept, in order (valid while the transcript lives).
    QList<QByteArrayView> views(Stretch stretch) const;
    // The same, copied into one array.
    QByteArray bytes(Stretch stretch) const;
    // How many "\n" the stretch holds.
    qint64 lineBreaks(Stretch stretch) const;
    // What keeps the bytes of views() alive, for a reader that may outlive the transcript.
    std::shared_ptr<const void> keeper() const { return m_blocks; }

private:
    struct Block
    {
        qint64 start = 0;
        char* data = nullptr;
        qsizetype size = 0;
        qsizetype capacity = 0;
        // The memory: a warm block, or one of the transcript's own.
        WarmBlocks::Block warm;
        std::unique_ptr<char[]> own;
        QByteArrayView view() const { return {data, size}; }
    };
    // Each added piece's end and the line breaks before it (a piece lies within one block):
    // counting a stretch reads only the pieces it starts and ends in.
    struct Piece
    {
        qint64 end = 0;
        qint64 breaks = 0;
    };
    Stretch clamped(Stretch stretch) const;
    // The block holding the byte at `offset` (< size()).
    const Block& blockAt(qint64 offset) const;
    qint64 breaksBefore(qint64 at) const;

    void append(QStringView text);
    // A block with room for `bytes` at the end of m_blocks.
    void newBlock(qsizetype bytes);

    qsizetype m_blockBytes;
    std::shared_ptr<WarmBlocks> m_memory;
    std::shared_ptr<std::vector<Block>> m_blocks = std::make_shared<std::vector<Block>>();
    qint64 m_size = 0;
    std::vector<Piece> m_pieces;
    QStringEncoder m_encoder {QStringEncoder::Utf8};
    // addLines' text, its CRs then left out; kept for the next call's.
    std::vector<char16_t> m_lines;
    QString m_held;
    qsizetype m_heldEnd = 0;
};

// A piece of a device's transcript file: bytes of its own, or a stretch of what its transcript kept.
struct RunReportPiece
{
    QByteArray bytes;
    RunTranscript::Stretch stretch;
};
