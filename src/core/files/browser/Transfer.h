#pragma once

#include "core/files/clients/CancelFlag.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

// One file copy in a file tab's queue. The fixed fields are set at creation; the changing ones are
// read and written on the main thread only and announced by `changed`. The cancel flag is the one
// thing shared with the client's worker thread.
class Transfer : public QObject
{
    Q_OBJECT
public:
    enum class Direction {
        upload,
        download
    };
    struct State
    {
        enum class Kind {
            failed,
            queued,
            running,
            done,
            skipped,
            cancelled
        };
        Kind kind = Kind::queued;
        // Why it failed (failed only).
        QString message;

        bool operator==(const State&) const = default;
        bool isFinal() const { return kind != Kind::queued && kind != Kind::running; }
        static State failed(const QString& message) { return {Kind::failed, message}; }
        static State of(Kind kind) { return {kind, {}}; }
    };

    Transfer(Direction direction, const QString& name, const QUrl& localURL, const QString& remotePath,
             quint64 size, bool overwrite);

    const QUuid id = QUuid::createUuid();
    const Direction direction;
    // The file's last path component.
    const QString name;
    const QUrl localURL;
    const QString remotePath;
    // What the planner expected, in bytes.
    const quint64 size;
    // Replace an existing destination; otherwise the transfer ends skipped when it exists.
    const bool overwrite;
    const std::shared_ptr<CancelFlag> cancelFlag = std::make_shared<CancelFlag>();

    quint64 transferred() const { return m_transferred; }
    State state() const { return m_state; }
    double bytesPerSecond() const { return m_bytesPerSecond; }
    std::optional<QDateTime> startedAt() const { return m_startedAt; }
    QDateTime lastUIUpdate() const { return m_lastUIUpdate; }
    // For the progress bar: the share done, 0…1.
    double fraction() const;

    void setState(const State& state);
    void setStartedAt(const QDateTime& at);
    void setTransferred(quint64 bytes);
    // The harness stages a speed directly.
    void setBytesPerSecond(double bytesPerSecond);
    // Applies a progress report at `now` unless the last applied one is 0.1 s or less ago (a report
    // reaching `size` always applies).
    void applyProgress(quint64 bytes, const QDateTime& now);

    // The client's progress reports on their way from its worker thread: the latest count, and one
    // main-thread job at most in flight to apply it.
    struct ProgressRelay
    {
        std::atomic<quint64> latest = 0;
        std::atomic<bool> pending = false;
        // Jobs posted and not yet run, and the most there ever were.
        std::atomic<int> inFlight = 0;
        std::atomic<int> mostInFlight = 0;
        // The transfer's end, when it came while a job was on its way: that job runs it after the
        // last count, so that a small file costs the main thread one job rather than two.
        std::mutex lock;
        std::function<void()> ending;
    };
    const std::shared_ptr<ProgressRelay> progressRelay = std::make_shared<ProgressRelay>();

Q_SIGNALS:
    void changed();

private:
    quint64 m_transferred = 0;
    State m_state;
    double m_bytesPerSecond = 0;
    std::optional<QDateTime> m_startedAt;
    QDateTime m_lastUIUpdate;
};
