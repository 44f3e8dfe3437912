#pragma once

#include "core/session/Transport.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <utility>

// A transport that connects at once and records every byte a tab sends.
class RecordingTransport : public Transport
{
public:
    using Record = std::function<void(const QByteArray&)>;

    explicit RecordingTransport(Record record)
        : m_record(std::move(record))
    { }
    // Into the caller's buffer.
    explicit RecordingTransport(QByteArray* sent)
        : RecordingTransport([sent](const QByteArray& bytes) { *sent += bytes; })
    { }
    // As "name:text" lines of a log that several tabs share, in the order they sent.
    RecordingTransport(std::shared_ptr<QStringList> log, QString name)
        : RecordingTransport([log = std::move(log), name = std::move(name)](const QByteArray& bytes) {
            log->append(name + u':' + QString::fromUtf8(bytes));
        })
    { }
    void start(int, int) override { }
    void send(const QByteArray& bytes) override { m_record(bytes); }
    void close() override { emitClose(QStringLiteral("Disconnected")); }

private:
    Record m_record;
};
