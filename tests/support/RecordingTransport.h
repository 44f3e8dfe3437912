#pragma once

#include "core/session/Transport.h"

#include <QByteArray>

// A transport that connects at once and keeps every byte a tab sends in the caller's buffer.
class RecordingTransport : public Transport
{
public:
    explicit RecordingTransport(QByteArray* sent)
        : m_sent(sent)
    { }
    void start(int, int) override { }
    void send(const QByteArray& bytes) override { *m_sent += bytes; }
    void close() override { emitClose(QStringLiteral("Disconnected")); }

private:
    QByteArray* m_sent;
};
