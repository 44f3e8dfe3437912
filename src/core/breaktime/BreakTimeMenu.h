#pragma once

class BreakPresetStore;
class BreakTime;
class MenuFeatures;

// Hands View ▸ Break Time its presets and the running break, and tells the menu bar to rebuild
// when either changes or an overlay becomes ready. The three outlive the menu features' use of them.
void provideBreakTimeMenu(MenuFeatures& features, BreakTime& breakTime, BreakPresetStore& store);
