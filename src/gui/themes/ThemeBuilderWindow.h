#pragma once

#include "core/themes/ThemeBuilderState.h"

#include <QWidget>

#include <array>
#include <memory>
#include <optional>

class ColorWell;
class CustomThemeStore;
class Defaults;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QVBoxLayout;
class ThemeBuilderPreview;
class ThemeStore;

// The Theme Builder window ("theme-builder"): presets and the user's saved themes on the left; the
// theme's name, its terminal scheme, the live preview, the kit's warnings and a grid of the five
// window parts with a colour well and a hex field per colour; Reset All, Import…, Export…, Save as
// My Theme, and Cancel (Escape) and Apply (Return). Every edit shows at once in the preview and in
// the application's windows; closing the window is Cancel. The logic is ThemeBuilderState's.
//
// Main thread. The stores and the defaults outlive it.
class ThemeBuilderWindow : public QWidget
{
    Q_OBJECT
public:
    static constexpr QSize minimumWindowSize {1020, 680};

    // `schemes`: the terminal colour schemes offered beside the built-in ones.
    ThemeBuilderWindow(CustomThemeStore& store, ThemeStore& schemes, Defaults& defaults,
                       std::function<void(AppAppearance)> applyLook, QWidget* parent = nullptr);
    ~ThemeBuilderWindow() override;

    ThemeBuilderState& state() { return *m_state; }
    QListWidget* themeList() const { return m_list; }
    QLineEdit* nameField() const { return m_name; }
    QComboBox* terminalPicker() const { return m_terminal; }
    ThemeBuilderPreview* preview() const { return m_preview; }
    QStringList shownWarnings() const;
    ColorWell* well(int part, ThemeBuilderState::Field field) const { return m_rows[part].wells[int(field)]; }
    QLineEdit* hexField(int part, ThemeBuilderState::Field field) const
    {
        return m_rows[part].fields[int(field)];
    }
    QCheckBox* sameAsPanels(int part) const { return m_rows[part].same; }
    QLabel* messageLabel() const { return m_message; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* applyButton() const { return m_apply; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct PartRow
    {
        std::array<ColorWell*, 3> wells {};
        std::array<QLineEdit*, 3> fields {};
        // "Same as panels" across the colour columns, and the checkbox of the last column.
        QLabel* sameLabel = nullptr;
        QCheckBox* same = nullptr;
    };

    QWidget* buildEditor();
    void rebuildList();
    void refresh();

    Defaults& m_defaults;
    ThemeStore& m_schemes;
    std::unique_ptr<ThemeBuilderState> m_state;
    QListWidget* m_list = nullptr;
    QLineEdit* m_name = nullptr;
    QComboBox* m_terminal = nullptr;
    ThemeBuilderPreview* m_preview = nullptr;
    QVBoxLayout* m_warnings = nullptr;
    // What the warnings show: rebuilt only when it changes (an edit asks at every keystroke).
    std::optional<QStringList> m_warningsShown;
    std::array<PartRow, 5> m_rows {};
    QLabel* m_message = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_apply = nullptr;
    bool m_closing = false;
};
