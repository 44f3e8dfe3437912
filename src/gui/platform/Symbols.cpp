/*
 * Turns symbol names into icons and single-colour pixmaps. A name is looked up in a table of theme
 * icon names, then among the drawings in the resources. The pixmap function paints that icon,
 * recolours it and keeps the result in Qt's global pixmap cache, and the coloured icon is
 * assembled from several such pixmaps. An unknown symbol ends as an empty icon or a fully
 * transparent pixmap, not as an error.
 */
#include "gui/platform/Symbols.h"

#include <QFile>
#include <QHash>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>

#include <algorithm>
#include <cmath>

namespace {

// Freedesktop icon names, in order of preference.
const QHash<QString, QStringList>& themeNames()
{
    // Built once, on the first call. Several symbols may share a theme name, as "folder" and
    // "folder.fill" do.
    static const QHash<QString, QStringList> names {
        {"plus", {"list-add"}},
        {"bolt.fill", {"network-transmit-receive"}},
        {"list.bullet", {"view-list-symbolic", "view-list"}},
        {"xmark", {"window-close-symbolic", "window-close"}},
        {"checkmark", {"object-select-symbolic", "object-select"}},
        {"folder", {"folder"}},
        {"folder.fill", {"folder"}},
        {"folder.badge.gearshape", {"folder-remote"}},
        {"globe", {"applications-internet", "web-browser"}},
        {"lock.shield", {"security-high"}},
        {"network", {"network-wired"}},
        {"point.3.connected.trianglepath.dotted", {"network-workgroup"}},
        {"cable.connector", {"network-wired"}},
        {"terminal", {"utilities-terminal"}},
        {"display", {"video-display"}},
        {"rectangle.on.rectangle", {"preferences-desktop-remote-desktop"}},
        {"doc.on.clipboard", {"edit-paste"}},
        {"star.fill", {"starred", "emblem-favorite"}},
        {"clock", {"document-open-recent"}},
        {"folder.badge.plus", {"folder-new"}},
        {"pencil", {"document-edit"}},
        {"arrow.left.arrow.right", {"object-flip-horizontal"}},
        {"exclamationmark.triangle.fill", {"dialog-warning"}},
        {"minus.circle", {"list-remove"}},
        {"magnifyingglass", {"edit-find-symbolic", "edit-find"}},
        {"xmark.circle.fill", {"edit-clear-symbolic", "edit-clear"}},
        {"chevron.right", {"go-next-symbolic"}},
        {"chevron.left", {"go-previous-symbolic"}},
        {"lock.trianglebadge.exclamationmark", {"security-low"}},
        {"cup.and.saucer", {"application-x-java"}},
        {"text.alignleft", {"format-justify-left-symbolic", "format-justify-left"}},
        {"arrow.clockwise", {"view-refresh"}},
        {"trash", {"user-trash-symbolic", "user-trash"}},
        {"record.circle", {"media-record"}},
        {"record.circle.fill", {"media-record"}},
        {"gearshape", {"preferences-system"}},
        {"doc.text", {"text-x-generic"}},
        {"textformat", {"preferences-desktop-font"}},
        {"info.circle", {"help-about"}},
        {"minus", {"list-remove"}},
        {"play.fill", {"media-playback-start"}},
        {"stop.fill", {"media-playback-stop"}},
    };
    return names;
}

} // namespace

QIcon symbolIcon(const QString& symbol)
{
    // A symbol missing from the table yields an empty list and goes straight to the drawing. For
    // "xmark" the order is window-close-symbolic, window-close, then :/icons/xmark.svg.
    for (const QString& name : themeNames().value(symbol))
        if (QIcon::hasThemeIcon(name))
            return QIcon::fromTheme(name);
    const QString drawn = QStringLiteral(":/icons/%1.svg").arg(symbol);
    if (QFile::exists(drawn))
        return QIcon(drawn);
    return {};
}

QPixmap symbolPixmap(const QString& symbol, double size, const QColor& color, qreal devicePixelRatio)
{
    // Size in device pixels, at least 1 so that the pixmap is never null: 16 points at a ratio of
    // 1.5 give 24.
    const int pixels = std::max(1, int(std::lround(size * devicePixelRatio)));
    // Views draw their symbols in every paint: finding the icon and rendering its SVG each time
    // was a sixth of the work of repainting a main window.
    const QString key = QStringLiteral("symbol:%1:%2:%3:%4")
                            .arg(symbol)
                            .arg(pixels)
                            .arg(color.rgba(), 0, 16)
                            .arg(devicePixelRatio);
    QPixmap pixmap;
    if (QPixmapCache::find(key, &pixmap))
        return pixmap;
    pixmap = QPixmap(pixels, pixels);
    // A new pixmap has undefined content, and the recolouring below depends on the alpha of what
    // is already there.
    pixmap.fill(Qt::transparent);
    {
        QPainter painter(&pixmap);
        symbolIcon(symbol).paint(&painter, QRect(0, 0, pixels, pixels));
        // SourceIn keeps the colour only where the icon left alpha, so the shape and its soft
        // edges survive while the icon's own colours are replaced.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(pixmap.rect(), color);
    }
    // Set after painting, when the painter is gone: until then the coordinates are plain device
    // pixels, matching the rectangles used above.
    pixmap.setDevicePixelRatio(devicePixelRatio);
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}

QIcon symbolIcon(const QString& symbol, const QColor& color)
{
    QIcon icon;
    // Drawn at a ratio of 1, so each side is also the pixel size; QIcon picks among them for the
    // size asked for.
    for (int side : {16, 24, 32, 48})
        icon.addPixmap(symbolPixmap(symbol, side, color));
    return icon;
}
