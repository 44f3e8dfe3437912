#pragma once

#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

// One file transfer of a built-in server, as the servers window shows it.
struct ServerTransfer
{
    enum class Direction {
        download, // the client takes a file from us
        upload, // the client sends us a file
    };

    quint64 id = 0;
    QString client; // the client's address
    QString path; // the path as the client sees it
    Direction direction = Direction::download;
    quint64 bytes = 0; // moved so far in this transfer
    std::optional<quint64> size; // what the whole transfer moves, when known (downloads)
    bool finished = false;

    bool operator==(const ServerTransfer&) const = default;
};

// Takes the state of one transfer. Called on the transfer's own thread; returns at once.
using TransferProgress = std::function<void(const ServerTransfer&)>;

// Reports one transfer through a TransferProgress: at its start, at most every `interval` while it
// moves (one clock read per chunk, so a fast transfer costs nothing extra), and once at its end.
// Lives on the transfer's thread.
class TransferMeter
{
public:
    static constexpr std::chrono::milliseconds interval {250};

    TransferMeter(TransferProgress progress, ServerTransfer transfer);
    ~TransferMeter(); // reports the end if finish() was not called
    TransferMeter(const TransferMeter&) = delete;
    TransferMeter& operator=(const TransferMeter&) = delete;

    void add(quint64 bytes);
    void finish();

private:
    TransferProgress m_progress;
    ServerTransfer m_transfer;
    std::chrono::steady_clock::time_point m_last;
};
