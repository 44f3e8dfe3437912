#include "core/runmany/WarmBlocks.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include <sys/mman.h>

namespace {

constexpr std::size_t pageBytes = 4096;

} // namespace

WarmBlocks::Block::Block(Block&& other) noexcept
    : m_data(std::exchange(other.m_data, nullptr))
{ }

WarmBlocks::Block& WarmBlocks::Block::operator=(Block&& other) noexcept
{
    if (this != &other) {
        Block gone(std::move(*this));
        m_data = std::exchange(other.m_data, nullptr);
    }
    return *this;
}

WarmBlocks::Block::~Block()
{
    if (m_data)
        munmap(m_data, std::size_t(blockBytes));
}

WarmBlocks::Block WarmBlocks::Block::map(bool touch)
{
    // Twice the size, then cut to a region aligned on its own size: only an aligned region can be
    // one huge page.
    const std::size_t size = std::size_t(blockBytes);
    void* mapped = mmap(nullptr, 2 * size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        return {};
    const auto start = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t aligned = (start + size - 1) & ~std::uintptr_t(size - 1);
    if (aligned > start)
        munmap(mapped, aligned - start);
    if (const std::uintptr_t tail = start + 2 * size - (aligned + size))
        munmap(reinterpret_cast<void*>(aligned + size), tail);
    auto* data = reinterpret_cast<char*>(aligned);
#ifdef MADV_HUGEPAGE
    madvise(data, size, MADV_HUGEPAGE);
#endif
    // Written from user space, not populated by the kernel: on a virtual machine that maps guest
    // pages lazily, only a write through this mapping makes the next one cheap.
    if (touch)
        for (std::size_t at = 0; at < size; at += pageBytes)
            *static_cast<volatile char*>(data + at) = 0;
    return Block(data);
}

WarmBlocks::WarmBlocks(int ready)
    : m_ready(std::size_t(std::max(1, ready)))
    , m_filler([this] { fill(); })
{ }

WarmBlocks::~WarmBlocks()
{
    {
        const std::lock_guard lock(m_mutex);
        m_quit = true;
    }
    m_wake.notify_all();
    m_filler.join();
}

WarmBlocks::Block WarmBlocks::take()
{
    {
        const std::lock_guard lock(m_mutex);
        if (!m_blocks.empty()) {
            Block block = std::move(m_blocks.front());
            m_blocks.pop_front();
            m_wake.notify_one();
            return block;
        }
    }
    m_wake.notify_one();
    return Block::map(false);
}

void WarmBlocks::fill()
{
    std::unique_lock lock(m_mutex);
    while (true) {
        m_wake.wait(lock, [this] { return m_quit || m_blocks.size() < m_ready; });
        if (m_quit)
            return;
        lock.unlock();
        Block block = Block::map(true);
        lock.lock();
        if (!block.data()) {
            // Out of memory: try again when the next block is taken.
            m_wake.wait(lock);
            continue;
        }
        m_blocks.push_back(std::move(block));
    }
}
