#pragma once

// The behaviour every transport owes its tab, run against each kind through a peer that knows how
// to make a connected transport and how to end it from the remote side.

#include "core/session/Transport.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

// Records what a transport reports, and whether anything came after the end.
struct TransportRecorder
{
    QByteArray data;
    QStringList closes;
    bool dataAfterClose = false;

    void attach(Transport& transport);
    // Processes events until the data holds needle (true) or the time is up (false).
    bool waitForData(const QByteArray& needle, int timeoutMs = 5000);
    bool waitForClose(int timeoutMs = 5000);
};

class TransportPeer
{
public:
    virtual ~TransportPeer() = default;
    // A transport (not started) whose remote end sends printable text back as it gets it.
    virtual TransportPtr make() = 0;
    // Waits until the started transport is ready to carry bytes.
    virtual bool waitReady(TransportRecorder& recorder) = 0;
    // Text that comes back when sent.
    virtual QByteArray probe() const { return "hello"; }
    // Ends the connection from the remote side; the transport then reports remoteEndText.
    virtual void hangUp() = 0;
    virtual QString remoteEndText() const = 0;
};

struct TransportKind
{
    const char* name;
    std::function<std::unique_ptr<TransportPeer>()> makePeer;
};

inline std::ostream& operator<<(std::ostream& out, const TransportKind& kind)
{
    return out << kind.name;
}

class TransportContract : public ::testing::TestWithParam<TransportKind>
{
protected:
    void SetUp() override;
    void TearDown() override;

    std::unique_ptr<TransportPeer> peer;
    TransportPtr transport;
    TransportRecorder recorder;

    // Makes, attaches, starts (80 x 24) and waits until ready.
    void startReady();
};

// Lets every process event, deferred deletions included, for a while.
void settle(int ms = 200);

#define INSTANTIATE_TRANSPORT_CONTRACT(Name, ...)                                                            \
    INSTANTIATE_TEST_SUITE_P(Name, TransportContract, ::testing::Values(TransportKind {#Name, __VA_ARGS__}), \
                             [](const auto& info) { return std::string(info.param.name); })
