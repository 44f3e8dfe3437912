#pragma once

#include "core/themes/AppAppearance.h"

#include <QScrollArea>

#include <functional>

class Defaults;
class DelayPicker;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class SettingsPanes;
class SheetRequests;

// The General pane of the settings window: the app theme and panel layout, the default delays for
// sending text, automatic updates, the wait clock's section (when that feature registered it), copy on
// select, and what the installation is (version, SSH client, sessions file). Every control writes its
// settings key at once. A grouped form, 600 pixels high, that scrolls when its sections need more.
//
// Main thread. The services outlive the pane.
class GeneralSettings : public QScrollArea
{
    Q_OBJECT
public:
    static constexpr int paneHeight = 600;

    struct Services
    {
        Defaults& defaults;
        SheetRequests& requests;
        const SettingsPanes& panes;
        // The sessions file that "Show in File Manager" selects.
        QString sessionsFile;
        // Sets the look of the whole application (applyAppAppearance).
        std::function<void(AppAppearance)> applyLook;
        // Shows files selected in the file manager (revealInFileManager).
        std::function<void(const QStringList&)> reveal;
        // Starts a user-started update check ("Check Now" is disabled without it).
        std::function<void()> checkForUpdates = {};
    };

    explicit GeneralSettings(Services services, QWidget* parent = nullptr);

    // 600 high whatever its sections need; they scroll.
    QSize sizeHint() const override;

    QComboBox* appTheme() const { return m_appTheme; }
    QComboBox* panelLayout() const { return m_panelLayout; }
    QPushButton* themeBuilderButton() const { return m_themeBuilder; }
    DelayPicker* lineDelay() const { return m_lineDelay; }
    DelayPicker* charDelay() const { return m_charDelay; }
    QCheckBox* autoCheckUpdates() const { return m_autoCheck; }
    QPushButton* checkNowButton() const { return m_checkNow; }
    QLabel* versionValue() const { return m_version; }
    QLabel* sshClientValue() const { return m_sshClient; }

private:
    Services m_services;
    QComboBox* m_appTheme = nullptr;
    QComboBox* m_panelLayout = nullptr;
    QPushButton* m_themeBuilder = nullptr;
    DelayPicker* m_lineDelay = nullptr;
    DelayPicker* m_charDelay = nullptr;
    QCheckBox* m_autoCheck = nullptr;
    QPushButton* m_checkNow = nullptr;
    QLabel* m_version = nullptr;
    QLabel* m_sshClient = nullptr;
};
