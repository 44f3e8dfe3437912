/*
 * Builds a ComposeState over a test application model and adds connected tabs to it on request.
 * The state shares its tabs, sheets and settings with the fixture, so a change made through either
 * is seen by the other, and its clock is one the test can move.
 */
#pragma once

#include "ManualWaitScheduler.h"
#include "RecordingTransport.h"
#include "TestAppModel.h"

#include "core/compose/ComposeState.h"
#include "core/session/TerminalSession.h"

#include <QByteArray>

#include <memory>
#include <vector>

// An application model with its Compose model on a hand-moved clock, and tabs whose bytes are kept.
struct ComposeFixture
{
    TestAppModel app;
    TabsAndWindows& tabs = app.model->tabsAndWindows();
    SheetRequests& sheets = app.model->sheetRequests();
    Defaults& defaults = app.defaults;
    std::shared_ptr<ManualWaitScheduler> clock = std::make_shared<ManualWaitScheduler>();
    // Each transport keeps a raw pointer to its array. Holding the arrays by unique_ptr keeps
    // those addresses valid when the vector grows with another tab.
    std::vector<std::unique_ptr<QByteArray>> sent;
    // Declared last, so it is destroyed before the tabs, sheets and settings it was given pointers
    // to.
    std::unique_ptr<ComposeState> state;

    ComposeFixture()
    {
        ComposeState::Services services;
        services.defaults = &app.defaults;
        services.dataFolder = app.dir.filePath("data");
        services.clock = clock;
        services.tabs = &tabs;
        services.sheets = &sheets;
        state = std::make_unique<ComposeState>(services);
    }

    // A connected terminal tab of the main window, selected; its bytes land in `sent[i]`.
    std::shared_ptr<TerminalSession> addTab(const QString& name, const QUuid& window = mainWindowID)
    {
        sent.push_back(std::make_unique<QByteArray>());
        QByteArray* out = sent.back().get();
        Session session(app.defaults);
        session.name = name;
        TabServices services = quietTabServices(app.defaults);
        services.planner = [out](const Session&) {
            TabConnectPlan plan;
            plan.transport = makeTransport<RecordingTransport>(out);
            plan.connectedAtOnce = true;
            return plan;
        };
        auto tab = TerminalSession::create(session, services);
        // The window is set before the tab joins the list, so that selecting it in that window
        // below finds it there.
        tab->setWindowID(window);
        auto all = tabs.tabs();
        all.append(tab);
        tabs.setTabs(all);
        tabs.selectTab(tab->id(), window);
        tab->connect();
        return tab;
    }
};
