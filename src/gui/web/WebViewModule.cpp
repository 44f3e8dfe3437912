#include "gui/web/WebViewModule.h"

#include "core/app/TabsAndWindows.h"
#include "core/model/SessionPaths.h"
#include "core/platform/Folders.h"
#include "core/platform/LoadableModule.h"
#include "gui/platform/FileManager.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>

namespace {

struct Module
{
    MakeWebEnginePage make = nullptr;
    QString failure;
};

const Module& module()
{
    static const Module loaded = [] {
        LoadableModule library(QStringLiteral("vornhelm_webview.so"));
        return Module {reinterpret_cast<MakeWebEnginePage>(library.resolve("vornhelmMakeWebPage")),
                       library.failure()};
    }();
    return loaded;
}

// A page's alert or question: plain text, application-modal.
int askPlainly(const QString& message, QMessageBox::StandardButtons buttons)
{
    QMessageBox box(QMessageBox::NoIcon, QString(), message, buttons, QApplication::activeWindow());
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::ApplicationModal);
    return box.exec();
}

} // namespace

std::unique_ptr<WebEnginePage> makeWebEnginePage(WebEngineClient& client, QString* whyNot)
{
    const Module& m = module();
    if (!m.make) {
        *whyNot = QStringLiteral("The web view could not be loaded: %1").arg(m.failure);
        return nullptr;
    }
    return std::unique_ptr<WebEnginePage>(
        m.make(&client, QDir(Folders::dataFolder()).filePath(QStringLiteral("Web")), whyNot));
}

WebPageServices defaultWebPageServices()
{
    WebPageServices services;
    services.makeEngine = &makeWebEnginePage;
    services.prompts.alert = [](const QString& message) { askPlainly(message, QMessageBox::Ok); };
    services.prompts.confirm = [](const QString& message) {
        return askPlainly(message, QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
    };
    services.prompts.chooseFiles = [](bool multiple) {
        if (multiple)
            return QFileDialog::getOpenFileNames(QApplication::activeWindow());
        const QString file = QFileDialog::getOpenFileName(QApplication::activeWindow());
        return file.isEmpty() ? QStringList() : QStringList {file};
    };
    services.prompts.reveal = [](const QStringList& paths) { revealInFileManager(paths); };
    services.prompts.openURL = [](const QUrl& address) { QDesktopServices::openUrl(address); };
    return services;
}

std::unique_ptr<TabWebPage> makeWebPageModel(TerminalSession& tab, WebPageServices services)
{
    const QList<QUrl> addresses = webURLs(tab.session());
    std::optional<QUrl> start;
    if (!addresses.isEmpty())
        start = addresses.first();
    return std::make_unique<WebPageModel>(tab, start, std::move(services));
}

void installWebPages(TabsAndWindows& tabs)
{
    TabsAndWindows::OpenHooks hooks = tabs.openHooks();
    if (!hooks.makeWebPage)
        hooks.makeWebPage
            = [](TerminalSession& tab) { return makeWebPageModel(tab, defaultWebPageServices()); };
    tabs.setOpenHooks(std::move(hooks));
}
