/*
 * Holds the current custom theme and the saved list, and puts the kit's answers to use. Themes and
 * replies cross to the kit as JSON text through callKit, and each caller chooses its own fallback
 * when no usable reply comes back. Changes of the theme pass through setTheme, which resolves the
 * part colours and then signals. Editing and importing change only the theme in memory; apply is
 * what writes it to the settings and switches the look.
 */
#include "core/themes/CustomThemeStore.h"

#include "core/platform/AtomicFile.h"
#include "core/platform/Defaults.h"
#include "core/platform/ResourceScript.h"
#include "core/platform/SettingKeys.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStringDecoder>

namespace {

const QString& customThemeKey = settingKeys::customTheme.name;
const QString& savedThemesKey = settingKeys::savedThemes.name;
const QString& unreadableKey = settingKeys::savedThemesUnreadable.name;
const QString& appearanceKey = settingKeys::appearance.name;
const QString unreadableFile = QStringLiteral("That file couldn’t be read.");

// One undecodable entry fails the whole list. An empty array is a valid, empty list and not none,
// a difference the constructor relies on when it decides whether to keep the stored data aside. It
// serves the kit's presets as well.
std::optional<QList<CustomTheme>> decodeList(const QByteArray& text)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray())
        return std::nullopt;
    QList<CustomTheme> list;
    for (const QJsonValue& value : doc.array()) {
        const auto theme = CustomTheme::fromJson(value);
        if (!theme)
            return std::nullopt;
        list.append(*theme);
    }
    return list;
}

// The member "theme" of a kit reply, decoded; none for an "error" reply or anything else.
std::optional<CustomTheme> themeOfReply(const std::optional<QString>& reply)
{
    if (!reply)
        return std::nullopt;
    // Text that does not parse gives an empty object, which has no "theme", so it ends as none
    // without a separate check.
    const QJsonObject o = QJsonDocument::fromJson(reply->toUtf8()).object();
    if (o.value(QStringLiteral("error")).isString())
        return std::nullopt;
    return CustomTheme::fromJson(o.value(QStringLiteral("theme")));
}

} // namespace

CustomThemeStore::CustomThemeStore(Services services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
{
    // The kit comes first because presets() and resolve() below call it. The hook may return null,
    // which hasKit() treats as no kit.
    m_kit = m_services.makeKit ? m_services.makeKit()
                               : ResourceScript::fromResource(kitResource, kitGlobal, kitTimeLimit);
    // `defaults` is dereferenced unchecked, so the services must carry a valid pointer that
    // outlives the store; the function hooks may be empty.
    Defaults& defaults = *m_services.defaults;
    if (const auto stored = defaults.data(savedThemesKey)) {
        if (const auto list = decodeList(*stored))
            m_saved = *list;
        else
            // Kept aside: the next change of the list writes over the key.
            defaults.set(unreadableKey, *stored);
    }
    std::optional<CustomTheme> theme;
    if (const auto stored = defaults.data(customThemeKey))
        theme = CustomTheme::fromJsonText(*stored);
    // Without a usable stored theme the kit's first preset is taken, and without presets a
    // default-constructed theme, which has no parts.
    if (!theme) {
        const QList<CustomTheme> kitPresets = presets();
        theme = kitPresets.isEmpty() ? CustomTheme() : kitPresets.first();
    }
    // Set directly rather than through setTheme, so construction does not emit themeChanged.
    m_theme = *theme;
    resolve();
}

// Defined here because the header only declares ResourceScript, and destroying the unique_ptr
// needs the complete type.
CustomThemeStore::~CustomThemeStore() = default;

void CustomThemeStore::setTheme(const CustomTheme& theme)
{
    m_theme = theme;
    // Resolving comes before the signal, so a listener to themeChanged already reads the outcome.
    // If the colours differ, resolvedChanged therefore arrives first.
    resolve();
    Q_EMIT themeChanged();
}

void CustomThemeStore::setSaved(const QList<CustomTheme>& saved)
{
    m_saved = saved;
    QJsonArray array;
    for (const CustomTheme& theme : m_saved)
        array.append(theme.toJson());
    m_services.defaults->set(savedThemesKey, QJsonDocument(array).toJson(QJsonDocument::Compact));
    Q_EMIT savedChanged();
}

bool CustomThemeStore::hasKit() const
{
    return m_kit && m_kit->isLoaded();
}

std::optional<QString> CustomThemeStore::callKit(const QString& method, const QStringList& args)
{
    if (!hasKit())
        return std::nullopt;
    QJSValueList values;
    for (const QString& arg : args)
        values.append(QJSValue(arg));
    const auto result = m_kit->call(method, values);
    // The kit answers in texts; anything else would run script code to become one.
    if (!result || !result->isString())
        return std::nullopt;
    return result->toString();
}

QString CustomThemeStore::themeJSON() const
{
    return QString::fromUtf8(m_theme.toJsonText());
}

QList<CustomTheme> CustomThemeStore::presets()
{
    const auto reply = callKit(QStringLiteral("presetsJSON"));
    if (!reply)
        return {};
    return decodeList(reply->toUtf8()).value_or(QList<CustomTheme>());
}

CustomTheme CustomThemeStore::normalize(const CustomTheme& theme)
{
    // An "error" reply also ends in the fallback, so the caller gets its own theme back and is not
    // told of the refusal.
    return themeOfReply(callKit(QStringLiteral("fromFileJSON"), {QString::fromUtf8(theme.toJsonText())}))
        .value_or(theme);
}

QStringList CustomThemeStore::warnings()
{
    const auto reply = callKit(QStringLiteral("warningsJSON"), {themeJSON()});
    if (!reply)
        return {};
    const QJsonDocument doc = QJsonDocument::fromJson(reply->toUtf8());
    QStringList out;
    // A single entry that is not text discards the list. An empty result can thus mean no
    // warnings, no kit or a malformed reply.
    for (const QJsonValue& value : doc.array()) {
        if (!value.isString())
            return {};
        out.append(value.toString());
    }
    return out;
}

void CustomThemeStore::resolve()
{
    const auto reply = callKit(QStringLiteral("resolveJSON"), {themeJSON()});
    if (!reply)
        return;
    const QJsonDocument doc = QJsonDocument::fromJson(reply->toUtf8());
    if (!doc.isObject())
        return;
    const QJsonObject top = doc.object();
    // The new map is built aside and swapped in at the end. Each early return therefore leaves the
    // previously resolved colours whole, never a mixture of two themes.
    QMap<QString, PartColors> next;
    for (auto it = top.begin(); it != top.end(); ++it) {
        if (!it.value().isObject())
            return;
        const QJsonObject o = it.value().toObject();
        auto colour = [&o](const char* key) {
            const QJsonValue v = o.value(QLatin1String(key));
            // A colour that is missing or not a text becomes black and does not fail the part.
            return parseCSSColor(v.isString() ? v.toString() : QStringLiteral("#000000"));
        };
        PartColors part;
        const QJsonValue dark = o.value(QStringLiteral("dark"));
        part.dark = dark.isBool() ? dark.toBool() : true;
        part.background = colour("background");
        part.panel = colour("panel");
        part.panel2 = colour("panel2");
        part.field = colour("field");
        part.line = colour("line");
        part.text = colour("text");
        part.muted = colour("muted");
        part.accent = colour("accent");
        part.hover = colour("hover");
        part.selected = colour("selected");
        next.insert(it.key(), part);
    }
    // Equal colours end here without a signal, so an edit that changes only the theme's name, for
    // example, need not cause a repaint.
    if (next == m_resolved)
        return;
    m_resolved = next;
    Q_EMIT resolvedChanged();
}

void CustomThemeStore::apply(const CustomTheme& theme)
{
    // Must come first: the text stored next is taken from m_theme, which now holds the normalised
    // theme and not the argument.
    setTheme(normalize(theme));
    m_services.defaults->set(customThemeKey, m_theme.toJsonText());
    m_services.defaults->set(appearanceKey, QStringLiteral("custom"));
    // Runs after both settings are written, so a hook that reads them finds the new theme and the
    // "custom" look.
    if (m_services.applyLook)
        m_services.applyLook(AppAppearance::custom);
}

// Unpacks the reply itself instead of using themeOfReply, because the kit's error text has to
// reach the user. The current theme is replaced only after everything decoded, so a failed import
// leaves it as it was.
std::optional<QString> CustomThemeStore::importFileText(const QString& fileText)
{
    const auto reply = callKit(QStringLiteral("fromFileJSON"), {fileText});
    if (!reply)
        return unreadableFile;
    const QJsonDocument doc = QJsonDocument::fromJson(reply->toUtf8());
    if (!doc.isObject())
        return unreadableFile;
    const QJsonObject o = doc.object();
    if (const QJsonValue error = o.value(QStringLiteral("error")); error.isString())
        return error.toString();
    const auto theme = CustomTheme::fromJson(o.value(QStringLiteral("theme")));
    if (!theme)
        return unreadableFile;
    setTheme(*theme);
    return std::nullopt;
}

std::optional<QString> CustomThemeStore::importThemeFile()
{
    const auto path = m_services.chooseImportFile ? m_services.chooseImportFile() : std::nullopt;
    if (!path)
        return std::nullopt;
    QFile file(*path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    if (file.size() > largestThemeFile)
        return tr("That file is too large for a theme.");
    // Asks for one byte more than allowed, so a file that grew after the size check, or whose size
    // was reported too small, is still noticed. Exactly 1048576 bytes pass.
    const QByteArray bytes = file.read(largestThemeFile + 1);
    if (bytes.size() > largestThemeFile)
        return tr("That file is too large for a theme.");
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    // A message here means failure. Without one, m_theme is already the imported theme, and its
    // name goes into the confirmation.
    if (const auto message = importFileText(text))
        return message;
    return tr("Imported “%1”.").arg(m_theme.name);
}

std::optional<QString> CustomThemeStore::exportThemeFile()
{
    const auto path = m_services.chooseExportFile
        ? m_services.chooseExportFile(proposedExportName(m_theme.name))
        : std::nullopt;
    if (!path)
        return std::nullopt;
    // The kit is asked before the file is touched, so a failure at this point leaves an existing
    // file alone.
    const auto text = callKit(QStringLiteral("toFileJSON"), {themeJSON()});
    // No kit text: nothing is written over what the file held.
    if (!text || text->isEmpty())
        return tr("Export failed");
    QString error;
    if (!writeFileAtomically(*path, text->toUtf8(), &error))
        return error.isEmpty() ? tr("Export failed") : error;
    return std::nullopt;
}

QString CustomThemeStore::proposedExportName(const QString& themeName)
{
    QString name;
    for (const QChar c : themeName) {
        if (c == QLatin1Char('/'))
            name.append(QLatin1Char('-'));
        else if (c.category() != QChar::Other_Control)
            name.append(c);
    }
    // Runs after the loop so that a dot uncovered by a removed control character is caught too.
    // All leading dots go: "../a" becomes "..-a" and then "-a.vorntheme", while "..." leaves
    // nothing and takes the fallback name.
    while (name.startsWith(QLatin1Char('.')))
        name.remove(0, 1);
    if (name.isEmpty())
        name = tr("Untitled");
    return name + QStringLiteral(".vorntheme");
}

std::optional<QColor> CustomThemeStore::accentColor() const
{
    const auto it = m_resolved.find(QStringLiteral("panels"));
    if (it == m_resolved.end())
        return std::nullopt;
    return it->accent;
}

bool CustomThemeStore::isDark() const
{
    const auto it = m_resolved.find(QStringLiteral("panels"));
    // The test for a missing entry must stand first, as it keeps the end iterator from being
    // dereferenced.
    return it == m_resolved.end() || it->dark;
}
