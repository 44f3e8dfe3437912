// The web engine's side of web tabs, built as a module of its own and loaded by WebViewModule the
// first time a web tab is shown. Linking the engine into the application would load it (and the
// OpenGL drivers it sets up) at every start; here nothing of it is mapped until a web page is.
//
// Only Qt types cross the boundary, so the module needs nothing of the application's libraries.
#include <QCoreApplication>
#include <QOpenGLContext>
#include <QUrl>
#include <QWebEngineView>

#include <unistd.h>

// Qt Gui's setter of the context that every OpenGL context of the process shares with.
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);

namespace {

// The engine draws through a context shared with the application's, and cannot start without one.
// Qt makes that context only when asked before the application object exists (which would load the
// OpenGL drivers at every start), so it is made here, before the first view.
bool prepareGraphics()
{
    if (QOpenGLContext::globalShareContext())
        return true;
    auto* context = new QOpenGLContext(QCoreApplication::instance());
    if (!context->create()) {
        delete context;
        return false;
    }
    qt_gl_set_global_share_context(context);
    return true;
}

// The engine's sandbox refuses to run as root (the engine would end the whole process): without
// the sandbox turned off on purpose, no view is made then.
bool sandboxRefusesRoot()
{
    return geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX")
        && !qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS").contains(QStringLiteral("--no-sandbox"));
}

} // namespace

// Null, with the reason in `whyNot`, when no view can be made.
extern "C" Q_DECL_EXPORT QWidget* vornhelmMakeWebView(const QUrl& address, QWidget* parent, QString* whyNot)
{
    if (sandboxRefusesRoot()) {
        *whyNot = QStringLiteral("Web pages are not shown while Vornhelm runs as root.");
        return nullptr;
    }
    if (!prepareGraphics()) {
        *whyNot = QStringLiteral("Web pages cannot be shown: the display offers no OpenGL.");
        return nullptr;
    }
    auto* view = new QWebEngineView(parent);
    if (address.isValid())
        view->load(address);
    return view;
}
