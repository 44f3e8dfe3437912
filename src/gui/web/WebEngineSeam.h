#pragma once
// The boundary between a web tab's model (WebPageModel) and the web engine, which lives in the module
// vornhelm_webview.so beside the executable and is loaded by the first web tab (a start without web
// tabs never maps the engine). Only Qt value types and the two interfaces below cross it, so the
// module links nothing of the application and the model can be driven by a fake engine in tests.
//
// Main thread only. The model owns its engine page and deletes it through the interface; the page
// calls its client (the model), which outlives it. Pages share one persistent profile.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>
#include <utility>

class QWidget;

// How a load of the page's main frame ended.
struct WebLoadOutcome
{
    enum class Kind {
        succeeded,
        // Stopped, replaced by another load, or turned into a download: nothing to report.
        cancelled,
        failed,
    };
    Kind kind = Kind::succeeded;
    // The engine's network error code (negative), 0 when there is none.
    int code = 0;
    // The server's certificate was rejected (by the engine or by the user).
    bool certificateRejected = false;
    // The engine's own text for the error.
    QString engineText;
};

// A response that the page does not show: it is saved instead.
struct WebDownloadOffer
{
    quint32 id = 0;
    QUrl url;
    QString suggestedName;
    QString mimeType;
};

// A server certificate the engine does not trust.
struct WebCertificateProblem
{
    QUrl url;
    // DER encodings, the server's own certificate first.
    QList<QByteArray> chain;
    QString description;
    // False when the engine refuses the certificate whatever the user says.
    bool overridable = true;
};

// The model's side, called by the engine page.
class WebEngineClient
{
public:
    virtual ~WebEngineClient() = default;
    // Whether a navigation may go ahead; a refused one may be turned into a download by the client.
    virtual bool acceptNavigation(const QUrl& url, bool isMainFrame) = 0;
    virtual void loadStarted() = 0;
    virtual void loadEnded(const WebLoadOutcome& outcome) = 0;
    // Address, title or history changed.
    virtual void pageStateChanged() = 0;
    // A link or script asked for a new window.
    virtual void newWindowRequested(const QUrl& url) = 0;
    virtual void alert(const QString& message) = 0;
    virtual bool confirm(const QString& message) = 0;
    virtual QStringList chooseFiles(bool multiple) = 0;
    // The full path to save to (its folder exists), or empty text to refuse the download.
    virtual QString downloadRequested(const WebDownloadOffer& offer) = 0;
    // `why` is the engine's text for a failed download.
    virtual void downloadEnded(quint32 id, bool ok, const QString& why) = 0;
    // `answer` is called once, now or later, with whether to go on with the certificate.
    virtual void certificateError(const WebCertificateProblem& problem,
                                  std::function<void(bool accept)> answer)
        = 0;
    // User name and password for a server's sign-in, or none to cancel it.
    virtual std::optional<std::pair<QString, QString>> signInRequired(const QUrl& url, const QString& realm)
        = 0;
};

// The engine's side: one page of a web tab, with its history.
class WebEnginePage
{
public:
    virtual ~WebEnginePage() = default;
    virtual void load(const QUrl& url) = 0;
    virtual void stop() = 0;
    // The current page again.
    virtual void reload() = 0;
    virtual void back() = 0;
    virtual void forward() = 0;
    // Saves the address instead of showing it.
    virtual void download(const QUrl& url) = 0;
    // Shows `html` as if it had been loaded from `baseUrl` (what its relative links resolve against).
    virtual void setHtml(const QString& html, const QUrl& baseUrl) = 0;
    virtual QUrl url() const = 0;
    virtual QString title() const = 0;
    virtual bool canGoBack() const = 0;
    virtual bool canGoForward() const = 0;
    // The page's one view, made on the first call and kept by the page (views that show it borrow
    // it); null with the reason when the display cannot show pages.
    virtual QWidget* view(QString* whyNot) = 0;
};

// The module's entry "vornhelmMakeWebPage": a page on the shared profile whose data lives in
// `storageFolder`, or null with the reason. A `loopbackOnly` page refuses every request to a host
// other than this computer's loopback (its own pages and local content still show).
using MakeWebEnginePage = WebEnginePage* (*)(WebEngineClient* client, const QString& storageFolder,
                                             bool loopbackOnly, QString* whyNot);
