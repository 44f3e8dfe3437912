#pragma once

#include "gui/web/WebPageModel.h"

#include <QString>

#include <memory>

class Defaults;
class QWidget;
class TerminalSession;

// Web tabs get their engine from the web view module (vornhelm_webview.so beside the executable),
// loaded the first time a web tab is made, so that a start without web tabs never maps the web
// engine. Main thread only.

// The engine page for a model, or null with the reason (module missing, or no page can be made).
std::unique_ptr<WebEnginePage> makeWebEnginePage(WebEngineClient& client, QString* whyNot);
// The same page refusing every request to a host other than this computer's loopback.
std::unique_ptr<WebEnginePage> makeLoopbackWebEnginePage(WebEngineClient& client, QString* whyNot);

// The application's services of a web tab's model on `defaults`: the module's engine, the desktop's
// dialogs and file manager, the browser, the Java launcher. In screenshot mode the pages reach
// nothing beyond loopback: the harness shows devices that are not there.
WebPageServices defaultWebPageServices(Defaults& defaults);

// The page model of a web tab (TabServices::makeWebPage), with its first web address as start.
std::unique_ptr<TabWebPage> makeWebPageModel(TerminalSession& tab, WebPageServices services);

class TabsAndWindows;
// Every web tab the model opens gets its page model with the application's services; a hook set
// already (tests) is kept.
void installWebPages(TabsAndWindows& tabs, Defaults& defaults);
