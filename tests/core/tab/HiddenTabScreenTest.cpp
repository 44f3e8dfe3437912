/*
 * Feeds the same bytes to a watched and an unwatched terminal tab and compares their replies to
 * the host, tapped text, screen text and cursor. The planner of each Tab keeps a pointer to the
 * transport it makes, through which the test plays the host. The comparisons follow the delivery
 * directly, with no event loop in between, so work put off for the unwatched tab has to be made up
 * when its screen is read.
 */
#include "RecordingTransport.h"

#include "core/platform/Defaults.h"
#include "core/session/TerminalSession.h"
#include "core/terminal/TerminalScreen.h"

#include <QPointer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class HostTransport : public RecordingTransport
{
public:
    using RecordingTransport::RecordingTransport;
    void deliver(const QByteArray& bytes) { emitData(bytes); }
};

struct Tab
{
    explicit Tab(bool watched)
    {
        TerminalSession::Services services;
        services.defaults = &defaults;
        // Runs when the tab connects. The pointer is taken before the move, which leaves t empty;
        // the lambda captures this, so a Tab must not be copied or moved.
        services.planner = [this](const Session&) {
            TerminalSession::ConnectPlan plan;
            auto t = makeTransport<HostTransport>(&sent);
            transport = t.get();
            plan.transport = std::move(t);
            return plan;
        };
        Session session;
        session.name = QStringLiteral("sw1");
        session.proto = ConnProtocol::raw;
        session.host = QStringLiteral("10.0.0.1");
        tab = TerminalSession::create(session, services);
        tab->setScreenWatched(watched);
        tab->addOutputTap(QUuid::createUuid(), [this](const QString& text) { tapped += text; });
        tab->connect();
    }
    // Order matters: the defaults path is built from the folder, and the session, declared last,
    // is destroyed first, while the defaults and buffers it uses still exist.
    QTemporaryDir folder;
    Defaults defaults {folder.filePath(QStringLiteral("defaults.json"))};
    QByteArray sent;
    QString tapped;
    QPointer<HostTransport> transport;
    std::shared_ptr<TerminalSession> tab;
};

} // namespace

// A tab nobody looks at answers the host at once and hands every chunk to its taps; its screen,
// read at any time, shows what a watched tab's does.
TEST(HiddenTabScreen, ReadsLikeAWatchedTabAndAnswersAtOnce)
{
    Tab watched(true);
    Tab hidden(false);
    QByteArray flood;
    for (int i = 0; i < 20000; ++i)
        flood += "Gi1/0/" + QByteArray::number(i) + " is up, line protocol is up\r\n";
    auto deliver = [&](const QByteArray& bytes) {
        // The flood is 788890 bytes, so it arrives as 193 reads of at most 4096 bytes, given to
        // both tabs in turn.
        for (qsizetype at = 0; at < bytes.size(); at += 4096) {
            watched.transport->deliver(bytes.mid(at, 4096));
            hidden.transport->deliver(bytes.mid(at, 4096));
        }
    };
    deliver(flood);
    // ESC [6n asks the terminal for the cursor position; the reply ends in R.
    deliver("\x1b[6n");
    EXPECT_TRUE(hidden.sent.endsWith('R'));
    EXPECT_EQ(hidden.sent, watched.sent);
    deliver(flood + "sw1#");
    EXPECT_EQ(hidden.tapped, watched.tapped);
    EXPECT_EQ(hidden.tab->outputText(), watched.tab->outputText());
    EXPECT_EQ(hidden.tab->screen().cursor(), watched.tab->screen().cursor());

    // A connection that ends after a flood: the notice comes after the output.
    deliver(flood);
    watched.transport->close();
    hidden.transport->close();
    EXPECT_TRUE(hidden.tab->outputText().endsWith(
        "Gi1/0/19999 is up, line protocol is up\n\n[Disconnected — press Enter to reconnect]\n"));
    EXPECT_EQ(hidden.tab->outputText(), watched.tab->outputText());
}
