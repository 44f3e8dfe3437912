#include "gui/web/WebViewModule.h"

#include "core/model/SessionPaths.h"
#include "core/platform/LoadableModule.h"
#include "core/session/TerminalSession.h"

#include <QLabel>
#include <QPointer>
#include <QUrl>

namespace {

using MakeWebView = QWidget* (*)(const QUrl& address, QWidget* parent, QString* whyNot);

struct Module
{
    MakeWebView make = nullptr;
    QString failure;
};

const Module& module()
{
    static const Module loaded = [] {
        LoadableModule library(QStringLiteral("vornhelm_webview.so"));
        return Module {reinterpret_cast<MakeWebView>(library.resolve("vornhelmMakeWebView")),
                       library.failure()};
    }();
    return loaded;
}

// The tab's page model, acting on the view while it exists.
class WebViewPage : public TabWebPage
{
public:
    explicit WebViewPage(QWidget* view)
        : m_view(view)
    { }
    void reload() override
    {
        if (m_view)
            QMetaObject::invokeMethod(m_view, "reload");
    }
    void stopLoading() override
    {
        if (m_view)
            QMetaObject::invokeMethod(m_view, "stop");
    }

private:
    QPointer<QWidget> m_view;
};

QWidget* messageView(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setText(text);
    return label;
}

} // namespace

QWidget* makeWebView(TerminalSession& tab, QWidget* parent)
{
    const Module& m = module();
    if (!m.make)
        return messageView(QStringLiteral("The web view could not be loaded: %1").arg(m.failure), parent);
    const QList<QUrl> addresses = webURLs(tab.session());
    QString whyNot;
    QWidget* view = m.make(addresses.isEmpty() ? QUrl() : addresses.first(), parent, &whyNot);
    if (!view)
        return messageView(whyNot, parent);
    tab.setWebPage(std::make_unique<WebViewPage>(view));
    return view;
}
