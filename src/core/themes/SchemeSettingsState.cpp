/*
 * Keeps a selected scheme, its working copy and a name field in step with the theme store.
 * Selecting loads the copy by name; a colour edit changes the copy, puts it back into the store's
 * list, announces it and then asks for a file write. Those writes are spaced by the clock: one
 * that is due goes out at once, while edits inside the interval share a single scheduled task.
 * Flushing cancels that task and writes straight away if an edit is still unsaved.
 */
#include "core/themes/SchemeSettingsState.h"

#include "core/model/TextTrim.h"
#include "core/platform/Defaults.h"
#include "core/platform/SettingKeys.h"
#include "core/themes/ThemeStore.h"
#include "core/waitclock/WaitScheduler.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>

namespace {

const QString& defaultThemeKey = settingKeys::defaultTheme.name;

QString defaultSchemeName(const Defaults& defaults)
{
    return setting(defaults, settingKeys::defaultTheme);
}

} // namespace

quint32 rgbFromColor(const QColor& color)
{
    const QColor srgb = color.isValid() ? color.toRgb() : QColor();
    if (!srgb.isValid())
        return 0;
    float r = 0, g = 0, b = 0;
    // The float channels keep what an extended-range colour holds beyond 0…1.
    srgb.getRgbF(&r, &g, &b);
    // Rounds to the nearest step, so 0.5 gives 127.5 and then 128; an extended value of 1.2 gives
    // 306 and is clamped to 255. The bounds are long because lround returns long and std::clamp
    // needs one type.
    auto channel = [](float v) { return quint32(std::clamp(std::lround(double(v) * 255.0), 0L, 255L)); };
    return channel(r) << 16 | channel(g) << 8 | channel(b);
}

QColor colorFromRGB(quint32 rgb)
{
    // The mask drops bits above the low 24 before full alpha is set: 0x12345678 becomes
    // 0xff345678.
    return QColor::fromRgb(QRgb(0xff000000u | (rgb & 0xffffffu)));
}

SchemeSettingsState::SchemeSettingsState(Services services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
{
    m_defaultName = defaultSchemeName(*m_services.defaults);
    selectScheme(m_defaultName);
    if (auto* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &SchemeSettingsState::flush);
}

SchemeSettingsState::~SchemeSettingsState()
{
    // The scheduled task captures this, so it has to be cancelled before the members go. After the
    // flush at quit there is nothing left to write unless another edit followed.
    flush();
}

Theme SchemeSettingsState::shownTheme() const
{
    // The test uses the resolved theme's name, not m_selected, because the lookup decides which
    // theme the selection stands for.
    const Theme named = Theme::named(m_selected, m_services.store->custom());
    return ThemeStore::isBuiltIn(named.name) ? named : m_draft;
}

bool SchemeSettingsState::shownIsBuiltIn() const
{
    return ThemeStore::isBuiltIn(Theme::named(m_selected, m_services.store->custom()).name);
}

bool SchemeSettingsState::canApplyToCurrentTab() const
{
    return m_services.hasCurrentTab && m_services.hasCurrentTab();
}

bool SchemeSettingsState::canApplyToAllTabs() const
{
    // An unset hook counts as having no tabs.
    return m_services.hasTabs && m_services.hasTabs();
}

void SchemeSettingsState::setNameText(const QString& text)
{
    if (text == m_nameText)
        return;
    m_nameText = text;
    Q_EMIT changed();
}

void SchemeSettingsState::selectScheme(const QString& name)
{
    // m_selected keeps the name as requested, while the draft and the name field take the name of
    // the theme found. Unsaved text in the field and an old error are discarded.
    m_selected = name;
    m_draft = Theme::named(name, m_services.store->custom());
    m_nameText = m_draft.name;
    m_nameError.reset();
    Q_EMIT changed();
}

void SchemeSettingsState::chooseScheme(const QString& name)
{
    selectScheme(name);
    applyToCurrentTab();
}

void SchemeSettingsState::duplicateScheme()
{
    const Theme base = Theme::named(m_selected, m_services.store->custom());
    const QString suffix
        = ThemeStore::isBuiltIn(base.name) ? QStringLiteral(" Custom") : QStringLiteral(" Copy");
    Theme copy = base;
    copy.name = m_services.store->uniqueName(base.name + suffix);
    // The copy must be in the store before it is selected, since selection looks it up there by
    // name.
    m_services.store->update(copy);
    selectScheme(copy.name);
}

void SchemeSettingsState::deleteSelectedScheme()
{
    ThemeStore& store = *m_services.store;
    QList<Theme> rest = store.custom();
    rest.removeIf([this](const Theme& t) { return t.name == m_selected; });
    store.setCustom(rest);
    store.reassignTheme(m_selected, settingKeys::defaultTheme.fallback);
    // The save below covers any colour edit still waiting to be written.
    if (m_writeTask)
        m_services.clock->cancel(std::exchange(m_writeTask, 0));
    // With both the task and the flag cleared, a later flush does not write the file a second
    // time.
    m_dirty = false;
    store.save();
    // Read again because the reassignment above may have changed the setting.
    m_defaultName = defaultSchemeName(*m_services.defaults);
    selectScheme(m_defaultName);
}

void SchemeSettingsState::renameScheme()
{
    const QString newName = text::trimSpacesAndTabs(m_nameText);
    if (newName.isEmpty() || newName == m_draft.name)
        return;
    const auto& custom = m_services.store->custom();
    const bool taken = ThemeStore::isBuiltIn(newName)
        || std::any_of(custom.begin(), custom.end(),
                       [&newName](const Theme& t) { return t.name == newName; });
    if (taken) {
        m_nameError = tr("A scheme named “%1” already exists.").arg(newName);
        Q_EMIT changed();
        return;
    }
    // The old name is kept because the store needs it to tell which entry the renamed draft
    // replaces.
    const QString old = m_draft.name;
    m_draft.name = newName;
    m_services.store->update(m_draft, old);
    if (m_defaultName == old)
        m_defaultName = newName;
    m_selected = newName;
    m_nameText = newName;
    m_nameError.reset();
    Q_EMIT changed();
}

void SchemeSettingsState::useForNewSessions()
{
    m_services.defaults->set(defaultThemeKey, m_selected);
    m_defaultName = m_selected;
    Q_EMIT changed();
}

void SchemeSettingsState::applyToCurrentTab()
{
    if (canApplyToCurrentTab() && m_services.setCurrentTabTheme)
        m_services.setCurrentTabTheme(m_selected);
}

void SchemeSettingsState::applyToAllTabs()
{
    if (m_services.setAllTabsTheme)
        m_services.setAllTabsTheme(m_selected);
}

void SchemeSettingsState::setMainColor(MainColor which, const QColor& color)
{
    const quint32 rgb = rgbFromColor(color);
    editDraft([which, rgb](Theme& t) {
        switch (which) {
        case MainColor::foreground:
            t.foreground = rgb;
            break;
        case MainColor::background:
            t.background = rgb;
            break;
        case MainColor::cursor:
            t.cursor = rgb;
            break;
        case MainColor::selection:
            t.selection = rgb;
            break;
        }
    });
}

void SchemeSettingsState::setAnsiColor(int index, const QColor& color)
{
    if (index < 0 || index >= 16)
        return;
    const quint32 rgb = rgbFromColor(color);
    editDraft([index, rgb](Theme& t) {
        // A short palette is padded with black up to the index: with 8 entries, index 9 appends
        // two and then sets the last.
        while (t.ansi.size() <= index)
            t.ansi.append(0);
        t.ansi[index] = rgb;
    });
}

void SchemeSettingsState::editDraft(const std::function<void(Theme&)>& edit)
{
    // Colour edits reach only the user's own schemes.
    if (shownIsBuiltIn())
        return;
    // Editing a copy lets an unchanged result be noticed, so picking the same colour again neither
    // announces nor writes.
    Theme next = m_draft;
    edit(next);
    if (next == m_draft)
        return;
    m_draft = next;
    ThemeStore& store = *m_services.store;
    QList<Theme> list = store.custom();
    auto it
        = std::find_if(list.begin(), list.end(), [this](const Theme& t) { return t.name == m_draft.name; });
    if (it == list.end())
        return;
    *it = m_draft;
    store.setCustom(list);
    // The tabs follow every change; the file follows at most every writeInterval.
    store.announce();
    scheduleWrite();
    Q_EMIT changed();
}

void SchemeSettingsState::scheduleWrite()
{
    m_dirty = true;
    // A pending task writes what the store holds when it runs, so it covers this edit too.
    if (m_writeTask)
        return;
    const QDateTime now = m_services.clock->now();
    // Without an earlier write the interval counts as over. A write 100 ms ago leaves a wait of
    // 150 ms; one 300 ms ago means writing now.
    const qint64 since = m_lastWrite ? m_lastWrite->msecsTo(now) : writeInterval;
    if (since >= writeInterval) {
        writeNow();
        return;
    }
    m_writeTask = m_services.clock->schedule(writeInterval - since, [this] {
        // Cleared first, so that the next edit can schedule again and flush does not cancel a task
        // that has already run.
        m_writeTask = 0;
        writeNow();
    });
}

void SchemeSettingsState::writeNow()
{
    m_dirty = false;
    m_lastWrite = m_services.clock->now();
    if (m_services.writeSchemes)
        m_services.writeSchemes();
    else
        m_services.store->writeFile();
}

void SchemeSettingsState::flush()
{
    if (m_writeTask)
        m_services.clock->cancel(std::exchange(m_writeTask, 0));
    if (m_dirty)
        writeNow();
}
