#pragma once

#include "core/themes/Theme.h"

#include <QColor>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class Defaults;
class ThemeStore;
class WaitScheduler;

// A picked colour as 0xRRGGBB: converted to sRGB, each channel rounded and clamped to 0…255; black
// when the colour cannot be converted. Opacity is dropped.
quint32 rgbFromColor(const QColor& color);
// 0xRRGGBB as an opaque sRGB colour.
QColor colorFromRGB(quint32 rgb);

// The Terminal Colors settings pane without its widgets: the selected scheme, its working copy and
// the name field, and what the pane's buttons and colour wells do.
//
// Main thread. Schemes change only through the store, the scheme of new sessions only through
// "defaultTheme", open tabs only through the hooks. Colour edits re-colour the tabs at once but write
// "color-schemes.json" at most every `writeInterval` ms (the last value always), and at once when the
// state ends or the application quits; every other change saves at once, as the store does.
class SchemeSettingsState : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 writeInterval = 250;

    struct Services
    {
        Defaults* defaults = nullptr;
        ThemeStore* store = nullptr;
        std::shared_ptr<WaitScheduler> clock;
        // The tab the user works in (the active window's selected tab) and all open tabs.
        std::function<bool()> hasCurrentTab;
        std::function<bool()> hasTabs;
        std::function<void(const QString& scheme)> setCurrentTabTheme;
        std::function<void(const QString& scheme)> setAllTabsTheme;
        // Writes the store's file (the store's own writeFile when empty).
        std::function<void()> writeSchemes;
    };

    enum class MainColor {
        foreground,
        background,
        cursor,
        selection
    };

    explicit SchemeSettingsState(Services services, QObject* parent = nullptr);
    ~SchemeSettingsState() override;

    QString selected() const { return m_selected; }
    QString defaultName() const { return m_defaultName; }
    const Theme& draft() const { return m_draft; }
    QString nameText() const { return m_nameText; }
    std::optional<QString> nameError() const { return m_nameError; }

    // The scheme the sample shows: the built-in of `selected`, else the working copy.
    Theme shownTheme() const;
    // The editor is shown exactly while the shown scheme is not built-in.
    bool shownIsBuiltIn() const;
    bool canApplyToCurrentTab() const;
    bool canApplyToAllTabs() const;
    // "Rename" is enabled while the field differs from the working copy's name.
    bool canRename() const { return m_nameText != m_draft.name; }

    void setNameText(const QString& text);
    void selectScheme(const QString& name);
    // A row click: selects and gives the scheme to the tab the user works in.
    void chooseScheme(const QString& name);
    void duplicateScheme();
    void deleteSelectedScheme();
    void renameScheme();
    void useForNewSessions();
    void applyToCurrentTab();
    void applyToAllTabs();
    void setMainColor(MainColor which, const QColor& color);
    // Index 0-7 the normal colours, 8-15 the bright ones.
    void setAnsiColor(int index, const QColor& color);
    // Writes a pending colour edit now.
    void flush();

Q_SIGNALS:
    void changed();

private:
    void editDraft(const std::function<void(Theme&)>& edit);
    void scheduleWrite();
    void writeNow();

    Services m_services;
    QString m_selected;
    QString m_defaultName;
    Theme m_draft;
    QString m_nameText;
    std::optional<QString> m_nameError;
    bool m_dirty = false;
    quint64 m_writeTask = 0;
    std::optional<QDateTime> m_lastWrite;
};
