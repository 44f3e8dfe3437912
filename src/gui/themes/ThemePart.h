#pragma once

#include "core/themes/AppAppearance.h"
#include "core/themes/CustomThemeStore.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

class Defaults;

// Paints one part of the window ("sessions", "commands", "buttonbar", "compose") with the custom
// theme: in the custom look, when the theme resolves the part, the widget gets a dark or light
// palette in the part's colours and, with `fillBackground`, the part's background behind it. In
// every other case the widget takes the application's palette again.
//
// Main thread. A child of the widget; it follows the "appearance" setting and the store's resolved
// colours. The defaults and the store outlive it.
class ThemePart : public QObject
{
    Q_OBJECT
public:
    // Without a store, the application's custom look (AppChrome::customLook), taken when the custom
    // look is first chosen.
    ThemePart(QWidget* widget, const QString& part, bool fillBackground, Defaults& defaults,
              CustomThemeStore* store = nullptr);

    // The palette for the part's colours.
    static QPalette paletteFor(const PartColors& colors, bool fillBackground);
    // The part's colours when the custom look is chosen and the theme resolves the part.
    static std::optional<PartColors> customColors(const Defaults& defaults, CustomThemeStore* store,
                                                  const QString& part);

    QString part() const { return m_part; }
    bool fillBackground() const { return m_fill; }
    // Paints the widget from the current look and colours.
    void apply();

private:
    QPointer<QWidget> m_widget;
    QString m_part;
    bool m_fill;
    Defaults& m_defaults;
    CustomThemeStore* m_store;
    bool m_watching = false;
    bool m_painted = false;
    bool m_ownAutoFill = false;
};
