/*
 * Numbers each transfer and reports its start, its throttled progress and its end through one
 * callback. Bytes are counted even when no report is due, so a later report carries the full sum.
 */
#include "core/servers/ServerTransfer.h"

#include <atomic>

namespace {

// Atomic because meters are created on several transfer threads at once.
std::atomic<quint64> g_nextTransfer {1};

} // namespace

TransferMeter::TransferMeter(TransferProgress progress, ServerTransfer transfer)
    : m_progress(std::move(progress))
    , m_transfer(std::move(transfer))
    , m_last(std::chrono::steady_clock::now())
{
    m_transfer.id = g_nextTransfer++;
    if (m_progress)
        m_progress(m_transfer);
}

TransferMeter::~TransferMeter()
{
    finish();
}

void TransferMeter::add(quint64 bytes)
{
    m_transfer.bytes += bytes;
    if (!m_progress)
        return;
    const auto now = std::chrono::steady_clock::now();
    if (now - m_last < interval)
        return;
    m_last = now;
    m_progress(m_transfer);
}

void TransferMeter::finish()
{
    // Makes the end report happen once, although the destructor calls this again.
    if (m_transfer.finished)
        return;
    m_transfer.finished = true;
    if (m_progress)
        m_progress(m_transfer);
}
