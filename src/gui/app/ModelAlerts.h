#pragma once

class TabsAndWindows;

// Shows the alerts of opening sessions (a hand-off that could not start, a network profile that was
// not applied) as application-modal message boxes; opening goes on once the user closed one.
// Main thread; keeps the other open hooks.
void installModelAlerts(TabsAndWindows& tabs);
