// The web engine's side of web tabs (see gui/web/WebEngineSeam.h), built as a module of its own and
// loaded by the first web tab. Linking the engine into the application would load it (and the OpenGL
// drivers it sets up) at every start; here nothing of it is mapped until a web page is.
//
// Only Qt types and the seam's interfaces cross the boundary, so the module needs nothing of the
// application's libraries.
#include "gui/web/WebEngineSeam.h"

#include <QAuthenticator>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHostAddress>
#include <QOpenGLContext>
#include <QPointer>
#include <QSslCertificate>
#include <QWebEngineCertificateError>
#include <QWebEngineDownloadRequest>
#include <QWebEngineHistory>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>

#include <unistd.h>

// Qt Gui's setter of the context that every OpenGL context of the process shares with.
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);

namespace {

// Chromium's code for a load that was aborted (stopped, replaced, or turned into a download).
constexpr int abortedCode = -3;

// The engine draws through a context shared with the application's and reads it as it starts, even
// for pages without a view. Qt makes that context only when asked before the application object
// exists (which would load the OpenGL drivers at every start), so it is made here, before the first
// page. On a display without OpenGL the context stays uncreated: pages load, views cannot show.
bool prepareGraphics()
{
    static const bool usable = [] {
        if (QOpenGLContext* shared = QOpenGLContext::globalShareContext())
            return shared->isValid();
        auto* context = new QOpenGLContext(QCoreApplication::instance());
        const bool created = context->create();
        qt_gl_set_global_share_context(context);
        return created;
    }();
    return usable;
}

// The engine's sandbox refuses to run as root (the engine would end the whole process): without
// the sandbox turned off on purpose, no page is made then.
bool sandboxRefusesRoot()
{
    return geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX")
        && !qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS").contains(QStringLiteral("--no-sandbox"));
}

void routeDownload(QWebEngineDownloadRequest* download);

// Refuses every request to a host that is not this computer's loopback; addresses without a host
// (the page's own content, data and blob addresses) go ahead.
class LoopbackOnly final : public QWebEngineUrlRequestInterceptor
{
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;

    static bool allowed(const QUrl& url)
    {
        const QString host = url.host();
        if (host.isEmpty() || host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
            return true;
        const QHostAddress address(host);
        return !address.isNull() && address.isLoopback();
    }

    void interceptRequest(QWebEngineUrlRequestInfo& info) override
    {
        if (!allowed(info.requestUrl()))
            info.block(true);
    }
};

// One profile for every web tab: cookies and storage are shared and kept across restarts.
QWebEngineProfile* sharedProfile(const QString& storageFolder)
{
    static QPointer<QWebEngineProfile> profile;
    if (profile)
        return profile;
    profile = new QWebEngineProfile(QStringLiteral("Vornhelm"), QCoreApplication::instance());
    profile->setPersistentStoragePath(QDir(storageFolder).filePath(QStringLiteral("Storage")));
    profile->setCachePath(QDir(storageFolder).filePath(QStringLiteral("Cache")));
    profile->setPersistentCookiesPolicy(QWebEngineProfile::ForcePersistentCookies);
    QWebEngineSettings* settings = profile->settings();
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, true);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    QObject::connect(profile, &QWebEngineProfile::downloadRequested, profile, &routeDownload);
    return profile;
}

class Page : public QWebEnginePage
{
public:
    Page(QWebEngineProfile* profile, WebEngineClient* client)
        : QWebEnginePage(profile)
        , m_client(client)
    {
        connect(this, &QWebEnginePage::loadingChanged, this, &Page::loadingChanged);
        connect(this, &QWebEnginePage::urlChanged, this, [this] { m_client->pageStateChanged(); });
        connect(this, &QWebEnginePage::titleChanged, this, [this] { m_client->pageStateChanged(); });
        connect(this, &QWebEnginePage::newWindowRequested, this, [this](QWebEngineNewWindowRequest& request) {
            m_client->newWindowRequested(request.requestedUrl());
        });
        connect(this, &QWebEnginePage::certificateError, this, &Page::certificateProblem);
        connect(this, &QWebEnginePage::authenticationRequired, this, &Page::signIn);
    }
    ~Page() override
    {
        for (const QPointer<QWebEngineDownloadRequest>& download : std::as_const(m_downloads)) {
            if (download && !download->isFinished()) {
                download->disconnect(this);
                download->cancel();
            }
        }
    }

    WebEngineClient* client() const { return m_client; }
    void addDownload(QWebEngineDownloadRequest* download) { m_downloads.append(download); }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) override
    {
        return m_client->acceptNavigation(url, isMainFrame);
    }
    void javaScriptAlert(const QUrl&, const QString& message) override { m_client->alert(message); }
    bool javaScriptConfirm(const QUrl&, const QString& message) override
    {
        return m_client->confirm(message);
    }
    QStringList chooseFiles(FileSelectionMode mode, const QStringList&, const QStringList&) override
    {
        return m_client->chooseFiles(mode == FileSelectOpenMultiple);
    }

private:
    void loadingChanged(const QWebEngineLoadingInfo& info)
    {
        WebLoadOutcome outcome;
        switch (info.status()) {
        case QWebEngineLoadingInfo::LoadStartedStatus:
            m_client->loadStarted();
            return;
        case QWebEngineLoadingInfo::LoadSucceededStatus:
            outcome.kind = WebLoadOutcome::Kind::succeeded;
            break;
        case QWebEngineLoadingInfo::LoadStoppedStatus:
            outcome.kind = WebLoadOutcome::Kind::cancelled;
            break;
        case QWebEngineLoadingInfo::LoadFailedStatus:
            // A page the server sent with an error status is still a page.
            if (info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain) {
                outcome.kind = WebLoadOutcome::Kind::succeeded;
                break;
            }
            outcome.kind = info.errorCode() == abortedCode ? WebLoadOutcome::Kind::cancelled
                                                           : WebLoadOutcome::Kind::failed;
            outcome.code = info.errorCode();
            outcome.certificateRejected = info.errorDomain() == QWebEngineLoadingInfo::CertificateErrorDomain;
            outcome.engineText = info.errorString();
            break;
        }
        m_client->loadEnded(outcome);
    }

    void certificateProblem(const QWebEngineCertificateError& reported)
    {
        QWebEngineCertificateError error = reported;
        WebCertificateProblem problem;
        problem.url = error.url();
        for (const QSslCertificate& certificate : error.certificateChain())
            problem.chain.append(certificate.toDer());
        problem.description = error.description();
        problem.overridable = error.isOverridable();
        if (!problem.overridable) {
            error.rejectCertificate();
            return;
        }
        error.defer();
        m_client->certificateError(problem, [error](bool accept) mutable {
            if (accept)
                error.acceptCertificate();
            else
                error.rejectCertificate();
        });
    }

    void signIn(const QUrl& url, QAuthenticator* authenticator)
    {
        const auto answer = m_client->signInRequired(url, authenticator->realm());
        if (!answer) {
            // A null authenticator cancels the sign-in.
            *authenticator = QAuthenticator();
            return;
        }
        authenticator->setUser(answer->first);
        authenticator->setPassword(answer->second);
    }

    WebEngineClient* m_client;
    QList<QPointer<QWebEngineDownloadRequest>> m_downloads;
};

// Downloads are announced by the shared profile; each goes to the tab whose page asked for it.
void routeDownload(QWebEngineDownloadRequest* download)
{
    auto* page = dynamic_cast<Page*>(download->page());
    if (!page || download->isSavePageDownload()) {
        download->cancel();
        return;
    }
    const quint32 id = download->id();
    const QString path = page->client()->downloadRequested(
        {id, download->url(), download->suggestedFileName(), download->mimeType()});
    if (path.isEmpty()) {
        download->cancel();
        return;
    }
    const QFileInfo target(path);
    download->setDownloadDirectory(target.absolutePath());
    download->setDownloadFileName(target.fileName());
    page->addDownload(download);
    QPointer<Page> owner(page);
    QObject::connect(download, &QWebEngineDownloadRequest::stateChanged, page,
                     [owner, download, id](QWebEngineDownloadRequest::DownloadState state) {
                         if (!owner)
                             return;
                         switch (state) {
                         case QWebEngineDownloadRequest::DownloadCompleted:
                             owner->client()->downloadEnded(id, true, {});
                             break;
                         case QWebEngineDownloadRequest::DownloadCancelled:
                             owner->client()->downloadEnded(id, false, QStringLiteral("Cancelled"));
                             break;
                         case QWebEngineDownloadRequest::DownloadInterrupted:
                             owner->client()->downloadEnded(id, false, download->interruptReasonString());
                             break;
                         default:
                             break;
                         }
                     });
    download->accept();
}

class EnginePage final : public WebEnginePage
{
public:
    EnginePage(QWebEngineProfile* profile, WebEngineClient* client, bool loopbackOnly)
        : m_page(new Page(profile, client))
    {
        if (loopbackOnly)
            m_page->setUrlRequestInterceptor(new LoopbackOnly(m_page));
    }
    ~EnginePage() override
    {
        // The view goes before its page.
        delete m_view;
        delete m_page;
    }

    void load(const QUrl& url) override { m_page->load(url); }
    void stop() override { m_page->triggerAction(QWebEnginePage::Stop); }
    void reload() override { m_page->triggerAction(QWebEnginePage::Reload); }
    void back() override { m_page->triggerAction(QWebEnginePage::Back); }
    void forward() override { m_page->triggerAction(QWebEnginePage::Forward); }
    void download(const QUrl& url) override { m_page->download(url); }
    void setHtml(const QString& html, const QUrl& baseUrl) override { m_page->setHtml(html, baseUrl); }
    QUrl url() const override { return m_page->url(); }
    QString title() const override { return m_page->title(); }
    bool canGoBack() const override { return m_page->history()->canGoBack(); }
    bool canGoForward() const override { return m_page->history()->canGoForward(); }
    QWidget* view(QString* whyNot) override
    {
        if (m_view)
            return m_view;
        if (!prepareGraphics()) {
            *whyNot = QStringLiteral("Web pages cannot be shown: the display offers no OpenGL.");
            return nullptr;
        }
        m_view = new QWebEngineView;
        m_view->setPage(m_page);
        return m_view;
    }

private:
    Page* m_page;
    QPointer<QWebEngineView> m_view;
};

} // namespace

extern "C" Q_DECL_EXPORT WebEnginePage*
vornhelmMakeWebPage(WebEngineClient* client, const QString& storageFolder, bool loopbackOnly, QString* whyNot)
{
    if (sandboxRefusesRoot()) {
        *whyNot = QStringLiteral("Web pages are not shown while Vornhelm runs as root.");
        return nullptr;
    }
    prepareGraphics();
    return new EnginePage(sharedProfile(storageFolder), client, loopbackOnly);
}
