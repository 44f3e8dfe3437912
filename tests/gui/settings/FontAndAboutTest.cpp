/*
 * Tests the font pane, the order of the settings tabs and the acknowledgements window. The font
 * pane writes the chosen family, size and weight to the defaults; family and size also go to the
 * selected tab and its saved session, while two buttons apply them to the open tabs or to the
 * saved sessions. The tab case builds windows from registered panes, and the last case checks
 * version texts, license notices and the reuse of a single window. Font cases that depend on
 * installed fixed-pitch families skip themselves when these are missing.
 */
#include "TestAppModel.h"
#include "core/platform/AppVersion.h"
#include "core/themes/TerminalFont.h"
#include "core/themes/ThemeStore.h"
#include "gui/app/AboutAcknowledgements.h"
#include "gui/app/FontSettings.h"
#include "gui/app/SettingsPanes.h"
#include "gui/app/SettingsWindow.h"

#include <QComboBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabWidget>

#include <gtest/gtest.h>

namespace {

class FontSettingsTest : public ::testing::Test
{
protected:
    TestAppModel app;
    // These references lead into app.model, so app has to stay declared above them; members are
    // built in order of declaration.
    SessionLibrary& sessions = app.model->sessionLibrary();
    TabsAndWindows& tabs = app.model->tabsAndWindows();

    // Two saved sessions open in the main window; the second is selected.
    void openTwoTabs()
    {
        app.setSessions({{"sw1", "Lab"}, {"sw2", "Lab"}});
        tabs.openSession(app.named("sw1"));
        tabs.openSession(app.named("sw2"));
        ASSERT_EQ(tabs.tabs().size(), 2);
    }
    // Gives null when no open tab has the name; the tests use the result unchecked, so they call
    // openTwoTabs first.
    std::shared_ptr<TerminalSession> tabOf(const QString& name) const
    {
        for (const auto& tab : tabs.tabs())
            if (tab->session().name == name)
                return tab;
        return nullptr;
    }
    // Stands in for a user's pick: setCurrentIndex alone does not send activated, so a pane
    // listening for that signal would miss the change.
    static void choose(QComboBox* picker, int index)
    {
        picker->setCurrentIndex(index);
        Q_EMIT picker->activated(index);
    }
};

TEST_F(FontSettingsTest, FamiliesAreTheInstalledFixedPitchOnes)
{
    const QStringList& families = monospacedFontFamilies();
    if (!QFontDatabase::families().contains("DejaVu Sans Mono"))
        GTEST_SKIP() << "DejaVu fonts are not installed";
    EXPECT_TRUE(families.contains("DejaVu Sans Mono"));
    // DejaVu Sans is the proportional sister of DejaVu Sans Mono, so the pair shows that the list
    // takes one and drops the other.
    EXPECT_FALSE(families.contains("DejaVu Sans"));
    QProcess fcList;
    fcList.start("/bin/sh", {"-c", "fc-list :spacing=mono family"});
    // The shell ends normally even when fc-list is absent; the output is then empty and the family
    // checks below fail.
    ASSERT_TRUE(fcList.waitForFinished(20000));
    // fontconfig may print several comma-separated names for one font on a line, so each name
    // becomes its own entry.
    QStringList fontconfig;
    for (const QString& line :
         QString::fromUtf8(fcList.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts))
        fontconfig << line.split(',');
    for (const QString& family : families) {
        EXPECT_TRUE(fontconfig.contains(family)) << family.toStdString();
        // At every weight the upright member, never an oblique one.
        for (const int weight : {400, 500, 600}) {
            // terminalFont takes the defaults rather than a weight, so the weight is stored before
            // each call. QFontInfo then describes the font that was matched, not the one asked
            // for.
            app.defaults.set("fontWeight", weight);
            EXPECT_EQ(QFontInfo(terminalFont(family, 14, app.defaults)).style(), QFont::StyleNormal)
                << family.toStdString() << " " << weight;
        }
    }
}

TEST_F(FontSettingsTest, FirstStartAndTheSizeStops)
{
    FontSettings pane(app.defaults, sessions, tabs);
    EXPECT_EQ(pane.fontPicker()->currentText(), "System Monospace");
    EXPECT_EQ(pane.fontPicker()->itemData(0).toString(), "");
    EXPECT_EQ(pane.fontPicker()->count(), monospacedFontFamilies().size() + 1);
    EXPECT_EQ(pane.sizeStepper()->text(), "Size: 14 pt");
    EXPECT_EQ(pane.weightPicker()->currentText(), "Medium");
    EXPECT_FALSE(pane.applyToOpenTabs()->isEnabled()) << "no tab open";
    EXPECT_TRUE(pane.applyToSavedSessions()->isEnabled());

    // Values outside the range are clamped and the clamped number is stored: 3 becomes 8 and 50
    // becomes 36.
    pane.sizeStepper()->setValue(3);
    EXPECT_EQ(pane.sizeStepper()->value(), FontSettings::smallestSize);
    EXPECT_EQ(app.defaults.doubleValue("defaultFontSize"), 8.0);
    pane.sizeStepper()->setValue(50);
    EXPECT_EQ(pane.sizeStepper()->value(), FontSettings::largestSize);
    EXPECT_EQ(app.defaults.doubleValue("defaultFontSize"), 36.0);

    // An unknown family or weight shows no choice.
    app.defaults.set("defaultFontName", "No Such Mono");
    // Both keys change after the pane was built, so this also shows that the pickers follow the
    // store.
    app.defaults.set("fontWeight", 450);
    EXPECT_EQ(pane.fontPicker()->currentIndex(), -1);
    EXPECT_EQ(pane.weightPicker()->currentIndex(), -1);
}

TEST_F(FontSettingsTest, PicksChangeTheCurrentTabAndWeightRestylesEveryTab)
{
    openTwoTabs();
    if (monospacedFontFamilies().isEmpty())
        GTEST_SKIP() << "no fixed-pitch family installed";
    const QString family = monospacedFontFamilies().first();
    FontSettings pane(app.defaults, sessions, tabs);
    EXPECT_TRUE(pane.applyToOpenTabs()->isEnabled());

    // sw2 was opened last and is selected, so it and its saved session get the family while sw1
    // keeps its empty name.
    choose(pane.fontPicker(), pane.fontPicker()->findData(family));
    EXPECT_EQ(app.defaults.string("defaultFontName"), family);
    EXPECT_EQ(tabOf("sw2")->session().fontName, family);
    EXPECT_EQ(app.named("sw2").fontName, family);
    EXPECT_EQ(tabOf("sw1")->session().fontName, "");
    EXPECT_EQ(app.named("sw1").fontName, "");

    pane.sizeStepper()->setValue(18);
    EXPECT_EQ(tabOf("sw2")->session().fontSize, 18);
    EXPECT_EQ(app.named("sw2").fontSize, 18);
    EXPECT_EQ(tabOf("sw1")->session().fontSize, 14);

    // "System Monospace" hands the tab an empty name.
    choose(pane.fontPicker(), 0);
    EXPECT_EQ(tabOf("sw2")->session().fontName, "");
    EXPECT_EQ(app.named("sw2").fontName, "");

    // The weight: both tabs restyled in their own family and size; nothing saved.
    QSignalSpy saved(&sessions, &SessionLibrary::sessionsChanged);
    // The spies start after the picks above, so the counts cover the weight change alone.
    QSignalSpy first(tabOf("sw1").get(), &TerminalSession::changed);
    QSignalSpy second(tabOf("sw2").get(), &TerminalSession::changed);
    choose(pane.weightPicker(), pane.weightPicker()->findData(600));
    EXPECT_EQ(app.defaults.integer("fontWeight"), 600);
    EXPECT_EQ(first.count(), 1);
    EXPECT_EQ(second.count(), 1);
    EXPECT_EQ(tabOf("sw1")->font().weight(), QFont::DemiBold);
    // 18 is the size set on sw2 earlier in this test; the weight change must not bring back 14.
    EXPECT_EQ(tabOf("sw2")->font().pointSizeF(), terminalFont("", 18, app.defaults).pointSizeF());
    EXPECT_EQ(saved.count(), 0);
}

TEST_F(FontSettingsTest, ApplyToAllSavedSessionsWritesOnceAndTheTabsFollow)
{
    openTwoTabs();
    if (monospacedFontFamilies().isEmpty())
        GTEST_SKIP() << "no fixed-pitch family installed";
    const QString family = monospacedFontFamilies().last();
    app.defaults.set("defaultFontName", family);
    app.defaults.set("defaultFontSize", 20.0);
    FontSettings pane(app.defaults, sessions, tabs);
    QSignalSpy saved(&sessions, &SessionLibrary::sessionsChanged);
    pane.applyToSavedSessions()->click();
    // Two sessions change but one signal is sent; a save per session would count 2.
    EXPECT_EQ(saved.count(), 1) << "the sessions file is written once";
    for (const char* name : {"sw1", "sw2"}) {
        EXPECT_EQ(app.named(name).fontName, family) << name;
        EXPECT_EQ(app.named(name).fontSize, 20) << name;
        EXPECT_EQ(tabOf(name)->session().fontName, family) << name;
        EXPECT_EQ(tabOf(name)->session().fontSize, 20) << name;
    }

    // To the open tabs: each tab and its saved session.
    app.defaults.set("defaultFontName", "");
    // Both sessions still carry the family from the first button, so an empty name shows that this
    // click overwrote it. The pane was not rebuilt, so the button has to use the name as it is
    // now.
    pane.applyToOpenTabs()->click();
    EXPECT_EQ(tabOf("sw1")->session().fontName, "");
    EXPECT_EQ(app.named("sw1").fontName, "");
}

TEST(SettingsTabs, PanesShowInTheirOrderOnlyWhenRegistered)
{
    TestAppModel app;
    SettingsPanes panes;
    ThemeStore themes(app.dir.filePath("data"), app.defaults);
    SettingsWindow::registerOwnPanes(panes, *app.model, themes);
    EXPECT_FALSE(panes.registerPane("no-such-pane", [] { return new QWidget; }));
    {
        SettingsWindow window(panes, app.defaults);
        QStringList titles;
        for (int i = 0; i < window.tabWidget()->count(); ++i)
            titles << window.tabWidget()->tabText(i);
        EXPECT_EQ(titles, (QStringList {"General", "Logging", "Terminal Colors", "Terminal Font", "About"}));
    }
    panes.registerPane("fun", [] { return new QWidget; });
    SettingsWindow window(panes, app.defaults);
    // fun is registered last yet stands before about, so the order does not come from
    // registration.
    EXPECT_EQ(window.tags(), (QStringList {"general", "logging", "colors", "font", "fun", "about"}));
    EXPECT_EQ(window.tabWidget()->tabText(4), "Break && Holidays")
        << "an & shown as itself, not as a mnemonic";
}

TEST(Acknowledgements, VersionTextNoticesAndOneWindow)
{
    EXPECT_EQ(appVersionText("1.2.3", "45"), "Version 1.2.3 (45)");
    EXPECT_EQ(appVersionText("1.2.3", ""), "Version 1.2.3 ()");
    EXPECT_EQ(appVersionText("", ""), "Version  ()");

    AboutAcknowledgements view;
    EXPECT_EQ(view.versionLabel()->text(), appVersionText());
    const auto notices = AboutAcknowledgements::notices();
    ASSERT_GE(notices.size(), 4);
    EXPECT_EQ(notices.first().name, "libvterm");
    EXPECT_EQ(notices.first().license, "MIT License");
    ASSERT_EQ(view.noticeTexts().size(), notices.size());
    QLabel* engine = view.noticeTexts().first();
    EXPECT_TRUE(engine->text().contains("Paul Evans"));
    EXPECT_TRUE(engine->text().contains("MIT") || engine->text().contains("Permission is hereby granted"));
    EXPECT_TRUE(engine->textInteractionFlags() & Qt::TextSelectableByMouse);
    engine->setSelection(0, 9);
    EXPECT_EQ(engine->selectedText(), "Copyright");
    for (const auto& notice : notices)
        EXPECT_FALSE(notice.text.isEmpty()) << notice.name.toStdString();

    QWidget* window = showAcknowledgementsWindow();
    EXPECT_EQ(showAcknowledgementsWindow(), window) << "one window";
    EXPECT_EQ(window->size(), QSize(560, 480));
    EXPECT_EQ(window->windowTitle(), "Acknowledgements");
    // The move makes the position differ from where the window first stood, so the later
    // comparison shows that a reopened window keeps its place.
    window->move(window->pos() + QPoint(30, 20));
    const QPoint where = window->pos();
    window->close();
    // The pointer is used after close, so closing must hide the window and not delete it.
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(showAcknowledgementsWindow(), window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->pos(), where);
    window->close();
}

} // namespace
