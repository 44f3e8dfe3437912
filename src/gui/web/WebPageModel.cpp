#include "gui/web/WebPageModel.h"

#include "core/model/WebAddresses.h"
#include "core/platform/Defaults.h"
#include "core/session/WebDownloads.h"
#include "core/session/WebTrust.h"
#include "core/waitclock/WaitScheduler.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTimer>

namespace {

bool isWebScheme(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

} // namespace

WebPageModel::WebPageModel(TerminalSession& tab, std::optional<QUrl> startURL, WebPageServices services,
                           QObject* parent)
    : QObject(parent)
    , m_tab(&tab)
    , m_startURL(std::move(startURL))
    , m_services(std::move(services))
{
    if (m_startURL)
        m_address = m_startURL->toString();
    m_loadTimer = new QTimer(this);
    m_loadTimer->setSingleShot(true);
    m_loadTimer->setInterval(m_services.loadTimeoutMs);
    connect(m_loadTimer, &QTimer::timeout, this, &WebPageModel::loadTimedOut);
    m_clock = m_services.clock ? m_services.clock : std::make_shared<SystemWaitScheduler>();
}

Defaults& WebPageModel::defaults() const
{
    return m_services.defaults ? *m_services.defaults : Defaults::shared();
}

WebPageModel::~WebPageModel()
{
    // The engine may report while it goes; nothing reaches the tab then.
    m_closing = true;
    m_tab = nullptr;
    m_engine.reset();
    if (m_bannerTask)
        m_clock->cancel(m_bannerTask);
}

WebPageModel* WebPageModel::of(const TerminalSession& tab)
{
    return dynamic_cast<WebPageModel*>(tab.webPage());
}

bool WebPageModel::ensureEngine()
{
    if (m_engine)
        return true;
    if (!m_engineFailure.isEmpty())
        return false;
    QString whyNot;
    if (m_services.makeEngine)
        m_engine = m_services.makeEngine(*this, &whyNot);
    if (!m_engine)
        m_engineFailure = whyNot.isEmpty() ? QStringLiteral("Web pages cannot be shown.") : whyNot;
    return m_engine != nullptr;
}

QWidget* WebPageModel::pageView(QString* whyNot)
{
    if (!ensureEngine()) {
        *whyNot = m_engineFailure;
        return nullptr;
    }
    return m_engine->view(whyNot);
}

// ---- Loading ----------------------------------------------------------------------------------

void WebPageModel::reload()
{
    if (!m_startURL) {
        setProblem(QStringLiteral("No web address"));
        setTabStatus(TerminalSession::Status::disconnected(QStringLiteral("No web address")));
        return;
    }
    if (!isWebScheme(*m_startURL)) {
        const QString text
            = QStringLiteral("Only http and https pages open in a tab: %1").arg(m_startURL->toString());
        setProblem(text);
        setTabStatus(TerminalSession::Status::disconnected(text));
        return;
    }
    if (!ensureEngine()) {
        setProblem(m_engineFailure);
        setTabStatus(TerminalSession::Status::disconnected(m_engineFailure));
        return;
    }
    setProblem(std::nullopt);
    setTabStatus(TerminalSession::Status::connecting());
    m_startLoad = true;
    load(*m_startURL);
}

void WebPageModel::load(const QUrl& url)
{
    m_htmlLoad = false;
    m_loadTimer->start();
    m_engine->load(url);
}

void WebPageModel::stopLoading()
{
    m_loadTimer->stop();
    if (m_engine)
        m_engine->stop();
    if (m_isLoading) {
        m_isLoading = false;
        Q_EMIT changed();
    }
}

void WebPageModel::loadAddress(const QString& text)
{
    QString typed = text.trimmed();
    if (typed.isEmpty())
        return;
    if (!typed.contains(QLatin1String("://")))
        typed.prepend(QStringLiteral("https://"));
    const QUrl url(typed, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()) {
        if (!isWebScheme(url) && url.isValid())
            setProblem(QStringLiteral("Only http and https pages open in a tab: %1").arg(typed));
        return;
    }
    if (!isWebScheme(url)) {
        setProblem(QStringLiteral("Only http and https pages open in a tab: %1").arg(typed));
        return;
    }
    if (!ensureEngine()) {
        setProblem(m_engineFailure);
        return;
    }
    m_startLoad = false;
    load(url);
}

void WebPageModel::showHtml(const QString& html, const QUrl& baseUrl)
{
    if (!ensureEngine()) {
        setProblem(m_engineFailure);
        return;
    }
    stopLoading();
    m_startLoad = false;
    m_htmlLoad = true;
    m_loadTimer->start();
    m_engine->setHtml(html, baseUrl);
}

void WebPageModel::openInBrowser()
{
    QUrl url = m_engine ? m_engine->url() : QUrl();
    if (!url.isValid() || url.isEmpty() || !isWebScheme(url))
        url = m_startURL.value_or(QUrl());
    if (!url.isValid() || !isWebScheme(url) || !m_services.prompts.openURL)
        return;
    m_services.prompts.openURL(url);
}

void WebPageModel::goBack()
{
    if (m_engine)
        m_engine->back();
}

void WebPageModel::goForward()
{
    if (m_engine)
        m_engine->forward();
}

void WebPageModel::stopOrReload()
{
    if (!m_engine)
        return;
    if (m_isLoading) {
        stopLoading();
        return;
    }
    m_loadTimer->start();
    m_engine->reload();
}

void WebPageModel::refreshState()
{
    if (!m_engine)
        return;
    m_canGoBack = m_engine->canGoBack();
    m_canGoForward = m_engine->canGoForward();
    const QUrl url = m_engine->url();
    if (url.isValid() && !url.isEmpty() && url.scheme() != QLatin1String("about"))
        m_address = url.toString();
    m_pageTitle = m_engine->title();
    // Without a title of its own the engine names a page by its address.
    if (m_pageTitle == url.toString() || m_pageTitle == url.toString(QUrl::RemoveScheme).mid(2))
        m_pageTitle.clear();
    Q_EMIT changed();
}

void WebPageModel::setProblem(const std::optional<QString>& problem)
{
    if (m_problem == problem)
        return;
    m_problem = problem;
    Q_EMIT changed();
}

void WebPageModel::setTabStatus(const TerminalSession::Status& status)
{
    if (m_tab && !m_closing)
        m_tab->setStatus(status);
}

bool WebPageModel::tabConnecting() const
{
    return m_tab && m_tab->status().kind == TerminalSession::Status::Kind::connecting;
}

void WebPageModel::settleConnecting(const QString& reason)
{
    if (!tabConnecting())
        return;
    const QUrl shown = m_engine ? m_engine->url() : QUrl();
    if (shown.isValid() && !shown.isEmpty() && isWebScheme(shown))
        setTabStatus(TerminalSession::Status::connected());
    else
        setTabStatus(TerminalSession::Status::disconnected(reason));
}

void WebPageModel::failed(int code, bool certificateRejected, const QString& engineText)
{
    const QString description = webErrorDescription(code, engineText);
    setProblem(failureMessage(code, certificateRejected, description));
    setTabStatus(TerminalSession::Status::disconnected(description));
}

void WebPageModel::loadTimedOut()
{
    if (!m_isLoading && !tabConnecting())
        return;
    if (m_engine)
        m_engine->stop();
    m_isLoading = false;
    failed(-7, false, {});
    refreshState();
}

// ---- Engine reports ---------------------------------------------------------------------------

bool WebPageModel::acceptNavigation(const QUrl& url, bool isMainFrame)
{
    if (isJavaLaunchAddress(url) && isWebScheme(url)) {
        if (!isMainFrame)
            m_subframeLaunches.insert(url);
        // A launch file is saved, never shown.
        if (m_engine)
            m_engine->download(url);
        return false;
    }
    if (isMainFrame && m_htmlLoad && url.scheme() == QLatin1String("data"))
        return true;
    if (isMainFrame && !isWebScheme(url) && url.toString() != QLatin1String("about:blank")) {
        setProblem(QStringLiteral("Only http and https pages open in a tab: %1").arg(url.toString()));
        return false;
    }
    return true;
}

void WebPageModel::loadStarted()
{
    if (!m_loadTimer->isActive())
        m_loadTimer->start();
    m_isLoading = true;
    m_problem.reset();
    refreshState();
}

void WebPageModel::loadEnded(const WebLoadOutcome& outcome)
{
    m_loadTimer->stop();
    // A sign-in sequence ends with its load.
    m_signIns.clear();
    if (outcome.kind == WebLoadOutcome::Kind::succeeded && m_engine
        && wasWebCertificateAccepted(webOriginKey(m_engine->url()).value_or(QString())))
        setTrustedException();
    m_isLoading = false;
    refreshState();
    switch (outcome.kind) {
    case WebLoadOutcome::Kind::succeeded:
        m_startLoad = false;
        setTabStatus(TerminalSession::Status::connected());
        break;
    case WebLoadOutcome::Kind::cancelled:
        settleConnecting(QStringLiteral("Stopped"));
        break;
    case WebLoadOutcome::Kind::failed:
        m_startLoad = false;
        failed(outcome.code, outcome.certificateRejected, outcome.engineText);
        break;
    }
}

void WebPageModel::pageStateChanged()
{
    refreshState();
}

void WebPageModel::newWindowRequested(const QUrl& url)
{
    // No second window: the page opens in this tab.
    if (isWebScheme(url) && m_engine) {
        m_startLoad = false;
        load(url);
    }
}

void WebPageModel::alert(const QString& message)
{
    if (m_services.prompts.alert)
        m_services.prompts.alert(message);
}

bool WebPageModel::confirm(const QString& message)
{
    return m_services.prompts.confirm && m_services.prompts.confirm(message);
}

QStringList WebPageModel::chooseFiles(bool multiple)
{
    return m_services.prompts.chooseFiles ? m_services.prompts.chooseFiles(multiple) : QStringList();
}

// ---- Downloads --------------------------------------------------------------------------------

QString WebPageModel::downloadDestination(const WebDownloadOffer& offer)
{
    const bool java = isJavaLaunch(offer.suggestedName, offer.mimeType) || isJavaLaunchAddress(offer.url);
    if (java) {
        // Only a launch file the start page's device offers in the main frame is handed to Java.
        const bool sameDevice = m_startURL && webOriginKey(offer.url) == webOriginKey(*m_startURL);
        if (sameDevice && !m_subframeLaunches.contains(offer.url))
            m_launchHandOffs.insert(offer.id);
        m_subframeLaunches.remove(offer.url);
        const auto folder = m_services.launchFolder ? m_services.launchFolder() : javaLaunchFolder();
        if (!folder) {
            setProblem(QStringLiteral("Download failed: ") + folder.error());
            return {};
        }
        const QString path = QDir(*folder).filePath(javaLaunchFileName(offer.suggestedName));
        // The newest launch file of a name replaces the older one.
        QFile::remove(path);
        return path;
    }
    QString folder = m_services.downloadsFolder;
    if (folder.isEmpty())
        folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    QDir().mkpath(folder);
    QSet<QString> running;
    for (const QString& path : std::as_const(m_downloads))
        running.insert(path);
    const QString name = uniqueDownloadName(folder, safeDownloadName(offer.suggestedName), running);
    const QString path = QDir(folder).filePath(name);
    if (QFileInfo(path).absolutePath() != QFileInfo(folder).absoluteFilePath())
        return {};
    // The name is taken at once, so that nothing else gets it nor plants a link there meanwhile.
    if (auto reserved = reserveDownloadFile(path); !reserved) {
        setProblem(QStringLiteral("Download failed: ") + reserved.error());
        return {};
    }
    return path;
}

QString WebPageModel::downloadRequested(const WebDownloadOffer& offer)
{
    const QString path = downloadDestination(offer);
    if (path.isEmpty())
        return {};
    // The start address itself was a download: the tab says so rather than "Stopped".
    if (m_startLoad && m_tab
        && m_tab->status() == TerminalSession::Status::disconnected(QStringLiteral("Stopped")))
        setTabStatus(
            TerminalSession::Status::disconnected(QStringLiteral("The address was saved as a download")));
    m_downloads.insert(offer.id, path);
    Q_EMIT changed();
    return path;
}

void WebPageModel::downloadEnded(quint32 id, bool ok, const QString& why)
{
    const auto found = m_downloads.constFind(id);
    if (found == m_downloads.constEnd())
        return;
    const QString path = *found;
    m_downloads.erase(found);
    if (!ok) {
        // The name taken for it goes again, unless the engine wrote anything there.
        if (QFileInfo(path).size() == 0 && !QFileInfo(path).isSymLink())
            QFile::remove(path);
        setProblem(QStringLiteral("Download failed: ") + why);
        return;
    }
    Q_EMIT changed();
    if (m_launchHandOffs.remove(id)) {
        launchFileSaved(path);
        return;
    }
    if (m_services.prompts.reveal)
        m_services.prompts.reveal({path});
}

void WebPageModel::launchFileSaved(const QString& path)
{
    JavaHandOff handOff(defaults(), m_services.java);
    const JavaHandOff::Result result
        = handOff.handOff(path, m_startURL ? webOriginKey(*m_startURL).value_or(QString()) : QString());
    if (result.problem)
        setProblem(result.problem);
    if (result.opened)
        showJavaBanner(path);
}

void WebPageModel::showJavaBanner(const QString& path)
{
    // A newer file restarts the time; only its own wait clears it.
    if (m_bannerTask)
        m_clock->cancel(m_bannerTask);
    m_javaFile = path;
    Q_EMIT changed();
    QPointer<WebPageModel> self(this);
    m_bannerTask = m_clock->schedule(m_services.javaBannerMs, [self, path] {
        if (!self)
            return;
        self->m_bannerTask = 0;
        if (self->m_javaFile == path) {
            self->m_javaFile.reset();
            Q_EMIT self->changed();
        }
    });
}

void WebPageModel::setTrustedException()
{
    if (m_trustedException)
        return;
    m_trustedException = true;
    Q_EMIT changed();
}

// ---- Trust and sign-in ------------------------------------------------------------------------

void WebPageModel::certificateError(const WebCertificateProblem& problem,
                                    std::function<void(bool accept)> answer)
{
    const QString key = webOriginKey(problem.url).value_or(QString());
    const QByteArray leaf = problem.chain.value(0);
    const QString fingerprint = webCertificateFingerprint(leaf);
    const QString summary = webCertificateSummary(leaf);
    const QString host = problem.url.host();
    const WebTrustDecision decision = decideServerTrust(key, fingerprint, defaults(), [&](bool changed) {
        return m_services.prompts.trust && m_services.prompts.trust({changed, host, summary, fingerprint});
    });
    if (decision.accept)
        noteAcceptedWebCertificate(key);
    if (decision.exceptionUsed)
        setTrustedException();
    answer(decision.accept);
}

std::optional<std::pair<QString, QString>> WebPageModel::signInRequired(const QUrl& url, const QString& realm)
{
    // Three questions per origin and realm; the fourth challenge is cancelled without asking.
    int& asked = m_signIns[webOriginKey(url).value_or(QString()) + QLatin1Char('\n') + realm];
    if (asked >= 3 || !m_services.prompts.signIn)
        return std::nullopt;
    ++asked;
    return m_services.prompts.signIn(url.host(), realm);
}
