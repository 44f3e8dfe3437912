#pragma once

#include <memory>
#include <mutex>

// The cancel request of one transfer: set on the main thread, read by the client's worker thread
// through its `isCancelled` callback. Both sides hold the lock; reading is cheap.
// Shared through std::shared_ptr by the transfer and the callback that polls it.
class CancelFlag
{
public:
    void cancel()
    {
        std::lock_guard guard(m_lock);
        m_value = true;
    }
    bool isCancelled() const
    {
        std::lock_guard guard(m_lock);
        return m_value;
    }

private:
    mutable std::mutex m_lock;
    bool m_value = false;
};
