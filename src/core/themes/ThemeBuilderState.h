#pragma once

#include "core/themes/AppAppearance.h"
#include "core/themes/CustomTheme.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class CustomThemeStore;
class Defaults;

// The Theme Builder without its widgets: it edits the custom theme store's theme in place and shows
// every change live (the look switches to "custom" after each), then Apply keeps it and Cancel puts
// back the theme and the look in force when the window opened. Closing the window counts as Cancel,
// so that the next start never shows a look that was not chosen.
//
// Main thread. The defaults and the store outlive it.
class ThemeBuilderState : public QObject
{
    Q_OBJECT
public:
    struct Services
    {
        Defaults* defaults = nullptr;
        CustomThemeStore* store = nullptr;
        // Sets the look of the whole application (applyAppAppearance).
        std::function<void(AppAppearance)> applyLook;
    };

    struct Part
    {
        QString id;
        QString name;
        QString help;
    };
    // "panels", "sessions", "commands", "buttonbar", "compose", with their names and help.
    static const QList<Part>& parts();
    // The colours of a part when neither it nor "panels" has its own.
    static const ThemeColors& defaultColors();
    // The preset a look opens on ("light" → "Vornhelm Light", "oled", "midnight"); none for others.
    static std::optional<QString> presetFor(const QString& appearance);
    // A colour field's text as the theme keeps it: blanks and tabs trimmed, "#" added, exactly six
    // hexadecimal digits, lower case; none for anything else.
    static std::optional<QString> hexFieldValue(const QString& typed);

    enum class Field {
        background,
        text,
        accent
    };

    struct Before
    {
        QString appearance;
        CustomTheme theme;
        bool operator==(const Before&) const = default;
    };

    explicit ThemeBuilderState(Services services, QObject* parent = nullptr);

    CustomThemeStore& store() const { return *m_services.store; }
    const std::optional<Before>& before() const { return m_before; }
    QString message() const { return m_message; }
    bool isOpen() const { return m_open; }

    // The window shows: records what is in force, opens on the look's preset, shows the custom look.
    void open();
    // A preset's or a saved theme's row: a copy of the whole theme.
    void loadTheme(const CustomTheme& theme);
    void setName(const QString& name);
    // None: "Keep each session’s".
    void setTerminal(const std::optional<QString>& scheme);

    bool hasOwnColors(const QString& part) const;
    // Its own colours, else those of "panels", else the defaults.
    ThemeColors effectiveColors(const QString& part) const;
    // A colour well: the colour as "#rrggbb" into the part's effective colours, kept as its own.
    void setColor(const QString& part, Field field, const QColor& color);
    // A colour field, at every change of its text; false (and nothing changed) when not a colour.
    bool setColorText(const QString& part, Field field, const QString& typed);
    // "Same as panels": ticked stores a null entry; unticked copies the "panels" entry (none: the
    // part's entry goes).
    void setSameAsPanels(const QString& part, bool same);

    void resetAll();
    void saveAsMyTheme();
    void deleteSaved(const QString& name);
    void importFile();
    void exportFile();
    // Restores what was in force at opening; then the window closes.
    void cancel();
    // Keeps the theme, and its terminal scheme for new sessions; then the window closes.
    void apply();

Q_SIGNALS:
    void messageChanged();
    // The window should close (Cancel and Apply).
    void closeRequested();

private:
    void showCustomLook();
    void themeEdited();
    void setMessage(const QString& message);
    void storeColors(const QString& part, Field field, const QString& value);

    Services m_services;
    std::optional<Before> m_before;
    QString m_message;
    bool m_open = false;
    // While Cancel restores the theme, the live switch stays off.
    bool m_restoring = false;
};
