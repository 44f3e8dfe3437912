#pragma once

// The byte connection under a terminal tab: a local child in a pseudo-terminal, a TCP/Telnet
// connection, a serial line or the offline demo switch. The tab never needs to know which one.
//
// Thread: a transport lives on the main thread. Every operation is called there, and every
// callback is delivered there (never from a worker thread, never from inside a system handler
// that forbids deleting the transport).
//
// Ownership: whoever holds the TransportPtr owns the transport. Dropping it (also from inside
// onData or onClose) clears both callbacks at once and defers the deletion to the event loop, so
// a transport stays valid until its own callback has returned. Destroying a transport ends its
// connection without any report (a local child is killed with its process group and reaped).
//
// Contract with the owner:
// 1. Set onData, then onClose, then call start(cols, rows). Either callback may fire before start
//    returns (an invalid port, a missing serial device, a greeting).
// 2. send, resize and sendBreak may be called at any time after start, also after the end; none of
//    them fails or reports. Bytes sent after the end are dropped.
// 3. The end of the connection is reported once, through onClose, with a text for the user
//    ("Connection closed by remote host", "Exited with code 2", ...). After close() a connection
//    that was still open reports "Disconnected", from inside close() or from a later pass of the
//    event loop (a local child is first waited for). No onData follows the onClose report, and
//    nothing at all follows close() but that one report.
// 4. To replace a transport without any report, clear its onClose first, then call close().

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <type_traits>

class Transport : public QObject
{
    Q_OBJECT
public:
    using DataCallback = std::function<void(const QByteArray&)>;
    using CloseCallback = std::function<void(const QString&)>;

    // Holds onData, which is called where it is stored: a copy on every read costs as much as a
    // slow link's byte. It stays at one address while it runs (it is on the heap); one replaced or
    // cleared while it runs, also by the transport's destruction, is kept alive until the
    // outermost delivery on this thread has returned.
    class DataSlot
    {
    public:
        DataSlot() = default;
        DataSlot(const DataSlot& other)
            : m_function(copied(other))
        { }
        DataSlot(DataSlot&& other) noexcept
            : m_function(other.m_running ? copied(other) : std::move(other.m_function))
        { }
        DataSlot& operator=(const DataSlot& other) { return assign(copied(other)); }
        DataSlot& operator=(DataSlot&& other) noexcept
        {
            return assign(other.m_running ? copied(other) : std::move(other.m_function));
        }
        template<class F>
        requires(!std::is_same_v<std::remove_cvref_t<F>,
                                 DataSlot> && std::is_constructible_v<DataCallback, F>) DataSlot&
        operator=(F&& function)
        {
            DataCallback made(std::forward<F>(function));
            return assign(made ? std::make_unique<DataCallback>(std::move(made)) : nullptr);
        }
        explicit operator bool() const { return bool(m_function); }
        void operator()(const QByteArray& bytes) const
        {
            if (m_function)
                (*m_function)(bytes);
            else
                DataCallback()(bytes); // throws as an empty callback does
        }

    private:
        friend class Transport;
        static std::unique_ptr<DataCallback> copied(const DataSlot& slot)
        {
            return slot.m_function ? std::make_unique<DataCallback>(*slot.m_function) : nullptr;
        }
        DataSlot& assign(std::unique_ptr<DataCallback> function);

        std::unique_ptr<DataCallback> m_function; // never empty when set
        int m_running = 0; // deliveries inside it
    };

    // One chunk of bytes received from the remote end.
    DataSlot onData;
    // The connection has ended; the text is the reason shown to the user.
    CloseCallback onClose;

    explicit Transport(QObject* parent = nullptr);
    ~Transport() override;

    // Opens the connection for a terminal of that size.
    virtual void start(int cols, int rows) = 0;
    // Sends bytes to the remote end; never blocks the main thread.
    virtual void send(const QByteArray& bytes) = 0;
    // The terminal has a new size.
    virtual void resize(int cols, int rows);
    // Ends the connection at the user's request.
    virtual void close() = 0;
    // Sends a break signal, where the kind of connection has one.
    virtual void sendBreak();
    // The far end reads what is typed without showing it (a password question); false where the
    // kind of connection cannot tell.
    virtual bool isEchoHidden() const { return false; }

    // Clears the callbacks and deletes the transport from the event loop (see TransportPtr).
    void release();

protected:
    // Deliver through these: they survive the owner dropping the transport inside the callback.
    // Both return false when the transport was released meanwhile and must do nothing more.
    bool emitData(const QByteArray& bytes);
    bool emitClose(const QString& message);
    // True until release(); work that finishes after a release must report nothing.
    bool isReleased() const { return m_released; }

private:
    bool m_released = false;
};

struct TransportRelease
{
    void operator()(Transport* transport) const
    {
        if (transport)
            transport->release();
    }
};

// The owning handle of a transport.
using TransportPtr = std::unique_ptr<Transport, TransportRelease>;

template<class T, class... Args>
std::unique_ptr<T, TransportRelease> makeTransport(Args&&... args)
{
    return std::unique_ptr<T, TransportRelease>(new T(std::forward<Args>(args)...));
}
