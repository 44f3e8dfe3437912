#include "core/breaktime/BreakTimeMenu.h"

#include "core/app/MenuFeatures.h"
#include "core/breaktime/BreakPresetStore.h"
#include "core/breaktime/BreakTime.h"

#include <QPointer>

void provideBreakTimeMenu(MenuFeatures& features, BreakTime& breakTime, BreakPresetStore& store)
{
    QPointer<BreakTime> state(&breakTime);
    QPointer<BreakPresetStore> presets(&store);
    MenuFeatures::BreakTime menu;
    menu.presetNames = [presets] {
        QStringList names;
        if (presets)
            for (const BreakPreset& preset : presets->presets())
                names.append(preset.name);
        return names;
    };
    menu.playing = [state] { return state && state->isPlaying(); };
    menu.canStart = [state] { return state && state->isOverlayReady(); };
    menu.start = [state, presets](int index) {
        if (state && presets && index >= 0 && index < presets->presets().size())
            state->start(presets->presets().at(index));
    };
    menu.stop = [state] {
        if (state)
            state->stop();
    };
    features.provideBreakTime(std::move(menu));
    QPointer<MenuFeatures> menus(&features);
    const auto rebuild = [menus] {
        if (menus)
            menus->breakTimeChanged();
    };
    QObject::connect(&store, &BreakPresetStore::presetsChanged, &features, rebuild);
    QObject::connect(&breakTime, &BreakTime::changed, &features, rebuild);
    QObject::connect(&breakTime, &BreakTime::overlayReadyChanged, &features, rebuild);
}
