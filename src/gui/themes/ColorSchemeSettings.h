#pragma once

#include "core/themes/SchemeSettingsState.h"

#include <QGroupBox>
#include <QHash>
#include <QPointer>
#include <QWidget>

#include <array>

class ColorWell;
class Defaults;
class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMessageBox;
class QPushButton;
class QToolButton;
class TabsAndWindows;
class TerminalPreview;
class ThemeStore;
class WaitScheduler;

// "Highlight keywords": the switch and the three lists of extra words of the keyword highlighter,
// each written to its settings key while it is typed; the lists show only while the switch is on.
// Main thread; the defaults outlive it.
class HighlightSettings : public QGroupBox
{
    Q_OBJECT
public:
    explicit HighlightSettings(Defaults& defaults, QWidget* parent = nullptr);

    QCheckBox* onSwitch() const { return m_on; }
    QLineEdit* redField() const { return m_red; }
    QLineEdit* yellowField() const { return m_yellow; }
    QLineEdit* greenField() const { return m_green; }

private:
    void refresh();

    Defaults& m_defaults;
    QCheckBox* m_on = nullptr;
    QWidget* m_lists = nullptr;
    QLineEdit* m_red = nullptr;
    QLineEdit* m_yellow = nullptr;
    QLineEdit* m_green = nullptr;
};

// The Terminal Colors pane of the settings window: the built-in and the user's schemes on the left
// (a click also re-colours the tab the user works in), and on the right a sample of the selected
// scheme, the buttons that put it to use, the colour editor of the user's own schemes and the keyword
// highlighting. 560 pixels high; the right side scrolls. The logic is SchemeSettingsState's.
//
// Main thread. The defaults, the tabs and the scheme store outlive the pane.
class ColorSchemeSettings : public QWidget
{
    Q_OBJECT
public:
    static constexpr int paneHeight = 560;

    // The state's services over the scheme store and the open tabs.
    static SchemeSettingsState::Services stateServices(Defaults& defaults, ThemeStore& themes,
                                                       TabsAndWindows& tabs,
                                                       std::shared_ptr<WaitScheduler> clock);

    ColorSchemeSettings(Defaults& defaults, ThemeStore& themes, TabsAndWindows& tabs,
                        std::shared_ptr<WaitScheduler> clock, QWidget* parent = nullptr);

    QSize sizeHint() const override;

    SchemeSettingsState& state() { return *m_state; }
    QListWidget* schemeList() const { return m_list; }
    QToolButton* addButton() const { return m_add; }
    QToolButton* removeButton() const { return m_remove; }
    TerminalPreview* preview() const { return m_preview; }
    QPushButton* useForNewButton() const { return m_useForNew; }
    QLabel* defaultLabel() const { return m_defaultLabel; }
    QPushButton* applyCurrentButton() const { return m_applyCurrent; }
    QPushButton* applyAllButton() const { return m_applyAll; }
    QPushButton* duplicateButton() const { return m_duplicate; }
    QWidget* editor() const { return m_editor; }
    QLineEdit* nameField() const { return m_name; }
    QPushButton* renameButton() const { return m_rename; }
    QLabel* nameErrorLabel() const { return m_nameError; }
    ColorWell* mainWell(SchemeSettingsState::MainColor which) const { return m_mainWells[int(which)]; }
    ColorWell* ansiWell(int index) const { return m_ansiWells[index]; }
    HighlightSettings* highlight() const { return m_highlight; }
    // The name of the scheme whose row shows the "Default" badge; empty when none does.
    QString badgedScheme() const;
    // Opens the delete confirmation (the "minus" button does).
    QMessageBox* confirmDelete();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildList();
    QWidget* buildEditor();
    void rebuildRows();
    void refresh();

    Defaults& m_defaults;
    ThemeStore& m_themes;
    TabsAndWindows& m_tabs;
    std::unique_ptr<SchemeSettingsState> m_state;
    QListWidget* m_list = nullptr;
    QStringList m_rowNames;
    QToolButton* m_add = nullptr;
    QToolButton* m_remove = nullptr;
    TerminalPreview* m_preview = nullptr;
    QPushButton* m_useForNew = nullptr;
    QLabel* m_defaultLabel = nullptr;
    QLabel* m_defaultIcon = nullptr;
    QPushButton* m_applyCurrent = nullptr;
    QPushButton* m_applyAll = nullptr;
    QPushButton* m_duplicate = nullptr;
    QWidget* m_editor = nullptr;
    QLineEdit* m_name = nullptr;
    QPushButton* m_rename = nullptr;
    QLabel* m_nameError = nullptr;
    std::array<ColorWell*, 4> m_mainWells {};
    std::array<QLabel*, 4> m_mainValues {};
    std::array<ColorWell*, 16> m_ansiWells {};
    HighlightSettings* m_highlight = nullptr;
    QPointer<QMessageBox> m_confirm;
};
