/*
 * Keeps the changing values of one copy and emits `changed` when a setter alters one or a progress
 * report is applied. `applyProgress` thins frequent reports, so the views redraw at a bounded
 * rate.
 */
#include "core/files/browser/Transfer.h"

#include <algorithm>

Transfer::Transfer(Direction direction, const QString& name, const QUrl& localURL, const QString& remotePath,
                   quint64 size, bool overwrite)
    : direction(direction)
    , name(name)
    , localURL(localURL)
    , remotePath(remotePath)
    , size(size)
    , overwrite(overwrite)
{ }

double Transfer::fraction() const
{
    // Capped, as a file may outgrow its planned size: 120 of 100 bytes gives 1.0. An empty file
    // has no share to divide, so its state decides.
    if (size > 0)
        return std::min(1.0, double(m_transferred) / double(size));
    return m_state.kind == State::Kind::done ? 1.0 : 0.0;
}

void Transfer::setState(const State& state)
{
    if (m_state == state)
        return;
    m_state = state;
    Q_EMIT changed();
}

void Transfer::setStartedAt(const QDateTime& at)
{
    m_startedAt = at;
}

void Transfer::setTransferred(quint64 bytes)
{
    if (m_transferred == bytes)
        return;
    m_transferred = bytes;
    Q_EMIT changed();
}

void Transfer::setBytesPerSecond(double bytesPerSecond)
{
    if (m_bytesPerSecond == bytesPerSecond)
        return;
    m_bytesPerSecond = bytesPerSecond;
    Q_EMIT changed();
}

void Transfer::applyProgress(quint64 bytes, const QDateTime& now)
{
    const bool due = !m_lastUIUpdate.isValid() || m_lastUIUpdate.msecsTo(now) > 100;
    if (!due && bytes < size)
        return;
    m_lastUIUpdate = now;
    m_transferred = bytes;
    // An average since the start. The 1 ms floor avoids dividing by zero: 500 bytes after 0 ms
    // gives 500,000 per second.
    if (m_startedAt)
        m_bytesPerSecond = double(bytes) / std::max(0.001, double(m_startedAt->msecsTo(now)) / 1000.0);
    Q_EMIT changed();
}
