#pragma once

#include <QObject>
#include <QString>

#include <functional>

class AppModel;

// The screenshot harness's scripted scenes, run in a harness build started with "--screenshots DIR"
// once the first main window shows: the demo switch answering a command, then six tabs in the
// light look. Each scene drives the application through the model as a user
// would and leaves a picture of the active main window ("<scene>.png") and the selected tab's text
// ("<scene>.txt") in the folder.
//
// Main thread. The harness deletes itself when it has finished; `done` then gets true when every
// scene ran, false with the first failure's text otherwise. A scene that waits longer than
// `sceneTimeoutMs` fails.
class ScreenshotHarness : public QObject
{
    Q_OBJECT
public:
    using Done = std::function<void(bool ok, const QString& failure)>;

    static void run(AppModel& model, const QString& folder, Done done, int sceneTimeoutMs = 30000);

    // The scene that opens the seeded demo switch, has it show its port status and waits for the
    // next prompt.
    static constexpr auto demoSceneName = "demo-switch";
    static constexpr auto demoCommand = "show interfaces status";
    // The scene with six tabs in a 1280×800 window in the light look: every title shows whole.
    static constexpr auto tabsSceneName = "six-tabs";

private:
    ScreenshotHarness(AppModel& model, const QString& folder, Done done, int sceneTimeoutMs);
    void step();
    void finish(bool ok, const QString& failure);
    bool savePictureAndText(const QString& scene);
    void openSixTabs();
    // The titles that the active window's tab strip cuts, empty when every title shows whole.
    QStringList cutTitles() const;

    enum class Stage {
        openDemo,
        awaitPrompt,
        awaitAnswer,
        settle,
        openTabs,
        awaitTabs,
        settleTabs,
        done
    };

    AppModel& m_model;
    QString m_folder;
    Done m_done;
    int m_timeoutMs;
    Stage m_stage = Stage::openDemo;
    qint64 m_stageStarted = 0;
    int m_settleTicks = 0;
};
