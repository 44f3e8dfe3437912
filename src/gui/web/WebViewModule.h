#pragma once

class QWidget;
class TerminalSession;

// Web tabs get their view from the web view module (vornhelm_webview.so beside the executable),
// loaded the first time a web tab shows, so that a start without web tabs never maps the web
// engine. Main thread only.

// Makes the view of a web tab, parented to `parent`, and attaches the tab's page model to it. When
// the module cannot be loaded, the view says so in plain text.
QWidget* makeWebView(TerminalSession& tab, QWidget* parent);
