#pragma once

#include "core/themes/AppAppearance.h"
#include "core/themes/CustomTheme.h"

#include <QColor>
#include <QList>
#include <QMap>
#include <QObject>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class Defaults;
class ResourceScript;

// The colours one window part paints with, as the theme kit resolves them from the part's three.
struct PartColors
{
    bool dark = true;
    QColor background;
    QColor panel;
    QColor panel2;
    QColor field;
    QColor line;
    QColor text;
    QColor muted;
    QColor accent;
    QColor hover;
    QColor selected;

    bool operator==(const PartColors&) const = default;
};

// The custom window theme: the theme being edited or in use, its resolved part colours, and the
// user's saved themes, kept in the settings "customTheme" and "savedThemes" (UTF-8 JSON data).
// The rules live in the theme kit, a script of our own (":/themekit.js", global `VornhelmThemeKit`):
// presets, resolving, warnings, and theme files.
//
// Main thread, the kit included. Theme files come from outside: the kit only parses them (JSON.parse,
// no host objects), a file over 1 MB is refused, and a kit call that runs past 2 s is interrupted and
// counts as failed. Without a kit there are no presets, no resolved colours (the window keeps its
// adaptive colours), no warnings; imports answer "That file couldn’t be read." and exports write
// nothing. An undecodable "savedThemes" is copied to "savedThemes.unreadable" before anything can
// write over it.
class CustomThemeStore : public QObject
{
    Q_OBJECT
public:
    static inline const QString kitResource = QStringLiteral(":/themekit.js");
    static inline const QString kitGlobal = QStringLiteral("VornhelmThemeKit");
    static constexpr std::chrono::milliseconds kitTimeLimit {2000};
    static constexpr qint64 largestThemeFile = 1024 * 1024;
    static inline const QStringList partIDs {QStringLiteral("panels"), QStringLiteral("sessions"),
                                             QStringLiteral("commands"), QStringLiteral("buttonbar"),
                                             QStringLiteral("compose")};

    struct Services
    {
        Defaults* defaults = nullptr;
        // The kit; the compiled-in one when empty. Null or not loaded: no kit.
        std::function<std::unique_ptr<ResourceScript>()> makeKit;
        // Sets the look of the whole application (applyAppAppearance).
        std::function<void(AppAppearance)> applyLook;
        // The file choosers of Import… and Export…; none (or an empty hook) is a cancel.
        std::function<std::optional<QString>()> chooseImportFile;
        std::function<std::optional<QString>(const QString& proposedName)> chooseExportFile;
    };

    explicit CustomThemeStore(Services services, QObject* parent = nullptr);
    ~CustomThemeStore() override;

    Services& services() { return m_services; }

    const CustomTheme& theme() const { return m_theme; }
    // Every assignment resolves the colours again.
    void setTheme(const CustomTheme& theme);
    const QMap<QString, PartColors>& resolved() const { return m_resolved; }
    const QList<CustomTheme>& saved() const { return m_saved; }
    // Every assignment is stored under "savedThemes".
    void setSaved(const QList<CustomTheme>& saved);

    bool hasKit() const;
    // VornhelmThemeKit.method(args) as text; none without a kit, on a throw or past the limit.
    std::optional<QString> callKit(const QString& method, const QStringList& args = {});
    // The JSON of `theme`.
    QString themeJSON() const;
    // Asked of the kit at every call; empty on any failure.
    QList<CustomTheme> presets();
    // The theme as the kit keeps it; unchanged on any failure.
    CustomTheme normalize(const CustomTheme& theme);
    QStringList warnings();
    void resolve();
    // Makes a theme the one in use: normalised, stored under "customTheme", the look "custom".
    void apply(const CustomTheme& theme);
    // The message for the user, or none when the file's theme became the current one.
    std::optional<QString> importFileText(const QString& fileText);

    // Import…: the chosen file read (at most 1 MB, UTF-8) and imported. The message line's text:
    // "Imported “NAME”." or why not; none when cancelled or not text.
    std::optional<QString> importThemeFile();
    // Export…: the kit's file text of the current theme written atomically to the chosen file.
    // None when cancelled or written; else the message ("Export failed" or the write error).
    std::optional<QString> exportThemeFile();
    // The export's proposed file name: "/" becomes "-", control characters and a leading "." go;
    // "Untitled.vorntheme" when nothing is left.
    static QString proposedExportName(const QString& themeName);

    // The "panels" accent (the custom look's tint); none while "panels" is not resolved.
    std::optional<QColor> accentColor() const;
    // Whether "panels" is dark; true while it is not resolved.
    bool isDark() const;

Q_SIGNALS:
    void themeChanged();
    void resolvedChanged();
    void savedChanged();

private:
    Services m_services;
    std::unique_ptr<ResourceScript> m_kit;
    CustomTheme m_theme;
    QMap<QString, PartColors> m_resolved;
    QList<CustomTheme> m_saved;
};
