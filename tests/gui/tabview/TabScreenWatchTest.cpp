#include "RecordingTransport.h"

#include "core/app/AppModel.h"
#include "core/platform/Defaults.h"
#include "core/session/TerminalSession.h"
#include "core/terminal/TerminalScreen.h"
#include "gui/terminal/TabTerminal.h"
#include "gui/terminal/TerminalContainerView.h"
#include "gui/terminal/VornTerminalView.h"

#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

class HostTransport : public RecordingTransport
{
public:
    using RecordingTransport::RecordingTransport;
    void deliver(const QByteArray& bytes) { emitData(bytes); }
};

QByteArray listing(int from, int to)
{
    QByteArray out;
    for (int i = from; i < to; ++i)
        out += "Gi1/0/" + QByteArray::number(i) + " is up\r\n";
    return out;
}

} // namespace

// The view paints the screen as it stands: output that came while the tab was out of sight is
// there when it shows again, and while it shows every chunk reaches it at once.
TEST(TabScreenWatch, TheViewShowsOutputThatCameWhileItWasHidden)
{
    QTemporaryDir dir;
    Defaults defaults(dir.filePath(QStringLiteral("settings.json")));
    AppModel model(defaults, dir.filePath(QStringLiteral("data")),
                   dir.filePath(QStringLiteral("former.json")));
    QByteArray sent;
    QPointer<HostTransport> transport;
    TerminalSession::Services services;
    services.defaults = &defaults;
    services.planner = [&](const Session&) {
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
    auto tab = TerminalSession::create(session, services);
    TabTerminal& side = TabTerminal::of(*tab, defaults, model.tabsAndWindows(), model.sheetRequests());
    tab->connect();
    ASSERT_TRUE(transport);

    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(side.container());
    window.resize(700, 400);
    // The view's own pointer: what it paints, without asking the tab to catch up.
    const TerminalScreen& painted = *side.view()->screen();
    auto lastLine = [&] {
        const TerminalPoint cursor = painted.cursor();
        return painted.rowText(cursor.line > 0 ? cursor.line - 1 : 0);
    };

    transport->deliver(listing(0, 30000));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(lastLine(), "Gi1/0/29999 is up");

    transport->deliver(listing(30000, 30001));
    EXPECT_EQ(lastLine(), "Gi1/0/30000 is up");

    window.hide();
    transport->deliver(listing(30001, 60000));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(lastLine(), "Gi1/0/59999 is up");

    // Grabbed into a picture while hidden, it paints what came last too.
    window.hide();
    transport->deliver(listing(60000, 90000));
    side.view()->grab();
    EXPECT_EQ(lastLine(), "Gi1/0/89999 is up");
}
