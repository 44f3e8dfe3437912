#pragma once

#include "core/session/JavaHandOff.h"
#include "core/session/TerminalSession.h"
#include "gui/web/WebEngineSeam.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <expected>
#include <functional>
#include <memory>
#include <optional>

class Defaults;
class QTimer;
class WaitScheduler;

// A server certificate that the system does not trust, put to the user.
struct WebTrustQuestion
{
    // Another certificate was trusted for the address before.
    bool changed = false;
    QString host;
    QString summary;
    QString fingerprint;
};

// What a web tab's model asks of the user and the desktop; tests replace them. Every text shown is
// plain text.
struct WebPagePrompts
{
    // A page's alert, with one button.
    std::function<void(const QString& message)> alert;
    // A page's question: true for "OK", false for "Cancel".
    std::function<bool(const QString& message)> confirm;
    // Files for an upload field (several when `multiple`); empty when cancelled.
    std::function<QStringList(bool multiple)> chooseFiles;
    // Shows saved files selected in the file manager.
    std::function<void(const QStringList& paths)> reveal;
    // Opens an address in the user's browser.
    std::function<void(const QUrl& address)> openURL;
    // "Trust" (true) or "Cancel" for a certificate the system does not trust.
    std::function<bool(const WebTrustQuestion& question)> trust;
    // User name and password for a server's sign-in; none for "Cancel".
    std::function<std::optional<std::pair<QString, QString>>(const QString& host, const QString& realm)>
        signIn;
};

struct WebPageServices
{
    // Makes the engine's page for the model, or null with the reason; no page can be shown when
    // empty.
    std::function<std::unique_ptr<WebEnginePage>(WebEngineClient& client, QString* whyNot)> makeEngine;
    WebPagePrompts prompts;
    // Where downloads go; the user's Downloads folder when empty.
    QString downloadsFolder;
    // Where Java launch files go; the private folder of javaLaunchFolder() when empty.
    std::function<std::expected<QString, QString>()> launchFolder;
    // A load that has not ended by then is stopped and reported.
    int loadTimeoutMs = 60'000;
    // The trusted certificates and Java's settings; the shared settings when null.
    Defaults* defaults = nullptr;
    // The prompts and programs of Java launch files.
    JavaHandOffServices java;
    // The clock of the Java banner; the system's when null.
    std::shared_ptr<WaitScheduler> clock;
    // How long the Java banner shows after a hand-off.
    int javaBannerMs = 10'000;
};

// The model of a web tab: owns the tab's engine page (and so its history), loads the start address
// when the tab connects, publishes the loading state, address, title and problems for the tab's
// view, sets the tab's status, and decides what the engine asks: which navigations go ahead, where
// downloads are saved, page alerts and file uploads.
//
// Main thread. Made with its tab (TabServices::makeWebPage) and owned by it; it keeps the tab
// weakly. Only http and https pages are loaded in the main frame or opened in a browser.
class WebPageModel
    : public QObject
    , public TabWebPage
    , public WebEngineClient
{
    Q_OBJECT
public:
    WebPageModel(TerminalSession& tab, std::optional<QUrl> startURL, WebPageServices services,
                 QObject* parent = nullptr);
    ~WebPageModel() override;

    // The model of a web tab, or null.
    static WebPageModel* of(const TerminalSession& tab);

    // --- TabWebPage
    // Loads the start address again (reconnect), or says why it cannot.
    void reload() override;
    // Stops the current load.
    void stopLoading() override;

    // Loads what the user typed into the address bar ("https://" is put in front of text without a
    // scheme); only http and https addresses load, others show a problem naming the address.
    void loadAddress(const QString& text);
    // Stops a load under way and shows `html` as the page, as if loaded from `baseUrl`.
    void showHtml(const QString& html, const QUrl& baseUrl);
    // The current page (else the start address) in the user's browser; http and https only.
    void openInBrowser();
    // Copies the engine's state into the published fields.
    void refreshState();
    void goBack();
    void goForward();
    // Stops while loading, else reloads the current page.
    void stopOrReload();

    // --- Published state (`changed` after any of these changes)
    const std::optional<QUrl>& startURL() const { return m_startURL; }
    QString address() const { return m_address; }
    QString pageTitle() const { return m_pageTitle; }
    bool isLoading() const { return m_isLoading; }
    bool canGoBack() const { return m_canGoBack; }
    bool canGoForward() const { return m_canGoForward; }
    bool trustedException() const { return m_trustedException; }
    const std::optional<QString>& problem() const { return m_problem; }
    const std::optional<QString>& javaFile() const { return m_javaFile; }
    // Running downloads: engine id -> destination path.
    const QHash<quint32, QString>& downloads() const { return m_downloads; }

    // The engine page's view (kept by the page; views borrow it), or null with the reason.
    QWidget* pageView(QString* whyNot);
    // Null when the engine could not be loaded.
    WebEnginePage* engine() const { return m_engine.get(); }

Q_SIGNALS:
    void changed();

private:
    // --- WebEngineClient
    bool acceptNavigation(const QUrl& url, bool isMainFrame) override;
    void loadStarted() override;
    void loadEnded(const WebLoadOutcome& outcome) override;
    void pageStateChanged() override;
    void newWindowRequested(const QUrl& url) override;
    void alert(const QString& message) override;
    bool confirm(const QString& message) override;
    QStringList chooseFiles(bool multiple) override;
    QString downloadRequested(const WebDownloadOffer& offer) override;
    void downloadEnded(quint32 id, bool ok, const QString& why) override;
    void certificateError(const WebCertificateProblem& problem,
                          std::function<void(bool accept)> answer) override;
    std::optional<std::pair<QString, QString>> signInRequired(const QUrl& url, const QString& realm) override;

    bool ensureEngine();
    void load(const QUrl& url);
    void setProblem(const std::optional<QString>& problem);
    void setTabStatus(const TerminalSession::Status& status);
    bool tabConnecting() const;
    // A start-page load that ended without a page: connected when a page shows, else disconnected.
    void settleConnecting(const QString& reason);
    void failed(int code, bool certificateRejected, const QString& engineText);
    void loadTimedOut();
    QString downloadDestination(const WebDownloadOffer& offer);
    Defaults& defaults() const;
    void launchFileSaved(const QString& path);
    void showJavaBanner(const QString& path);
    void setTrustedException();

    QPointer<TerminalSession> m_tab;
    std::optional<QUrl> m_startURL;
    WebPageServices m_services;
    std::unique_ptr<WebEnginePage> m_engine;
    QString m_engineFailure;
    QString m_address;
    QString m_pageTitle;
    bool m_isLoading = false;
    bool m_canGoBack = false;
    bool m_canGoForward = false;
    bool m_trustedException = false;
    std::optional<QString> m_problem;
    std::optional<QString> m_javaFile;
    QHash<quint32, QString> m_downloads;
    // The start address is loading and has shown nothing yet (a stop may still turn out to be a
    // download of it).
    bool m_startLoad = false;
    // The page shows a text given to showHtml, until the next load: its own (data) address may
    // show in the main frame.
    bool m_htmlLoad = false;
    QTimer* m_loadTimer = nullptr;
    // Launch files that may be handed to Java (from the start address's origin, in the main frame).
    QSet<quint32> m_launchHandOffs;
    // Launch-file addresses that a sub-frame asked for: only saved and shown.
    QSet<QUrl> m_subframeLaunches;
    // Sign-in questions asked per origin and realm since the last load ended.
    QHash<QString, int> m_signIns;
    std::shared_ptr<WaitScheduler> m_clock;
    quint64 m_bannerTask = 0;
    bool m_closing = false;
};
