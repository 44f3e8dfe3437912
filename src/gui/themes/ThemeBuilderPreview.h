#pragma once

#include "core/themes/CustomThemeStore.h"
#include "core/themes/Theme.h"

#include <QMap>
#include <QWidget>

#include <optional>

class Defaults;
class ThemeStore;

// The Theme Builder's live miniature of the main window: a sessions panel, the toolbar, tab bar,
// terminal, button bar, Compose bar and status bar, and a commands panel, each painted with its
// part's resolved colours (clear backgrounds and the window's own text and accent colours for a part
// that is not resolved), the terminal in the theme's scheme. Fixed sample content; no input.
//
// Main thread. The defaults and the scheme store outlive it.
class ThemeBuilderPreview : public QWidget
{
    Q_OBJECT
public:
    static constexpr int previewHeight = 230;

    ThemeBuilderPreview(Defaults& defaults, ThemeStore& schemes, QWidget* parent = nullptr);

    void setResolved(const QMap<QString, PartColors>& resolved);
    void setTerminal(const std::optional<QString>& scheme);
    // The theme's scheme by exact name among the built-ins and the user's; else the scheme of
    // "defaultTheme".
    Theme terminalScheme() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Defaults& m_defaults;
    ThemeStore& m_schemes;
    QMap<QString, PartColors> m_resolved;
    std::optional<QString> m_terminal;
};
