/*
 * Opens a SessionEditor on its Terminal tab and checks how stored values, pickers, steppers and
 * the scheme preview follow each other, then how Save and Cancel affect a terminal tab that is
 * already open. Values pass both ways through the editor's model: a model edit updates the
 * widgets, and a choice or step writes to the session. The session itself must keep values the
 * widgets can't represent until the user changes them.
 */
#include "EditorWidgets.h"
#include "TestAppModel.h"

#include "core/themes/TerminalFont.h"
#include "core/themes/Theme.h"
#include "gui/editor/SessionEditor.h"
#include "gui/themes/TerminalPreview.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace editortest;

struct TerminalTabTest : ::testing::Test
{
    TestAppModel app;
    // The pickers are filled from this list through the commandBars service, so a chosen entry can
    // be compared with the id of its bar. The ids are new for each test.
    QList<CommandBar> bars {CommandBar {QUuid::createUuid(), QStringLiteral("Juniper"), true, {}},
                            CommandBar {QUuid::createUuid(), QStringLiteral("Cisco"), false, {}}};

    std::unique_ptr<SessionEditor> open(const Session& s)
    {
        SessionEditorServices services;
        services.serialPorts = [] { return QList<SerialTransport::PortInfo>(); };
        services.passwordLookup
            = [](const QUuid&, QObject*, std::function<void(std::optional<QString>)> done) {
                  done(std::nullopt);
              };
        services.commandBars = [this] { return bars; };
        auto editor = std::make_unique<SessionEditor>(s, app.model->sessionLibrary(),
                                                      app.model->tabsAndWindows(), services);
        editor->show();
        QApplication::setActiveWindow(editor.get());
        selectTab(*editor, "Terminal");
        return editor;
    }
    Session session() const
    {
        Session s(app.defaults);
        s.host = QStringLiteral("sw1");
        return s;
    }
};

// A stored value that matches no entry gives the picker index -1 and stays in the session. Picking
// the nearest entry instead would alter the session just by opening the editor.
TEST_F(TerminalTabTest, StoredValuesWithoutARowSelectNothingAndStay)
{
    Session s = session();
    s.buttonBarID = QUuid::createUuid(); // a deleted bar
    s.fitColumns = 90;
    s.themeName = QStringLiteral("No Such Scheme");
    s.fontSize = 13.5;
    auto editor = open(s);
    auto* bar = child<QComboBox>(*editor, "buttonBarPicker");
    auto* fit = child<QComboBox>(*editor, "fitWidthPicker");
    auto* scheme = child<QComboBox>(*editor, "schemePicker");
    EXPECT_EQ(bar->currentIndex(), -1);
    EXPECT_EQ(fit->currentIndex(), -1);
    EXPECT_EQ(scheme->currentIndex(), -1);
    // The preview has to draw something, so an unknown scheme name falls back to the first
    // built-in theme while the picker stays unselected.
    EXPECT_EQ(child<TerminalPreview>(*editor, "terminalPreview")->theme(), Theme::builtIns().first());
    EXPECT_EQ(scheme->count(), Theme::builtIns().size());
    EXPECT_EQ(scheme->iconSize(), QSize(22, 15));
    EXPECT_FALSE(scheme->itemIcon(0).isNull());
    EXPECT_EQ(bar->itemText(0), "Your usual bars");
    EXPECT_EQ(bar->itemText(1), "Juniper");
    EXPECT_EQ(fit->itemText(4), "132 columns");
    // No settings window in this test: the link does nothing and is off.
    EXPECT_FALSE(child<QPushButton>(*editor, "editTerminalColorsButton")->isEnabled());

    // The spin box holds whole numbers and shows 13.5 as 13. The session must still hold 13.5, as
    // showing a value is no edit.
    auto* size = child<QSpinBox>(*editor, "fontSizeStepper");
    EXPECT_EQ(size->text(), "13 pt");
    EXPECT_DOUBLE_EQ(editor->model().session().fontSize, 13.5);
    EXPECT_EQ(editor->model().session().fitColumns, 90);

    ASSERT_TRUE(choose(bar, "Cisco"));
    EXPECT_EQ(editor->model().session().buttonBarID, bars[1].id);
    ASSERT_TRUE(choose(bar, "Your usual bars"));
    // The first entry stands for no particular bar and is stored as an empty optional.
    EXPECT_EQ(editor->model().session().buttonBarID, std::nullopt);
    ASSERT_TRUE(choose(fit, "120 columns"));
    EXPECT_EQ(editor->model().session().fitColumns, 120);
    const QString second = Theme::builtIns().value(1).name;
    ASSERT_TRUE(choose(scheme, second));
    EXPECT_EQ(child<TerminalPreview>(*editor, "terminalPreview")->theme().name, second);

    // A size set by the tab's own commands (up to 48) shows as stored.
    editor->model().edit([](Session& s) { s.fontSize = 40; });
    EXPECT_EQ(size->text(), "40 pt");
    size->stepDown();
    EXPECT_DOUBLE_EQ(editor->model().session().fontSize, 36);
    auto* scrollback = child<QSpinBox>(*editor, "scrollbackStepper");
    // 500 is the lower end and 200000 the upper one, with a step of 500: down from 500 stays, up
    // gives 1000, and up from 200000 stays.
    editor->model().edit([](Session& s) { s.scrollback = 500; });
    scrollback->stepDown();
    EXPECT_EQ(editor->model().session().scrollback, 500);
    scrollback->stepUp();
    EXPECT_EQ(editor->model().session().scrollback, 1000);
    editor->model().edit([](Session& s) { s.scrollback = 200000; });
    scrollback->stepUp();
    EXPECT_EQ(editor->model().session().scrollback, 200000);
    EXPECT_EQ(child<QCheckBox>(*editor, "metaToggle")->text(), "Use Alt as Meta key");
}

TEST_F(TerminalTabTest, SaveGivesOpenTabsTheNewLookAndCancelLeavesThem)
{
    Session s = session();
    // The same session goes into the library, into an open tab and later into both editors, so
    // that Save has a tab to update.
    app.model->sessionLibrary().saveSession(s);
    app.model->tabsAndWindows().openSession(s);
    ASSERT_EQ(app.model->tabsAndWindows().tabs().size(), 1);
    const auto tab = app.model->tabsAndWindows().tabs().first();
    // value(0) gives an empty string on a machine without monospaced fonts; the font steps are
    // then skipped and the rest still runs.
    const QString family = monospacedFontFamilies().value(0);
    const QString scheme = Theme::builtIns().value(2).name;
    // Makes the same three edits in either editor, so the two outcomes differ only by the button
    // pressed.
    const auto change = [&](SessionEditor& editor) {
        if (!family.isEmpty()) {
            EXPECT_TRUE(choose(child<QComboBox>(editor, "fontPicker"), family));
        }
        EXPECT_TRUE(choose(child<QComboBox>(editor, "schemePicker"), scheme));
        child<QSpinBox>(editor, "scrollbackStepper")->stepUp();
    };

    auto cancelled = open(s);
    change(*cancelled);
    QTest::mouseClick(child<QPushButton>(*cancelled, "cancelButton"), Qt::LeftButton);
    EXPECT_EQ(tab->session().themeName, s.themeName);
    EXPECT_EQ(tab->session().scrollback, s.scrollback);

    // Starts again from the unchanged s. One step up then gives s.scrollback + 500; an edit left
    // over from the cancelled editor would make it 1000 more.
    auto saved = open(s);
    change(*saved);
    QTest::mouseClick(child<QPushButton>(*saved, "saveButton"), Qt::LeftButton);
    EXPECT_EQ(tab->session().themeName, scheme);
    EXPECT_EQ(tab->session().scrollback, s.scrollback + 500);
    if (!family.isEmpty()) {
        EXPECT_EQ(tab->session().fontName, family);
    }
}

} // namespace
