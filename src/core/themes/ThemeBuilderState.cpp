/*
 * Edits the theme held by the custom theme store and keeps the application's look in step with it.
 * An edit copies the store's theme, changes the copy and hands it back with `setTheme`; the
 * store's `themeChanged` signal then leads to `themeEdited`, which switches to the custom look
 * while the window is open. The only theme kept here is the snapshot that `open` takes. `cancel`
 * puts it back and `apply` drops it, so `open` has to come before either.
 */
#include "core/themes/ThemeBuilderState.h"

#include "core/platform/Defaults.h"
#include "core/platform/SettingKeys.h"
#include "core/themes/CustomThemeStore.h"

namespace {

const QString& appearanceKey = settingKeys::appearance.name;
// The part whose colours the others fall back on. It must match the id in `parts`, since both are
// used as keys into a theme's parts.
const QString panelsID = QStringLiteral("panels");

// Returns a reference into `colors`, so that the caller can assign through it; it is valid only as
// long as that object. Accent leaves the switch so that every path ends in a return.
QString& fieldOf(ThemeColors& colors, ThemeBuilderState::Field field)
{
    switch (field) {
    case ThemeBuilderState::Field::background:
        return colors.background;
    case ThemeBuilderState::Field::text:
        return colors.text;
    case ThemeBuilderState::Field::accent:
        break;
    }
    return colors.accent;
}

// Accepts ASCII only. QChar::isDigit would also let through digits of other scripts.
bool isHexDigit(QChar c)
{
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
        || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))
        || (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
}

} // namespace

const QList<ThemeBuilderState::Part>& ThemeBuilderState::parts()
{
    // The texts are translated at the first call and then kept, so a translator installed later
    // does not change them. The ids are keys and stay untranslated.
    static const QList<Part> list {
        {QStringLiteral("panels"), tr("Panels"), tr("Toolbar, tabs, status bar and dialogs")},
        {QStringLiteral("sessions"), tr("Sessions panel"), tr("The session list on the left")},
        {QStringLiteral("commands"), tr("Commands panel"), tr("The command library on the right")},
        {QStringLiteral("buttonbar"), tr("Button bar"), tr("The buttons under the terminal")},
        {QStringLiteral("compose"), tr("Compose"), tr("The Compose box")},
    };
    return list;
}

const ThemeColors& ThemeBuilderState::defaultColors()
{
    static const ThemeColors colors {QStringLiteral("#1e1e1e"), QStringLiteral("#ececec"),
                                     QStringLiteral("#34c759")};
    return colors;
}

// `open` compares the result with the presets' names exactly, so a name here must be spelled as
// the preset's is.
std::optional<QString> ThemeBuilderState::presetFor(const QString& appearance)
{
    if (appearance == QLatin1String("light"))
        return QStringLiteral("Vornhelm Light");
    if (appearance == QLatin1String("oled"))
        return QStringLiteral("Vornhelm OLED");
    if (appearance == QLatin1String("midnight"))
        return QStringLiteral("Midnight Blue");
    return std::nullopt;
}

std::optional<QString> ThemeBuilderState::hexFieldValue(const QString& typed)
{
    qsizetype start = 0, end = typed.size();
    auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (start < end && blank(typed[start]))
        ++start;
    while (end > start && blank(typed[end - 1]))
        --end;
    QString text = typed.mid(start, end - start);
    // " 1E1E1E" and a trailing tab are trimmed to "1E1E1E", become "#1E1E1E" and are returned as
    // "#1e1e1e". Blank input ends up as "#" alone and fails the length test, as does the short
    // form "#fff".
    if (!text.startsWith(QLatin1Char('#')))
        text.prepend(QLatin1Char('#'));
    if (text.size() != 7)
        return std::nullopt;
    // Starts after the leading "#". A second one is refused here: "##12345" has the right length
    // but fails at index 1.
    for (qsizetype i = 1; i < 7; ++i)
        if (!isHexDigit(text[i]))
            return std::nullopt;
    return text.toLower();
}

ThemeBuilderState::ThemeBuilderState(Services services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
{
    // Uses the member because `services` has been moved from by now. The store must not be null;
    // `applyLook` may be left empty.
    connect(m_services.store, &CustomThemeStore::themeChanged, this, &ThemeBuilderState::themeEdited);
}

void ThemeBuilderState::open()
{
    const QString appearance = setting(*m_services.defaults, settingKeys::appearance);
    // Taken before the preset and the custom look go in below, or Cancel would bring those back
    // instead of what the user had.
    m_before = Before {appearance, store().theme()};
    m_open = true;
    // A user who already has the custom look goes on with the theme in the store. The same happens
    // when the look has no preset, or no preset bears the name.
    if (appearance != QLatin1String("custom")) {
        if (const auto presetName = presetFor(appearance)) {
            for (const CustomTheme& preset : store().presets()) {
                if (preset.name == *presetName) {
                    store().setTheme(preset);
                    break;
                }
            }
        }
    }
    showCustomLook();
}

void ThemeBuilderState::showCustomLook()
{
    m_services.defaults->set(appearanceKey, QStringLiteral("custom"));
    if (m_services.applyLook)
        m_services.applyLook(AppAppearance::custom);
}

void ThemeBuilderState::themeEdited()
{
    // Changes to the store while the window is closed must not switch the application's look.
    if (m_open && !m_restoring)
        showCustomLook();
}

void ThemeBuilderState::loadTheme(const CustomTheme& theme)
{
    store().setTheme(theme);
}

void ThemeBuilderState::setName(const QString& name)
{
    CustomTheme theme = store().theme();
    if (theme.name == name)
        return;
    theme.name = name;
    store().setTheme(theme);
}

void ThemeBuilderState::setTerminal(const std::optional<QString>& scheme)
{
    CustomTheme theme = store().theme();
    // An empty name counts as none.
    theme.terminal = scheme && !scheme->isEmpty() ? scheme : std::nullopt;
    if (theme == store().theme())
        return;
    store().setTheme(theme);
}

bool ThemeBuilderState::hasOwnColors(const QString& part) const
{
    return store().theme().ownColors(part).has_value();
}

ThemeColors ThemeBuilderState::effectiveColors(const QString& part) const
{
    // The three colours fall back together, never one by one: a part has a full set of its own or
    // takes a full set from elsewhere.
    const CustomTheme& theme = store().theme();
    if (const auto own = theme.ownColors(part))
        return *own;
    if (const auto panels = theme.ownColors(panelsID))
        return *panels;
    return defaultColors();
}

void ThemeBuilderState::storeColors(const QString& part, Field field, const QString& value)
{
    // Changing one field fixes all three. If neither the part nor "panels" has colours and the
    // text becomes #ffffff, the part gets #1e1e1e, #ffffff and #34c759 as its own and no longer
    // follows "panels".
    ThemeColors colors = effectiveColors(part);
    fieldOf(colors, field) = value;
    CustomTheme theme = store().theme();
    theme.parts.insert(part, colors);
    store().setTheme(theme);
}

void ThemeBuilderState::setColor(const QString& part, Field field, const QColor& color)
{
    storeColors(part, field, cssHexString(color));
}

// Half-typed text such as "#12" is refused, so the theme keeps the last complete colour while the
// user types.
bool ThemeBuilderState::setColorText(const QString& part, Field field, const QString& typed)
{
    const auto value = hexFieldValue(typed);
    if (!value)
        return false;
    storeColors(part, field, *value);
    return true;
}

void ThemeBuilderState::setSameAsPanels(const QString& part, bool same)
{
    // "panels" cannot follow itself.
    if (part == panelsID)
        return;
    CustomTheme theme = store().theme();
    // Unticking takes a copy, so later edits of "panels" do not reach this part.
    if (same)
        theme.parts.insert(part, std::nullopt);
    else if (theme.parts.contains(panelsID))
        theme.parts.insert(part, theme.parts.value(panelsID));
    else
        theme.parts.remove(part);
    store().setTheme(theme);
}

void ThemeBuilderState::resetAll()
{
    const QList<CustomTheme> presets = store().presets();
    if (presets.isEmpty())
        return;
    // The snapshot from `open` stays, so Cancel still undoes a reset.
    store().setTheme(presets.first());
    showCustomLook();
}

void ThemeBuilderState::saveAsMyTheme()
{
    // Normalized before the comparison, so that the name looked for is the name that gets stored.
    // A saved theme of that name is replaced and moves to the end: saving B over A, B, C gives A,
    // C, B.
    const CustomTheme theme = store().normalize(store().theme());
    QList<CustomTheme> saved = store().saved();
    saved.removeIf([&theme](const CustomTheme& t) { return t.name == theme.name; });
    saved.append(theme);
    store().setSaved(saved);
    setMessage(tr("Saved “%1”.").arg(theme.name));
}

void ThemeBuilderState::deleteSaved(const QString& name)
{
    QList<CustomTheme> saved = store().saved();
    // Only the saved list changes; the theme being edited stays, even if it was loaded from this
    // entry.
    saved.removeIf([&name](const CustomTheme& t) { return t.name == name; });
    store().setSaved(saved);
}

void ThemeBuilderState::importFile()
{
    // When the store returns no message, the previous one stays.
    if (const auto message = store().importThemeFile())
        setMessage(*message);
}

void ThemeBuilderState::exportFile()
{
    if (const auto message = store().exportThemeFile())
        setMessage(*message);
}

void ThemeBuilderState::cancel()
{
    m_open = false;
    if (m_before) {
        m_restoring = true;
        store().setTheme(m_before->theme);
        m_restoring = false;
        m_services.defaults->set(appearanceKey, m_before->appearance);
        // Text that names no known look is shown as dark, though the setting has got its old text
        // back unchanged.
        if (m_services.applyLook)
            m_services.applyLook(fromText<AppAppearance>(m_before->appearance).value_or(AppAppearance::dark));
        // With the snapshot gone, a second call restores nothing and only asks the window to
        // close.
        m_before.reset();
    }
    Q_EMIT closeRequested();
}

void ThemeBuilderState::apply()
{
    m_open = false;
    store().apply(store().theme());
    // A theme without a terminal scheme leaves the default for new sessions as it is.
    if (const auto scheme = store().theme().terminal)
        m_services.defaults->set(settingKeys::defaultTheme.name, *scheme);
    // Dropped before the signal, so that a Cancel caused by closing the window cannot undo what
    // was just applied.
    m_before.reset();
    Q_EMIT closeRequested();
}

void ThemeBuilderState::setMessage(const QString& message)
{
    m_message = message;
    // Sent even when the text is the same, so that saving twice is reported twice.
    Q_EMIT messageChanged();
}
