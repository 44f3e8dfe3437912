#include "core/commands/Templates.h"

#include "core/model/TextTrim.h"
#include "core/platform/Defaults.h"
#include "core/platform/SettingKeys.h"

#include <QRegularExpression>
#include <QVariantMap>

namespace {

const QString& valuesKey = settingKeys::templateValues.name;

// A name starts with an ASCII letter, then up to 30 word characters (Unicode letters, marks,
// decimal digits, connector punctuation), spaces or hyphens.
const QRegularExpression& blankPattern()
{
    static const QRegularExpression blank(
        QStringLiteral("\\{([A-Za-z][\\p{L}\\p{M}\\p{Nd}\\p{Pc} -]{0,30})\\}"));
    return blank;
}

QString uuidText(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

} // namespace

QStringList templateBlankNames(QStringView text)
{
    if (!blankPattern().isValid())
        return {};
    QStringList names;
    for (const QRegularExpressionMatch& match : blankPattern().globalMatch(text.toString())) {
        const QString name = match.captured(1);
        if (name == QLatin1String("username") || name == QLatin1String("host")
            || name == QLatin1String("password"))
            continue;
        if (!names.contains(name))
            names.append(name);
    }
    return names;
}

QString fillTemplateBlanks(QStringView text, const QHash<QString, QString>& values)
{
    const QString original = text.toString();
    QString filled;
    qsizetype from = 0;
    for (const QRegularExpressionMatch& match : blankPattern().globalMatch(original)) {
        const auto value = values.constFind(match.captured(1));
        if (value == values.constEnd())
            continue;
        filled += QStringView(original).sliced(from, match.capturedStart() - from);
        filled += text::trimHorizontal(*value);
        from = match.capturedEnd();
    }
    filled += QStringView(original).sliced(from);
    return filled;
}

bool isTemplateBlankName(QStringView text)
{
    // \z, not $: a name followed by a line break is no name.
    static const QRegularExpression name(
        QStringLiteral("\\A[A-Za-z][\\p{L}\\p{M}\\p{Nd}\\p{Pc} -]{0,30}\\z"));
    return name.match(text.toString()).hasMatch();
}

bool hasEmptyTemplateBlank(QStringView text)
{
    static const QRegularExpression empty(QStringLiteral("\\{\\s*\\}"));
    return empty.match(text.toString()).hasMatch();
}

QHash<QString, QString> loadTemplateValues(const Defaults& defaults, const QUuid& commandID)
{
    const QVariant entry = defaults.object(valuesKey).toMap().value(uuidText(commandID));
    if (entry.typeId() != QMetaType::QVariantMap)
        return {};
    QHash<QString, QString> values;
    const QVariantMap map = entry.toMap();
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        if (it.value().typeId() != QMetaType::QString)
            return {};
        values.insert(it.key(), it.value().toString());
    }
    return values;
}

void saveTemplateValues(Defaults& defaults, const QUuid& commandID, const QHash<QString, QString>& values)
{
    const QVariant stored = defaults.object(valuesKey);
    QVariantMap all = stored.typeId() == QMetaType::QVariantMap ? stored.toMap() : QVariantMap();
    QVariantMap entry;
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        entry.insert(it.key(), it.value());
    all.insert(uuidText(commandID), entry);
    defaults.set(valuesKey, all);
}
