#pragma once

#include <QtGlobal>

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <thread>

// Memory for the transcripts of a run, made ready ahead of need on a thread of its own.
//
// A flood of output fills fresh memory at the rate it arrives, and the first write to a fresh page
// is what costs (a page fault each 4 KiB, and on some virtual machines much more behind it). Here
// each block is a 2 MiB region that asks for a huge page and has been written once already, by the
// thread below; the main thread only copies into it.
//
// take() and the destructor on one thread (the main thread); the filler runs on its own.
class WarmBlocks
{
public:
    static constexpr qsizetype blockBytes = qsizetype(2) << 20;

    // One region of blockBytes; freed with the block.
    class Block
    {
    public:
        Block() = default;
        Block(Block&& other) noexcept;
        Block& operator=(Block&& other) noexcept;
        Block(const Block&) = delete;
        Block& operator=(const Block&) = delete;
        ~Block();

        char* data() const { return m_data; }
        qsizetype capacity() const { return m_data ? blockBytes : 0; }

        // A fresh region, touched once when `touch` (null when the system has no memory to give).
        static Block map(bool touch);

    private:
        explicit Block(char* data)
            : m_data(data)
        { }
        char* m_data = nullptr;
    };

    // Keeps `ready` blocks waiting (at least one).
    explicit WarmBlocks(int ready);
    ~WarmBlocks();

    WarmBlocks(const WarmBlocks&) = delete;
    WarmBlocks& operator=(const WarmBlocks&) = delete;

    // A ready block, or one mapped now when none is.
    Block take();

private:
    void fill();

    const std::size_t m_ready;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Block> m_blocks;
    bool m_quit = false;
    std::thread m_filler;
};
