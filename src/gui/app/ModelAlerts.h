#pragma once

class AppModel;

// Shows the application model's alerts (a hand-off that could not start, a network profile that was
// not applied) as application-modal message boxes; the model goes on once the user closed one.
// Main thread; keeps the model's other open hooks.
void installModelAlerts(AppModel& model);
