#pragma once

#include "gui/web/WebEngineSeam.h"

#include <QList>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <utility>

// An engine page that loads nothing: it records what the model asks and reports what a test says.
class FakeWebEngine : public WebEnginePage
{
public:
    explicit FakeWebEngine(WebEngineClient& client)
        : client(client)
    { }
    ~FakeWebEngine() override { delete pageView; }

    void load(const QUrl& url) override { loads.append(url); }
    void stop() override { ++stops; }
    void reload() override { ++reloads; }
    void back() override { ++backs; }
    void forward() override { }
    void download(const QUrl& url) override { downloads.append(url); }
    void setHtml(const QString& html, const QUrl& baseUrl) override { pages.append({html, baseUrl}); }
    QUrl url() const override { return current; }
    QString title() const override { return pageTitle; }
    bool canGoBack() const override { return history; }
    bool canGoForward() const override { return false; }
    QWidget* view(QString*) override
    {
        if (!pageView)
            pageView = new QWidget;
        return pageView;
    }

    // The page navigated to `url` on its own and finished.
    void navigate(const QUrl& url, const QString& title = {})
    {
        client.loadStarted();
        current = url;
        pageTitle = title;
        history = true;
        client.pageStateChanged();
        client.loadEnded({});
    }

    WebEngineClient& client;
    QList<QUrl> loads;
    QList<QUrl> downloads;
    // Texts shown with setHtml, with their base addresses.
    QList<std::pair<QString, QUrl>> pages;
    int stops = 0;
    int reloads = 0;
    int backs = 0;
    QUrl current;
    QString pageTitle;
    bool history = false;
    QPointer<QWidget> pageView;
};
