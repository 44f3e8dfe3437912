#pragma once

#include "core/themes/AppAppearance.h"

#include <QProxyStyle>

// The application's widget style: Fusion, which follows the palette on every desktop, with the
// tooltip delay taken from the launch setting. Owned by QApplication once installed. Main thread.
class AppStyle : public QProxyStyle
{
    Q_OBJECT
public:
    explicit AppStyle(int toolTipDelayMs);

    int styleHint(StyleHint hint, const QStyleOption* option = nullptr, const QWidget* widget = nullptr,
                  QStyleHintReturn* returnData = nullptr) const override;
    // The toolbar extension arrows and the clear button of text fields are the base style's, made
    // when first drawn: making them reads Qt's PNG files in a way that loads every image format
    // plugin, for buttons that show only when a toolbar is too narrow or a field holds text.
    QIcon standardIcon(StandardPixmap standardIcon, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;

private:
    int m_toolTipDelayMs;
};

// Sets the look of the whole application at once: a light or dark palette, or the desktop's own. The
// custom look is dark or light as the custom theme's panels are; a change of its colours alone
// (the same palette) is announced to every widget as a palette change, so that views paint again.
void applyAppAppearance(AppAppearance look);

// The application's dark palette and the style's light one.
QPalette darkAppPalette();
QPalette lightAppPalette();
