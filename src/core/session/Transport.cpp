#include "core/session/Transport.h"

#include <utility>
#include <vector>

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
// Data callbacks replaced while they ran; made only when one is.
using Retired = std::vector<std::unique_ptr<Transport::DataCallback>>;
thread_local Retired* t_retired = nullptr;

void keepUntilDelivered(std::unique_ptr<Transport::DataCallback> callback)
{
    if (!t_retired)
        t_retired = new Retired;
    t_retired->push_back(std::move(callback));
}

// Once no delivery runs on this thread. A callback's destruction may retire another.
void buryRetired()
{
    while (t_retired) {
        std::unique_ptr<Retired> retired(std::exchange(t_retired, nullptr));
        retired.reset();
    }
}

// Marks the delivery running while it lasts; nested deliveries stack.
class DeliveryScope
{
public:
    explicit DeliveryScope(const Transport* transport)
        : m_delivery {transport, false, t_deliveries}
    {
        t_deliveries = &m_delivery;
    }
    ~DeliveryScope()
    {
        t_deliveries = m_delivery.outer;
        if (!t_deliveries && t_retired) [[unlikely]]
            buryRetired();
    }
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
    if (onData.m_running)
        keepUntilDelivered(std::move(onData.m_function));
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
        const DeliveryScope delivery(this);
        ++onData.m_running;
        (*onData.m_function)(bytes);
        if (delivery.gone())
            return false;
        --onData.m_running;
    }
    return !m_released;
}

Transport::DataSlot& Transport::DataSlot::assign(std::unique_ptr<DataCallback> function)
{
    if (m_running)
        keepUntilDelivered(std::exchange(m_function, std::move(function)));
    else
        m_function = std::move(function);
    return *this;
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
