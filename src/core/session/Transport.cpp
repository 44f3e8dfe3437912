#include "core/session/Transport.h"

#include <QPointer>

Transport::Transport(QObject* parent)
    : QObject(parent)
{ }

Transport::~Transport() = default;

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
        QPointer<Transport> self(this);
        callback(bytes);
        if (!self)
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
        QPointer<Transport> self(this);
        callback(message);
        if (!self)
            return false;
    }
    return !m_released;
}
