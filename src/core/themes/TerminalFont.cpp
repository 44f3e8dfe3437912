#include "core/themes/TerminalFont.h"

#include "core/platform/Defaults.h"
#include "core/platform/FontPoints.h"
#include "core/platform/SettingKeys.h"

#include <QFontDatabase>
#include <QFontInfo>

#include <cmath>
#include <optional>

namespace {

QFont::Weight qtWeight(int weight)
{
    if (weight >= 600)
        return QFont::DemiBold;
    if (weight >= 500)
        return QFont::Medium;
    return QFont::Normal;
}

// The upright style of `family` whose weight is exactly `weight`, if the family has one. Oblique
// styles ("DejaVu Sans Mono Oblique") are not italic to the font database, so the font's own style
// is asked.
std::optional<QString> styleWithWeight(const QString& family, QFont::Weight weight)
{
    for (const QString& style : QFontDatabase::styles(family))
        if (QFontDatabase::weight(family, style) == weight
            && QFontDatabase::font(family, style, 12).style() == QFont::StyleNormal)
            return style;
    return std::nullopt;
}

QFont fromStyle(const QString& family, const QString& style, double size)
{
    QFont font = QFontDatabase::font(family, style, 12);
    font.setPointSizeF(qtPointSize(size));
    return font;
}

} // namespace

int terminalFontWeight(const Defaults& defaults)
{
    const qint64 weight = defaults.integer(settingKeys::fontWeight.name);
    return weight == 400 || weight == 500 || weight == 600 ? int(weight)
                                                           : int(settingKeys::fontWeight.fallback);
}

QFont terminalFont(const QString& family, double pointSize, const Defaults& defaults)
{
    const double size = std::isfinite(pointSize) && pointSize > 4 ? pointSize : 13.0;
    const QFont::Weight weight = qtWeight(terminalFontWeight(defaults));

    if (!family.isEmpty()) {
        if (QFontDatabase::hasFamily(family)) {
            // The member at the requested weight, else the regular member, else the closest Qt finds.
            if (const auto style = styleWithWeight(family, weight))
                return fromStyle(family, *style, size);
            if (const auto style = styleWithWeight(family, QFont::Normal))
                return fromStyle(family, *style, size);
            QFont font(family);
            font.setPointSizeF(qtPointSize(size));
            font.setWeight(weight);
            return font;
        }
        // A full font name such as "DejaVu Sans Mono Bold": family and style joined by a blank.
        for (const QString& f : QFontDatabase::families()) {
            if (!family.startsWith(f + QLatin1Char(' '), Qt::CaseInsensitive))
                continue;
            for (const QString& style : QFontDatabase::styles(f))
                if (QString::compare(f + QLatin1Char(' ') + style, family, Qt::CaseInsensitive) == 0)
                    return fromStyle(f, style, size);
        }
    }

    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(qtPointSize(size));
    font.setWeight(weight);
    return font;
}

const QStringList& monospacedFontFamilies()
{
    static const QStringList families = [] {
        QStringList list;
        for (const QString& family : QFontDatabase::families()) {
            if (QFontDatabase::styles(family).isEmpty())
                continue;
            // Generic names such as "Monospace" stand for another family; the pickers offer the
            // system's fixed-pitch font as an entry of its own.
            if (QFontDatabase::isFixedPitch(family) && QFontInfo(QFont(family)).family() == family)
                list.append(family);
        }
        return list;
    }();
    return families;
}
