// The web engine's side of web tabs, built as a module of its own and loaded by WebViewModule the
// first time a web tab is shown. Linking the engine into the application would load it (and the
// OpenGL context it sets up) at every start; here nothing of it is mapped until a web page is.
//
// Only Qt types cross the boundary, so the module needs nothing of the application's libraries.
#include <QUrl>
#include <QWebEngineView>

extern "C" Q_DECL_EXPORT QWidget* vornhelmMakeWebView(const QUrl& address, QWidget* parent)
{
    auto* view = new QWebEngineView(parent);
    if (address.isValid())
        view->load(address);
    return view;
}
