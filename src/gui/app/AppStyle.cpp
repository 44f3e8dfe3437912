#include "gui/app/AppStyle.h"

#include "core/themes/CustomThemeStore.h"
#include "gui/themes/AppChrome.h"

#include <QApplication>
#include <QIconEngine>
#include <QPalette>
#include <QPointer>
#include <QStyleFactory>
#include <QStyleOption>
#include <QWidget>

#include <optional>

namespace {

// An icon of a style, asked of it when first drawn or measured, with the layout direction it
// was asked for in.
class LateStandardIcon : public QIconEngine
{
public:
    LateStandardIcon(QStyle* style, QStyle::StandardPixmap which, Qt::LayoutDirection direction)
        : m_style(style)
        , m_which(which)
        , m_direction(direction)
    { }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().pixmap(size, 1.0, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        return icon().pixmap(size / scale, scale, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return icon().availableSizes(mode, state);
    }
    QString iconName() override { return icon().name(); }
    // Qt's own pictures, compiled into it: not null, without making them to tell.
    bool isNull() override { return false; }
    QString key() const override { return QStringLiteral("LateStandardIcon"); }
    QIconEngine* clone() const override { return new LateStandardIcon(*this); }

private:
    QIcon& icon()
    {
        if (!m_icon) {
            QStyleOption option;
            option.direction = m_direction;
            // A style replaced since: the application's, which makes the same arrows.
            QStyle* style = m_style ? m_style.data() : QApplication::style();
            m_icon = style->standardIcon(m_which, &option);
        }
        return *m_icon;
    }

    QPointer<QStyle> m_style;
    QStyle::StandardPixmap m_which;
    Qt::LayoutDirection m_direction;
    std::optional<QIcon> m_icon;
};

} // namespace

QPalette darkAppPalette()
{
    QPalette palette;
    const QColor window(0x2B, 0x2B, 0x2E);
    const QColor base(0x1E, 0x1E, 0x1E);
    const QColor text(0xE6, 0xE6, 0xE6);
    const QColor dimmed(0x80, 0x80, 0x85);
    const QColor accent(0x3D, 0x8B, 0xF2);
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::AlternateBase, QColor(0x26, 0x26, 0x29));
    palette.setColor(QPalette::ToolTipBase, QColor(0x3A, 0x3A, 0x3E));
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::PlaceholderText, dimmed);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, QColor(0x3A, 0x3A, 0x3E));
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::BrightText, Qt::white);
    palette.setColor(QPalette::Light, QColor(0x48, 0x48, 0x4D));
    palette.setColor(QPalette::Midlight, QColor(0x3F, 0x3F, 0x44));
    palette.setColor(QPalette::Mid, QColor(0x30, 0x30, 0x34));
    palette.setColor(QPalette::Dark, QColor(0x18, 0x18, 0x1A));
    palette.setColor(QPalette::Shadow, Qt::black);
    palette.setColor(QPalette::Highlight, accent);
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Link, accent.lighter(120));
    palette.setColor(QPalette::LinkVisited, QColor(0xA3, 0x7B, 0xF2));
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, dimmed);
    palette.setColor(QPalette::Disabled, QPalette::Highlight, QColor(0x50, 0x50, 0x55));
    return palette;
}

QPalette lightAppPalette()
{
    return QApplication::style()->standardPalette();
}

AppStyle::AppStyle(int toolTipDelayMs)
    : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion")))
    , m_toolTipDelayMs(toolTipDelayMs)
{ }

int AppStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                        QStyleHintReturn* returnData) const
{
    if (hint == SH_ToolTip_WakeUpDelay)
        return m_toolTipDelayMs;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

QIcon AppStyle::standardIcon(StandardPixmap standardIcon, const QStyleOption* option,
                             const QWidget* widget) const
{
    if (standardIcon != SP_ToolBarHorizontalExtensionButton
        && standardIcon != SP_ToolBarVerticalExtensionButton && standardIcon != SP_LineEditClearButton)
        return QProxyStyle::standardIcon(standardIcon, option, widget);
    // The direction the base style would read: the option's, else the application's.
    const Qt::LayoutDirection direction = option ? option->direction : QGuiApplication::layoutDirection();
    return QIcon(new LateStandardIcon(baseStyle(), standardIcon, direction));
}

void applyAppAppearance(AppAppearance look)
{
    // The look applied last: the custom look applied again is an edit of its colours.
    static std::optional<AppAppearance> applied;
    const bool colorsOnly = applied == look;
    applied = look;
    const bool custom = look == AppAppearance::custom;
    const QPalette before = QApplication::palette();
    const CustomThemeStore* customLook = custom ? AppChrome::customLook() : nullptr;
    switch (systemAppearanceFor(look, !customLook || customLook->isDark())) {
    case SystemAppearance::dark:
        QApplication::setPalette(darkAppPalette());
        break;
    case SystemAppearance::light:
        QApplication::setPalette(lightAppPalette());
        break;
    case SystemAppearance::followSystem:
        // An empty palette hands the colours back to the desktop's theme.
        QApplication::setPalette(QPalette());
        break;
    }
    // The custom theme's colours changed but not the palette: the views painting with them still
    // repaint. While the theme is edited, only those (every widget would repaint both windows whole
    // at every keystroke); when the look has just become custom, every widget.
    if (custom && QApplication::palette() == before && colorsOnly) {
        AppChrome::announceCustomColors();
    } else if (custom && QApplication::palette() == before) {
        for (QWidget* widget : QApplication::allWidgets()) {
            QEvent changed(QEvent::PaletteChange);
            QCoreApplication::sendEvent(widget, &changed);
        }
    }
}
