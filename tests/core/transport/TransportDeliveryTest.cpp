#include "core/session/Transport.h"

#include <gtest/gtest.h>

#include <QPointer>

#include <memory>
#include <string>

namespace {

// Delivers what the test says, from wherever the test says it.
class ScriptedTransport : public Transport
{
public:
    void start(int, int) override { }
    void send(const QByteArray&) override { }
    void close() override { }
    bool deliver(const QByteArray& bytes) { return emitData(bytes); }
};

// Heap-held state that a callback reads after it was replaced: freed early, ASan reports it, and
// the text read back is no longer what was captured.
struct Captured
{
    std::shared_ptr<std::string> text = std::make_shared<std::string>(64, 'x');
};

TEST(TransportDelivery, aCallbackThatReplacesItselfKeepsItsStateUntilItReturns)
{
    auto transport = std::make_unique<ScriptedTransport>();
    QByteArray seen;
    std::string readAfter;
    Captured captured;
    transport->onData = [&, captured](const QByteArray& bytes) {
        transport->onData = [&seen](const QByteArray& b) { seen += "new:" + b; };
        readAfter = *captured.text;
        seen += "old:" + bytes;
    };
    captured = {};
    EXPECT_TRUE(transport->deliver("a"));
    EXPECT_TRUE(transport->deliver("b"));
    EXPECT_EQ(readAfter, std::string(64, 'x'));
    EXPECT_EQ(seen, "old:anew:b");
}

TEST(TransportDelivery, clearedOrReplacedInsideANestedDelivery)
{
    // The outer call of the same callback goes on after the inner one cleared it.
    auto transport = std::make_unique<ScriptedTransport>();
    QByteArray seen;
    std::string readAfter;
    Captured captured;
    int depth = 0;
    transport->onData = [&, captured](const QByteArray& bytes) {
        ++depth;
        seen += bytes;
        if (depth == 1)
            transport->deliver("inner");
        else
            transport->onData = nullptr;
        readAfter = *captured.text;
    };
    captured = {};
    EXPECT_TRUE(transport->deliver("outer"));
    EXPECT_TRUE(transport->deliver("dropped"));
    EXPECT_EQ(seen, "outerinner");
    EXPECT_EQ(readAfter, std::string(64, 'x'));
    EXPECT_FALSE(transport->onData);

    // Replaced twice in one call: the second one never ran and goes at once, the first stays.
    int calls = 0;
    transport->onData = [&](const QByteArray&) {
        ++calls;
        transport->onData = [&](const QByteArray&) { calls += 10; };
        transport->onData = [&](const QByteArray&) { calls += 100; };
    };
    transport->deliver("x");
    transport->deliver("y");
    EXPECT_EQ(calls, 101);
}

TEST(TransportDelivery, aTransportDestroyedInsideItsCallbackReportsItAndKeepsTheCallbackAlive)
{
    auto* transport = new ScriptedTransport;
    QPointer<Transport> watch(transport);
    std::string readAfter;
    Captured captured;
    transport->onData = [&, captured](const QByteArray&) {
        delete transport;
        readAfter = *captured.text;
    };
    captured = {};
    EXPECT_FALSE(transport->deliver("a"));
    EXPECT_TRUE(watch.isNull());
    EXPECT_EQ(readAfter, std::string(64, 'x'));
}

TEST(TransportDelivery, copiesAndWrappersOfTheCallbackCallIt)
{
    // As a late report keeps the old callback, or a meter wraps it.
    ScriptedTransport transport;
    QByteArray seen;
    transport.onData = [&](const QByteArray& bytes) { seen += bytes; };
    const auto copy = transport.onData;
    int wrapped = 0;
    transport.onData = [&wrapped, forward = std::move(transport.onData)](const QByteArray& bytes) {
        ++wrapped;
        forward(bytes);
    };
    transport.deliver("a");
    copy("b");
    EXPECT_EQ(seen, "ab");
    EXPECT_EQ(wrapped, 1);
    transport.onData = {};
    EXPECT_FALSE(transport.onData);
    EXPECT_TRUE(transport.deliver("c"));
    EXPECT_EQ(seen, "ab");
}

} // namespace
