/*
 * Runs one session through an import and its undo, and checks that the undo action in the
 * installed menu bar is enabled only in between. The commands hold a pointer to the same
 * ImportApplier that the test imports with, so a direct applyImport call must reach the action's
 * state.
 */
#include "TestAppModel.h"
#include "core/import/ImportApplier.h"
#include "gui/app/AppCommands.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

#include <gtest/gtest.h>

TEST(UndoImportMenuTest, EnabledOnlyWhileAnImportCanBeUndone)
{
    TestAppModel app;
    ImportApplier imports(app.model->sessionLibrary(), app.model->commandLibrary(), app.model->buttonBars(),
                          ImportApplier::Services {app.defaults, app.model->stores(), *app.clock});
    AppCommands::Hooks hooks;
    hooks.imports = &imports;
    AppCommands commands(*app.model, hooks);
    QMainWindow window;
    QMenuBar* bar = commands.install(window);
    QAction* undo = nullptr;
    // Actions are matched by object name, so the check does not depend on the item's label.
    for (QAction* each : bar->findChildren<QAction*>())
        if (each->objectName() == QStringLiteral("undoImportItem"))
            undo = each;
    ASSERT_NE(undo, nullptr);
    EXPECT_FALSE(undo->isEnabled());

    Session found = app.make(QStringLiteral("core-sw1"));
    ASSERT_TRUE(imports.applyImport({found}, {}, {}, QStringLiteral("CSV"), 0, 0).has_value());
    EXPECT_TRUE(undo->isEnabled());
    EXPECT_EQ(app.model->sessionLibrary().sessions().size(), 1);

    undo->trigger();
    EXPECT_TRUE(app.model->sessionLibrary().sessions().isEmpty());
    EXPECT_FALSE(undo->isEnabled());
}
