#pragma once
#include "core/platform/SettingKeys.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class AppModel;
class Defaults;
class QTabWidget;
class SettingsPanes;
class SheetRequests;
class ThemeStore;
class WindowRegistry;

// The settings window: one tab per registered pane (General, Logging, Terminal Colors, Terminal
// Font, Break & Holidays, About, in that order), 760 pixels wide and as high as the selected pane.
// The selected pane's tag is kept in the setting "settingsTab", so the window reopens on it, and the
// window follows that setting while it is open: a menu item that wants a pane writes its tag and
// opens the window (SheetRequests::openWindow with the tag does both).
//
// Main thread. Opened as the "settings" tool window of the window registry, which deletes it when
// it closes; the panes and the defaults outlive it.
class SettingsWindow : public QWidget
{
    Q_OBJECT
public:
    static constexpr int windowWidth = 760;
    static inline const QString sceneID = QStringLiteral("settings");
    static inline const QString& tabKey = settingKeys::settingsTab.name;

    SettingsWindow(const SettingsPanes& panes, Defaults& defaults, QWidget* parent = nullptr);

    // The tag of the selected pane.
    QString currentTag() const;
    QStringList tags() const { return m_tags; }
    QWidget* pane(const QString& tag) const;
    QTabWidget* tabWidget() const { return m_tabs; }

    // Makes the window the "settings" scene of the registry. A request that carries a pane's tag
    // writes it to "settingsTab" first.
    static void registerWindow(WindowRegistry& windows, SheetRequests& requests, const SettingsPanes& panes,
                               Defaults& defaults);
    // Registers the panes this window brings itself (General, Logging, Terminal Colors, Terminal Font, About)
    // with the real desktop; Terminal Colors edits `themes`; General's "Check Now" runs `checkForUpdates`.
    static void registerOwnPanes(SettingsPanes& panes, AppModel& model, ThemeStore& themes,
                                 std::function<void()> checkForUpdates = {});

private:
    void selectStoredTab();
    void tabChosen(int index);
    void fitSelectedPane();

    Defaults& m_defaults;
    QTabWidget* m_tabs = nullptr;
    QStringList m_tags;
    bool m_following = false;
};
