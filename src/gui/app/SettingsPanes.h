#pragma once

#include <QHash>
#include <QList>
#include <QString>

#include <functional>

class QWidget;

// What the settings window may show: its six tabs, in order, and for each tag the factory of its
// pane once the feature that owns the pane has registered it. Features also place sections into a
// pane of another (the wait clock's section in General) through named slots. A tab whose pane
// nobody registered is left out of the window.
//
// Main thread. The application object holds one and registers the panes of the features it builds;
// tests build their own.
class SettingsPanes
{
public:
    struct Tab
    {
        QString tag;
        QString title;
        // The design's symbol name (gui/platform/Symbols).
        QString symbol;
    };
    // "general", "logging", "colors", "font", "fun", "about", in this order.
    static const QList<Tab>& tabs();

    // Makes a new pane or section widget, parentless; the window takes it.
    using Factory = std::function<QWidget*()>;

    // A tag that is not among tabs() is refused (false).
    bool registerPane(const QString& tag, Factory make);
    bool hasPane(const QString& tag) const { return m_panes.contains(tag); }
    QWidget* makePane(const QString& tag) const;
    // The tags of the registered panes, in tab order.
    QStringList shownTags() const;

    // The slot of the General pane for the wait clock's section ("Wait Clock").
    static inline const QString waitClockSection = QStringLiteral("waitClock");
    // The sections of the Break & Holidays pane, in this order (FunSettings::sections).
    static inline const QString breakTimeSection = QStringLiteral("breakTime");
    static inline const QString holidaySection = QStringLiteral("holidays");
    void registerSection(const QString& slot, Factory make);
    // Null when no feature filled the slot.
    QWidget* makeSection(const QString& slot) const;

private:
    QHash<QString, Factory> m_panes;
    QHash<QString, Factory> m_sections;
};
