#include "core/session/Transport.h"

namespace {

// A callback running on this thread, and whether its transport was destroyed meanwhile. Cheaper
// per read than a QPointer, which takes the object's shared reference count each time.
struct Delivery
{
    const Transport* transport;
    bool gone = false;
    Delivery* outer;
};

thread_local Delivery* t_deliveries = nullptr;

// Marks the delivery running while it lasts; nested deliveries stack.
class DeliveryScope
{
public:
    explicit DeliveryScope(const Transport* transport)
        : m_delivery {transport, false, t_deliveries}
    {
        t_deliveries = &m_delivery;
    }
    ~DeliveryScope() { t_deliveries = m_delivery.outer; }
    DeliveryScope(const DeliveryScope&) = delete;
    DeliveryScope& operator=(const DeliveryScope&) = delete;
    bool gone() const { return m_delivery.gone; }

private:
    Delivery m_delivery;
};

} // namespace

Transport::Transport(QObject* parent)
    : QObject(parent)
{ }

Transport::~Transport()
{
    for (Delivery* delivery = t_deliveries; delivery; delivery = delivery->outer)
        if (delivery->transport == this)
            delivery->gone = true;
}

void Transport::resize(int, int) { }

void Transport::sendBreak() { }

void Transport::release()
{
    if (m_released)
        return;
    m_released = true;
    onData = nullptr;
    onClose = nullptr;
    deleteLater();
}

bool Transport::emitData(const QByteArray& bytes)
{
    if (m_released)
        return false;
    if (onData) {
        // A copy: the owner may clear or replace the callback while it runs.
        const DataCallback callback = onData;
        const DeliveryScope delivery(this);
        callback(bytes);
        if (delivery.gone())
            return false;
    }
    return !m_released;
}

bool Transport::emitClose(const QString& message)
{
    if (m_released)
        return false;
    if (onClose) {
        const CloseCallback callback = onClose;
        const DeliveryScope delivery(this);
        callback(message);
        if (delivery.gone())
            return false;
    }
    return !m_released;
}
