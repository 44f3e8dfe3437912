#include "core/app/AppModel.h"
#include "core/platform/Defaults.h"
#include "core/session/DemoTransport.h"
#include "core/session/TerminalSession.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The first run of a new user, end to end: start on empty folders, open the seeded demo session,
// press a button of its bar, read the answer in the tab.
TEST(DemoAcceptance, PortStatusButtonShowsTheTableAndANewPrompt)
{
    QTemporaryDir dir;
    Defaults defaults(dir.filePath("config/settings.json"));
    QDir().mkpath(dir.filePath("data"));
    AppModel model(defaults, dir.filePath("data"), dir.filePath("Pelzix/settings.json"));

    ASSERT_EQ(model.sessionLibrary().sessions().size(), 1);
    const Session demo = model.sessionLibrary().sessions().first();
    EXPECT_EQ(demo.name, "Demo switch");
    ASSERT_TRUE(demo.buttonBarID);
    const std::optional<CommandBar> bar = model.buttonBars().bar(*demo.buttonBarID);
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->name, "Demo switch");
    const auto button = std::find_if(bar->buttons.begin(), bar->buttons.end(),
                                     [](const BarButton& b) { return b.label == "Port status"; });
    ASSERT_NE(button, bar->buttons.end());

    model.tabsAndWindows().openSession(demo);
    ASSERT_EQ(model.tabsAndWindows().tabs().size(), 1);
    const auto tab = model.tabsAndWindows().tabs().first();
    EXPECT_EQ(model.tabsAndWindows().selectedTab(model.tabsAndWindows().activeWindowID()), tab);
    EXPECT_EQ(model.sessionLibrary().recentIDs(), QList<QUuid> {demo.id});

    // The device as it starts: its prompt and its status table.
    DemoTransport device;
    const QString prompt = device.promptText();
    QStringList table = device.interfacesStatusText().split("\r\n", Qt::SkipEmptyParts);
    ASSERT_GT(table.size(), 2);

    ASSERT_TRUE(QTest::qWaitFor([&] { return tab->outputText().trimmed().endsWith(prompt); }, 10000))
        << tab->outputText().toStdString();
    EXPECT_EQ(tab->status(), TerminalSession::Status::connected());

    model.tabsAndWindows().pressButton(*button);
    const QString command = prompt + "show interfaces status";
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const QString text = tab->outputText();
            return text.contains(command) && text.trimmed().endsWith(prompt) && text.contains(table.last());
        },
        10000))
        << tab->outputText().toStdString();

    // Every row of the table, in order, after the command and before the new prompt.
    const QString text = tab->outputText();
    qsizetype at = text.indexOf(command);
    for (const QString& row : table) {
        const qsizetype found = text.indexOf(row.trimmed(), at);
        ASSERT_GE(found, 0) << row.toStdString() << "\n" << text.toStdString();
        at = found + row.trimmed().size();
    }
    QStringList lines = text.trimmed().split('\n');
    EXPECT_EQ(lines.last(), prompt);
}

} // namespace
