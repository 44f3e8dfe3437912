#pragma once

#include "core/session/SSHArguments.h"

class Defaults;
class RemoteDesktopHandOff;
class TabsAndWindows;
class ThemeStore;
struct SessionEditorServices;

// Shows the alerts of opening sessions (a hand-off that could not start, a network profile that was
// not applied) as application-modal message boxes; opening goes on once the user closed one.
// Main thread; keeps the other open hooks.
void installModelAlerts(TabsAndWindows& tabs);

// Web sessions opened in the browser go to the desktop's handler, RDP and VNC sessions to
// `handOff`; hooks set already (tests) are kept. `handOff` outlives the model's use of it.
void installDesktopHandOffs(TabsAndWindows& tabs, RemoteDesktopHandOff& handOff);

// Every tab looks up its saved password and hidden logon steps in the keyring, follows the saved
// colour schemes of `themes` (which outlives the tabs), posts its notices on the desktop and offers
// the installed client's algorithms.
void installTabServices(TabsAndWindows& tabs, ThemeStore& themes);
// The session editor's look-ups of saved passwords and hidden step texts, in the keyring.
SessionEditorServices keyringEditorServices();

// The installed OpenSSH client's algorithm catalogue (loading since start-up), waited for only when
// a session that chooses algorithms needs it.
SSHAlgorithmSource installedSSHAlgorithms();

// SFTP and FTP tabs get their file-browser model, asking through the process's askpass server and
// answering from the keyring.
void installFileBrowsers(TabsAndWindows& tabs, Defaults& defaults);
