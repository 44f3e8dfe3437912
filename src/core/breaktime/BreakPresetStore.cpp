/*
 * Loads the break presets from a setting, holds them in memory and writes the whole list back on a
 * change. The constructor only reads; setPresets() takes in a new list, also for
 * restoreDefaults(), and save() writes it. decode() and encode() convert between the list and its
 * JSON bytes without touching the store's state.
 */
#include "core/breaktime/BreakPresetStore.h"

#include "core/model/JsonRead.h"
#include "core/platform/Defaults.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

BreakPresetStore::BreakPresetStore(Defaults& defaults, QObject* parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_presets(BreakPreset::defaults())
{
    const QVariant stored = m_defaults.object(presetsKey);
    if (!stored.isValid())
        return;
    // A value of another type than data is as unreadable as data that is no list of presets.
    const std::optional<QByteArray> data = m_defaults.data(presetsKey);
    const auto decoded = data ? decode(*data) : std::nullopt;
    if (!decoded) {
        m_unreadable = stored;
        return;
    }
    // An empty stored list leaves the defaults from the initialiser in place, so there is a first
    // preset after loading.
    if (!decoded->isEmpty())
        m_presets = *decoded;
}

void BreakPresetStore::setPresets(const QList<BreakPreset>& presets)
{
    m_presets = presets;
    Q_EMIT presetsChanged();
    save();
}

void BreakPresetStore::save()
{
    // This must come before the overwrite below, which would destroy the old value. Clearing it
    // afterwards means later saves leave the copy set aside alone.
    if (m_unreadable) {
        m_defaults.set(unreadableKey, *m_unreadable);
        m_unreadable.reset();
    }
    m_defaults.set(presetsKey, encode(m_presets));
}

void BreakPresetStore::restoreDefaults()
{
    QList<BreakPreset> fresh = BreakPreset::defaults();
    // defaults() gives the same ids throughout the process, so without this step restoring twice
    // would hand out the same ids again.
    for (BreakPreset& preset : fresh)
        preset.id = QUuid::createUuid();
    setPresets(fresh);
}

std::optional<QList<BreakPreset>> BreakPresetStore::decode(const QByteArray& data)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    return json::list<BreakPreset>(document.array(),
                                   [](const QJsonValue& item) { return BreakPreset::fromJson(item); });
}

QByteArray BreakPresetStore::encode(const QList<BreakPreset>& presets)
{
    QJsonArray array;
    for (const BreakPreset& preset : presets)
        array.append(preset.toJson());
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}
